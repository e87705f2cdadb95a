#include "QOTrashManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "QOTrash.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThreadPool>

QOTrashManager::QOTrashManager()
{
    m_watcher = new QFileSystemWatcher;
    QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, [this] {
        watchHomeTrash();
        refreshTrashStatus();
    });
    watchHomeTrash();
    refreshTrashStatus();
}

void QOTrashManager::watchHomeTrash()
{
    const QString trash = QFile::decodeName(QOTrash::homeTrash());
    QStringList wanted;
    if (QFileInfo(trash).isDir()) {
        wanted << trash << trash + QStringLiteral("/info");
    } else {
        // Not made yet: the nearest folder above it that exists tells when it comes.
        QString above = QFileInfo(trash).absolutePath();
        while (!QFileInfo(above).isDir() && above != QFileInfo(above).absolutePath())
            above = QFileInfo(above).absolutePath();
        wanted << above;
    }
    const QStringList watched = m_watcher->directories();
    for (const QString &path : watched)
        if (!wanted.contains(path))
            m_watcher->removePath(path);
    for (const QString &path : std::as_const(wanted))
        if (!watched.contains(path) && QFileInfo(path).isDir())
            m_watcher->addPath(path);
}

void QOTrashManager::refreshTrashStatus()
{
    // A short look at a few folders, off the main thread; the pool belongs to the application.
    QThreadPool::globalInstance()->start([] {
        const bool empty = QOTrash().isEmpty();
        ZKPerform::onMainThread([empty] {
            QOTrashManager &m = QOTrashManager::sharedManager();
            if (m.m_empty == empty)
                return;
            m.m_empty = empty;
            ZKNotificationCenter::defaultCenter().post(kQOTrashStatusChanged, &m);
        });
    });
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
