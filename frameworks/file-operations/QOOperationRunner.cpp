/*
 * Runs file operations on a thread pool inside this process. start() queues the task, perform()
 * picks the matching QOTaskWork function by the task's name, and the resulting dictionary goes to
 * the finished callback on the main thread. Requests that need root rights end with an error
 * before they reach the pool.
 */
#include "QOOperationRunner.h"

#include "QOFileOperationKeys.h"
#include "QOTaskWork.h"
#include "ZKLocalizedString.h"
#include "ZKPerform.h"

#include <QPointer>
#include <QThreadPool>
#include <QUrl>

namespace {
// Runs may wait on a person's decision while holding their thread, so there are enough threads
// that waiting runs do not hold up the others.
constexpr int kMaxWorkerThreads = 32;
} // namespace

QOOperationRunner::~QOOperationRunner() = default;

struct QOThreadRunner::Private {
    QThreadPool pool;
};

QOThreadRunner::QOThreadRunner() : d(std::make_unique<Private>())
{
    d->pool.setMaxThreadCount(kMaxWorkerThreads);
}

QOThreadRunner::~QOThreadRunner()
{
    // Waits for the runs still in the pool, so none of them is working once the runner is gone.
    d->pool.waitForDone();
}

QVariantMap QOThreadRunner::perform(const QString &task, const QVariantMap &parameters, QOOperationControl &,
                                    const std::shared_ptr<QOOperationControl> &shared)
{
    if (task == kQOTaskCopy)
        return QOTaskWork::copy(parameters, shared);
    if (task == kQOTaskCompress)
        return QOTaskWork::compress(parameters, shared);
    if (task == kQOTaskDelete)
        return QOTaskWork::remove(parameters, shared);
    if (task == kQOTaskSync)
        return QOTaskWork::sync(parameters, shared);
    if (task == kQOTaskTrash)
        return QOTaskWork::trash(parameters, shared);
    // This task and the attributes task are not given the control, so a cancel or an automatic
    // response set on it does not reach their work.
    if (task == kQOTaskUtility)
        return QOTaskWork::utility(parameters);
    if (task == kQOTaskAttributes)
        return QOTaskWork::attributes(parameters);
    return {{kKeyError, ZKLocalizedString(QStringLiteral("The operation is not known."))}};
}

void QOThreadRunner::start(quint64, const QString &task, const QVariantMap &parameters,
                           std::shared_ptr<QOOperationControl> control, Finished finished)
{
    // Checked first, so that a root request is never carried out with the ordinary rights of this
    // process.
    if (parameters.value(kQORunAsRootKey).toBool()) {
        const QVariantMap result{{kKeyError, ZKLocalizedString(QStringLiteral("The operation needs administrator rights, which are not available."))},
                                 {kKeyAuthorizationFailed, true}};
        ZKPerform::onMainThread([finished, result] { finished(result); });
        return;
    }
    // The closure shares ownership of the control, which therefore outlives the operation's entry
    // in the manager's list while the work still uses it.
    d->pool.start([task, parameters, control, finished = std::move(finished)] {
        QVariantMap result;
        try {
            result = perform(task, parameters, *control, control);
        } catch (const std::exception &e) {
            // A failed run still ends, with its reason: a token must never wait for ever.
            result = {{kKeyError, QString::fromLocal8Bit(e.what())}};
        }
        ZKPerform::onMainThread([finished, result] { finished(result); });
    });
}
