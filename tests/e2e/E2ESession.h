#pragma once
// One run of the real program as a user meets it, for the end-to-end tests: an X server of its own
// (Xvfb on a free display, no TCP) with openbox, a private session bus, and a fresh home with its
// XDG folders, all under a temporary folder of the case. Input is real X input (xdotool through the
// server's test extension); results are read from the files on disk and from the program's own
// scripting interface on the bus (org.ombrix.Ombrix.Scripting1 at /org/ombrix/Ombrix and one
// org.ombrix.Ombrix.Window1 object per browser window), never from pixels.
//
//   E2ESession s;                                   // X server, window manager, bus, home
//   ASSERT_TRUE(s.ready()) << s.error();
//   s.dir("sandbox/alpha");                          // a tree under the home folder
//   s.file("sandbox/a.txt", "hello");
//   ASSERT_TRUE(s.launch({s.path("sandbox")}));      // waits until its first window answers
//   ASSERT_TRUE(s.key("ctrl+t"));                    // xdotool key syntax, to the focused window
//   ASSERT_TRUE(s.alive());                          // still running and answering on the bus
//   EXPECT_TRUE(e2e::waitFor([&] { return s.leftTargets().size() == 2; }));
//
// Everything the session starts runs in two process groups (the X server, window manager and
// helper programs in one, the program with its task processes in the other) and dies with the
// session, whether the case passed or not; each direct child also dies with the test process. The
// session bus is the tests' PrivateBus, stopped with the session too. When
// the case has failed, the destructor first saves a screenshot of the screen and keeps the
// program's standard error, prints both paths, and leaves the case's folder in place.
//
// Every wait polls a condition against a deadline (scaled by E2E_TIMEOUT_SCALE, a number, for slow
// machines); the harness never sleeps for a fixed time.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <sys/types.h>

class PrivateBus;

namespace e2e {

using namespace std::chrono_literals;
using Duration = std::chrono::milliseconds;

// A deadline made longer on slow machines: E2E_TIMEOUT_SCALE=2 doubles every wait.
Duration scaled(Duration d);

// Calls `condition` every 25 ms until it answers true or `deadline` (scaled) has passed; answers
// its last result. Qt events of the test process are handled in between.
bool waitFor(const std::function<bool()> &condition, Duration deadline = 10s);

// The scripting interface's names.
inline const QString kService = QStringLiteral("org.ombrix.Ombrix");
inline const QString kAppPath = QStringLiteral("/org/ombrix/Ombrix");
inline const QString kScripting = QStringLiteral("org.ombrix.Ombrix.Scripting1");
inline const QString kWindow = QStringLiteral("org.ombrix.Ombrix.Window1");
// The program's test interface, served when it runs with OMBRIX_TEST_INTERFACE=1.
inline const QString kTestInterface = QStringLiteral("org.ombrix.Ombrix.Test1");

struct SessionOptions {
    QSize screen{1400, 1000};
    int screens = 1;   // X screens of that size (":N.0", ":N.1"…)
    // Whether the program opens its modules shelf a second after launch, as on a first start; the
    // cases start with its help acknowledged so that the window does not stand in their way.
    bool modulesShelfAtLaunch = false;
};

// A program the session started beside Ombrix (a clipboard client, say); see E2ESession::spawn.
struct Helper {
    pid_t pid = -1;
    QString stdoutPath;
    QString stderrPath;
};

class E2ESession {
public:
    explicit E2ESession(SessionOptions options = {});
    ~E2ESession();
    E2ESession(const E2ESession &) = delete;
    E2ESession &operator=(const E2ESession &) = delete;

    // ---- Set-up -----------------------------------------------------------------------------------
    // True when the X server, the window manager and the bus run; else error() says what failed.
    bool ready() const { return m_error.isEmpty(); }
    const QString &error() const { return m_error; }
    // The program the machine lacks (Xvfb, openbox, xdotool, dbus-daemon), when that is why the
    // session is not ready: a case skips then, saying so.
    const QString &missingTool() const { return m_missingTool; }
    // The case's folder (kept after a failure), the home folder in it, a path under home.
    const QString &root() const { return m_root; }
    const QString &home() const { return m_home; }
    QString path(const QString &relativeToHome) const;
    // Makes a folder (with its parents) or a file under home; answer the absolute path.
    QString dir(const QString &relativeToHome);
    QString file(const QString &relativeToHome, const QByteArray &content = {});
    bool exists(const QString &relativeToHome) const;
    QByteArray read(const QString &relativeToHome) const;
    // The X display (":N") and the bus address the program gets.
    const QString &display() const { return m_display; }
    QString busAddress() const;
    // The environment a child gets: the session's display, bus, home and XDG folders, the xcb
    // platform, the rest of the test's environment.
    QStringList environment() const;

    // ---- The program ------------------------------------------------------------------------------
    // Starts the ombrix binary with `arguments` and waits until it owns its bus name, lists a
    // browser window on the scripting interface, has that window shown on the screen and focused.
    // A session may launch again after the program ended (a relaunch keeps home, bus and display).
    ::testing::AssertionResult launch(const QStringList &arguments = {}, Duration deadline = 30s);
    // True while the program's process has not ended (reaps it when it has).
    bool running();
    // The process runs and answers a scripting property read within the deadline.
    ::testing::AssertionResult alive(Duration deadline = 10s);
    // Waits for the program to end by itself; true when it did within the deadline.
    bool waitForExit(Duration deadline = 15s);
    // How the program ended: "running", "exited with status N", "killed by signal 11 (SIGSEGV,
    // shell status 139)". exitStatus() is the shell's figure (128 + signal), -1 while running.
    QString exitDescription();
    int exitStatus();
    pid_t pid() const { return m_pid; }
    // Ends the program and everything it started (SIGTERM to its group, SIGKILL after a moment).
    void stop();
    // The program's standard error of the current (or last) launch, and where it is kept.
    QByteArray programStderr() const;
    QString stderrPath() const { return m_stderrPath; }

    // ---- X input (xdotool) ------------------------------------------------------------------------
    // Runs xdotool with the session's display; answers false when it failed or took over 20 s.
    bool xdotool(const QStringList &arguments, QString *output = nullptr);
    // Key presses to the focused window, xdotool's names: "ctrl+t", "Return", "alt+f Down".
    bool key(const QString &keys);
    // Keys into the program's menus: each key of `keys` in turn (xdotool names, space-separated);
    // after one that opens or changes a menu (an Alt combination, Left, Right, a right click's
    // menu is open already) it waits until the program shows a changed set of windows, so that
    // the keys after it reach the open menu. False when a menu did not open within 5 s.
    bool menuKeys(const QString &keys);
    // Types text to the focused window.
    bool type(const QString &text);
    // Moves the pointer to a point of the screen and clicks (button 1 left, 2 middle, 3 right;
    // count 2 for a double click).
    bool click(QPoint screen, int button = 1, int count = 1);
    // The program's shown top-level X windows (xdotool search --pid), front first as the server
    // lists them; a window's frame-less geometry on the screen; raising and focusing one.
    QList<qulonglong> programWindows();
    QRect windowGeometry(qulonglong window);
    bool activate(qulonglong window);
    // The X window with the focus (0 for none).
    qulonglong focusedWindow();
    // The name (title) of an X window.
    QString windowName(qulonglong window);

    // ---- The scripting interface ------------------------------------------------------------------
    // A connection of the test to the session's bus.
    QDBusConnection bus() const;
    // A method call to the program, answered within 10 s (an error reply when not).
    QDBusMessage call(const QString &object, const QString &interface, const QString &method,
                      const QVariantList &arguments = {});
    QDBusMessage scriptingCall(const QString &method, const QVariantList &arguments = {});
    // A property read; an invalid QVariant when it failed (the reason in *error).
    QVariant property(const QString &object, const QString &interface, const QString &name, QString *error = nullptr);
    QVariant scriptingProperty(const QString &name, QString *error = nullptr);
    // The browser windows' object paths, front to back.
    QStringList browserWindows();
    // A window's property; `window` empty means the front browser window.
    QVariant windowProperty(const QString &name, const QString &window = {});
    // Its folders: the shown tab's of the focused pane, every built tab of the active pane, of the
    // left and right panes (in one-pane windows both answer the one pane's tabs).
    QString target(const QString &window = {});
    QStringList activeTargets(const QString &window = {});
    QStringList leftTargets(const QString &window = {});
    QStringList rightTargets(const QString &window = {});
    QString currentView(const QString &window = {});   // "list view", "icon view", "column view"
    QRect bounds(const QString &window = {});
    // Waits until the window's Target is `path` (the window shows that folder).
    ::testing::AssertionResult waitForTarget(const QString &path, const QString &window = {}, Duration deadline = 10s);
    // The active browser's selected items, as paths.
    QStringList selection();
    // Selects items of the front window's shown folder (SetSelection).
    bool setSelection(const QStringList &paths);

    // ---- Pointing at items --------------------------------------------------------------------------
    // A point of the screen on the row of `item` in the front window's list: found by clicking down
    // the rows (at `across` of the window's width, from `firstRow` pixels below the window frame's
    // top, which is just below the column headers in a window without a tab bar) until the
    // selection is that item. Leaves it selected; a null point when no click selected it.
    QPoint itemPoint(const QString &itemPath, double across = 0.7, int firstRow = 146);

    // ---- Helpers and failure reports ----------------------------------------------------------------
    // Starts another program in the session's environment (killed with the session); its output
    // goes to files under root().
    Helper spawn(const QStringList &argv, const QString &name);
    // Waits for a helper to end; its exit status (128 + signal when killed), -1 at the deadline.
    int waitHelper(Helper &helper, Duration deadline = 15s);
    // Runs a program in the session's environment to its end; its exit status (-1 when it did not
    // end within the deadline, then it is killed), its standard output in *output.
    int run(const QStringList &argv, QByteArray *output = nullptr, Duration deadline = 20s);
    // Saves a screenshot of the whole screen under root(); its path, empty when it failed.
    QString screenshot(const QString &name);
    // Saves the screenshot and names it with the program's stderr, a line for failure messages.
    std::string report();

private:
    bool startXServer();
    bool startWindowManager();
    QString frontWindow(const QString &window);

    SessionOptions m_options;
    QString m_error;
    QString m_missingTool;
    QString m_root;
    QString m_home;
    QString m_display;
    pid_t m_infraGroup = -1;     // X server, window manager, helpers
    pid_t m_xserver = -1;
    pid_t m_pid = -1;            // the program (leader of its own group)
    int m_status = -1;           // its wait status once reaped
    bool m_reaped = false;
    int m_launches = 0;
    QString m_stderrPath;
    QList<pid_t> m_helpers;
    std::unique_ptr<PrivateBus> m_bus;
    bool m_reported = false;
};

} // namespace e2e

// Failure messages show strings as text.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList &l, std::ostream *os)
{
    *os << '[' << l.join(QStringLiteral(", ")).toStdString() << ']';
}
