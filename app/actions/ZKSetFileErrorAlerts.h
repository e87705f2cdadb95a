#pragma once
// The alert for an attribute change that failed: it names the attribute and gives the reason.

#include <QVariantMap>

class QWidget;

class ZKSetFileErrorAlerts {
public:
    // `result`: the result of the attribute change ("key_fileAttributeID", "key_error", …).
    static void displaySetAttributeError(const QVariantMap &result, QWidget *sheetWindow);
};
