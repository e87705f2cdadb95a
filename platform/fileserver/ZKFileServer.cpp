#include "ZKFileServer.h"

#include "ZKException.h"
#include "ZKFolderListing.h"
#include "ZKItemDetails.h"
#include "ZKListingPool.h"
#include "ZKPerform.h"
#include "ZKSearchListing.h"

#include <QDateTime>
#include <QSet>
#include <utility>

namespace {

using ShownSet = QSet<const ZKFileServerItem *>;

// A delivery changing more rows than this has its set of shown items made on the arranging worker:
// editing the set for tens of thousands of rows took milliseconds of the delivery's turn.
constexpr qsizetype kShownMadeOnWorkerFrom = 4096;

// Lets go of a list or set on a worker when it holds `from` entries or more: the last holder of a
// big folder's costs the main thread milliseconds to let go (a cache miss per entry).
template <class Held>
void dropOnWorker(Held held, qsizetype from)
{
    if (held.size() >= from)
        ZKListingPool::run([held = std::move(held)]() mutable { held = {}; });
}

void dropShownOnWorker(ShownSet set)
{
    dropOnWorker(std::move(set), kShownMadeOnWorkerFrom);
}

// The set of the items of `items` when `changes` changes many rows, else an empty set.
ShownSet shownMadeAhead(const ZKFileServerItemList &items, const ZKListChanges &changes)
{
    qsizetype changed = changes.reset ? items.size() : 0;
    for (const ZKRowRange &r : changes.removed)
        changed += r.count();
    for (const ZKRowRange &r : changes.inserted)
        changed += r.count();
    ShownSet set;
    if (changed < kShownMadeOnWorkerFrom)
        return set;
    set.reserve(items.size());
    for (const ZKFileServerItemPtr &i : items)
        set.insert(i.get());
    return set;
}

struct RequestState {
    ZKFileServerRequestPtr request;
    std::shared_ptr<ZKFolderListing> listing;
    ZKFileServerItemList items;
    ZKItemFilter filter;
    bool hasOwnFilter = false;
    quint64 generation = 0;       // of the newest arranging job; older results are dropped
    bool arranging = false;
    bool arrangeAgain = false;    // the listing changed while a job was arranging it
    // How the list shown was sorted while its folder is still being read: the read's next
    // snapshot is merged into it. Dropped when the settings or the filter change.
    ZKListingArranger::SortedPtr sorted;
    bool delivered = false;
    ZKListChanges changes;        // what the newest delivery changed
    bool held = false;            // a delivery waits for the delegate
    ZKFileServerItemList heldItems;
    ZKListChanges heldChanges;
    ZKFileServerItemList heldBase;
    int heldError = 0;
    ZKFileServerItemList pendingRefresh;
    int error = 0;
    // The items of `items`, for telling at once whether an item is shown. Made when first needed
    // and kept up to date from each delivery's row changes; a reset drops it.
    ShownSet shown;
    bool shownValid = false;

    // Takes a new list, keeping `shown` in step with it; answers the list it replaced. `made`, when
    // not empty, is the set of the new list's items, made on a worker: taken as it is.
    ZKFileServerItemList setItems(ZKFileServerItemList next, const ZKListChanges &rowChanges, ShownSet made = {})
    {
        if (!made.isEmpty()) {
            dropShownOnWorker(std::exchange(shown, std::move(made)));
            shownValid = true;
        } else if (shownValid && !rowChanges.reset && rowChanges.oldCount == items.size() && rowChanges.newCount == next.size()) {
            // Read through const lists: both are shared with the view, and a non-const [] would
            // copy the whole list (every item's handle) before the first look-up.
            const ZKFileServerItemList &was = items;
            const ZKFileServerItemList &now = next;
            for (const ZKRowRange &r : rowChanges.removed)
                for (qsizetype i = r.first; i <= r.last; ++i)
                    shown.remove(was[i].get());
            for (const ZKRowRange &r : rowChanges.inserted)
                for (qsizetype i = r.first; i <= r.last; ++i)
                    shown.insert(now[i].get());
        } else {
            shown = {};
            shownValid = false;
        }
        return std::exchange(items, std::move(next));
    }

    // The items of `wanted` that are shown, each once, in the order of `wanted`.
    ZKFileServerItemList shownAmong(const ZKFileServerItemList &wanted)
    {
        ZKFileServerItemList out;
        if (wanted.isEmpty())
            return out;
        if (!shownValid) {
            shown.reserve(items.size());
            for (const auto &i : std::as_const(items))
                shown.insert(i.get());
            shownValid = true;
        }
        QSet<const ZKFileServerItem *> taken;
        for (const auto &w : wanted)
            if (shown.contains(w.get()) && !taken.contains(w.get())) {
                taken.insert(w.get());
                out.append(w);
            }
        return out;
    }
};
using StatePtr = std::shared_ptr<RequestState>;

// Whether two lists are the same list object (shared data), not merely equal.
bool sameList(const ZKFileServerItemList &a, const ZKFileServerItemList &b)
{
    return a.size() == b.size() && a.constData() == b.constData();
}

// Lists longer than this are dropped on a worker (see dropOnWorker).
constexpr qsizetype kReleaseOnWorkerFrom = 1024;

void dropListOnWorker(ZKFileServerItemList list)
{
    dropOnWorker(std::move(list), kReleaseOnWorkerFrom);
}

bool sameItems(const ZKFileServerItemList &a, const ZKFileServerItemList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

} // namespace

struct ZKFileServer::Impl : public QObject, public ZKFolderListingObserver {
    ZKFileServerDelegateProtocol *delegate = nullptr;
    std::vector<StatePtr> states;
    ZKFileServerSettingsPtr settings;
    ZKItemFilter globalFilter;
    QSet<const ZKFileServerItem *> removed;
    bool disableUpdates = false;
    bool reportedBusy = false;
    ZKPerformHandle retry;
    std::shared_ptr<ZKItemDetails::SizeJob> sizeJob;
    bool stopped = false;
    std::weak_ptr<Impl> self;

    ~Impl() override
    {
        retry.cancel();
        if (settings)
            settings->setChangeHandler(nullptr);
        if (sizeJob)
            sizeJob->cancel();
        for (const auto &s : states)
            if (s->listing)
                s->listing->removeObserver(this);
    }

    StatePtr find(const ZKFileServerRequestPtr &r) const
    {
        if (!r)
            return nullptr;
        for (const auto &s : states)
            if (s->request->isLocationEqual(r))
                return s;
        return nullptr;
    }

    void installSettings(ZKFileServerSettingsPtr s)
    {
        if (settings)
            settings->setChangeHandler(nullptr);
        settings = s ? std::move(s) : std::make_shared<ZKFileServerSettings>();
        settings->setChangeHandler([this](unsigned what) { settingsChanged(what); });
    }

    void settingsChanged(unsigned what)
    {
        if (what & (ZKFileServerSettings::Order | ZKFileServerSettings::Filter)) {
            arrangeAll();
        } else if (what & ZKFileServerSettings::Display) {
            // Same items in the same order, new look: the views redraw the items they show.
            for (const StatePtr &s : std::vector<StatePtr>(states))
                if (s->delivered && !s->arranging)
                    refresh(s, s->items);
        }
        if (what & ZKFileServerSettings::FolderSizes)
            startFolderSizes();
    }

    void unobserveIfUnused(const std::shared_ptr<ZKFolderListing> &l)
    {
        for (const auto &s : states)
            if (s->listing == l)
                return;
        l->removeObserver(this);
    }

    void arrangeAll()
    {
        for (const StatePtr &s : std::vector<StatePtr>(states))
            if (s->listing && s->listing->isLoaded())
                arrange(s);
    }

    // Arranges the request's listing on a worker. `supersede`: the settings or the filter changed,
    // so a job under way is of no use and its result is dropped. Otherwise (the listing changed) a
    // job under way is let finish and delivered first, and the newest listing is arranged after
    // it: the first rows of a big folder are not held back by the rest, and every batch of a first
    // read is delivered in turn.
    void arrange(const StatePtr &s, bool supersede = true)
    {
        if (!s->listing)
            return;
        stopped = false;
        if (s->arranging && !supersede) {
            s->arrangeAgain = true;
            return;
        }
        s->arrangeAgain = false;
        if (supersede)
            s->sorted = nullptr;
        const quint64 gen = ++s->generation;
        s->arranging = true;
        ZKListingArranger::Input in;
        in.snapshot = s->listing->snapshot();
        in.settings = settings->copy();
        in.filter = s->hasOwnFilter ? s->filter : globalFilter;
        in.removed = removed;
        in.now = QDateTime::currentDateTime();
        std::weak_ptr<Impl> me = self;
        std::weak_ptr<RequestState> ws = s;
        // The rows of the new list are worked out against the list shown now, here on the worker;
        // they hold only while that list is still the one shown when the result comes back.
        ZKFileServerItemList base = s->delivered ? s->items : ZKFileServerItemList();
        const bool related = s->delivered;
        // Merged into only when it made the list shown (the rows inserted are then the changes).
        ZKListingArranger::SortedPtr sorted = related ? s->sorted : nullptr;
        // The set of shown items is made ahead only when it is in use: a listing nobody asked
        // about its shown items keeps no set.
        const bool keepShown = s->shownValid;
        ZKListingPool::run([me, ws, gen, in = std::move(in), base = std::move(base), related, sorted, keepShown] {
            struct Result {
                ZKFileServerItemList items;
                ZKListChanges changes;
                ZKFileServerItemList base;
                ShownSet shown;
                ZKListingArranger::SortedPtr sorted;
            };
            auto r = std::make_shared<Result>();
            ZKListingArranger::Arranged a = ZKListingArranger::arrangeAfter(
                in, ZKListingArranger::madeList(sorted, base) ? sorted : nullptr);
            r->items = std::move(a.items);
            r->sorted = std::move(a.sorted);
            if (a.merged)
                r->changes = std::move(a.insertions);
            else
                r->changes = related ? ZKListChanges::between(base, r->items) : ZKListChanges::resetTo(r->items.size());
            if (keepShown)
                r->shown = shownMadeAhead(r->items, r->changes);
            r->base = std::move(base);
            // A search that could not read one of its locations lists what it found elsewhere
            // and tells the error with it.
            const int error = !in.snapshot ? 0 : in.snapshot->error ? in.snapshot->error : in.snapshot->incompleteError;
            ZKPerform::onMainThread([me, ws, gen, r, error] {
                auto impl = me.lock();
                auto st = ws.lock();
                if (!impl || !st || st->generation != gen)
                    return;
                if (impl->preparedForChanges(st, r->changes, r->base)) {
                    // The delegate got ready in this turn; the delivery comes on the next.
                    ZKPerform::nextTurn(impl.get(), [me, ws, gen, r, error] {
                        auto impl = me.lock();
                        auto st = ws.lock();
                        if (impl && st && st->generation == gen)
                            impl->arranged(st, r, error);
                    });
                    return;
                }
                impl->arranged(st, r, error);
            });
        });
        updateBusy();
    }

    // A delivery of rows inserted or removed in place of the list shown, about to be offered: the
    // delegate may get ready for it first, in a turn of its own.
    bool preparedForChanges(const StatePtr &s, const ZKListChanges &changes, const ZKFileServerItemList &base)
    {
        if (!delegate || !s->delivered || changes.reset || changes.isEmpty() || !sameList(base, s->items)
            || !mayUpdate())
            return false;
        return delegate->fileServer_prepareForChanges(s->request, changes);
    }

    template <class Result>
    void arranged(const StatePtr &st, const std::shared_ptr<Result> &r, int error)
    {
        st->arranging = false;
        offer(st, std::move(r->items), error, false, std::move(r->changes), r->base, std::move(r->shown));
        st->sorted = ZKListingArranger::madeList(r->sorted, st->items) ? std::move(r->sorted) : nullptr;
        dropListOnWorker(std::move(r->base));
        if (std::exchange(st->arrangeAgain, false))
            arrange(st, false);
        updateBusy();
        afterDelivery();
    }

    bool mayUpdate()
    {
        if (disableUpdates)
            return false;
        return !delegate || delegate->fileServer_shouldUpdate();
    }

    // A new list for a request: delivered now, or held while the delegate does not want updates.
    // `changes` lead from `base` to the new list; they are dropped for a reset when `base` is no
    // longer the list shown. `shown`: the set of the new list's items when made ahead, or empty.
    void offer(const StatePtr &s, ZKFileServerItemList items, int error, bool force, ZKListChanges changes,
               const ZKFileServerItemList &base, ShownSet shown = {})
    {
        // Changes worked out against the list still shown tell at once whether the list is the
        // same; otherwise the rows are compared.
        const bool againstShown = s->delivered && !changes.reset && sameList(base, s->items)
            && changes.oldCount == s->items.size() && changes.newCount == items.size();
        const bool same = againstShown ? changes.isEmpty() : sameItems(items, s->items);
        const bool changed = force || !s->delivered || error != s->error || !same;
        if (!changed) {
            s->held = false;
            dropListOnWorker(std::move(items));
            dropShownOnWorker(std::move(shown));
            refresh(s, {});
            return;
        }
        if (!mayUpdate()) {
            dropShownOnWorker(std::move(shown));
            s->held = true;
            s->heldItems = std::move(items);
            s->heldChanges = std::move(changes);
            s->heldBase = base;
            s->heldError = error;
            scheduleRetry();
            return;
        }
        s->held = false;
        s->heldItems.clear();
        s->heldBase.clear();
        if (!s->delivered || !sameList(base, s->items))
            changes = ZKListChanges::resetTo(items.size());
        commit(s, std::move(items), error, std::move(changes), std::move(shown));
    }

    void commit(const StatePtr &s, ZKFileServerItemList items, int error, ZKListChanges changes, ShownSet shown = {})
    {
        const ZKFileServerRequestPtr request = s->request;
        ZKSavedState saved;
        if (delegate)
            saved = delegate->fileServer_willUpdateRequest(request);
        dropListOnWorker(s->setItems(std::move(items), changes, std::move(shown)));
        s->changes = std::move(changes);
        s->error = error;
        s->delivered = true;
        s->pendingRefresh.clear();
        if (delegate)
            delegate->fileServer_didUpdateRequest(request, saved);
        if (error && delegate)
            delegate->fileServer_Error(request, error);
    }

    // Items changed in place: told now unless updates are held.
    void refresh(const StatePtr &s, const ZKFileServerItemList &changed)
    {
        s->pendingRefresh += changed;
        if (s->pendingRefresh.isEmpty() || !s->delivered)
            return;
        if (!mayUpdate()) {
            scheduleRetry();
            return;
        }
        const ZKFileServerItemList items = s->shownAmong(s->pendingRefresh);
        s->pendingRefresh.clear();
        if (!items.isEmpty() && delegate)
            delegate->fileServer_itemsNeedRefresh(items, s->request);
    }

    void scheduleRetry()
    {
        if (disableUpdates || retry.isPending())
            return;
        retry = ZKPerform::afterDelay(this, ZKFileServer::kHeldUpdateRetry, [this] { deliverHeld(); });
    }

    void deliverHeld()
    {
        for (const StatePtr &s : std::vector<StatePtr>(states)) {
            if (std::find(states.begin(), states.end(), s) == states.end())
                continue;
            if (s->held) {
                const ZKFileServerItemList base = std::move(s->heldBase);
                offer(s, std::move(s->heldItems), s->heldError, true, std::move(s->heldChanges), base);
            }
            else if (!s->pendingRefresh.isEmpty())
                refresh(s, {});
        }
    }

    bool computeBusy() const
    {
        for (const auto &s : states)
            if (s->arranging || (s->listing && s->listing->isBusy()))
                return true;
        return false;
    }

    void updateBusy()
    {
        const bool busy = !stopped && computeBusy();
        if (busy == reportedBusy)
            return;
        reportedBusy = busy;
        if (delegate)
            delegate->fileServer_isBusy(busy);
    }

    void afterDelivery()
    {
        if (settings->calculateFolderSizes())
            startFolderSizes();
    }

    void startFolderSizes()
    {
        if (sizeJob) {
            sizeJob->cancel();
            sizeJob.reset();
        }
        if (!settings->calculateFolderSizes())
            return;
        ZKFileServerItemList folders;
        for (const auto &s : states)
            for (const auto &i : std::as_const(s->items))
                if (i->desc() && i->hasChildren() && i->folderSize() < 0 && !i->desc()->isComputer())
                    folders.append(i);
        if (folders.isEmpty())
            return;
        sizeJob = ZKItemDetails::sharedInstance().computeFolderSizes(folders, this,
            [this](const ZKFileServerItemList &done, bool finished) {
                for (const StatePtr &s : std::vector<StatePtr>(states))
                    refresh(s, done);
                if (finished) {
                    sizeJob.reset();
                    if (settings->sortAttribute() == ZKAttributeSize || settings->arrangeAttribute() == ZKAttributeSize)
                        arrangeAll();
                }
            });
    }

    // ---- Listing observer ------------------------------------------------------------------
    void listingDidChange(ZKFolderListing *listing, const ZKFileServerItemList &modified) override
    {
        for (const StatePtr &s : std::vector<StatePtr>(states)) {
            if (s->listing.get() != listing)
                continue;
            s->pendingRefresh += modified;
            arrange(s, false);
        }
    }

    void listingItemsDidChange(ZKFolderListing *listing, const ZKFileServerItemList &items) override
    {
        for (const StatePtr &s : std::vector<StatePtr>(states))
            if (s->listing.get() == listing)
                refresh(s, items);
    }

    void listingBusyDidChange(ZKFolderListing *) override { updateBusy(); }
};

// ---- ZKFileServer ---------------------------------------------------------------------------------

ZKFileServer::ZKFileServer(ZKFileServerDelegateProtocol *delegate)
    : d(std::make_shared<Impl>())
{
    d->self = d;
    d->delegate = delegate;
    d->installSettings(nullptr);
}

ZKFileServer::~ZKFileServer()
{
    ZKRequireDelegateCleared(d->delegate, "ZKFileServer");
    d->delegate = nullptr;
}

void ZKFileServer::clearDelegate()
{
    d->delegate = nullptr;
}

ZKFileServerDelegateProtocol *ZKFileServer::delegate() const
{
    return d->delegate;
}

ZKFileServerItemList ZKFileServer::listForRequest(const ZKFileServerRequestPtr &request)
{
    if (!request || request->isNull() || (!request->directory() && !request->isSearch()))
        return {};
    if (const StatePtr s = d->find(request))
        return s->items;
    auto s = std::make_shared<RequestState>();
    s->request = request;
    if (request->isSearch())
        s->listing = ZKSearchListing::listingFor(request);
    else
        s->listing = ZKFolderListing::listingFor(request->directory());
    d->states.push_back(s);
    s->listing->addObserver(d.get());
    if (s->listing->isLoaded())
        d->arrange(s);
    else
        s->listing->ensureLoaded();
    d->updateBusy();
    return {};
}

bool ZKFileServer::hasServerRequest(const ZKFileServerRequestPtr &request) const
{
    return d->find(request) != nullptr;
}

QList<ZKFileServerRequestPtr> ZKFileServer::serverRequests() const
{
    QList<ZKFileServerRequestPtr> out;
    for (const auto &s : d->states)
        out.append(s->request);
    return out;
}

ZKFileServerRequestPtr ZKFileServer::serverRequestAtIndex(qsizetype index) const
{
    return index >= 0 && size_t(index) < d->states.size() ? d->states[size_t(index)]->request : nullptr;
}

void ZKFileServer::reloadRequest(const ZKFileServerRequestPtr &request)
{
    if (const StatePtr s = d->find(request)) {
        // Items taken off the display come back when their folder is read again (those no
        // longer shown are not among the shown items: the whole set is forgotten; what must
        // stay hidden, the item filter keeps hidden).
        d->removed.clear();
        if (s->listing->isLoaded() || !s->listing->isBusy())
            s->listing->reload();
        d->updateBusy();
    }
}

void ZKFileServer::removeAllRequests()
{
    removeAllRequestsExceptRequests({});
}

void ZKFileServer::removeAllRequestsExceptRequests(const QList<ZKFileServerRequestPtr> &keep)
{
    std::vector<StatePtr> kept, dropped;
    for (const StatePtr &s : d->states) {
        bool k = false;
        for (const auto &r : keep)
            if (s->request->isLocationEqual(r)) {
                k = true;
                break;
            }
        (k ? kept : dropped).push_back(s);
    }
    d->states = std::move(kept);
    for (const StatePtr &s : dropped) {
        ++s->generation;
        s->arrangeAgain = false;
        d->unobserveIfUnused(s->listing);
    }
    if (d->states.empty()) {
        d->removed.clear();
        if (d->sizeJob) {
            d->sizeJob->cancel();
            d->sizeJob.reset();
        }
    }
    d->updateBusy();
}

void ZKFileServer::stopServer()
{
    for (const StatePtr &s : d->states) {
        ++s->generation;
        s->arranging = false;
        s->arrangeAgain = false;
        // A search ends with what it found; a folder's reading is let finish (other servers
        // share it).
        if (s->listing)
            s->listing->stopReading();
    }
    if (d->sizeJob) {
        d->sizeJob->cancel();
        d->sizeJob.reset();
    }
    d->stopped = true;
    d->updateBusy();
}

void ZKFileServer::removeItems(const ZKFileServerItemList &items)
{
    if (items.isEmpty())
        return;
    for (const auto &i : items)
        d->removed.insert(i.get());
    std::weak_ptr<Impl> me = d;
    ZKPerform::nextTurn(d.get(), [me] {
        auto impl = me.lock();
        if (!impl)
            return;
        for (const StatePtr &s : std::vector<StatePtr>(impl->states)) {
            if (!s->delivered)
                continue;
            ZKFileServerItemList kept;
            QList<qsizetype> gone;
            kept.reserve(s->items.size());
            const ZKFileServerItemList &shown = s->items;   // const: no copy of a list the view shares
            for (qsizetype r = 0; r < shown.size(); ++r) {
                if (impl->removed.contains(shown[r].get()))
                    gone.append(r);
                else
                    kept.append(shown[r]);
            }
            if (!gone.isEmpty()) {
                const ZKFileServerItemList base = s->items;
                impl->offer(s, std::move(kept), s->error, false, ZKListChanges::removing(base.size(), gone), base);
            }
        }
    });
}

bool ZKFileServer::disableUpdates() const
{
    return d->disableUpdates;
}

void ZKFileServer::setDisableUpdates(bool disable)
{
    if (d->disableUpdates == disable)
        return;
    d->disableUpdates = disable;
    if (!disable)
        d->deliverHeld();
}

bool ZKFileServer::isBusy() const
{
    return d->reportedBusy;
}

ZKListChanges ZKFileServer::changesForRequest(const ZKFileServerRequestPtr &request) const
{
    const StatePtr s = d->find(request);
    return s ? s->changes : ZKListChanges();
}

int ZKFileServer::errorForRequest(const ZKFileServerRequestPtr &request) const
{
    const StatePtr s = d->find(request);
    return s ? s->error : 0;
}

QByteArray ZKFileServer::failedLocationForRequest(const ZKFileServerRequestPtr &request) const
{
    const StatePtr s = d->find(request);
    const auto *search = s ? dynamic_cast<const ZKSearchListing *>(s->listing.get()) : nullptr;
    return search ? search->failure().path : QByteArray();
}

ZKFileServerSettingsPtr ZKFileServer::serverSettings() const
{
    return d->settings;
}

void ZKFileServer::setServerSettings(ZKFileServerSettingsPtr settings)
{
    if (settings == d->settings)
        return;
    d->installSettings(std::move(settings));
    d->arrangeAll();
    d->startFolderSizes();
}

void ZKFileServer::setItemFilter(ZKItemFilter filter)
{
    d->globalFilter = std::move(filter);
    for (const StatePtr &s : d->states) {
        s->hasOwnFilter = false;
        s->filter = nullptr;
    }
    d->arrangeAll();
}

ZKItemFilter ZKFileServer::itemFilterForRequest(const ZKFileServerRequestPtr &request) const
{
    const StatePtr s = d->find(request);
    if (!s)
        return nullptr;
    return s->hasOwnFilter ? s->filter : d->globalFilter;
}

void ZKFileServer::setItemFilter(ZKItemFilter filter, const ZKFileServerRequestPtr &request)
{
    const StatePtr s = d->find(request);
    if (!s)
        return;
    s->filter = std::move(filter);
    s->hasOwnFilter = true;
    if (s->listing->isLoaded())
        d->arrange(s);
}

// ---- Sort mapping ---------------------------------------------------------------------------------

ZKAttributeID ZKFileServer::attributeIDForSortOrder(int sortOrder)
{
    return ZKAttributes::isValid(sortOrder) ? ZKAttributeID(sortOrder) : ZKAttributeNone;
}

ZKSortDescriptor ZKFileServer::sortDescriptorForAttributeID(ZKAttributeID id, bool ascending)
{
    return ZKSortDescriptor{ZKAttributes::isValid(id) ? id : ZKAttributeName, ascending};
}

ZKSortDescriptor ZKFileServer::sortDescriptorForAttributeID(const QString &identifier, bool ascending)
{
    return sortDescriptorForAttributeID(ZKAttributes::forIdentifier(identifier), ascending);
}

namespace {
// The Arrange By menu's own numbers and the attributes they group by.
constexpr std::pair<int, ZKAttributeID> kArrangeMenuOrders[] = {
    {22, ZKAttributeSize}, {23, ZKAttributeDate}, {24, ZKAttributeCDate},
    {25, ZKAttributeLastOpened}, {26, ZKAttributeAdded}, {27, ZKAttributeKind},
};
}

ZKAttributeID ZKFileServer::attributeIDForArrangeOrder(int arrangeOrder)
{
    for (const auto &[order, id] : kArrangeMenuOrders)
        if (order == arrangeOrder)
            return id;
    return arrangeOrder != 0 && ZKAttributes::isValid(arrangeOrder) ? ZKAttributeID(arrangeOrder) : ZKAttributeNone;
}

int ZKFileServer::arrangeOrderForSortDescriptors(const ZKSortDescriptors &descriptors)
{
    return descriptors.size() >= 2 ? int(descriptors.first().attributeID) : 0;
}

int ZKFileServer::sortOrderForSortDescriptors(const ZKSortDescriptors &descriptors)
{
    return descriptors.isEmpty() ? int(ZKAttributeName) : int(descriptors.last().attributeID);
}

ZKSortDescriptors ZKFileServer::sortDescriptors(int arrangeOrder, bool arrangeAscending, int sortOrder, bool sortAscending)
{
    ZKSortDescriptors out;
    if (const ZKAttributeID arrange = attributeIDForArrangeOrder(arrangeOrder); arrange != ZKAttributeNone)
        out.append(ZKSortDescriptor{arrange, arrangeAscending});
    out.append(sortDescriptorForAttributeID(attributeIDForSortOrder(sortOrder), sortAscending));
    return out;
}
