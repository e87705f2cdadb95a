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

// The set-up threads are detached and may still run while the process ends: what they read is
// never destroyed.
struct AddWatchHook {
    std::mutex mutex;
    ZKFileWatcher::AddWatch hook;
};
AddWatchHook &addWatchHook()
{
    static auto *h = new AddWatchHook;
    return *h;
}

int addKernelWatch(int fd, const QByteArray &dir)
{
    ZKFileWatcher::AddWatch hook;
    {
        std::lock_guard lock(addWatchHook().mutex);
        hook = addWatchHook().hook;
    }
    return hook ? hook(fd, dir.constData(), kFolderMask) : ::inotify_add_watch(fd, dir.constData(), kFolderMask);
}

// Runs the background set-ups on a few long-lived threads, started on first use, instead of a
// thread each: starting a thread can switch the starting (main) thread out. A set-up that hangs
// (a mount that stopped answering) keeps its thread; when every thread has been busy for
// kStuckAfter while set-ups wait, one more thread is started, so that a stuck set-up holds up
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
    QHash<QByteArray, int> dirWd;
    QHash<QByteArray, int> dirRefs;
    // Folders whose kernel watch a background thread is asking for, with what waits for the answer.
    QHash<QByteArray, QList<Ready>> settingUp;
    QHash<int, QList<QByteArray>> wdDirs;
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

    // Keeps the kernel's answer for `dir` (under the lock).
    void recordWatch(const QByteArray &dir, int wd)
    {
        dirWd.insert(dir, wd);
        if (!wdDirs[wd].contains(dir))
            wdDirs[wd].append(dir);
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
        if (dirWd.contains(dir)) {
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
                const int fd = inotifyFd;
                lock.unlock();
                const int wd = addKernelWatch(fd, dir);
                lock.lock();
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
        const int wd = addKernelWatch(inotifyFd, dir);
        QList<Ready> waiting;
        bool watched = false;
        {
            std::lock_guard lock(mutex);
            waiting = settingUp.take(dir);
            if (wd >= 0 && !stopping) {
                if (dirRefs.value(dir) > 0) {
                    recordWatch(dir, wd);
                    watched = true;
                } else if (!wdDirs.contains(wd)) {
                    // Every watch of the folder went while the kernel was asked: its watch goes
                    // too, unless another path to the same folder holds it.
                    ::inotify_rm_watch(inotifyFd, wd);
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
        if (!dirWd.contains(w->dir))
            return;   // the folder went away and the kernel dropped its watch already
        const int wd = dirWd.take(w->dir);
        QList<QByteArray> &dirs = wdDirs[wd];
        dirs.removeAll(w->dir);
        // Two paths to one folder share the kernel's watch; it goes when the last one does.
        if (dirs.isEmpty()) {
            wdDirs.remove(wd);
            ::inotify_rm_watch(inotifyFd, wd);
        }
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
    return d->dirWd.contains(ZKPathUtilities::normalize(nativeDir));
}

void ZKFileWatcher::setAddWatchForTesting(AddWatch addWatch)
{
    std::lock_guard lock(addWatchHook().mutex);
    addWatchHook().hook = std::move(addWatch);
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
