/*
 * Walks an absolute path from "/" one component at a time and answers a descriptor of its last
 * file if each step passes a check of owner, mode and type. open() looks up each name relative to
 * the folder descriptor it has just checked, so renaming a folder in between cannot divert the
 * walk. trustedTool() resolves links with realpath() first and sends the result through open().
 */
#include "ZKTrustedPath.h"

#include <QFile>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZKTrustedPath {

namespace {

// Stores the reason if the caller wants one. trusted() returns the false directly, while open()
// and trustedTool() drop it and answer -1 or an empty path.
bool refuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}

// Looks at the descriptor and not at the path, so the answer concerns the very object that was
// opened; `shown` serves the messages only.
bool trusted(int fd, const QByteArray &shown, uid_t owner, bool last, QString *why)
{
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return refuse(why, QStringLiteral("%1: %2").arg(QFile::decodeName(shown), QString::fromLocal8Bit(std::strerror(errno))));
    if (st.st_uid != 0 && st.st_uid != owner)
        return refuse(why, QStringLiteral("%1 is owned by user %2").arg(QFile::decodeName(shown)).arg(st.st_uid));
    // Covers folders on the way only: /tmp with mode 1777 passes, a folder with 0777 does not.
    const bool stickyFolder = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) && !last;
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) && !stickyFolder)
        return refuse(why, QStringLiteral("%1 is writable by others").arg(QFile::decodeName(shown)));
    if (!last && !S_ISDIR(st.st_mode))
        return refuse(why, QStringLiteral("%1 is no folder").arg(QFile::decodeName(shown)));
    if (last && !S_ISREG(st.st_mode))
        return refuse(why, QStringLiteral("%1 is no plain file").arg(QFile::decodeName(shown)));
    return true;
}

} // namespace

int open(const QByteArray &absolutePath, uid_t owner, QString *why)
{
    // An embedded null would cut the name short in the C calls below.
    if (!absolutePath.startsWith('/') || absolutePath.contains('\0')) {
        refuse(why, QStringLiteral("%1 is no absolute path").arg(QFile::decodeName(absolutePath)));
        return -1;
    }
    // "/usr/bin/env" gives usr, bin and env; a doubled or trailing slash gives an empty part,
    // which is refused below.
    const QList<QByteArray> parts = absolutePath.mid(1).split('/');
    int fd = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || !trusted(fd, "/", owner, false, why)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    QByteArray shown;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QByteArray &part = parts[i];
        if (part.isEmpty() || part == "." || part == "..") {
            ::close(fd);
            refuse(why, QStringLiteral("%1 is not a plain path").arg(QFile::decodeName(absolutePath)));
            return -1;
        }
        shown += '/' + part;
        // With O_PATH, O_NOFOLLOW opens a link itself instead of failing, hence the S_ISLNK test
        // below.
        const int next = ::openat(fd, part.constData(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
        ::close(fd);
        if (next < 0) {
            refuse(why, QStringLiteral("%1: %2").arg(QFile::decodeName(shown), QString::fromLocal8Bit(std::strerror(errno))));
            return -1;
        }
        fd = next;
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISLNK(st.st_mode)) {
            ::close(fd);
            refuse(why, QStringLiteral("%1 is a link").arg(QFile::decodeName(shown)));
            return -1;
        }
        if (!trusted(fd, shown, owner, i == parts.size() - 1, why)) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

QByteArray trustedTool(const QByteArray &path, uid_t owner, QString *why)
{
    // realpath() needs a caller's buffer of at least PATH_MAX bytes.
    char resolved[PATH_MAX];
    if (!path.startsWith('/') || !::realpath(path.constData(), resolved)) {
        refuse(why, QStringLiteral("%1: no such tool").arg(QFile::decodeName(path)));
        return {};
    }
    const int fd = open(QByteArray(resolved), owner, why);
    if (fd < 0)
        return {};
    ::close(fd);
    return QByteArray(resolved);
}

} // namespace ZKTrustedPath
