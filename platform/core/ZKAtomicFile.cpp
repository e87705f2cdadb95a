#include "ZKAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QString errnoText(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

namespace {
// The temporary files beside a target: "<name>.tmp-XXXXXX". The writer holds an exclusive lock on
// its temporary file from its creation until it is renamed over the target, so one that can be
// locked belongs to a writer that died (killed, crashed, power lost) and can go.
const char kTemporaryInfix[] = ".tmp-";
constexpr int kTemporarySuffixLength = 6;

// Makes and locks a fresh temporary file; answers its descriptor, or -1 with errno.
int makeLockedTemporary(const QByteArray &target, QByteArray *tmp)
{
    for (;;) {
        *tmp = target + kTemporaryInfix + QByteArray(kTemporarySuffixLength, 'X');
        const int fd = ::mkostemp(tmp->data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        struct stat st;
        if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0) {
            const int e = errno;
            ::close(fd);
            ::unlink(tmp->constData());
            errno = e;
            return -1;
        }
        if (st.st_nlink > 0)
            return fd;
        // Taken for a dead writer's in the instant before it was locked: make another.
        ::close(fd);
    }
}

// Gives the new file the extended attributes of the one it replaces (tags, comments, where it
// came from). Those the process may not set (another namespace's) are left behind.
void copyExtendedAttributes(const QByteArray &target, int fd)
{
    ssize_t size = ::listxattr(target.constData(), nullptr, 0);
    if (size <= 0)
        return;
    QByteArray names(size, '\0');
    size = ::listxattr(target.constData(), names.data(), size_t(names.size()));
    if (size <= 0)
        return;
    names.truncate(size);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t length = ::getxattr(target.constData(), name.constData(), nullptr, 0);
        if (length < 0)
            continue;
        QByteArray value(length, '\0');
        const ssize_t got = ::getxattr(target.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            continue;
        (void)::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0);
    }
}

// Makes a rename in `target`'s folder durable.
void syncFolderOf(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray("/") : target.left(slash);
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    (void)::fsync(fd);
    ::close(fd);
}

// Removes the temporary files that writers of `target` left when they died.
void removeDeadTemporaries(const QByteArray &target)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray dir = slash <= 0 ? QByteArray("/") : target.left(slash);
    const QByteArray prefix = target.mid(slash + 1) + kTemporaryInfix;
    const int dirfd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return;
    DIR *d = ::fdopendir(dirfd);
    if (!d) {
        ::close(dirfd);
        return;
    }
    while (const dirent *de = ::readdir(d)) {
        const QByteArray name(de->d_name);
        if (!name.startsWith(prefix) || name.size() != prefix.size() + kTemporarySuffixLength)
            continue;
        const int fd = ::openat(dirfd, de->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat held, named;
        // Locked means a live writer; the name must still be the file that was locked.
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0
            && ::fstatat(dirfd, de->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino)
            ::unlinkat(dirfd, de->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}
} // namespace

bool ZKAtomicFile::write(const QString &path, const QByteArray &data, QString *error, unsigned newFileMode)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    mode_t mode = newFileMode;
    struct stat st;
    const bool existed = ::stat(target.constData(), &st) == 0;
    if (existed)
        mode = st.st_mode & 07777;

    QByteArray tmp;
    const int fd = makeLockedTemporary(target, &tmp);
    if (fd < 0) {
        if (error)
            *error = errnoText("cannot create a temporary file beside", path);
        return false;
    }
    bool ok = true;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    // The new file takes the owner and group of the one it replaces where the process may give
    // them (root may; others keep their own user, and may keep a group of theirs).
    if (ok && existed && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) && ::fchown(fd, st.st_uid, st.st_gid) != 0)
        (void)::fchown(fd, uid_t(-1), st.st_gid);
    if (ok && existed)
        copyExtendedAttributes(target, fd);
    if (ok)
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok && error)
        *error = errnoText("cannot write", path);
    // Renamed while still locked (and written through), so no sweep takes it for a dead writer's.
    if (ok && ::rename(tmp.constData(), target.constData()) != 0) {
        ok = false;
        if (error)
            *error = errnoText("cannot replace", path);
    }
    if (!ok)
        ::unlink(tmp.constData());
    ::close(fd);
    if (ok) {
        syncFolderOf(target);
        removeDeadTemporaries(target);
    }
    return ok;
}

bool ZKAtomicFile::read(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString ZKAtomicFile::moveAside(const QString &path)
{
    QString aside = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int i = 2; QFileInfo::exists(aside); ++i)
        aside = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral("-%1").arg(i);
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                    RENAME_NOREPLACE) != 0)
        return {};
    return aside;
}
