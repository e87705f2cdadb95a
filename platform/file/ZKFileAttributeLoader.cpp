#include "ZKFileAttributeLoader.h"

#include "ZKCPUs.h"
#include "ZKFileAttrs.h"
#include "ZKPathUtilities.h"
#include "ZKShutdown.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

struct Chunk {
    QByteArray dir;
    const ZKFileDescPtr *first;
    qsizetype count;
};

void readChunk(const Chunk &c)
{
    const int dirFd = ::open(c.dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const auto hidden = ZKFileAttrsReader::hiddenNames(c.dir, dirFd);
    for (qsizetype i = 0; i < c.count; ++i) {
        const ZKFileDesc &d = *c.first[i];
        const QByteArray name = d.nativeName();
        std::unique_ptr<ZKFileAttrs> a = dirFd >= 0 ? ZKFileAttrsReader::read(dirFd, name.constData())
                                                      : ZKFileAttrsReader::read(AT_FDCWD, d.nativePath().constData());
        if (a->error == 0 && hidden)
            a->listedHidden = hidden->contains(name);
        d.setAttrs(std::move(a));
    }
    if (dirFd >= 0)
        ::close(dirFd);
}

// The background loads under way. At quit no new one starts, and the running ones are waited for
// (up to the deadline) and post nothing more, so none reaches an application object going away.
struct Loads {
    std::mutex mutex;
    std::condition_variable idle;
    int running = 0;
    bool stopped = false;

    static Loads &shared()
    {
        static Loads *loads = [] {
            auto *l = new Loads;   // never deleted: a late thread may still end after main
            ZKShutdown::addHook([l](ZKShutdown::Deadline until) {
                std::unique_lock lock(l->mutex);
                l->stopped = true;
                return l->idle.wait_until(lock, until, [l] { return l->running == 0; });
            });
            return l;
        }();
        return *loads;
    }
};

} // namespace

void ZKFileAttributeLoader::loadBlocking(const ZKFileDescList &descs, int threads, bool reread)
{
    // Group by folder, keeping the callers' order inside each group.
    QHash<QByteArray, ZKFileDescList> groups;
    QList<QByteArray> order;
    for (const ZKFileDescPtr &d : descs) {
        if (!d || d->isComputer() || (!reread && d->attrsIfLoaded()))
            continue;
        if (d->nativePath() == "/") {
            d->refresh();
            continue;
        }
        const QByteArray dir = d->parentPath();
        auto it = groups.find(dir);
        if (it == groups.end()) {
            order.append(dir);
            it = groups.insert(dir, {});
        }
        it->append(d);
    }
    std::vector<Chunk> chunks;
    for (const QByteArray &dir : order) {
        const ZKFileDescList &g = groups[dir];
        for (qsizetype i = 0; i < g.size(); i += kChunkSize)
            chunks.push_back(Chunk{dir, g.constData() + i, qMin<qsizetype>(kChunkSize, g.size() - i)});
    }
    if (chunks.empty())
        return;
    if (threads <= 0)
        threads = qBound(1, ZKCPUs::usable(), int(kMaxThreads));
    threads = int(qMin<size_t>(size_t(threads), chunks.size()));
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < chunks.size();)
            readChunk(chunks[i]);
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t)
        pool.emplace_back(work);
    work();
    for (auto &t : pool)
        t.join();
}

void ZKFileAttributeLoader::load(const ZKFileDescList &descs, QObject *context, std::function<void()> done, bool reread)
{
    Loads &loads = Loads::shared();
    {
        std::lock_guard lock(loads.mutex);
        if (loads.stopped)
            return;
        ++loads.running;
    }
    QPointer<QObject> guard(context);
    std::thread([&loads, descs = ZKFileDescList(descs), guard, done = std::move(done), reread]() mutable {
        loadBlocking(descs, 0, reread);
        descs.clear();
        {
            std::lock_guard lock(loads.mutex);
            // Posted to the application object, which outlives every context; the guard is checked
            // there, on the main thread, where the context would be deleted.
            if (!loads.stopped) {
                if (QCoreApplication *app = QCoreApplication::instance())
                    QMetaObject::invokeMethod(app, [guard, done] {
                        if (guard && done)
                            done();
                    }, Qt::QueuedConnection);
            }
        }
        // What the caller handed over goes before the load counts as ended.
        done = nullptr;
        guard.clear();
        std::lock_guard lock(loads.mutex);
        if (--loads.running == 0)
            loads.idle.notify_all();
    }).detach();
}
