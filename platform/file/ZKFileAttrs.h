#pragma once
// What one statx tells about an item, kept by its descriptor. Read once, shared, never changed
// except for the access answers, which are worked out on the first question and remembered.

#include "ZKNodeID.h"

#include <QByteArray>
#include <QSet>
#include <atomic>
#include <memory>

struct ZKFileAttrs {
    quint64 size = 0;
    quint64 blocks = 0;       // 512-byte blocks
    ZKNodeID node;
    qint64 atimeNs = 0, mtimeNs = 0, ctimeNs = 0;
    qint64 btimeNs = -1;      // -1: the file system keeps no birth time
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 nlink = 0;
    quint32 mountID = 0;      // the kernel's mount id (the number /proc/self/mountinfo shows)
    int error = 0;            // errno of the read; 0 when the item was there
    quint16 mode = 0;         // st_mode: the type and permission bits fit sixteen bits

    // Access answers: two bits each (known, value), see ZKFileDesc::lazyAccess.
    mutable std::atomic<quint8> access{0};
    bool mountRoot : 1 = false;
    bool mountRootKnown : 1 = false;  // the kernel answered the mount-root question
    bool immutable : 1 = false;
    bool listedHidden : 1 = false;  // named in the folder's ".hidden"
};
// Every listed item holds one, with its shared count in front: at 88 bytes the pair takes a
// 112-byte block of the allocator, eight bytes more would take 128.
static_assert(sizeof(ZKFileAttrs) <= 88, "a listed item's attributes grew a block of the allocator");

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
