/*
 * Copies one item from a name in one open folder to a name in another, going down through folders
 * by recursion. copy() finds the kind of item and hands it to a worker; the workers return 0 or a
 * negative code, and copy() turns a failure into a question to the user and a Result. A worker
 * removes what it made before it returns a failure, so that a retry finds the target name free.
 * Shared across the whole operation are the hard links seen, the copying methods found
 * unsupported, the attribute losses already accepted and the progress counters in m_control.
 */
#include "QOTreeCopier.h"

#include "QOFileOpSupport.h"
#include "ZKLocalizedString.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// copy_file_range in pieces of this size, so that a stop request is heard within a piece.
constexpr size_t kRangePiece = size_t(64) << 20;
// Buffer of the read/write fallback and of verification.
constexpr size_t kBufferSize = size_t(1) << 20;

// Decides which loss is recorded when an attribute cannot be set: ACLs and other extended
// attributes have separate warnings and are accepted separately.
bool isAclName(const std::string &n)
{
    return n == "system.posix_acl_access" || n == "system.posix_acl_default";
}

// Tells "this method does not work here" from a real failure. For these codes copyData() and
// copyRange() fall back to the next slower method; others, such as -ENOSPC or -EIO, go up to the
// error question.
bool unsupported(int r)
{
    return r == -EOPNOTSUPP || r == -ENOTSUP || r == -EXDEV || r == -EINVAL || r == -ENOSYS || r == -ENOTTY
        || r == -EBADF;
}

// Wraps the array because a C++ function cannot return a plain one. utimensat() expects the order
// access time, then modification time.
struct timespec2 {
    struct timespec t[2];
};
timespec2 timesOf(const struct stat &st)
{
    return timespec2{{st.st_atim, st.st_mtim}};
}
} // namespace

// The effective ids are kept to compare with each source's owner and group; the change of
// ownership is tried only where they differ.
QOTreeCopier::QOTreeCopier(std::shared_ptr<QOFileIO> io, std::shared_ptr<QOOperationControl> control)
    : m_io(std::move(io)), m_control(std::move(control)), m_uid(::geteuid()), m_gid(::getegid())
{
}

// Built anew from m_losses at each call, so it also serves noteLoss() as the text of its question
// while the copy is still running.
QStringList QOTreeCopier::warnings() const
{
    QStringList w;
    if (m_losses & LostXattrs)
        w << ZKLocalizedString(QStringLiteral("Some extended attributes (tags, comments) could not be kept on the destination."));
    if (m_losses & LostAcls)
        w << ZKLocalizedString(QStringLiteral("Some access control lists could not be kept on the destination."));
    if (m_losses & LostOwner)
        w << ZKLocalizedString(QStringLiteral("The owner of some items could not be kept."));
    return w;
}

// Asks what to do about a failed entry. Skip and abort both record the failure; retry records
// nothing, so an entry that succeeds later leaves no error behind. After a cancel it answers
// Aborted without asking or recording. `err` is negative and the question carries it positive: -13
// becomes code 13.
QOTreeCopier::Result QOTreeCopier::decide(int err, const QByteArray &path)
{
    if (m_control->isCancelled())
        return Result::Aborted;
    QOQuestion q;
    q.kind = QOQuestionKind::Error;
    q.path = QOFileOp::fromNative(path);
    q.code = -err;
    q.text = QOFileOp::errorText(err, q.path);
    q.allowed = QOResponseRetry | QOResponseSkip | QOResponseAbort;
    const QOAnswer a = m_control->ask(q);
    switch (a.response) {
    case QOResponseRetry: return Result::Ok;   // Ok here means: try again
    case QOResponseSkip:
        m_skipped = true;
        m_errors << q.text;
        m_failures.push_back({path, q.text});
        return Result::Skipped;
    default:
        m_errors << q.text;
        m_failures.push_back({path, q.text});
        return Result::Aborted;
    }
}

// Returns 0 to go on without the attribute, or -ECANCELED. For example, a first lost attribute
// sets m_losses to 1 and asks; once accepted, further ones pass silently. A lost ACL then makes
// m_losses 3 and asks again, with both sentences in the text.
int QOTreeCopier::noteLoss(Loss loss, const QByteArray &path)
{
    // Must come before the question, because warnings() builds the question's text from m_losses.
    m_losses |= loss;
    if (m_lossesAccepted & loss)
        return 0;
    QOQuestion q;
    q.kind = QOQuestionKind::MetadataLoss;
    q.path = QOFileOp::fromNative(path);
    q.text = warnings().join(QLatin1Char(' '));
    q.allowed = QOResponseContinue | QOResponseAbort;
    const QOAnswer a = m_control->ask(q);
    if (a.response != QOResponseContinue)
        return -ECANCELED;
    // Asked once per kind of loss: the answer holds for the rest of this operation.
    m_lossesAccepted |= loss;
    return 0;
}

// Each turn of the loop is one attempt at the item; only a retry starts another. Entries of a
// folder come back here through copyDirectory(), so each gets its own question and a failing entry
// does not by itself fail the folder around it.
QOTreeCopier::Result QOTreeCopier::copy(int srcDir, const QByteArray &srcName, const QByteArray &srcPath, int dstDir,
                                        const QByteArray &dstName, const QByteArray &dstPath, unsigned char typeHint)
{
    for (;;) {
        if (m_control->isCancelled())
            return Result::Aborted;
        Result result = Result::Ok;
        int r = 0;
        bool isDir = false;
        // The listing's type saves a stat per entry; the item is checked again once it is open.
        if (typeHint == DT_REG) {
            r = copyFile(srcDir, srcName, dstDir, dstName, dstPath);
        } else if (typeHint == DT_DIR) {
            isDir = true;
            r = copyDirectory(srcDir, srcName, srcPath, dstDir, dstName, dstPath, &result);
        } else {
            struct stat st;
            r = m_io->fstatat(srcDir, srcName.constData(), &st, AT_SYMLINK_NOFOLLOW);
            if (r == 0) {
                isDir = S_ISDIR(st.st_mode);
                if (S_ISREG(st.st_mode))
                    r = copyFile(srcDir, srcName, dstDir, dstName, dstPath);
                else if (isDir)
                    r = copyDirectory(srcDir, srcName, srcPath, dstDir, dstName, dstPath, &result);
                else if (S_ISLNK(st.st_mode))
                    r = copySymlink(srcDir, srcName, dstDir, dstName);
                else
                    r = copySpecial(srcDir, srcName, dstDir, dstName, dstPath, st);
            }
        }
        if (r == 0) {
            // copyDirectory() counts its own folder, so counting it here too would count it twice.
            // Its `result` can be Aborted even though r is 0.
            if (!isDir)
                m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
            return result;
        }
        // A stop is not an error to ask about: -ECANCELED comes from the copy loops or from a
        // refused attribute loss.
        if (r == -ECANCELED || m_control->isCancelled())
            return Result::Aborted;
        m_control->setCurrentPath(QOFileOp::fromNative(srcPath));
        const Result d = decide(r, srcPath);
        if (d != Result::Ok)
            return d;
        typeHint = DT_UNKNOWN;   // look again before retrying
    }
}

// The order matters: data, check, attributes, sync, times, close. The target is created with mode
// 0600, so nobody else can open the half-written copy through its mode; the real mode comes with
// copyMetadata().
int QOTreeCopier::copyFile(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName,
                           const QByteArray &dstPath)
{
    // O_NONBLOCK: should the name have become a pipe since it was listed, opening must not hang.
    QOFd src(m_io.get(), m_io->openat(srcDir, srcName.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
    if (!src.valid())
        return src.get();
    struct stat st;
    int r = m_io->fstat(src.get(), &st);
    if (r < 0)
        return r;
    // Checked on the open descriptor, not on the name, so what is tested is what will be read.
    if (!S_ISREG(st.st_mode))
        return -QOFileOp::kErrSourceChanged;
    // A second name of a file copied already becomes a second name of its copy.
    if (st.st_nlink > 1) {
        // The link is made from the path of the first copy, so that path must still be valid while
        // the operation runs. A linked file needs no data or attributes of its own, as both names
        // share one inode.
        auto it = m_links.find({st.st_dev, st.st_ino});
        if (it != m_links.end()
            && m_io->linkat(AT_FDCWD, it->second.constData(), dstDir, dstName.constData(), 0) == 0)
            return 0;
        // Linking can fail (a file system without hard links): then the data is copied.
    }
    // Opened for reading as well as writing because compareContents() reads the copy back. O_EXCL
    // makes an existing target fail here, before the clean-up below could remove it.
    QOFd dst(m_io.get(), m_io->openat(dstDir, dstName.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, 0600));
    if (!dst.valid())
        return dst.get();
    r = copyData(src.get(), dst.get(), st);
    if (r == 0 && m_verify)
        r = compareContents(src.get(), dst.get(), st.st_size);
    if (r == 0)
        r = copyMetadata(src.get(), dst.get(), st, dstPath);
    if (r == 0 && m_syncFiles)
        r = m_io->fsync(dst.get());
    if (r == 0) {
        // Set after the data has been written, since writing would move the modification time to
        // now.
        const timespec2 t = timesOf(st);
        r = m_io->utimensat(dst.get(), nullptr, t.t, 0);
    }
    // The close is checked, because some file systems, network ones above all, report a failed
    // write only then.
    if (r == 0)
        r = m_io->close(dst.release());
    if (r < 0) {
        dst.reset();
        m_io->unlinkat(dstDir, dstName.constData(), 0);   // no partial file stays behind
        return r;
    }
    // Remembered only once the copy is complete, so later names never link to a failed one.
    if (st.st_nlink > 1)
        m_links.emplace(std::make_pair(st.st_dev, st.st_ino), dstPath);
    return 0;
}

// Tries a clone first, then copies ranges. One unsupported clone turns cloning off for the rest of
// the operation, which saves a useless call for each later file.
int QOTreeCopier::copyData(int src, int dst, const struct stat &st)
{
    if (st.st_size == 0)
        return 0;
    if (!m_cloneUnsupported) {
        const int r = m_io->cloneFile(dst, src);
        if (r == 0) {
            m_control->doneBytes.fetch_add(st.st_size, std::memory_order_relaxed);
            return 0;
        }
        if (!unsupported(r))
            return r;
        m_cloneUnsupported = true;
    }
    // A file with fewer blocks than its size has holes: copy only its data and keep the holes.
    const bool sparse = off_t(st.st_blocks) * 512 < st.st_size;
    if (!sparse)
        return copyRange(src, dst, 0, st.st_size);
    // Walks from data to data. With 10 MiB and data only from 4 to 5 MiB, the first turn copies 1
    // MiB and counts the 4 MiB hole before it; the next SEEK_DATA gives -ENXIO and the last 5 MiB
    // are counted after the loop. Progress thus reaches the full size although little was copied.
    off_t pos = 0;
    while (pos < st.st_size) {
        const off_t data = m_io->lseek(src, pos, SEEK_DATA);
        if (data == -ENXIO)
            break;   // only a hole is left
        if (data < 0)
            return copyRange(src, dst, pos, st.st_size - pos);   // no SEEK_DATA: copy the rest whole
        off_t hole = m_io->lseek(src, data, SEEK_HOLE);
        if (hole < 0 || hole > st.st_size)
            hole = st.st_size;
        const int r = copyRange(src, dst, data, hole - data);
        if (r < 0)
            return r;
        m_control->doneBytes.fetch_add(data - pos, std::memory_order_relaxed);
        pos = hole;
    }
    m_control->doneBytes.fetch_add(st.st_size - pos, std::memory_order_relaxed);
    // A hole at the end is never written, so without this the copy would end at its last data.
    return m_io->ftruncate(dst, st.st_size);
}

// Copies `length` bytes at the same offset in both files. The loop relies on the call to advance
// `in` and `out`; 150 MiB goes in pieces of at most 64 MiB, with a look for a stop before each.
int QOTreeCopier::copyRange(int src, int dst, off_t from, off_t length)
{
    if (m_rangeUnsupported)
        return copyRangeByReading(src, dst, from, length);
    off_t in = from, out = from;
    const off_t end = from + length;
    while (in < end) {
        if (m_control->isCancelled())
            return -ECANCELED;
        const ssize_t n = m_io->copyFileRange(src, &in, dst, &out, size_t(std::min<off_t>(end - in, off_t(kRangePiece))));
        if (n < 0) {
            // Falls back only while nothing of this range has been copied, so the fallback can
            // start at `from` without counting bytes twice. A later error is returned as it is.
            if (in == from && unsupported(int(n))) {
                m_rangeUnsupported = true;
                return copyRangeByReading(src, dst, from, length);
            }
            return int(n);
        }
        if (n == 0)
            return -QOFileOp::kErrSourceChanged;   // the source ended early
        m_control->doneBytes.fetch_add(n, std::memory_order_relaxed);
    }
    return 0;
}

int QOTreeCopier::copyRangeByReading(int src, int dst, off_t from, off_t length)
{
    if (m_buffer.empty())
        m_buffer.resize(kBufferSize);
    int r = int(m_io->lseek(src, from, SEEK_SET));
    if (r < 0)
        return r;
    r = int(m_io->lseek(dst, from, SEEK_SET));
    if (r < 0)
        return r;
    off_t left = length;
    while (left > 0) {
        if (m_control->isCancelled())
            return -ECANCELED;
        const ssize_t n = m_io->read(src, m_buffer.data(), size_t(std::min<off_t>(left, off_t(m_buffer.size()))));
        if (n < 0)
            return int(n);
        if (n == 0)
            return -QOFileOp::kErrSourceChanged;
        // write() may take less than it was given, so the rest is offered again. A write of 0
        // bytes becomes -EIO, as the loop would otherwise never end.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = m_io->write(dst, m_buffer.data() + done, size_t(n - done));
            if (w < 0)
                return int(w);
            if (w == 0)
                return -EIO;
            done += w;
        }
        left -= n;
        m_control->doneBytes.fetch_add(n, std::memory_order_relaxed);
    }
    return 0;
}

// Compares the first `size` bytes in blocks of 1 MiB, so 2.5 MiB takes three rounds, the last of
// 512 KiB. `size` is the one read before copying, so a source that has shrunk since fails the
// check.
int QOTreeCopier::compareContents(int src, int dst, off_t size)
{
    std::vector<char> a(kBufferSize), b(kBufferSize);
    int r = int(m_io->lseek(src, 0, SEEK_SET));
    if (r == 0)
        r = int(m_io->lseek(dst, 0, SEEK_SET));
    if (r < 0)
        return r;
    // Reads until the block is full or the file ends, since read() may return less at any time. A
    // short count therefore means the end of the file.
    auto readFull = [&](int fd, char *buf, size_t want) -> ssize_t {
        size_t got = 0;
        while (got < want) {
            const ssize_t n = m_io->read(fd, buf + got, want - got);
            if (n < 0)
                return n;
            if (n == 0)
                break;
            got += size_t(n);
        }
        return ssize_t(got);
    };
    for (off_t left = size; left > 0;) {
        if (m_control->isCancelled())
            return -ECANCELED;
        const size_t want = size_t(std::min<off_t>(left, off_t(kBufferSize)));
        const ssize_t na = readFull(src, a.data(), want);
        const ssize_t nb = readFull(dst, b.data(), want);
        if (na < 0)
            return int(na);
        if (nb < 0)
            return int(nb);
        if (na != ssize_t(want) || nb != ssize_t(want) || std::memcmp(a.data(), b.data(), want) != 0)
            return -QOFileOp::kErrVerifyFailed;
        left -= off_t(want);
    }
    // The copy must end where the original does.
    char extra;
    return m_io->read(dst, &extra, 1) == 0 ? 0 : -QOFileOp::kErrVerifyFailed;
}

// Copies attributes one by one. Those the target refuses go through noteLoss() and the loop goes
// on; any other error fails the item.
int QOTreeCopier::copyXattrs(int src, int dst, const QByteArray &path)
{
    std::vector<std::string> names;
    ssize_t n = m_io->listxattr(src, &names);
    if (n == -ENOTSUP || n == -EOPNOTSUPP || n == 0)
        return 0;   // the source has none to lose
    if (n < 0)
        return int(n);
    for (const std::string &name : names) {
        std::string value;
        n = m_io->getxattr(src, name.c_str(), &value);
        if (n == -ENODATA)
            continue;   // removed in between
        if (n < 0)
            return int(n);
        const int r = m_io->setxattr(dst, name.c_str(), value);
        if (r == 0)
            continue;
        if (r == -ENOTSUP || r == -EOPNOTSUPP || r == -EPERM || r == -E2BIG || r == -ENOSPC) {
            // ENOSPC here is the attribute block being full (ext4), not the disk.
            const int d = noteLoss(isAclName(name) ? LostAcls : LostXattrs, path);
            if (d < 0)
                return d;
            continue;
        }
        return r;
    }
    return 0;
}

// Serves files, folders and special files, and runs once their content is in place: a folder's
// final mode may forbid adding entries. The times are left to the callers, which set them
// afterwards.
int QOTreeCopier::copyMetadata(int src, int dst, const struct stat &st, const QByteArray &path)
{
    int r = copyXattrs(src, dst, path);
    if (r < 0)
        return r;
    if (st.st_uid != m_uid || st.st_gid != m_gid) {
        // The empty name with AT_EMPTY_PATH makes the call act on the open descriptor itself, so a
        // name exchanged meanwhile does not matter.
        r = m_io->fchownat(dst, "", st.st_uid, st.st_gid, AT_EMPTY_PATH);
        if (r == -EPERM || r == -EINVAL) {
            // Not allowed to give it away: keep at least the group when we belong to it.
            m_io->fchownat(dst, "", uid_t(-1), st.st_gid, AT_EMPTY_PATH);
            if (st.st_uid != m_uid) {
                m_losses |= LostOwner;   // where allowed: not a question, noted in the warnings
            }
        } else if (r < 0) {
            return r;
        }
    }
    // After the owner: changing it clears the set-id bits.
    return m_io->fchmod(dst, st.st_mode & 07777);
}

// Returns a negative code for a failure of the folder itself. A stop is reported as 0 with *result
// set to Aborted, which keeps copy() from asking about it. Both folders stay open during the
// recursion, and entries are reached through these descriptors, not by path.
int QOTreeCopier::copyDirectory(int srcDir, const QByteArray &srcName, const QByteArray &srcPath, int dstDir,
                                const QByteArray &dstName, const QByteArray &dstPath, Result *result)
{
    QOFd src(m_io.get(), m_io->openat(srcDir, srcName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!src.valid())
        return src.get();
    struct stat st;
    int r = m_io->fstat(src.get(), &st);
    if (r < 0)
        return r;
    std::vector<QOFileIO::Entry> entries;
    // Listed before the target is made, so a folder copied directly into itself does not find its
    // own copy among the entries.
    r = m_io->listDirectory(src.get(), &entries);
    if (r < 0)
        return r;
    // Mode 0700 lets entries be added even when the source folder is read-only; its real mode
    // follows once they are in.
    r = m_io->mkdirat(dstDir, dstName.constData(), 0700);
    if (r < 0)
        return r;
    QOFd dst(m_io.get(), m_io->openat(dstDir, dstName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!dst.valid()) {
        m_io->unlinkat(dstDir, dstName.constData(), AT_REMOVEDIR);
        return dst.get();
    }
    for (const QOFileIO::Entry &e : entries) {
        const QByteArray name = QByteArray::fromStdString(e.name);
        if (m_leaveOut && m_leaveOut(QOFileOp::joined(srcPath, name)))
            continue;
        const Result res = copy(src.get(), name, QOFileOp::joined(srcPath, name), dst.get(), name,
                                QOFileOp::joined(dstPath, name), e.type);
        // Only a stop ends the loop. A skipped entry is already noted by decide(), and the folder
        // goes on to be finished without it.
        if (res == Result::Aborted) {
            *result = Result::Aborted;
            return 0;   // the caller removes the whole unfinished copy
        }
    }
    m_control->doneItems.fetch_add(1, std::memory_order_relaxed);
    r = copyMetadata(src.get(), dst.get(), st, dstPath);
    if (r == 0) {
        // Set after the entries and attributes, because each entry added changes the folder's
        // modification time.
        const timespec2 t = timesOf(st);
        r = m_io->utimensat(dst.get(), nullptr, t.t, 0);
    }
    if (r == -ECANCELED) {
        *result = Result::Aborted;
        return 0;
    }
    if (r < 0) {
        // Asked again as a whole: the half-made folder goes first.
        dst.reset();
        QOFileOp::removeTree(m_io.get(), dstDir, dstName.constData());
    }
    return r;
}

// Copies the link's text unchanged, so a relative link is then resolved from its new place. Once
// the link exists nothing more can fail the item; an owner that cannot be kept only adds a
// warning.
int QOTreeCopier::copySymlink(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName)
{
    std::string target;
    ssize_t n = m_io->readlinkat(srcDir, srcName.constData(), &target);
    if (n < 0)
        return int(n);
    struct stat st;
    int r = m_io->fstatat(srcDir, srcName.constData(), &st, AT_SYMLINK_NOFOLLOW);
    if (r < 0)
        return r;
    r = m_io->symlinkat(target.c_str(), dstDir, dstName.constData());
    if (r < 0)
        return r;
    if (st.st_uid != m_uid || st.st_gid != m_gid) {
        if (m_io->fchownat(dstDir, dstName.constData(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) < 0
            && st.st_uid != m_uid)
            m_losses |= LostOwner;
    }
    const timespec2 t = timesOf(st);
    m_io->utimensat(dstDir, dstName.constData(), t.t, AT_SYMLINK_NOFOLLOW);   // a link's times are a nicety
    return 0;
}

// Makes a new pipe or device node instead of copying content. `listed` is what copy() saw under
// the name; the type is compared with the node now held, in case it was replaced in between.
int QOTreeCopier::copySpecial(int srcDir, const QByteArray &srcName, int dstDir, const QByteArray &dstName,
                              const QByteArray &dstPath, const struct stat &listed)
{
    if (S_ISSOCK(listed.st_mode))
        return -QOFileOp::kErrNotSupported;   // a socket belongs to the program that listens on it
    // Held by O_PATH descriptors: opening a pipe or a device for reading could block or act on it.
    QOFd src(m_io.get(), m_io->openat(srcDir, srcName.constData(), O_PATH | O_NOFOLLOW));
    if (!src.valid())
        return src.get();
    struct stat st;
    int r = m_io->fstat(src.get(), &st);
    if (r < 0)
        return r;
    if ((st.st_mode & S_IFMT) != (listed.st_mode & S_IFMT))
        return -QOFileOp::kErrSourceChanged;
    // Made private; the whole mode is set with the other attributes (mknod is subject to the umask).
    r = m_io->mknodat(dstDir, dstName.constData(), (st.st_mode & S_IFMT) | 0600, st.st_rdev);
    if (r < 0)
        return r;
    QOFd dst(m_io.get(), m_io->openat(dstDir, dstName.constData(), O_PATH | O_NOFOLLOW));
    r = dst.valid() ? copyMetadata(src.get(), dst.get(), st, dstPath) : dst.get();
    if (r == 0) {
        const timespec2 t = timesOf(st);
        r = m_io->utimensat(dst.get(), nullptr, t.t, 0);
    }
    // The node was made above, so it is removed on failure; left in place it would make a retry
    // fail with -EEXIST.
    if (r < 0) {
        dst.reset();
        m_io->unlinkat(dstDir, dstName.constData(), 0);
    }
    return r;
}
