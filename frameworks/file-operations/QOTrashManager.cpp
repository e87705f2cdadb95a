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
    QList<QByteArray> wanted;
    for (const QByteArray &dir : look.trashDirs)
        wanted << dir + "/info";
    if (!wanted.contains(look.homeInfoOrAbove))
        wanted << look.homeInfoOrAbove;
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        watcher.unwatch(it.value());
        it = m_watches.erase(it);
    }
    for (const QByteArray &folder : std::as_const(wanted)) {
        if (m_watches.contains(folder))
            continue;
        // Set up in the background: a volume that stops answering holds up no one. A change before
        // the watch was ready is caught by one more look.
        m_watches.insert(folder, watcher.watchFolderInBackground(
                                     folder, m_context,
                                     [this, folder](const QList<ZKFileChange> &changes) {
                                         // The folder itself gone ends its watch: the next look sets another up.
                                         for (const ZKFileChange &c : changes)
                                             if (c.kind == ZKFileChange::Removed && c.path == folder)
                                                 m_watches.remove(folder);
                                         refreshTrashStatus();
                                     },
                                     [](bool watched) {
                                         if (watched)
                                             ZKPerform::onMainThread([] { QOTrashManager::sharedManager().refreshTrashStatus(); });
                                     },
                                     ZKFileWatcher::Needs::Entries));
    }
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
        look.trashDirs = trash.trashDirectories();
        look.count = QOTrash::countItems(look.trashDirs);
        look.empty = look.count == 0 && trash.isEmpty();
        // The home trash's info folder, or while it is not made yet the nearest folder above it
        // that exists: that one tells when it comes.
        QString above = QFile::decodeName(QOTrash::homeTrash() + "/info");
        while (!QFileInfo(above).isDir() && above != QFileInfo(above).absolutePath())
            above = QFileInfo(above).absolutePath();
        look.homeInfoOrAbove = QFile::encodeName(above);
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
