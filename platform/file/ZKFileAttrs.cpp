/*
 * Turns statx answers into attribute blocks and keeps a small cache of the names that folders'
 * ".hidden" files list. A single read fills one block; the whole-path variant also asks whether
 * the parent's ".hidden" names the item, while a caller working through a folder can fetch that
 * set once and test it itself. The cache is shared by the process behind one mutex, held for
 * lookups and changes but not while a file is read.
 */
#include "ZKFileAttrs.h"

#include <QHash>
#include <algorithm>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

constexpr unsigned kStatxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_UID | STATX_GID | STATX_ATIME
    | STATX_MTIME | STATX_CTIME | STATX_INO | STATX_SIZE | STATX_BLOCKS | STATX_BTIME | STATX_MNT_ID;
// A ".hidden" larger than this is not a list of names someone wrote; it is ignored.
constexpr qint64 kMaxHiddenFileSize = 1 << 20;
// Folders whose ".hidden" is remembered; the cache starts over past this.
constexpr int kMaxHiddenCacheEntries = 512;

// Seconds may be negative while nanoseconds count forward: half a second before 1970 is -1 s and
// 500000000 ns, giving -500000000.
qint64 toNs(const struct statx_timestamp &t)
{
    return qint64(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

// Inode, time and size together show whether the file was edited or replaced since its names were
// parsed.
struct HiddenEntry {
    quint64 ino = 0;
    qint64 mtimeNs = 0;
    quint64 size = 0;
    std::shared_ptr<const QSet<QByteArray>> names;
};

std::mutex s_hiddenMutex;
QHash<QByteArray, HiddenEntry> s_hiddenCache;

std::shared_ptr<const QSet<QByteArray>> parseHidden(int dirFd, const QByteArray &dirPath)
{
    // O_NONBLOCK keeps a FIFO of this name from hanging the open and O_NOFOLLOW refuses a link;
    // the fstat below then lets only regular files through.
    const int fd = dirFd >= 0 ? ::openat(dirFd, ".hidden", O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)
                              : ::open((dirPath + "/.hidden").constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    QByteArray data;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMaxHiddenFileSize) {
        data.resize(st.st_size);
        qint64 got = 0;
        // The file may shrink after the fstat, so a short read ends the loop and the buffer is cut
        // to what arrived.
        while (got < data.size()) {
            const ssize_t n = ::read(fd, data.data() + got, data.size() - got);
            if (n <= 0)
                break;
            got += n;
        }
        data.truncate(got);
    }
    ::close(fd);
    // An oversized file gives an empty set; null means that the file could not be opened.
    auto names = std::make_shared<QSet<QByteArray>>();
    for (QByteArray line : data.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            names->insert(line);
    }
    return names;
}

} // namespace

namespace ZKFileAttrsReader {

std::unique_ptr<ZKFileAttrs> read(int dirFd, const char *name)
{
    auto a = std::make_unique<ZKFileAttrs>();
    struct statx sx;
    if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatxMask, &sx) != 0) {
        // The other fields keep their defaults, so `error` must be tested before a size or mode of
        // 0 means anything.
        a->error = errno;
        return a;
    }
    a->mode = sx.stx_mode;
    a->uid = sx.stx_uid;
    a->gid = sx.stx_gid;
    a->nlink = sx.stx_nlink;
    a->size = sx.stx_size;
    a->blocks = std::min<quint64>(sx.stx_blocks, ZKFileAttrs::kMaxBlocks);
    a->node = ZKNodeID{quint64(makedev(sx.stx_dev_major, sx.stx_dev_minor)), sx.stx_ino};
    a->atimeNs = toNs(sx.stx_atime);
    a->mtimeNs = toNs(sx.stx_mtime);
    a->ctimeNs = toNs(sx.stx_ctime);
    // Without the mask bit the file system supplied no birth time, and the -1 default stays.
    if (sx.stx_mask & STATX_BTIME)
        a->btimeNs = toNs(sx.stx_btime);
    if (sx.stx_mask & STATX_MNT_ID)
        a->mountID = quint32(sx.stx_mnt_id);   // an int in the kernel
    if (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) {
        a->mountRootKnown = true;
        a->mountRoot = (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
    a->immutable = (sx.stx_attributes & STATX_ATTR_IMMUTABLE) != 0;
    return a;
}

std::shared_ptr<const QSet<QByteArray>> hiddenNames(const QByteArray &dirPath, int dirFd)
{
    struct statx sx;
    const int rc = dirFd >= 0 ? ::statx(dirFd, ".hidden", AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &sx)
                              : ::statx(AT_FDCWD, (dirPath + "/.hidden").constData(), AT_SYMLINK_NOFOLLOW,
                                        STATX_TYPE | STATX_INO | STATX_MTIME | STATX_SIZE, &sx);
    if (rc != 0 || !S_ISREG(sx.stx_mode)) {
        std::lock_guard lock(s_hiddenMutex);
        s_hiddenCache.remove(dirPath);
        return nullptr;
    }
    {
        std::lock_guard lock(s_hiddenMutex);
        auto it = s_hiddenCache.constFind(dirPath);
        if (it != s_hiddenCache.constEnd() && it->ino == sx.stx_ino && it->mtimeNs == toNs(sx.stx_mtime)
            && it->size == sx.stx_size)
            return it->names;
    }
    // The stamp was taken before the parse: if the file changes in between, the stored stamp no
    // longer matches and the next call parses again.
    HiddenEntry e{sx.stx_ino, toNs(sx.stx_mtime), sx.stx_size, parseHidden(dirFd, dirPath)};
    std::lock_guard lock(s_hiddenMutex);
    if (s_hiddenCache.size() >= kMaxHiddenCacheEntries)
        s_hiddenCache.clear();
    s_hiddenCache.insert(dirPath, e);
    return e.names;
}

std::unique_ptr<ZKFileAttrs> readPath(const QByteArray &path)
{
    auto a = read(AT_FDCWD, path.constData());
    if (a->error == 0 && path.size() > 1) {
        // "/a/b" splits into "/a" and "b"; for "/a" the slash is at 0 and the folder is "/".
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray dir = slash == 0 ? QByteArray("/") : path.left(slash);
        if (auto names = hiddenNames(dir, -1))
            a->listedHidden = names->contains(path.mid(slash + 1));
    }
    return a;
}

} // namespace ZKFileAttrsReader
