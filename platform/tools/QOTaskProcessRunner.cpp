/*
 * Runs each file operation in a plug-in process started through ZKPluginHost and turns what the
 * process reports into the one final dictionary the caller gets. start() builds a Run and
 * startRun() launches it; plugin() feeds the process's messages into that Run, and
 * pluginFinished() clears leftovers, then either launches the request again as root or delivers
 * the result. Meanwhile a timer passes cancellations from the control to the host, and a thread
 * pool holds the questions that wait for an answer.
 */
#include "QOTaskProcessRunner.h"

#include "QOFileIO.h"
#include "QOFileOperationRuns.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPerform.h"
#include "ZKPluginHost.h"
#include "ZKPluginKeys.h"
#include "ZKPluginLoader.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QHash>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <fcntl.h>

namespace {
// Questions wait on their own threads for the person's answer (the control's ask() blocks).
constexpr int kMaxAskingThreads = 32;

// One request from start() to its final callback. A repeat as root reuses the same Run under a new
// host identifier, so the control, callback and parameters carry over.
struct Run {
    std::shared_ptr<QOOperationControl> control;
    QOOperationRunner::Finished finished;
    QVariantMap parameters;
    std::optional<QVariantMap> final;
    QVariantMap errorMessage;   // the last output with "key_error" (the host's own when the process failed)
    bool relaunchAsRoot = false;
    bool asRoot = false;        // the run goes through the privileged helper
    QString bundleFolder;
    QList<QByteArray> temporaries;
    // Keeps the host from being told to stop the same launch twice; startRun() resets it for a
    // relaunch.
    bool stopSent = false;
};

QOQuestion questionOf(const QVariantMap &m)
{
    QOQuestion q;
    q.kind = QOQuestionKind(m.value(QStringLiteral("kind")).toInt());
    q.path = m.value(QStringLiteral("path")).toString();
    q.otherPath = m.value(QStringLiteral("otherPath")).toString();
    q.code = m.value(QStringLiteral("code")).toInt();
    q.text = m.value(QStringLiteral("text")).toString();
    q.allowed = m.value(QStringLiteral("allowed")).toInt();
    return q;
}

// Removes a hidden temporary a run announced. Only names the engines give their temporaries are
// touched: whatever the process said, nothing under a final name goes.
void removeTemporary(const QByteArray &path)
{
    const QByteArray name = QOFileOp::nameOf(path);
    if (QOFileOp::temporaryNameOwner(name) == 0) {
        ZKLog("QOTaskProcessRunner", "removeTemporary", QStringLiteral("not a temporary, left alone: %1").arg(QOFileOp::fromNative(path)));
        return;
    }
    QOFileIO *io = QOFileIO::system().get();
    // O_DIRECTORY makes the open fail when the parent is not a folder, and then nothing is
    // removed.
    QOFd dir(io, io->openat(AT_FDCWD, QOFileOp::parentOf(path).constData(), O_RDONLY | O_DIRECTORY));
    if (dir.valid())
        QOFileOp::removeTree(io, dir.get(), name.constData());
}
} // namespace

struct QOTaskProcessRunner::Private : ZKPluginHostDelegate {
    QOTaskProcessRunner *q = nullptr;
    ZKPluginHost *host = nullptr;
    ZKPluginDelegateProxyPtr proxy;
    // Keyed by the identifier startPlugin() returns, not by the caller's runID. An entry leaves
    // when its process finishes, so a later message for it is ignored.
    QHash<quint64, std::shared_ptr<Run>> runs;
    QThreadPool askers;
    QTimer stopPoll;

    // The first matching key decides how a message is handled, so the order matters: a done
    // dictionary that also holds an error is kept whole as the final one and does not go to
    // errorMessage.
    void plugin(quint64 identifier, const QVariantMap &output) override
    {
        const std::shared_ptr<Run> run = runs.value(identifier);
        if (!run)
            return;
        if (output.contains(kQOTaskProgressKey)) {
            const QVariantMap p = output.value(kQOTaskProgressKey).toMap();
            QOOperationControl &c = *run->control;
            c.totalBytes = p.value(QStringLiteral("totalBytes")).toLongLong();
            c.totalItems = p.value(QStringLiteral("totalItems")).toLongLong();
            c.doneBytes = p.value(QStringLiteral("doneBytes")).toLongLong();
            c.doneItems = p.value(QStringLiteral("doneItems")).toLongLong();
            c.totalsDone = p.value(QStringLiteral("totalsDone")).toBool();
            c.setCurrentPath(p.value(QStringLiteral("path")).toString());
        } else if (output.contains(kQOTaskTemporaryKey)) {
            run->temporaries << output.value(kQOTaskTemporaryKey).toByteArray();
        } else if (output.contains(kQOTaskQuestionKey)) {
            ask(identifier, run, output.value(kQOTaskQuestionKey).toMap());
        } else if (output.value(kZKPluginKey_done).toBool()) {
            run->final = output;
        } else if (output.contains(kZKPluginKey_error)) {
            run->errorMessage = output;
        } else if (output.value(kZKPluginKey_relaunchSUID).toBool()) {
            // Only noted here; the second launch waits for pluginFinished(), when this process's
            // temporaries have been dealt with.
            run->relaunchAsRoot = true;
        }
    }

    void ask(quint64 identifier, const std::shared_ptr<Run> &run, const QVariantMap &question)
    {
        const qint64 id = question.value(QStringLiteral("id")).toLongLong();
        QPointer<QOTaskProcessRunner> self(q);
        // The worker holds the Run by shared pointer, so the control outlives the blocking ask()
        // even if the entry has left the table by then.
        askers.start([self, identifier, run, id, question] {
            const QOAnswer a = run->control->ask(questionOf(question));
            const QVariantMap input{{kQOTaskAnswerKey, QVariantMap{{QStringLiteral("id"), id},
                                                                   {QStringLiteral("response"), int(a.response)},
                                                                   {QStringLiteral("applyToAll"), a.applyToAll},
                                                                   {QStringLiteral("text"), a.text}}}};
            // The table and the host are used on the main thread again. By then the runner may be
            // gone, or the run finished or relaunched under another identifier; the answer is then
            // dropped.
            ZKPerform::onMainThread([self, identifier, input] {
                if (self && self->d->runs.contains(identifier))
                    self->d->host->sendInput(input, identifier);
            });
        });
    }

    void pluginFinished(quint64 identifier) override
    {
        const std::shared_ptr<Run> run = runs.take(identifier);
        if (!run)
            return;
        // The process has ended its work: what it left under a temporary name is debris.
        for (const QByteArray &t : std::as_const(run->temporaries))
            removeTemporary(t);
        run->temporaries.clear();
        // A final dictionary, an error message or a cancel rules out the relaunch. So does asRoot,
        // which startRun() sets, so a request is launched at most twice.
        if (!run->final && run->errorMessage.isEmpty() && run->relaunchAsRoot && !run->asRoot
            && !run->control->isCancelled()) {
            // the same request once more, as root; the caller hears only how that one ended
            run->relaunchAsRoot = false;
            startRun(run, true);
            return;
        }
        // Read before the cancel() below, so that a process that merely died is not reported as
        // stopped by the person.
        const bool stopped = run->control->isCancelled();
        // a question the process asked (or is still handing over) can no longer be answered
        if (!run->final)
            run->control->cancel();
        QVariantMap result;
        if (run->final) {
            result = *run->final;
        } else if (!run->errorMessage.isEmpty() || run->relaunchAsRoot) {
            // a plug-in's failure message carries its parameters; the host's names the cause only
            result = run->errorMessage;
            // The message is empty only when root was asked for and not granted a second launch:
            // this one already ran as root, or the run was cancelled.
            if (result.isEmpty())
                result = {{kKeyError, ZKLocalizedString(QStringLiteral("You don't have permission."))}};
            result.insert(kKeyDone, true);
            result.insert(kKeyPerformedWork, false);
            result.insert(kKeyStoppedByUser, stopped);
            // an end the person did not ask for, and whose cause nothing has shown yet
            if (!stopped && !result.value(kKeyAuthorizationFailed).toBool())
                result.insert(kQORunEndedEarlyKey, true);
        } else {
            // a plug-in that says nothing on success (the attribute setter): the request, done
            result = run->parameters;
            result.remove(kZKPluginKey_bundleURL);
            result.insert(kKeyDone, true);
            result.insert(kKeyPerformedWork, true);
            result.insert(kKeyStoppedByUser, false);
        }
        if (run->finished)
            run->finished(result);
    }

    void startRun(const std::shared_ptr<Run> &run, bool asRoot)
    {
        // A copy, because the bundle URL and the authorization right belong to one launch, while
        // run->parameters serves again for a relaunch and as the result of a silent success.
        QVariantMap params = run->parameters;
        params[kZKPluginKey_bundleURL] = QUrl::fromLocalFile(run->bundleFolder);
        if (asRoot)
            params.insert(kZKPluginKey_authorizationRight, kZKSecurityDefaultRight);
        run->asRoot = asRoot;
        run->stopSent = false;
        const quint64 identifier = host->startPlugin(params, asRoot, proxy);
        runs.insert(identifier, run);
        if (run->control->isCancelled()) {   // kept by the host until the plug-in subscribes
            run->stopSent = true;
            host->stopPlugin(identifier);
        }
    }

    void pollStops()
    {
        // A cancel reaches the host at the next timer tick. Setting stopSent changes the Run and
        // not the table, so the iterators stay valid.
        for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
            if (!it.value()->stopSent && it.value()->control->isCancelled()) {
                it.value()->stopSent = true;
                host->stopPlugin(it.key());
            }
        }
    }
};

// The host is kept as a plain pointer and still used in the destructor, so it must outlive the
// runner.
QOTaskProcessRunner::QOTaskProcessRunner(ZKPluginHost &host, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->host = &host;
    d->proxy = ZKPluginDelegateProxy::delegate(d.get());
    d->askers.setMaxThreadCount(kMaxAskingThreads);
    d->stopPoll.setInterval(kStopPollMs);
    connect(&d->stopPoll, &QTimer::timeout, this, [this] { d->pollStops(); });
}

// The order matters. The proxy is detached first so that the host no longer calls into d, then
// cancelling the controls releases blocked ask() calls; waiting for the pool before that could
// hang on an unanswered question. Runs still in the table do not get their finished callback.
QOTaskProcessRunner::~QOTaskProcessRunner()
{
    d->proxy->clearDelegate();
    for (const std::shared_ptr<Run> &run : std::as_const(d->runs)) {
        run->control->cancel();   // releases questions waiting for an answer
        d->host->stopPlugin(d->runs.key(run));
    }
    d->askers.waitForDone();
}

void QOTaskProcessRunner::start(quint64, const QString &task, const QVariantMap &parameters,
                                std::shared_ptr<QOOperationControl> control, Finished finished)
{
    const ZKPluginSpecPtr spec = d->host->pluginWithIdentifier(task);
    if (!spec) {
        const QVariantMap result{{kKeyError, ZKLocalizedString(QStringLiteral("The operation is not known."))}};
        // An unknown task still gets its one callback, through the main thread like other results.
        ZKPerform::onMainThread([finished, result] { finished(result); });
        return;
    }
    auto run = std::make_shared<Run>();
    run->parameters = parameters;
    // The root choice is read from the caller's parameters below; the key itself must reach
    // neither the plug-in nor the result.
    run->parameters.remove(kQORunAsRootKey);
    run->bundleFolder = spec->bundleFolder();
    run->control = std::move(control);
    run->finished = std::move(finished);
    d->startRun(run, parameters.value(kQORunAsRootKey).toBool());
    if (!d->stopPoll.isActive())
        d->stopPoll.start();
}

// On false the current runner stays in place. The copy plug-in stands for the whole set: the other
// task bundles are not checked here.
bool QOTaskProcessRunner::installForApplication()
{
    ZKPluginHost &host = ZKPluginHost::sharedInstance();
    ZKPluginLoader::sharedInstance();   // fills the shared host's plug-in list
    if (!host.pluginWithIdentifier(kQOTaskCopy) || host.toolPath().isEmpty()) {
        ZKLog("QOTaskProcessRunner", "installForApplication",
              QStringLiteral("task bundles or the task launcher not found; file operations run in this process"));
        return false;
    }
    // the copy engine's bundle: what most runs load
    host.setKeepsWarmLauncher(true, host.pluginWithIdentifier(kQOTaskCopy)->bundleFolder());
    QOFileOperationRuns::setRunner(std::make_shared<QOTaskProcessRunner>(host));
    return true;
}
