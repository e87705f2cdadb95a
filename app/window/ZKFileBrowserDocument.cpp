/*
 * Builds a browser window together with the document that runs it, and keeps the two in step until
 * the window closes. makeDocumentAndShow() creates both and retains the document; the constructor
 * then builds the content, restores the geometry and only afterwards starts observing. Actions
 * reach the document by name and go on to the first collaborator that answers them, while browser
 * events update the title and the toolbar. Questions about a browser go through browserFor(),
 * which takes 0 as the current one. Closing passes through windowShouldClose() and
 * windowWillClose() to teardown(), which takes things apart in a fixed order and runs only once.
 */
#include "ZKFileBrowserDocument.h"
#include "ZKDualPaneCommands.h"
#include "ZKShelvesController.h"
#include "ZKTabCommands.h"
#include "ZKToolbarSearchCommands.h"

#include "ZKBrowserToolbarController.h"

#include "ListView.h"
#include "ListViewController.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKTerminalMgr.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKFileBrowsersManager.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKRetainUntilDoneMgr.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"
#include "ZKWindowSaveHelper.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QToolBar>
#include <QUuid>
#include <QWindow>

namespace {
// A static inside a function is made on first use, so the installer can be set at any point of
// start-up without depending on the order in which globals are initialised.
std::function<void(QMenuBar *)> &menuBarInstaller()
{
    static std::function<void(QMenuBar *)> installer;
    return installer;
}

std::function<bool()> &terminationQuery()
{
    static std::function<bool()> query;
    return query;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

ZKFileBrowserDocument *ZKFileBrowserDocument::makeDocumentAndShow(bool show, const QRectF &frame,
                                                                  const ZKFileServerRequestPtr &request)
{
    auto *window = new QOBrowserWindow;
    auto *document = new ZKFileBrowserDocument(window, request);
    // The manager keeps the document alive from here on; windowWillClose() or
    // windowWillBeDestroyed() gives it back.
    ZKRetainUntilDoneMgr::sharedInstance().retain(document);
    if (!show)
        return document;
    // Applies only when a frame was given and the platform lets a window choose its position;
    // otherwise the window stays where setupWindow() put it.
    if (!frame.isEmpty() && ZKWindowGeometry::windowPositionsApply()) {
        // With a frame at x 100 and 800 wide, a window 1000 wide gets x 100 - (1000 - 800) / 2 = 0
        // and keeps the frame's y.
        const QRectF w = window->geometry();
        // Same size, centred horizontally on the frame, top edges level (y grows downward here).
        const QRectF placed(frame.x() - (w.width() - frame.width()) / 2, frame.y(), w.width(), w.height());
        const QRectF fitted = ZKWindowGeometry::adjustWindowRect(placed, ZKWindowGeometry::screenRectForRect(placed));
        window->move(fitted.topLeft().toPoint());
    }
    window->show();
    return document;
}

ZKFileBrowserDocument::ZKFileBrowserDocument(QOBrowserWindow *window, const ZKFileServerRequestPtr &request)
    : m_window(window), m_firstRequest(request)
{
    ZKFileBrowsersManager &manager = ZKFileBrowsersManager::sharedInstance();
    // The manager is told whether a request was given. Where its entry has no options or no
    // identifier, fresh options and a new upper-case UUID without braces take their place.
    const ZKDocumentOptionsEntry entry = manager.documentOptions(request != nullptr);
    m_browserOptions = entry.browserOptions ? entry.browserOptions : ZKBrowserOptionsModel::create();
    m_identifier = entry.identifier.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : entry.identifier;
    m_restoring = manager.restoringBrowsers();

    m_pluginHost = std::make_unique<QOPluginHost>(window);
    m_shelves = std::make_unique<ZKShelvesController>(this);

    // Set before the menu bar and the content are made, so that whatever asks for the window's
    // document meanwhile already finds this one.
    ZKResponderChain::setWindowDocument(window, this);
    if (menuBarInstaller())
        menuBarInstaller()(window->menuBar());
    build();
    setupWindow();
    // The shelves follow setupWindow() because the dividers are placed in a window that already
    // has its restored or default size. Fitting the columns comes after that and may widen the
    // window, so the shelves are then told that their content changed size.
    m_shelves->loadWindowSettings();
    m_shelves->placeDividers();
    if (fitWidthToColumns())
        m_shelves->contentResized();
    // Observing starts last, so no notification reaches a half-built document. Events sent during
    // the build were therefore missed, and the title is set once by hand.
    observe();
    updateTitle();
}

ZKFileBrowserDocument::~ZKFileBrowserDocument()
{
    teardown();
}

// Reached from closing, from the window's destruction and from the destructor; the flag turns each
// call after the first into a no-op.
void ZKFileBrowserDocument::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    // The filter is cleared only if it is still this document's own, so one set by somebody else
    // stays in place.
    if (m_window && m_dualPaneCommands && m_window->keyFilter() == m_dualPaneCommands.get())
        m_window->setKeyFilter(nullptr);
    // Callbacks are cut off first: the notifications, the title setter, the options, the
    // application's signals. None of them can then run against the shelves and panes while those
    // are taken down below.
    m_observations.clear();
    if (m_titleSetter)
        m_titleSetter->clearDelegate();
    m_titleSetter.reset();
    if (m_browserOptions)
        m_browserOptions->removeObserver(this);
    disconnect(qApp, nullptr, this, nullptr);
    if (m_shelves)
        m_shelves->teardown();
    ZKCurrentBrowserMgr::removeObserver(this);
    // The panes' browsers go while the window and its hub still exist.
    delete m_container.data();
    // The window may already have another document, whose registration must not be removed.
    if (m_window && ZKResponderChain::windowDocument(m_window) == this)
        ZKResponderChain::setWindowDocument(m_window, nullptr);
    m_currentBrowserMgr.reset();
}

QWidget *ZKFileBrowserDocument::makeCentreContent()
{
    // The first request is moved out, leaving m_firstRequest null: it serves the first listing
    // only and is not kept by the document.
    m_container = new QOBrowserContainerViewController(m_browserOptions, nullptr, std::exchange(m_firstRequest, nullptr));
    return m_container;
}

QOBrowserContainerViewController *ZKFileBrowserDocument::container() const
{
    return m_container.data();
}

ZKCombiBrowser *ZKFileBrowserDocument::browser() const
{
    // Null without a container, and also when the current browser is of another kind than
    // ZKCombiBrowser, so callers have to test the result.
    return m_container ? dynamic_cast<ZKCombiBrowser *>(m_container->browser()) : nullptr;
}

// The first collaborator that answers wins, so the order decides when two know the same action.
// Each pointer is tested because actions may be asked for before build() has made them all; null
// means that nobody here answers.
ZKResponder *ZKFileBrowserDocument::forwardingTargetForAction(const QString &action) const
{
    // The collaborators that carry commands of the window, then the container of the panes.
    if (m_shelves && m_shelves->respondsToAction(action))
        return m_shelves.get();
    if (m_tabCommands && m_tabCommands->respondsToAction(action))
        return m_tabCommands.get();
    if (m_toolbarSearchCommands && m_toolbarSearchCommands->respondsToAction(action))
        return m_toolbarSearchCommands.get();
    if (m_dualPaneCommands && m_dualPaneCommands->respondsToAction(action))
        return m_dualPaneCommands.get();
    return m_container && m_container->respondsToAction(action) ? m_container.data() : nullptr;
}

void ZKFileBrowserDocument::build()
{
    m_shelves->build(makeCentreContent());

    // The toolbar, arranged as in every browser window; the shelves control is one of its items.
    m_toolbarController = new ZKBrowserToolbarController(this, m_window);
    m_toolbar = m_toolbarController->toolbar();
    // After a rearrangement the controls found earlier may no longer be the ones in the toolbar,
    // so they are looked up again before their state is refreshed.
    connect(m_toolbarController->toolbar(), &ZKToolbar::arrangementChanged, this, [this] {
        findToolbarControls();
        validateToolbar();
    });
    registerAction(QStringLiteral("openParent:"), [this](QObject *) { openParent(); });
    m_openParent = new QAction(ZKLocalizedString(QStringLiteral("Enclosing Folder")), m_window);
    // Sent by name through the window instead of calling openParent() directly, so it takes the
    // same path as other actions. The window is both captured and the connection's context, so the
    // connection ends with it.
    connect(m_openParent, &QAction::triggered, m_window, [w = m_window] { w->sendAction(QStringLiteral("openParent:")); });
    m_window->addAction(m_openParent);
    // Shift+F4: a terminal in the folder shown, as a tab of the frontmost terminal window.
    registerAction(QStringLiteral("terminalAction:"), [this](QObject *) { openTerminal(); });
    // The view styles of the current browser, wherever the focus is in the window (the browser's
    // own pages answer first while they hold it).
    const std::pair<const char *, int> styles[] = {{"showIconsView:", ZKBrowserViewStyleIcon},
                                                   {"showListView:", ZKBrowserViewStyleList},
                                                   {"showColumnsView:", ZKBrowserViewStyleColumn}};
    // The style is captured as a copy of its own, since a structured binding cannot be captured
    // plainly before C++20. The first function runs the command. The second validates it: it
    // returns whether the command is enabled and, when asked by a menu item, also sets the item's
    // check mark to the current style.
    for (const auto &[action, style] : styles)
        registerAction(
            QString::fromLatin1(action),
            [this, style = style](QObject *) {
                if (ZKCombiBrowser *b = browser())
                    b->combiView()->showViewStyle(style);
            },
            [this, style = style](QObject *item) {
                ZKCombiBrowser *b = browser();
                if (auto *menuItem = qobject_cast<QAction *>(item); menuItem && b)
                    ZKSetMenuItemState(menuItem, browserStyle() == style ? ZKMenuItemStateOn : ZKMenuItemStateOff);
                return b != nullptr;
            });
    auto *terminal = new QAction(ZKLocalizedString(QStringLiteral("New Terminal")), m_window);
    terminal->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F4));
    // The shortcut works while this window is active, and adding the action to the window makes it
    // work without a menu entry.
    terminal->setShortcutContext(Qt::WindowShortcut);
    connect(terminal, &QAction::triggered, m_window, [w = m_window] { w->sendAction(QStringLiteral("terminalAction:")); });
    m_window->addAction(terminal);
    findToolbarControls();
    m_tabCommands = std::make_unique<ZKTabCommands>(this);
    registerWindowCommands();
}

// ---------------------------------------------------------------------------------------------
// Tabs

ZKTabbedBrowserViewMgr *ZKFileBrowserDocument::activeTabs() const
{
    QOBrowserViewController *pane = m_container ? m_container->activeBrowserViewController() : nullptr;
    return pane ? pane->tabbedBrowserViewMgr() : nullptr;
}

// Static because the tab manager calls it with only a window at hand; the document is found from
// the window, and a window whose document is of another kind is ignored.
void ZKFileBrowserDocument::setFirstResponderToBrowserID(quint16 browserID, QWidget *window)
{
    if (auto *document = dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window)))
        document->activateBrowserWithID(browserID);
}

void ZKFileBrowserDocument::activateBrowserWithID(quint16 browserID)
{
    if (m_container)
        m_container->switchFirstResponder(browserID);
}

QWidget *ZKFileBrowserDocument::barsWindow() const { return m_window; }
QWidget *ZKFileBrowserDocument::window() const { return m_window.data(); }

void ZKFileBrowserDocument::updateBrowserSearchField(QLineEdit *field) const
{
    if (m_toolbarSearchCommands)
        m_toolbarSearchCommands->updateBrowserSearchField(field);
}

void ZKFileBrowserDocument::handleToolbarItemIdentifier(const QString &identifier)
{
    if (m_toolbarSearchCommands)
        m_toolbarSearchCommands->handleToolbarItemIdentifier(identifier);
}

bool ZKFileBrowserDocument::isMainBrowserWindow() const
{
    return m_window && QOBrowserWindow::mainBrowserWindow() == m_window;
}

// Connects the shared managers to this class: one activates a pane by its browser's number, the
// other makes a new document for a request and gets its window back. Neither handler refers to a
// particular document.
void ZKFileBrowserDocument::installTabHandlers()
{
    ZKTabbedBrowserViewMgr::setActivatePaneHandler(&ZKFileBrowserDocument::setFirstResponderToBrowserID);
    ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(
        [](const ZKFileServerRequestPtr &request, bool show, const QRect &frame) -> QWidget * {
        return makeDocumentAndShow(show, QRectF(frame), request)->window();
    });
}

// Returns true only if a tab for the folder exists in the active pane and was selected. An empty
// list leaves that tab's own selection as it is.
bool ZKFileBrowserDocument::selectTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs)
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    if (!tabs || !tabs->selectBrowser(folder))
        return false;
    if (!selectDescs.isEmpty())
        if (Browser *browser = tabs->currentBrowser())
            browser->selectDescs(selectDescs, false, true);
    return true;
}

void ZKFileBrowserDocument::showTabWithDesc(const ZKFileDescPtr &folder, const ZKFileDescList &selectDescs,
                                            bool selectExisting)
{
    // An existing tab is tried first; only when none matches, or none is wanted, is a tab added.
    // The items to select then go along both in the request and in the tab's spec.
    if (selectExisting && selectTabWithDesc(folder, selectDescs))
        return;
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    if (!tabs || !folder)
        return;
    ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithDirectory(folder);
    if (!selectDescs.isEmpty())
        request->setSelectionSpec(ZKSelectionSpec::spec(selectDescs));
    tabs->addBrowser(ZKBrowserTabSpec::spec(request, 0, selectDescs));
}

// Takes 60% of the first screen's width and 90% of its height, each up to a fixed maximum: 1000 by
// 800 gives 600 by 720 where the maxima are larger. Without a screen the default size is used.
QSize ZKFileBrowserDocument::initialWindowSize(const QList<QRectF> &availableScreenRects)
{
    if (availableScreenRects.isEmpty())
        return kDefaultWindowSize;
    const QRectF first = availableScreenRects.first();
    return QSizeF(std::min(0.6 * first.width(), kMaximumInitialWidth), std::min(0.9 * first.height(), kMaximumInitialHeight))
        .toSize();
}

// The frame is settled in layers, each replacing the one before: the autosaved frame, else a
// default size centred on the first screen, then the frame from the browser options.
// m_defaultFrame stays set only when the default size is the one left, and fitWidthToColumns()
// depends on it.
void ZKFileBrowserDocument::setupWindow()
{
    m_currentBrowserMgr = ZKCurrentBrowserMgr::browserMgr(m_window);
    m_windowSaveHelper = ZKWindowSaveHelper::helper(
        m_window, QStringLiteral("%1-%2").arg(QStringLiteral("ZKFileBrowserDocument"), QStringLiteral("FileWindow")));
    if (!m_windowSaveHelper->setFrameUsingAutosaveName(true)) {
        m_defaultFrame = true;
        const QList<QRectF> screens = ZKWindowGeometry::availableScreenRects();
        m_window->setGeometry(QRect(QPoint(0, 0), initialWindowSize(screens)));
        if (!screens.isEmpty() && ZKWindowGeometry::windowPositionsApply()) {
            QRect centred = m_window->geometry();
            centred.moveCenter(screens.first().center().toPoint());
            m_window->move(centred.topLeft());
        }
    }
    const ZKWindowStateModel state = m_browserOptions->windowState();
    // The saved frame counts when windows are being restored or the options ask for it. It is
    // fitted to its screen first, as the screens may have changed since; where positions do not
    // apply, only its size is used.
    if ((m_restoring || m_browserOptions->shouldRestoreWindowState()) && state.hasFrame()) {
        const QRectF fitted = ZKWindowGeometry::adjustWindowRect(state.frame(), ZKWindowGeometry::screenRectForRect(state.frame()));
        if (ZKWindowGeometry::windowPositionsApply())
            m_window->setGeometry(fitted.toRect());
        else
            m_window->resize(fitted.size().toSize());
        m_defaultFrame = false;
    }
    // Restored windows keep their exact places. Others are cascaded against the remaining browser
    // windows, and this window is taken off the list so that it is not offset against itself.
    if (!m_restoring) {
        QList<QWidget *> others = ZKRevealer::browserWindows(true);
        others.removeAll(m_window.data());
        ZKWindowGeometry::cascade(m_window, others, false);
    }
    setFloating(state.isFloating());
    setHidesOnDeactivate(state.hidesOnDeactivate());
    // 0 means no stored choice and leaves the toolbar alone; 1 shows it and any other number hides
    // it. saveDocumentState() writes 1 or 2.
    if (const int toolbarState = m_browserOptions->toolbarState())
        m_toolbar->setVisible(toolbarState == 1);
}

void ZKFileBrowserDocument::setFloating(bool floating)
{
    // Leaves early when nothing changes, since setting a window flag in Qt hides the window.
    if (!m_window || m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == floating)
        return;
    const bool shown = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    // A window that was visible has just been hidden by the flag change and must be shown again;
    // one not shown yet, as during setup, stays hidden.
    if (shown)
        m_window->show();
}

void ZKFileBrowserDocument::setHidesOnDeactivate(bool hides)
{
    // Also keeps the signal from being connected twice, which would run the function below twice
    // for each change.
    if (hides == m_hidesOnDeactivate)
        return;
    m_hidesOnDeactivate = hides;
    if (!hides) {
        // Names the one signal, so the connection to focusWindowChanged made in observe()
        // survives.
        disconnect(qApp, &QGuiApplication::applicationStateChanged, this, nullptr);
        return;
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!m_window)
            return;
        if (state == Qt::ApplicationActive)
            m_window->show();
        else if (m_window->isVisible())
            m_window->hide();
    });
}

// Widens a window of default size until the list's columns fit, and returns true only if it
// resized the window. It applies to a single pane in list view; a frame the user or the options
// chose is left alone.
bool ZKFileBrowserDocument::fitWidthToColumns()
{
    ZKCombiBrowser *b = browser();
    BrowserModel *model = b ? b->browserModel() : nullptr;
    auto *list = model ? dynamic_cast<ListViewController *>(model->viewController()) : nullptr;
    QWidget *view = list ? list->listView() : nullptr;
    if (!m_defaultFrame || !view || !m_window)
        return false;
    // A list was found, so browser() was not null and neither is m_container.
    if (m_container->dualBrowserMode())
        return false;
    // Not shown yet, the widgets have their sizes only once their layouts ran; and the one pane
    // fills the panes' room only once it is shown (the other goes then): the view is as wide as
    // that room will be.
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (QLayout *layout = w->layout())
            layout->activate();
        ZKShelvesController::layOutNow(w);
    }
    // Only the shortfall is added: columns needing 900 in a pane of 700 widen the window by 200.
    // Columns that already fit change nothing.
    const int missing = list->columns().preferredWidth() - m_container->width();
    if (missing <= 0)
        return false;
    QRectF frame(m_window->geometry());
    frame.setWidth(frame.width() + missing);
    const QRectF screen = ZKWindowGeometry::screenRectForRect(frame);
    if (!screen.isEmpty()) {
        // A window 1000 wide at x 100 that needs 1200 on a screen 1100 wide is cut to 1100, and
        // its left edge moves by (1100 - 1000) / 2 to 50. adjustWindowRect() then brings it inside
        // the screen.
        frame.setWidth(std::min(frame.width(), screen.width()));
        // Wider, it stays on its screen: centred as the window was, moved back from the far edge.
        frame.moveLeft(frame.left() - (frame.width() - m_window->width()) / 2);
        frame = ZKWindowGeometry::adjustWindowRect(frame, screen);
    }
    if (ZKWindowGeometry::windowPositionsApply())
        m_window->setGeometry(frame.toRect());
    else
        m_window->resize(frame.size().toSize());
    // The layouts run again at once, so that the splits are laid out from the new width and not
    // from the old one.
    ZKShelvesController::layOutNow(m_window);
    if (QLayout *layout = m_window->layout())
        layout->activate();
    m_shelves->layOutSplitsNow();
    return true;
}

void ZKFileBrowserDocument::observe()
{
    // Registered under this document's address, which teardown() uses to remove it. Events name
    // their window, and those of other windows are dropped here.
    ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) {
        if (n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != m_window.data())
            return;
        // A new listing, or another tab selected.
        const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
        // Only a new listing or another tab can change the title, so a mere change of selection
        // does not rebuild it.
        if (event == ZKCurrentBrowserEventContentChanged || event == ZKCurrentBrowserEventBrowserChanged)
            updateTitle();
        // Selection, focus, listing: the toolbar's answers may have changed.
        validateToolbar();
    });
    if (m_browserOptions)
        m_browserOptions->addObserver(this, [this](const ZKNotification &) { validateToolbar(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { validateToolbar(); });
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    // These observers name no sender and so hear every document's notifications;
    // saveDocumentState() and makeBrowserFirstResponder() compare the object themselves. The
    // returned observations are held in m_observations and end when teardown() clears it.
    m_observations.push_back(center.addObserver(kZKFileBrowserDocumentOptionsMgrNotification, nullptr,
                                                [this](const ZKNotification &n) { saveDocumentState(n); }));
    m_observations.push_back(center.addObserver(kQOMakeBrowserFirstResponder, nullptr,
                                                [this](const ZKNotification &n) { makeBrowserFirstResponder(n); }));
    m_observations.push_back(center.addObserver(kQOModuleDragStarted, nullptr, [this](const ZKNotification &) { m_shelves->addModuleDragView(); }));
    m_observations.push_back(center.addObserver(kQOModuleDragEnded, nullptr, [this](const ZKNotification &) { m_shelves->removeModuleDragView(); }));
}

// Has to be set before the first window is made: the constructor runs the installer once for its
// own window, and existing windows are not revisited.
void ZKFileBrowserDocument::setMenuBarInstaller(std::function<void(QMenuBar *)> installer)
{
    menuBarInstaller() = std::move(installer);
}

void ZKFileBrowserDocument::setTerminationQuery(std::function<bool()> query)
{
    terminationQuery() = std::move(query);
}

bool ZKFileBrowserDocument::attemptingToTerminate()
{
    // Without a query the answer is false, so windowShouldClose() may ask its question.
    return terminationQuery() && terminationQuery()();
}

// ---------------------------------------------------------------------------------------------
// Accessors and the browser area

void ZKFileBrowserDocument::showFolder(const ZKFileDescPtr &folder)
{
    if (Browser *b = CBM_currentBrowser(); folder && b)
        b->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder),
                            ZKRevealParameters::params(false, {{QStringLiteral("browserID"), b->browserID()}}));
}

void ZKFileBrowserDocument::openTerminal()
{
    Browser *b = CBM_currentBrowser();
    const ZKFileDescPtr dir = b ? b->containingDirectory() : nullptr;
    // The user's terminal choice and behaviour apply; the computer level opens one without a folder.
    ZKTerminalMgr::sharedInstance().showInTerminal(dir && !dir->isComputer() ? ZKFileDescList{dir} : ZKFileDescList{});
}

void ZKFileBrowserDocument::openParent()
{
    if (Browser *b = CBM_currentBrowser())
        b->showParentDirectory();
}

void ZKFileBrowserDocument::updateTitle()
{
    Browser *b = CBM_currentBrowser();
    if (!m_window || !b)
        return;
    const ZKFileServerRequestPtr request = b->serverRequest();
    // A search has no folder to name the window after. The folder's setter is detached and dropped
    // first, then the title is built from the search text and the window's file path is emptied,
    // so no earlier folder remains attached to it.
    if (request && request->isSearch()) {
        if (m_titleSetter)
            m_titleSetter->clearDelegate();
        m_titleSetter.reset();
        const QString format = request->type() == ZKFileServerRequest::Find ? QStringLiteral("Search for \"%1\"")
                                                                             : QStringLiteral("Spotlight for \"%1\"");
        m_window->setWindowTitle(ZKLocalizedString(format).arg(request->searchString()));
        m_window->setWindowFilePath(QString());
        return;
    }
    // The request's own directory is preferred; a request without one falls back to the folder the
    // browser reports.
    const ZKFileDescPtr dir = request && request->directory() ? request->directory() : b->containingDirectory();
    // The old setter loses its delegate before a new one replaces it, so that a late answer for
    // the previous folder cannot reach this document.
    if (m_titleSetter)
        m_titleSetter->clearDelegate();
    m_titleSetter = dir ? ZKWindowTitleSetter::setter(dir, this) : nullptr;
    if (!dir)
        m_window->setWindowTitle(QStringLiteral("Ombrix"));
}

QWidget *ZKFileBrowserDocument::windowURLSetter_window(ZKWindowTitleSetter *setter)
{
    // Only the setter in use gets the window; a replaced one gets null and has nothing to write
    // its title to.
    return setter && setter == m_titleSetter.get() ? m_window.data() : nullptr;
}

qsizetype ZKFileBrowserDocument::numberOfTabsTotal() const
{
    // A counter, when set, takes the place of the container's count. With neither the answer is 1,
    // which lets windowShouldClose() agree without asking.
    if (m_tabCounter)
        return m_tabCounter();
    return m_container ? m_container->numberOfTabsTotal() : 1;
}

ZKBrowserEventHub *ZKFileBrowserDocument::CBM_currentBrowserMgr() const { return m_currentBrowserMgr.get(); }
Browser *ZKFileBrowserDocument::CBM_currentBrowser() const { return m_container ? m_container->browser() : nullptr; }
Browser *ZKFileBrowserDocument::CBM_browserWithID(quint16 browserID) const
{
    // 0 names the current browser; the container answers the others by its pane rule.
    return browserFor(browserID);
}

// The common lookup behind the answers below. It may return null, which they turn into an empty
// list, a null request or an empty rectangle, or into doing nothing.
Browser *ZKFileBrowserDocument::browserFor(quint16 browserID) const
{
    if (!m_container)
        return nullptr;
    return browserID == 0 ? m_container->browser() : m_container->browserWithID(browserID);
}

quint16 ZKFileBrowserDocument::currentStateNofication_browserID() const
{
    Browser *b = CBM_currentBrowser();
    return b ? b->browserID() : 0;
}

ZKFileDescList ZKFileBrowserDocument::currentStateNofication_selection(quint16 browserID) const
{
    Browser *b = browserFor(browserID);
    return b ? b->selectedDescs(false) : ZKFileDescList();
}

ZKSelectionHandOver ZKFileBrowserDocument::currentStateNofication_selectionHandOver(quint16 browserID) const
{
    Browser *b = browserFor(browserID);
    return b ? b->selectionHandOver() : ZKSelectionHandOver();
}

ZKFileServerRequestPtr ZKFileBrowserDocument::currentStateNofication_fileServerRequest(quint16 browserID) const
{
    Browser *b = browserFor(browserID);
    return b ? b->serverRequest() : nullptr;
}

ZKFileServerRequestPtr ZKFileBrowserDocument::currentStateNofication_rootFileServerRequest(quint16 browserID) const
{
    // A browser without a root of its own is rooted at what it shows.
    Browser *b = browserFor(browserID);
    if (!b)
        return nullptr;
    ZKFileServerRequestPtr root = b->rootServerRequest();
    return root ? root : currentStateNofication_fileServerRequest(browserID);
}

QRect ZKFileBrowserDocument::currentStateNofication_frameForDesc(quint16 browserID, const ZKFileDescPtr &desc) const
{
    // The icon's rectangle when the view has one, else the item's.
    Browser *b = browserFor(browserID);
    if (!b)
        return QRect();
    QRect icon;
    const QRect item = b->screenRectForItemWithDesc(desc, &icon);
    return icon.width() != 0 && icon.height() != 0 ? icon : item;
}

ZKFileDescList ZKFileBrowserDocument::currentStateNofication_displayedItems(quint16 browserID) const
{
    // Items that are null or have no description are left out, so the list can be shorter than
    // visibleItems() and its positions need not match.
    ZKFileDescList out;
    if (Browser *b = browserFor(browserID))
        for (const ZKFileServerItemPtr &item : b->visibleItems())
            if (item && item->desc())
                out.append(item->desc());
    return out;
}

void ZKFileBrowserDocument::currentStateNofication_setSelection(quint16 browserID, const ZKFileDescList &descs, bool extendSelection)
{
    if (Browser *b = browserFor(browserID))
        b->selectDescs(descs, extendSelection, true);
}

void ZKFileBrowserDocument::currentStateNofication_setFileServerRequest(quint16 browserID, const ZKFileServerRequestPtr &request)
{
    if (Browser *b = browserFor(browserID))
        b->setServerRequest(request);
}

// ---------------------------------------------------------------------------------------------
// Document answers

void ZKFileBrowserDocument::saveDocumentState(const ZKNotification &n)
{
    // The notification carries the options it is about, so only the document owning them writes
    // its window's state.
    if (!m_browserOptions || n.object != m_browserOptions.get() || !m_window)
        return;
    ZKWindowStateModel state;
    state.setFrame(m_window->geometry());
    state.setState(m_window->saveGeometry());
    state.setFloating(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    state.setHidesOnDeactivate(m_hidesOnDeactivate);
    m_browserOptions->setWindowState(state);
    // isVisibleTo() tells whether the toolbar would show if the window did; a hidden window
    // therefore does not store its toolbar as hidden.
    m_browserOptions->setToolbarState(m_toolbar && m_toolbar->isVisibleTo(m_window) ? 1 : 2);
}

void ZKFileBrowserDocument::makeBrowserFirstResponder(const ZKNotification &n)
{
    if (!m_window || n.object != static_cast<const void *>(m_window.data()))
        return;
    const quint16 browserID = quint16(n.userInfo.value(QStringLiteral("browserID")).toUInt());
    // Elsewhere 0 stands for the current browser; here it also results from a missing key, and the
    // focus is left where it is.
    if (browserID == 0)
        return;
    if (m_container)
        m_container->switchFirstResponder(browserID);
}

void ZKFileBrowserDocument::setViewStyle(int style)
{
    ZKCombiBrowser *browser = this->browser();
    if (!browser)
        return;
    const ZKFileServerRequestPtr request = browser->serverRequest();
    // The choice is stored under the folder's key and the browser's number before the view
    // switches. A search has no directory to store it under and only switches the view.
    if (request && request->directory())
        ZKDirectoryAttributesStore::sharedInstance().setViewStyle(style, request->directory()->dictionaryKey(),
                                                                  browser->browserID());
    // 2 gives icons and 1 the list; any other number gives columns.
    if (style == 2)
        browser->setToIconBrowser();
    else if (style == 1)
        browser->setToListBrowser();
    else
        browser->setToColumnBrowser();
}

// ---------------------------------------------------------------------------------------------
// Closing

bool ZKFileBrowserDocument::windowShouldClose(QOBrowserWindow *)
{
    const qsizetype tabs = numberOfTabsTotal();
    const bool dual = m_browserOptions && m_browserOptions->showDualBrowser();
    // One tab per pane closes without a question: with two panes 2 tabs pass and 3 ask, with one
    // pane 2 already ask.
    if (tabs <= (dual ? 2 : 1))
        return true;
    // No question either while the application is quitting or once the user has suppressed this
    // alert; the same key is handed to the alert below.
    if (attemptingToTerminate() || !ZKSimpleAlert::shouldShowAlert(kDisableWarnBrowserCloseWithTabs))
        return true;
    ZKSimpleAlert::Alert alert;
    alert.window = m_window.data();
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.message = ZKLocalizedString(QStringLiteral("Are you sure you want to close this window?"));
    alert.subMessage = ZKStringWithFormat(
        ZKLocalizedString(QStringLiteral("There are %lu tabs in this window. Do you want to close the window anyway?")),
        quint64(tabs));
    alert.buttons = {ZKLocalizedString(QStringLiteral("Close")), ZKLocalizedString(QStringLiteral("Cancel"))};
    alert.suppressionKey = kDisableWarnBrowserCloseWithTabs;
    // The alert may outlast the document, so it holds a guarded pointer. Button 0 is Close, the
    // first in the list above; any other answer leaves the window open.
    alert.result = [self = QPointer<ZKFileBrowserDocument>(this)](int button, bool) {
        if (self && button == 0)
            self->close();
    };
    ZKSimpleAlert::runAlert(alert);
    // This attempt is refused in any case; when the user agrees, the alert's result closes the
    // window through close().
    return false;
}

void ZKFileBrowserDocument::close()
{
    // Takes the window's way of closing without asking, as going through windowShouldClose() again
    // would put the same question once more.
    if (m_window)
        m_window->closeWithoutAsking();
}

void ZKFileBrowserDocument::windowWillClose(QOBrowserWindow *)
{
    // Another window remains: this one's shelves record goes with it.
    m_shelves->windowWillClose(!m_terminating && ZKRevealer::browserWindows(true).size() > 1);
    // Comes after the shelves have dealt with their record, because teardown() takes the shelves
    // down as well.
    teardown();
    // Gives back what makeDocumentAndShow() retained. This may end the document's life, so nothing
    // may use it after this line.
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}

// The window's first update makes the shelves' module panes.
void ZKFileBrowserDocument::windowDidUpdate(QOBrowserWindow *)
{
    m_shelves->restoreModules();
}

void ZKFileBrowserDocument::windowWillBeDestroyed(QOBrowserWindow *)
{
    // Covers a window destroyed without having been closed; after a normal close teardown() has
    // nothing left to do.
    teardown();
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}
