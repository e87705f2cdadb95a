#pragma once
// The application's side of task-plug-in runs. Every run gets a number (one space with the
// file-operation managers' runs), a record in the run table and a Launchstub process started
// with three arguments: the run number, the bundle's path and the host's socket path.
//
// The host listens on a socket of its own (ZKPluginListener). A connection counts for a run only
// after its first SUBSCRIBE, and only when it comes from the very process started for that run;
// from then on, frames naming any other run are dropped and logged. The run's delegate hears its
// outputs (`plugin`) and then `pluginFinished`; an output holding "key_exception" goes to the
// crash reporter instead. A run ends in this order: "key_disconnect" to the plug-in, then the
// delegate's `pluginFinished`.
//
// A run also ends, with an output {"key_error": …} first, when its process exits or its
// connection closes before UNSUBSCRIBE, when the launcher cannot be started, or when the
// parameters name no bundle. A stop asked for before the plug-in subscribed is sent when it
// does. A root run goes to the privileged helper (ZKSMPluginLaunchMgr): its channel is bound to
// the run from the start; a refused authorization gives the delegate, 0.1 s later, the
// parameters with "key_authorizationFailed" and "key_error", and the run ends.

#include "ZKPluginKeys.h"
#include "ZKPluginSpec.h"
#include "ZKValueCodec.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QVariantMap>
#include <functional>
#include <memory>

class ZKPluginChannel;
class ZKPluginListener;
struct ZKPluginFrame;


class ZKPluginHostDelegate {
public:
    virtual ~ZKPluginHostDelegate() = default;
    virtual void plugin(quint64 identifier, const QVariantMap &output) = 0;
    virtual void pluginFinished(quint64 identifier) = 0;
};

// Lets a run outlive whoever started it: the runs hold the proxy, the proxy does not own the
// delegate. Its owner clears it before letting it go; after that, calls are dropped.
class ZKPluginDelegateProxy {
public:
    static std::shared_ptr<ZKPluginDelegateProxy> delegate(ZKPluginHostDelegate *delegate);
    ~ZKPluginDelegateProxy();
    void clearDelegate();
    void send_plugin(quint64 identifier, const QVariantMap &output);
    void send_pluginFinished(quint64 identifier);

private:
    explicit ZKPluginDelegateProxy(ZKPluginHostDelegate *d) : m_delegate(d) {}
    QRecursiveMutex m_lock;
    ZKPluginHostDelegate *m_delegate;
};
using ZKPluginDelegateProxyPtr = std::shared_ptr<ZKPluginDelegateProxy>;

// One launcher process, kept until it ends. Standard input is /dev/null; output and errors are
// the application's.
class ZKPluginLaunchMgrTask : public QObject {
    Q_OBJECT
public:
    using Ended = std::function<void(int exitCode, QProcess::ExitStatus status, QProcess::ProcessError error)>;
    // The process has started (or failed to start) when this returns; `ended` comes once.
    static ZKPluginLaunchMgrTask *launch(const QString &path, const QStringList &args, Ended ended);
    // A warm launcher: set up ahead of need, it waits on its standard input for the run it is
    // given with handOff(); it loads `preloadBundle`'s libraries meanwhile.
    static ZKPluginLaunchMgrTask *launchSpare(const QString &path, const QString &hostConnectionName,
                                              const QString &preloadBundle);
    bool isRunning() const { return !m_done && m_task.state() != QProcess::NotRunning; }
    // Gives a warm launcher its run; `ended` comes once, as for launch().
    void handOff(quint64 identifier, const QString &bundlePath, Ended ended);
    qint64 processId() const { return m_pid; }
    void tearDownTask();

private:
    ZKPluginLaunchMgrTask() = default;
    void taskDone(int exitCode, QProcess::ExitStatus status);
    QProcess m_task;
    qint64 m_pid = 0;
    Ended m_ended;
    bool m_done = false;
};

class ZKActivePlugin {
public:
    quint64 identifier = 0;
    ZKPluginDelegateProxyPtr delegate;
    QVariantMap parameters;
    QPointer<ZKPluginChannel> remoteClient;   // the bound connection, from SUBSCRIBE until the end
    qint64 launcherPid = 0;                   // the only process that may subscribe
    bool stopRequested = false;               // kept until the plug-in subscribes
    bool launcherEnded = false;
    QString launcherEnd;                      // how the process ended, for the error text
    bool rootRun = false;                     // served by the privileged helper
};

class ZKPluginHost : public QObject {
    Q_OBJECT
public:
    ZKPluginHost();
    ~ZKPluginHost() override;
    static ZKPluginHost &sharedInstance();

    // The run's number. The parameters must hold "key_bundleURL"; `setUID` asks for a root run.
    quint64 startPlugin(const QVariantMap &parameters, bool setUID, const ZKPluginDelegateProxyPtr &delegate);
    void stopPlugin(quint64 identifier);
    bool sendInput(const QVariantMap &input, quint64 identifier);
    void pluginAuthorizationFailed(quint64 identifier, const QString &error = {});
    // The channel to the privileged helper serving a root run; the host owns it from now on.
    void attachRootChannel(quint64 identifier, ZKPluginChannel *channel);
    // Ends a root run with {"key_error": error}, unless it has ended already; told later, as
    // the caller registers the run after startPlugin() returns.
    void failRootRun(quint64 identifier, const QString &error);

    // The plug-in bundles the loader found, built-in ones first.
    const QList<ZKPluginSpecPtr> &plugins() const { return m_plugins; }
    void setPlugins(const QList<ZKPluginSpecPtr> &plugins) { m_plugins = plugins; }
    QList<ZKPluginSpecPtr> pluginsOfType(const QString &type) const;
    QList<ZKPluginSpecPtr> menuPlugins() const { return pluginsOfType(kZKMenuPluginType); }
    QList<ZKPluginSpecPtr> taskPlugins() const { return pluginsOfType(kZKTaskPluginType); }
    QList<ZKPluginSpecPtr> modulePlugins() const { return pluginsOfType(kZKModulePluginType); }
    // The first spec with that identifier; null (logged) when none has it.
    ZKPluginSpecPtr pluginWithIdentifier(const QString &identifier) const;

    // Parameters for the tool-running plug-in of the shared host's list (nullopt without it, or
    // without a tool): no directory runs in "/", no arguments is an empty list, no right is "".
    static std::optional<QVariantMap> launchToolParams(const QString &toolPath, const QUrl &directory,
                                                       const QStringList &arguments, const QString &authorizationRight);
    static std::optional<QVariantMap> launchMultiToolParams(const QVariantList &paramArray, const QString &authorizationRight);
    static inline const QString kToolPluginIdentifier = QStringLiteral("com.velnor.Ombrix.VelnorTaskPlugin");

    bool isActive(quint64 identifier) const { return m_activePlugins.contains(identifier); }
    qsizetype activeCount() const { return m_activePlugins.size(); }
    // The process started for a run (0 when none is).
    qint64 launcherPid(quint64 identifier) const;
    // The socket path handed to the launcher; empty when the host could not listen.
    QString hostConnectionName() const;

    // The launcher: found beside the application or under <prefix>/libexec/ombrix on first use.
    QString toolPath();
    void setToolPath(const QString &path) { m_toolPath = path; }
    // Keeps one launcher started ahead of need, so that a run does not wait for a process to
    // set itself up; it loads the libraries of `preloadBundle` (when given) while it waits.
    void setKeepsWarmLauncher(bool keep, const QString &preloadBundle = {});
    qint64 warmLauncherPid() const { return m_warmLauncher ? m_warmLauncher->processId() : 0; }

    // Shows an exception raised in a task process; the application installs it.
    using CrashReporter = std::function<void(const ZKCodecException &exception, qint64 pid)>;
    static void setCrashReporter(CrashReporter reporter);
    static const CrashReporter &crashReporter();

    static constexpr int kAuthorizationFailedDelayMs = 100;
    // After a connection is lost, how long to wait for its process's exit status.
    static constexpr int kConnectionLossGraceMs = 250;

private:
    void acceptChannel(ZKPluginChannel *channel);
    void channelFrame(ZKPluginChannel *channel, const ZKPluginFrame &frame);
    void channelClosed(ZKPluginChannel *channel, const QString &reason);
    void launcherEnded(quint64 identifier, int exitCode, QProcess::ExitStatus status, QProcess::ProcessError error);
    void subscribeClient(ZKPluginChannel *channel, qint64 identifier);
    void sendOutput(const QVariantMap &output, quint64 identifier, qint64 peerPid);
    void failRun(quint64 identifier, const QString &error);
    void activePluginDone(quint64 identifier);
    bool sendToRemoteClient(ZKActivePlugin &record, const QVariantMap &input);
    ZKPluginLaunchMgrTask *startLauncher(quint64 identifier, const QString &tool, const QString &bundle);
    void startWarmLauncher();

    QList<ZKPluginSpecPtr> m_plugins;
    std::unique_ptr<ZKPluginListener> m_listener;
    QHash<quint64, std::shared_ptr<ZKActivePlugin>> m_activePlugins;
    QHash<ZKPluginChannel *, quint64> m_bound;
    QString m_toolPath;
    bool m_keepsWarmLauncher = false;
    QString m_preloadBundle;
    QPointer<ZKPluginLaunchMgrTask> m_warmLauncher;
};
