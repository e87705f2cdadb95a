/*
 * Wraps one QProcess and turns its signals into delegate calls. task() connects the signals and
 * runTool() starts the process; output is decoded into m_outputCache and handed on by a zero
 * timer, while errors go straight to the delegate. An exit arrives through taskDidTerminate(), a
 * failed start through taskFailedToStart(), and both end in finish(), which reports once. The
 * owner has to keep an event loop running for these reports to come.
 */
#include "ZKPluginTask.h"
#include "ZKException.h"
#include "ZKLog.h"

#include <QTimer>

std::unique_ptr<ZKPluginTask> ZKPluginTask::task(ZKPluginTaskDelegateProtocol *delegate)
{
    std::unique_ptr<ZKPluginTask> t(new ZKPluginTask);
    t->m_delegate = delegate;
    connect(&t->m_task, &QProcess::readyReadStandardOutput, t.get(), &ZKPluginTask::taskOutputAvailable);
    connect(&t->m_task, &QProcess::readyReadStandardError, t.get(), &ZKPluginTask::taskErrorsAvailable);
    connect(&t->m_task, &QProcess::finished, t.get(), &ZKPluginTask::taskDidTerminate);
    // Only FailedToStart is handled here: after a crash QProcess also emits finished, and
    // taskDidTerminate() reports that end.
    connect(&t->m_task, &QProcess::errorOccurred, t.get(), [task = t.get()](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            task->taskFailedToStart();
    });
    return t;
}

ZKPluginTask::~ZKPluginTask()
{
    // The signals are cut first, so the kill and the wait below cannot call back into an object
    // being destroyed.
    m_task.disconnect(this);
    if (m_task.state() != QProcess::NotRunning) {
        m_task.kill();
        m_task.waitForFinished();
    }
    ZKRequireDelegateCleared(m_delegate, "ZKPluginTask", "Must call clearDelegate!");
}

void ZKPluginTask::runTool(const QString &toolPath, const QString &directory, const QStringList &arguments)
{
    if (toolPath.isEmpty()) {
        ZKLog("ZKPluginTask", "runTool", QStringLiteral("toolPath is nil"));
        taskFailedToStart();
        return;
    }
    if (!directory.isEmpty())
        m_task.setWorkingDirectory(directory);
    m_task.setProgram(toolPath);
    m_task.setArguments(arguments);
    m_task.start(QIODevice::ReadWrite | QIODevice::Unbuffered);
}

void ZKPluginTask::writeString(const QString &text)
{
    writeData(text.toUtf8());
}

void ZKPluginTask::writeBytes(const char *bytes, qint64 length)
{
    if (bytes && length > 0)
        m_task.write(bytes, length);
}

void ZKPluginTask::writeData(const QByteArray &data)
{
    writeBytes(data.constData(), data.size());
}

void ZKPluginTask::closeFile()
{
    // The channel closes once pending data is written; a filter such as cat ends only when it sees
    // this end of input.
    m_task.closeWriteChannel();
}

bool ZKPluginTask::isRunning() const
{
    return m_task.state() != QProcess::NotRunning;
}

void ZKPluginTask::stopTask()
{
    if (isRunning())
        m_task.terminate();
}

void ZKPluginTask::taskOutputAvailable()
{
    const QByteArray data = m_task.readAllStandardOutput();
    if (data.isEmpty())
        return;
    // The decoder keeps an incomplete sequence between calls: C3 and A9 read separately give
    // nothing at first and then one character.
    m_outputCache += m_outputDecoder.decode(data);
    if (m_outputCache.isEmpty() || m_delayedOutputProcessing)
        return;
    // everything read within this pass goes on as one chunk at the next
    m_delayedOutputProcessing = true;
    QTimer::singleShot(0, this, &ZKPluginTask::processOutputAfterDelay);
}

void ZKPluginTask::processOutputAfterDelay()
{
    m_delayedOutputProcessing = false;
    sendOutputToDelegate();
}

void ZKPluginTask::sendOutputToDelegate()
{
    if (m_outputCache.isEmpty())
        return;
    // The cache is emptied before the call, so text that arrives during the callback starts a new
    // chunk and nothing is sent twice.
    const QString chunk = std::exchange(m_outputCache, QString());
    if (m_delegate)
        m_delegate->delegate_handleTask_output(this, chunk);
}

void ZKPluginTask::taskErrorsAvailable()
{
    sendErrorsToDelegate(m_errorDecoder.decode(m_task.readAllStandardError()));
}

void ZKPluginTask::sendErrorsToDelegate(const QString &text)
{
    if (!text.isEmpty() && m_delegate)
        m_delegate->delegate_handleTask_errors(this, text);
}

void ZKPluginTask::taskDidTerminate(int exitCode, QProcess::ExitStatus status)
{
    // QProcess has read what was left in both pipes before it tells of the exit
    taskOutputAvailable();
    taskErrorsAvailable();
    // After a crash exitCode holds the signal number, so SIGKILL (9) gives 137.
    m_exitStatus = status == QProcess::NormalExit ? exitCode : 128 + exitCode;
    finish(status == QProcess::NormalExit && exitCode == 0);
}

void ZKPluginTask::taskFailedToStart()
{
    // An empty path leaves runTool() before setProgram(), so program() is still empty here.
    const QString why = m_task.program().isEmpty()
                            ? QStringLiteral("no tool to run")
                            : QStringLiteral("cannot start %1: %2").arg(m_task.program(), m_task.errorString());
    ZKLog("ZKPluginTask", "runTool", QStringLiteral("Run process throws: %1").arg(why));
    // reported from the event loop, never from inside runTool()
    QTimer::singleShot(0, this, [this, why] {
        sendErrorsToDelegate(why);
        finish(false);
    });
}

void ZKPluginTask::finish(bool success)
{
    if (m_finished)
        return;
    m_finished = true;
    // Sends the rest ahead of the finished report; a timer still pending then finds the cache
    // empty and does nothing.
    sendOutputToDelegate();
    if (m_delegate)
        m_delegate->delegate_handleTask_finished(this, success);
}
