/*
 * Runs one work function on a worker thread while the main thread does all the talking to the
 * host. The worker and the main thread share m_control, which holds the counters, the cancel
 * request and the answers to questions. Questions, temporaries and the result are passed to the
 * main thread as queued calls, and a timer there sends progress. The run ends in workDone, which
 * sends the final message and then completes the plugin.
 */
#include "QOEngineTaskPlugin.h"

#include "QOFileOperationKeys.h"
#include "QOTaskWork.h"
#include "ZKPluginKeys.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
// A temporary is announced before anything is written into it, even when the process dies at
// once afterwards: the output has left the process when this returns.
constexpr int kAnnounceFlushMs = 5000;

QVariantMap progressOutput(const QOOperationControl &control)
{
    // The counters are read one by one while the worker runs, so a snapshot can mix slightly
    // different moments.
    return {{QStringLiteral("totalBytes"), qint64(control.totalBytes.load())},
            {QStringLiteral("totalItems"), qint64(control.totalItems.load())},
            {QStringLiteral("doneBytes"), qint64(control.doneBytes.load())},
            {QStringLiteral("doneItems"), qint64(control.doneItems.load())},
            {QStringLiteral("totalsDone"), control.totalsKnown()},
            {QStringLiteral("path"), control.currentPath()}};
}
} // namespace

QOEngineTaskPlugin::QOEngineTaskPlugin(Work work) : m_work(std::move(work)), m_control(std::make_shared<QOOperationControl>())
{
}

QOEngineTaskPlugin::~QOEngineTaskPlugin()
{
    *m_alive = false;
    if (m_thread) {
        // The worker may be handing something to this thread: keep serving it until it ends.
        m_control->cancel();
        // A plain wait would deadlock with a worker blocked in the temporary handler, which needs
        // this thread's event loop. Calls served here find *alive false and send nothing.
        while (!m_thread->wait(20))
            QCoreApplication::processEvents();
    }
}

void QOEngineTaskPlugin::start()
{
    const QVariantMap params = parameters();
    // A missing key would read as 0, so its presence is tested before the value is taken as a
    // response.
    if (params.contains(kQOConflictResponseKey))
        m_control->setAutoResponse(QOQuestionKind::Conflict, QOResponse(params.value(kQOConflictResponseKey).toInt()));
    // Item errors answered without a question: skip the item or stop; nothing else is taken.
    const int errors = params.value(kZKFOPluginErrorsAutoResponse).toInt();
    if (errors == QOResponseSkip || errors == QOResponseAbort)
        m_control->setAutoResponse(QOQuestionKind::Error, QOResponse(errors));
    // The calls are bound to the application object and can outlive this plugin, so each checks
    // the shared alive flag before touching this.
    QObject *mainThread = QCoreApplication::instance();
    const std::shared_ptr<std::atomic<bool>> alive = m_alive;
    // Only posts the question; the host's reply comes back through processInputFromHost with the
    // same id.
    m_control->setAskHandler([this, mainThread, alive](quint64 id, const QOQuestion &q) {
        const QVariantMap question{{QStringLiteral("id"), qint64(id)}, {QStringLiteral("kind"), int(q.kind)},
                                   {QStringLiteral("path"), q.path}, {QStringLiteral("otherPath"), q.otherPath},
                                   {QStringLiteral("code"), q.code}, {QStringLiteral("text"), q.text},
                                   {QStringLiteral("allowed"), q.allowed}};
        QMetaObject::invokeMethod(mainThread, [this, question, alive] {
            if (!*alive)
                return;
            // Progress goes first, so the host has current counts when the question arrives.
            sendProgress();
            sendOutput({{kQOTaskQuestionKey, question}});
        }, Qt::QueuedConnection);
    });
    // The blocking call holds the worker until the path is sent and flushed, for at most 5000 ms.
    // It must come from the worker: made on the main thread, it would deadlock.
    m_control->setTemporaryHandler([this, mainThread, alive](const QByteArray &path) {
        QMetaObject::invokeMethod(mainThread, [this, path, alive] {
            if (!*alive)
                return;
            sendOutput({{kQOTaskTemporaryKey, path}});
            if (client())
                client()->flush(kAnnounceFlushMs);
        }, Qt::BlockingQueuedConnection);
    });
    m_progress = std::make_unique<QTimer>();
    m_progress->setInterval(kProgressIntervalMs);
    QObject::connect(m_progress.get(), &QTimer::timeout, [this] { sendProgress(); });
    m_progress->start();
    m_thread.reset(QThread::create([this, params, mainThread, alive] {
        QVariantMap result;
        // An exception leaving the thread would end the process; as an error result it takes the
        // normal path through workDone.
        try {
            result = m_work(params, m_control);
        } catch (const std::exception &e) {
            result = {{kZKPluginKey_error, QString::fromLocal8Bit(e.what())}};
        }
        // Queued, not blocking: workDone waits for this thread to end, so a blocking call would
        // deadlock.
        QMetaObject::invokeMethod(mainThread, [this, result, alive] {
            if (*alive)
                guarded([&] { workDone(result); });
        }, Qt::QueuedConnection);
    }));
    m_thread->start();
}

void QOEngineTaskPlugin::sendProgress()
{
    const QVariantMap now = progressOutput(*m_control);
    // An unchanged snapshot is not sent again, so an idle timer tick costs no output.
    if (now == m_lastProgress)
        return;
    m_lastProgress = now;
    sendOutput({{kQOTaskProgressKey, now}});
}

void QOEngineTaskPlugin::workDone(const QVariantMap &result)
{
    if (m_thread)
        m_thread->wait();
    if (m_progress) {
        m_progress->stop();
        // Sends the last counts, which the timer may have missed, before the final message.
        sendProgress();
    }
    stoppedByUser = result.value(kZKPluginKey_stoppedByUser).toBool();
    performedWork = result.value(kZKPluginKey_performedWork).toBool();
    QVariantMap final = result;
    final[kZKPluginKey_done] = true;
    sendOutput(final);
    pluginCompleted();
}

void QOEngineTaskPlugin::processInputFromHost(const QVariantMap &input)
{
    // Stop wins: an answer in the same input is ignored.
    if (input.contains(kZKPluginKey_stop)) {
        m_control->cancel();
        return;
    }
    const QVariantMap a = input.value(kQOTaskAnswerKey).toMap();
    if (a.isEmpty())
        return;
    QOAnswer answer;
    answer.response = QOResponse(a.value(QStringLiteral("response")).toInt());
    answer.applyToAll = a.value(QStringLiteral("applyToAll")).toBool();
    answer.text = a.value(QStringLiteral("text")).toString();
    // The id pairs the answer with the question that was sent out under it.
    m_control->answer(a.value(QStringLiteral("id")).toULongLong(), answer);
}
