#include "QOTrashManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "QOTrash.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include "ZKFileWatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>

QOTrashManager::QOTrashManager() : m_watchContext(new QObject)
{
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
    ZKFileWatcher &watcher = ZKFileWatcher::sharedInstance();
    for (auto it = m_watches.begin(); it != m_watches.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        watcher.unwatch(it.value());
        it = m_watches.erase(it);
    }
    for (const QString &path : std::as_const(wanted)) {
        if (m_watches.contains(path) || !QFileInfo(path).isDir())
            continue;
        const QByteArray native = QFile::encodeName(path);
        const ZKFileWatcher::Token token = watcher.watchFolder(
            native, m_watchContext,
            [this, path, native](const QList<ZKFileChange> &changes) {
                // The folder itself went: its watch has ended, and a folder made in its place is
                // watched anew.
                for (const ZKFileChange &c : changes)
                    if (c.kind == ZKFileChange::Removed && c.path == native)
                        m_watches.remove(path);
                watchHomeTrash();
                refreshTrashStatus();
            },
            ZKFileWatcher::Needs::Entries);
        if (token != 0)
            m_watches.insert(path, token);
    }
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
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, 0}, {kKeyFileURLs, list}},
                               ZKLocalizedString(QStringLiteral("Moving to the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::putBackURLs(const QList<QUrl> &trashedURLs, const ZKActionTokenPtr &token)
{
    QVariantList list;
    for (const QUrl &u : trashedURLs)
        list << u;
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, 1}, {kKeyFileURLs, list}},
                               ZKLocalizedString(QStringLiteral("Putting Back")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::emptyTrash(const ZKActionTokenPtr &token)
{
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, 2}},
                               ZKLocalizedString(QStringLiteral("Emptying the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}

void QOTrashManager::emptyTrashAtURL(const QUrl &trashFolder, const ZKActionTokenPtr &token)
{
    QOFileOperationRuns::start(token, kQOTaskTrash, {{kQOTrashCommandKey, 3}, {kKeyFileURLs, QVariantList{trashFolder}}},
                               ZKLocalizedString(QStringLiteral("Emptying the Trash")),
                               {QOResponseNone, [this](const QVariantMap &r) { runFinished(r); }});
}
