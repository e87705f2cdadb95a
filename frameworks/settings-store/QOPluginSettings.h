#pragma once
// The settings record of one module pane, wherever the pane sits (a shelf of a browser window, the
// Get Info inspector, the column view's preview column, the tags popover): which module bundle it
// shows, which browser of a two-pane window it follows, whether it is locked, whether its header
// is hidden, whether it is collapsed, its height and its holding priority. The module's own
// settings record carries the same identifier; a window keeps the identifiers of its panes'
// records in its shelf layouts (QOWindowSettings).
//
// A record fetched without some value (one written before that value existed, or whose stored
// value is of the wrong kind) reads that value's default. The bundle identifier is stored but not
// restorable: presets and "restore defaults" leave it alone.
//
// A dragged pane carries its record's identifier and bundle identifier (the pane form of
// QOModulePasteboard.h); reading them back gives a record outside the store.

#include "QOSettings.h"

#include <functional>

class QMimeData;
class QOPluginSettings;
using QOPluginSettingsPtr = std::shared_ptr<QOPluginSettings>;

class QOPluginSettings : public QOSettingsClass<QOPluginSettings> {
public:
    static constexpr double kDefaultHeight = 200.0;
    static constexpr float kDefaultHoldingPriority = 380.0f;

    static QString className() { return QStringLiteral("QOPluginSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QStringList storedKeys();
    static QStringList restorableKeys();
    static QVariantList defaults();

    QString bundleIdentifier() const { return valueForKey(QStringLiteral("bundleIdentifier")).toString(); }
    void setBundleIdentifier(const QString &v) { setValue(v, QStringLiteral("bundleIdentifier")); }
    // The browser the pane follows: 0 the window's active one, 1 the first (left or top), 2 the second.
    quint16 browserID() const;
    void setBrowserID(quint16 v) { setValue(qint64(v), QStringLiteral("browserID")); }
    // Locked: the pane cannot be dragged away by its header.
    bool locksModule() const { return valueForKey(QStringLiteral("locksModule")).toBool(); }
    void setLocksModule(bool v) { setValue(v, QStringLiteral("locksModule")); }
    bool hidesHeader() const { return valueForKey(QStringLiteral("hidesHeader")).toBool(); }
    void setHidesHeader(bool v) { setValue(v, QStringLiteral("hidesHeader")); }
    // Collapsed to its header.
    bool collapsed() const { return valueForKey(QStringLiteral("collapsed")).toBool(); }
    void setCollapsed(bool v) { setValue(v, QStringLiteral("collapsed")); }
    // The height saved when the pane collapsed, used again when it expands.
    double height() const;
    void setHeight(double v) { setValue(v, QStringLiteral("height")); }
    // The pane's holding priority in its split view (380 at rest, 390 collapsed).
    float holdingPriority() const;
    void setHoldingPriority(float v) { setValue(double(v), QStringLiteral("holdingPriority")); }

    // Transient, false when a record is made or fetched:
    // the pane sits in the column view's preview column (its popover has no pane controls);
    bool isColumn() const { return m_column; }
    void setColumn(bool column) { m_column = column; }
    // the lock control is disabled (an info host locks its only pane);
    bool disablesLocking() const { return m_disablesLocking; }
    void setDisablesLocking(bool v) { m_disablesLocking = v; }
    // the lock the pane had before its host forced it, given back when a second pane arrives.
    bool wasLocked() const { return m_wasLocked; }
    void setWasLocked(bool v) { m_wasLocked = v; }

    // Whether the module the record names may sit in info hosts: the module loader's answer (false
    // when no loader answers or the bundle is not loaded).
    bool infoModulePlugin() const;
    // The module loader installs its answer here when it is made.
    static void setInfoModuleResolver(std::function<bool(const QString &bundleIdentifier)> resolver);

    // A new record (a new identifier) holding every stored value of this one; nullptr when the
    // store did not start.
    QOPluginSettingsPtr copySettings() const;

    // The pane form of a drag: {"identifier", "bundleIdentifier"}. Reading gives a record outside
    // the store holding only those two, or nullptr unless both are strings in a well-formed payload.
    bool writeToDragData(QMimeData *data) const;
    static QOPluginSettingsPtr fromDragData(const QMimeData *data);
    QVariantMap pasteboardPropertyList() const;
    static QOPluginSettingsPtr fromPasteboardPropertyList(const QVariantMap &plist);

private:
    bool m_column = false;
    bool m_disablesLocking = false;
    bool m_wasLocked = false;
};
