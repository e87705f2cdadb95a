/*
 * Runs a program on a new pseudo-terminal and carries bytes, window sizes and process facts
 * between it and the session. The constructor prepares arguments, environment and terminal
 * settings, then forks; the child executes the program while the parent keeps the master
 * descriptor. m_state decides whether read, write and resize touch that descriptor. m_childEnded
 * records separately that the child was collected, since its output may still be waiting after it
 * exits. reapChild, shared by update, read and the destructor, does not block; a shell that
 * outlives the object is left to a detached thread.
 */
#include "PTYConnection.h"

#include <fcntl.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace term {

namespace {
// How long an ended session's shell gets to leave after the hangup before it is killed.
constexpr int kChildGracePeriodMs = 2000;
// Where the programs are when a login would set the path and we have none.
constexpr const char *kDefaultPath = "/usr/local/bin:/usr/bin:/bin";
constexpr const char *kFallbackShell = "/bin/sh";

struct ProcessFacts {
    std::string name;
    pid_t parent = 0;
};

// Answers false when the process has gone or its line cannot be read; facts may then be partly
// filled, so callers use it only on true.
bool readProcessFacts(pid_t pid, ProcessFacts &facts)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    std::ifstream in(path);
    std::string stat;
    if (!in || !std::getline(in, stat))
        return false;
    // "pid (name) state ppid ...": the name may itself hold parentheses, so look for the last one.
    const size_t open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return false;
    // For "42 (a) b) S 7" the first "(" and the last ")" give the name "a) b", and the text after
    // them gives state S and parent 7.
    facts.name = stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (!(rest >> state >> parent))
        return false;
    facts.parent = pid_t(parent);
    return true;
}

// Ends a shell that outlived its session, without making anyone wait for it.
void reapInBackground(pid_t pid)
{
    // The thread captures the pid by value because the connection is being destroyed. A pidfd
    // polls readable once its process exits, so a poll result of 0 means the grace period ran out
    // with the shell still alive.
    std::thread([pid] {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, kChildGracePeriodMs) == 0)
                ::kill(pid, SIGKILL);
            ::close(fd);
        }
        // Collecting the child keeps it from staying a zombie. Only an interrupted wait is
        // repeated; any other error ends the loop.
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

void closeDescriptorsFrom(int first)
{
    if (::syscall(SYS_close_range, unsigned(first), ~0U, 0) == 0)
        return;
    // Kernels before 5.9 lack close_range: close what the descriptor table can hold.
    const long limit = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
    for (int fd = first; fd < limit; ++fd)
        ::close(fd);
}

void writeExecFailure(int error)
{
    // Only async-signal-safe calls here: we are in the forked child.
    char text[64] = "execve failed with error ";
    size_t n = std::strlen(text);
    char digits[16];
    size_t d = 0;
    unsigned value = unsigned(error);
    // Digits come out lowest first: error 13 is stored as "3", "1" and copied backwards by the
    // next loop. The do-while makes 0 print as one digit.
    do {
        digits[d++] = char('0' + value % 10);
        value /= 10;
    } while (value && d < sizeof digits);
    while (d > 0)
        text[n++] = digits[--d];
    text[n++] = '\n';
    (void)!::write(STDOUT_FILENO, text, n);
}
} // namespace

std::vector<std::string> PTYConnection::childEnvironment(const char *language, const char *terminalType,
                                                         const std::map<std::string, std::string> &environment)
{
    std::vector<std::string> env;
    env.push_back(std::string("TERM=") + (terminalType ? terminalType : ""));
    if (language && *language) {
        const std::string locale = std::string(language) + ".UTF-8";
        // Creating the locale is only a probe for whether this system has it: "de_DE" is tried as
        // "de_DE.UTF-8". A null or empty language sets neither variable.
        if (locale_t l = ::newlocale(LC_CTYPE_MASK, locale.c_str(), locale_t(nullptr))) {
            ::freelocale(l);
            env.push_back("LANG=" + locale);
        } else {
            env.push_back("LC_CTYPE=C.UTF-8");
        }
    }
    for (const auto &[key, value] : environment)
        env.push_back(key + "=" + value);
    for (const char *name : {"SSH_AUTH_SOCK", "DISPLAY", "TMPDIR"}) {
        if (const char *value = std::getenv(name))
            env.push_back(std::string(name) + "=" + value);
    }

    // The "=" must follow the name directly, so "PATHS=x" does not count as PATH. An entry with an
    // empty value, "PATH=", does count as given.
    const auto has = [&env](std::string_view name) {
        for (const std::string &entry : env) {
            if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
                return true;
        }
        return false;
    };
    const passwd *pw = ::getpwuid(::getuid());
    const char *envHome = std::getenv("HOME");
    // A non-empty HOME of ours wins over the password database, whereas the shell comes from the
    // database alone and the user name from there first.
    const char *home = envHome && *envHome ? envHome : (pw && pw->pw_dir ? pw->pw_dir : nullptr);
    const char *shell = pw && pw->pw_shell && *pw->pw_shell ? pw->pw_shell : kFallbackShell;
    const char *user = pw && pw->pw_name ? pw->pw_name : std::getenv("USER");
    const char *path = std::getenv("PATH");
    const std::pair<const char *, const char *> login[] = {
        {"HOME", home}, {"SHELL", shell}, {"USER", user}, {"LOGNAME", user}, {"PATH", path ? path : kDefaultPath},
    };
    for (const auto &[name, value] : login) {
        // home and user may be null when neither source knows them; the variable is then left out.
        if (value && !has(name))
            env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

PTYConnection::PTYConnection(const char *, const char *, const char *, unsigned, uint64_t columns, uint64_t rows,
                             const char *language, const char *terminalType,
                             const std::map<std::string, std::string> &environment, const Launch &launch)
{
    // Everything the child needs is prepared here: after the fork it may only make system calls.
    const std::vector<std::string> env = childEnvironment(language, terminalType, environment);
    std::vector<std::string> args = launch.command;
    std::string program;
    std::string directory = launch.directory;
    const passwd *pw = ::getpwuid(::getuid());
    if (args.empty()) {
        // The login shell, started directly as a login shell ("-" before its name) in the home
        // folder, as login would.
        program = pw && pw->pw_shell && *pw->pw_shell ? pw->pw_shell : kFallbackShell;
        // For "/bin/bash" argv[0] becomes "-bash", while program keeps the full path for execve.
        const size_t slash = program.rfind('/');
        args.push_back("-" + (slash == std::string::npos ? program : program.substr(slash + 1)));
        const char *home = std::getenv("HOME");
        if (directory.empty())
            directory = home && *home ? home : (pw && pw->pw_dir ? pw->pw_dir : "/");
    } else {
        // execve does not search PATH, so the first element must be a path. If no directory was
        // given, the program starts in our current one.
        program = args.front();
    }
    // Both arrays borrow the buffers of args and env, so neither vector may change before execve.
    // The null pointer that ends each array is required by execve.
    std::vector<char *> argv, envp;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (const std::string &e : env)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);

    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    // Standard terminal settings (not whatever terminal we were started from), with UTF-8 aware
    // line editing.
    termios attributes{};
    attributes.c_iflag = ICRNL | IXON | IUTF8;
    attributes.c_oflag = OPOST | ONLCR;
    attributes.c_cflag = CREAD | CS8 | HUPCL;
    attributes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE | IEXTEN;
    // Each pair is an index into c_cc and the byte of its key, for instance 0x03 (Ctrl-C) for
    // interrupt. Entries not listed stay 0, which on Linux disables them.
    const cc_t controls[][2] = {{VINTR, 0x03}, {VQUIT, 0x1C}, {VERASE, 0x7F}, {VKILL, 0x15}, {VEOF, 0x04},
                                {VSTART, 0x11}, {VSTOP, 0x13}, {VSUSP, 0x1A}, {VREPRINT, 0x12},
                                {VWERASE, 0x17}, {VLNEXT, 0x16}, {VMIN, 1}, {VTIME, 0}};
    for (const auto &c : controls)
        attributes.c_cc[c[0]] = c[1];
    ::cfsetispeed(&attributes, B38400);
    ::cfsetospeed(&attributes, B38400);

    const pid_t pid = ::forkpty(&m_master, nullptr, &attributes, &size);
    // m_state is still Disconnected here, so later reads and writes fail with EPIPE.
    if (pid < 0) {
        m_master = -1;
        std::fputs("Fork failed. Are you running in a sandbox?\n", stderr);
        return;
    }
    if (pid == 0) {
        // Blocked and ignored signals survive execve, so without this reset the shell would
        // inherit ours. The calls for SIGKILL and SIGSTOP fail harmlessly.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        for (int sig = 1; sig < NSIG; ++sig)
            ::sigaction(sig, &standard, nullptr);
        if (!directory.empty() && ::chdir(directory.c_str()) != 0)
            (void)!::chdir("/");
        // Descriptors 0 to 2 are the new terminal by now; the others were inherited and would
        // otherwise stay open in the shell.
        closeDescriptorsFrom(3);
        ::execve(program.c_str(), argv.data(), envp.data());
        // execve returns only on failure. The message appears in the terminal itself, and _exit
        // skips the exit handlers and stdio buffers copied from the parent.
        writeExecFailure(errno);
        ::_exit(127);
    }
    // Of the flags set below, close-on-exec keeps the master out of other programs we start, and
    // non-blocking mode gives read the EAGAIN it relies on.
    m_child = pid;
    m_state = Connected;
    ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PTYConnection::~PTYConnection()
{
    // Closing the master hangs up the terminal, which comes before the explicit SIGTERM.
    if (m_master >= 0)
        ::close(m_master);
    // Once a child has been collected its pid may be reused, so the signal is sent only while
    // m_childEnded is false.
    if (m_child > 0 && !m_childEnded) {
        ::kill(m_child, SIGTERM);
        if (!reapChild())
            reapInBackground(m_child);
    }
}

bool PTYConnection::reapChild()
{
    // This guard matters when no child was started: waitpid with -1 would collect any child of the
    // process.
    if (m_child <= 0 || m_childEnded)
        return m_childEnded;
    int status = 0;
    const pid_t r = ::waitpid(m_child, &status, WNOHANG);
    // ECHILD: someone else reaped it; it has ended all the same.
    if (r == m_child || (r < 0 && errno == ECHILD))
        m_childEnded = true;
    return m_childEnded;
}

void PTYConnection::update()
{
    // Leaves m_state alone, so output the child wrote before it ended can still be read.
    reapChild();
}

int64_t PTYConnection::read(void *buffer, size_t size)
{
    if (m_state != Connected) {
        errno = EPIPE;
        return -1;
    }
    const ssize_t n = ::read(m_master, buffer, size);
    if (n > 0)
        return n;
    // An end of file is treated like a hang-up, so callers see -1 with EIO and not 0.
    const int error = n == 0 ? EIO : errno;
    // The session ends once the shell has gone and its output is read: a hang-up (EIO) means no
    // one holds the terminal any more; nothing pending after the child ended means the same.
    if (error == EIO || ((error == EAGAIN || error == EWOULDBLOCK) && reapChild())) {
        reapChild();
        m_state = Disconnected;
    }
    // The wait in reapChild may overwrite errno, so the saved value is put back for the caller.
    errno = error;
    return -1;
}

int64_t PTYConnection::write(const void *bytes, size_t size)
{
    if (m_state != Connected) {
        errno = EPIPE;
        return -1;
    }
    // The descriptor does not block, so fewer bytes than asked may be taken, or none with EAGAIN;
    // the caller has to keep the rest.
    return ::write(m_master, bytes, size);
}

void PTYConnection::resize(uint64_t columns, uint64_t rows)
{
    if (m_state != Connected)
        return;
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    ::ioctl(m_master, TIOCSWINSZ, &size);
}

void PTYConnection::updateProcessInfo()
{
    m_processNames.clear();
    // A process group carries the pid of its leader, which is why the group id can be looked up
    // under /proc.
    const pid_t group = m_state == Connected && m_child > 0 ? ::tcgetpgrp(m_master) : -1;
    if (group <= 0) {
        m_activeProcessName = "none";
        return;
    }
    char link[64];
    std::snprintf(link, sizeof link, "/proc/%d/cwd", int(group));
    char path[PATH_MAX];
    const ssize_t n = ::readlink(link, path, sizeof path);
    // readlink adds no terminator, and a result that fills the buffer may be cut short, so it is
    // discarded. On failure the previous folder stays.
    if (n > 0 && size_t(n) < sizeof path)
        m_workingPath.assign(path, size_t(n));

    ProcessFacts facts;
    if (!readProcessFacts(group, facts)) {
        m_activeProcessName = "none";
        return;
    }
    m_activeProcessName = facts.name;
    // The chain up to our child, which is the shell itself (no login process stands between).
    for (pid_t p = group; p >= 1;) {
        if (!readProcessFacts(p, facts)) {
            m_activeProcessName = "none";
            return;
        }
        // Names run from the foreground process up to the shell: with make (200) started by bash
        // (100), the list is "make", "bash". The limit and the self-parent test guarantee that the
        // walk ends.
        if (m_processNames.size() == kMaxProcessNames)
            return;
        m_processNames.push_back(facts.name);
        if (p == m_child || facts.parent == p)
            return;
        p = facts.parent;
    }
}

} // namespace term
