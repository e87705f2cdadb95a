/*
 * Runs plug-ins in task processes and passes messages between them and the application.
 * startPlugin() records a run under a new number and starts a launcher, or leaves that to
 * ZKSMPluginLaunchMgr for a setUID run. An ordinary launcher's process connects, subscribes to its
 * run, asks for the parameters and sends output, which goes to the run's delegate. m_activePlugins
 * holds the live runs and m_bound says which run a channel may speak for. Runs end in
 * activePluginDone(), so delayed callbacks keep the number, look it up again and do nothing once
 * the run is gone.
 */
#include "ZKPluginHost.h"
#include "QOFoundation.h"
#include "ZKException.h"
#include "ZKLog.h"
#include "ZKPluginChannel.h"
#include "ZKRetainUntilDoneMgr.h"
#include "ZKSMPluginLaunchMgr.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <csignal>
#include <cstring>

namespace {

// A static inside the function is built at first use, so a reporter can be installed whatever the
// order of static initialization. It is empty until then, which sendOutput() tests for.
ZKPluginHost::CrashReporter &installedCrashReporter()
{
    static ZKPluginHost::CrashReporter reporter;
    return reporter;
}

QVariantMap disconnectInput()
{
    return {{kZKPluginKey_disconnect, QStringLiteral("YES")}};
}

// The failed start is tested first because launch() reports it with code -1 and NormalExit, which
// would otherwise read as an exit with status -1. A process that ended with code 3 gives "exited
// with status 3"; one killed by signal 9 gives "killed by signal 9 (SIGKILL)".
QString describeEnd(int exitCode, QProcess::ExitStatus status, QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart)
        return QStringLiteral("the task process could not be started");
    // sigabbrev_np() answers null for a number it does not know; the text then has the number
    // alone.
    if (status == QProcess::CrashExit) {
        // QProcess keeps the signal number as the exit code of a crashed process
        const char *name = sigabbrev_np(exitCode);
        return QStringLiteral("the task process was killed by signal %1%2")
            .arg(exitCode)
            .arg(name ? QStringLiteral(" (SIG%1)").arg(QLatin1String(name)) : QString());
    }
    return QStringLiteral("the task process exited with status %1").arg(exitCode);
}

} // namespace

// ---- ZKPluginDelegateProxy ----

std::shared_ptr<ZKPluginDelegateProxy> ZKPluginDelegateProxy::delegate(ZKPluginHostDelegate *delegate)
{
    return std::shared_ptr<ZKPluginDelegateProxy>(new ZKPluginDelegateProxy(delegate));
}

ZKPluginDelegateProxy::~ZKPluginDelegateProxy()
{
    ZKRequireDelegateCleared(m_delegate, "ZKPluginDelegateProxy");
}

// Takes the lock that is held during delivery, so it waits for a delegate call in progress on
// another thread. Once it returns, this proxy makes no further calls to the delegate.
void ZKPluginDelegateProxy::clearDelegate()
{
    QMutexLocker lock(&m_lock);
    m_delegate = nullptr;
}

void ZKPluginDelegateProxy::send_plugin(quint64 identifier, const QVariantMap &output)
{
    // Held across the call, not just the test, so that another thread cannot clear the delegate
    // between the two. Output that comes after clearing is dropped.
    QMutexLocker lock(&m_lock);
    if (m_delegate)
        m_delegate->plugin(identifier, output);
}

void ZKPluginDelegateProxy::send_pluginFinished(quint64 identifier)
{
    QMutexLocker lock(&m_lock);
    if (m_delegate)
        m_delegate->pluginFinished(identifier);
}

// ---- ZKPluginLaunchMgrTask ----

ZKPluginLaunchMgrTask *ZKPluginLaunchMgrTask::launch(const QString &path, const QStringList &args, Ended ended)
{
    auto *t = new ZKPluginLaunchMgrTask;
    t->m_ended = std::move(ended);
    // Keeps the task alive without an owner; tearDownTask() gives this hold up when the process
    // has ended.
    ZKRetainUntilDoneMgr::sharedInstance().retain(t);
    t->m_task.setProgram(path);
    t->m_task.setArguments(args);
    t->m_task.setStandardInputFile(QProcess::nullDevice());
    t->m_task.setProcessChannelMode(QProcess::ForwardedChannels);
    // Both signals are connected before start(), since a failure to start can be reported from
    // within it.
    connect(&t->m_task, &QProcess::finished, t, &ZKPluginLaunchMgrTask::taskDone);
    connect(&t->m_task, &QProcess::errorOccurred, t, [t](QProcess::ProcessError error) {
        // QProcess sends no finished() for a process that failed to start, so this handler has to
        // end the task itself. After a crash finished() does come, and taskDone() deals with it.
        if (error != QProcess::FailedToStart)
            return;
        ZKLog("ZKPluginLaunchMgrTask", "launch",
              QStringLiteral("-> Run task throws: %1").arg(t->m_task.errorString()));
        if (!t->m_done) {
            // Set before the callback runs, so that the end is not reported a second time.
            t->m_done = true;
            if (t->m_ended)
                t->m_ended(-1, QProcess::NormalExit, QProcess::FailedToStart);
            t->tearDownTask();
        }
    });
    t->m_task.start();
    t->m_pid = t->m_task.processId();
    return t;
}

// Starts a launcher before there is a run for it. The two "-" arguments take the places of the run
// number and the bundle path, which handOff() writes to its standard input later; so the input is
// not the null device here, unlike in launch(). No end callback is set yet: a spare that dies
// unused is reported to nobody.
ZKPluginLaunchMgrTask *ZKPluginLaunchMgrTask::launchSpare(const QString &path, const QString &hostConnectionName,
                                                         const QString &preloadBundle)
{
    auto *t = new ZKPluginLaunchMgrTask;
    ZKRetainUntilDoneMgr::sharedInstance().retain(t);
    // setProcessEnvironment() replaces the whole environment, so the additions go into a copy of
    // the application's own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OMBRIX_LAUNCHER_SPARE"), QStringLiteral("1"));
    if (!preloadBundle.isEmpty())
        env.insert(QStringLiteral("OMBRIX_LAUNCHER_PRELOAD"), preloadBundle);
    t->m_task.setProcessEnvironment(env);
    t->m_task.setProgram(path);
    t->m_task.setArguments({QStringLiteral("-"), QStringLiteral("-"), hostConnectionName});
    t->m_task.setProcessChannelMode(QProcess::ForwardedChannels);
    connect(&t->m_task, &QProcess::finished, t, &ZKPluginLaunchMgrTask::taskDone);
    connect(&t->m_task, &QProcess::errorOccurred, t, [t](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart && !t->m_done)
            t->taskDone(-1, QProcess::NormalExit);
    });
    t->m_task.start();
    t->m_pid = t->m_task.processId();
    return t;
}

// Gives the waiting launcher its run as one line: run 42 with bundle /opt/a is sent as "42", a
// tab, "/opt/a" and a newline. Number 0 means there is no run, and the input is closed with
// nothing written. closeWriteChannel() lets data still queued go out before it closes.
void ZKPluginLaunchMgrTask::handOff(quint64 identifier, const QString &bundlePath, Ended ended)
{
    m_ended = std::move(ended);
    if (identifier)
        m_task.write(QByteArray::number(identifier) + '\t' + QFile::encodeName(bundlePath) + '\n');
    m_task.closeWriteChannel();   // with no run given, it ends
}

void ZKPluginLaunchMgrTask::taskDone(int exitCode, QProcess::ExitStatus status)
{
    if (m_done)
        return;
    m_done = true;
    if (m_ended)
        m_ended(exitCode, status, QProcess::UnknownError);
    tearDownTask();
}

void ZKPluginLaunchMgrTask::tearDownTask()
{
    // Drops the callback and whatever it captured. The release comes last because the object may
    // not outlive it.
    m_ended = nullptr;
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}

// ---- ZKPluginHost ----

ZKPluginHost::ZKPluginHost() : m_listener(std::make_unique<ZKPluginListener>())
{
    // A failure is only logged here; startPlugin() later finds the connection name empty and fails
    // each ordinary run.
    if (!m_listener->listen())
        ZKLog("ZKPluginHost", "startConnection", QStringLiteral("serviceConnectionWithName failed"));
    connect(m_listener.get(), &ZKPluginListener::newChannel, this, &ZKPluginHost::acceptChannel);
}

ZKPluginHost::~ZKPluginHost()
{
    // The spare is waiting for a line on its input; closing that lets it end.
    if (m_warmLauncher)
        m_warmLauncher->handOff(0, QString(), nullptr);
}

// Made at the first call, in the thread of that caller, whose event loop then runs its timers and
// slots. It is held by a plain pointer, so no static destructor takes it down at exit.
ZKPluginHost &ZKPluginHost::sharedInstance()
{
    static ZKPluginHost *host = new ZKPluginHost;
    return *host;
}

void ZKPluginHost::setCrashReporter(CrashReporter reporter)
{
    installedCrashReporter() = std::move(reporter);
}

const ZKPluginHost::CrashReporter &ZKPluginHost::crashReporter()
{
    return installedCrashReporter();
}

QString ZKPluginHost::hostConnectionName() const
{
    return m_listener->socketPath();
}

QList<ZKPluginSpecPtr> ZKPluginHost::pluginsOfType(const QString &type) const
{
    QList<ZKPluginSpecPtr> out;
    for (const auto &spec : m_plugins)
        if (spec->type() == type)
            out << spec;
    return out;
}

// The first match in m_plugins wins if two have the same identifier. Callers have to expect null.
ZKPluginSpecPtr ZKPluginHost::pluginWithIdentifier(const QString &identifier) const
{
    for (const auto &spec : m_plugins)
        if (spec->bundleIdentifier() == identifier)
            return spec;
    ZKLog("ZKPluginHost", "pluginWithIdentifier", QStringLiteral("plugin not found: %1").arg(identifier));
    return nullptr;
}

// Builds the map that startPlugin() takes for running one tool. There is no map if the tool
// plug-in is not among the known ones or the path is empty. An empty directory becomes "/", and a
// null right becomes an empty string that is not null.
std::optional<QVariantMap> ZKPluginHost::launchToolParams(const QString &toolPath, const QUrl &directory,
                                                          const QStringList &arguments, const QString &authorizationRight)
{
    const auto spec = sharedInstance().pluginWithIdentifier(kToolPluginIdentifier);
    if (!spec)
        return std::nullopt;
    if (toolPath.isEmpty()) {
        ZKLog("ZKPluginHost", "launchToolParams", QStringLiteral("no tool path"));
        return std::nullopt;
    }
    return QVariantMap{{kZKPluginKey_bundleURL, QUrl::fromLocalFile(spec->bundleFolder())},
                       {kZKPluginKey_toolPath, toolPath},
                       {kZKPluginKey_toolDirectory, directory.isEmpty() ? QUrl::fromLocalFile(QStringLiteral("/")) : directory},
                       {kZKPluginKey_toolArguments, arguments},
                       {kZKPluginKey_authorizationRight, authorizationRight.isNull() ? QString(QLatin1String("")) : authorizationRight}};
}

// Same as launchToolParams(), but for several tools in one run; the entries of paramArray are
// passed on unchecked, even if there are none.
std::optional<QVariantMap> ZKPluginHost::launchMultiToolParams(const QVariantList &paramArray, const QString &authorizationRight)
{
    const auto spec = sharedInstance().pluginWithIdentifier(kToolPluginIdentifier);
    if (!spec)
        return std::nullopt;
    return QVariantMap{{kZKPluginKey_bundleURL, QUrl::fromLocalFile(spec->bundleFolder())},
                       {kZKPluginKey_paramArray, paramArray},
                       {kZKPluginKey_authorizationRight, authorizationRight.isNull() ? QString(QLatin1String("")) : authorizationRight}};
}

// Answers 0 once the run is over or if the number is unknown.
qint64 ZKPluginHost::launcherPid(quint64 identifier) const
{
    const auto record = m_activePlugins.value(identifier);
    return record ? record->launcherPid : 0;
}

// The first candidate that exists and is not a folder wins. For an application in /opt/x/bin that
// is /opt/x/bin/Launchstub, then /opt/x/libexec/ombrix/Launchstub. Only a success is remembered:
// while the launcher is missing, each call searches and logs again.
QString ZKPluginHost::toolPath()
{
    if (!m_toolPath.isEmpty())
        return m_toolPath;
    const QString dir = QCoreApplication::applicationDirPath();
    for (const QString &candidate : {dir + QStringLiteral("/Launchstub"),
                                     dir + QStringLiteral("/../libexec/ombrix/Launchstub")}) {
        const QFileInfo info(candidate);
        if (info.exists() && !info.isDir()) {
            m_toolPath = info.canonicalFilePath();
            return m_toolPath;
        }
    }
    ZKLog("ZKPluginHost", "toolPath", QStringLiteral("toolPath pathForResource failed: Launchstub"));
    return {};
}

// Answers a run number even if the run cannot start; the caller learns of that through the
// delegate. A call from another thread is logged but still carried out.
quint64 ZKPluginHost::startPlugin(const QVariantMap &parameters, bool setUID, const ZKPluginDelegateProxyPtr &delegate)
{
    const quint64 identifier = QOUniqueNumber();
    if (QThread::currentThread() != thread())
        ZKLog("ZKPluginHost", "startPlugin", QStringLiteral("should be called on main thread"));
    auto record = std::make_shared<ZKActivePlugin>();
    record->identifier = identifier;
    record->delegate = delegate;
    record->parameters = parameters;
    // Entered before anything is started, because the end callbacks and the subscription find the
    // run by its number here.
    m_activePlugins.insert(identifier, record);

    // the caller registers the run after this returns: failures are told later
    auto failLater = [this, identifier](const QString &error) {
        QTimer::singleShot(0, this, [this, identifier, error] { failRun(identifier, error); });
    };
    // A missing entry gives an empty URL, which is not a local file, so it is refused by the same
    // test.
    const QUrl bundle = parameters.value(kZKPluginKey_bundleURL).toUrl();
    if (!bundle.isLocalFile()) {
        failLater(QStringLiteral("no task bundle to run"));
        return identifier;
    }
    if (setUID) {
        // Only a real string counts as a right. A number such as 42 would turn into "42" with
        // toString() alone; here it gives a null string.
        const QVariant right = parameters.value(kZKPluginKey_authorizationRight);
        // The third argument is the socket path in an ordinary launch. It is empty here, since a
        // root run is given its channel by attachRootChannel().
        ZKSMPluginLaunchMgr::launchMgr().launch(*this, {QString::number(identifier), bundle.toLocalFile(), QString()},
                                                right.typeId() == QMetaType::QString ? right.toString() : QString(), identifier);
        return identifier;
    }
    const QString tool = toolPath();
    if (tool.isEmpty() || hostConnectionName().isEmpty()) {
        failLater(tool.isEmpty() ? QStringLiteral("the task launcher is missing")
                                 : QStringLiteral("the application cannot be reached by task processes"));
        return identifier;
    }
    // subscribeClient() accepts only a peer with this pid, so it has to be recorded before the
    // process's subscription is handled.
    record->launcherPid = startLauncher(identifier, tool, bundle.toLocalFile())->processId();
    return identifier;
}

// Uses the spare launcher if it is still running, else starts a new one with the run in its
// arguments. Both ways report the end to launcherEnded().
ZKPluginLaunchMgrTask *ZKPluginHost::startLauncher(quint64 identifier, const QString &tool, const QString &bundle)
{
    // The task is kept alive by the retain manager, not by the host, so its end may come after the
    // host is gone.
    QPointer<ZKPluginHost> self(this);
    auto ended = [self, identifier](int code, QProcess::ExitStatus status, QProcess::ProcessError error) {
        if (self)
            self->launcherEnded(identifier, code, status, error);
    };
    ZKPluginLaunchMgrTask *warm = m_warmLauncher;
    // A spare serves one run. With the pointer cleared, activePluginDone() can arrange for the
    // next one.
    m_warmLauncher = nullptr;
    if (warm && warm->isRunning()) {
        warm->handOff(identifier, bundle, std::move(ended));
        return warm;
    }
    if (warm)
        warm->tearDownTask();
    return ZKPluginLaunchMgrTask::launch(tool, {QString::number(identifier), bundle, hostConnectionName()}, std::move(ended));
}

// A spare already running is kept when only the preload bundle changes; the new bundle then counts
// from the next spare on.
void ZKPluginHost::setKeepsWarmLauncher(bool keep, const QString &preloadBundle)
{
    m_keepsWarmLauncher = keep;
    m_preloadBundle = preloadBundle;
    if (keep) {
        startWarmLauncher();
    } else if (m_warmLauncher) {
        // its input closes: it ends without a run
        m_warmLauncher->handOff(0, QString(), nullptr);
        m_warmLauncher = nullptr;
    }
}

// Does nothing if spares are not wanted, if one is running already, or if the launcher or the
// socket is missing. It can therefore be called from a timer without checking first.
void ZKPluginHost::startWarmLauncher()
{
    if (!m_keepsWarmLauncher || (m_warmLauncher && m_warmLauncher->isRunning()) || toolPath().isEmpty() || hostConnectionName().isEmpty())
        return;
    m_warmLauncher = ZKPluginLaunchMgrTask::launchSpare(toolPath(), hostConnectionName(), m_preloadBundle);
}

// Only asks the plug-in to stop. The run stays active, and its delegate goes on getting output,
// until the process unsubscribes or its end is noticed.
void ZKPluginHost::stopPlugin(quint64 identifier)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return;
    if (!record->remoteClient) {
        // sent when the plug-in subscribes
        record->stopRequested = true;
        return;
    }
    sendToRemoteClient(*record, {{kZKPluginKey_stop, QStringLiteral("YES")}});
}

// A false answer for a known run means that the run has been ended: the delegate has had
// pluginFinished before this returns. That includes input sent before the process has its
// connection, so callers have to wait until the plug-in has made itself heard.
bool ZKPluginHost::sendInput(const QVariantMap &input, quint64 identifier)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return false;
    if (sendToRemoteClient(*record, input))
        return true;
    activePluginDone(identifier);
    return false;
}

bool ZKPluginHost::sendToRemoteClient(ZKActivePlugin &record, const QVariantMap &input)
{
    if (!record.remoteClient || !record.remoteClient->isOpen())
        return false;
    ZKPluginFrame frame;
    frame.op = ZKPluginOp::Input;
    frame.run = qint64(record.identifier);
    frame.data = input;
    if (!record.remoteClient->send(frame)) {
        ZKLog("ZKPluginHost", "sendToRemoteClient", QStringLiteral("exception: input to run %1 not sent").arg(record.identifier));
        // Later sends to this run then fail at once. The entry in m_bound stays until
        // channelClosed() removes it.
        record.remoteClient = nullptr;
        return false;
    }
    return true;
}

// Waits kAuthorizationFailedDelayMs before telling the delegate, and looks the run up again then,
// as it may have ended meanwhile. The output is a copy of the run's parameters with the failure
// added, so the delegate also sees what was asked for.
void ZKPluginHost::pluginAuthorizationFailed(quint64 identifier, const QString &error)
{
    QTimer::singleShot(kAuthorizationFailedDelayMs, this, [this, identifier, error] {
        auto record = m_activePlugins.value(identifier);
        if (!record)
            return;
        QVariantMap output = record->parameters;
        output.insert(kZKPluginKey_authorizationFailed, true);
        output.insert(kZKPluginKey_error, error.isEmpty() ? QStringLiteral("The operation needs the administrator's authorization.") : error);
        sendOutput(output, identifier, 0);
        activePluginDone(identifier);
    });
}

// Put off to the event loop, so that a failure found while startPlugin() is still running is not
// told before it has returned the number.
void ZKPluginHost::failRootRun(quint64 identifier, const QString &error)
{
    QTimer::singleShot(0, this, [this, identifier, error] { failRun(identifier, error); });
}

void ZKPluginHost::attachRootChannel(quint64 identifier, ZKPluginChannel *channel)
{
    // Done before the lookup, so that the channel has an owner and its signals are connected even
    // if it is closed right below.
    acceptChannel(channel);
    auto record = m_activePlugins.value(identifier);
    if (!record) {
        channel->close();
        return;
    }
    // made for this run alone: no subscription needs to show whose it is
    m_bound.insert(channel, identifier);
    record->remoteClient = channel;
    // Tells channelClosed() not to fail the run when this channel closes.
    record->rootRun = true;
}

// The channel becomes a child of the host, which is how launcherEnded() finds it even before it
// has subscribed. It belongs to no run yet.
void ZKPluginHost::acceptChannel(ZKPluginChannel *channel)
{
    channel->setParent(this);
    connect(channel, &ZKPluginChannel::frameReceived, this,
            [this, channel](const ZKPluginFrame &f) { channelFrame(channel, f); });
    connect(channel, &ZKPluginChannel::closed, this,
            [this, channel](const QString &reason) { channelClosed(channel, reason); });
}

// Lets a channel act only for the run it is bound to. If it is bound to run 7, output it sends for
// run 8 is logged and dropped, and so is output from a channel that has not subscribed.
void ZKPluginHost::channelFrame(ZKPluginChannel *channel, const ZKPluginFrame &frame)
{
    const auto bound = m_bound.constFind(channel);
    if (frame.op == ZKPluginOp::Subscribe) {
        // A channel that has a run cannot switch to another by subscribing again.
        if (bound == m_bound.constEnd())
            subscribeClient(channel, frame.run);
        return;
    }
    if (frame.op == ZKPluginOp::Hello || frame.op == ZKPluginOp::ToolFinished)
        return;   // the privileged helper's own, for its connection
    const bool ours = bound != m_bound.constEnd() && frame.run == qint64(*bound);
    if (!ours) {
        ZKLog("ZKPluginHost", "channelFrame",
              QStringLiteral("%1 for run %2 from pid %3 dropped: the connection %4")
                  .arg(ZKPluginFrame::opName(frame.op))
                  .arg(frame.run)
                  .arg(channel->peer().pid)
                  .arg(bound == m_bound.constEnd() ? QStringLiteral("has no run")
                                                   : QStringLiteral("belongs to run %1").arg(*bound)));
        if (frame.op == ZKPluginOp::ParamsReq) {
            // the plug-in waits for an answer: none for a run it may not see
            ZKPluginFrame reply{ZKPluginOp::ParamsResp, frame.run, frame.seq, std::nullopt};
            channel->send(reply);
        }
        return;
    }
    // Copied out of the map now, because activePluginDone() below may remove the entry that the
    // iterator points to.
    const quint64 identifier = *bound;
    switch (frame.op) {
    case ZKPluginOp::ParamsReq: {
        // The run can be over while the channel is still bound, after a failed send. The reply
        // then goes out without data, so that the request is still answered.
        auto record = m_activePlugins.value(identifier);
        ZKPluginFrame reply{ZKPluginOp::ParamsResp, frame.run, frame.seq, std::nullopt};
        if (record)
            reply.data = record->parameters;
        channel->send(reply);
        break;
    }
    case ZKPluginOp::Output:
        if (frame.data)
            sendOutput(*frame.data, identifier, channel->peer().pid);
        break;
    // The regular end of a run: the process says it is done, and the delegate is told so without
    // an error.
    case ZKPluginOp::Unsubscribe:
        activePluginDone(identifier);
        break;
    default:
        ZKLog("ZKPluginHost", "channelFrame",
              QStringLiteral("%1 from a task process dropped").arg(ZKPluginFrame::opName(frame.op)));
        break;
    }
}

// Binds a channel to a run if the run is active, has no connection yet and was started as the very
// process at the other end. A refusal is only logged: the channel stays open but unbound, so
// channelFrame() drops what it sends.
void ZKPluginHost::subscribeClient(ZKPluginChannel *channel, qint64 run)
{
    const quint64 identifier = quint64(run);
    // Tested as a signed number first: -1 converted to quint64 would become 18446744073709551615.
    auto record = run > 0 ? m_activePlugins.value(identifier) : nullptr;
    QString refusal;
    if (!record)
        refusal = QStringLiteral("unknown run");
    else if (record->remoteClient)
        refusal = QStringLiteral("the run has its connection");
    else if (record->launcherPid <= 0 || channel->peer().pid != record->launcherPid)
        refusal = QStringLiteral("not the process started for it (pid %1)").arg(record->launcherPid);
    if (!refusal.isEmpty()) {
        ZKLog("ZKPluginHost", "subscribeClient",
              QStringLiteral("subscription to run %1 from pid %2 refused: %3").arg(run).arg(channel->peer().pid).arg(refusal));
        return;
    }
    m_bound.insert(channel, identifier);
    record->remoteClient = channel;
    // Delivers a stop that stopPlugin() could not send yet, and clears the mark so that it goes
    // out once.
    if (record->stopRequested) {
        record->stopRequested = false;
        sendToRemoteClient(*record, {{kZKPluginKey_stop, QStringLiteral("YES")}});
    }
}

// Ordinary output goes to the delegate. A reported exception goes to the log and the crash
// reporter instead, and does not end the run by itself.
void ZKPluginHost::sendOutput(const QVariantMap &output, quint64 identifier, qint64 peerPid)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return;
    if (output.contains(kZKPluginKey_exception)) {
        // The pid entry only has to be present; its value is not used.
        if (!output.contains(kZKPluginKey_pid))
            return;
        // the pid the kernel gave for the connection, not the one written in the message
        const auto exception = output.value(kZKPluginKey_exception).value<ZKCodecException>();
        ZKLog("ZKPluginHost", "sendOutput",
              QStringLiteral("exception in task process %1: %2: %3").arg(peerPid).arg(exception.name, exception.reason));
        if (crashReporter())
            crashReporter()(exception, peerPid);
        return;
    }
    // The local shared pointer keeps the record and its delegate proxy alive even if the delegate
    // ends the run during this call.
    record->delegate->send_plugin(identifier, output);
}

// Tells the delegate the error first and that the run is finished second. The bundle's name leads
// the text, as in "Copy.bundle: no reply". Several events may report the same failure; the first
// removes the run, so the others find no record and do nothing.
void ZKPluginHost::failRun(quint64 identifier, const QString &error)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return;
    const QString bundle = record->parameters.value(kZKPluginKey_bundleURL).toUrl().toLocalFile();
    const QString text = bundle.isEmpty() ? error : QStringLiteral("%1: %2").arg(QFileInfo(bundle).fileName(), error);
    ZKLog("ZKPluginHost", "failRun", QStringLiteral("run %1: %2").arg(identifier).arg(text));
    record->delegate->send_plugin(identifier, {{kZKPluginKey_error, text}});
    activePluginDone(identifier);
}

// A run that ended regularly is no longer in the map, so getting past the lookup means the process
// went too early, even with status 0. If a connection from its pid is still open, subscribed or
// not, the run is left for channelClosed() to fail with the text stored here.
void ZKPluginHost::launcherEnded(quint64 identifier, int exitCode, QProcess::ExitStatus status, QProcess::ProcessError error)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return;
    record->launcherEnded = true;
    record->launcherEnd = describeEnd(exitCode, status, error);
    if (error != QProcess::FailedToStart)
        record->launcherEnd += QStringLiteral(" before finishing");
    // what it sent before it ended is read first: the end of its connection decides then
    for (const ZKPluginChannel *c : findChildren<ZKPluginChannel *>(Qt::FindDirectChildrenOnly))
        if (c->isOpen() && c->peer().pid == record->launcherPid)
            return;
    failRun(identifier, record->launcherEnd);
}

// Decides what a lost connection means for its run. Together with launcherEnded() it covers both
// orders, as the process's exit and the end of its connection can be noticed in either.
void ZKPluginHost::channelClosed(ZKPluginChannel *channel, const QString &reason)
{
    const auto it = m_bound.constFind(channel);
    quint64 identifier = it == m_bound.constEnd() ? 0 : *it;
    m_bound.remove(channel);
    // Deleted later, not now, since this is running inside the channel's own signal.
    channel->deleteLater();
    if (!identifier) {
        // a connection that never subscribed: its run waits for it only once its process ended
        for (const auto &record : std::as_const(m_activePlugins))
            if (record->launcherEnded && record->launcherPid == channel->peer().pid && !record->remoteClient) {
                // failRun() takes the run out of the map being walked, so the loop must not go on
                // after it.
                failRun(record->identifier, record->launcherEnd);
                return;
            }
        return;
    }
    if (!m_activePlugins.contains(identifier))
        return;
    if (m_activePlugins.value(identifier)->rootRun)
        return;   // the helper's connection ends the run when pkexec has ended and says how
    // Looks everything up again because it may run after the grace time. If the process is killed
    // by signal 9, say, its connection may close first; when the exit is noticed within the grace
    // time, launcherEnded() fails the run with "killed by signal 9", and this then finds no
    // record.
    auto lost = [this, identifier, reason] {
        auto record = m_activePlugins.value(identifier);
        if (!record)
            return;
        if (record->launcherEnded)
            failRun(identifier, record->launcherEnd);
        else
            failRun(identifier, reason.isEmpty()
                                    ? QStringLiteral("the task process closed its connection before finishing")
                                    : QStringLiteral("the connection to the task process failed: %1").arg(reason));
    };
    // a peer that broke the protocol is the cause; after a plain hang-up the process's exit
    // status usually follows at once and says more
    if (!reason.isEmpty() || m_activePlugins.value(identifier)->launcherEnded)
        lost();
    else
        QTimer::singleShot(kConnectionLossGraceMs, this, lost);
}

// Ends a run once: a second call for the same number finds no record.
void ZKPluginHost::activePluginDone(quint64 identifier)
{
    auto record = m_activePlugins.value(identifier);
    if (!record)
        return;
    if (record->remoteClient) {
        // Sent while the channel is still attached. After the binding is removed, frames still
        // arriving from the process are dropped by channelFrame().
        sendToRemoteClient(*record, disconnectInput());
        m_bound.remove(record->remoteClient.data());
        record->remoteClient = nullptr;
    }
    // The record is still in the map during this call, so launcherPid() answers for the run if the
    // delegate asks.
    record->delegate->send_pluginFinished(identifier);
    m_activePlugins.remove(identifier);
    // the next launcher sets itself up once this run is over, not while it works
    if (m_keepsWarmLauncher && !m_warmLauncher)
        QTimer::singleShot(0, this, &ZKPluginHost::startWarmLauncher);
}
