#pragma once
// The controller of one browser window (its document and its delegate).
//
// The window's content is the shelves' split tree (ZKShelvesController) around the browser area.
//
// The browser area is made in one place, makeCentreContent(): the container of the panes.
//
// The document also restores and remembers the window frame ("ZKFileBrowserDocument-FileWindow"),
// writes the window state into its options when the windows manager asks, asks before closing a
// window with several tabs, and answers the current-browser hub and the browser-state registry.
// It is kept alive by the retain-until-done manager from creation until its window closes.
//
// The shelves (ZKShelvesController), the commands of the tabs (ZKTabCommands), of the two panes
// (ZKDualPaneCommands) and of the toolbar and search field (ZKToolbarSearchCommands) are
// collaborators it owns: it hands each the actions it carries, as it hands the panes' own to its
// container. Main thread only.

#include "QOBrowserWindow.h"
#include "QOPluginHost.h"
#include "ZKBarsWindowDocument.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserStateMgr.h"
#include "ZKDocumentOptionsNotification.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKSelectionFacts.h"
#include "ZKRevealParameters.h"
#include "ZKUserWindow.h"
#include "ZKWindow.h"
#include "ZKWindowTitleSetter.h"

#include <QAction>
#include <QObject>
#include <QPointer>
#include <QToolBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QMenu;
class QFileDialog;
class QPrintDialog;
class QPrinter;
class QMenuBar;
class ZKCombiBrowser;
class ZKBrowserToolbarController;
class QOBrowserContainerViewController;
class ZKCurrentBrowserMgr;
class ZKTabbedBrowserViewMgr;
class ZKWindowSaveHelper;
class ZKDualPaneCommands;
class ZKTabCommands;
class ZKToolbarSearchCommands;
class ZKShelvesController;
enum class ZKDualPaneDirection : int;

inline const QString kQOMakeBrowserFirstResponder = QStringLiteral("QOMakeBrowserFirstResponder");
// The application's compare command: its sender carries the two paths under this property.
inline const QString kZKCompareItemsAction = QStringLiteral("compareItems:");
inline constexpr const char *kZKCompareItemsProperty = "ZKCompareItems";
inline const QString kDisableWarnBrowserCloseWithTabs = QStringLiteral("disableWarnBrowserCloseWithTabs");

class ZKFileBrowserDocument : public QObject,
                              public ZKResponder,
                              public ZKCBMWindowDelegate,
                              public ZKBSMWindowDelegate,
                              public QOPluginHostDelegate,
                              public QOBrowserWindowDelegate,
                              public ZKBrowserOptionsDelegate,
                              public ZKBrowserWindowDocumentKind,
                              public ZKWindowURLSetterDelegate,
                              public ZKUserWindowDelegate,
                              public ZKBarsWindowDocument {
    Q_OBJECT
public:
    static constexpr QSize kDefaultWindowSize{800, 750};
    static constexpr double kMaximumInitialWidth = 950;
    static constexpr double kMaximumInitialHeight = 1000;

    // Makes a window and its document; with show, places the window against `frame` (when not
    // empty: same size, centred horizontally on it, top edges level) and shows it. With a request
    // the window shows it in its first tab, with the default options (no stored window's entry).
    static ZKFileBrowserDocument *makeDocumentAndShow(bool show, const QRectF &frame = {},
                                                      const ZKFileServerRequestPtr &request = nullptr);
    // The document of a window made elsewhere (the window becomes its delegate's).
    explicit ZKFileBrowserDocument(QOBrowserWindow *window, const ZKFileServerRequestPtr &request = nullptr);
    ~ZKFileBrowserDocument() override;

    // The size of a window without a saved frame: from the first screen's available geometry
    // 0.6 x its width (at most 950) by 0.9 x its height (at most 1000); 800 x 750 without screens.
    static QSize initialWindowSize(const QList<QRectF> &availableScreenRects);
    // Every new window's menu bar is given to this (the application installs its main menu).
    static void setMenuBarInstaller(std::function<void(QMenuBar *)> installer);
    // Whether the application is quitting (asked before the close confirmation); NO until the
    // application delegate answers it.
    static void setTerminationQuery(std::function<bool()> query);
    static bool attemptingToTerminate();

    // Fields.
    bool terminating() const { return m_terminating; }
    void setTerminating(bool terminating) { m_terminating = terminating; }
    bool restoring() const { return m_restoring; }
    ZKCurrentBrowserMgr *currentBrowserMgr() const { return m_currentBrowserMgr.get(); }
    ZKBrowserOptionsModelPtr browserOptions() const override { return m_browserOptions; }
    QString identifier() const { return m_identifier; }
    QOBrowserWindow *browserWindow() const { return m_window; }
    ZKWindowSaveHelper *windowSaveHelper() const { return m_windowSaveHelper.get(); }
    QToolBar *toolbar() const { return m_toolbar; }
    ZKBrowserToolbarController *toolbarController() const { return m_toolbarController; }
    // The shelves around the browser area (the window's modules controller).
    ZKShelvesController *shelves() const { return m_shelves.get(); }

    // The browser area: the container of the window's one or two panes.
    QWidget *makeCentreContent();
    // The current browser (the focused pane's) and the container of the panes.
    ZKCombiBrowser *browser() const;
    QOBrowserContainerViewController *container() const;
    void showFolder(const ZKFileDescPtr &folder);
    // The tabs of the active pane.
    ZKTabbedBrowserViewMgr *activeTabs() const;
    // The pane of the window's document named by the identifier takes the keyboard focus.
    static void setFirstResponderToBrowserID(quint16 browserID, QWidget *window);
    // ZKBarsWindowDocument: the window, whether it is the main browser window, and the pane of a
    // bar's browser taking the keyboard focus.
    QWidget *barsWindow() const override;
    bool isMainBrowserWindow() const override;
    void activateBrowserWithID(quint16 browserID) override;
    // What the tabs need from the documents: activating a pane, and new windows for listings.
    // Installed once at start-up.
    static void installTabHandlers();
    void openParent();
    // A terminal in the folder shown ("terminalAction:", Shift+F4).
    void openTerminal();
    QAction *openParentAction() const { return m_openParent; }
    // The commands of the tabs and tab sets.
    ZKTabCommands *tabCommands() const { return m_tabCommands.get(); }
    // How many tabs the window holds, as the container counts them (a provider set by a test wins).
    qsizetype numberOfTabsTotal() const;
    void setNumberOfTabsTotalProvider(std::function<qsizetype()> provider) { m_tabCounter = std::move(provider); }

    // ZKBrowserWindowDocumentKind: the tabs of the active pane.
    bool selectTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs) override;
    void showTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs, bool selectExisting) override;

    // ZKCBMWindowDelegate
    ZKBrowserEventHub *CBM_currentBrowserMgr() const override;
    Browser *CBM_currentBrowser() const override;
    // Commands the container answers (the pane commands) reach it even while the focus is
    // outside both panes.
    ZKResponder *forwardingTargetForAction(const QString &action) const override;
    Browser *CBM_browserWithID(quint16 browserID) const override;
    // ZKBSMWindowDelegate
    quint16 currentStateNofication_browserID() const override;
    ZKFileDescList currentStateNofication_selection(quint16 browserID) const override;
    ZKSelectionHandOver currentStateNofication_selectionHandOver(quint16 browserID) const override;
    ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16 browserID) const override;
    ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16 browserID) const override;
    QRect currentStateNofication_frameForDesc(quint16 browserID, const ZKFileDescPtr &desc) const override;
    ZKFileDescList currentStateNofication_displayedItems(quint16 browserID) const override;
    void currentStateNofication_setSelection(quint16 browserID, const ZKFileDescList &descs, bool extendSelection) override;
    void currentStateNofication_setFileServerRequest(quint16 browserID, const ZKFileServerRequestPtr &request) override;

    // QOPluginHostDelegate: the host of the window's modules.
    QOPluginHost *pluginHost() const override { return m_pluginHost.get(); }
    // ZKBrowserWindowDocumentKind: the window.
    QWidget *window() const override;

    // The window's delegate.
    bool windowShouldClose(QOBrowserWindow *window) override;
    void windowWillClose(QOBrowserWindow *window) override;
    void windowDidUpdate(QOBrowserWindow *window) override;
    void windowWillBeDestroyed(QOBrowserWindow *window) override;
    bool windowSupportsThemes() const { return true; }
    // Closes the window without the confirmation.
    void close();
    void setFloating(bool floating);
    void setHidesOnDeactivate(bool hides);

    // Notification handlers.
    void saveDocumentState(const ZKNotification &n);
    void makeBrowserFirstResponder(const ZKNotification &n);
    // Switches the current browser to a view style (1 list, 2 icon, anything else column) and
    // remembers it for the folder shown.
    void setViewStyle(int style);

    // ---- Window commands, their validation and the answers to other parts (the commands' file)
    // The browser for an identifier: 0 the current one; one the container does not know answers
    // the current one too.
    Browser *browserWithID(quint16 browserID) const;
    QList<Browser *> activeBrowsers() const;
    QList<Browser *> leftBrowsers() const;
    QList<Browser *> rightBrowsers() const;
    int browserStyle() const;   // 1 list, 2 icon, 4 column; 0 without a browser
    void setBrowserStyle(int style);
    // Whether two panes show, and which way the to-other-pane commands go from the focused pane
    // (None with one pane).
    bool showsTwoPanes() const;
    ZKDualPaneDirection otherPaneDirection() const;
    // What validation knows of a browser's selection (cached per selection generation).
    ZKSelectionFacts selectionFacts(Browser *browser) const;
    ZKSelectionFactsCache *selectionFactsCache() const { return m_selectionFacts.get(); }
    // Menu items: enabled now? Asks the rule the action was registered with, which also sets the
    // item's check mark and title. The action is the item's own unless given.
    bool validateMenuItem(QAction *item, const QString &action = {}) const;
    // Toolbar items by identifier; everything is disabled unless this is the main browser window.
    bool validateToolbarItem(const QString &identifier, QObject *item) const;
    bool validateAction(const QString &action, QObject *item) const override;
    // The title follows the current browser's folder through this setter (replaced for every
    // listing); it may touch the window only while it is the one held here.
    ZKWindowTitleSetter *titleSetter() const { return m_titleSetter.get(); }
    QWidget *windowURLSetter_window(ZKWindowTitleSetter *setter) override;
    // Revalidates the toolbar's items (on changes, never on a timer).
    void validateToolbar();
    void toggleBrowserWindowView(QObject *sender);
    void refreshAllViews();
    QString currentParentDirectory() const;
    // The toolbar's and the search field's commands.
    ZKToolbarSearchCommands *toolbarSearchCommands() const { return m_toolbarSearchCommands.get(); }
    // The bars' asks, answered by those commands.
    void updateBrowserSearchField(QLineEdit *field) const override;
    void handleToolbarItemIdentifier(const QString &identifier) override;
    // Printing: the window's focused view, else the current browser's view, through a window-modal
    // print dialog (answered with the dialog, which deletes itself when closed).
    QWidget *viewToPrint() const;
    QPrintDialog *printDocument();
    static bool printView(QWidget *view, QPrinter *printer);
    // The person hid or showed the toolbar (see ZKToolbarSearchCommands::toolbarWasHidden).
    void window_toolbarWasHidden(QWidget *window, bool hidden) override;
    // "tabs", "selectedTab", "browserRect" and "dualBrowserRect" (screen rectangles).
    QVariantMap documentInfo() const;

    // ---- Back and forward through the active tab's history (the history's file)
    void goBackPath();
    void goForwardPath();
    // The back/forward control's action: its clicked segment 0 goes back, 1 forward; its menu
    // form goes back; any other sender does nothing.
    void goBackForwardPath(QObject *sender);
    // A history menu item: shows the item's place without touching the lists.
    void goBackForwardPopUp(QObject *sender);
    // The active tab's back or forward history as a new menu (owned by the caller) whose items
    // go there; null without a tab.
    QMenu *buildBackForwardMenu(bool back) override;
    // Shows the request in the current browser; going up to the folder's parent selects the folder
    // one came from.
    void setServerRequestSelectPrevious(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params);

    // The commands of the two panes (the window's key filter too).
    ZKDualPaneCommands *dualPaneCommands() const { return m_dualPaneCommands.get(); }

private:
    void build();
    void setupWindow();
    // A window of the default size is widened, within its screen, until its view shows the
    // columns it starts with whole beside the open shelves.
    // Answers whether it resized the window.
    bool fitWidthToColumns();
    void observe();
    void teardown();
    void updateTitle();
    Browser *browserFor(quint16 browserID) const;
    void registerWindowCommands();
    void registerHistoryCommands();
    // The shelves control of the toolbar, as the arrangement has it.
    void findToolbarControls();
    bool hasBack() const;
    bool hasForward() const;
    bool barExists(int tag) const;
    static bool isToolbarMenuForm(const QAction *item);

    bool m_terminating = false;
    bool m_restoring = false;
    bool m_defaultFrame = false;
    // What the first tab shows, until the panes are made.
    ZKFileServerRequestPtr m_firstRequest;
    bool m_tornDown = false;
    bool m_hidesOnDeactivate = false;
    std::unique_ptr<ZKCurrentBrowserMgr> m_currentBrowserMgr;
    ZKBrowserOptionsModelPtr m_browserOptions;
    QString m_identifier;
    std::unique_ptr<ZKWindowSaveHelper> m_windowSaveHelper;
    std::unique_ptr<QOPluginHost> m_pluginHost;
    QPointer<QOBrowserWindow> m_window;
    QPointer<QToolBar> m_toolbar;
    ZKBrowserToolbarController *m_toolbarController = nullptr;   // a child of this document
    QPointer<QAction> m_openParent;
    QPointer<QOBrowserContainerViewController> m_container;
    std::function<qsizetype()> m_tabCounter;
    std::vector<ZKObservation> m_observations;
    std::unique_ptr<ZKSelectionFactsCache> m_selectionFacts;
    std::unique_ptr<ZKShelvesController> m_shelves;
    std::unique_ptr<ZKDualPaneCommands> m_dualPaneCommands;
    std::unique_ptr<ZKTabCommands> m_tabCommands;
    std::unique_ptr<ZKToolbarSearchCommands> m_toolbarSearchCommands;
    std::unique_ptr<ZKWindowTitleSetter> m_titleSetter;
};
