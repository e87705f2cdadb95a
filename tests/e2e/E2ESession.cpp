/*
 * Builds a private desktop for one test case and drives the program inside it, both through
 * synthetic X input and through its D-Bus scripting interface. The constructor sets up a temporary
 * root with a home folder, then the X server, the window manager and the session bus in that
 * order, because each later step uses what the earlier ones left in the members. environment()
 * turns those members into the variables each child receives, and startChild() does the forking.
 * Waiting is mostly polling through waitFor(), with deadlines stretched by one scale factor. When
 * something fails, report() gathers exit state, screenshot and stderr, and the destructor keeps
 * the root folder instead of removing it.
 */
#include "E2ESession.h"

#include "PrivateBus.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char **environ;

namespace e2e {

namespace {

// Unset, unreadable, zero or negative values all fall back to 1.0, so a bad setting cannot turn a
// deadline into nothing. With 2.5, a 20 s limit becomes 50 s.
double timeoutScale()
{
    bool ok = false;
    const double v = qEnvironmentVariable("E2E_TIMEOUT_SCALE").toDouble(&ok);
    return ok && v > 0 ? v : 1.0;
}

// A child process, prepared before the fork so that the child calls only what is safe there.
struct ChildSpec {
    // The first entry is the program, looked up on PATH when it has no slash.
    QStringList argv;
    // The complete environment as NAME=value entries; nothing is added from the test process.
    QStringList env;
    pid_t group = 0;          // 0: leader of a new group
    QString stdoutPath;       // empty: /dev/null (or the pipe below)
    QString stderrPath;
    int outPipe = -1;         // the write end handed as standard output
    // Anything but -1 also keeps descriptor 3 open in the child, while the higher ones are closed.
    int extraFd = -1;         // handed as descriptor 3
};

// Returns the child's pid, or -1 when the fork failed. A program that cannot be executed is not
// noticed here: the child then exits with 127, which the caller sees only when it waits for it.
pid_t startChild(const ChildSpec &spec)
{
    // All allocation happens before the fork. Another thread may hold the allocator's lock at that
    // moment, and in the child nobody would ever release it.
    std::vector<std::string> argStore, envStore;
    for (const QString &a : spec.argv)
        argStore.push_back(a.toStdString());
    for (const QString &e : spec.env)
        envStore.push_back(e.toStdString());
    // The pointers are taken only once both stores are full, since a growing vector moves its
    // strings and short ones carry their characters inside the object.
    std::vector<char *> argv, envp;
    for (std::string &s : argStore)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (std::string &s : envStore)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    const std::string out = spec.stdoutPath.isEmpty() ? std::string("/dev/null") : spec.stdoutPath.toStdString();
    const std::string err = spec.stderrPath.isEmpty() ? std::string("/dev/null") : spec.stderrPath.toStdString();
    // Remembered before the fork, so the child can tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid != 0)
        return pid;
    // The child: only async-signal-safe calls from here on.
    ::setpgid(0, spec.group);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal covers only a parent that dies after prctl. One that died between fork and
    // prctl shows as a changed parent pid, and the child ends itself.
    if (::getppid() != parent)
        ::_exit(127);
    sigset_t none;
    // The signal mask and ignored signals survive exec, so both are put back to the defaults for
    // the new program.
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const int in = ::open("/dev/null", O_RDONLY);
    ::dup2(in, 0);
    // The pipe ends are opened close-on-exec, but the copy made by dup2 is not, so standard output
    // stays open across exec.
    if (spec.outPipe >= 0) {
        ::dup2(spec.outPipe, 1);
    } else {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(o, 1);
    }
    // Append mode lets standard output and standard error name the same file, as openbox's do,
    // without overwriting each other.
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ::dup2(e, 2);
    if (spec.extraFd == 3)
        ::fcntl(3, F_SETFD, 0);   // dup2 onto itself would keep close-on-exec
    else if (spec.extraFd >= 0)
        ::dup2(spec.extraFd, 3);
    // Nothing else of the test process goes along (a bus socket, a pipe's other end).
    for (int fd = spec.extraFd >= 0 ? 4 : 3; fd < 1024; ++fd)
        ::close(fd);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
}

// The shell's figure for a wait status: the exit code, or 128 + the signal.
int shellStatus(int status)
{
    // An exit with 3 gives 3, and a death by signal 11 gives 139.
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Ends a process group: SIGTERM, then SIGKILL when it is still there after a moment. Reaps the
// members that are our children (`leader`'s status goes to *status).
void endGroup(pid_t group, pid_t leader, bool *reaped, int *status)
{
    // A group of 0 must not get through: kill and waitpid would take it as the test process's own
    // group.
    if (group <= 0)
        return;
    // Dead members count as part of the group until they are reaped, so this runs before each
    // probe with signal 0. Otherwise the group would seem to live on until the time ran out.
    const auto reap = [&] {
        int st = 0;
        pid_t r;
        while ((r = ::waitpid(-group, &st, WNOHANG)) > 0) {
            // The leader's status can be collected only once, so it is handed out here; if
            // running() collected it earlier, the stored one stays untouched.
            if (r == leader && !*reaped) {
                *reaped = true;
                if (status)
                    *status = st;
            }
        }
    };
    ::kill(-group, SIGTERM);
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 3000) {
        reap();
        // ESRCH means the group has no members left. Other errors do not count as gone.
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return;
        QThread::msleep(10);
    }
    ::kill(-group, SIGKILL);
    // The timer was not restarted, so 6000 leaves about three more seconds after SIGKILL.
    while (t.elapsed() < 6000) {
        reap();
        if (::kill(-group, 0) != 0 && errno == ESRCH)
            return;
        QThread::msleep(10);
    }
}

QString caseName()
{
    // Null outside a running test, for example when a session is made in a suite's set-up.
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    return info ? QString::fromUtf8(info->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(info->name())
                : QStringLiteral("session");
}

} // namespace

Duration scaled(Duration d)
{
    // The result is cut to whole units: 10000 at a scale of 1.5 gives 15000.
    return Duration(qint64(double(d.count()) * timeoutScale()));
}

// The condition is tried at once, so a state already reached costs no sleep. The deadline is
// scaled in here, so callers pass the plain figure. A condition that blocks, such as a D-Bus call,
// can carry the wait past its limit.
bool waitFor(const std::function<bool()> &condition, Duration deadline)
{
    QElapsedTimer t;
    t.start();
    const qint64 limit = scaled(deadline).count();
    for (;;) {
        if (condition())
            return true;
        // One last try after the limit, in case the state was reached during the final sleep.
        if (t.elapsed() > limit)
            return condition();
        // Qt events of this thread keep flowing while it waits, with a short sleep after them so
        // that the loop does not spin.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(25);
    }
}

// ---- Set-up ----------------------------------------------------------------------------------------

E2ESession::E2ESession(SessionOptions options) : m_options(options)
{
    // A short root: sockets of the bus and of the program live below it, within the 108 bytes of
    // a socket's path.
    QTemporaryDir tmp(QDir::tempPath() + QStringLiteral("/ombrix-e2e-XXXXXX"));
    if (!tmp.isValid()) {
        // Set-up problems are not thrown. They end the constructor early with m_error filled, and
        // launch() quotes that text when the session is not ready.
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // The folder has to outlive this local object; the destructor of the session decides whether
    // it goes.
    tmp.setAutoRemove(false);
    m_root = tmp.path();
    // Tells which test a kept folder belongs to, as the random folder name does not.
    QFile name(m_root + QStringLiteral("/case"));
    if (name.open(QIODevice::WriteOnly))
        name.write(caseName().toUtf8() + '\n');
    m_home = m_root + QStringLiteral("/home");
    for (const char *sub : {"/home/.config", "/home/.local/share", "/home/.cache", "/home/.local/state", "/run"})
        QDir().mkpath(m_root + QLatin1String(sub));
    // The XDG rules want a runtime folder that only its owner can enter, and programs may complain
    // about or refuse a more open one.
    QFile::setPermissions(m_root + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // With the option off, a defaults file holding QOModulesWindowDismissed as true is in place
    // before launch() can be called.
    if (!m_options.modulesShelfAtLaunch) {
        QDir().mkpath(m_home + QStringLiteral("/.config/Ombrix"));
        QFile defaults(m_home + QStringLiteral("/.config/Ombrix/com.velnor.Ombrix.plist"));
        if (defaults.open(QIODevice::WriteOnly))
            defaults.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                           "<plist version=\"1.0\"><dict><key>QOModulesWindowDismissed</key><true/></dict></plist>\n");
    }

    // The first missing tool ends the set-up, and its bare name is kept apart from the message.
    // The screenshot tools are not on this list, because screenshot() can do without them.
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "dbus-daemon"}) {
        if (::system((QByteArray("command -v ") + tool + " >/dev/null 2>&1").constData()) != 0) {
            m_missingTool = QLatin1String(tool);
            m_error = QStringLiteral("%1 is not installed (scripts/packages.txt lists it)").arg(m_missingTool);
            return;
        }
    }
    // The window manager needs the display number and the process group that startXServer()
    // stores. On failure m_bus stays null, which environment() and busAddress() check for.
    if (!startXServer() || !startWindowManager())
        return;
    m_bus = std::make_unique<PrivateBus>(m_root + QStringLiteral("/bus"));
    if (!m_bus->isRunning())
        m_error = QStringLiteral("the session bus did not start");
}

E2ESession::~E2ESession()
{
    const bool failed = ::testing::Test::HasFailure();
    // This comes before stop(), because the screenshot needs the display and should still show the
    // program. It is skipped when a failed assertion has already carried a report.
    if (failed && !m_reported && !m_display.isEmpty())
        std::fprintf(stderr, "%s\n", report().c_str());
    stop();
    for (pid_t h : std::as_const(m_helpers))
        ::kill(h, SIGKILL);
    // endGroup() reads and writes this flag, but nobody asks for the X server's exit status.
    bool unused = false;
    // Xvfb, openbox and the helpers share this group, so one call ends them together. The program
    // has its own group and is gone by now.
    endGroup(m_infraGroup, m_xserver, &unused, nullptr);
    // A helper started while there was no such group leads one of its own, which endGroup() above
    // did not reap.
    for (pid_t h : std::as_const(m_helpers))
        ::waitpid(h, nullptr, WNOHANG);
    // The bus keeps its files below the root, so it goes before the folder does.
    m_bus.reset();
    if (!failed && !m_root.isEmpty())
        QDir(m_root).removeRecursively();
    else if (!m_root.isEmpty())
        std::fprintf(stderr, "end-to-end: the case's folder is kept: %s\n", qPrintable(m_root));
}

// Xvfb picks a free display itself and writes the number to descriptor 3 once it is ready. Reading
// that line therefore both finds the display and waits for the server, and parallel runs do not
// compete for a fixed number.
bool E2ESession::startXServer()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("no pipe");
        return false;
    }
    ChildSpec spec;
    // By default the server resets when its last client leaves; -noreset keeps it as it is between
    // short-lived clients such as xdotool.
    spec.argv = {QStringLiteral("Xvfb"), QStringLiteral("-displayfd"), QStringLiteral("3"), QStringLiteral("-screen"),
                 QStringLiteral("0"),
                 QStringLiteral("%1x%2x24").arg(m_options.screen.width()).arg(m_options.screen.height()),
                 QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")};
    // Screen 0 is given above, so a count of 2 adds just screen 1, of the same size.
    for (int i = 1; i < m_options.screens; ++i)
        spec.argv << QStringLiteral("-screen") << QString::number(i)
                  << QStringLiteral("%1x%2x24").arg(m_options.screen.width()).arg(m_options.screen.height());
    // Neither display nor bus exists yet, so this environment names neither.
    spec.env = environment();
    spec.stderrPath = m_root + QStringLiteral("/xvfb.log");
    spec.extraFd = fds[1];
    // The parent's copy of the write end is closed right after the start. If it stayed open, the
    // loop below would not see the end of the pipe when Xvfb dies early.
    m_xserver = startChild(spec);
    ::close(fds[1]);
    if (m_xserver < 0) {
        ::close(fds[0]);
        m_error = QStringLiteral("Xvfb did not start");
        return false;
    }
    // Started with group 0, Xvfb leads a new group whose id is its pid. The window manager, tools
    // and helpers join it later.
    m_infraGroup = m_xserver;
    QByteArray number;
    QElapsedTimer t;
    t.start();
    while (!number.endsWith('\n') && t.elapsed() < scaled(20s).count()) {
        // Short polls let the loop look at its time limit even when the server writes nothing.
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 100) > 0) {
            char c;
            // End of file or an error: the server has gone, and the check after the loop reports
            // it.
            if (::read(fds[0], &c, 1) != 1)
                break;
            number += c;
        }
    }
    ::close(fds[0]);
    // toInt() gives 0 for garbage as well as for a real display 0, so the text "0" is accepted
    // separately.
    if (!number.trimmed().toInt() && number.trimmed() != "0") {
        m_error = QStringLiteral("Xvfb gave no display number (see %1/xvfb.log)").arg(m_root);
        return false;
    }
    // The text "7" plus newline becomes ":7". From here on environment() includes DISPLAY.
    m_display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

// A started process is not enough, since keys and focus requests sent before the manager has taken
// the screen would go astray. This returns only once the manager has announced itself or the wait
// has run out.
bool E2ESession::startWindowManager()
{
    ChildSpec spec;
    spec.argv = {QStringLiteral("openbox"), QStringLiteral("--sm-disable")};
    spec.env = environment();
    // Joining the X server's group lets the destructor end both at once.
    spec.group = m_infraGroup;
    spec.stdoutPath = spec.stderrPath = m_root + QStringLiteral("/openbox.log");
    if (startChild(spec) < 0) {
        m_error = QStringLiteral("openbox did not start");
        return false;
    }
    // The window manager is there once the screen's root names its check window.
    xcb_connection_t *c = xcb_connect(m_display.toLatin1().constData(), nullptr);
    // xcb_connect gives back an object even on failure, and that too has to be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        m_error = QStringLiteral("no connection to %1").arg(m_display);
        return false;
    }
    // The root of the first screen only; further screens are not checked.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char atomName[] = "_NET_SUPPORTING_WM_CHECK";
    // The 0 asks the server to create the atom when it does not exist, so the number is valid even
    // before openbox has used the name. The length leaves out the closing null character.
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof atomName - 1, atomName), nullptr);
    const xcb_atom_t check = atom ? atom->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(atom);
    const bool managed = waitFor([&] {
        xcb_get_property_reply_t *r = xcb_get_property_reply(c, xcb_get_property(c, 0, root, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id is 32 bits, so a set property has exactly 4 bytes and an absent one has 0.
        const bool there = r && xcb_get_property_value_length(r) == 4;
        // XCB allocates each reply with malloc and leaves it to the caller, so every round of the
        // wait frees its own.
        free(r);
        return there;
    }, 20s);
    xcb_disconnect(c);
    if (!managed)
        m_error = QStringLiteral("openbox did not take the screen (see %1/openbox.log)").arg(m_root);
    return managed;
}

QString E2ESession::path(const QString &relativeToHome) const
{
    // An empty argument means the home folder itself, without a trailing slash.
    return relativeToHome.isEmpty() ? m_home : m_home + QLatin1Char('/') + relativeToHome;
}

QString E2ESession::dir(const QString &relativeToHome)
{
    const QString p = path(relativeToHome);
    QDir().mkpath(p);
    return p;
}

// Creates missing parent folders and replaces earlier content. The full path comes back in any
// case, ready to be used as an argument.
QString E2ESession::file(const QString &relativeToHome, const QByteArray &content)
{
    const QString p = path(relativeToHome);
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(content);
    return p;
}

bool E2ESession::exists(const QString &relativeToHome) const
{
    // QFileInfo::exists follows links, so a link whose target is gone needs the second test to
    // count as present.
    return QFileInfo::exists(path(relativeToHome)) || QFileInfo(path(relativeToHome)).isSymLink();
}

QByteArray E2ESession::read(const QString &relativeToHome) const
{
    QFile f(path(relativeToHome));
    // A file that cannot be opened gives the same empty result as an empty one; exists() tells
    // them apart.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString E2ESession::busAddress() const
{
    return m_bus ? m_bus->address() : QString();
}

// The result depends on how far the set-up has come, so it is built anew for each child and not
// stored.
QStringList E2ESession::environment() const
{
    // These are removed from the inherited variables, not just overridden. Some, such as
    // WAYLAND_DISPLAY, XAUTHORITY and SESSION_MANAGER, get no new value below, and their old one
    // would tie a child to the developer's own desktop.
    static const QStringList replaced = {
        QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("HOME"), QStringLiteral("XDG_CONFIG_HOME"),
        QStringLiteral("XDG_DATA_HOME"), QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("XDG_STATE_HOME"),
        QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("XDG_CURRENT_DESKTOP"),
        QStringLiteral("OMBRIX_TEST_ROOT"), QStringLiteral("OMBRIX_TEST_ROOT_OUTER"), QStringLiteral("SESSION_MANAGER"),
        QStringLiteral("XAUTHORITY")};
    QStringList env;
    for (char **e = environ; *e; ++e) {
        const QString entry = QString::fromLocal8Bit(*e);
        // Only the part before the first equals sign is compared, so HOME is dropped while a
        // longer name starting with HOME stays.
        if (!replaced.contains(entry.section(QLatin1Char('='), 0, 0)))
            env << entry;
    }
    if (!m_display.isEmpty())
        env << QStringLiteral("DISPLAY=") + m_display;
    env << QStringLiteral("QT_QPA_PLATFORM=xcb") << QStringLiteral("XDG_SESSION_TYPE=x11");
    if (m_bus)
        env << QStringLiteral("DBUS_SESSION_BUS_ADDRESS=") + m_bus->address();
    env << QStringLiteral("HOME=") + m_home << QStringLiteral("XDG_CONFIG_HOME=") + m_home + QStringLiteral("/.config")
        << QStringLiteral("XDG_DATA_HOME=") + m_home + QStringLiteral("/.local/share")
        << QStringLiteral("XDG_CACHE_HOME=") + m_home + QStringLiteral("/.cache")
        << QStringLiteral("XDG_STATE_HOME=") + m_home + QStringLiteral("/.local/state")
        << QStringLiteral("XDG_RUNTIME_DIR=") + m_root + QStringLiteral("/run")
        // No accessibility bus here: GTK programs would warn about it.
        << QStringLiteral("NO_AT_BRIDGE=1");
    return env;
}

// ---- The program ------------------------------------------------------------------------------------

::testing::AssertionResult E2ESession::launch(const QStringList &arguments, Duration deadline)
{
    if (!ready())
        return ::testing::AssertionFailure() << "the session is not ready: " << m_error.toStdString();
    // m_pid, m_status and the stderr path describe a single process, so a second one at the same
    // time could not be tracked.
    if (running())
        return ::testing::AssertionFailure() << "ombrix is already running";
    // Numbers the output files, so a relaunch within one case does not append to the earlier run's
    // output.
    ++m_launches;
    ChildSpec spec;
    spec.argv = QStringList{QStringLiteral(OMBRIX_PROGRAM)} + arguments;
    spec.env = environment();
    spec.stdoutPath = m_root + QStringLiteral("/ombrix-%1.stdout").arg(m_launches);
    spec.stderrPath = m_stderrPath = m_root + QStringLiteral("/ombrix-%1.stderr").arg(m_launches);
    // Clears the previous run's result; otherwise running() would take the new process for ended.
    m_reaped = false;
    m_status = -1;
    // No group is set, so the program leads its own. stop() can then end it with its children and
    // leave the X server alone.
    m_pid = startChild(spec);
    if (m_pid < 0)
        return ::testing::AssertionFailure() << "ombrix did not start";

    // Holds the stage the latest round got to, for the failure message. Each round starts again
    // from the bus name, so a stage that is lost later also shows.
    QString step = QStringLiteral("owning its bus name");
    const bool up = waitFor([&] {
        // A dead program ends the wait at once instead of using up the deadline; the check after
        // the wait tells this apart from success.
        if (!running())
            return true;
        step = QStringLiteral("owning its bus name");
        if (!bus().interface()->isServiceRegistered(kService))
            return false;
        step = QStringLiteral("listing a browser window on the scripting interface");
        if (browserWindows().isEmpty())
            return false;
        step = QStringLiteral("showing its window");
        const QList<qulonglong> windows = programWindows();
        if (windows.isEmpty())
            return false;
        step = QStringLiteral("taking the focus");
        if (windows.contains(focusedWindow()))
            return true;
        // Asks for the focus and lets the next round verify it, since success is judged by the
        // focus itself.
        activate(windows.first());
        return false;
    }, deadline);
    if (!running())
        return ::testing::AssertionFailure() << "ombrix ended while starting: " << report();
    if (!up)
        return ::testing::AssertionFailure() << "ombrix did not start within " << scaled(deadline).count()
                                             << " ms: stopped at " << step.toStdString() << "; " << report();
    return ::testing::AssertionSuccess();
}

// The system hands out an exit status only once, so the call that notices the end stores it.
// exitStatus() and exitDescription() depend on that and call this first.
bool E2ESession::running()
{
    if (m_pid <= 0 || m_reaped)
        return false;
    int st = 0;
    if (::waitpid(m_pid, &st, WNOHANG) == m_pid) {
        m_reaped = true;
        m_status = st;
        return false;
    }
    return true;
}

::testing::AssertionResult E2ESession::alive(Duration deadline)
{
    if (!running())
        return ::testing::AssertionFailure() << "ombrix is not running: " << report();
    // Keeps the error of the last failed call, so the message can say why there was no answer.
    QString why;
    const bool answered = waitFor([&] {
        if (!running())
            return true;
        // A valid answer shows that the program still handles calls, which a mere process check
        // would not.
        return scriptingProperty(QStringLiteral("BrowserWindows"), &why).isValid();
    }, deadline);
    if (!running())
        return ::testing::AssertionFailure() << "ombrix ended: " << report();
    if (!answered)
        return ::testing::AssertionFailure() << "ombrix runs but does not answer on the bus (" << why.toStdString()
                                             << "); " << report();
    return ::testing::AssertionSuccess();
}

bool E2ESession::waitForExit(Duration deadline)
{
    // Also true at once when no program is running.
    return waitFor([&] { return !running(); }, deadline);
}

int E2ESession::exitStatus()
{
    // Calling running() first brings m_reaped up to date. The result is -1 both while the program
    // runs and when none was started.
    if (running() || !m_reaped)
        return -1;
    return shellStatus(m_status);
}

QString E2ESession::exitDescription()
{
    if (m_pid <= 0)
        return QStringLiteral("not started");
    if (running())
        return QStringLiteral("running");
    if (WIFSIGNALED(m_status)) {
        const int sig = WTERMSIG(m_status);
        // Signal 11 reads as "killed by signal 11 (SIGSEGV, shell status 139)".
        return QStringLiteral("killed by signal %1 (%2, shell status %3)")
            .arg(sig)
            .arg(QString::fromLatin1(sigabbrev_np(sig) ? sigabbrev_np(sig) : "?").prepend(QStringLiteral("SIG")))
            .arg(128 + sig);
    }
    return QStringLiteral("exited with status %1").arg(WEXITSTATUS(m_status));
}

// The group is ended even if the program itself has already exited, because its children may
// remain. m_pid stays set, so the exit status can still be asked for afterwards.
void E2ESession::stop()
{
    if (m_pid <= 0)
        return;
    endGroup(m_pid, m_pid, &m_reaped, &m_status);
}

QByteArray E2ESession::programStderr() const
{
    QFile f(m_stderrPath);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ---- X input ----------------------------------------------------------------------------------------

int E2ESession::run(const QStringList &argv, QByteArray *output, Duration deadline)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return -1;
    ChildSpec spec;
    spec.argv = argv;
    spec.env = environment();
    spec.group = m_infraGroup > 0 ? m_infraGroup : 0;
    spec.stderrPath = m_root + QStringLiteral("/tools.log");
    spec.outPipe = fds[1];
    const pid_t pid = startChild(spec);
    ::close(fds[1]);
    QByteArray out;
    QElapsedTimer t;
    t.start();
    bool open = pid > 0;
    // The output is drained before the wait for the exit, because a child that fills the pipe
    // would block and not end. The same timer covers both phases, so the deadline holds for the
    // whole run.
    while (open && t.elapsed() < scaled(deadline).count()) {
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, 50) > 0) {
            char buf[4096];
            const ssize_t n = ::read(fds[0], buf, sizeof buf);
            if (n <= 0)
                open = false;
            else
                out.append(buf, n);
        }
    }
    ::close(fds[0]);
    if (pid < 0)
        return -1;
    int st = 0;
    pid_t done = 0;
    while (t.elapsed() < scaled(deadline).count() && (done = ::waitpid(pid, &st, WNOHANG)) == 0)
        QThread::msleep(5);
    // Also reached when the time went in the reading loop, where done is still 0. After SIGKILL
    // the blocking wait is short and leaves no zombie.
    if (done != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &st, 0);
        return -1;
    }
    if (output)
        *output = out;
    return shellStatus(st);
}

// The output is handed over even when the status is not 0, which programWindows() relies on.
bool E2ESession::xdotool(const QStringList &arguments, QString *output)
{
    QByteArray out;
    const int status = run(QStringList{QStringLiteral("xdotool")} + arguments, &out);
    if (output)
        *output = QString::fromUtf8(out);
    return status == 0;
}

bool E2ESession::key(const QString &keys)
{
    // Keys separated by spaces become separate arguments, pressed one after the other: "ctrl+l
    // Return" is two strokes.
    return xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"),
                               QStringLiteral("60")} + keys.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

// Keys go out one by one, and those that open or switch a menu are followed by a wait for its
// window. Sent in one go, the next key could arrive before the menu is there to take it.
bool E2ESession::menuKeys(const QString &keys)
{
    for (const QString &k : keys.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const bool changesMenu = k.startsWith(QLatin1String("alt+"), Qt::CaseInsensitive) || k == QLatin1String("Left")
                                 || k == QLatin1String("Right");
        // Taken before the key is sent, since afterwards the new menu might already be in the
        // list.
        const QList<qulonglong> before = changesMenu ? programWindows() : QList<qulonglong>();
        if (!key(k))
            return false;
        if (changesMenu && !waitFor([&] {
                const QList<qulonglong> now = programWindows();
                // From {A}, opening a menu gives {A, M}, and Right then gives {A, N}. The moment
                // in between with only {A} differs from the list before but fails the size test,
                // so it does not pass for an open menu.
                return now.size() > 1 && now != before;
            }, 5s))
            return false;
    }
    return true;
}

bool E2ESession::type(const QString &text)
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--clearmodifiers"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

bool E2ESession::click(QPoint screen, int button, int count)
{
    // No --sync: it waits for a motion that never comes when the pointer is there already.
    return xdotool({QStringLiteral("mousemove"), QString::number(screen.x()), QString::number(screen.y()),
                    QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(count), QStringLiteral("--delay"),
                    QStringLiteral("80"), QString::number(button)});
}

// Only visible windows whose pid property matches count, so open menus are included and windows of
// other programs are not.
QList<qulonglong> E2ESession::programWindows()
{
    QList<qulonglong> out;
    if (!running())
        return out;
    QString text;
    // Exit status 1 only says nothing matched.
    xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(m_pid)}, &text);
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qulonglong id = line.trimmed().toULongLong(&ok);
        if (ok)
            out << id;
    }
    return out;
}

QRect E2ESession::windowGeometry(qulonglong window)
{
    QString text;
    if (!xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), QString::number(window)}, &text))
        return {};
    QHash<QString, int> v;
    // The lines have the form WIDTH=800. A name that is missing ends up as 0 in the rectangle.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        v.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(v.value(QStringLiteral("X")), v.value(QStringLiteral("Y")), v.value(QStringLiteral("WIDTH")),
                 v.value(QStringLiteral("HEIGHT")));
}

bool E2ESession::activate(qulonglong window)
{
    return xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window)});
}

qulonglong E2ESession::focusedWindow()
{
    QString text;
    // With -f the window that holds the focus is reported as it is, without a search for a
    // top-level parent. A failed call gives 0, which is no window's id.
    if (!xdotool({QStringLiteral("getwindowfocus"), QStringLiteral("-f")}, &text))
        return 0;
    return text.trimmed().toULongLong();
}

QString E2ESession::windowName(qulonglong window)
{
    QString text;
    xdotool({QStringLiteral("getwindowname"), QString::number(window)}, &text);
    return text.trimmed();
}

// ---- The scripting interface ----------------------------------------------------------------------------

QDBusConnection E2ESession::bus() const
{
    return m_bus ? m_bus->connection() : QDBusConnection(QString());
}

// Blocks until the answer or the scaled 10 s limit. Failures do not throw; they come back as an
// error message, so callers check the type of the reply.
QDBusMessage E2ESession::call(const QString &object, const QString &interface, const QString &method, const QVariantList &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, object, interface, method);
    message.setArguments(arguments);
    return bus().call(message, QDBus::Block, int(scaled(10s).count()));
}

QDBusMessage E2ESession::scriptingCall(const QString &method, const QVariantList &arguments)
{
    return call(kAppPath, kScripting, method, arguments);
}

// An invalid variant means the call failed, and only then is *error written. The value arrives
// wrapped in a D-Bus variant, which is taken off before returning.
QVariant E2ESession::property(const QString &object, const QString &interface, const QString &name, QString *error)
{
    const QDBusMessage reply = call(object, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        if (error)
            *error = reply.errorName() + QStringLiteral(": ") + reply.errorMessage();
        return {};
    }
    return reply.arguments().first().value<QDBusVariant>().variant();
}

QVariant E2ESession::scriptingProperty(const QString &name, QString *error)
{
    return property(kAppPath, kScripting, name, error);
}

QStringList E2ESession::browserWindows()
{
    QStringList out;
    const QVariant v = scriptingProperty(QStringLiteral("BrowserWindows"));
    if (!v.isValid())
        return out;
    // An array of object paths arrives as a QDBusArgument.
    const QDBusArgument arg = v.value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QDBusObjectPath p;
        arg >> p;
        out << p.path();
    }
    arg.endArray();
    return out;
}

QString E2ESession::frontWindow(const QString &window)
{
    // An empty argument selects the first window the program lists. With no windows the result is
    // empty, and windowProperty() then makes no call.
    return window.isEmpty() ? browserWindows().value(0) : window;
}

QVariant E2ESession::windowProperty(const QString &name, const QString &window)
{
    const QString object = frontWindow(window);
    return object.isEmpty() ? QVariant() : property(object, kWindow, name);
}

// A failed call turns into an empty string here, or an empty list in the getters below, so it
// looks the same as an empty property.
QString E2ESession::target(const QString &window) { return windowProperty(QStringLiteral("Target"), window).toString(); }
QStringList E2ESession::activeTargets(const QString &window) { return windowProperty(QStringLiteral("ActiveTargets"), window).toStringList(); }
QStringList E2ESession::leftTargets(const QString &window) { return windowProperty(QStringLiteral("LeftTargets"), window).toStringList(); }
QStringList E2ESession::rightTargets(const QString &window) { return windowProperty(QStringLiteral("RightTargets"), window).toStringList(); }
QString E2ESession::currentView(const QString &window) { return windowProperty(QStringLiteral("CurrentView"), window).toString(); }

QRect E2ESession::bounds(const QString &window)
{
    const QVariant v = windowProperty(QStringLiteral("Bounds"), window);
    QList<int> b;
    // An array of integers usually arrives still marshalled and is unpacked by the stream
    // operator; an already decoded list is read item by item.
    if (v.canConvert<QDBusArgument>()) {
        const QDBusArgument arg = v.value<QDBusArgument>();
        arg >> b;
    } else {
        for (const QVariant &x : v.toList())
            b << x.toInt();
    }
    // The order is x, y, width, height, and any other count gives an empty rectangle.
    return b.size() == 4 ? QRect(b[0], b[1], b[2], b[3]) : QRect();
}

::testing::AssertionResult E2ESession::waitForTarget(const QString &path, const QString &window, Duration deadline)
{
    QString last;
    if (waitFor([&] {
            last = target(window);
            // The program's end also stops the wait, and the second running() check turns that
            // case into a failure.
            return last == path || !running();
        }, deadline) && running())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window shows " << (last.isEmpty() ? "nothing" : last.toStdString())
                                         << ", not " << path.toStdString() << "; " << report();
}

QStringList E2ESession::selection()
{
    return scriptingProperty(QStringLiteral("Selection")).toStringList();
}

bool E2ESession::setSelection(const QStringList &paths)
{
    // True means the call was answered without an error, not that the selection now equals the
    // list.
    return scriptingCall(QStringLiteral("SetSelection"), {paths}).type() == QDBusMessage::ReplyMessage;
}

// Finds an item by clicking down the window in steps of 10 pixels and asking after each click what
// is selected. It changes the selection as it goes, and on success leaves the item selected.
QPoint E2ESession::itemPoint(const QString &itemPath, double across, int firstRow)
{
    const QRect b = bounds();
    if (b.isEmpty())
        return {};
    // A fraction of the width: 0.25 in a window at x 100 that is 800 wide gives 300.
    const int x = b.x() + int(b.width() * across);
    QStringList before = selection();
    // For a window at y 50 with height 600 and firstRow 100, bottom() is 649, so the clicks run
    // from 150 to 600.
    for (int y = b.y() + firstRow; y < b.bottom() - 40; y += 10) {
        const QPoint p(x, y);
        if (!click(p))
            return {};
        // A click on a row changes the selection, one below the rows empties it; either shows that
        // the click was handled before the answer is read.
        QStringList now;
        // Rows taller than a step get several clicks. A repeated one changes nothing, so this wait
        // simply runs out and the scan goes on.
        waitFor([&] {
            now = selection();
            return now != before || now == QStringList{itemPath};
        }, Duration(400));
        if (now == QStringList{itemPath})
            return p;
        // The click fell below the last row, so going further down cannot find the item.
        if (now.isEmpty())
            return {};
        before = now;
    }
    return {};
}

// ---- Helpers and failure reports -----------------------------------------------------------------------

Helper E2ESession::spawn(const QStringList &argv, const QString &name)
{
    Helper h;
    ChildSpec spec;
    spec.argv = argv;
    spec.env = environment();
    // Sharing the X server's group means a helper the test does not wait for still ends with the
    // session.
    spec.group = m_infraGroup > 0 ? m_infraGroup : 0;
    spec.stdoutPath = h.stdoutPath = m_root + QStringLiteral("/%1.stdout").arg(name);
    spec.stderrPath = h.stderrPath = m_root + QStringLiteral("/%1.stderr").arg(name);
    h.pid = startChild(spec);
    if (h.pid > 0)
        m_helpers << h.pid;
    return h;
}

int E2ESession::waitHelper(Helper &helper, Duration deadline)
{
    int st = 0;
    // On a timeout the helper keeps running and stays in m_helpers, so it can be waited for again
    // or ended by the destructor.
    const bool done = helper.pid > 0 && waitFor([&] { return ::waitpid(helper.pid, &st, WNOHANG) == helper.pid; }, deadline);
    if (!done)
        return -1;
    // Once reaped, the pid may be given to another process, and the destructor must not send
    // SIGKILL to that one.
    m_helpers.removeAll(helper.pid);
    helper.pid = -1;
    return shellStatus(st);
}

QString E2ESession::screenshot(const QString &name)
{
    if (m_display.isEmpty())
        return {};
    const QString png = m_root + QLatin1Char('/') + name + QStringLiteral(".png");
    // A missing import gives status 127 and leads to the xwd attempt below, as does a run that
    // leaves no file.
    if (run({QStringLiteral("import"), QStringLiteral("-window"), QStringLiteral("root"), png}) == 0 && QFileInfo::exists(png))
        return png;
    const QString xwd = m_root + QLatin1Char('/') + name + QStringLiteral(".xwd");
    if (run({QStringLiteral("xwd"), QStringLiteral("-root"), QStringLiteral("-silent"), QStringLiteral("-out"), xwd}) == 0)
        return xwd;
    return {};
}

// Takes a screenshot and polls the process, so it costs time and belongs on failure paths only.
std::string E2ESession::report()
{
    // Keeps the destructor from printing a second report for the same failure.
    m_reported = true;
    // The last five digits of the millisecond clock keep several screenshots of one case apart.
    const QString shot = screenshot(QStringLiteral("failure-%1").arg(QDateTime::currentMSecsSinceEpoch() % 100000));
    QByteArray tail = programStderr();
    // Only the end is quoted, as the last lines tell most about a crash; the message names the
    // full file.
    if (tail.size() > 2000)
        tail = "…" + tail.right(2000);
    // All four values go into a single arg() call, which replaces them in one pass. With chained
    // calls, a "%1" inside the program's stderr could be taken for a placeholder.
    return QStringLiteral("ombrix %1; screenshot: %2; ombrix's stderr: %3%4")
        .arg(exitDescription(), shot.isEmpty() ? QStringLiteral("(none)") : shot,
             m_stderrPath.isEmpty() ? QStringLiteral("(not started)") : m_stderrPath,
             tail.trimmed().isEmpty() ? QString() : QStringLiteral("\n--- stderr ---\n") + QString::fromUtf8(tail.trimmed()))
        .toStdString();
}

} // namespace e2e
