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

// Entries made, removed and renamed, and the folder's own removal or move: events of the folder
// alone. Asking for events its entries report (written, attributes) makes the kernel mark every
// cached entry of the folder as it adds the watch, which takes tens of milliseconds on a folder with
// a huge entry cache and holds up every path lookup through it meanwhile.
constexpr uint32_t kEntryEventsMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
    | IN_ONLYDIR | IN_EXCL_UNLINK;
constexpr uint32_t kAllEventsMask = kEntryEventsMask | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB;

uint32_t kernelMaskFor(ZKFileWatcher::Needs needs)
{
    return needs == ZKFileWatcher::Needs::Entries ? kEntryEventsMask : kAllEventsMask;
}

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

// Always widens what the kernel's watch of the inode asks for: another path to the same folder, or
// a watch needing less, never narrows it for the watches it serves already.
int addKernelWatch(int fd, const QByteArray &dir, uint32_t mask)
{
    ZKFileWatcher::AddWatch hook;
    {
        std::lock_guard lock(watchCallHooks().mutex);
        hook = watchCallHooks().add;
    }
    mask |= IN_MASK_ADD;
    return hook ? hook(fd, dir.constData(), mask) : ::inotify_add_watch(fd, dir.constData(), mask);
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
//
// The kernel's watch of a folder asks for what its watches need together: entry events alone while
// only watches needing those hold it. A watch needing more widens it (IN_MASK_ADD) on a set-up
// thread, or on the caller's for a watch set up at once, before that watch is ready; the wider mask
// stays until the kernel's watch is removed.
struct ZKFileWatcher::Impl : std::enable_shared_from_this<ZKFileWatcher::Impl> {
    struct Watch {
        QByteArray dir;
        QByteArray item;   // empty for a folder watch
        QPointer<QObject> context;
        Callback callback;
        Needs needs = Needs::Everything;
    };
    // A pending change, and whether an entry event (made, removed, renamed, the folder's own
    // removal) went into it: watches needing entries alone are told of those only.
    struct Pending {
        ZKFileChange::Kind kind = ZKFileChange::Modified;
        bool entry = false;
    };
    // A folder whose kernel watch a set-up thread is asking for: the mask it asks for, grown by
    // watches that join meanwhile, and what waits for the answer.
    struct SettingUp {
        uint32_t mask = 0;
        QList<Ready> waiting;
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
    QHash<QByteArray, SettingUp> settingUp;
    QHash<int, QList<QByteArray>> wdDirs;
    // What each kernel watch asks for, as far as its answers told.
    QHash<int, uint32_t> wdMask;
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
    QHash<QByteArray, Pending> pending;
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

    // Keeps the kernel's answer for `dir` to a call asking for `mask` (under the lock); a retired
    // watch is in use again.
    void recordWatch(const QByteArray &dir, int wd, uint32_t mask)
    {
        retiring.remove(wd);
        if (const int before = dirWd.value(dir, -1); before >= 0 && before != wd) {
            // The path names another folder now (the old one went or moved away): the old kernel
            // watch no longer serves it.
            if (auto dirs = wdDirs.find(before); dirs != wdDirs.end()) {
                dirs->removeAll(dir);
                if (!inUse(before))
                    retire(before);
            }
        }
        dirWd.insert(dir, wd);
        wdMask[wd] |= mask;
        if (!wdDirs[wd].contains(dir))
            wdDirs[wd].append(dir);
    }

    // Forgets a kernel watch that is gone or going (under the lock).
    void forgetWatch(int wd)
    {
        for (const QByteArray &dir : wdDirs.take(wd))
            if (dirWd.value(dir, -1) == wd)
                dirWd.remove(dir);
        wdMask.remove(wd);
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
    int kernelAdd(std::unique_lock<std::mutex> &lock, const QByteArray &dir, uint32_t mask)
    {
        for (;;) {
            const int fd = inotifyFd;
            const quint64 since = removalsEnded;
            const auto running = addsRunningSince.insert(since);
            lock.unlock();
            const int wd = addKernelWatch(fd, dir, mask);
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
        forgetWatch(wd);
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
    Token add(const QByteArray &dir, const QByteArray &item, QObject *context, Callback cb, Needs needs, bool inBackground,
              Ready ready = {})
    {
        const uint32_t mask = kernelMaskFor(needs);
        std::unique_lock lock(mutex);
        if (!ensureStarted()) {
            lock.unlock();
            if (ready)
                ready(false);
            return 0;
        }
        // Told once the watch is registered below, outside the lock.
        Ready readyNow;
        // A retired kernel watch that needs widening stays retired until the widening answers: a
        // widening that fails leaves its removal to run.
        if (const auto known = dirWd.constFind(dir); known != dirWd.cend() && (wdMask.value(*known) & mask) == mask) {
            retiring.remove(*known);
            readyNow = std::move(ready);
        } else if (inBackground) {
            // A folder not watched yet, or watched for less than this watch needs.
            auto waiting = settingUp.find(dir);
            if (waiting == settingUp.end()) {
                settingUp.insert(dir, SettingUp{mask, ready ? QList<Ready>{std::move(ready)} : QList<Ready>{}});
                WatchSetUpPool::shared().post([self = shared_from_this(), dir] { self->setUpInBackground(dir); });
            } else {
                waiting->mask |= mask;
                if (ready)
                    waiting->waiting.append(std::move(ready));
            }
        } else {
            const int wd = kernelAdd(lock, dir, mask);
            if (wd < 0 || stopping)
                return 0;
            recordWatch(dir, wd, mask);
        }
        dirRefs[dir] += 1;
        const Token t = nextToken++;
        watches.insert(t, std::make_shared<Watch>(Watch{dir, item, QPointer<QObject>(context), std::move(cb), needs}));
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
            uint32_t mask = settingUp.value(dir).mask;
            int wd;
            for (;;) {
                wd = kernelAdd(lock, dir, mask);
                // A watch needing more joined while the kernel was asked: ask again before any of
                // them is told it is ready.
                const uint32_t wanted = settingUp.value(dir).mask;
                if (wd < 0 || stopping || (wanted & mask) == wanted)
                    break;
                mask |= wanted;
            }
            waiting = settingUp.take(dir).waiting;
            if (wd >= 0 && !stopping) {
                if (dirRefs.value(dir) > 0) {
                    recordWatch(dir, wd, mask);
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

    void note(const QByteArray &path, ZKFileChange::Kind kind, bool entry)
    {
        auto it = pending.find(path);
        if (it == pending.end()) {
            pending.insert(path, Pending{kind, entry});
            pendingOrder.append(path);
        } else if (!fold(it->kind, kind)) {
            pending.erase(it);
            pendingOrder.removeOne(path);
        } else {
            it->entry |= entry;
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
                        note(dir, ZKFileChange::Rescan, true);
                    continue;
                }
                const QList<QByteArray> dirs = wdDirs.value(e->wd);
                if (e->mask & IN_IGNORED) {
                    // The folder is gone (or its watch was removed): forget the kernel's number.
                    forgetWatch(e->wd);
                    retiring.remove(e->wd);   // nothing left to remove
                    continue;
                }
                if ((e->mask & IN_MOVE_SELF) && retiring.contains(e->wd)) {
                    // A retired watch's folder moved: its path no longer names it, so a new watch
                    // of the path must not take it back. Its removal, queued, still runs.
                    forgetWatch(e->wd);
                    continue;
                }
                for (const QByteArray &dir : dirs) {
                    if (e->len > 0 && e->name[0]) {
                        const QByteArray path = ZKPathUtilities::appendingComponent(dir, QByteArray(e->name));
                        if (e->mask & (IN_CREATE | IN_MOVED_TO))
                            note(path, ZKFileChange::Added, true);
                        else if (e->mask & (IN_DELETE | IN_MOVED_FROM))
                            note(path, ZKFileChange::Removed, true);
                        else
                            note(path, ZKFileChange::Modified, false);
                        // A new or lost entry moves the folder's own dates, which its own folder
                        // is never told of. That is a date, not a name: a watch of names (the
                        // components of a path, a tab's folder seen through its parent) is not
                        // told of it, or a busy folder such as /tmp would wake every window
                        // showing a folder below it.
                        if (e->mask & (IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM))
                            note(dir, ZKFileChange::Modified, false);
                    } else if (e->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                        note(dir, ZKFileChange::Removed, true);
                    } else if (e->mask & IN_ATTRIB) {
                        note(dir, ZKFileChange::Modified, false);
                    }
                }
            }
        }
    }

    void flush()
    {
        QList<ZKFileChange> changes;
        QList<bool> entryChanges;
        QList<std::pair<Token, std::shared_ptr<Watch>>> targets;
        {
            std::lock_guard lock(mutex);
            for (const QByteArray &p : pendingOrder) {
                const Pending change = pending.value(p);
                changes.append(ZKFileChange{p, change.kind});
                entryChanges.append(change.entry);
            }
            pending.clear();
            pendingOrder.clear();
            deadline = {};
            for (auto it = watches.cbegin(); it != watches.cend(); ++it)
                targets.append({it.key(), it.value()});
        }
        for (const auto &[token, w] : targets) {
            QList<ZKFileChange> mine;
            const QByteArray itemPath = w->item.isEmpty() ? QByteArray() : ZKPathUtilities::appendingComponent(w->dir, w->item);
            for (qsizetype i = 0; i < changes.size(); ++i) {
                const ZKFileChange &c = changes.at(i);
                // Written or attributes alone: not for a watch of names.
                if (w->needs == Needs::Entries && !entryChanges.at(i))
                    continue;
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

ZKFileWatcher::Token ZKFileWatcher::watchFolder(const QByteArray &nativeDir, QObject *context, Callback callback, Needs needs)
{
    const QByteArray dir = ZKPathUtilities::normalize(nativeDir);
    if (dir.isEmpty())
        return 0;
    return d->add(dir, {}, context, std::move(callback), needs, false);
}

ZKFileWatcher::Token ZKFileWatcher::watchFolderInBackground(const QByteArray &nativeDir, QObject *context, Callback callback,
                                                             Ready ready, Needs needs)
{
    const QByteArray dir = ZKPathUtilities::normalize(nativeDir);
    if (dir.isEmpty()) {
        if (ready)
            ready(false);
        return 0;
    }
    return d->add(dir, {}, context, std::move(callback), needs, true, std::move(ready));
}

ZKFileWatcher::Token ZKFileWatcher::watchItem(const QByteArray &nativePath, QObject *context, Callback callback, Needs needs)
{
    const QByteArray p = ZKPathUtilities::normalize(nativePath);
    if (p.isEmpty() || p == "/")
        return 0;
    return d->add(ZKPathUtilities::deletingLastComponent(p), ZKPathUtilities::lastComponent(p), context, std::move(callback), needs,
                  false);
}

ZKFileWatcher::Token ZKFileWatcher::watchItemInBackground(const QByteArray &nativePath, QObject *context, Callback callback,
                                                           Ready ready, Needs needs)
{
    const QByteArray p = ZKPathUtilities::normalize(nativePath);
    if (p.isEmpty() || p == "/") {
        if (ready)
            ready(false);
        return 0;
    }
    return d->add(ZKPathUtilities::deletingLastComponent(p), ZKPathUtilities::lastComponent(p), context, std::move(callback), needs,
                  true, std::move(ready));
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
                d->note(path, ZKFileChange::Modified, true);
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
        const auto t = m_inBackground ? watcher.watchItemInBackground(d->nativePath(), this, std::move(changed), {}, m_needs)
                                      : watcher.watchItem(d->nativePath(), this, std::move(changed), m_needs);
        if (t)
            m_tokens.append(t);
    }
}
