/*
 * Handles names and paths as raw bytes, so that names which are not valid UTF-8 survive, and
 * builds the disk helpers on top of them. parentOf(), nameOf(), joined() and numberedName() work
 * on text alone, while canonical() and defaultUniqueName() look at the disk. temporaryName()
 * writes the process id into a name and temporaryNameOwner() reads it back; the two formats must
 * change together. removeDeadLeftovers() uses that id to find work whose process is gone and hands
 * it to removeTree().
 */
#include "QOFileOpSupport.h"

#include "ZKLocalizedString.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <cctype>
#include <csignal>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace QOFileOp {

bool isValidName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0');
}

bool isValidName(const QString &name)
{
    // The NUL test comes before the encoding, and the remaining rules are checked on the bytes the
    // file system will see.
    return !name.isEmpty() && !name.contains(QChar(0)) && isValidName(QFile::encodeName(name));
}

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }
QString fromNative(const QByteArray &path) { return QFile::decodeName(path); }

QByteArray parentOf(const QByteArray &path)
{
    QByteArray p = path;
    // Trailing slashes do not count: "/a/b/" gives "/a". The size test keeps "/" itself from
    // becoming empty.
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    if (slash == 0)
        return QByteArray("/");
    return p.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    QByteArray p = path;
    while (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf('/');
    // For "/" nothing follows the slash, so the name is empty.
    return slash < 0 ? p : p.mid(slash + 1);
}

QByteArray joined(const QByteArray &dir, const QByteArray &name)
{
    if (dir.endsWith('/'))
        return dir + name;
    return dir + '/' + name;
}

QUrl urlOf(const QByteArray &path)
{
    // Built from the bytes: a name that is not UTF-8 must name the same file on the way back.
    if (path.startsWith('/'))
        return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
    return QUrl::fromLocalFile(fromNative(path));
}

QVariantList urlList(const QList<QByteArray> &paths)
{
    QVariantList l;
    l.reserve(paths.size());
    for (const QByteArray &p : paths)
        l.append(QVariant(urlOf(p)));
    return l;
}

QByteArray pathOfUrl(const QUrl &url)
{
    // The test also keeps the path of a remote URL from being taken for a local one.
    if (!url.isLocalFile())
        return {};
    // toLocalFile() would decode escaped bytes that are not UTF-8 to U+FFFD.
    return QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
}

QByteArray canonical(const QByteArray &path)
{
    // realpath() writes up to PATH_MAX bytes here. Any failure gives an empty result, not just a
    // missing item.
    char buf[PATH_MAX];
    if (!::realpath(path.constData(), buf))
        return {};
    return QByteArray(buf);
}

bool isSameOrInside(const QByteArray &path, const QByteArray &ancestor)
{
    const QByteArray p = canonical(path), a = canonical(ancestor);
    if (p.isEmpty() || a.isEmpty())
        return false;
    if (p == a)
        return true;
    // The root already ends in a slash, so the component test below would fail for everything
    // under it.
    if (a == "/")
        return true;
    // The slash test keeps "/ab" from counting as inside "/a". The index is in range because p
    // starts with a and differs from it, so it is longer.
    return p.startsWith(a) && p.at(a.size()) == '/';
}

QByteArray numberedName(const QByteArray &name, int n, bool isDirectory)
{
    QByteArray base = name, ext;
    const qsizetype dot = name.lastIndexOf('.');
    // A leading dot is part of the name (".profile"), not an extension.
    if (!isDirectory && dot > 0 && dot < name.size() - 1) {
        base = name.left(dot);
        ext = name.mid(dot);
    }
    // A name that already ends in " <number>" counts on from there ("a 2" → "a 3").
    const qsizetype space = base.lastIndexOf(' ');
    if (space > 0) {
        bool ok = false;
        const int have = base.mid(space + 1).toInt(&ok);
        // Numbers below 2 or with a leading zero are taken as part of the name: "a 1" becomes "a 1
        // 2" and "a 02" becomes "a 02 2".
        if (ok && have >= 2 && !base.mid(space + 1).startsWith('0')) {
            base = base.left(space);
            // The number found stands for n = 1. For "a 2.txt" and n = 2 this gives 2 + 2 - 1 = 3,
            // so "a 3.txt"; n = 3 gives "a 4.txt".
            n = have + n - 1;
        }
    }
    return base + ' ' + QByteArray::number(n) + ext;
}

QByteArray defaultUniqueName(const QByteArray &takenPath)
{
    const QByteArray dir = parentOf(takenPath), name = nameOf(takenPath);
    struct stat st;
    // lstat() does not follow links, so a link to a folder is numbered like a file.
    const bool isDir = ::lstat(takenPath.constData(), &st) == 0 && S_ISDIR(st.st_mode);
    for (int n = 2; n < 100000; ++n) {
        const QByteArray candidate = joined(dir, numberedName(name, n, isDir));
        // Only ENOENT shows that a name is free. A dangling link counts as taken, and so does a
        // name that cannot be examined.
        if (::lstat(candidate.constData(), &st) != 0 && errno == ENOENT)
            return candidate;
    }
    // Empty when no free name turned up among the numbers tried; callers must check for it.
    return {};
}

QString errorText(int err)
{
    // Accepts both signs, so results such as -ENOSPC can be passed on directly.
    if (err < 0)
        err = -err;
    switch (err) {
    case ENOSPC: return ZKLocalizedString(QStringLiteral("There is not enough free space."));
    case EACCES:
    case EPERM: return ZKLocalizedString(QStringLiteral("You don't have permission."));
    case ENOENT: return ZKLocalizedString(QStringLiteral("The item can't be found."));
    case EEXIST: return ZKLocalizedString(QStringLiteral("An item with the same name already exists."));
    case EROFS: return ZKLocalizedString(QStringLiteral("The volume is read-only."));
    case EIO: return ZKLocalizedString(QStringLiteral("An input/output error occurred."));
    case kErrSourceChanged: return ZKLocalizedString(QStringLiteral("The item changed while it was being copied."));
    case kErrIntoItself: return ZKLocalizedString(QStringLiteral("A folder can't be copied or moved into itself."));
    case kErrVerifyFailed: return ZKLocalizedString(QStringLiteral("The copy is not the same as the original."));
    case kErrNotSupported: return ZKLocalizedString(QStringLiteral("Items of this kind can't be copied."));
    case kErrInvalidName: return ZKLocalizedString(QStringLiteral("The name is not valid."));
    case kErrNoTrash: return ZKLocalizedString(QStringLiteral("The item can't be moved to the trash on this volume."));
    case kErrUnsafeArchive: return ZKLocalizedString(QStringLiteral("The archive holds an item that would be written outside its folder."));
    default: return QString::fromLocal8Bit(::strerror(err));
    }
}

QString errorText(int err, const QString &path)
{
    return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The operation couldn't be completed for \"%@\". %@")),
                              path, errorText(err));
}

// Works depth first, holding one open descriptor per level and reaching items relative to it
// instead of through full paths.
int removeTree(QOFileIO *io, int dirfd, const char *name, const std::function<bool()> &keepGoing)
{
    struct stat st;
    int r = io->fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW);
    if (r < 0)
        return r;
    if (!S_ISDIR(st.st_mode))
        return io->unlinkat(dirfd, name, 0);
    int first = 0;
    {
        // O_NOFOLLOW covers the moment since fstatat(): a link put in the folder's place is
        // refused, not entered.
        QOFd fd(io, io->openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!fd.valid()) {
            // A folder we cannot read may still be empty and removable.
            const int rr = io->unlinkat(dirfd, name, AT_REMOVEDIR);
            // After a failed open fd holds the negative errno, so the reason the folder could not
            // be opened is reported rather than that of the failed removal.
            return rr < 0 ? fd.get() : 0;
        }
        std::vector<QOFileIO::Entry> entries;
        r = io->listDirectory(fd.get(), &entries);
        if (r < 0)
            first = r;
        for (const auto &e : entries) {
            // Stopping leaves the folder and its remaining items in place; what was already
            // removed stays removed.
            if (keepGoing && !keepGoing())
                return -ECANCELED;
            // Where the file system does not tell the type, the recursive call finds it out with
            // its own fstatat().
            r = (e.type == DT_DIR || e.type == DT_UNKNOWN) ? removeTree(io, fd.get(), e.name.c_str(), keepGoing)
                                                          : io->unlinkat(fd.get(), e.name.c_str(), 0);
            if (r < 0 && !first)
                first = r;
        }
    }
    // Tried even after a failure. An item left behind makes this fail too, so the first error is
    // answered, as it names the cause.
    r = io->unlinkat(dirfd, name, AT_REMOVEDIR);
    return first ? first : r;
}

int makeFolders(const QByteArray &path, mode_t mode)
{
    QByteArray built = path.startsWith('/') ? QByteArray("/") : QByteArray();
    for (const QByteArray &part : path.split('/')) {
        if (part.isEmpty())
            continue;
        // joined() with an empty folder would give "/a" and turn a relative path into an absolute
        // one.
        built = built.isEmpty() ? part : joined(built, part);
        // Creating first and examining afterwards means a folder made by another process in
        // between does no harm.
        if (::mkdir(built.constData(), mode) == 0)
            continue;
        const int e = errno;
        struct stat st;
        if (e != EEXIST)
            return -e;
        // stat() follows links, so a link to a folder is accepted as part of the path.
        if (::stat(built.constData(), &st) != 0)
            return -errno;
        if (!S_ISDIR(st.st_mode))
            return -ENOTDIR;
    }
    return 0;
}

namespace {
const QByteArray kTemporaryMarker = ".ombrix-";
}

QByteArray temporaryName(const QByteArray &name)
{
    static std::atomic<unsigned> counter{0};
    // One generator per thread needs no lock; the counter is shared by all threads and therefore
    // atomic. The disk is not consulted, so the name is not reserved.
    thread_local std::mt19937 rng{std::random_device{}()};
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray suffix(6, 'x');
    for (char &c : suffix)
        c = alphabet[rng() % (sizeof alphabet - 1)];
    // Keep it within NAME_MAX: a long name is shortened, the marker stays.
    QByteArray base = name.left(200);
    return "." + base + kTemporaryMarker + QByteArray::number(::getpid()) + "-" + suffix
        + QByteArray::number(counter++ % 1000);
}

pid_t temporaryNameOwner(const QByteArray &name)
{
    if (!name.startsWith('.'))
        return 0;
    // The last marker counts, since the original name may contain one itself.
    const qsizetype at = name.lastIndexOf(kTemporaryMarker);
    if (at <= 0)
        return 0;
    const qsizetype from = at + kTemporaryMarker.size();
    const qsizetype dash = name.indexOf('-', from);
    // After the dash: six letters or digits, then the counter (one to three digits).
    const qsizetype tail = name.size() - dash - 1;
    // Also catches a missing dash (-1) and an empty process id. In ".a.ombrix-42-abc12x7" the id
    // starts at 10, the dash is at 12 and the tail has 7 characters.
    if (dash <= from || tail < 7 || tail > 9)
        return 0;
    for (qsizetype i = dash + 1; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (!(std::isdigit(c) || (i <= dash + 6 && std::islower(c))))
            return 0;
    }
    bool ok = false;
    const qlonglong pid = name.mid(from, dash - from).toLongLong(&ok);
    // The id must be positive: kill() takes 0 and negative values as process groups.
    return ok && pid > 0 && pid <= INT_MAX ? pid_t(pid) : 0;
}

int removeDeadLeftovers(QOFileIO *io, int dirfd)
{
    std::vector<QOFileIO::Entry> entries;
    if (io->listDirectory(dirfd, &entries) < 0)
        return 0;
    int removed = 0;
    for (const QOFileIO::Entry &e : entries) {
        const pid_t pid = temporaryNameOwner(QByteArray::fromStdString(e.name));
        // Only a process that is gone: EPERM means it runs under another user.
        if (pid == 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        // Items that could not be removed completely are not counted.
        if (removeTree(io, dirfd, e.name.c_str()) == 0)
            ++removed;
    }
    return removed;
}

int removeDeadLeftovers(const QByteArray &folder)
{
    // The plain pointer stays valid because system() keeps its own reference.
    QOFileIO *io = QOFileIO::system().get();
    QOFd fd(io, io->openat(AT_FDCWD, folder.constData(), O_RDONLY | O_DIRECTORY));
    return fd.valid() ? removeDeadLeftovers(io, fd.get()) : 0;
}

} // namespace QOFileOp
