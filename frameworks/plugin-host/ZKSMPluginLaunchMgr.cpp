/*
 * Runs a task plug-in as root by starting the privileged helper through pkexec and talking to it
 * over a socket pair. A launch first redirects the bundle path to the privileged folder, then
 * checks that an authorization right, pkexec and the helper are present, and then creates a
 * connection object for the run. That object gives its channel to the host, sends Hello and
 * Launch, and waits for a finish frame, a lost channel or the end of the process. The flag m_done
 * lets the first of these outcomes settle the run, so later ones report nothing more.
 */
#include "ZKSMPluginLaunchMgr.h"
#include "ZKLog.h"
#include "ZKPluginChannel.h"
#include "ZKPluginHost.h"
#include "ZKPluginKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <sys/socket.h>
#include <unistd.h>

// ---- ZKSMHelperConnection ----

ZKSMHelperConnection::ZKSMHelperConnection(ZKPluginHost &host, quint64 identifier)
    : QObject(&host), m_host(&host), m_identifier(identifier), m_process(new QProcess(this))
{
}

ZKSMHelperConnection::~ZKSMHelperConnection()
{
    // Signals are cut first, so that closing the channel or the end of the process cannot call
    // back into an object being destroyed.
    m_process->disconnect(this);
    if (m_channel) {
        m_channel->disconnect(this);
        m_channel->close();   // the helper stops its plug-in and leaves
    }
    if (m_process->state() != QProcess::NotRunning) {
        // pkexec runs as root: it can be neither killed nor waited for here
        ZKLog("ZKSMHelperConnection", "dealloc", QStringLiteral("leaving pkexec (pid %1) to end by itself").arg(m_pid));
        // As a child, the process would be destroyed with this object, and QProcess's destructor
        // kills a running process and waits for it. Without a parent it lives on and deletes
        // itself when pkexec finishes.
        m_process->setParent(nullptr);
        QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
    }
}

ZKSMHelperConnection *ZKSMHelperConnection::connect(ZKPluginHost &host, quint64 identifier, const QStringList &launchStrings,
                                                    const QString &program, const QStringList &arguments)
{
    // The host is the QObject parent, so a connection still alive when the host goes is destroyed
    // with it. A failure inside start() deletes only through deleteLater(), which keeps the
    // returned pointer valid until control is back in the event loop.
    auto *c = new ZKSMHelperConnection(host, identifier);
    c->start(launchStrings, program, arguments);
    return c;
}

void ZKSMHelperConnection::start(const QStringList &launchStrings, const QString &program, const QStringList &arguments)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        fail(QStringLiteral("no connection to the privileged helper could be made"));
        return;
    }
    // One end goes to the child and the other stays here. Both are close-on-exec, so other
    // programs started by the application do not inherit them.
    const int theirs = pair[1];
    m_process->setProgram(program);
    m_process->setArguments(arguments);
    m_process->setStandardInputFile(QProcess::nullDevice());
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->setStandardOutputFile(QProcess::nullDevice());
    // standard input and output become our socket's other end (dup2 clears close-on-exec)
    m_process->setChildProcessModifier([theirs] {
        ::dup2(theirs, STDIN_FILENO);
        ::dup2(theirs, STDOUT_FILENO);
    });
    // Connected before start(), because a failure may be reported while start() is still running.
    // A process that fails to start never emits finished(), so that error needs its own path to
    // fail(); a crash does emit it and is left to processEnded().
    QObject::connect(m_process, &QProcess::finished, this, &ZKSMHelperConnection::processEnded);
    QObject::connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("pkexec could not be started: %1").arg(m_process->errorString()));
    });
    // The child has its own copies of the socket after the fork, so ours is closed right after. If
    // it stayed open, this side would never see end-of-file when the helper goes away.
    m_process->start();
    ::close(theirs);
    m_pid = m_process->processId();
    // A start that failed at once has already been reported by fail(). No channel has taken over
    // our end of the pair yet, so it is closed by hand.
    if (m_done) {
        ::close(pair[0]);
        return;
    }
    m_channel = new ZKPluginChannel(pair[0]);
    QObject::connect(m_channel, &ZKPluginChannel::frameReceived, this, &ZKSMHelperConnection::frame);
    QObject::connect(m_channel, &ZKPluginChannel::closed, this, [this](const QString &reason) {
        // how pkexec ends says more; a helper that keeps running without its channel fails the run
        QTimer::singleShot(kChannelLossGraceMs, this, [this, reason] {
            fail(reason.isEmpty() ? QStringLiteral("the privileged helper closed its connection before finishing")
                                  : QStringLiteral("the connection to the privileged helper failed: %1").arg(reason));
        });
    });
    if (m_host)
        m_host->attachRootChannel(m_identifier, m_channel);
    // Hello goes out before Launch and carries the version; Launch names the run and its
    // arguments. The host was given the channel before either, so replies find it already bound to
    // the run.
    m_channel->send(ZKPluginFrame{ZKPluginOp::Hello, 0, 0, QVariantMap{{kZKPluginFrameVersionKey, QStringLiteral(OMBRIX_PRIVHELPER_VERSION)}}});
    m_channel->send(ZKPluginFrame{ZKPluginOp::Launch, qint64(m_identifier), 0,
                                  QVariantMap{{kZKPluginFrameArgsKey, QVariant(launchStrings)}}});
}

void ZKSMHelperConnection::frame(const ZKPluginFrame &f)
{
    // The helper's Hello proves that pkexec let it start, which processEnded() uses to tell a
    // refusal from a later failure.
    if (f.op == ZKPluginOp::Hello) {
        m_hello = true;
    } else if (f.op == ZKPluginOp::ToolFinished) {
        vendedObject_launchdToolFinished();
    }
}

void ZKSMHelperConnection::vendedObject_launchdToolFinished()
{
    if (m_done)
        return;
    m_done = true;
    if (m_channel)
        m_channel->close();   // the helper leaves when its channel closes; then this goes
}

void ZKSMHelperConnection::processEnded(int exitCode, QProcess::ExitStatus status)
{
    m_ended = true;
    // The outcome was settled earlier and the object stayed only until pkexec ended.
    if (m_done) {
        deleteLater();
        return;
    }
    // These exit codes mean a refusal only while no Hello has come. After it, the same number
    // would be the helper's own exit status, and the run fails in the ordinary way below.
    if (!m_hello && status == QProcess::NormalExit && (exitCode == kPkexecNotAuthorized || exitCode == kPkexecFailed)) {
        m_done = true;
        ZKLog("ZKSMHelperLaucher", "launch", QStringLiteral("pkexec ended with %1: root run %2 not authorized").arg(exitCode).arg(m_identifier));
        if (m_host)
            m_host->pluginAuthorizationFailed(m_identifier, exitCode == kPkexecNotAuthorized
                                                                ? QStringLiteral("The administrator's authorization was refused or cancelled.")
                                                                : QStringLiteral("The administrator's authorization could not be asked for."));
        if (m_channel)
            m_channel->close();
        deleteLater();
        return;
    }
    // what the helper sent before it ended is read first; a run that has not finished then fails
    const QString how = status == QProcess::CrashExit ? QStringLiteral("was killed")
                                                      : QStringLiteral("exited with status %1").arg(exitCode);
    QTimer::singleShot(ZKPluginHost::kConnectionLossGraceMs, this, [this, how] {
        fail(m_hello ? QStringLiteral("the privileged helper %1 before finishing").arg(how)
                     : QStringLiteral("the privileged helper %1 without starting the run").arg(how));
    });
}

void ZKSMHelperConnection::fail(const QString &error)
{
    // Several paths can report the same breakdown, for example a closed channel followed by the
    // end of the process; only the first reaches the host.
    if (m_done)
        return;
    m_done = true;
    if (m_host)
        m_host->failRootRun(m_identifier, error);
    if (m_channel)
        m_channel->close();
    // With pkexec still running, deletion is left to processEnded(), since destroying this object
    // now would detach the process. A process that never started sends no finished(), so it must
    // be deleted here.
    if (m_ended || m_process->state() == QProcess::NotRunning)
        deleteLater();   // else once pkexec has ended
}

// ---- ZKSMHelperLaucher ----

ZKSMHelperLaucher::ZKSMHelperLaucher()
{
    // Only these two folders are searched, not PATH. The result is empty when pkexec is in
    // neither, which installHelper() tests.
    m_pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"), {QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    m_helper = QStringLiteral(OMBRIX_PRIVHELPER_PATH);
}

ZKSMHelperLaucher &ZKSMHelperLaucher::launcher()
{
    static ZKSMHelperLaucher l;
    return l;
}

// Installs nothing: it checks that a root run can be attempted. On false, an empty `why` means
// that no authorization right was given, and a text names the missing program.
bool ZKSMHelperLaucher::installHelper(const QString &authorizationRight, QString *why) const
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    if (authorizationRight.isEmpty()) {
        ZKLog("ZKSMHelperLaucher", "installHelper", QStringLiteral("authorizationRight string was empty"));
        return refuse({});
    }
    if (m_pkexec.isEmpty() || !QFileInfo(m_pkexec).isExecutable())
        return refuse(QStringLiteral("pkexec is not installed; runs as administrator are not available."));
    if (!QFileInfo(m_helper).isExecutable())
        return refuse(QStringLiteral("The privileged helper is not installed (scripts/install-helper installs it)."));
    return true;
}

void ZKSMHelperLaucher::launch(ZKPluginHost &host, const QStringList &launchStrings, const QString &authorizationRight,
                               quint64 identifier)
{
    QString why;
    // The empty reason chooses the route: a missing right is treated as a failed authorization,
    // while a missing pkexec or helper ends the run with its error text.
    if (!installHelper(authorizationRight, &why)) {
        if (why.isEmpty())
            host.pluginAuthorizationFailed(identifier);
        else
            host.failRootRun(identifier, why);
        return;
    }
    ZKSMHelperConnection::connect(host, identifier, launchStrings, m_pkexec, QStringList{m_helper} + m_helperArguments);
}

// ---- ZKSMPluginLaunchMgr ----

ZKSMPluginLaunchMgr::ZKSMPluginLaunchMgr() : m_folder(QStringLiteral(OMBRIX_PRIVILEGED_DIR)) {}

ZKSMPluginLaunchMgr &ZKSMPluginLaunchMgr::launchMgr()
{
    static ZKSMPluginLaunchMgr m;
    return m;
}

QStringList ZKSMPluginLaunchMgr::rebuildArgsWithNewPluginPath(const QStringList &launchStrings) const
{
    QStringList out = launchStrings;
    // The bundle path is the second string; a shorter list has none to replace and is returned as
    // it came.
    if (out.size() < 2)
        return out;
    // Only the last path component is kept. If "Copy" were a listed name, "/home/u/Copy.plugin"
    // would give "Copy.plugin", lose the 7 characters of ".plugin" for the lookup, and become
    // m_folder + "/Copy.plugin".
    const QString name = QFileInfo(out[1]).fileName();
    if (name.endsWith(QLatin1String(".plugin")) && ZKRootTaskPluginNames().contains(name.chopped(7)))
        out[1] = m_folder + QLatin1Char('/') + name;
    else
        ZKLog("ZKSMPluginLaunchMgr", "rebuildArgsWithNewPluginPath", QStringLiteral("couldn't find plugin: %1").arg(out[1]));
    return out;
}

void ZKSMPluginLaunchMgr::launch(ZKPluginHost &host, const QStringList &launchStrings, const QString &authorizationRight,
                                 quint64 identifier)
{
    helperLauncher().launch(host, rebuildArgsWithNewPluginPath(launchStrings), authorizationRight, identifier);
}
