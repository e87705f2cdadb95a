#pragma once
// The module host of one window that holds modules, in one of three kinds:
// - a browser window's: its modules follow the window's browsers;
// - an info host (a Get Info window, the tags popover): made with a fixed list of items, watched on
//   disk; its modules follow those items only;
// - an inspector host: its window's document adopts QOInspectorDocument; its modules follow
//   whatever window is key.
// It keeps the wrappers of the modules registered in its window, in the order they came, and turns
// browser changes into module events (bits: 1 selection, 2 folder, 4 displayed items, 8 sort
// order) that it hands every wrapper (QOModulePluginWrapper), which decides whether its module
// hears them:
// - "ZKBrowserStateChangedNotification" of its own window (an inspector host: of any window)
//   gives the one bit of its event for its browser; an info host ignores it;
// - a window becoming key gives an inspector host 7 for browser 0;
// - a change on disk of an info host's items gives 1 for browser 0.
// In info and inspector hosts a sole module pane is locked in place, its lock control disabled;
// when a second arrives the first gets its own lock back.
// Main thread only.

#include "QOModulePluginHost.h"
#include "ZKActionToken.h"
#include "ZKFileListMonitor.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QOModulePluginWrapper;
class QOToolRuns;
struct ZKNotification;

inline const QString kZKBrowserStateChangedNotificationName = QStringLiteral("ZKBrowserStateChangedNotification");

// The document of the inspector's window adopts this; its window's host is an inspector host.
class QOInspectorDocument {
public:
    virtual ~QOInspectorDocument() = default;
};

class ZKDropHandler;

class QOPluginHost : public QObject, public QOModulePluginHost, public ZKFileListMonitorDelegate {
    Q_OBJECT
    Q_PROPERTY(QWidget *window READ window CONSTANT)
public:
    // A browser window's host, or (when the window's document adopts QOInspectorDocument) the
    // inspector's.
    explicit QOPluginHost(QWidget *window);
    // An info host of the items.
    QOPluginHost(QWidget *window, const ZKFileDescList &items);
    ~QOPluginHost() override;

    QWidget *window() const { return m_window; }
    ZKFileListMonitor *fileListMonitor() const { return m_monitor.get(); }

    bool hostsInfoModules() const override { return m_monitor != nullptr; }
    bool hostsInspectorModules() const override;
    bool isDualBrowserMode() const override;
    bool isDualBrowserVertical() const override;
    bool isDualBrowserSwapped() const override;
    ZKFileDescList selectedItemsInWindow(QWidget *window, quint16 browserID) override;
    ZKFileDescList displayedItemsInWindow(QWidget *window, quint16 browserID) override;
    ZKFileDescPtr directoryInWindow(QWidget *window, quint16 browserID) override;
    ZKFileDescPtr rootDirectoryInWindow(QWidget *window, quint16 browserID) override;
    void selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) override;
    // Opens the items over the window: in the browser `browserID` of it, or (0) as the user chose to
    // have items revealed. Nothing for no items.
    void openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID) override;
    // Lists the search's results in the browser of the window (the active browser when the window
    // has none). Nothing without a window or a predicate.
    void searchWithPrecidate(const ZKSpotlightPredicatePtr &predicate, QWidget *window, quint16 browserID) override;
    // Hands the items to the menu plug-in of that bundle identifier (made when first asked for);
    // nothing for one that is not installed.
    void processItems(const ZKFileDescList &items, const QString &pluginID, const QVariant &parameter) override;
    // Nothing for no items.
    void compressItems(const ZKFileDescList &items, QWidget *window) override;
    // Through the tool runs of this host (QOToolRuns); the directory is a folder path or empty ("/").
    qint64 runTool(const QString &toolPath, const QString &directory, const QStringList &arguments, QObject *target,
                   bool setUID) override;
    QOToolRuns &toolRuns();
    // Attribute changes of the items, reported under this host's own notification name: a failure
    // is shown over the host's window (a refused authorisation only logged) and the modules hear
    // event 1. Nothing for no items.
    void setValue(const QVariant &value, int attributeID, const ZKFileDescList &items) override;
    // Gives everything inside the folder the folder's mode, owner and group, reported as
    // setValue's changes are. Nothing for no item or one that is gone.
    void applyAttributesToItem(const ZKFileDescPtr &item) override;
    // Renames through an action token the host keeps until it ends; a refused name is shown in a
    // sheet and the modules hear event 1. Nothing for an item that is gone or an empty name.
    void renameItem(const ZKFileDescPtr &item, const QString &name) override;
    // The items of a module row's context menu, made by the maker the application installed
    // (QOModuleContextMenu); none without one.
    Qt::DropAction validateFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                    const ZKFileDescPtr &target) override;
    Qt::DropAction acceptFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                  const ZKFileDescPtr &target, QWidget *window) override;
    QList<QAction *> contextualMenuItemsForItem(const QOModuleItem &row) override;
    using ContextualMenuMaker = std::function<QList<QAction *>(QOPluginHost &host, const QOModuleItem &row)>;
    static void setContextualMenuMaker(ContextualMenuMaker maker);
    // Tag 0 opens the application launcher (through the opener installed for it); other tags do
    // nothing.
    void action(int tag) override;
    // Installs what opens the application launcher window (the application installs it; empty
    // removes it).
    static void setApplicationLauncherOpener(std::function<void()> open);
    const QString &attributeNotificationName() const { return m_attributeNotificationName; }
    const ZKActionTokenPtr &renameToken() const { return m_renameToken; }

    // Registers a wrapper after those registered before (a null one or one already there is
    // ignored), and takes it off again.
    void addModulePlugin(QOModulePluginWrapper *wrapper);
    void removeModulePlugin(QOModulePluginWrapper *wrapper);
    const QList<QOModulePluginWrapper *> &modulePlugins() const { return m_modules; }

    // Hands the event to every registered wrapper, in order, telling whether the event's browser
    // is the current one.
    void sendBrowserEventOfType(unsigned type, quint16 browserID);
    // The module event bit of a browser-state event number (0 for a number that is none).
    static unsigned eventBitsForBrowserStateEvent(qint64 event);

private:
    // The drop handler keeps its last answer for the same drag over the same item.
    std::shared_ptr<ZKDropHandler> m_dropHandler;
    void observe();
    void browserStateChanged(const ZKNotification &notification);
    void keyWindowChanged();
    void fileListMonitor_updated(ZKFileListMonitor *monitor) override;
    void lockSoleModule();
    void setAttributePluginFinished(const QVariantMap &result);
    void actionTokenEnded(const ZKActionTokenPtr &token, bool failed);

    QPointer<QWidget> m_window;
    std::unique_ptr<ZKFileListMonitor> m_monitor;
    std::unique_ptr<QOToolRuns> m_toolRuns;
    QString m_attributeNotificationName;
    ZKActionTokenPtr m_renameToken;
    QList<QOModulePluginWrapper *> m_modules;
};

// What the document of a window with a module host offers the views inside that window.
class QOPluginHostDelegate {
public:
    virtual ~QOPluginHostDelegate() = default;
    virtual QOPluginHost *pluginHost() const = 0;
};
