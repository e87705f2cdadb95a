#pragma once
// The file-operations module's own settings record: no values of its own yet.

#include "QOSettings.h"

class QOFileOperationsSettings : public QOSettingsClass<QOFileOperationsSettings> {
public:
    static QString className() { return QStringLiteral("QOFileOperationsSettings"); }
    static QList<QOAttributeDescription> declaredAttributes() { return {}; }
};
