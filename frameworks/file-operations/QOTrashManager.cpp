#include "QOTrashManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "QOTrash.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKFileWatcher.h"
#include "ZKPerform.h"
#include "ZKVolume.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <memory>

QOTrashManager::QOTrashManager()
{
    m_context = new QObject;
    // A volume mounted may bring a trash, one unmounted takes its items away.
    QObject::connect(ZKVolumeMonitor::sharedInstance(), &ZKVolumeMonitor::volumesChanged, m_context,
                     [this] { refreshTrashStatus(); });
    refreshTrashStatus();
}

void QOTrashManager::setMountPointsForTesting(const QList<QByteArray> &mountPoints)
{
    m_mountPoints = mountPoints;
    refreshTrashStatus();
}

void QOTrashManager::watchTrashes(const Look &look)
{
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (look.folders.contains(it.key())) {
            ++it;
            continue;
        }
        watcher.unwatch(it.value());
        it = m_watches.erase(it);
    }
    for (const QByteArray &folder : std::as_const(look.folders)) {
        if (m_watches.contains(folder))
            continue;
        // The watch's own token, known once it is made: a watch that ended leaves the folder to a
        // newer one.
        auto token = std::make_shared<ZKFileWatcher::Token>(0);
        // Set up in the background: a volume that stops answering holds up no one. A change before
        // the watch was ready is caught by one more look.
        *token = watcher.watchFolderInBackground(
            folder, m_context,
            [this, folder, token](const QList<ZKFileChange> &changes) {
                // The folder itself gone ends its watch: the next look sets another up.
                for (const ZKFileChange &c : changes)
                    if (c.kind == ZKFileChange::Removed && c.path == folder)
                        dropWatch(folder, *token);
                refreshTrashStatus();
            },
            [folder, token](bool watched) {
                ZKPerform::onMainThread([folder, token, watched] {
                    QOTrashManager &manager = QOTrashManager::sharedManager();
                    if (watched) {
                        manager.m_failedWatchLooks = 0;
                    } else {
                        // The folder went between the look and the watch (another program
                        // emptying the trash makes its folders again): nothing follows it, so
                        // it is looked at again, a few times in a row at most for a folder
                        // that cannot be watched at all.
                        manager.dropWatch(folder, *token);
                        if (++manager.m_failedWatchLooks > kLooksAfterFailedWatches)
                            return;
                    }
                    manager.refreshTrashStatus();
                });
            },
            ZKFileWatcher::Needs::Entries);
        m_watches.insert(folder, *token);
    }
}

void QOTrashManager::dropWatch(const QByteArray &folder, quint64 token)
{
    ZKFileWatcher::sharedInstance().unwatch(token);   // 0, a watch never made, is no one's
    if (const auto it = m_watches.constFind(folder); it != m_watches.cend() && *it == token)
        m_watches.erase(it);
}

void QOTrashManager::refreshTrashStatus()
{
    if (m_looking) {
        m_lookAgain = true;
        return;
    }
    m_looking = true;
    // A walk of a few folders, off the main thread; the pool belongs to the application.
    QThreadPool::globalInstance()->start([mountPoints = m_mountPoints] {
        QOTrash trash;
        if (mountPoints)
            trash.setMountPoints(*mountPoints);
        Look look;
        const QList<QByteArray> trashDirs = trash.trashDirectories();
        look.count = QOTrash::countItems(trashDirs);
        look.empty = look.count == 0 && trash.isEmpty();
        // The info folder of each trash, or while it is not made yet the trash itself; for the home
        // trash the nearest folder above it that exists. The folder watched tells when the info
        // folder comes.
        const auto infoOrAbove = [](const QByteArray &info) {
            QString folder = QFile::decodeName(info);
            while (!QFileInfo(folder).isDir() && folder != QFileInfo(folder).absolutePath())
                folder = QFileInfo(folder).absolutePath();
            return QFile::encodeName(folder);
        };
        for (const QByteArray &dir : trashDirs)
            look.folders << infoOrAbove(dir + "/info");
        if (const QByteArray home = infoOrAbove(QOTrash::homeTrash() + "/info"); !look.folders.contains(home))
            look.folders << home;
        ZKPerform::onMainThread([look] { QOTrashManager::sharedManager().lookFinished(look); });
    });
}

void QOTrashManager::lookFinished(const Look &look)
{
    m_looking = false;
    watchTrashes(look);
    const bool changed = m_empty != look.empty || m_count != look.count;
    m_empty = look.empty;
    m_count = look.count;
    if (changed)
        ZKNotificationCenter::defaultCenter().post(kQOTrashStatusChanged, this);
    if (m_lookAgain) {
        m_lookAgain = false;
        refreshTrashStatus();
    }
}

void QOTrashManager::runFinished(const QVariantMap &result)
{
    if (result.value(kKeyStoppedByUser).toBool())
        ZKNotificationCenter::defaultCenter().post(kQOTrashActionCanceled, this);
    refreshTrashStatus();
}

void QOTrashManager::trashURLs(const QList<QUrl> &urls, const ZKActionTokenPtr &token)
{
    QVariantList list;
    for (const QUrl &u : urls)
        list << u;
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, int(QOTrashCommand::Trash)}, {kKeyFileURLs, list}},
                               ZKLocalizedString(QStringLiteral("Moving to the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::putBackURLs(const QList<QUrl> &trashedURLs, const ZKActionTokenPtr &token)
{
    QVariantList list;
    for (const QUrl &u : trashedURLs)
        list << u;
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, int(QOTrashCommand::PutBack)}, {kKeyFileURLs, list}},
                               ZKLocalizedString(QStringLiteral("Putting Back")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::emptyTrash(const ZKActionTokenPtr &token)
{
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, int(QOTrashCommand::Empty)}},
                               ZKLocalizedString(QStringLiteral("Emptying the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::emptyTrashAtURL(const QUrl &trashFolder, const ZKActionTokenPtr &token)
{
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, int(QOTrashCommand::EmptyFolder)}, {kKeyFileURLs, QVariantList{trashFolder}}},
                               ZKLocalizedString(QStringLiteral("Emptying the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}
