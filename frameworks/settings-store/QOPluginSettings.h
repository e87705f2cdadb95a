#pragma once
// The settings record of one module pane: which module bundle the pane shows. The module runtime
// adds the module's own options to it; a window keeps the identifiers of its panes' records in its
// shelf layouts (QOWindowSettings).

#include "QOSettings.h"

class QOPluginSettings;
using QOPluginSettingsPtr = std::shared_ptr<QOPluginSettings>;

class QOPluginSettings : public QOSettingsClass<QOPluginSettings> {
public:
    static QString className() { return QStringLiteral("QOPluginSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QStringList storedKeys() { return {QStringLiteral("bundleIdentifier")}; }

    QString bundleIdentifier() const { return valueForKey(QStringLiteral("bundleIdentifier")).toString(); }
    void setBundleIdentifier(const QString &v) { setValue(v, QStringLiteral("bundleIdentifier")); }

    // A new record (a new identifier) holding every value of this one; nullptr when the store did
    // not start.
    QOPluginSettingsPtr copySettings() const;
};
