#pragma once
// A QOFileIO that fails where a test says: each hook may answer an error instead of the kernel.

#include "QOFileIO.h"

#include <atomic>
#include <functional>
#include <string>

class FaultIO : public QOFileIO {
public:
    // Return 0 to let the call through, or a -errno to fail it.
    std::function<int(const std::string &name, int flags)> onOpen;
    std::function<ssize_t(int fd, size_t n)> onWrite;          // also for copyFileRange (per call)
    std::function<ssize_t(int fd, size_t n)> onRead;           // also for copyFileRange (per call)
    std::function<int(const std::string &oldname, const std::string &newname)> onRename;
    std::function<int(const std::string &name)> onSetXattr;
    std::function<int()> onClone;
    bool noCopyFileRange = false;   // as on a file system that has none: forces reads and writes
    std::atomic<long long> bytesWritten{0};

    int openat(int dirfd, const char *name, int flags, mode_t mode) override
    {
        if (onOpen)
            if (int r = onOpen(name, flags))
                return r;
        return QOFileIO::openat(dirfd, name, flags, mode);
    }
    ssize_t read(int fd, void *buf, size_t n) override
    {
        if (onRead)
            if (ssize_t r = onRead(fd, n); r != 0)
                return r < 0 ? r : QOFileIO::read(fd, buf, size_t(r));
        return QOFileIO::read(fd, buf, n);
    }
    ssize_t write(int fd, const void *buf, size_t n) override
    {
        if (onWrite)
            if (ssize_t r = onWrite(fd, n); r < 0)
                return r;
        const ssize_t w = QOFileIO::write(fd, buf, n);
        if (w > 0)
            bytesWritten += w;
        return w;
    }
    ssize_t copyFileRange(int in, off_t *inOff, int out, off_t *outOff, size_t n) override
    {
        if (noCopyFileRange)
            return -EXDEV;
        // Pieces of at most 64 KiB, so that hooks can fail in the middle of a file.
        n = std::min<size_t>(n, 65536);
        if (onRead)
            if (ssize_t r = onRead(in, n); r != 0) {
                if (r < 0)
                    return r;
                n = size_t(r);
            }
        if (onWrite)
            if (ssize_t r = onWrite(out, n); r < 0)
                return r;
        const ssize_t w = QOFileIO::copyFileRange(in, inOff, out, outOff, n);
        if (w > 0)
            bytesWritten += w;
        return w;
    }
    int cloneFile(int dst, int src) override
    {
        if (onClone)
            return onClone();
        return QOFileIO::cloneFile(dst, src);
    }
    int renameat2(int od, const char *on, int nd, const char *nn, unsigned flags) override
    {
        if (onRename)
            if (int r = onRename(on, nn))
                return r;
        return QOFileIO::renameat2(od, on, nd, nn, flags);
    }
    int setxattr(int fd, const char *name, const std::string &value) override
    {
        if (onSetXattr)
            if (int r = onSetXattr(name))
                return r;
        return QOFileIO::setxattr(fd, name, value);
    }
};
