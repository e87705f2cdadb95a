#include "ZKFileWatcher.h"

#include "ZKPathUtilities.h"
#include "ZKShutdown.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QPointer>
#include <QScopeGuard>
#include <condition_variable>
#include <deque>
#include <set>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr uint32_t kFolderMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_CLOSE_WRITE
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

using Clock = std::chrono::steady_clock;

// The kernel calls that add and remove a watch, replaced in tests. The set-up threads are detached
// and may still run while the process ends: what they read is never destroyed.
struct WatchCallHooks {
    std::mutex mutex;
    ZKFileWatcher::AddWatch add;
    ZKFileWatcher::RemoveWatch remove;
};
WatchCallHooks &watchCallHooks()
{
    static auto *h = new WatchCallHooks;
    return *h;
}

int addKernelWatch(int fd, const QByteArray &dir)
{
    ZKFileWatcher::AddWatch hook;
    {
        std::lock_guard lock(watchCallHooks().mutex);
        hook = watchCallHooks().add;
    }
    return hook ? hook(fd, dir.constData(), kFolderMask) : ::inotify_add_watch(fd, dir.constData(), kFolderMask);
}

int removeKernelWatch(int fd, int wd)
{
    ZKFileWatcher::RemoveWatch hook;
    {
        std::lock_guard lock(watchCallHooks().mutex);
        hook = watchCallHooks().remove;
    }
    return hook ? hook(fd, wd) : ::inotify_rm_watch(fd, wd);
}

// Runs the background set-ups and removals on a few long-lived threads, started on first use,
// instead of a thread each: starting a thread can switch the starting (main) thread out. A set-up
// that hangs (a mount that stopped answering) keeps its thread; when every thread has been busy
// for kStuckAfter while set-ups wait, one more thread is started, so that a stuck set-up holds up
// later ones for that long at most. Threads beyond kBaseThreads end once they have been idle for
// kSpareIdle. The pool is never destroyed: its threads are detached and may still run while the
// process ends.
class WatchSetUpPool {
public:
    static WatchSetUpPool &shared()
    {
        static auto *pool = new WatchSetUpPool;
        return *pool;
    }

    void post(std::function<void()> job)
    {
        {
            std::lock_guard lock(m_mutex);
            m_queue.push_back(std::move(job));
            if (!m_started) {
                m_started = true;
                for (int i = 0; i < kBaseThreads; ++i)
                    startThread();
                std::thread([this] { keep(); }).detach();
            }
        }
        m_work.notify_one();
        m_keeper.notify_one();
    }

private:
    static constexpr int kBaseThreads = 2;
    static constexpr std::chrono::milliseconds kStuckAfter{500};
    static constexpr std::chrono::seconds kSpareIdle{10};

    // Under the lock.
    void startThread()
    {
        ++m_threads;
        std::thread([this] { work(); }).detach();
    }

    void work()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            const bool got = m_work.wait_for(lock, kSpareIdle, [this] { return !m_queue.empty(); });
            --m_idle;
            if (!got) {
                if (m_threads > kBaseThreads) {
                    --m_threads;
                    return;
                }
                continue;
            }
            std::function<void()> job = std::move(m_queue.front());
            m_queue.pop_front();
            ++m_taken;
            // Jobs posted while this thread was idle were not the keeper's business then.
            if (!m_queue.empty() && m_idle == 0)
                m_keeper.notify_one();
            lock.unlock();
            job();
            job = nullptr;   // what it holds goes outside the lock
            lock.lock();
        }
    }

    // Adds a thread when set-ups wait and no thread has taken one for kStuckAfter.
    void keep()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_keeper.wait(lock, [this] { return !m_queue.empty() && m_idle == 0; });
            const quint64 taken = m_taken;
            m_keeper.wait_for(lock, kStuckAfter, [&] { return m_taken != taken || m_queue.empty(); });
            if (m_taken == taken && !m_queue.empty() && m_idle == 0)
                startThread();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work, m_keeper;
    std::deque<std::function<void()>> m_queue;
    bool m_started = false;
    int m_threads = 0;
    int m_idle = 0;
    quint64 m_taken = 0;
};

} // namespace

// Kernel watches are numbered per inotify instance, and the kernel hands back the number of the
// watch it has when an inode is watched again. A kernel watch whose last folder watch went is
// therefore not removed at once: it is retired, and its removal runs on a set-up thread (the
// kernel's remove waits for any add running on the same instance, and an add on a folder with many
// cached entries takes milliseconds). A watch of one of its folders before that keeps it, in memory
// alone. An add that may have got back a watch whose removal ran meanwhile asks again, and a
// retired watch's folders are forgotten before its removal runs, so neither the removal nor the
// kernel's answer to it (IN_IGNORED) reaches a newer watch. The watcher's lock is never held
// across a kernel call.
struct ZKFileWatcher::Impl : std::enable_shared_from_this<ZKFileWatcher::Impl> {
    struct Watch {
        QByteArray dir;
        QByteArray item;   // empty for a folder watch
        QPointer<QObject> context;
        Callback callback;
    };

    std::mutex mutex;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    bool stopping = false;
    Token nextToken = 1;
    QHash<Token, std::shared_ptr<Watch>> watches;
    // Folders with a kernel watch (also retired ones, until their removal begins), and the folders
    // each kernel watch serves (two paths to one folder share it).
    QHash<QByteArray, int> dirWd;
    QHash<QByteArray, int> dirRefs;
    // Folders whose kernel watch a background thread is asking for, with what waits for the answer.
    QHash<QByteArray, QList<Ready>> settingUp;
    QHash<int, QList<QByteArray>> wdDirs;
    // Kernel watches no folder watch uses, whose removal is queued; and those being removed now.
    QSet<int> retiring;
    QSet<int> removing;
    std::condition_variable removalEnded;
    // Removals counted as they end; those that ended while a kernel add ran, with their numbers,
    // kept until no add that began before them runs any more.
    quint64 removalsEnded = 0;
    std::deque<std::pair<quint64, int>> recentRemovals;
    std::multiset<quint64> addsRunningSince;
    // Pending changes, in the order their paths first changed.
    QHash<QByteArray, ZKFileChange::Kind> pending;
    QList<QByteArray> pendingOrder;
    Clock::time_point deadline{};

    ~Impl()
    {
        stop();
        if (inotifyFd >= 0)
            ::close(inotifyFd);
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Ends the watcher thread; no change is reported after this returns.
    void stop()
    {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        if (!thread.joinable())
            return;
        const uint64_t one = 1;
        (void)::write(wakeFd, &one, sizeof one);
        thread.join();
    }

    bool ensureStarted()
    {
        if (stopping)
            return false;
        if (inotifyFd >= 0)
            return true;
        inotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (inotifyFd < 0 || wakeFd < 0)
            return false;
        thread = std::thread([this] { run(); });
        return true;
    }

    // Keeps the kernel's answer for `dir` (under the lock); a retired watch is in use again.
    void recordWatch(const QByteArray &dir, int wd)
    {
        retiring.remove(wd);
        dirWd.insert(dir, wd);
        if (!wdDirs[wd].contains(dir))
            wdDirs[wd].append(dir);
    }

    // Whether a folder watch uses the kernel watch (under the lock).
    bool inUse(int wd) const
    {
        const auto dirs = wdDirs.constFind(wd);
        if (dirs == wdDirs.cend())
            return false;
        for (const QByteArray &dir : *dirs)
            if (dirRefs.value(dir) > 0)
                return true;
        return false;
    }

    // Asks the kernel to watch `dir`, with the lock held on entry and on return (released around
    // the call). Waits for a removal of the answered watch that is running, and asks again when
    // the answer may be a watch removed after the call began.
    int kernelAdd(std::unique_lock<std::mutex> &lock, const QByteArray &dir)
    {
        for (;;) {
            const int fd = inotifyFd;
            const quint64 since = removalsEnded;
            const auto running = addsRunningSince.insert(since);
            lock.unlock();
            const int wd = addKernelWatch(fd, dir);
            lock.lock();
            removalEnded.wait(lock, [&] { return !removing.contains(wd); });
            addsRunningSince.erase(running);
            bool removedMeanwhile = false;
            for (const auto &[ended, removed] : recentRemovals)
                removedMeanwhile |= ended > since && removed == wd;
            const quint64 oldest = addsRunningSince.empty() ? removalsEnded : *addsRunningSince.begin();
            while (!recentRemovals.empty() && recentRemovals.front().first <= oldest)
                recentRemovals.pop_front();
            if (wd < 0 || !removedMeanwhile || stopping)
                return wd;
        }
    }

    // Queues the removal of a kernel watch no folder watch uses any more (under the lock).
    void retire(int wd)
    {
        if (retiring.contains(wd))
            return;
        retiring.insert(wd);
        WatchSetUpPool::shared().post([self = shared_from_this(), wd] { self->removeInBackground(wd); });
    }

    void removeInBackground(int wd)
    {
        std::unique_lock lock(mutex);
        if (!retiring.remove(wd) || inUse(wd) || stopping)
            return;   // watched again meanwhile, or the instance goes with the process
        for (const QByteArray &dir : wdDirs.take(wd))
            if (dirWd.value(dir, -1) == wd)
                dirWd.remove(dir);
        removing.insert(wd);
        const int fd = inotifyFd;
        lock.unlock();
        removeKernelWatch(fd, wd);
        lock.lock();
        removing.remove(wd);
        ++removalsEnded;
        if (!addsRunningSince.empty())
            recentRemovals.emplace_back(removalsEnded, wd);
        lock.unlock();
        removalEnded.notify_all();
    }

    // The kernel call never runs under the lock: a folder on a mount that stops answering holds up
    // its caller alone, never the watcher thread or other callers.
    Token add(const QByteArray &dir, const QByteArray &item, QObject *context, Callback cb, bool inBackground,
              Ready ready = {})
    {
        std::unique_lock lock(mutex);
        if (!ensureStarted()) {
            lock.unlock();
            if (ready)
                ready(false);
            return 0;
        }
        // Told once the watch is registered below, outside the lock.
        Ready readyNow;
        if (const auto known = dirWd.constFind(dir); known != dirWd.cend()) {
            retiring.remove(*known);
            readyNow = std::move(ready);
        } else {
            if (inBackground) {
                auto waiting = settingUp.find(dir);
                if (waiting == settingUp.end()) {
                    settingUp.insert(dir, ready ? QList<Ready>{std::move(ready)} : QList<Ready>{});
                    WatchSetUpPool::shared().post([self = shared_from_this(), dir] { self->setUpInBackground(dir); });
                } else if (ready) {
                    waiting->append(std::move(ready));
                }
            } else {
                const int wd = kernelAdd(lock, dir);
                if (wd < 0 || stopping)
                    return 0;
                recordWatch(dir, wd);
            }
        }
        dirRefs[dir] += 1;
        const Token t = nextToken++;
        watches.insert(t, std::make_shared<Watch>(Watch{dir, item, QPointer<QObject>(context), std::move(cb)}));
        if (readyNow) {
            lock.unlock();
            readyNow(true);
        }
        return t;
    }

    void setUpInBackground(const QByteArray &dir)
    {
        QList<Ready> waiting;
        bool watched = false;
        {
            std::unique_lock lock(mutex);
            const int wd = kernelAdd(lock, dir);
            waiting = settingUp.take(dir);
            if (wd >= 0 && !stopping) {
                if (dirRefs.value(dir) > 0) {
                    recordWatch(dir, wd);
                    watched = true;
                } else if (!inUse(wd)) {
                    // Every watch of the folder went while the kernel was asked: its watch goes
                    // too, unless another path to the same folder holds it.
                    retire(wd);
                }
            }
        }
        for (const Ready &r : std::as_const(waiting))
            if (r)
                r(watched);
    }

    void remove(Token t)
    {
        std::lock_guard lock(mutex);
        auto w = watches.take(t);
        if (!w)
            return;
        if (--dirRefs[w->dir] > 0)
            return;
        dirRefs.remove(w->dir);
        const auto known = dirWd.constFind(w->dir);
        if (known == dirWd.cend())
            return;   // the folder went away and the kernel dropped its watch already
        // Two paths to one folder share the kernel's watch; it goes when the last one does.
        if (!inUse(*known))
            retire(*known);
    }

    void note(const QByteArray &path, ZKFileChange::Kind kind)
    {
        auto it = pending.find(path);
        if (it == pending.end()) {
            pending.insert(path, kind);
            pendingOrder.append(path);
        } else if (!fold(*it, kind)) {
            pending.erase(it);
            pendingOrder.removeOne(path);
        }
        if (deadline == Clock::time_point{})
            deadline = Clock::now() + kCoalesceInterval;
    }

    void readEvents()
    {
        alignas(struct inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
            if (n <= 0)
                return;
            std::lock_guard lock(mutex);
            for (char *p = buf; p < buf + n;) {
                const auto *e = reinterpret_cast<const struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + e->len;
                if (e->mask & IN_Q_OVERFLOW) {
                    for (const QByteArray &dir : dirWd.keys())
                        note(dir, ZKFileChange::Rescan);
                    continue;
                }
                const QList<QByteArray> dirs = wdDirs.value(e->wd);
                if (e->mask & IN_IGNORED) {
                    // The folder is gone (or its watch was removed): forget the kernel's number.
                    for (const QByteArray &dir : dirs)
                        if (dirWd.value(dir, -1) == e->wd)
                            dirWd.remove(dir);
                    wdDirs.remove(e->wd);
                    retiring.remove(e->wd);   // nothing left to remove
                    continue;
                }
                if ((e->mask & IN_MOVE_SELF) && retiring.contains(e->wd)) {
                    // A retired watch's folder moved: its path no longer names it, so a new watch
                    // of the path must not take it back.
                    for (const QByteArray &dir : dirs)
                        if (dirWd.value(dir, -1) == e->wd)
                            dirWd.remove(dir);
                    wdDirs.remove(e->wd);
                    continue;
                }
                for (const QByteArray &dir : dirs) {
                    if (e->len > 0 && e->name[0]) {
                        const QByteArray path = ZKPathUtilities::appendingComponent(dir, QByteArray(e->name));
                        if (e->mask & (IN_CREATE | IN_MOVED_TO))
                            note(path, ZKFileChange::Added);
                        else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                            note(path, ZKFileChange::Removed);
                        else
                            note(path, ZKFileChange::Modified);
                        // A new or lost entry moves the folder's own dates, which its own folder
                        // is never told of.
                        if (e->mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM))
                            note(dir, ZKFileChange::Modified);
                    } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                        note(dir, ZKFileChange::Removed);
                    } else if (e->mask & IN_ATTRIB) {
                        note(dir, ZKFileChange::Modified);
                    }
                }
            }
        }
    }

    void flush()
    {
        QList<ZKFileChange> changes;
        QList<std::pair<Token, std::shared_ptr<Watch>>> targets;
        {
            std::lock_guard lock(mutex);
            for (const QByteArray &p : pendingOrder)
                changes.append(ZKFileChange{p, pending.value(p)});
            pending.clear();
            pendingOrder.clear();
            deadline = {};
            for (auto it = watches.cbegin(); it != watches.cend(); ++it)
                targets.append({it.key(), it.value()});
        }
        for (const auto &[token, w] : targets) {
            QList<ZKFileChange> mine;
            const QByteArray itemPath = w->item.isEmpty() ? QByteArray() : ZKPathUtilities::appendingComponent(w->dir, w->item);
            for (const ZKFileChange &c : changes) {
                bool match;
                if (c.kind == ZKFileChange::Rescan)
                    match = c.path == w->dir;
                else if (!itemPath.isEmpty())
                    match = c.path == itemPath;
                else
                    match = c.path == w->dir || ZKPathUtilities::deletingLastComponent(c.path) == w->dir;
                if (match)
                    mine.append(ZKFileChange{c.kind == ZKFileChange::Rescan && !itemPath.isEmpty() ? itemPath : c.path, c.kind});
            }
            if (mine.isEmpty())
                continue;
            QCoreApplication *app = QCoreApplication::instance();
            if (!app)
                continue;
            const Token tk = token;
            // Checked on the main thread: the watch may have been removed, or its context deleted,
            // since the changes were collected.
            QMetaObject::invokeMethod(app, [this, tk, w, mine] {
                {
                    std::lock_guard lock(mutex);
                    if (!watches.contains(tk))
                        return;
                }
                if (w->context && w->callback)
                    w->callback(mine);
            }, Qt::QueuedConnection);
        }
    }

    void run()
    {
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                if (deadline != Clock::time_point{}) {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
                    timeout = int(qMax<qint64>(0, left));
                }
            }
            struct pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int rc = ::poll(fds, 2, timeout);
            if (rc < 0 && errno != EINTR)
                return;
            if (fds[1].revents & POLLIN) {
                uint64_t v;
                (void)::read(wakeFd, &v, sizeof v);
            }
            if (fds[0].revents & POLLIN)
                readEvents();
            bool due;
            {
                std::lock_guard lock(mutex);
                due = deadline != Clock::time_point{} && Clock::now() >= deadline;
            }
            if (due)
                flush();
        }
    }
};

bool ZKFileWatcher::fold(ZKFileChange::Kind &pending, ZKFileChange::Kind incoming)
{
    using K = ZKFileChange::Kind;
    if (pending == K::Rescan || incoming == K::Rescan) {
        pending = K::Rescan;
        return true;
    }
    switch (pending) {
    case K::Added:
        if (incoming == K::Removed)
            return false;                 // made and gone again: nothing happened
        return true;                      // still new
    case K::Removed:
        pending = incoming == K::Removed ? K::Removed : K::Modified;  // gone and back: replaced
        return true;
    case K::Modified:
        pending = incoming == K::Removed ? K::Removed : K::Modified;
        return true;
    default:
        return true;
    }
}

ZKFileWatcher &ZKFileWatcher::sharedInstance()
{
    static ZKFileWatcher w;
    static const bool hooked = [] {
        // Its thread posts to the application object: it ends before that goes.
        ZKShutdown::addHook([](ZKShutdown::Deadline) {
            w.d->stop();
            return true;
        });
        return true;
    }();
    Q_UNUSED(hooked)
    return w;
}

ZKFileWatcher::ZKFileWatcher()
    : d(std::make_shared<Impl>())
{
}

ZKFileWatcher::~ZKFileWatcher()
{
    d->stop();
}

ZKFileWatcher::Token ZKFileWatcher::watchFolder(const QByteArray &nativeDir, QObject *context, Callback callback)
{
    const QByteArray dir = ZKPathUtilities::normalize(nativeDir);
    if (dir.isEmpty())
        return 0;
    return d->add(dir, {}, context, std::move(callback), false);
}

ZKFileWatcher::Token ZKFileWatcher::watchFolderInBackground(const QByteArray &nativeDir, QObject *context, Callback callback,
                                                             Ready ready)
{
    const QByteArray dir = ZKPathUtilities::normalize(nativeDir);
    if (dir.isEmpty()) {
        if (ready)
            ready(false);
        return 0;
    }
    return d->add(dir, {}, context, std::move(callback), true, std::move(ready));
}

ZKFileWatcher::Token ZKFileWatcher::watchItem(const QByteArray &nativePath, QObject *context, Callback callback)
{
    const QByteArray p = ZKPathUtilities::normalize(nativePath);
    if (p.isEmpty() || p == "/")
        return 0;
    return d->add(ZKPathUtilities::deletingLastComponent(p), ZKPathUtilities::lastComponent(p), context, std::move(callback), false);
}

ZKFileWatcher::Token ZKFileWatcher::watchItemInBackground(const QByteArray &nativePath, QObject *context, Callback callback,
                                                           Ready ready)
{
    const QByteArray p = ZKPathUtilities::normalize(nativePath);
    if (p.isEmpty() || p == "/") {
        if (ready)
            ready(false);
        return 0;
    }
    return d->add(ZKPathUtilities::deletingLastComponent(p), ZKPathUtilities::lastComponent(p), context, std::move(callback), true,
                  std::move(ready));
}

bool ZKFileWatcher::hasKernelWatch(const QByteArray &nativeDir) const
{
    std::lock_guard lock(d->mutex);
    const auto known = d->dirWd.constFind(ZKPathUtilities::normalize(nativeDir));
    return known != d->dirWd.cend() && !d->retiring.contains(*known);
}

void ZKFileWatcher::setAddWatchForTesting(AddWatch addWatch)
{
    std::lock_guard lock(watchCallHooks().mutex);
    watchCallHooks().add = std::move(addWatch);
}

void ZKFileWatcher::setRemoveWatchForTesting(RemoveWatch removeWatch)
{
    std::lock_guard lock(watchCallHooks().mutex);
    watchCallHooks().remove = std::move(removeWatch);
}

void ZKFileWatcher::unwatch(Token token)
{
    if (token)
        d->remove(token);
}

void ZKFileWatcher::noteChanges(const QList<QByteArray> &nativePaths)
{
    if (nativePaths.isEmpty())
        return;
    {
        std::lock_guard lock(d->mutex);
        if (d->inotifyFd < 0)
            return;   // nothing is watched
        for (const QByteArray &p : nativePaths)
            if (const QByteArray path = ZKPathUtilities::normalize(p); !path.isEmpty())
                d->note(path, ZKFileChange::Modified);
        // Handed on now, with whatever the kernel reported meanwhile.
        d->deadline = Clock::now();
    }
    const uint64_t one = 1;
    (void)::write(d->wakeFd, &one, sizeof one);
}

// ---- ZKFSWatcher --------------------------------------------------------------------------------

ZKFSWatcher::ZKFSWatcher(QObject *parent)
    : QObject(parent)
{
}

ZKFSWatcher::~ZKFSWatcher()
{
    clear();
}

void ZKFSWatcher::clear()
{
    for (ZKFileWatcher::Token t : std::as_const(m_tokens))
        ZKFileWatcher::sharedInstance().unwatch(t);
    m_tokens.clear();
    m_items.clear();
}

void ZKFSWatcher::watchItems(const ZKFileDescList &descs)
{
    // The new watches come before the old ones go, so that a folder both lists watch keeps its
    // kernel watch instead of losing and getting it again.
    const QList<ZKFileWatcher::Token> old = std::exchange(m_tokens, {});
    m_items = descs;
    const auto release = qScopeGuard([&old] {
        for (ZKFileWatcher::Token t : old)
            ZKFileWatcher::sharedInstance().unwatch(t);
    });
    for (const ZKFileDescPtr &d : descs) {
        if (!d || d->isComputer())
            continue;
        const ZKFileDescPtr desc = d;
        auto changed = [this, desc](const QList<ZKFileChange> &) { Q_EMIT itemsChanged({desc}); };
        ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
        const auto t = m_inBackground ? watcher.watchItemInBackground(d->nativePath(), this, std::move(changed))
                                      : watcher.watchItem(d->nativePath(), this, std::move(changed));
        if (t)
            m_tokens.append(t);
    }
}
