#pragma once
// What one statx tells about an item, kept by its descriptor. Read once, shared, never changed
// except for the access answers, which are worked out on the first question and remembered.

#include "ZKNodeID.h"

#include <QByteArray>
#include <QSet>
#include <atomic>
#include <memory>

struct ZKFileAttrs {
    int error = 0;            // errno of the read; 0 when the item was there
    quint32 mode = 0;
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 nlink = 0;
    quint64 size = 0;
    quint64 blocks = 0;       // 512-byte blocks
    ZKNodeID node;
    quint64 mountID = 0;
    qint64 atimeNs = 0, mtimeNs = 0, ctimeNs = 0;
    qint64 btimeNs = -1;      // -1: the file system keeps no birth time
    bool mountRoot = false;
    bool mountRootKnown = false;  // the kernel answered the mount-root question
    bool immutable = false;
    bool listedHidden = false;  // named in the folder's ".hidden"

    // Access answers: two bits each (known, value), see ZKFileDesc::lazyAccess.
    mutable std::atomic<quint32> access{0};
};

namespace ZKFileAttrsReader {
// One statx of `name` in the folder open as `dirFd` (or of a whole path with AT_FDCWD), without
// following a final symbolic link. Never opens the item itself.
std::shared_ptr<ZKFileAttrs> read(int dirFd, const char *name);
// The names listed in the ".hidden" file of the folder `dirPath` (open as `dirFd`, or -1 to go by
// path); null when it has none. Cached per folder and read again when the file changes.
std::shared_ptr<const QSet<QByteArray>> hiddenNames(const QByteArray &dirPath, int dirFd);
// Reads the attributes of a whole path, the ".hidden" of its folder included.
std::shared_ptr<ZKFileAttrs> readPath(const QByteArray &path);
}
