/*
 * Serves a single plug-in launch to the process at the other end of a socket inherited as standard
 * input and output. main() cleans the environment, checkStart() verifies ids and peer and moves
 * the socket to a descriptor of its own, and startServer() wraps that in a channel whose frames
 * arrive in frame(). The peer must send HELLO with the installed version and then one LAUNCH;
 * input for that run may follow. A breach of this order ends in refuse(), which changes m_exit,
 * and from then on frames and close signals are ignored.
 */
#include "ZKSMHelperToolConnection.h"
#include "ZKBasePlugin.h"
#include "ZKLog.h"
#include "ZKPluginKeys.h"
#include "ZKPluginSocket.h"
#include "ZKTrustedPath.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

namespace {

void logLine(const QString &line)
{
    // The line is an argument of a fixed format, so a percent sign in a path or version sent by
    // the peer is not read as a conversion.
    ZKLog("ZKSMHelperToolConnection", "log", line);
    ::syslog(LOG_AUTHPRIV | LOG_NOTICE, "%s", line.toUtf8().constData());
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

// ---- settings ----

std::optional<uid_t> ZKPrivhelperConfig::parseUid(const QByteArray &text)
{
    // Ten digits hold the largest 32-bit number, and the limit keeps toULongLong() far from
    // overflow. The loop below also turns away signs and spaces, so "+5" is no uid.
    if (text.isEmpty() || text.size() > 10)
        return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const qulonglong v = text.toULongLong();
    // uid_t(-1) means "leave unchanged" to the calls that set ids, so it can't name a user: with a
    // 32-bit uid_t, 4294967295 is refused and 4294967294 passes.
    if (v >= qulonglong(uid_t(-1)))
        return std::nullopt;
    return uid_t(v);
}

ZKPrivhelperConfig ZKPrivhelperConfig::installed()
{
    ZKPrivhelperConfig c;
    c.requireRoot = true;
    // Has to be read before main() runs, because cleanUp() clears the environment. A missing or
    // malformed value leaves callerUid empty, which checkStart() refuses.
    c.callerUid = parseUid(qgetenv("PKEXEC_UID"));
    c.pluginFolderOwner = 0;
    c.pluginFolder = QStringLiteral(OMBRIX_PRIVILEGED_DIR);
    return c;
}

std::optional<ZKPrivhelperConfig> ZKPrivhelperConfig::fromArguments(int argc, char **argv)
{
    if (argc != 4)
        return std::nullopt;
    ZKPrivhelperConfig c;
    c.requireRoot = false;
    c.callerUid = parseUid(argv[1]);
    const auto owner = parseUid(argv[2]);
    c.pluginFolder = QFile::decodeName(argv[3]);
    // The folder must be absolute and already in its cleaned form, because launch() compares paths
    // with it as text. "/opt/p/" is refused, since it cleans to "/opt/p".
    if (!c.callerUid || !owner || !c.pluginFolder.startsWith(QLatin1Char('/')) || QDir::cleanPath(c.pluginFolder) != c.pluginFolder)
        return std::nullopt;
    c.pluginFolderOwner = *owner;
    return c;
}

// ---- start ----

int ZKSMHelperToolConnection::checkStart(const ZKPrivhelperConfig &config, QString *why)
{
    auto refuse = [why](const QString &text) {
        if (why)
            *why = text;
        return -1;
    };
    uid_t ruid, euid, suid;
    gid_t rgid, egid, sgid;
    if (::getresuid(&ruid, &euid, &suid) != 0 || ::getresgid(&rgid, &egid, &sgid) != 0)
        return refuse(QStringLiteral("ids unknown: %1").arg(errnoText()));
    // The saved ids count as well: a process whose saved id differs could still switch back to it
    // later.
    if (ruid != euid || euid != suid || rgid != egid || egid != sgid)
        return refuse(QStringLiteral("real and effective ids differ"));
    if (config.requireRoot && euid != 0)
        return refuse(QStringLiteral("not running as root (uid %1)").arg(euid));
    if (!config.callerUid)
        return refuse(QStringLiteral("no numeric PKEXEC_UID"));
    // Equal device and inode numbers mean that both descriptors refer to the same object, so
    // testing one of them for being a socket is enough.
    struct stat in, out;
    if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0 || !S_ISSOCK(in.st_mode)
        || in.st_dev != out.st_dev || in.st_ino != out.st_ino)
        return refuse(QStringLiteral("standard input and output are not one socket"));
    const auto peer = ZKPeerCredentialsOf(STDIN_FILENO);
    if (!peer)
        return refuse(QStringLiteral("the socket's peer is unknown"));
    if (peer->uid != *config.callerUid)
        return refuse(QStringLiteral("the peer is uid %1, not the caller %2").arg(peer->uid).arg(*config.callerUid));
    // The right uid alone is not enough, as the same user may run many processes; the peer has to
    // be the one that started this helper.
    if (peer->pid != ::getppid())
        return refuse(QStringLiteral("the peer (pid %1) is not our parent (pid %2)").arg(peer->pid).arg(::getppid()));
    // Asking for a number from 3 up keeps the copy clear of the standard descriptors, two of which
    // are replaced just below. Close-on-exec keeps the channel from programs that a plug-in
    // starts.
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3);
    if (fd < 0)
        return refuse(QStringLiteral("socket not kept: %1").arg(errnoText()));
    // nothing a plug-in prints may reach the channel
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0 || ::dup2(null, STDIN_FILENO) < 0 || ::dup2(null, STDOUT_FILENO) < 0) {
        ::close(fd);
        return refuse(QStringLiteral("/dev/null: %1").arg(errnoText()));
    }
    ::close(null);
    return fd;
}

void ZKSMHelperToolConnection::cleanUp()
{
    ::umask(022);
    // Relative paths must not resolve in whatever folder the caller was in, so the process ends
    // rather than stay there.
    if (::chdir("/") != 0)
        std::abort();
    // The home folder is the one the password database gives our user (root's), not "/": what a
    // plug-in puts in its home (the trash above all) lands there, never in /.local/share.
    const struct passwd *user = ::getpwuid(::geteuid());
    // Copied into a string because getpwuid() answers static storage that a later call may
    // overwrite. No entry, or a home that is not absolute, gives "/".
    const std::string home = user && user->pw_dir && user->pw_dir[0] == '/' ? user->pw_dir : "/";
    ::clearenv();
    ::setenv("PATH", "/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    ::setenv("HOME", home.c_str(), 1);
}

int ZKSMHelperToolConnection::main(const ZKPrivhelperConfig &config, int argc, char **argv)
{
    ::openlog("ombrix-privhelper", LOG_PID, LOG_AUTHPRIV);
    // Runs before QCoreApplication exists, so that Qt does not see the caller's environment
    // variables either.
    cleanUp();
    QString why;
    const int fd = checkStart(config, &why);
    if (fd < 0) {
        logLine(QStringLiteral("refused to start: %1").arg(why));
        return kExitRefused;
    }
    // Qt gets the program name only, so none of the caller's arguments are taken as Qt options.
    // Both variables must outlive app, which keeps referring to them.
    int qtArgc = 1;
    char *qtArgv[] = {argv[0], nullptr};
    (void)argc;
    QCoreApplication app(qtArgc, qtArgv);
    ZKSMHelperToolConnection connection(config, fd);
    connection.setup();
    connection.idleCountLimit = 6;
    // setup() may already have refused, for example when no version is installed; the loop is then
    // skipped and the refusal becomes the exit code.
    if (connection.m_exit == kExitServed)
        connection.startRunloop();
    return connection.m_exit;
}

ZKSMHelperToolConnection::ZKSMHelperToolConnection(const ZKPrivhelperConfig &config, int fd) : m_config(config), m_fd(fd) {}

void ZKSMHelperToolConnection::setup()
{
    startServer();
}

QString ZKSMHelperToolConnection::installedVersion(QString *why) const
{
    const int fd = ZKTrustedPath::open(QFile::encodeName(m_config.pluginFolder + QStringLiteral("/version")),
                                       m_config.pluginFolderOwner, why);
    if (fd < 0)
        return {};
    // Reopening through the descriptor reads the very file that ZKTrustedPath opened, even if the
    // path has come to name another one since. The descriptor therefore stays open until the read
    // is done.
    QFile file(QStringLiteral("/proc/self/fd/%1").arg(fd));
    QByteArray text;
    if (file.open(QIODevice::ReadOnly))
        text = file.read(256);
    ::close(fd);
    // Empty stands for any failure here, and startServer() refuses to go on with it.
    return QString::fromUtf8(text).trimmed();
}

void ZKSMHelperToolConnection::startServer()
{
    if (hostConnection)
        return;
    hostConnection = std::make_unique<ZKPluginChannel>(m_fd);
    // The channel is also the context object, so these connections end with it.
    QObject::connect(hostConnection.get(), &ZKPluginChannel::frameReceived, hostConnection.get(),
                     [this](const ZKPluginFrame &f) { frame(f); });
    QObject::connect(hostConnection.get(), &ZKPluginChannel::closed, hostConnection.get(),
                     [this](const QString &reason) { channelClosed(reason); });
    ZKPluginClientConnection::setSharedServer(hostConnection.get());
    ZKBasePlugin::setTrustedOwner(m_config.pluginFolderOwner);
    QString why;
    m_version = installedVersion(&why);
    if (m_version.isEmpty())
        refuse(QStringLiteral("no version of the installed plug-ins: %1").arg(why));
}

void ZKSMHelperToolConnection::frame(const ZKPluginFrame &f)
{
    // Frames that still arrive after a refusal are dropped, so a refused session can't be taken up
    // again.
    if (m_exit != kExitServed)
        return;
    switch (f.op) {
    case ZKPluginOp::Hello:
        hello(f);
        return;
    case ZKPluginOp::Launch:
        launch(f);
        return;
    case ZKPluginOp::Input:
    case ZKPluginOp::ParamsResp:
        // the run's client takes them; for any other run they are refused
        if (m_launched && f.run == m_run)
            return;
        break;
    default:
        break;
    }
    refuse(QStringLiteral("%1 for run %2 refused").arg(ZKPluginFrame::opName(f.op)).arg(f.run));
}

void ZKSMHelperToolConnection::hello(const ZKPluginFrame &f)
{
    const QVariant version = f.data ? f.data->value(kZKPluginFrameVersionKey) : QVariant();
    // The type is checked first because toString() would also turn a number into text. A second
    // HELLO is refused like a malformed one.
    if (m_hello || version.typeId() != QMetaType::QString) {
        refuse(QStringLiteral("bad HELLO"));
        return;
    }
    if (version.toString() != m_version) {
        refuse(QStringLiteral("version %1 asked for, %2 installed").arg(version.toString(), m_version));
        return;
    }
    m_hello = true;
    hostConnection->send(ZKPluginFrame{ZKPluginOp::Hello, 0, 0, QVariantMap{{kZKPluginFrameVersionKey, m_version}}});
}

void ZKSMHelperToolConnection::launch(const ZKPluginFrame &f)
{
    if (!m_hello || m_launched) {
        refuse(QStringLiteral("LAUNCH %1").arg(m_launched ? QStringLiteral("a second time") : QStringLiteral("before HELLO")));
        return;
    }
    const QVariant argsValue = f.data ? f.data->value(kZKPluginFrameArgsKey) : QVariant();
    const QVariantList args = argsValue.typeId() == QMetaType::QVariantList ? argsValue.toList() : QVariantList();
    if (args.size() != 3) {
        refuse(QStringLiteral("ZKSMHelperToolConnection: bad params: %1").arg(args.size()));
        return;
    }
    for (const QVariant &a : args)
        if (a.typeId() != QMetaType::QString) {
            refuse(QStringLiteral("ZKSMHelperToolConnection: bad params: not text"));
            return;
        }
    // toLatin1() puts a question mark in place of characters outside Latin-1, and parseUid()
    // rejects that like any other non-digit.
    const auto run = ZKPrivhelperConfig::parseUid(args[0].toString().toLatin1());   // a plain decimal number
    const QString path = args[1].toString();
    // The run is given twice and must agree: "7" in the arguments needs a frame for run 7. Run 0
    // is refused, being the number the HELLO answer carries.
    if (!run || *run == 0 || qint64(*run) != f.run) {
        refuse(QStringLiteral("ZKSMHelperToolConnection: bad params: run %1").arg(args[0].toString()));
        return;
    }
    const QString prefix = m_config.pluginFolder + QLatin1Char('/');
    // With the folder "/opt/p", "/opt/p/Foo.plugin" gives "Foo.plugin", and chopping 7 characters
    // leaves "Foo" to look up. The remainder is looked up whole, so "/opt/p/sub/Foo.plugin" asks
    // for "sub/Foo". A path outside the folder gives an empty name, which fails the suffix test.
    const QString name = path.startsWith(prefix) ? path.mid(prefix.size()) : QString();
    if (!name.endsWith(QLatin1String(".plugin")) || !ZKRootTaskPluginNames().contains(name.chopped(7))) {
        refuse(QStringLiteral("%1 is no plug-in that runs as root").arg(path));
        return;
    }
    // Set before the plug-in is loaded, so a failed load uses up the one launch too, and frame()
    // already knows which run may receive input.
    m_launched = true;
    m_run = f.run;
    logLine(QStringLiteral("launch: caller uid %1, run %2, plug-in %3").arg(*m_config.callerUid).arg(m_run).arg(name));
    auto launcher = ZKPluginLauncher::launch(m_run, path, QString(), m_config.pluginFolderOwner);
    if (!launcher->pluginInstance()) {
        refuse(QStringLiteral("%1 was not loaded").arg(path));
        return;
    }
    add(std::move(launcher));
    idleCountLimit = 6;
}

void ZKSMHelperToolConnection::launcherIsDone(ZKPluginLauncher &launcher)
{
    if (hostConnection && hostConnection->isOpen()) {
        hostConnection->send(ZKPluginFrame{ZKPluginOp::ToolFinished, m_run, 0, std::nullopt});
        // Written out here instead of being left to the event loop, which may not run again once
        // the last launcher is done.
        hostConnection->flushBlocking(2000);
    }
    (void)launcher;
}

void ZKSMHelperToolConnection::refuse(const QString &why)
{
    logLine(QStringLiteral("refused: %1").arg(why));
    // Changed before the channel is closed, so a closed signal raised by that close returns early
    // from channelClosed() instead of refusing again.
    m_exit = kExitRefused;
    // Withdrawn before the close, so plug-in clients no longer find the channel as their shared
    // server.
    ZKPluginClientConnection::setSharedServer(nullptr);
    if (hostConnection)
        hostConnection->close(why);
    quit();
}

void ZKSMHelperToolConnection::channelClosed(const QString &reason)
{
    if (m_exit != kExitServed)
        return;
    // A reason means the channel gave up on what it received; an empty one is a plain hang-up and
    // leaves the exit code as served.
    if (!reason.isEmpty()) {
        refuse(QStringLiteral("bad frame: %1").arg(reason));
        return;
    }
    // the application hung up: a plug-in still working hears it as a stop and ends first
    if (runningLaunchers().empty())
        quit();
}
