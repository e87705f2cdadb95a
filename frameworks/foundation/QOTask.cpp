/*
 * Runs a command-line tool to its end with a blocking QProcess and turns the outcome into a
 * status, output text and error text. Both entry points go through run(): launchSync calls it on
 * the caller's thread and packs a dictionary, while launchAsync calls it on a pool thread and
 * queues the completion to the context's thread.
 */
#include "QOTask.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>
#include <QThreadPool>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace {
struct Outcome {
    int status = kQOTaskLaunchFailed;
    QByteArray out, err;
    QString reason;   // start failure, signal or timeout
};

Outcome run(const QString &path, const QStringList &arguments, const QString &input, const QString &directory, int timeoutMsec)
{
    Outcome o;
    QProcess p;
    p.setProgram(path);
    p.setArguments(arguments);
    if (!directory.isEmpty())
        p.setWorkingDirectory(directory);
    p.start(QIODevice::ReadWrite);
    if (!p.waitForStarted(-1)) {
        // The status is still the default kQOTaskLaunchFailed here, so only the reason has to be
        // filled in.
        o.reason = p.errorString();
        return o;
    }
    const QByteArray data = input.toUtf8();
    if (!data.isEmpty())
        p.write(data);
    p.closeWriteChannel();

    // QProcess reads both streams as they arrive while we wait, so neither can fill up and block.
    if (!p.waitForFinished(timeoutMsec < 0 ? -1 : timeoutMsec)) {
        // waitForFinished also answers false when the process has already ended. Only one that is
        // still running has timed out; otherwise the normal path below collects the result.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            // The second wait lets the killed process end, so that what it wrote before is there
            // to read.
            p.waitForFinished(-1);
            o.out = p.readAllStandardOutput();
            o.err = p.readAllStandardError();
            o.status = kQOTaskTimedOut;
            o.reason = QStringLiteral("%1 did not finish within %2 s and was stopped").arg(path).arg(timeoutMsec / 1000.0);
            return o;
        }
    }
    o.out = p.readAllStandardOutput();
    o.err = p.readAllStandardError();
    if (p.exitStatus() == QProcess::CrashExit) {
        // QProcess does not give the signal; the exit code holds it on Linux after a crash exit.
        const int sig = p.exitCode() > 0 ? p.exitCode() : SIGKILL;
        // Signal 15 gives 143, for example.
        o.status = 128 + sig;
        o.reason = QStringLiteral("%1 was terminated by signal %2 (%3)").arg(path).arg(sig).arg(QString::fromLocal8Bit(strsignal(sig)));
    } else {
        o.status = p.exitCode();
    }
    return o;
}

QString text(const QByteArray &b)
{
    // Empty bytes become a null string, which the completion relies on to tell an empty stream.
    return b.isEmpty() ? QString() : QString::fromUtf8(b);
}

QString errorText(const Outcome &o)
{
    // The tool's own words come first and the reason follows on a new line.
    QString e = text(o.err);
    if (!o.reason.isEmpty())
        e = e.isEmpty() ? o.reason : e + QLatin1Char('\n') + o.reason;
    return e;
}
} // namespace

QVariantMap QOTask::launchSync(const QString &path, const QStringList &arguments, const QString &input,
                               const QString &directory, int timeoutMsec)
{
    const Outcome o = run(path, arguments, input, directory, timeoutMsec);
    QVariantMap result{{kQOTaskStatus, o.status}};
    if (!o.out.isEmpty())
        result.insert(kQOTaskOutput, text(o.out));
    const QString e = errorText(o);
    if (!e.isEmpty())
        result.insert(kQOTaskError, e);
    return result;
}

void QOTask::launchAsync(const QString &path, const QStringList &arguments, const QString &input,
                         const QString &directory, QObject *context, Completion completion)
{
    QPointer<QObject> target = context ? context : QCoreApplication::instance();
    const bool hadContext = context != nullptr;
    QThreadPool::globalInstance()->start([=] {
        // With -1 there is no time limit, so a tool that hangs keeps its pool thread.
        const Outcome o = run(path, arguments, input, directory, -1);
        if (!target)
            return;
        const QString out = text(o.out), err = errorText(o);
        QMetaObject::invokeMethod(target.data(), [=] {
            if (hadContext && !target)
                return;
            completion(o.status, out, err);
        }, Qt::QueuedConnection);
    });
}
