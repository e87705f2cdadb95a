#include "QOTrashManager.h"

#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "QOTrash.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QThreadPool>

QOTrashManager::QOTrashManager()
{
    refreshTrashStatus();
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
