/*
 * Turns reports about browsers into delayed notifications and keeps, per window and browser
 * identifier, a record of the last known requests and selection. A report finds or makes the
 * record, sets a pending flag and starts a timer; when that fires, the record is looked up again
 * by its identifiers and the live state is asked of the window's delegate. Requests are compared
 * at once, selections on a pool thread whose result returns to the main thread. The record also
 * owns the file monitors and posts the same notifications when they report a change.
 */
#include "ZKBrowserStateRegistry.h"
#include "ZKModuleBrowserAccess.h"

#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKUserWindow.h"

#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <atomic>

namespace {
// Indexes BrowserState::pending, which KindCount sizes. A new kind also needs a case in
// runDeferred(), or its timer would only clear the flag.
enum Kind { KindDirectory, KindSelection, KindDisplayedItems, KindSortOrder, KindCount };

ZKWindow *windowOf(qint64 identifier)
{
    return ZKWindow::windowWithIdentifier(identifier);
}

ZKFileDescList nilWhenEmpty(const ZKFileDescList &descs)
{
    return descs.isEmpty() ? ZKFileDescList() : descs;
}
} // namespace

// One selection comparison: runs on a pool thread, touches only its own fields. It lists the
// view's selection from what the view handed over, and when the lists differ it also works out
// the new list's watches, so that recording it costs the main thread only the watches themselves.
struct ZKBrowserStateRegistry::Comparison {
    // The main thread fills in `previous` and `live` before the worker starts, and reads the
    // results only after the worker has handed them back.
    ZKFileDescList previous;
    ZKSelectionHandOver live;
    ZKFileDescList current;
    // The one field the main thread writes while the worker runs, hence atomic.
    std::atomic<bool> stopped{false};
    bool identical = false;
    // Set only when the lists differ. If a stop kept it from being made, the worker returns before
    // reporting, so recordSelection() is not given that null.
    ZKFileListMonitor::LayoutPtr layout;
};

// The record of one browser, and the delegate of its two monitors. The window record holds it by
// unique_ptr, so its address stays fixed for the monitors that point to it.
struct ZKBrowserStateRegistry::BrowserState : ZKFileListMonitorDelegate {
    ZKBrowserStateRegistry *registry = nullptr;
    qint64 windowIdentifier = 0;
    quint16 browserID = 0;
    // True from schedule() until the timer of that kind runs.
    bool pending[KindCount] = {};
    ZKFileServerRequestPtr fileServerRequest;
    ZKFileServerRequestPtr rootFileServerRequest;
    // Doubles as the recorded selection: selection() reads the list from here, and null means
    // nothing is recorded yet.
    std::unique_ptr<ZKFileListMonitor> selectionMonitor;
    std::unique_ptr<ZKFileListMonitor> directoryMonitor;
    // The comparison whose result is awaited, null when there is none. comparisonFinished() checks
    // results against this pointer.
    std::shared_ptr<Comparison> thread;

    // May run while a worker is still comparing. The worker's own shared_ptr keeps the Comparison
    // alive, and the monitors lose their pointer to this record before it goes.
    ~BrowserState() override
    {
        stopComparison();
        if (selectionMonitor)
            selectionMonitor->clearDelegate();
        if (directoryMonitor)
            directoryMonitor->clearDelegate();
    }
    // Does not wait for the worker, which looks at the flag between its steps. Dropping the
    // pointer also makes a result already on its way to the main thread fail the check in
    // comparisonFinished().
    void stopComparison()
    {
        if (thread)
            thread->stopped = true;
        thread.reset();
    }
    ZKFileDescList selection() const { return selectionMonitor ? selectionMonitor->descs() : ZKFileDescList(); }
    void replaceMonitor(std::unique_ptr<ZKFileListMonitor> &field, std::unique_ptr<ZKFileListMonitor> monitor)
    {
        // Keeps the old list alive past the destruction of its monitor, so that freeing it can be
        // moved off this thread.
        ZKFileListMonitor::LayoutPtr old;
        if (field) {
            field->clearDelegate();
            old = field->listLayout();
        }
        field = std::move(monitor);
        // A long list is let go on a worker.
        if (old && old.use_count() == 1 && old->descs.size() > kFreeOnWorkerFrom)
            QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old.reset(); });
    }
    // A list of 1000 items is freed on the calling thread, one of 1001 on a worker, and that only
    // if `old` is its last holder.
    static constexpr qsizetype kFreeOnWorkerFrom = 1000;
    void notifyObservers(qint64 event) const
    {
        const void *object = windowOf(windowIdentifier);
        ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotification, object,
                                                   {{QStringLiteral("event"), event},
                                                    {QStringLiteral("browserID"), QVariant::fromValue<quint16>(browserID)}});
    }
    // A change seen by a monitor is posted without the update delay, and the recorded lists stay
    // as they are. The pointer comparison tells which of the two monitors is calling.
    void fileListMonitor_updated(ZKFileListMonitor *monitor) override
    {
        if (monitor == selectionMonitor.get())
            notifyObservers(ZKBrowserStateEventSelectionChanged);
        else if (monitor == directoryMonitor.get())
            notifyObservers(ZKBrowserStateEventDirectoryChanged);
    }
};

struct ZKBrowserStateRegistry::WindowState {
    // 0 until the window's first content report, which therefore does not count as a switch.
    quint16 currentBrowserID = 0;
    std::map<quint16, std::unique_ptr<BrowserState>> browserStates;
    // Kept so that the registry's destructor can cut the connection.
    QMetaObject::Connection destroyed;
};

ZKBrowserStateRegistry &ZKBrowserStateRegistry::sharedRegistry()
{
    // The initialiser runs once, on the first call. Nothing here deletes the registry, so its
    // destructor matters only for instances made elsewhere.
    static ZKBrowserStateRegistry *registry = [] {
        auto *r = new ZKBrowserStateRegistry;
        ZKBrowserStateMgr::install(r);
        // The module hosts read the browsers through it too.
        static ZKModuleBrowserAccess modules;
        QOModuleBrowserAccess::install(&modules);
        return r;
    }();
    return *registry;
}

ZKBrowserStateRegistry::ZKBrowserStateRegistry() = default;

ZKBrowserStateRegistry::~ZKBrowserStateRegistry()
{
    // The connected lambdas use m_windows, which is destroyed before the QObject base drops its
    // connections, so they are cut first.
    for (auto &[id, window] : m_windows)
        QObject::disconnect(window->destroyed);
    // A different registry installed in the meantime stays in place.
    if (ZKBrowserStateMgr::sharedInstance() == this)
        ZKBrowserStateMgr::install(nullptr);
}

// Finds or makes the record, so even a plain question about a window creates one. Returns nullptr
// only when there is no target window.
ZKBrowserStateRegistry::BrowserState *ZKBrowserStateRegistry::stateForWindow(QWidget *window, quint16 browserID)
{
    auto *target = qobject_cast<ZKWindow *>(targetWindow(window));
    if (!target)
        return nullptr;
    // The real identifier is the key: if the delegate names 3 as its current browser, questions
    // for 0 and for 3 reach the same record.
    if (browserID == 0)
        if (ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(target))
            browserID = delegate->currentStateNofication_browserID();
    // The lambda below captures this number, because by the time destroyed() is emitted the
    // ZKWindow part of the object is gone and can no longer be asked.
    const qint64 identifier = target->windowIdentifier();
    std::unique_ptr<WindowState> &windowState = m_windows[identifier];
    if (!windowState) {
        windowState = std::make_unique<WindowState>();
        // The records go with their window.
        windowState->destroyed = connect(target, &QObject::destroyed, this, [this, identifier] { m_windows.erase(identifier); });
    }
    std::unique_ptr<BrowserState> &state = windowState->browserStates[browserID];
    if (!state) {
        state = std::make_unique<BrowserState>();
        state->registry = this;
        state->windowIdentifier = identifier;
        state->browserID = browserID;
    }
    return state.get();
}

// Makes nothing, unlike stateForWindow(). Timers and finished comparisons use it so that a late
// one cannot bring back the record of a closed window.
ZKBrowserStateRegistry::BrowserState *ZKBrowserStateRegistry::findState(qint64 windowIdentifier, quint16 browserID)
{
    const auto w = m_windows.find(windowIdentifier);
    if (w == m_windows.end())
        return nullptr;
    const auto b = w->second->browserStates.find(browserID);
    return b == w->second->browserStates.end() ? nullptr : b->second.get();
}

// ---- Recorded and live state

ZKFileDescList ZKBrowserStateRegistry::selection(QWidget *window, quint16 browserID)
{
    // The recorded selection trails the view by the update delay and the comparison;
    // selectionFromUI() gives the live one.
    BrowserState *state = stateForWindow(window, browserID);
    return state ? state->selection() : ZKFileDescList();
}

ZKFileDescPtr ZKBrowserStateRegistry::directory(QWidget *window, quint16 browserID)
{
    BrowserState *state = stateForWindow(window, browserID);
    return state && state->fileServerRequest ? state->fileServerRequest->directory() : nullptr;
}

ZKFileDescPtr ZKBrowserStateRegistry::rootDirectory(QWidget *window, quint16 browserID)
{
    BrowserState *state = stateForWindow(window, browserID);
    return state && state->rootFileServerRequest ? state->rootFileServerRequest->directory() : nullptr;
}

bool ZKBrowserStateRegistry::hasPendingUpdates() const
{
    for (const auto &[id, window] : m_windows)
        for (const auto &[browserID, state] : window->browserStates) {
            // A selection update goes from its pending flag to `thread` within one main-thread
            // call, so no idle gap shows between the two stages.
            if (state->thread)
                return true;
            for (bool pending : state->pending)
                if (pending)
                    return true;
        }
    return false;
}

int ZKBrowserStateRegistry::selectionWatchCount(QWidget *window, quint16 browserID)
{
    BrowserState *state = stateForWindow(window, browserID);
    return state && state->selectionMonitor ? state->selectionMonitor->watchCount() : 0;
}

ZKFileServerRequestPtr ZKBrowserStateRegistry::rootServerRequestFromUI(QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    return delegate ? delegate->currentStateNofication_rootFileServerRequest(browserID) : nullptr;
}

ZKFileDescList ZKBrowserStateRegistry::displayedItemsFromUI(QWidget *window, quint16 browserID)
{
    ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window));
    return delegate ? delegate->currentStateNofication_displayedItems(browserID) : ZKFileDescList();
}

void ZKBrowserStateRegistry::setSelection(const ZKFileDescList &descs, bool extendSelection, QWidget *window, quint16 browserID)
{
    // Only passes the wish on. The record stays as it is until the browser's change is reported
    // and the delayed update has run.
    if (ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window)))
        delegate->currentStateNofication_setSelection(browserID, descs, extendSelection);
}

void ZKBrowserStateRegistry::setDirectory(const ZKFileDescPtr &folder, QWidget *window, quint16 browserID)
{
    if (!folder)
        return;
    if (ZKBSMWindowDelegate *delegate = ZKBSMWindowDelegate::forWindow(targetWindow(window)))
        delegate->currentStateNofication_setFileServerRequest(browserID, ZKFileServerRequest::requestWithDirectory(folder));
}

// ---- Reports and their deferred updates

void ZKBrowserStateRegistry::contentDidChange(QWidget *window, quint16 browserID)
{
    BrowserState *state = stateForWindow(window, browserID);
    if (!state)
        return;
    schedule(state, KindDirectory);
    scheduleSelection(state);
    schedule(state, KindDisplayedItems);
    // The current-browser switch: listeners take up the newly current browser at once.
    auto *target = qobject_cast<ZKWindow *>(window);
    // A report without a ZKWindow still schedules the updates above, but leaves the current
    // browser alone.
    if (!target)
        return;
    const auto w = m_windows.find(target->windowIdentifier());
    if (w == m_windows.end())
        return;
    WindowState &windowState = *w->second;
    // With 2 as the current browser, a report for 3 posts both events for 3 and then stores 3; the
    // next report for 3 posts nothing here.
    if (windowState.currentBrowserID != 0 && windowState.currentBrowserID != state->browserID) {
        state->notifyObservers(ZKBrowserStateEventDirectoryChanged);
        state->notifyObservers(ZKBrowserStateEventSelectionChanged);
    }
    windowState.currentBrowserID = state->browserID;
}

void ZKBrowserStateRegistry::selectionDidChange(QWidget *window, quint16 browserID)
{
    if (BrowserState *state = stateForWindow(window, browserID))
        scheduleSelection(state);
}

void ZKBrowserStateRegistry::displayedItemsDidChange(QWidget *window, quint16 browserID)
{
    if (BrowserState *state = stateForWindow(window, browserID))
        schedule(state, KindDisplayedItems);
}

void ZKBrowserStateRegistry::sortOrderDidChange(QWidget *window, quint16 browserID)
{
    if (BrowserState *state = stateForWindow(window, browserID))
        schedule(state, KindSortOrder);
}

void ZKBrowserStateRegistry::scheduleSelection(BrowserState *state)
{
    if (state->pending[KindSelection])
        return;   // a running comparison goes on
    // The running comparison works on a selection that is now out of date. The recorded list is
    // untouched, so the next comparison still starts from the last selection recorded.
    state->stopComparison();
    schedule(state, KindSelection);
}

// The first report starts the timer and later ones do not restart it, so a steady stream cannot
// hold the update back. Reports at 0, 40 and 90 ms give one update at about 100 ms; one at 110 ms
// starts a new delay.
void ZKBrowserStateRegistry::schedule(BrowserState *state, int kind)
{
    if (state->pending[kind])
        return;
    state->pending[kind] = true;
    // The timer carries identifiers instead of the record's pointer, since the window may close
    // during the delay.
    const qint64 window = state->windowIdentifier;
    const quint16 browserID = state->browserID;
    // A precise timer: a coarse one may add 5% to the delay before the update can start.
    QTimer::singleShot(std::chrono::milliseconds(qRound64(kUpdateDelay * 1000)), Qt::PreciseTimer, this,
                       [this, window, browserID, kind] { runDeferred(window, browserID, kind); });
}

void ZKBrowserStateRegistry::runDeferred(qint64 windowIdentifier, quint16 browserID, int kind)
{
    BrowserState *state = findState(windowIdentifier, browserID);
    if (!state)
        return;
    // Cleared before the work, so that a change reported while this update runs schedules another
    // one instead of being swallowed.
    state->pending[kind] = false;
    switch (kind) {
    case KindDirectory:
        updateDirectory(state);
        break;
    case KindSelection:
        updateSelection(state);
        break;
    // Displayed items and sort order have no recorded value to compare with, so both are posted
    // whenever their delay ends.
    case KindDisplayedItems:
        state->notifyObservers(ZKBrowserStateEventDisplayedItemsChanged);
        break;
    case KindSortOrder:
        state->notifyObservers(ZKBrowserStateEventSortOrderChanged);
        break;
    }
}

void ZKBrowserStateRegistry::updateDirectory(BrowserState *state)
{
    QWidget *window = windowOf(state->windowIdentifier);
    bool changed = false;
    // Takes over the live request when it differs and notes that in `changed`. Pointer equality
    // covers the case of both being null; a first request after null counts as a change.
    const auto take = [&](ZKFileServerRequestPtr &recorded, const ZKFileServerRequestPtr &live) {
        if (live == recorded || (recorded && recorded->isEqualTo(live)))
            return;
        recorded = live;
        changed = true;
    };
    take(state->fileServerRequest, serverRequestFromUI(window, state->browserID));
    take(state->rootFileServerRequest, rootServerRequestFromUI(window, state->browserID));
    if (!changed || !window)
        return;
    ZKFileDescList folders;
    if (state->fileServerRequest && state->fileServerRequest->directory())
        folders << state->fileServerRequest->directory();
    // When the root request is the same object as the listing request, its folder is added only
    // once.
    if (state->rootFileServerRequest && state->rootFileServerRequest != state->fileServerRequest
        && state->rootFileServerRequest->directory())
        folders << state->rootFileServerRequest->directory();
    if (!folders.isEmpty())
        state->replaceMonitor(state->directoryMonitor, ZKFileListMonitor::monitor(folders, state));
    // Posted last, so that an observer reading the record already finds the new requests.
    state->notifyObservers(ZKBrowserStateEventDirectoryChanged);
}

void ZKBrowserStateRegistry::updateSelection(BrowserState *state)
{
    QWidget *window = windowOf(state->windowIdentifier);
    // The view hands its selection over without listing it here: a select-all of a big folder
    // costs this thread nothing per item.
    ZKSelectionHandOver live = selectionHandOverFromUI(window, state->browserID);
    const ZKFileDescList recorded = nilWhenEmpty(state->selection());
    if (live.isEmpty() && recorded.isEmpty())
        return;
    // Clearing a selection needs no comparison: an empty layout is recorded and posted at once.
    if (live.isEmpty()) {
        recordSelection(state, ZKFileListMonitor::layout({}));
        return;
    }
    // The new list is made, compared with the recorded one (when both are as long) and its watches
    // are worked out on a worker.
    state->stopComparison();
    auto comparison = std::make_shared<Comparison>();
    comparison->previous = recorded;
    comparison->live = std::move(live);
    // Identifies this comparison as the one to be heard; a later stopComparison() or a newer
    // comparison takes that away.
    state->thread = comparison;
    const qint64 windowIdentifier = state->windowIdentifier;
    const quint16 browserID = state->browserID;
    // The worker only carries this pointer. It is tested on the main thread, where it is null if
    // the registry has been destroyed meanwhile.
    QPointer<ZKBrowserStateRegistry> registry(this);
    QThreadPool::globalInstance()->start([registry, comparison, windowIdentifier, browserID] {
        // The flag is tested again after each costly step, so an outdated comparison gives up
        // early but never in the middle of one.
        if (comparison->stopped)
            return;
        comparison->current = comparison->live.descs();
        // What the view handed over is released as soon as it has been listed.
        comparison->live = ZKSelectionHandOver();
        // The lengths are tested first, so 500 items against 501 count as different without a pass
        // over the items.
        comparison->identical = comparison->previous.size() == comparison->current.size()
            && ZKFileDesc::isEqualToDescs(comparison->previous, comparison->current, true);
        if (!comparison->identical && !comparison->stopped)
            comparison->layout = ZKFileListMonitor::layout(comparison->current);
        if (comparison->stopped)
            return;
        ZKPerform::onMainThread([registry, comparison, windowIdentifier, browserID] {
            if (registry)
                registry->comparisonFinished(windowIdentifier, browserID, comparison);
        });
    });
}

void ZKBrowserStateRegistry::comparisonFinished(qint64 windowIdentifier, quint16 browserID,
                                                const std::shared_ptr<Comparison> &comparison)
{
    BrowserState *state = findState(windowIdentifier, browserID);
    // Only the comparison the record holds is heard.
    if (!state || state->thread != comparison)
        return;
    // Reset before recording, so that hasPendingUpdates() no longer counts this comparison when
    // observers are told.
    state->thread.reset();
    // For an identical list the existing monitor stays and nothing is posted.
    if (!comparison->identical)
        recordSelection(state, comparison->layout);
}

void ZKBrowserStateRegistry::recordSelection(BrowserState *state, const ZKFileListMonitor::LayoutPtr &selection)
{
    if (!windowOf(state->windowIdentifier))
        return;
    // The monitor is replaced before the event is posted, because selection() reads its list from
    // the monitor.
    state->replaceMonitor(state->selectionMonitor, ZKFileListMonitor::monitor(selection, state));
    state->notifyObservers(ZKBrowserStateEventSelectionChanged);
}
