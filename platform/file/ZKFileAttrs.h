#pragma once
// What one statx tells about an item, kept by its descriptor. Read once, shared, never changed
// except for the access answers, which are worked out on the first question and remembered, and
// the reference count. Freshly read blocks come as std::unique_ptr; once shared they are held
// through ZKFileAttrsPtr.

#include "ZKNodeID.h"

#include <QByteArray>
#include <QSet>
#include <atomic>
#include <memory>

struct ZKFileAttrs {
    quint64 size = 0;
    // Blocks and the read's errno share one word: 2^52 blocks of 512 bytes are two exbibytes on
    // disk, and the kernel's error numbers end at 4095.
    quint64 blocks : 52 = 0;  // 512-byte blocks (saturates at the field's maximum)
    quint64 error : 12 = 0;   // errno of the read; 0 when the item was there
    ZKNodeID node;
    qint64 atimeNs = 0, mtimeNs = 0, ctimeNs = 0;
    qint64 btimeNs = -1;      // -1: the file system keeps no birth time
    quint32 uid = 0;
    quint32 gid = 0;
    quint32 nlink = 0;
    quint32 mountID = 0;      // the kernel's mount id (the number /proc/self/mountinfo shows)
    // References to this block: the descriptor slots that name it and the ZKFileAttrsPtr handles
    // (ZKFileAttrsPtr.h). A block made with `new` carries its maker's one.
    mutable std::atomic<quint32> refs{1};
    quint16 mode = 0;         // st_mode: the type and permission bits fit sixteen bits

    // Access answers: two bits each (known, value), see ZKFileDesc::lazyAccess.
    mutable std::atomic<quint8> access{0};
    bool mountRoot : 1 = false;
    bool mountRootKnown : 1 = false;  // the kernel answered the mount-root question
    bool immutable : 1 = false;
    bool listedHidden : 1 = false;  // named in the folder's ".hidden"

    static constexpr quint64 kMaxBlocks = (quint64(1) << 52) - 1;
};
// Every listed item holds one, its count inside: at 88 bytes it takes a 96-byte block of the
// allocator, eight bytes more would take 112.
static_assert(sizeof(ZKFileAttrs) <= 88, "a listed item's attributes grew a block of the allocator");

namespace ZKFileAttrsReader {
// One statx of `name` in the folder open as `dirFd` (or of a whole path with AT_FDCWD), without
// following a final symbolic link. Never opens the item itself.
std::unique_ptr<ZKFileAttrs> read(int dirFd, const char *name);
// The names listed in the ".hidden" file of the folder `dirPath` (open as `dirFd`, or -1 to go by
// path); null when it has none. Cached per folder and read again when the file changes.
std::shared_ptr<const QSet<QByteArray>> hiddenNames(const QByteArray &dirPath, int dirFd);
// Reads the attributes of a whole path, the ".hidden" of its folder included.
std::unique_ptr<ZKFileAttrs> readPath(const QByteArray &path);
}
