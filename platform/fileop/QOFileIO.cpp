/*
 * Wraps Linux file system calls so that a failure comes back as a negative errno in the return
 * value. Calls that may be interrupted go through retry(), and the attribute calls go through
 * onFile(), which falls back to a /proc path when the descriptor itself is refused. QOFileIO keeps
 * no state of its own, so one shared object serves all callers. QOFd owns a single descriptor and
 * closes it through the QOFileIO it was given, which must therefore outlive it.
 */
#include "QOFileIO.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
// Interrupted calls are repeated; everything else answers -errno.
template <class F> auto retry(F f) -> decltype(f())
{
    for (;;) {
        auto r = f();
        // Zero counts as success (read() gives it at end of file), so errno is looked at only
        // after a negative result.
        if (r >= 0)
            return r;
        if (errno != EINTR)
            return -errno;
    }
}

// Special files are held by O_PATH descriptors (opening a device or a pipe could block or act on
// it); the calls that refuse such a descriptor reach its file through its /proc name.
bool isPathOnly(int fd)
{
    // An O_PATH descriptor still accepts F_GETFL. A closed one does not: the answer is then false
    // and errno stays EBADF for the caller.
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_PATH);
}

std::string procName(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Calls `byFd`, or `byName` with the /proc name when the descriptor is an O_PATH one.
template <class F, class G> auto onFile(int fd, F byFd, G byName) -> decltype(byFd())
{
    // The plain call goes first, so ordinary descriptors pay nothing extra. EBADF alone proves
    // little, as a closed descriptor gives it too, hence the flag check. The result is still -1
    // with errno set; the callers turn it into -errno.
    auto r = byFd();
    if (r < 0 && errno == EBADF && isPathOnly(fd))
        r = byName(procName(fd).c_str());
    return r;
}
} // namespace

QOFileIO::~QOFileIO() = default;

std::shared_ptr<QOFileIO> QOFileIO::system()
{
    // Built once, on first use, even when several threads arrive together, and kept until the
    // program ends.
    static const std::shared_ptr<QOFileIO> io = std::make_shared<QOFileIO>();
    return io;
}

int QOFileIO::openat(int dirfd, const char *name, int flags, mode_t mode)
{
    // O_CLOEXEC is added whatever the caller passes, so that no descriptor leaks into a program
    // started meanwhile.
    return retry([&] { return ::openat(dirfd, name, flags | O_CLOEXEC, mode); });
}

int QOFileIO::close(int fd)
{
    // close is not retried: the descriptor is gone even when it answers EINTR.
    return ::close(fd) == 0 ? 0 : (errno == EINTR ? 0 : -errno);
}

ssize_t QOFileIO::read(int fd, void *buf, size_t n)
{
    return retry([&] { return ::read(fd, buf, n); });
}

ssize_t QOFileIO::write(int fd, const void *buf, size_t n)
{
    // Only an interrupted call is repeated. A short count is passed on as it is, and the caller
    // has to write the rest.
    return retry([&] { return ::write(fd, buf, n); });
}

ssize_t QOFileIO::copyFileRange(int in, off_t *inOff, int out, off_t *outOff, size_t n)
{
    return retry([&] { return ::copy_file_range(in, inOff, out, outOff, n, 0); });
}

int QOFileIO::cloneFile(int dst, int src)
{
    return retry([&] { return ::ioctl(dst, FICLONE, src); });
}

off_t QOFileIO::lseek(int fd, off_t off, int whence)
{
    const off_t r = ::lseek(fd, off, whence);
    return r < 0 ? -errno : r;
}

int QOFileIO::fstat(int fd, struct stat *st)
{
    return ::fstat(fd, st) == 0 ? 0 : -errno;
}

int QOFileIO::fstatat(int dirfd, const char *name, struct stat *st, int flags)
{
    return ::fstatat(dirfd, name, st, flags) == 0 ? 0 : -errno;
}

int QOFileIO::listDirectory(int dirfd, std::vector<Entry> *entries)
{
    // A duplicate descriptor of our own, opened afresh so the caller's offset is untouched.
    const int fd = ::openat(dirfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -errno;
    // On success the stream owns fd and closedir() closes it; on failure fd is still ours to
    // close.
    DIR *d = ::fdopendir(fd);
    if (!d) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        return -e;
    }
    int result = 0;
    for (;;) {
        // readdir() answers null both at the end and on an error; only errno tells them apart. It
        // is cleared on every round because push_back() may have changed it.
        errno = 0;
        const dirent *de = ::readdir(d);
        if (!de) {
            result = errno ? -errno : 0;
            break;
        }
        const char *n = de->d_name;
        // Matches exactly "." and "..": hidden names such as ".a" or "..." stay in the list.
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        // Entries are appended, and those read before an error stay in the vector; removeTree()
        // works through such a partial list.
        entries->push_back(Entry{n, de->d_type});
    }
    ::closedir(d);
    return result;
}

int QOFileIO::mkdirat(int dirfd, const char *name, mode_t mode)
{
    return ::mkdirat(dirfd, name, mode) == 0 ? 0 : -errno;
}

int QOFileIO::renameat2(int olddir, const char *oldname, int newdir, const char *newname, unsigned flags)
{
    return ::renameat2(olddir, oldname, newdir, newname, flags) == 0 ? 0 : -errno;
}

int QOFileIO::unlinkat(int dirfd, const char *name, int flags)
{
    return ::unlinkat(dirfd, name, flags) == 0 ? 0 : -errno;
}

int QOFileIO::linkat(int olddir, const char *oldname, int newdir, const char *newname, int flags)
{
    return ::linkat(olddir, oldname, newdir, newname, flags) == 0 ? 0 : -errno;
}

int QOFileIO::symlinkat(const char *target, int dirfd, const char *name)
{
    return ::symlinkat(target, dirfd, name) == 0 ? 0 : -errno;
}

ssize_t QOFileIO::readlinkat(int dirfd, const char *name, std::string *target)
{
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dirfd, name, buf.data(), buf.size());
        if (n < 0)
            return -errno;
        // readlinkat() cuts a long target without saying so and adds no NUL. A result that fills
        // the buffer may thus be incomplete: 4096 bytes in a 4096-byte buffer leads to another try
        // with 8192.
        if (size_t(n) < buf.size()) {
            buf.resize(size_t(n));
            *target = std::move(buf);
            return n;
        }
        buf.resize(buf.size() * 2);
    }
}

int QOFileIO::mknodat(int dirfd, const char *name, mode_t mode, dev_t dev)
{
    return ::mknodat(dirfd, name, mode, dev) == 0 ? 0 : -errno;
}

int QOFileIO::fchmod(int fd, mode_t mode)
{
    return onFile(fd, [&] { return ::fchmod(fd, mode); }, [&](const char *p) { return ::chmod(p, mode); }) == 0 ? 0 : -errno;
}

int QOFileIO::fchownat(int dirfd, const char *name, uid_t uid, gid_t gid, int flags)
{
    return ::fchownat(dirfd, name, uid, gid, flags) == 0 ? 0 : -errno;
}

int QOFileIO::utimensat(int dirfd, const char *name, const struct timespec times[2], int flags)
{
    // Without a name the times of dirfd itself are set, and `flags` plays no part.
    if (!name)
        return onFile(dirfd, [&] { return ::futimens(dirfd, times); },
                      [&](const char *p) { return ::utimensat(AT_FDCWD, p, times, 0); }) == 0 ? 0 : -errno;
    return ::utimensat(dirfd, name, times, flags) == 0 ? 0 : -errno;
}

int QOFileIO::fsync(int fd)
{
    return retry([&] { return ::fsync(fd); });
}

int QOFileIO::ftruncate(int fd, off_t length)
{
    return retry([&] { return ::ftruncate(fd, length); });
}

ssize_t QOFileIO::listxattr(int fd, std::vector<std::string> *names)
{
    // Most lists fit here, which saves the separate call for the size; ERANGE leads to the heap
    // buffer below.
    char small[1024];
    auto list = [fd](char *buf, size_t size) {
        return onFile(fd, [&] { return ::flistxattr(fd, buf, size); }, [&](const char *p) { return ::listxattr(p, buf, size); });
    };
    ssize_t n = list(small, sizeof small);
    std::string big;
    const char *data = small;
    if (n < 0 && errno == ERANGE) {
        // A null buffer of size 0 asks only for the length needed.
        const ssize_t want = list(nullptr, 0);
        if (want < 0)
            return -errno;
        big.resize(size_t(want));
        n = list(big.data(), big.size());
        data = big.data();
    }
    if (n < 0)
        return -errno;
    for (ssize_t i = 0; i < n;) {
        // The kernel returns the names one after another, each ended by a NUL. "user.a" and
        // "user.b" take 14 bytes: the first is read at 0, the second at 6 + 1 = 7, and the loop
        // ends at 14.
        const std::string name(data + i);
        i += ssize_t(name.size()) + 1;
        if (!name.empty())
            names->push_back(name);
    }
    return ssize_t(names->size());
}

ssize_t QOFileIO::getxattr(int fd, const char *name, std::string *value)
{
    auto get = [fd, name](void *buf, size_t size) {
        return onFile(fd, [&] { return ::fgetxattr(fd, name, buf, size); },
                      [&](const char *p) { return ::getxattr(p, name, buf, size); });
    };
    for (;;) {
        const ssize_t want = get(nullptr, 0);
        if (want < 0)
            return -errno;
        value->resize(size_t(want));
        const ssize_t n = get(value->data(), value->size());
        if (n >= 0) {
            // The value may have shrunk since its size was asked, so the string is cut to what was
            // really read.
            value->resize(size_t(n));
            return n;
        }
        if (errno != ERANGE)   // it grew in between: ask again
            return -errno;
    }
}

int QOFileIO::setxattr(int fd, const char *name, const std::string &value)
{
    // Flags of 0 create the attribute or replace an existing one.
    return onFile(fd, [&] { return ::fsetxattr(fd, name, value.data(), value.size(), 0); },
                  [&](const char *p) { return ::setxattr(p, name, value.data(), value.size(), 0); }) == 0 ? 0 : -errno;
}

int QOFileIO::removexattr(int fd, const char *name)
{
    return onFile(fd, [&] { return ::fremovexattr(fd, name); }, [&](const char *p) { return ::removexattr(p, name); }) == 0
        ? 0 : -errno;
}

QOFd &QOFd::operator=(QOFd &&o) noexcept
{
    // Without this test a self-assignment would close the descriptor it is meant to keep.
    if (this != &o) {
        reset();
        m_io = o.m_io;
        m_fd = o.m_fd;
        // The source gives up the descriptor, so it is closed once only.
        o.m_fd = -1;
    }
    return *this;
}

void QOFd::reset()
{
    // The result of close() is dropped here; a caller that needs it takes the descriptor with
    // release() and closes it itself.
    if (m_fd >= 0 && m_io)
        m_io->close(m_fd);
    m_fd = -1;
}
