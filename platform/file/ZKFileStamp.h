#pragma once
// What tells one version of a file from the next, for caches of what a file says: its path, its
// modification time to the nanosecond, its size and its inode (a file replaced by a rename is a new
// version even when its time and size agree). A missing file has no version (all -1).

#include <QByteArray>
#include <sys/stat.h>

struct ZKFileStamp {
    QByteArray path;
    qint64 sec = -1, nsec = -1, size = -1, inode = -1;
    bool operator==(const ZKFileStamp &) const = default;
    bool exists() const { return sec >= 0; }

    static ZKFileStamp of(const QByteArray &nativePath)
    {
        ZKFileStamp s{nativePath};
        struct stat st;
        if (::stat(nativePath.constData(), &st) == 0) {
            s.sec = st.st_mtim.tv_sec;
            s.nsec = st.st_mtim.tv_nsec;
            s.size = st.st_size;
            s.inode = qint64(st.st_ino);
        }
        return s;
    }
};
