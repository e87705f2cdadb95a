/*
 * Starts an external mount command for a network address and turns its end into one mountFinished
 * signal, with a failure report first when it did not succeed. The reporter and the program name
 * are process-wide, so setting them affects mounts that end or start later. An address refused up
 * front gets its report and signal before mountVolumeWithURL returns; otherwise the result comes
 * through the QProcess signals.
 */
#include "ZKVolumeMountMgr.h"

#include <QDebug>
#include <QProcess>

namespace {
ZKVolumeMountMgr::FailureReporter &failureReporter()
{
    static ZKVolumeMountMgr::FailureReporter reporter;
    return reporter;
}

QString &mountProgram()
{
    static QString program;
    return program;
}
} // namespace

void ZKVolumeMountMgr::setFailureReporter(FailureReporter reporter)
{
    failureReporter() = std::move(reporter);
}

void ZKVolumeMountMgr::setMountProgram(const QString &program)
{
    mountProgram() = program;
}

void ZKVolumeMountMgr::reportFailure(const QString &url, const QString &message)
{
    if (failureReporter())
        failureReporter()(url, message);
    else
        qWarning().noquote() << "Could not mount" << url << ":" << message;
}

QUrl ZKVolumeMountMgr::urlWithoutPassword(const QUrl &url)
{
    QUrl stripped = url;
    stripped.setPassword(QString());
    return stripped;
}

bool ZKVolumeMountMgr::mountVolumeWithURL(const QUrl &url)
{
    // Stripped before the checks, so that the reports and signals below carry no password either.
    const QUrl address = urlWithoutPassword(url);
    const QString shown = address.toString();
    if (!url.isValid() || url.scheme().isEmpty() || url.isLocalFile() || url.host().isEmpty()) {
        reportFailure(shown, tr("This address cannot be mounted."));
        Q_EMIT mountFinished(shown, false);
        return false;
    }
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    connect(process, &QProcess::finished, this, [this, process, shown](int exitCode, QProcess::ExitStatus status) {
        // Deferred, because the process is the sender of the signal being handled.
        process->deleteLater();
        const bool ok = status == QProcess::NormalExit && exitCode == 0;
        if (!ok) {
            QString message = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
            if (message.isEmpty())
                message = tr("The volume could not be mounted.");
            reportFailure(shown, message);
        }
        Q_EMIT mountFinished(shown, ok);
    });
    // QProcess emits no finished signal when the program fails to start, so that case is ended
    // here. A crash also emits finished, and returning for it avoids a second report and signal.
    connect(process, &QProcess::errorOccurred, this, [this, process, shown](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        reportFailure(shown, tr("The program that mounts volumes (gio) could not be started."));
        Q_EMIT mountFinished(shown, false);
    });
    const QString program = mountProgram().isEmpty() ? QStringLiteral("gio") : mountProgram();
    // "--": an address is never read as an option.
    process->start(program, {QStringLiteral("mount"), QStringLiteral("--"), address.toString(QUrl::FullyEncoded)});
    process->closeWriteChannel();   // no password can be asked for
    return true;
}
