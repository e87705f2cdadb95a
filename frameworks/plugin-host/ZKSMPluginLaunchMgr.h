#pragma once
// Root runs. A task plug-in that must run as root runs inside the privileged helper (Privhelper,
// installed root-owned by scripts/install-helper), started for the one run through pkexec, which
// asks polkit for the administrator's authorization (answered from its cache for a while after a
// first "yes"). The application stages nothing: the helper loads only the bundles installed in
// its own root-owned folder, so the run's bundle path is mapped there by the bundle's name.
//
// The helper's standard input and output are one end of a socket pair (a pipe carries no peer
// credentials); over it travel the plug-in frames: HELLO with the build version both ways, LAUNCH
// [run number, bundle path, ""], then the run's own frames and at last TOOL_FINISHED.
//
// pkexec ending with 126 or 127 before the helper's HELLO means the authorization was refused or
// dismissed: the run ends through the host's authorization-failure path. Any other end of pkexec
// or the helper before the run finished, or a helper that is not installed, ends the run with
// "key_error".

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "ZKPluginChannel.h"
class ZKPluginHost;
struct ZKPluginFrame;

// The polkit action of the helper; the right file-operation runs ask for.
inline const QString kZKSecurityDefaultRight = QStringLiteral("com.velnor.Ombrix.Privhelper");

// One root run: the pkexec process and the channel to the helper inside it. It deletes itself
// once pkexec has ended.
class ZKSMHelperConnection : public QObject {
    Q_OBJECT
public:
    static ZKSMHelperConnection *connect(ZKPluginHost &host, quint64 identifier, const QStringList &launchStrings,
                                         const QString &program, const QStringList &arguments);
    ~ZKSMHelperConnection() override;
    bool helloReceived() const { return m_hello; }
    qint64 processId() const { return m_pid; }

    // pkexec's statuses for a refused or dismissed authorization and for a failure before it.
    static constexpr int kPkexecNotAuthorized = 126;
    static constexpr int kPkexecFailed = 127;
    // How long a helper may outlive its closed channel before the run fails without its status.
    static constexpr int kChannelLossGraceMs = 3000;

private:
    ZKSMHelperConnection(ZKPluginHost &host, quint64 identifier);
    void start(const QStringList &launchStrings, const QString &program, const QStringList &arguments);
    void frame(const ZKPluginFrame &f);
    void processEnded(int exitCode, QProcess::ExitStatus status);
    void vendedObject_launchdToolFinished();
    void fail(const QString &error);

    QPointer<ZKPluginHost> m_host;
    quint64 m_identifier;
    QProcess *m_process;   // left to end by itself when it outlives this
    QPointer<ZKPluginChannel> m_channel;   // handed to the host, which owns it
    qint64 m_pid = 0;
    bool m_hello = false;
    bool m_done = false;    // the run is over for this connection
    bool m_ended = false;   // pkexec has ended
};

class ZKSMHelperLaucher {
public:
    static ZKSMHelperLaucher &launcher();
    // Starts the helper for the run; the run ends through the host when that is not possible.
    void launch(ZKPluginHost &host, const QStringList &launchStrings, const QString &authorizationRight, quint64 identifier);
    // Whether a root run can be asked for: a right is named and the helper is installed.
    bool installHelper(const QString &authorizationRight, QString *why = nullptr) const;

    // Where pkexec and the helper are; tests put a stand-in in pkexec's place and give the helper
    // the arguments of its test build.
    QString pkexecPath() const { return m_pkexec; }
    QString helperPath() const { return m_helper; }
    void setPkexecPath(const QString &path) { m_pkexec = path; }
    void setHelper(const QString &path, const QStringList &arguments = {})
    {
        m_helper = path;
        m_helperArguments = arguments;
    }

private:
    ZKSMHelperLaucher();
    QString m_pkexec;
    QString m_helper;
    QStringList m_helperArguments;
};

class ZKSMPluginLaunchMgr {
public:
    static ZKSMPluginLaunchMgr &launchMgr();
    void launch(ZKPluginHost &host, const QStringList &launchStrings, const QString &authorizationRight, quint64 identifier);
    // The launch strings with the bundle path moved into the helper's folder; the strings as they
    // were (logged) when the bundle is none the helper runs.
    QStringList rebuildArgsWithNewPluginPath(const QStringList &launchStrings) const;
    // The root-owned folder the installed helper loads bundles from.
    QString pluginFolder() const { return m_folder; }
    void setPluginFolder(const QString &folder) { m_folder = folder; }
    ZKSMHelperLaucher &helperLauncher() { return ZKSMHelperLaucher::launcher(); }

private:
    ZKSMPluginLaunchMgr();
    QString m_folder;
};
