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
    static QStringList storedKeys() { return {QStringLiteral("bundleIdentifier"), QStringLiteral("browserID")}; }

    QString bundleIdentifier() const { return valueForKey(QStringLiteral("bundleIdentifier")).toString(); }
    void setBundleIdentifier(const QString &v) { setValue(v, QStringLiteral("bundleIdentifier")); }
    // The browser the pane follows: 0 the window's active one, 1 the first, 2 the second.
    quint16 browserID() const { return quint16(valueForKey(QStringLiteral("browserID")).toLongLong()); }
    void setBrowserID(quint16 v) { setValue(qint64(v), QStringLiteral("browserID")); }
    // The pane sits in the column view's preview column; not stored (false when fetched).
    bool isColumn() const { return m_column; }
    void setColumn(bool column) { m_column = column; }

    // A new record (a new identifier) holding every value of this one; nullptr when the store did
    // not start.
    QOPluginSettingsPtr copySettings() const;

private:
    bool m_column = false;
};
