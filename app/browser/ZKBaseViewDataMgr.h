#pragma once
// A data manager stands between one browser view controller and its listing engine: it owns the
// engine, tells it what to list, passes the engine's callbacks on to its delegate (the view
// controller) in the browser's terms, publishes the busy state and carries the selection to apply
// after a reload.
//
// The delegate is not owned. The owner calls clearDelegate() before it lets the data manager go;
// the data manager also holds the delegate weakly (when it is a QObject), so a delayed busy notice
// or simulated update never reaches a controller that has gone. Main thread only.

#include "ZKFileServer.h"
#include "ZKRevealParameters.h"

#include <QObject>
#include <QPointer>
#include <memory>

inline const QString ZKBrowserBusyNotification = QStringLiteral("ZKBrowserBusyNotification");

class ZKBaseViewDataMgrDelegateProtocol {
public:
    virtual ~ZKBaseViewDataMgrDelegateProtocol() = default;
    virtual bool dataMgr_shouldUpdate() { return true; }
    // The root request's rows are about to change in place (see fileServer_prepareForChanges):
    // YES when costly work was done to get ready, so the change comes on the next turn.
    virtual bool dataMgr_prepareForRootChanges(const ZKFileServerRequestPtr &request, const ZKListChanges &changes)
    {
        Q_UNUSED(request) Q_UNUSED(changes)
        return false;
    }
    // The answer is the saved view state handed back by the did-update call.
    virtual ZKSavedState dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                                   bool rootIsNewLocation) = 0;
    virtual void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                          bool rootIsNewLocation, const ZKSavedState &savedState) = 0;
    virtual void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) = 0;
    virtual void dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &request) = 0;
};

class ZKBaseViewDataMgr : public QObject, public ZKFileServerDelegateProtocol {
    Q_OBJECT
public:
    // A busy listing is announced only when it lasts this long.
    static constexpr double kBusyNotificationDelay = 0.5;   // seconds

    ~ZKBaseViewDataMgr() override;

    virtual QString className() const { return QStringLiteral("ZKBaseViewDataMgr"); }
    ZKBaseViewDataMgrDelegateProtocol *delegate() const;
    void clearDelegate();

    // The engine, made on first use with this data manager as its delegate.
    ZKFileServer *fileServer();

    virtual void displayServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params);

    const ZKFileServerRequestPtr &displayedServerRequest() const { return m_displayedServerRequest; }
    // Keeps the shown request object when the new one is for the same folder; otherwise stores it
    // and tells the delegate.
    void setDisplayedServerRequest(const ZKFileServerRequestPtr &request);

    // Forwarded to the engine.
    void reloadRequest(const ZKFileServerRequestPtr &request) { fileServer()->reloadRequest(request); }
    ZKFileServerItemList listForRequest(const ZKFileServerRequestPtr &request) { return fileServer()->listForRequest(request); }
    bool hasServerRequest(const ZKFileServerRequestPtr &request) { return fileServer()->hasServerRequest(request); }
    // The rows the update being delivered changed; a reset in a simulated update, which replays a
    // list the views may have taken already.
    ZKListChanges changesForRequest(const ZKFileServerRequestPtr &request);
    ZKFileServerSettingsPtr serverSettings() { return fileServer()->serverSettings(); }
    void setServerSettings(ZKFileServerSettingsPtr settings) { fileServer()->setServerSettings(std::move(settings)); }
    void stop() { fileServer()->stopServer(); }
    void removeItems(const ZKFileServerItemList &items) { fileServer()->removeItems(items); }
    bool disableUpdates() { return fileServer()->disableUpdates(); }
    void setDisableUpdates(bool disable) { fileServer()->setDisableUpdates(disable); }
    void setServerItemFilter(ZKItemFilter filter) { fileServer()->setItemFilter(std::move(filter)); }
    ZKItemFilter itemFilter();
    virtual void setItemFilter(ZKItemFilter filter);

    // Shows `name` for the item at once (null: the listed name again).
    void setDisplayName(const QString &name, const ZKFileServerItemPtr &item);
    // Hands the descriptors to the held request of their folder, to be selected when its next
    // listing arrives.
    void selectItemsOnReload(const ZKFileDescList &descs);

    bool busy() const { return m_busy; }

    // Replays an update of a request the engine already holds (will-update, then did-update).
    void delayedSimulatedListUpdate(const ZKFileServerRequestPtr &request);

    // ---- ZKFileServerDelegateProtocol ----
    bool fileServer_shouldUpdate() override;
    void fileServer_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) override;
    void fileServer_isBusy(bool busy) override;
    void fileServer_Error(const ZKFileServerRequestPtr &request, int error) override;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &request) override;
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &request, const ZKSavedState &savedState) override;

protected:
    explicit ZKBaseViewDataMgr(ZKBaseViewDataMgrDelegateProtocol *delegate);
    template <class T>
    static std::unique_ptr<T> make(ZKBaseViewDataMgrDelegateProtocol *delegate)
    {
        return std::unique_ptr<T>(new T(delegate));
    }

    // Passed to the delegate unchanged (nothing when it has gone).
    ZKSavedState dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &request, bool isRoot, bool newLocation);
    void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRoot, bool newLocation,
                                  const ZKSavedState &savedState);
    void dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &request);
    virtual void dataMgr_Error(const ZKFileServerRequestPtr &request, int error) {}
    // A delayed perform of delayedSimulatedListUpdate.
    void scheduleSimulatedListUpdate(const ZKFileServerRequestPtr &request);

private:
    void sendBusyNotificationAfterDelay();

    ZKBaseViewDataMgrDelegateProtocol *m_delegate;
    QPointer<QObject> m_delegateGuard;   // set when the delegate is a QObject
    bool m_delegateIsObject = false;
    std::unique_ptr<ZKFileServer> m_fileServer;
    ZKFileServerRequestPtr m_displayedServerRequest;
    bool m_busy = false;
    bool m_sentDelayedBusyNotification = false;
    bool m_simulating = false;   // inside delayedSimulatedListUpdate
};
