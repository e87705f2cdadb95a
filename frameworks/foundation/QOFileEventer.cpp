#include "QOFileEventer.h"

#include "QOFoundation.h"
#include "ZKFileWatcher.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"
#include "ZKPerform.h"
#include "ZKSerialQueue.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {
bool isDirectory(const QByteArray &path)
{
    struct stat st;
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
} // namespace

struct QOFileEventer::Private : std::enable_shared_from_this<QOFileEventer::Private> {
    struct Target {
        QString path;             // as given
        QByteArray folder;        // the folder whose entries are watched
        QByteArray name;          // the entry's name (watchFiles), or empty for any entry
        ZKFileWatcher::Token token = 0;
        QByteArray watchedDir;    // the folder, or its nearest existing ancestor until it appears
        bool changed = false;
    };

    std::mutex mutex;             // targets and the flush flag; callbacks come on the main thread
    std::vector<Target> targets;
    bool flushScheduled = false;
    QObject *context = nullptr;   // lives on the main thread: watcher callbacks stop when it goes
    std::recursive_mutex delegateMutex;
    QOFileEventerDelegate *delegate = nullptr;
    std::atomic<bool> stopping{false};
    std::unique_ptr<ZKSerialQueue> queue;

    ~Private()
    {
        queue.reset();
        if (QThread::currentThread() == context->thread())
            delete context;
        else
            context->deleteLater();
    }

    // Watches the target's folder, or its nearest existing ancestor; true when on the folder itself.
    bool arm(size_t i)
    {
        Target &t = targets[i];
        if (t.token)
            ZKFileWatcher::sharedInstance().unwatch(t.token);
        QByteArray dir = t.folder;
        while (!isDirectory(dir) && dir != "/")
            dir = ZKPathUtilities::deletingLastComponent(dir);
        t.watchedDir = dir;
        std::weak_ptr<Private> self = weak_from_this();
        t.token = ZKFileWatcher::sharedInstance().watchFolder(dir, context, [self, i](const QList<ZKFileChange> &changes) {
            if (auto p = self.lock())
                p->changesArrived(i, changes);
        });
        if (!t.token)
            ZKLog("QOFileEventer", "initWithDelegate:pathsToWatch:watchFiles:",
                  QStringLiteral("cannot watch \"%1\"").arg(ZKPathUtilities::displayString(dir)));
        return dir == t.folder;
    }

    // Main thread: what the process's watcher saw in the watched folder (or ancestor).
    void changesArrived(size_t i, const QList<ZKFileChange> &changes)
    {
        if (stopping)
            return;
        std::lock_guard lock(mutex);
        Target &t = targets[i];
        const bool onFolder = t.watchedDir == t.folder;
        bool rearm = false;
        for (const ZKFileChange &c : changes) {
            if (c.path == t.watchedDir) {
                if (c.kind == ZKFileChange::Removed)
                    rearm = true;            // the folder went away, and the file with it
                if (onFolder)
                    t.changed = true;
            } else if (onFolder) {
                if (t.name.isEmpty() || ZKPathUtilities::lastComponent(c.path) == t.name)
                    t.changed = true;
            } else if (c.kind == ZKFileChange::Added && t.folder.startsWith(c.path + '/')) {
                rearm = true;                // the next folder on the way has appeared
            }
        }
        if (rearm && arm(i)) {
            // The file may have been written before the watch came.
            if (t.name.isEmpty() || ZKPathUtilities::pathOK(ZKPathUtilities::appendingComponent(t.folder, t.name)))
                t.changed = true;
        }
        if (t.changed && !flushScheduled) {
            // Other targets' changes of the same batch arrive in this turn of the event loop.
            flushScheduled = true;
            std::weak_ptr<Private> self = weak_from_this();
            QTimer::singleShot(0, context, [self] {
                if (auto p = self.lock())
                    p->flush();
            });
        }
    }

    void flush()
    {
        QStringList paths;
        {
            std::lock_guard lock(mutex);
            flushScheduled = false;
            for (Target &t : targets) {
                if (t.changed && !paths.contains(t.path))
                    paths << t.path;
                t.changed = false;
            }
        }
        if (paths.isEmpty() || stopping)
            return;
        std::weak_ptr<Private> self = weak_from_this();
        queue->async([self, paths] {
            auto p = self.lock();
            if (!p || p->stopping)
                return;
            std::lock_guard lock(p->delegateMutex);
            if (p->delegate)
                p->delegate->fileSystemEventHappenedAtPaths(paths);
        });
    }
};

QOFileEventer::QOFileEventer()
{
    QORaiseBadInitializerForClass(QStringLiteral("QOFileEventer"));
}

QOFileEventer::QOFileEventer(QOFileEventerDelegate *delegate, const QStringList &pathsToWatch, bool watchFiles)
    : d(std::make_shared<Private>())
{
    d->delegate = delegate;
    d->queue = std::make_unique<ZKSerialQueue>(kEventQueueLabel);
    d->context = new QObject;
    if (auto *app = QCoreApplication::instance(); app && d->context->thread() != app->thread())
        d->context->moveToThread(app->thread());
    std::lock_guard lock(d->mutex);
    d->targets.reserve(size_t(pathsToWatch.size()));
    for (const QString &p : pathsToWatch) {
        Private::Target t;
        t.path = p;
        const QByteArray clean = ZKPathUtilities::normalize(QFile::encodeName(p));
        if (watchFiles) {
            t.folder = ZKPathUtilities::deletingLastComponent(clean);
            t.name = ZKPathUtilities::lastComponent(clean);
        } else {
            t.folder = clean;
        }
        d->targets.push_back(std::move(t));
    }
    for (size_t i = 0; i < d->targets.size(); ++i)
        d->arm(i);
}

QOFileEventer::~QOFileEventer()
{
    if (!d)
        return;
    d->stopping = true;
    {
        std::lock_guard lock(d->mutex);
        for (const Private::Target &t : d->targets)
            ZKFileWatcher::sharedInstance().unwatch(t.token);
    }
    // A call to the delegate that is running finishes before the watcher is gone.
    std::lock_guard lock(d->delegateMutex);
    d->delegate = nullptr;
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
    if (!d)
        return false;
    std::lock_guard lock(d->mutex);
    return std::any_of(d->targets.cbegin(), d->targets.cend(), [](const Private::Target &t) { return t.token != 0; });
}
