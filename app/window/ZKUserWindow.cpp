/*
 * Extends the base window with zoom keys, toolbar tracking, an optional header theme and the role
 * of data source and delegate for the shared preview panel. The panel gets its items from one of
 * two lists, chosen by m_hasSlideShow: the browser's selection or the slide show's media. A slide
 * show is gathered in up to two passes on the global thread pool, and each hands its results to
 * the main thread, where the panel is reloaded. A shared stop flag, raised when control ends, a
 * new show starts or the window is destroyed, makes older passes drop their results.
 */
#include "ZKUserWindow.h"

#include "ZKColorStore.h"

#include "ZKBrowserEventHub.h"
#include "ZKBrowserStateMgr.h"
#include "ZKFileLocator.h"
#include "ZKMetalWindowTheme.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKPrefNotificationCenter.h"
#include "ZKUserDefaults.h"

#include "QOUtilities.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QThreadPool>
#include <QToolBar>

namespace {
const QString kUseCustomWindowGradient = QStringLiteral("useCustomWindowGradient");
const QString kUseSystemColors = QStringLiteral("QOUseSystemColors");
const QString kSlideShowAction = QStringLiteral("slideShowAction:");
// Dynamic property on each watched toolbar that holds its last known shown state, so that a real
// change can be told from a repeated signal.
const char *const kToolbarShownProperty = "ZKUserWindowToolbarShown";

// One provider for all windows. Being a function-local static, it is built on first use and does
// not depend on the order in which other files' statics are set up.
std::function<QGradient()> &gradientProvider()
{
    static std::function<QGradient()> provider;
    return provider;
}

// The type is tested first because the cast to QKeyEvent is valid just for key events. Key
// releases answer false.
bool isArrowEvent(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<const QKeyEvent *>(event)->key()) {
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
        return true;
    default:
        return false;
    }
}

// Gives one entry per path in the same order and does not filter out nulls;
// previewPanelPreviewItemAtIndex checks for them.
ZKFileDescList descsForPaths(const QList<QString> &paths)
{
    ZKFileDescList out;
    out.reserve(paths.size());
    for (const QString &path : paths)
        out.append(ZKFileDesc::descNoResolve(path));
    return out;
}
} // namespace

// One slide show's work: the first pass fills `directories`, `selectedImages` and `images`, the
// second replaces `images` by the deep result. Workers read `items` and write the results before
// handing the pass to the main thread; `stop` is raised when the window gives up the panel.
struct ZKUserWindow::SlideShowPass {
    ZKFileDescList items;
    // Shared with the window, so the flag outlives it and a worker can still read it after the
    // window is gone or has moved on to a new flag.
    std::shared_ptr<std::atomic<bool>> stop;
    QList<QString> directories;
    // Runs parallel to `directories`: entry i tells whether directory i is on the network, so the
    // two must be appended to together.
    QList<bool> directoryIsNetwork;
    QList<QString> selectedImages;
    QList<QString> images;
};

ZKUserWindow::ZKUserWindow(QWidget *parent, Qt::WindowFlags flags)
    : ZKWindow(parent, flags), m_slideShowStop(std::make_shared<std::atomic<bool>>(false))
{
    registerAction(kSlideShowAction, [this](QObject *) { slideShowAction(); }, [](QObject *) { return true; });

    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    // Reloads just while this window controls the panel, since the panel is shared and may be
    // showing another window's items.
    center.addObserver(this, kZKBrowserStateChangedNotification, nullptr, [this](const ZKNotification &) {
        if (m_isQuickLookDelegate)
            if (ZKPreviewPanel *panel = ZKPreviewPanel::sharedPreviewPanel())
                panel->reloadIfNeeded();
    });
    center.addObserver(this, kQOColorStoreUpdated, nullptr, [this](const ZKNotification &) {
        if (m_windowTheme)
            m_windowTheme->update(this, windowHeaderGradient());
    });
    ZKPrefNotificationCenter &prefs = ZKPrefNotificationCenter::sharedInstance();
    prefs.notifyForDefaults({kUseCustomWindowGradient, kUseSystemColors});
    center.addObserver(this, kZKPreferencesModifiedNotification, &prefs, [this](const ZKNotification &n) {
        if (ZKPrefNotificationCenter::isPreferenceChanged(n, kUseCustomWindowGradient)
            || ZKPrefNotificationCenter::isPreferenceChanged(n, kUseSystemColors))
            syncWithPreference();
    });
    // The observers above report changes, so the theme for the present settings has to be set up
    // once here.
    syncWithPreference();
}

ZKUserWindow::~ZKUserWindow()
{
    // The observers' functions hold a bare pointer to this window, so they must be gone before it
    // is.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    m_slideShowStop->store(true);
    if (ZKPreviewPanel *panel = ZKPreviewPanel::sharedPreviewPanel()) {
        // The panel outlives the window and may already serve another one, so each pointer is
        // cleared just when it is still this window.
        if (panel->dataSource() == this)
            panel->setDataSource(nullptr);
        if (panel->delegate() == this)
            panel->setDelegate(nullptr);
    }
    m_windowTheme.reset();
}

// ---- Keys and key state -----------------------------------------------------------------------

bool ZKUserWindow::sendAction(const QString &action)
{
    // The action starts from the widget with the focus, so a focused view gets a chance at it
    // before the window does.
    QWidget *start = focusWidget() ? focusWidget() : this;
    return ZKResponderChain::tryToPerform(action, nullptr, start);
}

bool ZKUserWindow::handleKeyEvent(QKeyEvent *event)
{
    // Both keys of each pair are listed because Shift decides which one Qt reports. The event
    // still goes on to the base class after zooming, whether or not anything handled the action.
    if (isKeyWindow() && (event->modifiers() & Qt::ControlModifier)) {
        switch (event->key()) {
        case Qt::Key_Equal:
        case Qt::Key_Plus:
            sendAction(QStringLiteral("zoomIn:"));
            break;
        case Qt::Key_Underscore:
        case Qt::Key_Minus:
            sendAction(QStringLiteral("zoomOut:"));
            break;
        default:
            break;
        }
    }
    return ZKWindow::handleKeyEvent(event);
}

// A window also counts as key while one of its child windows is, so Ctrl and plus still zoom when
// a child panel is the active one.
bool ZKUserWindow::isKeyWindow() const
{
    if (ZKWindow::isKeyWindow())
        return true;
    // A child that asks its parent in turn would come back here and recurse without end; the inner
    // call answers false instead.
    if (m_insideIsKeyWindow)
        return false;
    m_insideIsKeyWindow = true;
    // Lowers the flag on both ways out of the loop. If it stayed raised, later calls would stop
    // looking at the children.
    struct Clear {
        bool &flag;
        ~Clear() { flag = false; }
    } clear{m_insideIsKeyWindow};
    for (QObject *child : children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || !w->isWindow())
            continue;
        auto *childWindow = qobject_cast<ZKWindow *>(w);
        // A ZKWindow child answers for itself, which lets it count its own children too; other
        // windows are compared with the application's active window.
        if (childWindow ? childWindow->isKeyWindow() : QApplication::activeWindow() == w)
            return true;
    }
    return false;
}

// ---- Delegate capabilities --------------------------------------------------------------------

bool ZKUserWindow::isCurrentBrowserMgrCompatible()
{
    // 0 means not asked yet, -1 no and 1 yes. The lookup runs once and the answer is kept, so a
    // delegate attached after the first call goes unnoticed.
    if (m_validCBMTarget == 0) {
        // Set before the lookup, so a call that comes back here during it gets "no" instead of
        // starting another lookup.
        m_validCBMTarget = -1;
        if (ZKCBMWindowDelegate::forWindow(this))
            m_validCBMTarget = 1;
    }
    return m_validCBMTarget == 1;
}

bool ZKUserWindow::isBrowserStateMgrCompatible()
{
    if (m_validBSMTarget == 0) {
        m_validBSMTarget = -1;
        if (ZKBSMWindowDelegate::forWindow(this))
            m_validBSMTarget = 1;
    }
    return m_validBSMTarget == 1;
}

// ---- Toolbars ---------------------------------------------------------------------------------

bool ZKUserWindow::event(QEvent *event)
{
    // ChildPolished is used rather than ChildAdded because at that earlier event the child may not
    // be fully constructed, and the cast to QToolBar would fail.
    if (event->type() == QEvent::ChildPolished)
        if (auto *bar = qobject_cast<QToolBar *>(static_cast<QChildEvent *>(event)->child()))
            watchToolbar(bar);
    return ZKWindow::event(event);
}

void ZKUserWindow::watchToolbar(QToolBar *toolbar)
{
    // Both event() and toggleToolbarShown() call this; a second set of connections would post and
    // report each change twice.
    if (m_watchedToolbars.contains(toolbar))
        return;
    m_watchedToolbars.append(toolbar);
    toolbar->setProperty(kToolbarShownProperty, !toolbar->isHidden());
    // Shown or hidden by anyone (a window being shown does not count: only the toolbar's own state).
    connect(toolbar, &QToolBar::visibilityChanged, this, [this, toolbar] {
        const bool shown = !toolbar->isHidden();
        // Qt also emits visibilityChanged when the whole window is shown or hidden. The toolbar's
        // own state is the same then, so nothing is posted.
        if (toolbar->property(kToolbarShownProperty).toBool() == shown)
            return;
        // Stored before posting, so an observer that toggles the toolbar again is compared with
        // the new state.
        toolbar->setProperty(kToolbarShownProperty, shown);
        ZKNotificationCenter::defaultCenter().post(kZKToolBarStateChanged, static_cast<QWidget *>(this));
    });
    // Toggled by the user (the toolbar's menu command or toggleToolbarShown).
    connect(toolbar->toggleViewAction(), &QAction::triggered, this, [this](bool checked) {
        // The action is checked when the toolbar is now shown, hence the negation: unchecking it
        // reports hidden as true.
        if (auto *delegate = dynamic_cast<ZKUserWindowDelegate *>(ZKResponderChain::windowDocument(this)))
            delegate->window_toolbarWasHidden(this, !checked);
    });
}

void ZKUserWindow::toggleToolbarShown()
{
    if (auto *bar = findChild<QToolBar *>(QString(), Qt::FindDirectChildrenOnly)) {
        // Makes sure the connections exist even if the toolbar has not been polished yet.
        watchToolbar(bar);
        // Triggers the action instead of calling setVisible, because `triggered` is the signal
        // that tells the delegate.
        bar->toggleViewAction()->trigger();
    }
}

// ---- Theme ------------------------------------------------------------------------------------

void ZKUserWindow::setWindowHeaderGradientProvider(std::function<QGradient()> provider)
{
    // Does not redraw existing themes; they pick up the new provider at their next color or
    // preference update.
    gradientProvider() = std::move(provider);
}

QGradient ZKUserWindow::windowHeaderGradient()
{
    if (gradientProvider())
        return gradientProvider()();
    return ZKColorStore::sharedInstance().windowHeaderGradient();
}

void ZKUserWindow::syncWithPreference()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // System colors win over the custom gradient: with both preferences on, the theme is removed.
    // Where runningOnMojave() is false, the system colors preference has no say and the gradient
    // one decides.
    if (QOUtilities::runningOnMojave() && defaults.boolForKey(kUseSystemColors)) {
        removeTheme();
    } else if (defaults.boolForKey(kUseCustomWindowGradient)) {
        m_windowTheme = ZKMetalWindowTheme::theme(this, windowHeaderGradient());
    } else {
        removeTheme();
    }
}

void ZKUserWindow::removeTheme()
{
    // The toolbars go back to the style's own panel.
    m_windowTheme.reset();
}

// ---- Preview panel ----------------------------------------------------------------------------

ZKFileDescList ZKUserWindow::selectionDescs() const
{
    // What the current browser of the key (else main) browser window shows now.
    ZKFileDescList items = ZKBrowserStateMgr::selectionFromUI(nullptr, 0);
    // With nothing selected, the folder being shown stands in for the selection. A search listing
    // has no such folder, so the result is then empty.
    if (items.isEmpty()) {
        const ZKFileServerRequestPtr request = ZKBrowserStateMgr::serverRequestFromUI(nullptr, 0);
        if (request && request->type() == ZKFileServerRequest::Directory && request->directory())
            items = {request->directory()};
    }
    ZKFileDescList resolved;
    // Nulls and aliases that do not resolve are dropped. The result can be shorter than the
    // selection, but firstPass can use each item without a null check.
    for (const ZKFileDescPtr &item : std::as_const(items))
        if (item)
            if (ZKFileDescPtr r = item->descResolveIfAlias())
                resolved.append(r);
    return resolved;
}

bool ZKUserWindow::acceptsPreviewPanelControl(ZKPreviewPanel *)
{
    return true;
}

void ZKUserWindow::beginPreviewPanelControl(ZKPreviewPanel *panel)
{
    // While this is false, firstPassDone and secondPassDone discard their results and browser
    // changes do not reload the panel.
    m_isQuickLookDelegate = true;
    panel->setDataSource(this);
    panel->setDelegate(this);
}

void ZKUserWindow::endPreviewPanelControl(ZKPreviewPanel *panel)
{
    m_isQuickLookDelegate = false;
    m_slideShowStop->store(true);
    // Another window may have taken the shared panel over already, and its pointers must be left
    // in place.
    if (panel->dataSource() == this)
        panel->setDataSource(nullptr);
    if (panel->delegate() == this)
        panel->setDelegate(nullptr);
    m_hasSlideShow = false;
    m_slideShowDescs.clear();
    m_cachedQuicklookSelection.clear();
}

qsizetype ZKUserWindow::numberOfPreviewItemsInPreviewPanel(ZKPreviewPanel *panel)
{
    // Leaving full screen ends the slide show; the count, and the items after it, come from the
    // browser's selection again.
    if (m_hasSlideShow && panel && !panel->isInFullScreenMode()) {
        m_hasSlideShow = false;
        m_slideShowDescs.clear();
    }
    if (m_hasSlideShow)
        return m_slideShowDescs.size();
    // A snapshot for previewPanelPreviewItemAtIndex, so the indexes match the count given here
    // even if the selection changes in between.
    m_cachedQuicklookSelection = selectionDescs();
    return m_cachedQuicklookSelection.size();
}

QUrl ZKUserWindow::previewPanelPreviewItemAtIndex(ZKPreviewPanel *, qsizetype index)
{
    const ZKFileDescList &items = m_hasSlideShow ? m_slideShowDescs : m_cachedQuicklookSelection;
    if (index < 0 || index >= items.size() || !items.at(index))
        return {};
    return items.at(index)->URL();
}

bool ZKUserWindow::previewPanelHandleEvent(ZKPreviewPanel *, QEvent *event)
{
    if (!isArrowEvent(event))
        return false;
    // The browser moves its selection while the panel is up.
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Sends a fresh event, so the accepted state of the panel's own event is untouched. It goes to
    // the focused widget, or to the window when there is none.
    QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(), key->count());
    QApplication::sendEvent(focusWidget() ? focusWidget() : this, &copy);
    return true;
}

QRect ZKUserWindow::previewPanelSourceFrameOnScreenForPreviewItem(ZKPreviewPanel *, const QUrl &item)
{
    ZKFileDescPtr desc;
    // Slide show media found inside folders may have no place in the browser, so the frame of the
    // first selected item is used. With nothing selected, value(0) is null and the frame is empty.
    if (m_hasSlideShow)
        desc = ZKBrowserStateMgr::selectionFromUI(nullptr, 0).value(0);
    else if (item.isLocalFile())
        desc = ZKFileDesc::descNoResolve(item.toLocalFile());
    return desc ? ZKBrowserStateMgr::frameForItemFromUI(desc, nullptr, 0) : QRect();
}

QImage ZKUserWindow::previewPanelTransitionImageForPreviewItem(ZKPreviewPanel *, const QUrl &, QRect *)
{
    return {};
}

// ---- Slide show -------------------------------------------------------------------------------

void ZKUserWindow::refreshQuicklook(const ZKFileDescList &items)
{
    // An empty list ends the slide show, which is how secondPassDone returns the panel to the
    // selection.
    m_hasSlideShow = !items.isEmpty();
    m_slideShowDescs = items;
    if (ZKPreviewPanel *panel = ZKPreviewPanel::sharedPreviewPanel())
        panel->reloadIfNeeded();
}

void ZKUserWindow::slideShowAction()
{
    const ZKFileDescList items = selectionDescs();
    // The selected items themselves serve as the show until firstPassDone puts the media found in
    // their place.
    m_slideShowDescs = items;
    m_hasSlideShow = !items.isEmpty();
    if (items.isEmpty())
        return;
    if (ZKPreviewPanel *panel = ZKPreviewPanel::sharedPreviewPanel())
        panel->toggle(true);

    // A new show: passes of an earlier one stop and drop their results.
    m_slideShowStop->store(true);
    // A new flag instead of lowering the old one: earlier passes hold the old flag, which must
    // stay raised for them to stop.
    m_slideShowStop = std::make_shared<std::atomic<bool>>(false);
    auto pass = std::make_shared<SlideShowPass>();
    pass->items = items;
    pass->stop = m_slideShowStop;
    runPass(pass, &ZKUserWindow::firstPass, &ZKUserWindow::firstPassDone);
}

void ZKUserWindow::runPass(const std::shared_ptr<SlideShowPass> &pass, void (*work)(SlideShowPass &),
                           void (ZKUserWindow::*done)(const std::shared_ptr<SlideShowPass> &))
{
    // The worker itself touches just the pass. The pointer is tested on the main thread, where the
    // window may have been destroyed in the meantime.
    QPointer<ZKUserWindow> self(this);
    QThreadPool::globalInstance()->start([pass, self, work, done] {
        work(*pass);
        if (pass->stop->load())
            return;
        ZKPerform::onMainThread([pass, self, done] {
            if (self)
                (self.data()->*done)(pass);
        });
    });
}

// Runs on a worker thread, so it is static and uses nothing of the window. Packages and files that
// are not media are ignored.
void ZKUserWindow::firstPass(SlideShowPass &pass)
{
    for (const ZKFileDescPtr &item : std::as_const(pass.items)) {
        if (pass.stop->load())
            return;
        if (item->isFile() && (item->isImage() || item->isMovie() || item->isAudio())) {
            pass.selectedImages.append(item->path());
            pass.images.append(item->path());
        } else if (item->isDirectory() && !item->isPackage()) {
            const bool network = item->isNetwork();
            pass.directories.append(item->path());
            pass.directoryIsNetwork.append(network);
            // Network folders are recorded but not searched yet, so a slow server cannot hold up
            // the first results. One photo, a local folder with 3 images and a network folder give
            // 4 images and 2 directories.
            if (!network)
                pass.images += ZKFileLocator::findImagesAndMedia(item->path(), kFirstPassMaxPerFolder,
                                                                 kFirstPassMaxLevel, pass.stop.get());
        }
    }
}

void ZKUserWindow::secondPass(SlideShowPass &pass)
{
    // Collected apart and assigned at the end, so stopping between folders leaves the first pass's
    // images as they were.
    QList<QString> found;
    for (qsizetype i = 0; i < pass.directories.size(); ++i) {
        if (pass.stop->load())
            return;
        const bool network = pass.directoryIsNetwork.at(i);
        found += ZKFileLocator::findImagesAndMedia(
            pass.directories.at(i), network ? kSecondPassNetworkMaxPerFolder : kSecondPassMaxPerFolder,
            network ? kSecondPassNetworkMaxLevel : kSecondPassMaxLevel, pass.stop.get());
    }
    // The selected files were not searched for here, so they are added back, after the folders'
    // media.
    found += pass.selectedImages;
    pass.images = found;
}

void ZKUserWindow::firstPassDone(const std::shared_ptr<SlideShowPass> &pass)
{
    // Tested again because the flag may have been raised after the worker's own check, while this
    // call was waiting for the main thread.
    if (!m_isQuickLookDelegate || pass->stop->load())
        return;
    if (!pass->images.isEmpty())
        refreshQuicklook(descsForPaths(pass->images));
    if (pass->directories.isEmpty())
        return;
    // The same pass goes back to a worker, which rewrites `images`, so the main thread must not
    // use it after this line until secondPassDone runs.
    runPass(pass, &ZKUserWindow::secondPass, &ZKUserWindow::secondPassDone);
}

void ZKUserWindow::secondPassDone(const std::shared_ptr<SlideShowPass> &pass)
{
    if (!m_isQuickLookDelegate || pass->stop->load())
        return;
    // Just the counts are compared, so an equal number leaves the running list alone instead of
    // reloading the panel. If the folders added nothing, as with one empty folder (0 selected, 0
    // found), the slide show is ended.
    if (!pass->images.isEmpty() && pass->images.size() != m_slideShowDescs.size())
        refreshQuicklook(descsForPaths(pass->images));
    else if (pass->selectedImages.size() == pass->images.size())
        refreshQuicklook({});
}
