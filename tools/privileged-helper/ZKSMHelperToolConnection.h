#pragma once
// Privhelper: the one part of Ombrix that runs as root. pkexec starts it for one root run, after
// polkit has asked for the administrator's authorization; its standard input and output are a
// socket to the application that started pkexec. It does the one run and refuses everything else:
//
//   start     real and effective uid 0, a numeric PKEXEC_UID, and the socket's peer (as the
//             kernel saw it) being that user and our parent process; otherwise it exits unread.
//   hygiene   umask 022, "/" as working folder, a fixed environment, nothing of the user's read.
//   frames    the codec's limits; from the application only HELLO (the version of the installed
//             bundles, once), LAUNCH (once) and the run's INPUT and PARAMS_RESP. Anything else,
//             or a frame that does not decode, ends the helper.
//   LAUNCH    three strings; the bundle must be <plug-in folder>/<Name>.plugin of one of the
//             task plug-ins that may run as root; each of its files is checked with
//             ZKTrustedPath and loaded through the checked descriptor.
//
// When the run's plug-in has finished the helper sends TOOL_FINISHED; it ends when the
// application closes the socket, or after the run loop's idle ticks.
//
// The test build (PrivhelperTestBuild, never installed) is the same code run as the test's user:
// its arguments give the expected caller's uid, the owner of the plug-in folder and that folder.

#include "ZKPluginChannel.h"
#include "ZKPluginLauncher.h"

#include <QString>
#include <optional>
#include <sys/types.h>

struct ZKPrivhelperConfig {
    bool requireRoot = true;            // the installed helper: real and effective uid 0
    std::optional<uid_t> callerUid;     // from PKEXEC_UID, or the test build's argument
    uid_t pluginFolderOwner = 0;
    QString pluginFolder;

    // The installed helper's settings, read from its environment (PKEXEC_UID).
    static ZKPrivhelperConfig installed();
    // The test build's: <caller uid> <folder owner> <folder>; nullopt when they do not parse.
    static std::optional<ZKPrivhelperConfig> fromArguments(int argc, char **argv);
    // A decimal uid with nothing around it.
    static std::optional<uid_t> parseUid(const QByteArray &text);
};

class ZKSMHelperToolConnection : public ZKPluginLauncherRunLoop {
public:
    // The whole program: checks, then serves the one run. Answers the exit status.
    static int main(const ZKPrivhelperConfig &config, int argc, char **argv);

    // Exit statuses: never pkexec's own 126 and 127.
    static constexpr int kExitServed = 0;
    static constexpr int kExitRefused = 3;

    // The checks of the start, before anything is read: the socket moved off the standard
    // descriptors (which then point at /dev/null), or -1 and why.
    static int checkStart(const ZKPrivhelperConfig &config, QString *why);
    // umask, working folder and environment (HOME: the user's home in the password database).
    static void cleanUp();

    void setup() override;
    void launcherIsDone(ZKPluginLauncher &launcher) override;

private:
    ZKSMHelperToolConnection(const ZKPrivhelperConfig &config, int fd);
    void startServer();
    void frame(const ZKPluginFrame &f);
    void hello(const ZKPluginFrame &f);
    void launch(const ZKPluginFrame &f);
    void refuse(const QString &why);
    void channelClosed(const QString &reason);
    QString installedVersion(QString *why) const;

    ZKPrivhelperConfig m_config;
    int m_fd;
    std::unique_ptr<ZKPluginChannel> hostConnection;
    QString m_version;
    qint64 m_run = 0;
    bool m_hello = false;
    bool m_launched = false;
    int m_exit = kExitServed;
};
