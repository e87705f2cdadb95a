/*
 * Picks the folder in which this process puts its Unix sockets and reads a connected peer's
 * identity from the kernel. choose() tries a fixed subfolder of the runtime folder first, passing
 * parent and child through isPrivateFolder(), and falls back to a fresh temporary folder when that
 * fails. path() makes the choice on its first call and keeps it, so a later change of the
 * environment variable has no effect.
 */
#include "ZKPluginSocket.h"
#include "ZKLog.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

std::optional<ZKPeerCredentials> ZKPeerCredentialsOf(int fd)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred))
        return std::nullopt;
    return ZKPeerCredentials{cred.pid, cred.uid, cred.gid};
}

int ZKPluginSocketFolder::maxSocketPathLength()
{
    // sun_path holds 108 bytes on Linux, so this gives 107: one byte is kept for the terminating
    // null.
    return int(sizeof(sockaddr_un::sun_path)) - 1;
}

bool ZKPluginSocketFolder::isPrivateFolder(const QString &dir, QString *why)
{
    auto refuse = [&](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    struct stat st {};
    // lstat() does not follow a link, so a link to a good folder still fails the S_ISDIR test.
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0)
        return refuse(QStringLiteral("%1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
    if (!S_ISDIR(st.st_mode))
        return refuse(QStringLiteral("%1 is not a folder").arg(dir));
    if (st.st_uid != ::getuid())
        return refuse(QStringLiteral("%1 belongs to uid %2").arg(dir).arg(st.st_uid));
    if ((st.st_mode & 07777) != 0700)
        return refuse(QStringLiteral("%1 has mode %2").arg(dir).arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    return true;
}

QString ZKPluginSocketFolder::choose(const QString &runtimeDir)
{
    QString why;
    if (runtimeDir.isEmpty()) {
        why = QStringLiteral("XDG_RUNTIME_DIR is not set");
    } else if (!QDir::isAbsolutePath(runtimeDir)) {
        why = QStringLiteral("XDG_RUNTIME_DIR is not absolute");
    } else if (isPrivateFolder(runtimeDir, &why)) {
        const QString dir = runtimeDir + QStringLiteral("/ombrix");
        // The folder, a slash and a 42-character name must fit: with a limit of 107 the folder may
        // have 64 characters.
        if (dir.size() + 1 + kSocketNameLength > maxSocketPathLength()) {
            why = QStringLiteral("%1 is too long for a socket address").arg(dir);
        } else {
            // EEXIST is no failure, since an earlier process may have made the folder; what stands
            // there is checked all the same.
            if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
                why = QStringLiteral("cannot make %1: %2").arg(dir, QString::fromLocal8Bit(std::strerror(errno)));
            else if (isPrivateFolder(dir, &why))
                return dir;
        }
    }
    // mkdtemp() replaces the six X in place, so templ holds the real name afterwards.
    QByteArray templ = QFile::encodeName(QDir::tempPath()) + "/ombrix-XXXXXX";
    if (!::mkdtemp(templ.data())) {
        ZKLog("ZKPluginSocketFolder", "choose", QStringLiteral("no folder for sockets: %1").arg(why));
        return {};
    }
    const QString dir = QFile::decodeName(templ);
    QString tempWhy;
    if (!isPrivateFolder(dir, &tempWhy) || dir.size() + 1 + kSocketNameLength > maxSocketPathLength()) {
        ZKLog("ZKPluginSocketFolder", "choose", QStringLiteral("no folder for sockets: %1").arg(tempWhy));
        ::rmdir(templ.constData());
        return {};
    }
    ZKLog("ZKPluginSocketFolder", "choose", QStringLiteral("%1; using %2").arg(why, dir));
    return dir;
}

QString ZKPluginSocketFolder::path()
{
    static const QString folder = choose(qEnvironmentVariable("XDG_RUNTIME_DIR"));
    return folder;
}
