#pragma once
// The engines' only way to the file system. Every call answers like the system call it wraps but
// with the error as a negative errno instead of -1 (0 or a count on success), so a fault can be
// injected without touching errno: tests subclass QOFileIO and override the calls they want to
// fail (no space, refused permission, a file vanishing, a read error).
//
// The default object passes straight to the kernel. The attribute calls (mode, times, extended
// attributes) also take a descriptor opened with O_PATH, as special files are held. An engine holds one shared instance; the
// calls are made from worker threads, so an override must be thread-safe.

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

class QOFileIO {
public:
    virtual ~QOFileIO();
    // The kernel's calls, shared.
    static std::shared_ptr<QOFileIO> system();

    struct Entry {
        std::string name;
        unsigned char type = 0;   // DT_* (DT_UNKNOWN when the file system does not say)
    };

    virtual int openat(int dirfd, const char *name, int flags, mode_t mode = 0);
    virtual int close(int fd);
    virtual ssize_t read(int fd, void *buf, size_t n);
    virtual ssize_t write(int fd, const void *buf, size_t n);
    virtual ssize_t copyFileRange(int in, off_t *inOff, int out, off_t *outOff, size_t n);
    virtual int cloneFile(int dst, int src);            // whole-file reflink (FICLONE)
    virtual off_t lseek(int fd, off_t off, int whence);
    virtual int fstat(int fd, struct stat *st);
    virtual int fstatat(int dirfd, const char *name, struct stat *st, int flags);
    virtual int listDirectory(int dirfd, std::vector<Entry> *entries);   // without "." and ".."
    virtual int mkdirat(int dirfd, const char *name, mode_t mode);
    virtual int renameat2(int olddir, const char *oldname, int newdir, const char *newname, unsigned flags);
    virtual int unlinkat(int dirfd, const char *name, int flags);
    virtual int linkat(int olddir, const char *oldname, int newdir, const char *newname, int flags);
    virtual int symlinkat(const char *target, int dirfd, const char *name);
    virtual ssize_t readlinkat(int dirfd, const char *name, std::string *target);
    virtual int mknodat(int dirfd, const char *name, mode_t mode, dev_t dev);
    virtual int fchmod(int fd, mode_t mode);
    virtual int fchownat(int dirfd, const char *name, uid_t uid, gid_t gid, int flags);   // "" with AT_EMPTY_PATH
    virtual int utimensat(int dirfd, const char *name, const struct timespec times[2], int flags);   // name null: of dirfd itself
    virtual int fsync(int fd);
    virtual int ftruncate(int fd, off_t length);
    // Extended attributes (including the ACLs, which are "system.posix_acl_*" attributes).
    virtual ssize_t listxattr(int fd, std::vector<std::string> *names);
    virtual ssize_t getxattr(int fd, const char *name, std::string *value);
    virtual int setxattr(int fd, const char *name, const std::string &value);
    virtual int removexattr(int fd, const char *name);
};

// Closes a descriptor when it goes away (through the engine's QOFileIO).
class QOFd {
public:
    QOFd() = default;
    QOFd(QOFileIO *io, int fd) : m_io(io), m_fd(fd) {}
    ~QOFd() { reset(); }
    QOFd(QOFd &&o) noexcept : m_io(o.m_io), m_fd(o.m_fd) { o.m_fd = -1; }
    QOFd &operator=(QOFd &&o) noexcept;
    QOFd(const QOFd &) = delete;
    QOFd &operator=(const QOFd &) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { int f = m_fd; m_fd = -1; return f; }
    void reset();

private:
    QOFileIO *m_io = nullptr;
    int m_fd = -1;
};
