/*
 * Gives tests a throwaway plug-in folder and a helper process that they drive through its standard
 * input and output. A test first fills a PluginFolder, then constructs a HelperProcess on it,
 * which starts the helper at once. Frames go out through send and come back through next, on which
 * serveRun and drain are built. The log and the canary's mark are read from disk, so they are
 * complete only once the helper has ended. The folder must outlive the process, because its
 * destructor deletes the files.
 */
#pragma once
// A plug-in folder laid out as scripts/install-helper lays it out (here owned by the test's
// user), and a privileged helper (its test build unless told otherwise) started on a socket of
// the test, spoken to frame by frame.

#include "ZKPluginFrame.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

// Owns its whole tree through m_root, which removes it on destruction. Modes are set explicitly
// throughout, because the helper refuses files and folders that others can write.
class PluginFolder {
public:
    PluginFolder()
    {
        EXPECT_TRUE(m_root.isValid());
        makeFolder(path(QStringLiteral("privileged")));
        QFile version(path(QStringLiteral("privileged/version")));
        EXPECT_TRUE(version.open(QIODevice::WriteOnly));
        version.write(OMBRIX_PRIVHELPER_VERSION "\n");
        version.close();
        ::chmod(qPrintable(version.fileName()), 0644);
    }
    QString path(const QString &rel) const { return m_root.path() + QLatin1Char('/') + rel; }
    QString folder() const { return path(QStringLiteral("privileged")); }
    QString bundle(const QString &name) const { return path(QStringLiteral("privileged/%1.plugin").arg(name)); }
    // The canary bundle, as <name>.plugin in the folder.
    void install(const QString &name) { copyBundle(QStringLiteral(OMBRIX_CANARY_BUNDLE), bundle(name)); }
    void installElsewhere(const QString &rel) { copyBundle(QStringLiteral(OMBRIX_CANARY_BUNDLE), path(rel)); }

    static void copyBundle(const QString &from, const QString &to)
    {
        // Each level gets its own call, outermost first: mkpath would create missing parents, but
        // makeFolder sets the mode of the last folder only.
        makeFolder(to);
        makeFolder(to + QStringLiteral("/Contents"));
        makeFolder(to + QStringLiteral("/Contents/Linux"));
        copyFile(from + QStringLiteral("/Contents/Info.plist"), to + QStringLiteral("/Contents/Info.plist"), 0644);
        const QDir linux(from + QStringLiteral("/Contents/Linux"));
        for (const QString &name : linux.entryList(QDir::Files))
            copyFile(linux.filePath(name), to + QStringLiteral("/Contents/Linux/") + name, 0755);
    }

private:
    // The chmod makes the mode independent of the umask. Under umask 002 a new folder would get
    // 0775, and the helper would refuse it as writable by others.
    static void makeFolder(const QString &p)
    {
        QDir().mkpath(p);
        ::chmod(qPrintable(p), 0755);
    }
    static void copyFile(const QString &from, const QString &to, mode_t mode)
    {
        // QFile::copy does not overwrite, so an earlier copy has to go first. It also carries over
        // the source's permissions, which the chmod then replaces.
        QFile::remove(to);
        EXPECT_TRUE(QFile::copy(from, to)) << qPrintable(from);
        ::chmod(qPrintable(to), mode);
    }
    QTemporaryDir m_root{QDir::tempPath() + QStringLiteral("/ombrix-privhelper-XXXXXX")};
};

// Owns the child process, the test's ends of its channel and its log file. Not meant to be copied,
// since the destructor closes, kills and deletes what it holds.
class HelperProcess {
public:
    // Socket is the normal case, one socket pair for both directions. Pipe uses two pipes, which
    // carry no peer identity. Grandchild puts a forked process in between, so the socket's peer is
    // not the helper's parent.
    enum class Through { Socket, Pipe, Grandchild };

    explicit HelperProcess(const PluginFolder &folder, uid_t caller = ::getuid(), Through through = Through::Socket,
                           const QString &program = QStringLiteral(OMBRIX_PRIVHELPER_TEST_BUILD))
        : HelperProcess(folder.folder(), caller, through, program)
    {
    }
    // The helper for the bundles in `pluginFolder` (owned by the test's user).
    explicit HelperProcess(const QString &pluginFolder, uid_t caller = ::getuid(), Through through = Through::Socket,
                           const QString &program = QStringLiteral(OMBRIX_PRIVHELPER_TEST_BUILD))
    {
        // Writing to a helper that has already exited must fail with an error that send can
        // handle; the default action of SIGPIPE would end the whole test process.
        std::signal(SIGPIPE, SIG_IGN);
        char logName[] = "/tmp/ombrix-privhelper-log-XXXXXX";
        m_logFd = ::mkstemp(logName);
        m_logPath = QString::fromLocal8Bit(logName);
        // The program's path is argv[0]. For the installed build it stays the only entry, because
        // that build's main refuses further arguments.
        QList<QByteArray> args{QFile::encodeName(program)};
        // The test build (also as a copy the unprivileged user reaches) is told who calls and from where.
        if (QFileInfo(program).fileName() == QFileInfo(QStringLiteral(OMBRIX_PRIVHELPER_TEST_BUILD)).fileName())
            args << QByteArray::number(caller) << QByteArray::number(::getuid()) << QFile::encodeName(pluginFolder);
        int theirIn = -1, theirOut = -1;
        if (through == Through::Pipe) {
            int in[2], out[2];
            EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
            EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
            m_fd = in[1];
            m_readFd = out[0];
            theirIn = in[0];
            theirOut = out[1];
        } else {
            int pair[2];
            // Close-on-exec keeps the test's end out of the helper. If the helper inherited it, it
            // would never see the end of its input after hangUp.
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
            m_fd = m_readFd = pair[0];
            theirIn = theirOut = pair[1];
        }
        // The mark file is shared by every test process and outlives runs, and process ids come
        // round again: only the lines written after this helper started can be its own.
        m_markOffset = QFileInfo(QStringLiteral(OMBRIX_CANARY_MARK)).size();
        if (through == Through::Grandchild) {
            // m_pid is then the process in between, so pid and canaryRan do not speak of the
            // helper itself in this mode.
            m_pid = ::fork();
            if (m_pid == 0) {
                const pid_t helper = spawn(args, theirIn, theirOut);
                int status = 0;
                ::waitpid(helper, &status, 0);
                // Hands the helper's status on, with 99 for a death by signal. _Exit skips the
                // destructors and exit handlers that the fork copied from the test.
                std::_Exit(WIFEXITED(status) ? WEXITSTATUS(status) : 99);
            }
        } else {
            m_pid = spawn(args, theirIn, theirOut);
        }
        ::close(theirIn);
        // While the test held a copy of the helper's end, reading would not reach the end after
        // the helper's exit. With a socket both variables name one descriptor, which must be
        // closed once.
        if (theirOut != theirIn)
            ::close(theirOut);
    }
    ~HelperProcess()
    {
        hangUp();
        // The check for a positive id matters: kill with -1 would signal every process the user
        // may reach. A reaped id may already belong to another process.
        if (m_pid > 0 && !m_reaped) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_logFd);
        QFile::remove(m_logPath);
    }

    qint64 pid() const { return m_pid; }
    void send(const QByteArray &bytes)
    {
        // A write may take only part of the bytes, so the loop goes on from where the last one
        // stopped.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0)
                return;   // the helper has gone: what it read decides
            done += n;
        }
    }
    void sendFrame(const ZKPluginFrame &f) { send(*f.encode()); }
    // The next frame from the helper; nullopt at its end or after `timeoutMs`.
    std::optional<ZKPluginFrame> next(int timeoutMs = 30000)
    {
        // A frame is a four-byte big-endian length and then the body: 00 00 00 05 announces five
        // bytes. The timeout applies to each wait for data, not to the whole frame.
        QByteArray length, body;
        if (!readExactly(4, length, timeoutMs))
            return std::nullopt;
        if (!readExactly(qsizetype(qFromBigEndian<quint32>(length.constData())), body, timeoutMs))
            return std::nullopt;
        return ZKPluginFrame::decodeBody(body);
    }
    // Answers a launched run as the application would, until TOOL_FINISHED or the end.
    QList<ZKPluginFrame> serveRun(qint64 run, const QVariantMap &parameters)
    {
        QList<ZKPluginFrame> frames;
        while (const auto f = next()) {
            frames << *f;
            // The answer repeats the request's seq, which ties it to that request.
            if (f->op == ZKPluginOp::ParamsReq)
                sendFrame(ZKPluginFrame{ZKPluginOp::ParamsResp, run, f->seq, parameters});
            else if (f->op == ZKPluginOp::Unsubscribe)
                sendFrame(ZKPluginFrame{ZKPluginOp::Input, run, 0, QVariantMap{{QStringLiteral("key_disconnect"), QStringLiteral("YES")}}});
            else if (f->op == ZKPluginOp::ToolFinished)
                break;
        }
        return frames;
    }
    // Reads until the helper closes its end.
    void drain()
    {
        while (next(30000)) {
        }
    }
    void hangUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_readFd >= 0 && m_readFd != m_fd)
            ::close(m_readFd);
        // Resetting both makes a second call harmless; the destructor hangs up again after a test
        // has done so.
        m_fd = m_readFd = -1;
    }
    // The exit status (-1 when killed, or still running after 30 s).
    int exitStatus()
    {
        // A process can be waited for only once, so the first result is kept for later calls.
        if (m_reaped)
            return m_status;
        // 3000 rounds of 10 ms make the 30 seconds.
        for (int i = 0; i < 3000; ++i) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_reaped = true;
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return m_status;
            }
            ::usleep(10000);
        }
        return -1;
    }
    QString log() const
    {
        QFile f(m_logPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Whether the canary's code ran in this helper.
    bool canaryRan() const
    {
        QFile f(QStringLiteral(OMBRIX_CANARY_MARK));
        if (!f.open(QIODevice::ReadOnly) || !f.seek(m_markOffset))
            return false;
        return f.readAll().split('\n').contains(QByteArray::number(m_pid));
    }

private:
    pid_t spawn(const QList<QByteArray> &args, int in, int out)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The duplicates stay open across exec, while the close-on-exec originals vanish. The
        // helper is left with its standard descriptors, the log being standard error.
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, m_logFd, STDERR_FILENO);
        std::vector<char *> argv;
        // The pointers refer to the byte arrays in args, which live until this call returns.
        for (const QByteArray &a : args)
            argv.push_back(const_cast<char *>(a.constData()));
        argv.push_back(nullptr);
        pid_t pid = -1;
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    bool readExactly(qsizetype n, QByteArray &out, int timeoutMs)
    {
        out.clear();
        while (out.size() < n) {
            pollfd p{m_readFd, POLLIN, 0};
            // poll ignores a negative descriptor and would sit out the timeout, so a channel
            // already hung up is caught first.
            if (m_readFd < 0 || ::poll(&p, 1, timeoutMs) <= 0)
                return false;
            char buf[65536];
            // Never asks for more than the current part still lacks, so the next frame's bytes
            // stay in the channel. For a body of 100000 bytes the first read takes at most 65536;
            // 34464 are then left.
            const ssize_t got = ::read(m_readFd, buf, size_t(std::min<qsizetype>(n - out.size(), sizeof buf)));
            if (got <= 0)
                return false;
            out.append(buf, got);
        }
        return true;
    }

    int m_fd = -1;
    int m_readFd = -1;
    int m_logFd = -1;
    QString m_logPath;
    pid_t m_pid = -1;
    // Size of the mark file just before the start, or 0 when there was none; canaryRan reads from
    // here.
    qint64 m_markOffset = 0;
    bool m_reaped = false;
    int m_status = -1;
};
