/*
 * Creates folders, files and symbolic links, renames items and sets single attributes, each
 * through one deciding system call whose errno comes back negated. The three creators share
 * makeUnique, which supplies candidate paths to a small function until one is free. The setters
 * keep no state; the date setters meet in timesOf, and the sticky bit goes through setPermissions.
 */
#include "QOFileCreation.h"

#include "QOFileOpSupport.h"
#include "ZKLocalizedString.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Tries `name`, then "name 2", "name 3"… with `make`, which answers 0, -EEXIST or an error;
// with `exact`, `name` alone.
template <class Make>
int makeUnique(const QByteArray &folder, const QByteArray &name, bool isDir, QByteArray *made, Make make, bool exact)
{
    // There is no test beforehand whether a name is free: `make` must create the item or fail with
    // -EEXIST in one step, so another process taking the name in between only leads to the next
    // number.
    if (!QOFileOp::isValidName(name))
        return -QOFileOp::kErrInvalidName;
    // The first round uses the plain name and the second number 2. With `exact` the limit is 2, so
    // there is one round and a taken name falls through to -EEXIST; otherwise the numbers end at
    // 99999.
    for (int n = 1; n < (exact ? 2 : 100000); ++n) {
        const QByteArray candidate = n == 1 ? name : QOFileOp::numberedName(name, n, isDir);
        const QByteArray path = QOFileOp::joined(folder, candidate);
        const int r = make(path);
        if (r == 0) {
            if (made)
                *made = path;
            return 0;
        }
        // Another number would not help against a missing folder or a lack of rights, so such
        // errors end the search at once.
        if (r != -EEXIST)
            return r;
    }
    return -EEXIST;
}

// `which` is the slot utimensat expects: 0 for the access time, 1 for the modification time.
int timesOf(const QByteArray &path, int which, qint64 ms)
{
    struct timespec ts[2];
    // Both slots start as "leave alone"; the chosen one is then overwritten, so the other date
    // survives.
    ts[0].tv_nsec = ts[1].tv_nsec = UTIME_OMIT;
    ts[which].tv_sec = ms / 1000;
    ts[which].tv_nsec = (ms % 1000) * 1000000;
    // Division rounds towards zero, so times before 1970 can leave negative nanoseconds, which the
    // call refuses. For -1500 ms the parts are -1 s and -500000000 ns, turned here into -2 s and
    // 500000000 ns.
    if (ts[which].tv_nsec < 0) {
        ts[which].tv_sec -= 1;
        ts[which].tv_nsec += 1000000000;
    }
    return ::utimensat(AT_FDCWD, path.constData(), ts, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}
} // namespace

namespace QOFileCreation {

QString untitledFolderName() { return ZKLocalizedString(QStringLiteral("untitled folder")); }
QString untitledFileName() { return ZKLocalizedString(QStringLiteral("untitled file")); }

int makeFolder(const QByteArray &folder, const QByteArray &name, QByteArray *made, bool exact)
{
    return makeUnique(folder, name, true, made, [](const QByteArray &p) {
        return ::mkdir(p.constData(), 0777) == 0 ? 0 : -errno;   // the umask decides, as for any new folder
    }, exact);
}

int makeFile(const QByteArray &folder, const QByteArray &name, QByteArray *made, bool exact)
{
    return makeUnique(folder, name, false, made, [](const QByteArray &p) {
        // O_EXCL makes an existing name fail with EEXIST, also when it is a dangling link, and
        // that moves makeUnique on to its next number.
        const int fd = ::open(p.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            return -errno;
        ::close(fd);
        return 0;
    }, exact);
}

int makeAlias(const QByteArray &source, const QByteArray &folder, const QByteArray &name, QByteArray *made)
{
    struct stat st;
    // lstat requires the source itself to exist but accepts a link whose target is gone.
    if (::lstat(source.constData(), &st) != 0)
        return -errno;
    // The link holds the absolute place, so that it still finds its original when it is moved.
    QByteArray target = QOFileOp::canonical(QOFileOp::parentOf(source));
    if (target.isEmpty())
        return -ENOENT;
    // Only the parent folder was resolved; the last name is kept as it is, so an alias of a link
    // points to that link and not to what it leads to.
    target = QOFileOp::joined(target, QOFileOp::nameOf(source));
    const QByteArray dir = folder.isEmpty() ? QOFileOp::parentOf(source) : folder;
    const QByteArray aliasName = name.isEmpty()
        ? QOFileOp::nativePath(ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ alias")),
                                                  QOFileOp::fromNative(QOFileOp::nameOf(source))))
        : name;
    return makeUnique(dir, aliasName, true, made, [&](const QByteArray &p) {
        return ::symlink(target.constData(), p.constData()) == 0 ? 0 : -errno;
    }, false);
}

int rename(const QByteArray &path, const QByteArray &newName, QByteArray *renamed)
{
    if (!QOFileOp::isValidName(newName))
        return -QOFileOp::kErrInvalidName;
    const QByteArray target = QOFileOp::joined(QOFileOp::parentOf(path), newName);
    // Renaming to the present name has to be caught here, since RENAME_NOREPLACE would find the
    // item itself in the way and answer EEXIST.
    if (target == path) {
        if (renamed)
            *renamed = path;
        return 0;
    }
    // The kernel checks for a taken name and renames in one step, so no item created meanwhile can
    // be overwritten.
    if (::renameat2(AT_FDCWD, path.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) != 0)
        return -errno;
    if (renamed)
        *renamed = target;
    return 0;
}

QString renameErrorText(int err, const QString &path)
{
    if (err == -EEXIST)
        return ZKLocalizedString(QStringLiteral("The operation couldn't be completed.\nThe name is already taken. Please choose a different name."));
    return QOFileOp::errorText(err, path);
}

} // namespace QOFileCreation

namespace QOSetFileAttribute {

int setPermissions(const QByteArray &path, unsigned mode)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return -errno;
    if (S_ISLNK(st.st_mode))
        return -EOPNOTSUPP;   // a link has no permissions of its own; its target is not ours to change here
    // The mask drops the file type bits, so a whole st_mode may be passed in: 0100644 becomes
    // 0644.
    return ::chmod(path.constData(), mode & 07777) == 0 ? 0 : -errno;
}

int setStickyBit(const QByteArray &path, bool on)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return -errno;
    // Starts from the current mode so that the other permissions stay: 0755 becomes 01755 and
    // back. A link is refused by setPermissions.
    return setPermissions(path, on ? (st.st_mode | S_ISVTX) : (st.st_mode & ~S_ISVTX));
}

int setOwner(const QByteArray &path, long long uid)
{
    // The id 0xffffffff equals uid_t(-1), which tells lchown to change nothing, so the range ends
    // one below it; otherwise the call would report success without effect.
    if (uid < 0 || uid > 0xfffffffeLL)
        return -EINVAL;
    return ::lchown(path.constData(), uid_t(uid), gid_t(-1)) == 0 ? 0 : -errno;
}

int setGroup(const QByteArray &path, long long gid)
{
    if (gid < 0 || gid > 0xfffffffeLL)
        return -EINVAL;
    // The owner is passed as -1 and so stays as it was; setOwner does the same with the group.
    return ::lchown(path.constData(), uid_t(-1), gid_t(gid)) == 0 ? 0 : -errno;
}

int setModificationDate(const QByteArray &path, qint64 ms) { return timesOf(path, 1, ms); }
int setAccessDate(const QByteArray &path, qint64 ms) { return timesOf(path, 0, ms); }
int setCreationDate(const QByteArray &, qint64) { return -ENOTSUP; }

int touchModificationDate(const QByteArray &path)
{
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    // The kernel fills in the current time itself and ignores the seconds of both slots; the
    // access time is left out.
    ts[1].tv_nsec = UTIME_NOW;
    ts[0].tv_sec = ts[1].tv_sec = 0;
    return ::utimensat(AT_FDCWD, path.constData(), ts, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : -errno;
}

} // namespace QOSetFileAttribute
