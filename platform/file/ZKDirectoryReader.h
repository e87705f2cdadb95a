#pragma once
// Lists one folder fast, for worker threads: the entries are read with getdents64 while other
// threads already call one statx per entry relative to the folder's descriptor, so reading and
// asking overlap. Each entry becomes a descriptor holding its attributes (and whether the folder's
// ".hidden" names it), handed to `sink` on the thread that read it.
//
// Never call it on the main thread: a folder on a hung mount blocks the caller until the mount
// answers. `cancelled` is polled between chunks; a cancelled read returns ECANCELED.

#include "ZKFileDesc.h"

#include <atomic>
#include <cerrno>
#include <functional>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

class ZKDirectoryReader {
public:
    // `thread` is 0 for the calling thread, 1… for helpers; at most kMaxThreads in all.
    using Sink = std::function<void(ZKFileDescPtr desc, int thread)>;

    // How far the names have been read, for a caller that wants to know early how big the folder
    // is: the names are read ahead of the statx calls, so `names` runs ahead of what reached the
    // sink, and once `allNames` is set it is the folder's entry count ("." and ".." left out).
    struct Progress {
        std::atomic<qint64> names{0};
        std::atomic<bool> allNames{false};
    };

    // Returns 0, or the errno of opening or reading the folder (EACCES, ENOENT, ENOTDIR…).
    // Entries that vanish between reading and statx are dropped.
    static int read(const QByteArray &nativeDir, const Sink &sink, int threads = 0,
                    const std::atomic<bool> *cancelled = nullptr, Progress *progress = nullptr);
    // The first `max` names of the folder in the order the file system gives them ("." and ".."
    // left out, and names starting with "." unless `withHidden`), read a few at a time so that a
    // huge folder costs no more than a small one. Empty when the folder cannot be read.
    static QList<QByteArray> firstNames(const QByteArray &nativeDir, qsizetype max, bool withHidden);
    // The number of threads `read` uses for 0: one per processor this process may use, at most kMaxThreads.
    static int defaultThreads();

    // One getdents64 of the open folder `fd` into `buf`: `each(name, d_type)` for every entry but
    // "." and "..". Answers the bytes read (0 at the end of the folder) or −errno.
    template <class Each>
    static long readEntries(int fd, std::vector<char> &buf, Each &&each)
    {
        struct Dirent64 {
            ino64_t d_ino;
            off64_t d_off;
            unsigned short d_reclen;
            unsigned char d_type;
            char d_name[];
        };
        const long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
        if (n < 0)
            return -errno;
        for (long off = 0; off < n;) {
            const auto *e = reinterpret_cast<const Dirent64 *>(buf.data() + off);
            off += e->d_reclen;
            const char *nm = e->d_name;
            if (nm[0] == '.' && (nm[1] == 0 || (nm[1] == '.' && nm[2] == 0)))
                continue;
            each(nm, e->d_type);
        }
        return n;
    }

    static constexpr int kMaxThreads = 8;
    // Names a helper takes at a time; big enough to keep the queue's lock cold. A folder with fewer
    // entries is read on the calling thread alone.
    static constexpr int kChunkSize = 256;
};
