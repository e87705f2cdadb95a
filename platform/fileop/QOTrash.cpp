/*
 * Moves items into the desktop trash folders, lists them, puts them back and erases them. A
 * trashed item is a pair: the item under files/ and a record with its old place and date under
 * info/, named after it with ".trashinfo" added; trashed folders also get a line in
 * "directorysizes". Trashing writes the record first and then renames the item in, while restoring
 * and erasing take the item away first and the record after it. Which trash serves a path is
 * decided by trashDirectoryFor, and mount points handed to setMountPoints come before its
 * comparison of devices, so they must be set before the other calls.
 */
#include "QOTrash.h"


#include "QOCopy.h"
#include "QOFileOpSupport.h"
#include "ZKLocalizedString.h"

#include <QSet>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kInfoSuffix = ".trashinfo";

// Files are opened by the bytes of their path: a name that is not UTF-8 must reach the same file.
QByteArray readAll(const QByteArray &path, bool *ok = nullptr)
{
    // The flag tells an unreadable file from an empty one, as both give an empty array.
    // removeDirectorySize relies on it.
    if (ok)
        *ok = false;
    // O_NONBLOCK keeps the open from hanging when the name turns out to be a FIFO that nobody
    // writes to.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    QByteArray data;
    char buf[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        // A read that fails midway throws away what was read so far, so a caller never takes a
        // cut-off text for the whole.
        if (n < 0) {
            ::close(fd);
            return {};
        }
        if (n == 0)
            break;
        data.append(buf, n);
    }
    ::close(fd);
    if (ok)
        *ok = true;
    return data;
}

// Bytes on disk of a tree, as "du -B1" counts them.
qint64 diskUsage(int dirfd, const char *name)
{
    struct stat st;
    // An entry that vanished or cannot be examined counts as 0 and does not fail the sum. Links
    // are measured themselves and not followed.
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    // st_blocks counts units of 512 bytes whatever the block size of the file system: 8 blocks are
    // 4096 bytes. A sparse file therefore counts for less than its length.
    qint64 total = qint64(st.st_blocks) * 512;
    if (!S_ISDIR(st.st_mode))
        return total;
    const int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return total;
    // From here the stream owns the descriptor and closedir closes it; it is closed by hand just
    // when fdopendir fails.
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return total;
    }
    while (const dirent *de = ::readdir(d)) {
        const char *n = de->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // The recursion opens children relative to this folder's descriptor, so no long path is
        // built, but one descriptor stays open per level of depth.
        total += diskUsage(fd, n);
    }
    ::closedir(d);
    return total;
}

// Rewrites "directorysizes" through a temporary file and a rename, so a reader never sees half a file.
void writeDirectorySizes(const QByteArray &trashDir, const QByteArray &text)
{
    const QByteArray path = trashDir + "/directorysizes";
    // The temporary lies in the trash folder itself, because rename replaces a file in one step
    // only within a file system.
    const QByteArray tmp = trashDir + "/" + QOFileOp::temporaryName("directorysizes");
    const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    bool ok = true;
    for (qsizetype written = 0; ok && written < text.size();) {
        const ssize_t n = ::write(fd, text.constData() + written, size_t(text.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as a failure; otherwise the loop would spin without
        // getting further.
        ok = n > 0;
        written += n;
    }
    // close stands first in the expression so that it runs even after a failed write. Its own
    // failure matters too, since some file systems report a lost write only there.
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(tmp.constData(), path.constData()) == 0) {
        QOFileOp::removeDeadLeftovers(trashDir);   // of a rewrite killed midway
        return;
    }
    ::unlink(tmp.constData());
}

// The volume's top folder of "$top/.Trash/$uid" or "$top/.Trash-$uid".
// The raw "Path=" value of a .trashinfo text (its first, in the "[Trash Info]" group).
QByteArray pathFieldOf(const QByteArray &text)
{
    // The value comes back still percent-encoded, so the caller can apply the strict decoding.
    // Trimming the lines also drops a carriage return at the end.
    bool inGroup = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('['))
            inGroup = line == "[Trash Info]";
        else if (inGroup && line.startsWith("Path="))
            return line.mid(5);
    }
    return {};
}

// Both forms lead to the same folder: "/mnt/usb/.Trash/1000" has the parent "/mnt/usb/.Trash", so
// one more step up gives "/mnt/usb"; "/mnt/usb/.Trash-1000" gives "/mnt/usb" at once. It has no
// meaning for the home trash, so callers test for that first.
QByteArray topOfTrashDir(const QByteArray &dir)
{
    const QByteArray up = QOFileOp::parentOf(dir);
    return QOFileOp::nameOf(up) == ".Trash" ? QOFileOp::parentOf(up) : up;
}

// lstat makes a link fail the test even when it points to a folder of the user's, so a trash
// planted as a link is not used.
bool isOwnPrivateDir(const QByteArray &path)
{
    struct stat st;
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// EEXIST is a success even if the name belongs to something other than a folder. volumeTrash
// therefore checks the result with isOwnPrivateDir.
bool makeDir(const QByteArray &path, mode_t mode)
{
    return ::mkdir(path.constData(), mode) == 0 || errno == EEXIST;
}

// Calls `f` with the info folder's descriptor and each entry named "<name>.trashinfo" of a trash
// folder; a missing or unreadable info folder has none.
template <class F>
void forEachRecord(const QByteArray &trashDir, F f)
{
    const int fd = ::open((trashDir + "/info").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    while (const dirent *e = ::readdir(d)) {
        // The name must be longer than the suffix, so a file called just ".trashinfo" is no
        // record: it would name an empty item.
        const size_t length = std::strlen(e->d_name);
        if (length > size_t(kInfoSuffix.size())
            && std::memcmp(e->d_name + length - kInfoSuffix.size(), kInfoSuffix.constData(), kInfoSuffix.size()) == 0)
            f(fd, e);
    }
    ::closedir(d);
}

// The mount point is the fifth field of a mountinfo line, hence f[4] and the skipping of shorter
// lines. An unreadable file gives an empty list.
QList<QByteArray> mountInfoPoints()
{
    QList<QByteArray> points;
    const QByteArray text = readAll("/proc/self/mountinfo");
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5)
            continue;
        // Spaces and the like are written as \ooo octal escapes.
        QByteArray p;
        const QByteArray &raw = f[4];
        for (qsizetype i = 0; i < raw.size(); ++i) {
            if (raw[i] == '\\' && i + 3 < raw.size()) {
                bool ok = false;
                // Three octal digits make one byte: "/media/My\040Disk" has 040, which is 32, a
                // space, and becomes "/media/My Disk". A backslash without three valid digits
                // after it is kept as it stands.
                const int c = raw.mid(i + 1, 3).toInt(&ok, 8);
                if (ok) {
                    p += char(c);
                    i += 3;
                    continue;
                }
            }
            p += raw[i];
        }
        points << p;
    }
    return points;
}
} // namespace

QOTrash::QOTrash(std::shared_ptr<QOFileIO> io) : m_io(std::move(io)) {}

// A relative XDG_DATA_HOME is ignored in favour of the folder under HOME. The path is built from
// the environment at every call, and other methods compare it byte for byte to recognise the home
// trash.
QByteArray QOTrash::homeTrash()
{
    QByteArray data = qgetenv("XDG_DATA_HOME");
    if (data.isEmpty() || !data.startsWith('/'))
        data = qgetenv("HOME") + "/.local/share";
    return data + "/Trash";
}

int QOTrash::makeHomeTrash()
{
    const QByteArray home = homeTrash();
    for (const char *sub : {"/files", "/info"})
        if (const int r = QOFileOp::makeFolders(home + sub, 0700); r < 0)
            return r;
    return 0;
}

// Even an empty list counts as given: trashDirectories then looks at no volume besides the home
// trash and does not read the mount table.
void QOTrash::setMountPoints(const QList<QByteArray> &mountPoints)
{
    m_mountPoints = mountPoints;
    m_mountPointsGiven = true;
}

// Slashes stay readable while other special bytes are escaped: "/home/a b" becomes "/home/a%20b".
// A newline in a name is escaped as well, so it cannot break the record's line.
QByteArray QOTrash::encodePath(const QByteArray &path)
{
    return path.toPercentEncoding("/");
}

QByteArray QOTrash::decodePath(const QByteArray &field)
{
    return QByteArray::fromPercentEncoding(field);
}

// A percent sign must be followed by two hex digits: "a%20b" passes, "50%" and "a%zz" do not. On
// failure the output is left untouched.
bool QOTrash::decodePathStrict(const QByteArray &field, QByteArray *path)
{
    for (qsizetype i = 0; i < field.size(); ++i)
        if (field.at(i) == '%'
            && (i + 2 >= field.size() || !isxdigit(uchar(field.at(i + 1))) || !isxdigit(uchar(field.at(i + 2)))))
            return false;
    *path = QByteArray::fromPercentEncoding(field);
    return true;
}

// Turns the raw field of a record into an absolute path, or refuses it. An empty topDir stands for
// the home trash, where the path must be absolute; otherwise the result must lie below topDir.
// With "/mnt/usb" the field "docs/a%20b" gives "/mnt/usb/docs/a b".
bool QOTrash::originalPathFromField(const QByteArray &field, const QByteArray &topDir, QByteArray *path)
{
    QByteArray p;
    // A zero byte, possible through "%00", would cut the path short in the system calls, so a
    // different place would be used than the one checked.
    if (!decodePathStrict(field, &p) || p.isEmpty() || p.contains('\0'))
        return false;
    if (p.size() > 1 && p.endsWith('/'))
        p.chop(1);
    // Whole components are compared, so "a..b" is a valid name while "docs/../x" is refused.
    // Without this a relative field could climb out of the volume.
    for (const QByteArray &part : p.split('/'))
        if (part == "..")
            return false;
    if (topDir.isEmpty()) {
        if (!p.startsWith('/') || p == "/")
            return false;
    } else if (p.startsWith('/')) {
        // The slash at the end keeps a neighbour out: "/mnt/usb2/x" begins with "/mnt/usb" but not
        // with "/mnt/usb/". The top folder itself is refused by the size test.
        const QByteArray top = topDir.endsWith('/') ? topDir : topDir + '/';
        if (!p.startsWith(top) || p.size() == top.size())
            return false;
    } else {
        p = QOFileOp::joined(topDir, p);
    }
    *path = p;
    return true;
}

// Finds where a trashed item came from by reading its own record alone, without listing the
// trashes. The item it fills in has no deletion date.
bool QOTrash::putBackLocation(const QByteArray &trashedPath, QByteArray *location, QOTrashItem *item)
{
    const QByteArray filesDir = QOFileOp::parentOf(trashedPath);
    if (QOFileOp::nameOf(filesDir) != "files")
        return false;
    const QByteArray trashDir = QOFileOp::parentOf(filesDir);
    // Only the trash of the item's own volume counts (a folder merely named "files" does not).
    int error = 0;
    // Called with create off, so asking for a location makes no trash folder.
    if (trashDirectoryFor(trashedPath, false, &error) != trashDir)
        return false;
    QOTrashItem found;
    found.trashDir = trashDir;
    found.name = QOFileOp::nameOf(trashedPath);
    // By the bytes of the path: a name need not be UTF-8.
    const QByteArray field = pathFieldOf(readAll(found.infoPath()));
    const bool home = trashDir == homeTrash();
    if (!originalPathFromField(field, home ? QByteArray() : topOfTrashDir(trashDir), location))
        return false;
    found.originalPath = *location;
    if (item)
        *item = found;
    return true;
}

// The field must already be encoded. The date is written in local time without a zone and to the
// second.
QByteArray QOTrash::infoText(const QByteArray &pathField, const QDateTime &date)
{
    return "[Trash Info]\nPath=" + pathField + "\nDeletionDate="
        + date.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + "\n";
}

bool QOTrash::parseInfo(const QByteArray &text, QByteArray *path, QDateTime *date)
{
    bool inGroup = false, havePath = false, haveDate = false;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inGroup = line == "[Trash Info]";
            continue;
        }
        if (!inGroup)
            continue;
        // Only the first of each key counts.
        if (!havePath && line.startsWith("Path=")) {
            *path = decodePath(line.mid(5));
            // An empty path does not count as found, so the record fails unless a later line
            // supplies one. A bad date, in contrast, leaves an invalid QDateTime and does not fail
            // the record.
            havePath = !path->isEmpty();
        } else if (!haveDate && line.startsWith("DeletionDate=")) {
            const QString v = QString::fromLatin1(line.mid(13));
            QDateTime d = QDateTime::fromString(v, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
            if (!d.isValid())   // the form without dashes, as the format's own example has it
                d = QDateTime::fromString(v, QStringLiteral("yyyyMMddTHH:mm:ss"));
            *date = d;
            haveDate = true;
        }
    }
    return havePath;
}

// Climbs until the parent is on another device or the root is reached. With "/mnt/usb" mounted,
// "/mnt/usb/a/b" stops at "/mnt/usb" because "/mnt" has another device number. The path should be
// canonical, or a link would lead up the wrong branch.
QByteArray QOTrash::topDirOf(const QByteArray &path, dev_t dev) const
{
    QByteArray p = path;
    for (;;) {
        const QByteArray up = QOFileOp::parentOf(p);
        struct stat st;
        if (up == p || ::stat(up.constData(), &st) != 0 || st.st_dev != dev)
            return p;
        p = up;
    }
}

QByteArray QOTrash::volumeTrash(const QByteArray &topDir, bool create, int *error) const
{
    const QByteArray uid = QByteArray::number(::geteuid());
    const QByteArray shared = QOFileOp::joined(topDir, ".Trash");
    struct stat st;
    // The administrator's shared trash: a real folder (not a link) with the sticky bit.
    if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        const QByteArray mine = shared + "/" + uid;
        // The result of making the folder is not looked at here; the ownership test below decides,
        // and if it fails the private ".Trash-" folder is tried next.
        if (create)
            makeDir(mine, 0700);
        if (isOwnPrivateDir(mine))
            return mine;
    }
    const QByteArray own = QOFileOp::joined(topDir, ".Trash-" + uid);
    if (create)
        makeDir(own, 0700);
    if (isOwnPrivateDir(own))
        return own;
    if (error)
        *error = -QOFileOp::kErrNoTrash;
    return {};
}

QByteArray QOTrash::trashDirectoryFor(const QByteArray &path, bool create, int *error)
{
    // The parent is resolved and not the item, because trashing renames an entry of that folder: a
    // link must be filed by where it lies, not by where it points.
    const QByteArray parent = QOFileOp::canonical(QOFileOp::parentOf(path));
    struct stat pst;
    if (parent.isEmpty() || ::stat(parent.constData(), &pst) != 0) {
        if (error)
            *error = -ENOENT;
        return {};
    }
    QByteArray top;
    if (m_mountPointsGiven) {
        // The longest matching mount point wins: with "/mnt" and "/mnt/usb" given, a parent
        // "/mnt/usb/a" belongs to "/mnt/usb".
        for (const QByteArray &m : m_mountPoints) {
            const QByteArray c = QOFileOp::canonical(m);
            if (!c.isEmpty() && (parent == c || parent.startsWith(c + "/")) && c.size() > top.size())
                top = c;
        }
    }
    if (top.isEmpty()) {
        // The home trash serves the home folder's device (decided by the parent's device, so that
        // overlay and bind mounts of home go to the home trash too).
        const QByteArray home = homeTrash();
        struct stat hst;
        QByteArray probe = home;
        // The home trash may not exist yet, so the nearest folder above it that does exist tells
        // the device it would be made on.
        while (::stat(probe.constData(), &hst) != 0 && probe != "/")
            probe = QOFileOp::parentOf(probe);
        if (hst.st_dev == pst.st_dev) {
            // Every missing folder of the path is made (a home without ~/.local is common).
            if (const int r = create ? makeHomeTrash() : 0; r < 0) {
                if (error)
                    *error = r;
                return {};
            }
            return home;
        }
        top = topDirOf(parent, pst.st_dev);
    }
    const QByteArray t = volumeTrash(top, create, error);
    if (!t.isEmpty() && create) {
        makeDir(t + "/files", 0700);
        makeDir(t + "/info", 0700);
    }
    return t;
}

QList<QByteArray> QOTrash::trashDirectories() const
{
    QList<QByteArray> dirs;
    QSet<QByteArray> seen;
    // The set keeps a trash from being listed twice when the mount table names a mount point more
    // than once; otherwise its items would be listed and counted double.
    auto add = [&](const QByteArray &d) {
        struct stat st;
        if (!d.isEmpty() && !seen.contains(d) && ::lstat(d.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
            seen.insert(d);
            dirs << d;
        }
    };
    add(homeTrash());
    const QByteArray uid = QByteArray::number(::geteuid());
    for (const QByteArray &m : m_mountPointsGiven ? m_mountPoints : mountInfoPoints()) {
        // Both forms are looked at on every volume.
        struct stat st;
        const QByteArray shared = QOFileOp::joined(m, ".Trash");
        if (::lstat(shared.constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)
            && isOwnPrivateDir(shared + "/" + uid))
            add(shared + "/" + uid);
        const QByteArray own = QOFileOp::joined(m, ".Trash-" + uid);
        if (isOwnPrivateDir(own))
            add(own);
    }
    return dirs;
}

// The order matters: the record reserves the name, is written and closed, and only then is the
// item renamed. A failure before or at the rename takes the record away again and leaves the item
// where it was.
QOTrash::TrashResult QOTrash::trash(const QByteArray &path)
{
    TrashResult result;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        result.error = -errno;
        return result;
    }
    const QByteArray name = QOFileOp::nameOf(path);
    if (!QOFileOp::isValidName(name)) {
        result.error = -QOFileOp::kErrInvalidName;
        return result;
    }
    int err = 0;
    const QByteArray dir = trashDirectoryFor(path, true, &err);
    if (dir.isEmpty()) {
        result.error = err ? err : -QOFileOp::kErrNoTrash;
        return result;
    }
    // The trash itself, or a folder that holds it, cannot go into it.
    if (QOFileOp::isSameOrInside(dir, path)) {
        result.error = -EINVAL;
        return result;
    }
    // Only the parent is made canonical; resolving the whole path would record the target of a
    // link instead of the link.
    const QByteArray original = QOFileOp::joined(QOFileOp::canonical(QOFileOp::parentOf(path)), name);
    QByteArray field;
    if (dir == homeTrash()) {
        field = encodePath(original);
    } else {
        // On a volume the place is written relative to the volume's top folder.
        const QByteArray top = topOfTrashDir(dir);
        // For the top "/mnt/usb" and the item "/mnt/usb/docs/a" this leaves "/docs/a", and the
        // loop makes it "docs/a". With the top "/" there is no slash left to strip.
        QByteArray rel = original.mid(top.size());
        while (rel.startsWith('/'))
            rel.remove(0, 1);
        field = encodePath(rel);
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QByteArray text = infoText(field, now);
    QOFd infoDir(m_io.get(), m_io->openat(AT_FDCWD, (dir + "/info").constData(), O_RDONLY | O_DIRECTORY));
    QOFd filesDir(m_io.get(), m_io->openat(AT_FDCWD, (dir + "/files").constData(), O_RDONLY | O_DIRECTORY));
    if (!infoDir.valid() || !filesDir.valid()) {
        result.error = infoDir.valid() ? filesDir.get() : infoDir.get();
        return result;
    }
    for (int n = 1; n < 100000; ++n) {
        const QByteArray candidate = n == 1 ? name : QOFileOp::numberedName(name, n, S_ISDIR(st.st_mode));
        const QByteArray infoName = candidate + kInfoSuffix;
        // The .trashinfo made with O_EXCL reserves the name among every program that trashes.
        QOFd info(m_io.get(), m_io->openat(infoDir.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600));
        if (info.get() == -EEXIST)
            continue;
        if (!info.valid()) {
            result.error = info.get();
            return result;
        }
        struct stat fst;
        if (m_io->fstatat(filesDir.get(), candidate.constData(), &fst, AT_SYMLINK_NOFOLLOW) == 0) {
            // A leftover in files/ without its .trashinfo: leave it and take another name.
            info.reset();
            m_io->unlinkat(infoDir.get(), infoName.constData(), 0);
            continue;
        }
        qsizetype written = 0;
        while (written < text.size()) {
            const ssize_t w = m_io->write(info.get(), text.constData() + written, size_t(text.size() - written));
            if (w <= 0) {
                result.error = w < 0 ? int(w) : -EIO;
                break;
            }
            written += w;
        }
        // release hands the descriptor over, so that close can report its error and the guard does
        // not close it a second time.
        if (result.error == 0)
            result.error = m_io->close(info.release());
        if (result.error == 0) {
            // RENAME_NOREPLACE covers the moment since the check of files/: if another program has
            // put something there under this name, the call fails and nothing is overwritten.
            result.error = m_io->renameat2(AT_FDCWD, path.constData(), filesDir.get(), candidate.constData(),
                                           RENAME_NOREPLACE);
            // Never a copy into the trash: across devices the caller must decide (delete instead?).
            if (result.error == -EXDEV)
                result.error = -QOFileOp::kErrNoTrash;
        }
        if (result.error < 0) {
            info.reset();
            m_io->unlinkat(infoDir.get(), infoName.constData(), 0);
            return result;
        }
        result.trashedPath = dir + "/files/" + candidate;
        // The round trip through text drops the milliseconds, so this item has the same date as
        // the one list() later reads from the record.
        result.item = QOTrashItem{dir, candidate, original, QDateTime::fromString(
            now.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), QStringLiteral("yyyy-MM-ddTHH:mm:ss"))};
        // The size is measured after the move, at the new place. Trouble in noting it does not
        // change the result, as the item is already in the trash.
        if (S_ISDIR(st.st_mode))
            addDirectorySize(dir, candidate, dir + "/info/" + infoName, diskUsage(filesDir.get(), candidate.constData()));
        return result;
    }
    result.error = -EEXIST;
    return result;
}

void QOTrash::addDirectorySize(const QByteArray &trashDir, const QByteArray &name, const QByteArray &infoPath, qint64 size)
{
    struct stat ist;
    // The modification time of the record is stored beside the size, which ties the line to this
    // very trashing of the name.
    const qint64 mtime = ::stat(infoPath.constData(), &ist) == 0 ? qint64(ist.st_mtime) : 0;
    const QByteArray path = trashDir + "/directorysizes";
    QByteArray text = readAll(path);
    if (!text.isEmpty() && !text.endsWith('\n'))
        text += '\n';
    // The name is encoded so that it holds no space or newline: a folder "My Files" of 4096 bytes
    // gives "4096", the time and "My%20Files", which removeDirectorySize can split at the spaces.
    text += QByteArray::number(size) + ' ' + QByteArray::number(mtime) + ' ' + name.toPercentEncoding() + '\n';
    writeDirectorySizes(trashDir, text);
}

void QOTrash::removeDirectorySize(const QByteArray &trashDir, const QByteArray &name)
{
    const QByteArray path = trashDir + "/directorysizes";
    bool ok = false;
    const QByteArray text = readAll(path, &ok);
    if (!ok)
        return;
    QByteArray out;
    bool changed = false;
    for (const QByteArray &line : text.split('\n')) {
        if (line.isEmpty())
            continue;
        const QList<QByteArray> f = line.split(' ');
        // Names are compared decoded, since another program may escape different characters. Lines
        // with fewer than three fields match nothing and are kept.
        if (f.size() >= 3 && QByteArray::fromPercentEncoding(f[2]) == name) {
            changed = true;
            continue;
        }
        out += line + '\n';
    }
    // Without a match the file is not rewritten, which spares a needless replacement.
    if (changed)
        writeDirectorySizes(trashDir, out);
}

std::vector<QOTrashItem> QOTrash::list() const
{
    std::vector<QOTrashItem> items;
    for (const QByteArray &dir : trashDirectories()) {
        const bool home = dir == homeTrash();
        const QByteArray top = home ? QByteArray() : topOfTrashDir(dir);
        forEachRecord(dir, [&](int, const dirent *de) {
            const QByteArray infoName(de->d_name);
            QOTrashItem item;
            item.trashDir = dir;
            item.name = infoName.left(infoName.size() - kInfoSuffix.size());
            struct stat st;
            if (::lstat(item.filesPath().constData(), &st) != 0)
                return;   // an entry whose item is gone
            // The record is outside input: an escape that is no escape, a ".." or a place off
            // the volume sends nothing back.
            const QByteArray text = readAll(dir + "/info/" + infoName);
            QByteArray path;
            if (!parseInfo(text, &path, &item.deletionDate))
                return;
            // parseInfo decodes leniently, so its path shows just that there is one. The place
            // used is taken from the raw field again, under the strict rules.
            const QByteArray field = pathFieldOf(text);
            if (!originalPathFromField(field, top, &item.originalPath))
                return;
            items.push_back(item);
        });
    }
    return items;
}

// Looks at files/ and not at the records, so an item without a record still makes the trash
// non-empty although list() does not show it.
bool QOTrash::isEmpty() const
{
    for (const QByteArray &dir : trashDirectories()) {
        const int fd = ::open((dir + "/files").constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            continue;
        std::vector<QOFileIO::Entry> entries;
        QOFileIO::system()->listDirectory(fd, &entries);
        ::close(fd);
        if (!entries.empty())
            return false;
    }
    return true;
}

qsizetype QOTrash::countItems(const QList<QByteArray> &trashDirs)
{
    qsizetype count = 0;
    for (const QByteArray &dir : trashDirs) {
        forEachRecord(dir, [&](int fd, const dirent *e) {
            unsigned char type = e->d_type;
            // Some file systems do not fill in d_type, so the type is then asked for. Records that
            // are not regular files are not counted.
            if (type == DT_UNKNOWN) {
                struct stat st;
                if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    return;
                type = S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
            }
            if (type == DT_REG)
                ++count;
        });
    }
    return count;
}

bool QOTrash::findItem(const QByteArray &trashedPath, QOTrashItem *item) const
{
    // Each search reads every trash afresh. The output is left alone when nothing matches.
    for (const QOTrashItem &i : list()) {
        if (i.filesPath() == trashedPath) {
            *item = i;
            return true;
        }
    }
    return false;
}

QOTrash::RestoreResult QOTrash::restore(const QOTrashItem &item, QOOperationControl *control)
{
    RestoreResult result;
    struct stat st;
    if (::lstat(item.filesPath().constData(), &st) != 0) {
        result.error = -errno;
        return result;
    }
    QByteArray target = item.originalPath;
    const QByteArray parent = QOFileOp::parentOf(target);
    // A missing folder on the way is made again rather than refusing to put the item back.
    if (::access(parent.constData(), F_OK) != 0) {
        result.error = QOFileOp::makeFolders(parent, 0755);
        if (result.error < 0)
            return result;
    }
    // Goes round again when the target is taken between the look and the rename, and asks anew.
    // The limit keeps a name that is taken over and over from holding the loop for ever.
    for (int guard = 0; guard < 1000; ++guard) {
        struct stat ex;
        if (::lstat(target.constData(), &ex) == 0) {
            QOQuestion q;
            q.kind = QOQuestionKind::Conflict;
            q.path = QOFileOp::fromNative(item.filesPath());
            q.otherPath = QOFileOp::fromNative(target);
            q.text = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("An item named \"%@\" already exists in this location.")),
                                        QOFileOp::fromNative(QOFileOp::nameOf(target)));
            q.allowed = QOResponseReplace | QOResponseSkip | QOResponseKeepBoth | QOResponseAbort;
            // With no control to ask, the answer is Skip, so an existing item is never replaced
            // unasked.
            const QOAnswer a = control ? control->ask(q) : QOAnswer{QOResponseSkip, false, {}};
            if (a.response == QOResponseReplace) {
                // Replacing sends the existing item to the trash and does not delete it. If that
                // fails, the item being restored stays in the trash.
                const TrashResult t = trash(target);
                if (t.error < 0) {
                    result.error = t.error;
                    return result;
                }
            } else if (a.response == QOResponseKeepBoth) {
                target = QOFileOp::defaultUniqueName(target);
                if (target.isEmpty()) {
                    result.error = -EEXIST;
                    return result;
                }
            } else {
                // The value 1 is no error code: it says the item was not put back by choice. Any
                // answer other than Skip also marks the whole run as stopped.
                result.error = 1;
                result.stopped = a.response != QOResponseSkip;
                return result;
            }
        }
        int r = m_io->renameat2(AT_FDCWD, item.filesPath().constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (r == -EEXIST)
            continue;
        if (r == -EXDEV) {
            // Trashed from another device into the home trash by another program: move it across.
            auto ctl = std::make_shared<QOOperationControl>();
            QOCopyOptions o;
            o.isCopy = false;
            QOCopy move({QOCopyItem{item.filesPath(), QOFileOp::parentOf(target), QOFileOp::nameOf(target)}}, o, ctl, m_io);
            const QVariantMap done = move.run();
            r = done.value(QStringLiteral("key_error")).isValid() || !move.performedWork() ? -EIO : 0;
        }
        // On failure the record is kept, so the item is still listed and can be tried again.
        if (r < 0) {
            result.error = r;
            return result;
        }
        ::unlink(item.infoPath().constData());
        if (S_ISDIR(st.st_mode))
            removeDirectorySize(item.trashDir, item.name);
        result.restoredPath = target;
        return result;
    }
    result.error = -EEXIST;
    return result;
}

int QOTrash::erase(const QOTrashItem &item)
{
    QOFd files(m_io.get(), m_io->openat(AT_FDCWD, (item.trashDir + "/files").constData(), O_RDONLY | O_DIRECTORY));
    if (!files.valid())
        return files.get();
    struct stat st;
    // Whether it is a folder must be found out before the removal, as afterwards there is nothing
    // left to examine.
    const bool isDir = m_io->fstatat(files.get(), item.name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
    const int r = QOFileOp::removeTree(m_io.get(), files.get(), item.name.constData());
    // An item that is already gone is not an error, so the record left over from it is still
    // cleared.
    if (r < 0 && r != -ENOENT)
        return r;
    ::unlink(item.infoPath().constData());
    if (isDir)
        removeDirectorySize(item.trashDir, item.name);
    return 0;
}

int QOTrash::empty(const std::function<bool()> &keepGoing, QList<QByteArray> *removed)
{
    // A trash that fails does not keep the others from being emptied; the first error is kept for
    // the end. Cancelling returns at once.
    int first = 0;
    for (const QByteArray &dir : trashDirectories()) {
        const int r = emptyDirectory(dir, keepGoing, removed);
        if (r == -ECANCELED)
            return r;
        if (r < 0 && !first)
            first = r;
    }
    return first;
}

int QOTrash::emptyDirectory(const QByteArray &trashDir, const std::function<bool()> &keepGoing, QList<QByteArray> *removed)
{
    QByteArray dir = trashDir;
    // Accepts the trash folder or its files/ folder, with or without slashes at the end:
    // "/mnt/usb/.Trash-1000/files/" becomes "/mnt/usb/.Trash-1000", the form in which
    // trashDirectories names it.
    while (dir.size() > 1 && dir.endsWith('/'))
        dir.chop(1);
    if (dir.endsWith("/files"))
        dir.chop(6);
    // Only a trash folder is emptied: a path from a menu item or a script names nothing else.
    if (!trashDirectories().contains(dir))
        return -EINVAL;
    int first = 0;
    {
        // Items go before records, so a run cancelled among the items leaves the rest with their
        // records and they can still be put back. Records whose item is gone are skipped by
        // list().
        for (const char *sub : {"files", "info"}) {
            QOFd fd(m_io.get(), m_io->openat(AT_FDCWD, (dir + "/" + sub).constData(), O_RDONLY | O_DIRECTORY));
            if (!fd.valid())
                continue;
            std::vector<QOFileIO::Entry> entries;
            m_io->listDirectory(fd.get(), &entries);
            for (const auto &e : entries) {
                if (keepGoing && !keepGoing())
                    return -ECANCELED;
                const int r = QOFileOp::removeTree(m_io.get(), fd.get(), e.name.c_str(), keepGoing);
                // The walk goes on past an entry that cannot be removed, and the first error is
                // what the caller gets.
                if (r < 0 && !first)
                    first = r;
                // An item counts as deleted only when its walk ran to the end.
                if (r >= 0 && removed && std::strcmp(sub, "files") == 0 && (!keepGoing || keepGoing()))
                    removed->append(dir + "/files/" + QByteArray(e.name.c_str()));
            }
        }
        ::unlink((dir + "/directorysizes").constData());
    }
    return first;
}
