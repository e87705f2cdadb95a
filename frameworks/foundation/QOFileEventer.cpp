#include "QOFileEventer.h"

#include "QOFoundation.h"
#include "ZKLog.h"
#include "ZKSerialQueue.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_MODIFY
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
constexpr uint32_t kAncestorEvents = IN_CREATE | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_MASK_ADD;
constexpr uint32_t kWatchGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

bool isDirectory(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString parentOf(const QString &path)
{
    const QString p = QFileInfo(path).path();
    return p.isEmpty() ? QStringLiteral("/") : p;
}
} // namespace

struct QOFileEventer::Private {
    struct Target {
        QString path;        // as given
        QString folder;      // the folder whose entries are watched
        QString name;        // the entry's name (watchFiles), or empty for any entry
        int wd = -1;
        bool onFolder = false;    // false: an ancestor is watched until the folder appears
        QString nextComponent;    // while on an ancestor: the name that leads to the folder
    };

    std::vector<Target> targets;
    int inotifyFd = -1;
    int wakeFd = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};
    mutable std::recursive_mutex delegateMutex;
    QOFileEventerDelegate *delegate = nullptr;
    std::unique_ptr<ZKSerialQueue> queue;

    // Watches the target's folder, or its nearest existing ancestor. Answers true when it now
    // watches the folder itself.
    bool arm(Target &t)
    {
        QString dir = QDir::cleanPath(t.folder);
        QString child;
        while (!isDirectory(dir) && dir != QLatin1String("/")) {
            child = QFileInfo(dir).fileName();
            dir = parentOf(dir);
        }
        t.onFolder = child.isEmpty();
        t.nextComponent = child;
        t.wd = inotify_add_watch(inotifyFd, QFile::encodeName(dir).constData(), t.onFolder ? kFolderEvents : kAncestorEvents);
        if (t.wd < 0)
            ZKLog("QOFileEventer", "initWithDelegate:pathsToWatch:watchFiles:",
                  QStringLiteral("cannot watch \"%1\": %2").arg(dir, QString::fromLocal8Bit(strerror(errno))));
        return t.onFolder;
    }

    void deliver(QStringList paths)
    {
        queue->async([this, paths] {
            if (stopping)
                return;
            std::lock_guard lock(delegateMutex);
            if (delegate)
                delegate->fileSystemEventHappenedAtPaths(paths);
        });
    }

    // Reads what inotify has; adds the changed targets to `changed`.
    void readEvents(std::vector<bool> &changed)
    {
        alignas(struct inotify_event) char buf[16384];
        std::vector<size_t> rearm;
        for (;;) {
            const ssize_t n = ::read(inotifyFd, buf, sizeof buf);
            if (n <= 0)
                break;
            for (char *p = buf; p < buf + n;) {
                const auto *ev = reinterpret_cast<const struct inotify_event *>(p);
                p += sizeof(struct inotify_event) + ev->len;
                const QString name = ev->len ? QFile::decodeName(ev->name) : QString();
                for (size_t i = 0; i < targets.size(); ++i) {
                    Target &t = targets[i];
                    if (t.wd != ev->wd)
                        continue;
                    if (ev->mask & kWatchGone) {
                        rearm.push_back(i);
                        if (t.onFolder)
                            changed[i] = true;   // the folder (and the watched file in it) went away
                    } else if (ev->mask & IN_Q_OVERFLOW) {
                        changed[i] = true;
                    } else if (t.onFolder) {
                        if (t.name.isEmpty() || name == t.name)
                            changed[i] = true;
                    } else if (name == t.nextComponent && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
                        rearm.push_back(i);
                    }
                }
                if (ev->mask & IN_Q_OVERFLOW) {
                    for (size_t i = 0; i < targets.size(); ++i)
                        changed[i] = true;
                }
            }
        }
        for (size_t i : rearm) {
            Target &t = targets[i];
            if (arm(t) && (t.name.isEmpty() || exists(t.folder + QLatin1Char('/') + t.name)))
                changed[i] = true;   // it may have been written before the watch came
        }
    }

    void run()
    {
        using Clock = std::chrono::steady_clock;
        std::vector<bool> changed(targets.size(), false);
        bool gathering = false;
        Clock::time_point deadline;
        while (!stopping) {
            int timeout = -1;
            if (gathering)
                timeout = int(std::max<qint64>(0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count()));
            pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
            const int r = ::poll(fds, 2, timeout);
            if (r < 0 && errno != EINTR)
                break;
            if (fds[1].revents)
                break;
            if (r > 0 && (fds[0].revents & POLLIN)) {
                readEvents(changed);
                if (!gathering && std::find(changed.begin(), changed.end(), true) != changed.end()) {
                    gathering = true;
                    deadline = Clock::now() + std::chrono::milliseconds(kLatencyMsec);
                }
            }
            if (gathering && Clock::now() >= deadline) {
                QStringList paths;
                for (size_t i = 0; i < targets.size(); ++i) {
                    if (changed[i] && !paths.contains(targets[i].path))
                        paths << targets[i].path;
                    changed[i] = false;
                }
                gathering = false;
                if (!paths.isEmpty())
                    deliver(paths);
            }
        }
    }
};

QOFileEventer::QOFileEventer()
{
    QORaiseBadInitializerForClass(QStringLiteral("QOFileEventer"));
}

QOFileEventer::QOFileEventer(QOFileEventerDelegate *delegate, const QStringList &pathsToWatch, bool watchFiles)
    : d(std::make_unique<Private>())
{
    d->delegate = delegate;
    d->queue = std::make_unique<ZKSerialQueue>(kEventQueueLabel);
    d->inotifyFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    d->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (d->inotifyFd < 0 || d->wakeFd < 0) {
        ZKLog("QOFileEventer", "initWithDelegate:pathsToWatch:watchFiles:",
              QStringLiteral("no file-system events: %1").arg(QString::fromLocal8Bit(strerror(errno))));
        return;
    }
    for (const QString &p : pathsToWatch) {
        Private::Target t;
        t.path = p;
        const QString clean = QDir::cleanPath(QDir::isAbsolutePath(p) ? p : QDir::current().absoluteFilePath(p));
        if (watchFiles) {
            t.folder = parentOf(clean);
            t.name = QFileInfo(clean).fileName();
        } else {
            t.folder = clean;
        }
        d->arm(t);
        d->targets.push_back(std::move(t));
    }
    d->thread = std::thread([p = d.get()] { p->run(); });
}

QOFileEventer::~QOFileEventer()
{
    d->stopping = true;
    if (d->thread.joinable()) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t w = ::write(d->wakeFd, &one, sizeof one);
        d->thread.join();
    }
    d->queue.reset();   // queued batches see `stopping` and are dropped
    if (d->inotifyFd >= 0)
        ::close(d->inotifyFd);
    if (d->wakeFd >= 0)
        ::close(d->wakeFd);
}

QOFileEventerDelegate *QOFileEventer::delegate() const
{
    std::lock_guard lock(d->delegateMutex);
    return d->delegate;
}

void QOFileEventer::setDelegate(QOFileEventerDelegate *delegate)
{
    std::lock_guard lock(d->delegateMutex);
    d->delegate = delegate;
}

bool QOFileEventer::isWatching() const
{
    return d && d->thread.joinable();
}
