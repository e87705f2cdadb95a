#include "ZKFileBrowserDocument.h"
#include "ZKDualPaneCommands.h"
#include "ZKTabCommands.h"
#include "ZKToolbarSearchCommands.h"

#include "ZKBrowserToolbarController.h"

#include "ListView.h"
#include "ListViewController.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "QOModuleViewController.h"
#include "QOPluginSettings.h"
#include "QOShelfsToggleButton.h"
#include "ZKTerminalMgr.h"
#include "ZKAnimationContext.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKFileBrowsersManager.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuItem.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKPropertyListNumber.h"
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
#include <QResizeEvent>
#include <QToolBar>
#include <QUuid>
#include <QWindow>

namespace {
using Shelf = QOWindowSettings::Shelf;
constexpr Shelf kAllShelves[] = {Shelf::Left, Shelf::Right, Shelf::Top, Shelf::Bottom};
// The shelves control's segments and the menu items' tags: 0 left, 1 right, 2 bottom, 3 top.
constexpr Shelf kShelfOfSegment[] = {Shelf::Left, Shelf::Right, Shelf::Bottom, Shelf::Top};
constexpr int kShelfSegmentCount = 4;

const QString kOrientation = QStringLiteral("0");
const QString kPriorities = QStringLiteral("1");
const QString kTotals = QStringLiteral("2");
const QString kEntries = QStringLiteral("3");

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

bool isMap(const QVariant &v) { return v.metaType().id() == QMetaType::QVariantMap; }
bool isString(const QVariant &v) { return v.metaType().id() == QMetaType::QString; }
QVariantList listOf(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// Geometry set on a hidden widget reaches it only when it is shown; the split views need theirs
// now to place their dividers.
void layOutNow(QWidget *widget)
{
    if (!widget || !widget->testAttribute(Qt::WA_PendingResizeEvent))
        return;
    QResizeEvent event(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &event);
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
}

Shelf shelfOfEdge(qint64 edge)
{
    switch (edge) {
    case QOModulesController::EdgeLeft: return Shelf::Left;
    case QOModulesController::EdgeBottom: return Shelf::Bottom;
    case QOModulesController::EdgeRight: return Shelf::Right;
    default: return Shelf::Top;
    }
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Creation

ZKFileBrowserDocument *ZKFileBrowserDocument::makeDocumentAndShow(bool show, const QRectF &frame,
                                                                  const ZKFileServerRequestPtr &request)
{
    auto *window = new QOBrowserWindow;
    auto *document = new ZKFileBrowserDocument(window, request);
    ZKRetainUntilDoneMgr::sharedInstance().retain(document);
    if (!show)
        return document;
    if (!frame.isEmpty() && ZKWindowGeometry::windowPositionsApply()) {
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
    const ZKDocumentOptionsEntry entry = manager.documentOptions(request != nullptr);
    m_browserOptions = entry.browserOptions ? entry.browserOptions : ZKBrowserOptionsModel::create();
    m_identifier = entry.identifier.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : entry.identifier;
    m_restoring = manager.restoringBrowsers();

    m_pluginHost = std::make_unique<QOPluginHost>(window);
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSaveDelayMsec);
    connect(&m_timer, &QTimer::timeout, this, &ZKFileBrowserDocument::saveShelves);

    ZKResponderChain::setWindowDocument(window, this);
    if (menuBarInstaller())
        menuBarInstaller()(window->menuBar());
    build();
    setupWindow();
    loadWindowSettings();
    placeDividers();
    if (fitWidthToColumns()) {
        // A record made for this window places its closed shelves by the content's size.
        if (m_newWindowSettings)
            placeNewWindowShelves(*m_newWindowSettings);
        placeDividers();
    }
    observe();
    updateTitle();
}

ZKFileBrowserDocument::~ZKFileBrowserDocument()
{
    teardown();
}

void ZKFileBrowserDocument::teardown()
{
    if (m_tornDown)
        return;
    m_tornDown = true;
    if (m_window && m_dualPaneCommands && m_window->keyFilter() == m_dualPaneCommands.get())
        m_window->setKeyFilter(nullptr);
    m_observations.clear();
    if (m_titleSetter)
        m_titleSetter->clearDelegate();
    m_titleSetter.reset();
    if (m_browserOptions)
        m_browserOptions->removeObserver(this);
    disconnect(qApp, nullptr, this, nullptr);
    m_timer.stop();
    ZKCurrentBrowserMgr::removeObserver(this);
    for (QOSplitViewItem *item : m_items)
        if (item)
            disconnect(item, nullptr, this, nullptr);
    removeModuleDragView();
    // The panes' browsers go while the window and its hub still exist.
    delete m_container.data();
    if (m_window && ZKResponderChain::windowDocument(m_window) == this)
        ZKResponderChain::setWindowDocument(m_window, nullptr);
    m_currentBrowserMgr.reset();
}

QWidget *ZKFileBrowserDocument::makeCentreContent()
{
    m_container = new QOBrowserContainerViewController(m_browserOptions, nullptr, std::exchange(m_firstRequest, nullptr));
    return m_container;
}

QOBrowserContainerViewController *ZKFileBrowserDocument::container() const
{
    return m_container.data();
}

ZKCombiBrowser *ZKFileBrowserDocument::browser() const
{
    return m_container ? dynamic_cast<ZKCombiBrowser *>(m_container->browser()) : nullptr;
}

ZKResponder *ZKFileBrowserDocument::forwardingTargetForAction(const QString &action) const
{
    // The collaborators that carry commands of the window, then the container of the panes.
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
    auto shelf = [](float priority) {
        auto *controller = new QOSplitViewController;
        controller->splitView()->setVertical(false);
        QOSplitViewItemPtr item = QOSplitViewController::splitViewItemWithViewController(controller);
        item->setHoldingPriority(priority);
        item->setCanCollapse(true);
        return item;
    };

    m_inner = new QOSplitViewController;
    m_inner->splitView()->setVertical(false);
    m_inner->addSplitViewItem(shelf(kShelfPriorityBase - 3));
    m_items[Shelf::Top] = m_inner->splitViewItems().last().get();
    auto centre = std::make_shared<QOSplitViewItem>(makeCentreContent());
    centre->setHoldingPriority(kCentrePriority);
    centre->setMinimumThickness(kInnerCentreMinimum);
    m_inner->addSplitViewItem(centre);
    m_inner->addSplitViewItem(shelf(kShelfPriorityBase - 2));
    m_items[Shelf::Bottom] = m_inner->splitViewItems().last().get();

    m_outer = new QOSplitViewController(m_window);
    m_outer->splitView()->setVertical(true);
    m_outer->addSplitViewItem(shelf(kShelfPriorityBase));
    m_items[Shelf::Left] = m_outer->splitViewItems().last().get();
    QOSplitViewItemPtr inner = QOSplitViewController::splitViewItemWithViewController(m_inner);
    inner->setHoldingPriority(kCentrePriority);
    inner->setMinimumThickness(kOuterCentreMinimum);
    m_outer->addSplitViewItem(inner);
    m_outer->addSplitViewItem(shelf(kShelfPriorityBase - 1));
    m_items[Shelf::Right] = m_outer->splitViewItems().last().get();

    m_window->setCentralWidget(m_outer->splitView());
    m_window->setContentViewController(m_outer);

    // The toolbar, arranged as in every browser window; the shelves control is one of its items.
    m_toolbarController = new ZKBrowserToolbarController(this, m_window);
    m_toolbar = m_toolbarController->toolbar();
    connect(m_toolbarController->toolbar(), &ZKToolbar::arrangementChanged, this, [this] {
        findToolbarControls();
        validateToolbar();
    });
    registerAction(QStringLiteral("openParent:"), [this](QObject *) { openParent(); });
    m_openParent = new QAction(ZKLocalizedString(QStringLiteral("Enclosing Folder")), m_window);
    connect(m_openParent, &QAction::triggered, m_window, [w = m_window] { w->sendAction(QStringLiteral("openParent:")); });
    m_window->addAction(m_openParent);
    // Shift+F4: a terminal in the folder shown, as a tab of the frontmost terminal window.
    registerAction(QStringLiteral("terminalAction:"), [this](QObject *) { openTerminal(); });
    // The view styles of the current browser, wherever the focus is in the window (the browser's
    // own pages answer first while they hold it).
    const std::pair<const char *, int> styles[] = {{"showIconsView:", ZKBrowserViewStyleIcon},
                                                   {"showListView:", ZKBrowserViewStyleList},
                                                   {"showColumnsView:", ZKBrowserViewStyleColumn}};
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
    terminal->setShortcutContext(Qt::WindowShortcut);
    connect(terminal, &QAction::triggered, m_window, [w = m_window] { w->sendAction(QStringLiteral("terminalAction:")); });
    m_window->addAction(terminal);
    findToolbarControls();
    registerAction(
        QString::fromLatin1(QOShelfsToggleButton::kToggleShelfAction), [this](QObject *sender) { toggleShelf(sender); },
        [this](QObject *item) {
            // A shelf's menu item is checked while the shelf is open, and offered while the shelf
            // has modules to show.
            auto *action = qobject_cast<QAction *>(item);
            if (!action || !ZKMenuItemHasTag(action))
                return true;
            const qint64 tag = ZKMenuItemTag(action);
            if (tag < 0 || tag >= kShelfSegmentCount)
                return true;
            const Shelf shelf = kShelfOfSegment[tag];
            if (m_items[shelf]) {
                action->setCheckable(true);
                action->setChecked(!m_items[shelf]->isCollapsed());
            }
            return shelfHasModules(shelf);
        });

    for (Shelf s : kAllShelves)
        connect(m_items[s], &QOSplitViewItem::collapsedChanged, this, [this, s] { shelfCollapsedChanged(s); });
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

void ZKFileBrowserDocument::installTabHandlers()
{
    ZKTabbedBrowserViewMgr::setActivatePaneHandler(&ZKFileBrowserDocument::setFirstResponderToBrowserID);
    ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(
        [](const ZKFileServerRequestPtr &request, bool show, const QRect &frame) -> QWidget * {
        return makeDocumentAndShow(show, QRectF(frame), request)->window();
    });
}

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

QSize ZKFileBrowserDocument::initialWindowSize(const QList<QRectF> &availableScreenRects)
{
    if (availableScreenRects.isEmpty())
        return kDefaultWindowSize;
    const QRectF first = availableScreenRects.first();
    return QSizeF(std::min(0.6 * first.width(), kMaximumInitialWidth), std::min(0.9 * first.height(), kMaximumInitialHeight))
        .toSize();
}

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
    if ((m_restoring || m_browserOptions->shouldRestoreWindowState()) && state.hasFrame()) {
        const QRectF fitted = ZKWindowGeometry::adjustWindowRect(state.frame(), ZKWindowGeometry::screenRectForRect(state.frame()));
        if (ZKWindowGeometry::windowPositionsApply())
            m_window->setGeometry(fitted.toRect());
        else
            m_window->resize(fitted.size().toSize());
        m_defaultFrame = false;
    }
    if (!m_restoring) {
        QList<QWidget *> others = ZKRevealer::browserWindows(true);
        others.removeAll(m_window.data());
        ZKWindowGeometry::cascade(m_window, others, false);
    }
    setFloating(state.isFloating());
    setHidesOnDeactivate(state.hidesOnDeactivate());
    if (const int toolbarState = m_browserOptions->toolbarState())
        m_toolbar->setVisible(toolbarState == 1);
}

void ZKFileBrowserDocument::setFloating(bool floating)
{
    if (!m_window || m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == floating)
        return;
    const bool shown = m_window->isVisible();
    m_window->setWindowFlag(Qt::WindowStaysOnTopHint, floating);
    if (shown)
        m_window->show();
}

void ZKFileBrowserDocument::setHidesOnDeactivate(bool hides)
{
    if (hides == m_hidesOnDeactivate)
        return;
    m_hidesOnDeactivate = hides;
    if (!hides) {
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

void ZKFileBrowserDocument::loadWindowSettings()
{
    layOutNow(m_window);
    if (QLayout *layout = m_window->layout())
        layout->activate();
    layOutNow(outerSplitView());
    layOutNow(innerSplitView());

    if (QOWindowSettingsPtr existing = QOWindowSettings::settingsWithIdentifier(m_identifier)) {
        m_windowSettings = existing;
        convertWindowSettings(*existing);
    } else {
        createNewWindowSettings();
    }
}

void ZKFileBrowserDocument::createNewWindowSettings()
{
    const QSizeF content = contentSize();
    QOPluginSettingsPtr stack = QOPluginSettings::create();
    QOPluginSettingsPtr sidebar = QOPluginSettings::create();
    QOWindowSettingsPtr record = QOWindowSettings::create();
    if (!stack || !sidebar || !record) {
        // No store: the same shelves, kept for this window only.
        m_fallbackPosition[Shelf::Left] = kNewWindowLeftShelfWidth;
        m_fallbackPosition[Shelf::Right] = 0.7 * content.width();
        m_fallbackPosition[Shelf::Top] = 0.3 * content.height();
        m_fallbackPosition[Shelf::Bottom] = 0.7 * content.height();
        return;
    }
    stack->setBundleIdentifier(kHoldshelfBundle);
    sidebar->setBundleIdentifier(kNavrailBundle);
    record->setIdentifier(m_identifier);
    record->setShelfCollapsed(Shelf::Left, false);
    record->setShelfPosition(Shelf::Left, kNewWindowLeftShelfWidth);
    record->setShelfLayout(Shelf::Left, QVariantMap{{kOrientation, 0},
                                                    {kPriorities, QVariantList{390.0, 380.0}},
                                                    {kTotals, QVariantList{kNewWindowDropStackHeight}},
                                                    {kEntries, QVariantList{stack->identifier(), sidebar->identifier()}}});
    record->setShelfCollapsed(Shelf::Right, true);
    record->setShelfCollapsed(Shelf::Top, true);
    record->setShelfCollapsed(Shelf::Bottom, true);
    placeNewWindowShelves(*record);
    m_windowSettings = record;
    m_newWindowSettings = record;
}

void ZKFileBrowserDocument::placeNewWindowShelves(QOWindowSettings &record) const
{
    const QSizeF content = contentSize();
    record.setShelfPosition(Shelf::Right, 0.7 * content.width());
    record.setShelfPosition(Shelf::Top, 0.3 * content.height());
    record.setShelfPosition(Shelf::Bottom, 0.7 * content.height());
}

void ZKFileBrowserDocument::placeDividers()
{
    QOSplitView *outer = outerSplitView();
    QOSplitView *inner = innerSplitView();
    if (!outer || !inner)
        return;
    // Moving a closed shelf's divider opens it: what the record says is read first.
    bool collapsed[QOWindowSettings::kShelfCount] = {};
    for (Shelf s : kAllShelves)
        collapsed[s] = shelfCollapsed(s);
    outer->setPosition(shelfPosition(Shelf::Left), 0);
    outer->setPosition(shelfPosition(Shelf::Right) - (shelfCollapsed(Shelf::Left) ? 1 : 0), 1);
    inner->setPosition(shelfPosition(Shelf::Top), 0);
    inner->setPosition(shelfPosition(Shelf::Bottom) - (shelfCollapsed(Shelf::Top) ? 1 : 0), 1);
    // The shelves stored closed close now, before the window is shown: the panes get their width
    // at once, and the divider between two panes is placed in its final room rather than widened
    // when the shelves' modules are made.
    for (Shelf s : kAllShelves)
        if (m_items[s] && collapsed[s])
            m_items[s]->setCollapsed(true);
    layOutNow(outer);
    layOutNow(inner);
}

bool ZKFileBrowserDocument::fitWidthToColumns()
{
    ZKCombiBrowser *b = browser();
    BrowserModel *model = b ? b->browserModel() : nullptr;
    auto *list = model ? dynamic_cast<ListViewController *>(model->viewController()) : nullptr;
    QWidget *view = list ? list->listView() : nullptr;
    if (!m_defaultFrame || !view || !m_window)
        return false;
    if (m_container->dualBrowserMode())
        return false;
    // Not shown yet, the widgets have their sizes only once their layouts ran; and the one pane
    // fills the panes' room only once it is shown (the other goes then): the view is as wide as
    // that room will be.
    for (QWidget *w : m_window->findChildren<QWidget *>()) {
        if (QLayout *layout = w->layout())
            layout->activate();
        layOutNow(w);
    }
    const int missing = list->columns().preferredWidth() - m_container->width();
    if (missing <= 0)
        return false;
    QRectF frame(m_window->geometry());
    frame.setWidth(frame.width() + missing);
    const QRectF screen = ZKWindowGeometry::screenRectForRect(frame);
    if (!screen.isEmpty()) {
        frame.setWidth(std::min(frame.width(), screen.width()));
        // Wider, it stays on its screen: centred as the window was, moved back from the far edge.
        frame.moveLeft(frame.left() - (frame.width() - m_window->width()) / 2);
        frame = ZKWindowGeometry::adjustWindowRect(frame, screen);
    }
    if (ZKWindowGeometry::windowPositionsApply())
        m_window->setGeometry(frame.toRect());
    else
        m_window->resize(frame.size().toSize());
    layOutNow(m_window);
    if (QLayout *layout = m_window->layout())
        layout->activate();
    layOutNow(outerSplitView());
    layOutNow(innerSplitView());
    return true;
}

void ZKFileBrowserDocument::observe()
{
    ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) {
        if (n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != m_window.data())
            return;
        // A new listing, or another tab selected.
        const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
        if (event == ZKCurrentBrowserEventContentChanged || event == ZKCurrentBrowserEventBrowserChanged)
            updateTitle();
        // Selection, focus, listing: the toolbar's answers may have changed.
        validateToolbar();
    });
    if (m_browserOptions)
        m_browserOptions->addObserver(this, [this](const ZKNotification &) { validateToolbar(); });
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] { validateToolbar(); });
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(kZKFileBrowserDocumentOptionsMgrNotification, nullptr,
                                                [this](const ZKNotification &n) { saveDocumentState(n); }));
    m_observations.push_back(center.addObserver(kQOMakeBrowserFirstResponder, nullptr,
                                                [this](const ZKNotification &n) { makeBrowserFirstResponder(n); }));
    m_observations.push_back(center.addObserver(kQOModuleDragStarted, nullptr, [this](const ZKNotification &) { addModuleDragView(); }));
    m_observations.push_back(center.addObserver(kQOModuleDragEnded, nullptr, [this](const ZKNotification &) { removeModuleDragView(); }));
}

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
    return terminationQuery() && terminationQuery()();
}

// ---------------------------------------------------------------------------------------------
// Accessors and the browser area

QOSplitView *ZKFileBrowserDocument::outerSplitView() const
{
    return m_outer ? m_outer->splitView() : nullptr;
}

QOSplitView *ZKFileBrowserDocument::innerSplitView() const
{
    return m_inner ? m_inner->splitView() : nullptr;
}

QOSplitViewController *ZKFileBrowserDocument::shelfController(Shelf shelf) const
{
    return m_items[shelf] ? qobject_cast<QOSplitViewController *>(m_items[shelf]->viewController()) : nullptr;
}

QWidget *ZKFileBrowserDocument::moduleDropView() const
{
    return m_dropView.data();
}

QWidget *ZKFileBrowserDocument::window() const
{
    return m_window.data();
}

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
    const ZKFileDescPtr dir = request && request->directory() ? request->directory() : b->containingDirectory();
    if (m_titleSetter)
        m_titleSetter->clearDelegate();
    m_titleSetter = dir ? ZKWindowTitleSetter::setter(dir, this) : nullptr;
    if (!dir)
        m_window->setWindowTitle(QStringLiteral("Ombrix"));
}

QWidget *ZKFileBrowserDocument::windowURLSetter_window(ZKWindowTitleSetter *setter)
{
    return setter && setter == m_titleSetter.get() ? m_window.data() : nullptr;
}

qsizetype ZKFileBrowserDocument::numberOfTabsTotal() const
{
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
    if (!m_browserOptions || n.object != m_browserOptions.get() || !m_window)
        return;
    ZKWindowStateModel state;
    state.setFrame(m_window->geometry());
    state.setState(m_window->saveGeometry());
    state.setFloating(m_window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    state.setHidesOnDeactivate(m_hidesOnDeactivate);
    m_browserOptions->setWindowState(state);
    m_browserOptions->setToolbarState(m_toolbar && m_toolbar->isVisibleTo(m_window) ? 1 : 2);
}

void ZKFileBrowserDocument::makeBrowserFirstResponder(const ZKNotification &n)
{
    if (!m_window || n.object != static_cast<const void *>(m_window.data()))
        return;
    const quint16 browserID = quint16(n.userInfo.value(QStringLiteral("browserID")).toUInt());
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
    if (request && request->directory())
        ZKDirectoryAttributesStore::sharedInstance().setViewStyle(style, request->directory()->dictionaryKey(),
                                                                  browser->browserID());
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
    if (tabs <= (dual ? 2 : 1))
        return true;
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
    alert.result = [self = QPointer<ZKFileBrowserDocument>(this)](int button, bool) {
        if (self && button == 0)
            self->close();
    };
    ZKSimpleAlert::runAlert(alert);
    return false;
}

void ZKFileBrowserDocument::close()
{
    if (m_window)
        m_window->closeWithoutAsking();
}

void ZKFileBrowserDocument::windowWillClose(QOBrowserWindow *)
{
    const bool deleting = !m_terminating && m_windowSettings && ZKRevealer::browserWindows(true).size() > 1;
    if (m_timer.isActive()) {
        m_timer.stop();
        if (!deleting)
            saveShelves();
    }
    if (deleting) {
        m_windowSettings->deleteRecord();
        m_windowSettings.reset();
    }
    teardown();
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}

void ZKFileBrowserDocument::windowWillBeDestroyed(QOBrowserWindow *)
{
    teardown();
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}

// ---------------------------------------------------------------------------------------------
// Shelves

bool ZKFileBrowserDocument::shelfCollapsed(Shelf shelf) const
{
    return m_windowSettings ? m_windowSettings->isShelfCollapsed(shelf) : m_fallbackCollapsed[shelf];
}

double ZKFileBrowserDocument::shelfPosition(Shelf shelf) const
{
    return m_windowSettings ? m_windowSettings->shelfPosition(shelf) : m_fallbackPosition[shelf];
}

void ZKFileBrowserDocument::setShelfPosition(Shelf shelf, double position)
{
    if (m_windowSettings)
        m_windowSettings->setShelfPosition(shelf, position);
    else
        m_fallbackPosition[shelf] = position;
}

QOSplitView *ZKFileBrowserDocument::splitViewOf(Shelf shelf) const
{
    return shelf == Shelf::Left || shelf == Shelf::Right ? outerSplitView() : innerSplitView();
}

int ZKFileBrowserDocument::dividerOf(Shelf shelf)
{
    return shelf == Shelf::Left || shelf == Shelf::Top ? 0 : 1;
}

// Left and top close at 0; right and bottom beyond the split's end, at the window's width or height.
double ZKFileBrowserDocument::closedPosition(Shelf shelf) const
{
    if (!m_window)
        return 0;
    if (shelf == Shelf::Right)
        return m_window->frameGeometry().width();
    if (shelf == Shelf::Bottom)
        return m_window->frameGeometry().height();
    return 0;
}

QSizeF ZKFileBrowserDocument::contentSize() const
{
    QOSplitView *content = outerSplitView();
    return content ? QSizeF(content->size()) : QSizeF();
}

void ZKFileBrowserDocument::shelfCollapsedChanged(Shelf shelf)
{
    QOSplitViewItem *item = m_items[shelf];
    if (!item)
        return;
    if (m_windowSettings)
        m_windowSettings->setShelfCollapsed(shelf, item->isCollapsed());
    else
        m_fallbackCollapsed[shelf] = item->isCollapsed();
    validateVisibleItems();
}

ZKFileBrowserDocument::Shelf ZKFileBrowserDocument::shelfOfTag(int tag)
{
    return kShelfOfSegment[qBound(0, tag, kShelfSegmentCount - 1)];
}

void ZKFileBrowserDocument::validateVisibleItems()
{
    if (!m_shelvesControl)
        return;
    for (int segment = 0; segment < kShelfSegmentCount; ++segment)
        if (QOSplitViewItem *item = m_items[kShelfOfSegment[segment]])
            m_shelvesControl->setSelected(!item->isCollapsed(), segment);
}

void ZKFileBrowserDocument::toggleShelf(QObject *sender)
{
    if (m_togglingShelf)
        return;
    int target = -1;
    double position = 0;
    auto aim = [&](int segment, bool open) {
        const Shelf shelf = kShelfOfSegment[segment];
        target = segment;
        position = open ? shelfPosition(shelf) : closedPosition(shelf);
    };
    if (auto *control = qobject_cast<ZKSegmentedControl *>(sender)) {
        for (int segment = 0; segment < kShelfSegmentCount && segment < control->segmentCount(); ++segment) {
            QOSplitViewItem *item = m_items[kShelfOfSegment[segment]];
            if (!item)
                continue;
            if (control->isSelected(segment) && item->isCollapsed())
                aim(segment, true);
            else if (!control->isSelected(segment) && !item->isCollapsed())
                aim(segment, false);
        }
    } else {
        const auto *action = qobject_cast<const QAction *>(sender);
        const qint64 tag = action ? ZKMenuItemTag(action) : (sender ? sender->property("tag").toLongLong() : 0);
        if (tag < 0 || tag >= kShelfSegmentCount) {
            // "-[ZKFileBrowserDocument toggleShelf:] - case should not get here!"
            ZKLog(metaObject()->className(), "toggleShelf:", QStringLiteral("- case should not get here!"));
            return;
        }
        QOSplitViewItem *item = m_items[kShelfOfSegment[tag]];
        if (!item)
            return;
        aim(int(tag), item->isCollapsed());
    }
    if (target < 0)
        return;
    const Shelf shelf = kShelfOfSegment[target];
    QOSplitView *split = splitViewOf(shelf);
    if (!split)
        return;
    m_togglingShelf = true;
    QPointer<ZKFileBrowserDocument> self(this);
    ZKAnimationContext::runAnimationGroup([&](ZKAnimationContext &) { split->setPosition(position, dividerOf(shelf), true); },
                                          [self] {
                                              if (!self)
                                                  return;
                                              self->validateVisibleItems();
                                              self->m_togglingShelf = false;
                                          });
}

void ZKFileBrowserDocument::setAffectedEdge(qint64 edge)
{
    if (edge == m_affectedEdge)
        return;
    const double outerWidth = outerSplitView() ? outerSplitView()->width() : 0;
    const double innerHeight = innerSplitView() ? innerSplitView()->height() : 0;

    // The shelf to open, its stored position corrected when it would open (nearly) shut.
    bool opening = false;
    Shelf openShelf = Shelf::Left;
    double target = 0;
    if (edge >= EdgeLeft && edge <= EdgeTop) {
        opening = true;
        openShelf = shelfOfEdge(edge);
        const double stored = shelfPosition(openShelf);
        switch (openShelf) {
        case Shelf::Left:
            if (stored < 5)
                setShelfPosition(openShelf, 0.3 * outerWidth);
            break;
        case Shelf::Right:
            if (stored > outerWidth - 5)
                setShelfPosition(openShelf, 0.7 * outerWidth);
            break;
        case Shelf::Bottom:
            if (stored > innerHeight - 5)
                setShelfPosition(openShelf, 0.7 * innerHeight);
            break;
        case Shelf::Top:
            if (stored < 5)
                setShelfPosition(openShelf, 0.3 * innerHeight);
            break;
        }
        target = shelfPosition(openShelf);
    }

    // The shelf this drag opened earlier closes again.
    if (m_uncollapsedEdge >= EdgeLeft && m_uncollapsedEdge <= EdgeTop) {
        const Shelf closeShelf = shelfOfEdge(m_uncollapsedEdge);
        QOSplitView *split = splitViewOf(closeShelf);
        QPointer<QOSplitViewItem> item = m_items[closeShelf];
        const double closed = closeShelf == Shelf::Left || closeShelf == Shelf::Top ? 0 : closedPosition(closeShelf);
        if (split)
            ZKAnimationContext::runAnimationGroup(
                [&](ZKAnimationContext &) { split->setPosition(closed, dividerOf(closeShelf), true); },
                [item] {
                    if (item)
                        item->setCollapsed(true);
                });
    }

    if (opening) {
        QOSplitViewItem *item = m_items[openShelf];
        if (item && item->isCollapsed()) {
            if (QOSplitView *split = splitViewOf(openShelf))
                split->setPosition(target, dividerOf(openShelf), true);
            m_uncollapsedEdge = edge;
        } else {
            // A shelf the person had open is never closed by a drag.
            m_uncollapsedEdge = EdgeNone;
        }
    }
    if (edge == EdgeNone)
        m_uncollapsedEdge = EdgeNone;
    m_affectedEdge = edge;
    if (m_dropView)
        m_dropView->update();
}

QRectF ZKFileBrowserDocument::targetFrame() const
{
    const QSizeF content = contentSize();
    const double left = shelfCollapsed(Shelf::Left) ? 0 : shelfPosition(Shelf::Left);
    const double right = shelfCollapsed(Shelf::Right) ? content.width() : shelfPosition(Shelf::Right);
    const double top = shelfCollapsed(Shelf::Top) ? 0 : shelfPosition(Shelf::Top);
    const double bottom = shelfCollapsed(Shelf::Bottom) ? content.height() : shelfPosition(Shelf::Bottom);
    // y grows upward: the browser area starts above the bottom shelf.
    const double y = shelfCollapsed(Shelf::Bottom) ? 0 : content.height() - shelfPosition(Shelf::Bottom);
    return {left, y, right - left, bottom - top};
}

namespace {
// The overlay sizes itself with its parent.
class QOModuleDropViewSizer : public QObject {
public:
    QOModuleDropViewSizer(QWidget *overlay) : QObject(overlay), m_overlay(overlay) { overlay->parentWidget()->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_overlay->parentWidget())
            m_overlay->setGeometry(m_overlay->parentWidget()->rect());
        return false;
    }

private:
    QWidget *m_overlay;
};
} // namespace

void ZKFileBrowserDocument::addModuleDragView()
{
    QOSplitView *content = outerSplitView();
    if (m_moduleDragViewController || !content)
        return;
    m_dropView = new QOModuleDropView(QRect(), content);
    m_dropView->setGeometry(content->rect());
    new QOModuleDropViewSizer(m_dropView);
    m_moduleDragViewController = std::make_unique<QOModuleDragViewController>();
    QWidget *view = m_moduleDragViewController->view();
    view->setParent(m_dropView);
    view->setGeometry(m_dropView->rect());
    new QOModuleDropViewSizer(view);
    m_dropView->show();
    view->show();
    m_dropView->raise();
}

// Only the overlay goes, and only when there is one: a stray or repeated drag end leaves the
// window's content alone.
void ZKFileBrowserDocument::removeModuleDragView()
{
    if (m_dropView)
        delete m_dropView.data();
    m_moduleDragViewController.reset();
}

// ---------------------------------------------------------------------------------------------
// Persistence

void ZKFileBrowserDocument::saveModulesConfiguration()
{
    if (!m_tornDown)
        m_timer.start();
}

void ZKFileBrowserDocument::saveShelves()
{
    for (Shelf s : kAllShelves) {
        QOSplitViewItem *item = m_items[s];
        QOSplitView *split = splitViewOf(s);
        if (item && split && !item->isCollapsed())
            setShelfPosition(s, split->positionOfDividerAtIndex(dividerOf(s)));
    }
    if (!m_windowSettings)
        return;
    for (Shelf s : kAllShelves) {
        QOSplitViewController *controller = shelfController(s);
        if (!controller)
            continue;
        QVariantMap layout;
        getSettingsOfContoller(controller, layout);
        m_windowSettings->setShelfLayout(s, layout);
    }
}

void ZKFileBrowserDocument::getSettingsOfContoller(QOSplitViewController *controller, QVariantMap &identifiers)
{
    QOSplitView *split = controller->splitView();
    const bool vertical = split && split->isVertical();
    QVariantList priorities, totals, entries;
    double total = 0;
    for (const QOSplitViewItemPtr &item : controller->splitViewItems()) {
        priorities << double(item->holdingPriority());
        if (QWidget *view = item->view())
            total += item->isCollapsed() ? 0 : (vertical ? view->width() : view->height());
        totals << total;
        if (auto *nested = qobject_cast<QOSplitViewController *>(item->viewController())) {
            QVariantMap inner;
            getSettingsOfContoller(nested, inner);
            entries << inner;
        } else if (auto *pane = qobject_cast<QOModuleViewController *>(item->viewController())) {
            if (!pane->isPlaceholder())
                entries << pane->identifier();
        }
    }
    identifiers.insert(kOrientation, vertical);
    identifiers.insert(kPriorities, priorities);
    identifiers.insert(kTotals, totals);
    identifiers.insert(kEntries, entries);
}

bool ZKFileBrowserDocument::restoreViewController(QOSplitViewController *controller, const QVariant &identifiers)
{
    const QVariantMap layout = isMap(identifiers) ? identifiers.toMap() : QVariantMap();
    QOSplitView *split = controller->splitView();
    split->setVertical(layout.value(kOrientation).toBool());
    const QVariantList entries = listOf(layout.value(kEntries));
    const QVariantList priorities = listOf(layout.value(kPriorities));
    const QVariantList totals = listOf(layout.value(kTotals));
    const bool copied = m_windowSettings && m_windowSettings->cloned();

    QList<std::pair<QOSplitViewController *, QVariant>> nested;
    bool made = false;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QVariant &entry = entries.at(i);
        QOSplitViewItemPtr item;
        if (isMap(entry)) {
            auto *inner = new QOSplitViewController;
            item = QOSplitViewController::splitViewItemWithViewController(inner);
            nested.append({inner, entry});
        } else if (isString(entry)) {
            const QOPluginSettingsPtr settings = QOPluginSettings::settingsWithIdentifier(entry.toString());
            if (settings && !kSkippedModuleBundles.contains(settings->bundleIdentifier())) {
                auto *pane = new QOModuleViewController(settings, m_pluginHost.get(), copied);
                m_pluginHost->addModulePlugin(pane->plugin());
                item = std::make_shared<QOSplitViewItem>(pane->view(), pane);
            }
        }
        if (item) {
            // A pane's priority stands at its entry's index, whatever was skipped before it.
            if (i < priorities.size() && ZKPropertyListIsNumber(priorities.at(i)))
                item->setHoldingPriority(priorities.at(i).toFloat());
            controller->addSplitViewItem(item);
            made = true;
        }
        if (i > 0 && i - 1 < totals.size() && ZKPropertyListIsNumber(totals.at(i - 1))) {
            const int divider = int(i - 1);
            // A divider the split does not have (entries were skipped) is not moved.
            if (divider < split->dividerCount()) {
                const double t = totals.at(i - 1).toDouble();
                split->setPosition(t + divider - 1, divider);
                split->setPosition(t + divider, divider, true);
            }
        }
    }
    if (!nested.isEmpty()) {
        for (const auto &[inner, innerLayout] : std::as_const(nested))
            restoreViewController(inner, innerLayout);
    } else if (!made) {
        auto *placeholder = new QOModuleViewController;
        controller->addSplitViewItem(std::make_shared<QOSplitViewItem>(placeholder->view(), placeholder));
    }
    return made;
}

// Without a settings store a new window still gets its left shelf: the drop stack 38 high over
// the sidebar, neither of them saved.
bool ZKFileBrowserDocument::makeUnsavedNewWindowShelf(QOSplitViewController *controller)
{
    controller->splitView()->setVertical(false);
    const std::pair<QString, float> panes[] = {{kHoldshelfBundle, 390}, {kNavrailBundle, 380}};
    for (const auto &[bundle, priority] : panes) {
        auto *pane = new QOModuleViewController(bundle);
        auto item = std::make_shared<QOSplitViewItem>(pane->view(), pane);
        item->setHoldingPriority(priority);
        controller->addSplitViewItem(item);
    }
    controller->splitView()->setPosition(kNewWindowDropStackHeight, 0);
    return true;
}

void ZKFileBrowserDocument::windowDidUpdate(QOBrowserWindow *)
{
    if (m_updated || m_tornDown)
        return;
    bool made[QOWindowSettings::kShelfCount] = {};
    for (Shelf s : kAllShelves) {
        QOSplitViewController *controller = shelfController(s);
        if (!controller)
            continue;
        if (m_windowSettings)
            made[s] = restoreViewController(controller, m_windowSettings->shelfLayout(s));
        else if (s == Shelf::Left)
            made[s] = makeUnsavedNewWindowShelf(controller);
        else
            made[s] = restoreViewController(controller, QVariant());
    }
    bool changed = false;
    for (Shelf s : kAllShelves)
        if (QOSplitViewItem *item = m_items[s]) {
            const bool collapsed = shelfCollapsed(s) || !made[s];
            changed = changed || collapsed != item->isCollapsed();
            item->setCollapsed(collapsed);
        }
    if (changed && m_container)
        m_container->placeDividerAgain();
    m_updated = true;
    validateVisibleItems();
    // Panes restored as copies name new module records: the layout is written with them.
    if (m_windowSettings && m_windowSettings->cloned())
        saveModulesConfiguration();
}

// ---------------------------------------------------------------------------------------------
// Conversion of whole-window layouts of earlier versions

namespace {
struct ShelfState {
    bool collapsed = true;
    double position = 0;
    QVariantMap layout;
};

// One level of the path to the browser's marker.
struct Level {
    QVariantMap layout;
    bool sideBySide = false;
    QVariantList priorities, totals, entries;
    int k = 0;   // the position of the entry leading to the marker
    int count() const { return int(entries.size()); }
    double last() const { return totals.isEmpty() ? 0 : totals.last().toDouble(); }
};

bool findMarker(const QVariantMap &layout, const QString &marker, QList<int> &path)
{
    const QVariantList entries = listOf(layout.value(kEntries));
    for (int k = 0; k < entries.size(); ++k) {
        const QVariant &entry = entries.at(k);
        if (isMap(entry)) {
            QList<int> sub;
            if (findMarker(entry.toMap(), marker, sub)) {
                path = QList<int>{k} + sub;
                return true;
            }
        } else if (isString(entry) && entry.toString() == marker) {
            path = {k};
            return true;
        }
    }
    return false;
}

QVariantMap preIdentifiers(const Level &l)
{
    if (l.k == 1 && isMap(l.entries.value(0)))
        return l.entries.value(0).toMap();
    return {{kOrientation, l.sideBySide}, {kPriorities, l.priorities.mid(0, l.k)}, {kTotals, l.totals.mid(0, l.k)},
            {kEntries, l.entries.mid(0, l.k)}};
}

QVariantMap postIdentifiers(const Level &l)
{
    if (l.count() == l.k + 2 && isMap(l.entries.value(l.count() - 1)))
        return l.entries.value(l.count() - 1).toMap();
    return {{kOrientation, l.sideBySide}, {kPriorities, l.priorities.mid(l.k + 1)}, {kTotals, l.totals.mid(l.k + 1)},
            {kEntries, l.entries.mid(l.k + 1)}};
}

ShelfState before(const Level &l)
{
    if (l.k > 0)
        return {false, l.totals.at(l.k - 1).toDouble(), preIdentifiers(l)};
    return {true, 0.3 * l.last(), {}};
}

ShelfState after(const Level &l)
{
    if (l.k == l.count() - 1)
        return {true, 0.7 * l.last(), {}};
    return {false, l.totals.at(l.k).toDouble(), postIdentifiers(l)};
}

// Level j+1 of a deeper pair: opens the collapsed ones of (first, second) from it.
void readDeeper(const Level &l, ShelfState &first, ShelfState &second)
{
    if (first.collapsed && l.k > 0)
        first = {false, l.totals.at(l.k - 1).toDouble(), preIdentifiers(l)};
    if (second.collapsed && l.k != l.count() - 1)
        second = {false, l.totals.at(l.k).toDouble() + (first.collapsed ? 0 : first.position), postIdentifiers(l)};
}
} // namespace

void ZKFileBrowserDocument::convertWindowSettings(QOWindowSettings &settings)
{
    const QVariantMap old = settings.moduleIdentifiers();
    if (!old.contains(kOrientation))
        return;
    auto giveUp = [&](const QString &why) {
        ZKLog("ZKFileBrowserDocument", "convertWindowSettings:",
              ZKStringWithFormat(QStringLiteral("old window layout of %@ left as it is: %@"), settings.identifier(), why));
    };
    QList<int> path;
    if (!findMarker(old, QOModuleViewController::placeholderIdentifier(), path))
        return giveUp(QStringLiteral("it does not say where the browser is"));

    QList<Level> levels;
    QVariantMap layout = old;
    for (int j = 0; j < path.size(); ++j) {
        Level l;
        l.layout = layout;
        l.sideBySide = layout.value(kOrientation).toBool();
        l.priorities = listOf(layout.value(kPriorities));
        l.totals = listOf(layout.value(kTotals));
        l.entries = listOf(layout.value(kEntries));
        l.k = path.at(j);
        if (l.totals.size() < l.entries.size() || l.priorities.size() < l.entries.size())
            return giveUp(QStringLiteral("its arrays are shorter than its entries"));
        for (const QVariant &t : std::as_const(l.totals))
            if (!ZKPropertyListIsNumber(t))
                return giveUp(QStringLiteral("a running total is not a number"));
        levels.append(l);
        if (j + 1 < path.size())
            layout = l.entries.at(l.k).toMap();
    }

    const QSizeF content = contentSize();
    ShelfState left, right, top, bottom;
    const bool sideBySide = levels.first().sideBySide;
    // Levels 0 and 2 give the pair along the whole layout's axis, levels 1 and 3 the other pair.
    ShelfState &a1 = sideBySide ? left : top, &a2 = sideBySide ? right : bottom;
    ShelfState &b1 = sideBySide ? top : left, &b2 = sideBySide ? bottom : right;
    const double across = sideBySide ? content.height() : content.width();
    a1 = before(levels.at(0));
    a2 = after(levels.at(0));
    if (levels.size() < 2) {
        b1 = {true, 0.3 * across, {}};
        b2 = {true, 0.7 * across, {}};
    } else {
        b1 = before(levels.at(1));
        b2 = after(levels.at(1));
        if ((a1.collapsed || a2.collapsed) && levels.size() >= 3) {
            readDeeper(levels.at(2), a1, a2);
            if ((b1.collapsed || b2.collapsed) && levels.size() >= 4)
                readDeeper(levels.at(3), b1, b2);
        }
    }

    const std::pair<Shelf, ShelfState *> results[] = {{Shelf::Left, &left}, {Shelf::Right, &right}, {Shelf::Top, &top}, {Shelf::Bottom, &bottom}};
    for (const auto &[shelf, state] : results) {
        settings.setShelfCollapsed(shelf, state->collapsed);
        settings.setShelfPosition(shelf, state->position);
        settings.setShelfLayout(shelf, state->layout);
    }
    settings.setModuleIdentifiers(QVariantMap());
}
