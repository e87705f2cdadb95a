#include "ZKSearchListing.h"

#include "ZKFileAttrs.h"
#include "ZKListingPool.h"
#include "ZKPerform.h"

#include <QDateTime>
#include <thread>

namespace {
std::atomic<int> g_walkThreads{0};
std::function<void()> g_entryHook;   // set by tests before a search starts

quint64 nextRead()
{
    // Apart from a folder's first reads (which count from 1 upwards): a search's batches are
    // never taken for a folder's.
    static std::atomic<quint64> reads{quint64(1) << 62};
    return ++reads;
}
}

struct ZKSearchListing::Run {
    std::mutex mutex;
    ZKListingEntries entries;
    size_t published = 0;
    bool firstTold = false;
    std::atomic<bool> cancel{false};
    std::vector<std::shared_ptr<ZKKeyArena>> arenas;   // one per walking thread
    quint64 read = nextRead();

    // An incomplete snapshot of everything found so far; null when nothing is new since the last.
    std::shared_ptr<ZKListingSnapshot> batch()
    {
        auto snap = std::make_shared<ZKListingSnapshot>();
        {
            std::lock_guard lock(mutex);
            if (entries.size() == published)
                return nullptr;
            snap->entries.assign(entries.begin(), entries.end());
            published = entries.size();
        }
        snap->arenas.assign(arenas.begin(), arenas.end());
        snap->complete = false;
        snap->batchedRead = read;
        return snap;
    }

    // The complete snapshot, taking everything found over (the walk has ended or is given up:
    // nothing reads the entries again).
    std::shared_ptr<ZKListingSnapshot> takeAll()
    {
        auto snap = std::make_shared<ZKListingSnapshot>();
        {
            std::lock_guard lock(mutex);
            snap->entries = std::move(entries);
            entries = {};
        }
        snap->arenas.assign(arenas.begin(), arenas.end());
        snap->batchedRead = read;
        return snap;
    }
};

std::shared_ptr<ZKSearchListing> ZKSearchListing::listingFor(const ZKFileServerRequestPtr &request)
{
    if (!request || !request->isSearch())
        return nullptr;
    auto l = std::make_shared<ZKSearchListing>(request);
    l->m_self = l;
    return l;
}

ZKSearchListing::ZKSearchListing(ZKFileServerRequestPtr request)
    : ZKFolderListing(nullptr), m_request(std::move(request))
{
    m_batchTimer.setInterval(kBatchIntervalMs);
    connect(&m_batchTimer, &QTimer::timeout, this, [this] { publishFound(m_generation); });
    addListingOfAnyFolder(this);
}

ZKSearchListing::~ZKSearchListing()
{
    removeListingOfAnyFolder(this);
    if (m_run)
        m_run->cancel.store(true);
}

void ZKSearchListing::setWalkThreads(int threads)
{
    g_walkThreads.store(threads);
}

void ZKSearchListing::setEntryHook(std::function<void()> hook)
{
    g_entryHook = std::move(hook);
}

void ZKSearchListing::startLoad()
{
    if (m_run)
        m_run->cancel.store(true);
    auto run = std::make_shared<Run>();
    m_run = run;
    const quint64 gen = ++m_generation;
    const bool wasBusy = isBusy();
    m_loading = true;
    m_failure = {};

    QString error;
    ZKSearchQueryPtr query;
    ZKTreeWalker::Options options;
    options.threads = g_walkThreads.load();
    const QDateTime now = QDateTime::currentDateTime();
    if (const auto &param = m_request->findParam()) {
        query = param->query(now, &error);
        options.skipped = param->skippedFolders();
    } else if (const auto &predicate = m_request->spotlightPredicate()) {
        query = predicate->query(now, &error);
    }
    QList<QByteArray> locations;
    for (const ZKFileDescPtr &d : m_request->searchLocations())
        if (d && !d->isComputer())
            locations.append(d->nativePath());
        else if (d)
            locations.append("/");
    std::weak_ptr<ZKSearchListing> self = m_self;
    if (!query) {
        ZKPerform::onMainThread([self, gen, error] {
            if (auto l = self.lock())
                l->walkFinished(gen, {{}, EINVAL, error});
        });
    } else {
        m_batchTimer.start();
        const int threads = ZKTreeWalker::threadCount(options.threads);
        for (int t = 0; t < threads; ++t)
            run->arenas.push_back(std::make_shared<ZKKeyArena>());
        // The walk has threads of its own, never the pool's: a walker stuck in a read on a dead
        // mount must not hold up the listings of folders.
        std::thread([self, run, query, locations, options, gen, hook = g_entryHook] {
            const auto visit = [&](ZKSearchQuery::Item &item, int thread) {
                if (hook)
                    hook();
                if (!query->matches(item))
                    return;
                std::unique_ptr<ZKFileAttrs> attrs = item.takeAttrs();
                if (!attrs)
                    return;   // gone since it was read
                ZKFileDescPtr desc = ZKFileDesc::descNoResolve(item.path());
                if (!desc)
                    return;
                desc->setAttrs(std::move(attrs));
                ZKListingEntry e = ZKListingEntry::forDesc(std::move(desc), *run->arenas[size_t(thread)]);
                bool first = false;
                {
                    std::lock_guard lock(run->mutex);
                    run->entries.push_back(std::move(e));
                    first = !std::exchange(run->firstTold, true);
                }
                if (first) {
                    // The first item shows at once; the rest come with the batches.
                    ZKPerform::onMainThread([self, gen] {
                        if (auto l = self.lock())
                            l->publishFound(gen);
                    });
                }
            };
            const QList<ZKTreeWalker::Failure> failures = ZKTreeWalker::walk(locations, options, visit, &run->cancel);
            if (run->cancel.load())
                return;
            Failure failure;
            if (!failures.isEmpty())
                failure = {failures.first().path, failures.first().error, {}};
            ZKPerform::onMainThread([self, gen, failure] {
                if (auto l = self.lock())
                    l->walkFinished(gen, failure);
            });
        }).detach();
    }
    if (!wasBusy)
        busyChanged();
}

void ZKSearchListing::publishFound(quint64 generation)
{
    if (generation != m_generation || !m_loading || !m_run)
        return;
    // Copying a hundred thousand entries is made on a worker, not in a turn of the main thread.
    std::weak_ptr<ZKSearchListing> self = m_self;
    ZKListingPool::run([self, run = m_run, generation] {
        auto snap = run->batch();
        if (!snap)
            return;
        ZKPerform::onMainThread([self, generation, snap = std::move(snap)]() mutable {
            auto l = self.lock();
            if (!l || generation != l->m_generation || !l->m_loading)
                return;   // given up, or the complete list is in already
            // Batches made on two workers may come back the other way round: a batch never
            // takes rows away.
            if (l->m_snapshot && snap->entries.size() <= l->m_snapshot->entries.size())
                return;
            l->publish(std::move(snap), {});
        });
    });
}

void ZKSearchListing::walkFinished(quint64 generation, Failure failure)
{
    if (generation != m_generation || !m_loading)
        return;
    m_batchTimer.stop();
    m_loading = false;
    m_failure = std::move(failure);
    auto snap = m_run->takeAll();
    snap->incompleteError = m_failure.error;
    publish(std::move(snap), {});
    busyChanged();
}

void ZKSearchListing::stopReading()
{
    if (!m_loading || !m_run)
        return;
    m_run->cancel.store(true);
    m_batchTimer.stop();
    ++m_generation;   // what the walk still sends is dropped
    m_loading = false;
    publish(m_run->takeAll(), {});
    busyChanged();
}
