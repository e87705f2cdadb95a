// The SSH connection against an OpenSSH server the test starts on the loopback with keys of its
// own: key login, hosts that are not known or whose key changed, and a refused port. Skipped where
// the machine has no sshd or ssh-keygen.

#include "SSHConnection.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace {

// Upper limit for each wait, in milliseconds. The waits poll and return as soon as their condition
// holds, so a large value costs time only on failure.
constexpr int kWaitMs = 20000;

// Returns what the program wrote to standard output, or an empty string when it could not be
// started. Closing the write channel gives it end of file, so a program that asks a question does
// not sit waiting for an answer.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Port and address are stored in network byte order. Port 0 asks bind() to choose a free port.
sockaddr_in loopback(quint16 port)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A port nothing listens on (the kernel's choice, given back at once).
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    // getsockname() reads this as the room available and then overwrites it with the size used.
    socklen_t length = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&a), &length);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Makes a full TCP connection and drops it at once, which is enough to tell that the server has
// begun to listen.
bool accepts(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = loopback(port);
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// An sshd with its own keys, configuration and port, alive as long as this object. Tests must look
// at ok first: the other members may be unset when it is false.
struct Server {
    QString dir;
    quint16 port = 0;
    QProcess sshd;
    QString hostKeyLine;   // "ecdsa-sha2-nistp256 AAAA…"
    QString fingerprint;   // "SHA256:…"
    QString clientKey;
    QString user;
    // Becomes true only at the end of the constructor, once the port takes connections; the early
    // returns leave it false.
    bool ok = false;

    Server()
    {
        // sshd runs itself again for connections and therefore insists on being started by an
        // absolute path.
        const QString sshdPath = QStringLiteral("/usr/sbin/sshd");
        if (!QFileInfo(sshdPath).isExecutable() || QStandardPaths::findExecutable(QStringLiteral("ssh-keygen")).isEmpty())
            return;
        // The server insists on its privilege-separation folder.
        if (!QFileInfo::exists(QStringLiteral("/run/sshd")) && !QDir().mkpath(QStringLiteral("/run/sshd")))
            return;
        dir = testRoot() + QStringLiteral("/sshd");
        // Keys left by an earlier run must go first, since ssh-keygen asks before overwriting a
        // file and run() gives it no input to answer with.
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        const QString keygen = QStringLiteral("ssh-keygen");
        run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"),
                     QStringLiteral("256"), QStringLiteral("-N"), QString(), QStringLiteral("-f"), dir + QStringLiteral("/host")});
        run(keygen, {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ecdsa"), QStringLiteral("-b"),
                     QStringLiteral("256"), QStringLiteral("-m"), QStringLiteral("PEM"), QStringLiteral("-N"), QString(),
                     QStringLiteral("-f"), dir + QStringLiteral("/client")});
        clientKey = dir + QStringLiteral("/client");
        // A public key file already has the one-line form that authorized_keys expects, so a copy
        // lets the client key in.
        QFile::copy(dir + QStringLiteral("/client.pub"), dir + QStringLiteral("/authorized_keys"));
        QFile pub(dir + QStringLiteral("/host.pub"));
        pub.open(QIODevice::ReadOnly);
        // The line reads type, key, comment. Only the first two belong in known_hosts after the
        // host name.
        const QStringList parts = QString::fromUtf8(pub.readAll()).split(QLatin1Char(' '));
        hostKeyLine = parts.value(0) + QLatin1Char(' ') + parts.value(1);
        // ssh-keygen -l prints the key size, the fingerprint and the comment, so the fingerprint
        // is field 1.
        fingerprint = run(keygen, {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"),
                                   QStringLiteral("-f"), dir + QStringLiteral("/host.pub")})
                          .split(QLatin1Char(' '))
                          .value(1);
        // The server is started by this account, so the login uses the same one; an unprivileged
        // sshd could not switch to another user.
        const passwd *pw = ::getpwuid(::getuid());
        user = QString::fromLocal8Bit(pw ? pw->pw_name : "root");
        port = freePort();
        QFile config(dir + QStringLiteral("/sshd_config"));
        config.open(QIODevice::WriteOnly);
        // StrictModes is off because sshd would otherwise ignore authorized_keys when the
        // ownership or mode of the folders above it displeases it. With passwords and keyboard
        // prompts off, the key is what decides the login, and prohibit-password still lets root in
        // by key when the tests run as root.
        config.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/host\nAuthorizedKeysFile %2/authorized_keys\n"
                                    "PidFile %2/pid\nStrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                                    "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\n")
                         .arg(port)
                         .arg(dir)
                         .toUtf8());
        config.close();
        // With -D sshd stays in the foreground, so the QProcess keeps hold of the real server and
        // the destructor can stop it. With -e it logs to standard error.
        sshd.start(sshdPath, {QStringLiteral("-D"), QStringLiteral("-e"), QStringLiteral("-f"), config.fileName()});
        // A started process is not yet listening, so the port is polled as well.
        ok = sshd.waitForStarted() && QTest::qWaitFor([&] { return accepts(port); }, kWaitMs);
    }
    ~Server()
    {
        sshd.terminate();
        sshd.waitForFinished(5000);
    }
    // Known hosts holding the given line for the server, hashed when asked.
    QString knownHosts(const QString &line, bool hashed)
    {
        const QString path = dir + QStringLiteral("/known_hosts");
        QFile::remove(path);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(line.toUtf8() + "\n");
        file.close();
        // Replaces the host names in the file by salted hashes, so the client can no longer find
        // its entry by comparing text.
        if (hashed)
            run(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-H"), QStringLiteral("-f"), path});
        return path;
    }
    // The connection comes back unstarted, 100 columns by 30 rows. The caller sets the known hosts
    // file and then calls start().
    std::unique_ptr<term::SSHConnection> connection()
    {
        auto c = std::make_unique<term::SSHConnection>("127.0.0.1", user.toUtf8().constData(), "", port, 100, 30, "C",
                                                       "xterm-256color", std::map<std::string, std::string>{});
        c->setKeyFile(clientKey.toStdString());
        return c;
    }
};

// True once the attempt is over, whether it succeeded or not, so callers check the state next. It
// must follow start(): before that the state is Disconnected and this returns true at once.
bool settles(term::SSHConnection &c)
{
    return QTest::qWaitFor([&] { return c.state() != term::Connecting; }, kWaitMs);
}

} // namespace

TEST(SSHConnectionTest, KeyLoginToAKnownHostRunsAShell)
{
    Server server;
    if (!server.ok)
        GTEST_SKIP() << "no sshd here";
    auto c = server.connection();
    // Known hosts writes a host on a port other than 22 as [host]:port. This test uses the hashed
    // form, the next one plain text.
    c->setKnownHostsFile(server.knownHosts(QStringLiteral("[127.0.0.1]:%1 %2").arg(server.port).arg(server.hostKeyLine), true)
                             .toStdString());
    EXPECT_EQ(c->state(), term::Disconnected) << "nothing before start";
    c->start();
    ASSERT_TRUE(settles(*c));
    ASSERT_EQ(c->state(), term::Connected) << c->message();
    EXPECT_TRUE(c->running());
    EXPECT_GE(c->descriptor(), 0);
    // The terminal echoes the typed line, which contains o''k. The shell joins the quotes and
    // prints ok, so finding "ok" at a line end proves that the command ran and was not merely
    // echoed.
    const std::string command = "stty size; echo o''k\n";
    // Tried again until a single call takes the whole command.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->write(command.data(), command.size()) == int64_t(command.size()); }, kWaitMs));
    std::string output;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            char buffer[4096];
            const int64_t n = c->read(buffer, sizeof buffer);
            if (n > 0)
                output.append(buffer, size_t(n));
            // Searches everything gathered so far, because the answer may arrive split over
            // several reads. The terminal turns the newline into CR LF.
            return output.find("ok\r\n") != std::string::npos;
        },
        kWaitMs))
        << output;
    // stty prints rows before columns, so 100 by 30 appears as "30 100".
    EXPECT_NE(output.find("30 100"), std::string::npos) << "the window size reached the remote terminal";
    c->logout();
    EXPECT_EQ(c->state(), term::Disconnected);
    // After logout a read reports the end with -1, even when it asks for no bytes.
    EXPECT_EQ(c->read(nullptr, 0), -1);
}

TEST(SSHConnectionTest, UnknownOrChangedHostKeysAreRefusedBeforeLoggingIn)
{
    Server server;
    if (!server.ok)
        GTEST_SKIP() << "no sshd here";
    // The expected messages below contain the fingerprint, so a failed ssh-keygen call should show
    // up here and not as a confusing mismatch.
    ASSERT_TRUE(server.fingerprint.startsWith(QLatin1String("SHA256:")));
    struct Case {
        const char *name;
        QString line;
        const char *message;
    };
    // The first case lists the right key under the next port, so no entry matches and the host
    // counts as unknown. The second has a matching entry with the same key type but another key,
    // which must be reported as a change.
    const Case cases[] = {
        {"not listed", QStringLiteral("[127.0.0.1]:%1 %2").arg(server.port + 1).arg(server.hostKeyLine),
         "The server \"127.0.0.1\" is not a known host (%1)"},
        {"another key", QStringLiteral("[127.0.0.1]:%1 ecdsa-sha2-nistp256 %2").arg(server.port).arg(
                            QStringLiteral("AAAAE2VjZHNhLXNoYTItbmlzdHAyNTYAAAAIbmlzdHAyNTYAAABBBEmKSENjQEezOmxkZMy7opKgwFB9nkt5YRrYMjNuG5N87uRgg6CLrbo5wAdT/y6v0mKV0U2w0WZ2YB/++Tpockg=")),
         "The key of the server \"127.0.0.1\" has changed (%1)"},
    };
    for (const Case &k : cases) {
        auto c = server.connection();
        c->setKnownHostsFile(server.knownHosts(k.line, false).toStdString());
        c->start();
        ASSERT_TRUE(settles(*c)) << k.name;
        EXPECT_EQ(c->state(), term::Disconnected) << k.name;
        // The fingerprint in the message is that of the key the server presented, not of the one
        // on file.
        EXPECT_EQ(QString::fromStdString(c->message()), QString::fromUtf8(k.message).arg(server.fingerprint)) << k.name;
        c->clearErrorMessage();
        EXPECT_EQ(c->message(), "");
    }
}

TEST(SSHConnectionTest, RefusedPortAndAbandonedConnects)
{
    const quint16 port = freePort();
    term::SSHConnection c("127.0.0.1", "nobody", "", port, 80, 24, "", "xterm", {});
    c.setKnownHostsFile((testRoot() + QStringLiteral("/none")).toStdString());
    c.start();
    ASSERT_TRUE(settles(c));
    EXPECT_EQ(c.state(), term::Disconnected);
    // The message is the system's error text followed by its number in brackets.
    EXPECT_EQ(c.message(), std::string(std::strerror(ECONNREFUSED)) + " (" + std::to_string(ECONNREFUSED) + ")");

    // Given up while connecting (a server that takes the connection and never answers): returns at
    // once; each thread cleans up on its own once the server goes.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = loopback(0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    // The kernel completes connections up to the backlog without accept(), so with room for 64 all
    // 20 clients connect and then wait for a greeting that never comes.
    ASSERT_EQ(::listen(silent, 64), 0);
    ::getsockname(silent, reinterpret_cast<sockaddr *>(&a), &length);
    for (int i = 0; i < 20; ++i) {
        auto quick = std::make_unique<term::SSHConnection>("127.0.0.1", "nobody", "", ntohs(a.sin_port), 80, 24, "",
                                                           "xterm", std::map<std::string, std::string>{});
        quick->start();
        EXPECT_EQ(quick->state(), term::Connecting);
        EXPECT_EQ(quick->message(), "") << "no message while connecting";
        // Destroys the connection while its attempt is still under way.
        quick.reset();
    }
    ::close(silent);
    // Resizing a connection that was never started must not start it.
    term::SSHConnection resized("127.0.0.1", "nobody", "", port, 80, 24, "", "xterm", {});
    resized.resize(120, 40);
    EXPECT_EQ(resized.state(), term::Disconnected);
}
