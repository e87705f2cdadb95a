#pragma once
// ZKTerminalMgr: opens a command-line terminal on folders. Every command that opens a folder in a
// terminal ends here: the application's terminal command (no folder), the tab bar's and the path
// bar's terminal actions, the browsers' shared action handler (the selected folders), the launcher
// action "new-terminal" and a module's request.
//
// Which terminal. The user default "kTerminalApplicationPath" names a ".desktop" file (a path or a
// desktop-file ID) or an executable (a path, or a name looked up in PATH). Empty, or naming nothing
// that can be started, means Ombrix's own terminal windows (QOTerminalManager).
//
// How. The user default "ZKOpenInTerminalBehavior": 3 opens a new window; 0, 1 and 2 a new tab
// where the terminal has tabs (Ombrix's own terminal: 1 and 3 a new window, 0 and 2 a new tab of
// the frontmost terminal window, or a window when none is open). Other values open nothing and
// are logged.
//
// External terminals start detached (their own session, stdin from /dev/null) with the folder as
// working directory, plus the terminal's own folder option and tab/window option where known
// (gnome-terminal, konsole, xfce4-terminal, kitty, alacritty, foot, xterm). A folder is always one
// element of the argument vector, given as its raw bytes; no shell ever sees it.
//
// Main thread.

#include "ZKFileDesc.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

inline const QString kTerminalApplicationPathKey = QStringLiteral("kTerminalApplicationPath");
inline const QString kOpenInTerminalBehaviorKey = QStringLiteral("ZKOpenInTerminalBehavior");

class ZKTerminalMgr : public QObject {
    Q_OBJECT
public:
    enum Behaviour { kNewTab = 0, kNewWindow = 1, kNewTabToo = 2, kNewWindowAlways = 3 };
    // At most this many distinct folders of one request get a terminal.
    static constexpr int kMaxFolders = 4;

    static ZKTerminalMgr &sharedInstance();

    // The entry point: a terminal for each of the first four entries of the list, a folder named
    // twice once; an empty list opens one terminal in its starting folder. Items that are not
    // folders open their parent folder.
    void showInTerminal(const ZKFileDescList &descs);

    // An external terminal (argv[0] and its fixed arguments, as read from the user default) on a
    // folder (raw bytes; empty: no folder). False, logged, when it could not be started.
    bool showPathInTerminal(const QByteArray &path, const QList<QByteArray> &terminal, int behaviour);

    // Ombrix's own terminal windows on a folder (empty: the shell's starting folder).
    void showInTerminalWithBehavior(int behaviour, const QString &directory);

    // The external terminal the user default names, as an argument vector; empty for Ombrix's own.
    static QList<QByteArray> configuredTerminal();
    // The argument vector that opens `terminal` on `path` with the behaviour (what
    // showPathInTerminal starts, in the folder itself as working directory).
    static QList<QByteArray> terminalCommand(const QList<QByteArray> &terminal, const QByteArray &path, int behaviour);

    // Tests and benchmarks: replaces the detached start of external terminals (argv, working
    // directory); answers whether it started. An empty function restores the real start.
    using Starter = std::function<bool(const QList<QByteArray> &argv, const QByteArray &dir, QString *error)>;
    void setStarterForTesting(Starter starter);

private:
    ZKTerminalMgr() = default;
    Starter m_starter;
};
