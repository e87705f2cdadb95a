#pragma once
// One pane of a browser window: top to bottom, a tab-bar slot, the path bar (above or below the
// browser, by the user default "pathNavigatorBelowBrowser"), the "Shared Folder" banner, the
// browser area (a content switcher) and a status-bar slot. The pane decides which bars show and
// how tall they are; the bars themselves are set into their slots by their owners (setTabBar,
// setPathBar, setStatusBar) and take no room until then.
//
// - Identifier: the pane's browser identifier (1 or 2, fixed by the container) is given to its
//   browser, path bar and status bar.
// - Browser area: the pane's tabs (its tab manager), restored from the options' tabModels/
//   selectedTab, or altTabModels/altSelectedTab for identifier 2; the pane's browser is the
//   selected tab's. The pane owns the undo manager its closed tabs are registered with.
// - Tab bar: the pane's own, set into the tab-bar slot. Shown with two tabs or more, or when
//   "hideTabBarForSingleTab" is NO, or while a tab drag is under way anywhere
//   ("ZKTabBarDragEventNotification"); "ZKTabBarModifiedNotification" from any pane of any window
//   makes it decide again. Changes animate over kTabBarAnimation.
// - Path bar and status bar follow the options' showPathNavigator and showStatusBar; the status
//   bar's two-pane mode follows showDualBrowser.
// - Shared folders: whenever the pane's browser shows a folder, whether a usershare names it is
//   asked on a worker; the newest request wins, and the banner then takes its full height for a
//   shared folder (never while the user default "_ZKDisableSharedFolderBanner" is YES).
// Main thread only.

#include "Browser.h"
#include "ZKBrowserOptionsModel.h"
#include "ZKTabSetManager.h"
#include "ZKFileServerRequest.h"
#include "ZKInstalledViewInfo.h"
#include "ZKPanePathBar.h"
#include "ZKPaneStatusBar.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QODispatch;
class QOViewPluginWrapper;
class QOBarSlot;
class QStackedWidget;
class QVBoxLayout;
class ZKBrowserUndoManager;
class ZKSharedFolderBar;
class ZKTabBarContainer;
class ZKTabbedBrowserViewMgr;
struct ZKNotification;

class QOBrowserViewController : public QWidget, public ZKUndoManagerProvider {
    Q_OBJECT
public:
    static constexpr double kTabBarAnimation = 0.15;   // seconds
    // Which test decides whether a folder is shared (tests put their own); runs on a worker.
    using SharedFolderTest = std::function<bool(const ZKFileDescPtr &dir)>;

    // A pane made `hidden` (the window shows only its other pane) lists nothing until it is shown
    // (showSelectedTab) or its browser is asked for.
    // A pane without tabs in the options starts with one tab showing `firstRequest` (the default
    // folder when null).
    QOBrowserViewController(quint16 browserID, ZKBrowserOptionsModelPtr options, QWidget *parent = nullptr, bool hidden = false,
                            const ZKFileServerRequestPtr &firstRequest = nullptr);
    ~QOBrowserViewController() override;
    // The pane comes into view: its selected tab builds its browser and takes the keyboard.
    void showSelectedTab();

    quint16 browserID() const { return m_browserID; }
    const ZKBrowserOptionsModelPtr &browserOptions() const { return m_options; }
    const ZKInstalledViewInfoPtr &viewInfo() const { return m_viewInfo; }

    // The pane's tabs, their bar, and the undo manager closed tabs are registered with.
    ZKTabbedBrowserViewMgr *tabbedBrowserViewMgr() const { return m_tabs.get(); }
    ZKTabBarContainer *tabBar() const { return m_tabBar; }
    ZKUndoManager *undoManager() const override;

    // The selected tab's browser, all the pane's browsers (this builds them), how many tabs.
    Browser *browser() const;
    QList<Browser *> browsers() const;
    qsizetype numberOfTabs() const;
    // The pane's tabs as tab models, and the selected one's index through `selectedTab`.
    QList<ZKBrowserTabModelPtr> browserTabModels(qint64 *selectedTab = nullptr) const;
    // The pane's tabs as a tab set of that name.
    ZKTabSetPtr tabSet(const QString &name) const;
    // Opens the set's tabs whose folders still exist, then closes the earlier tabs (each close can
    // be undone) and selects the set's selected tab when it is in range. A set none of whose
    // folders exist leaves the tabs as they are.
    void setTabSet(const ZKTabSetPtr &set);

    // The current browser's responder view takes the keyboard focus.
    void switchFirstResponder();
    void setPathBarEditable(bool editable);

    bool isTabBarShown() const;
    void showTabBarAndAnimate(bool animate);
    void repositionPathBar();
    void syncSpecialFolderForServerRequest(const ZKFileServerRequestPtr &request);

    bool isTabBarForDragEventShown() const { return m_tabBarForDragEventShown; }
    // Whether the nearby-sharing view (or, without its plug-in, the page saying it is not
    // installed) stands in for the tabs: the pane's folder is the nearby-sharing place. The view
    // is made the first time and then kept for the pane's life. No cloud drive here.
    bool airDropShown() const { return m_airDropShown; }
    QWidget *airDropViewController() const { return m_airDropViewController; }
    bool cloudDriveShown() const { return false; }
    // The bundle of the nearby-sharing view; tests point new panes at another identifier (empty:
    // back to this one).
    static inline const QString kNearsendIdentifier = QStringLiteral("com.velnor.Ombrix.Nearsend");
    static void setAirDropPluginIdentifier(const QString &bundleIdentifier);
    // The page shown in its place when it is not installed.
    static QString airDropNotInstalledText();

    // The bars' slots, the banner and the content switcher (its first page is the tabs' area).
    QOBarSlot *tabBarSlot() const { return m_tabBarSlot; }
    QOBarSlot *pathBarSlot() const { return m_pathBarSlot; }
    QOBarSlot *sharedFolderBarSlot() const { return m_sharedFolderSlot; }
    QOBarSlot *statusBarSlot() const { return m_statusBarSlot; }
    ZKSharedFolderBar *sharedFolderBar() const { return m_sharedFolderBar; }
    QStackedWidget *contentSwitcher() const { return m_switcher; }

    void setTabBar(QWidget *bar);
    void setPathBar(QWidget *bar);
    void setStatusBar(QWidget *bar);

    // Replaces the shared-folder test for this pane (tests); null goes back to the usershares.
    void setSharedFolderTest(SharedFolderTest test);

    // What every new pane runs at the end of its making: the application sets the path bar and
    // the status bar into their slots through it (the bars live above the window layer). Null
    // leaves the slots empty.
    using BarsMaker = std::function<void(QOBrowserViewController *pane)>;
    static void setBarsMaker(BarsMaker maker);

private:
    int tabBarFullHeight() const;
    void browserOptionsChanged(const ZKNotification &n);
    void CBMNotification(const ZKNotification &n);
    void updateControlBars(const ZKNotification &n);
    void updateAppearance();
    void applySpecialFolderAnswer(bool shared, bool airDrop);
    void setTabAndPathBarHeights(bool animate);
    void updatePathBarHasTabs();

    quint16 m_browserID;
    ZKBrowserOptionsModelPtr m_options;
    ZKInstalledViewInfoPtr m_viewInfo;
    ZKTabBarContainer *m_tabBar = nullptr;
    ZKBrowserUndoManager *m_undo = nullptr;
    QStackedWidget *m_browserArea = nullptr;
    std::unique_ptr<ZKTabbedBrowserViewMgr> m_tabs;
    bool m_tabBarForDragEventShown = false;

    QVBoxLayout *m_stack = nullptr;
    QOBarSlot *m_tabBarSlot = nullptr;
    QOBarSlot *m_pathBarSlot = nullptr;
    QOBarSlot *m_sharedFolderSlot = nullptr;
    QOBarSlot *m_statusBarSlot = nullptr;
    ZKSharedFolderBar *m_sharedFolderBar = nullptr;
    QStackedWidget *m_switcher = nullptr;

    std::unique_ptr<QOViewPluginWrapper> m_airDropPlugin;
    QPointer<QWidget> m_airDropViewController;
    bool m_airDropShown = false;

    SharedFolderTest m_sharedFolderTest;
    std::unique_ptr<QODispatch> m_specialFolderQueue;
    quint64 m_specialFolderGeneration = 0;
};
