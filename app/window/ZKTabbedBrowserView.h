#pragma once
// One tab of a pane: the tab's combined browser (built on first use), its back/forward history and
// its process-unique identifier.
//
// Until the browser is built, the tab answers from its ZKBrowserTabSpec (request, description for
// saving), so a pane restored with many tabs builds only the one that is shown. The first request
// shows that tab spec's folder in its style (or the style of "kZKNewWindowsViewType"); a tab without
// one shows the next-request manager's folder.
//
// Keeping the folder alive: when the file-system notifier reports a change of the tab's folder or
// of a folder above it, the folder is checked on a worker thread (a hung mount never blocks the
// window). When it has gone the tab walks back through its history to the nearest folder that
// exists, else shows the computer; a folder back on another device is shown from its fresh
// descriptor; the computer itself is never checked. A tab that was never shown checks its spec's
// folder without building anything. A check's answer applies only while the tab still shows the
// folder the check began with; a newer check supersedes an older one. Main thread only.

#include "ZKAlias.h"
#include "ZKBrowserTabSpec.h"
#include "ZKRecentListRequestManager.h"
#include "ZKRevealParameters.h"

#include <QWidget>
#include <memory>

class ZKCombiBrowser;
struct ZKNotification;

class ZKTabbedBrowserView : public QWidget {
    Q_OBJECT
public:
    // Without a tab spec the tab shows `request`, else the default folder, in the style for new
    // windows.
    ZKTabbedBrowserView(const ZKBrowserTabSpecPtr &tabSpec, quint16 browserID, QWidget *parent = nullptr,
                        const ZKFileServerRequestPtr &request = nullptr);
    ~ZKTabbedBrowserView() override;

    quint64 browserViewIdentifier() const { return m_identifier; }
    quint16 browserID() const { return m_browserID; }
    bool viewsHaveBeenBuilt() const { return m_viewsHaveBeenBuilt; }
    const ZKBrowserTabSpecPtr &tabSpec() const { return m_tabSpec; }
    ZKRecentListRequestManager *recentRequestManager() const { return m_recent.get(); }

    // Builds the browser when needed; null while it is being made (asked again from inside its making).
    ZKCombiBrowser *browser();
    // The browser when built, else null.
    ZKCombiBrowser *builtBrowser() const { return m_browser.get(); }
    // 4 column, 2 icon, else 1 (builds the browser).
    int browserStyle();
    // The browser's current request when built, else the tab spec's (null without one).
    ZKFileServerRequestPtr serverRequest() const;
    // Built: a snapshot of the browser's folder, style and selection; else the tab spec it was made with.
    ZKBrowserTabSpecPtr browserTabSpec();
    // A null request shows the default folder (ZKNextRequestInBrowserMgr::defaultListRequest).
    void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params = nullptr);

    // Checks that the shown folder still exists (see above).
    void verifyRequest();
    void verifyRequestAsync(const ZKFileServerRequestPtr &request, bool isCurrentRequest);
    // True while a check's answer is awaited.
    bool isCheckingFolder() const { return m_checking; }
    // Whether the shown folder's identity, which finds it again after a rename, has been read.
    bool knowsFolderIdentity() const { return m_folderAlias && m_folderNodePath == folderPath(); }
    // The folder changed (a new listing): follow it with the change notifications.
    void updateWatchedFolder();

    // The reveal parameters of a step back: option 1, {"ui": "backButton"}.
    static ZKRevealParametersPtr backButtonParams();

private:
    void initializeBrowser();
    void setViewsUsingTabState();
    void fileSystemNotificationMgrNotification(const ZKNotification &n);
    QString folderPath() const;
    void verifyRequestAsyncResult(const ZKFileServerRequestPtr &request, bool isCurrentRequest, bool valid,
                                  const ZKFileDescPtr &updated, quint64 generation);

    bool m_viewsHaveBeenBuilt = false;
    bool m_buildingBrowser = false;
    quint16 m_browserID;
    std::unique_ptr<ZKCombiBrowser> m_browser;
    ZKBrowserTabSpecPtr m_tabSpec;
    ZKFileServerRequestPtr m_firstRequest;   // shown when the browser is built, without a tab spec
    quint64 m_identifier;
    ZKRecentListRequestManagerPtr m_recent;
    // The check in progress: its number (a newer one supersedes it) and the folder it began with.
    quint64 m_checkGeneration = 0;
    QString m_checkOrigin;
    bool m_checking = false;
    // The shown folder's record of its path and node (null until read), and the path it was read for.
    ZKAliasPtr m_folderAlias;
    QString m_folderNodePath;
};
