#include "QOFileOperationRuns.h"

#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOFoundation.h"
#include "QOOperationManager.h"
#include "ZKActionGroupNotifier.h"
#include "ZKFileWatcher.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

namespace {
std::shared_ptr<QOOperationRunner> &slot()
{
    static std::shared_ptr<QOOperationRunner> *r = new std::shared_ptr<QOOperationRunner>(std::make_shared<QOThreadRunner>());
    return *r;
}

void finish(const ZKActionTokenPtr &token, quint64 runID, const QVariantMap &result,
            const std::function<void(const QVariantMap &)> &finished)
{
    // The folders the run changed show their new dates at once: the kernel tells a folder's own
    // watchers about its entries, never the folder above it about the folder.
    QList<QByteArray> changed;
    for (const QVariant &url : result.value(kKeyRefreshURLs).toList())
        if (const QByteArray path = QOFileOp::pathOfUrl(url.toUrl()); !path.isEmpty())
            changed << path;
    ZKFileWatcher::sharedInstance().noteChanges(changed);
    // A run that sent nothing leaves the token without a result (and so unsuccessful).
    if (token)
        token->appendResultDictionary(result.isEmpty() ? std::nullopt : std::optional<QVariantMap>(result));
    if (finished)
        finished(result);
    ZKActionGroupNotifier::sharedNotifier().pluginFinished(runID);
}
} // namespace

namespace QOFileOperationRuns {

void setRunner(std::shared_ptr<QOOperationRunner> runner)
{
    slot() = runner ? std::move(runner) : std::make_shared<QOThreadRunner>();
}

QOOperationRunner &runner() { return *slot(); }

std::shared_ptr<QOOperationRunner> currentRunner() { return slot(); }

QOResponse errorsAutoResponse()
{
    const QVariant stored = ZKUserDefaults::standardUserDefaults().objectForKey(QStringLiteral("ZKFileOpErrorAutoResponseType"));
    if (stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray)
        return QOResponseNone;
    switch (stored.toLongLong()) {
    case 1: return QOResponseSkip;
    case 2: return QOResponseAbort;
    default: return QOResponseNone;
    }
}

quint64 start(const ZKActionTokenPtr &token, const QString &task, const QVariantMap &parameters, const QString &title,
              Options options)
{
    const quint64 runID = QOUniqueNumber();
    auto control = std::make_shared<QOOperationControl>();
    if (options.conflictResponse != QOResponseNone)
        control->setAutoResponse(QOQuestionKind::Conflict, options.conflictResponse);
    if (options.errorResponse != QOResponseNone)
        control->setAutoResponse(QOQuestionKind::Error, options.errorResponse);
    const quint64 operationID = QOOperationManager::sharedManager().addOperation(title, control);
    ZKActionGroupNotifier::sharedNotifier().addPlugin(runID, token);
    std::shared_ptr<QOOperationRunner> keep = slot();
    QVariantMap p = parameters;
    if (options.asRoot)
        p.insert(kQORunAsRootKey, true);
    if (options.errorResponse != QOResponseNone)
        p.insert(kZKFOPluginErrorsAutoResponse, int(options.errorResponse));
    keep->start(runID, task, p, control,
                [token, runID, operationID, finished = options.finished, keep](const QVariantMap &done) {
                    QVariantMap result = done;
                    // A run that ended before it could tell the person anything stays in the list
                    // with its error until the person has seen it; any other leaves at once.
                    if (result.take(kQORunEndedEarlyKey).toBool())
                        QOOperationManager::sharedManager().failOperation(
                            operationID, ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The operation ended before it was done: %@.")),
                                                            result.value(kKeyError).toString()));
                    else
                        QOOperationManager::sharedManager().removeOperation(operationID);
                    finish(token, runID, result, finished);
                });
    return runID;
}

quint64 refuse(const ZKActionTokenPtr &token, const QVariantMap &result)
{
    const quint64 runID = QOUniqueNumber();
    ZKActionGroupNotifier::sharedNotifier().addPlugin(runID, token);
    // Still asynchronous: callers rely on the call returning before the notification.
    ZKPerform::onMainThread([token, runID, result] { finish(token, runID, result, {}); });
    return runID;
}

} // namespace QOFileOperationRuns
