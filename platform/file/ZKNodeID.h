#pragma once
// The identity of a file-system node: its device and inode (st_dev, st_ino). Never the inode alone,
// which every file system reuses, and never the path, which changes with a rename.

#include <QHashFunctions>
#include <QtGlobal>
#include <functional>

struct ZKNodeID {
    quint64 dev = 0;
    quint64 ino = 0;

    bool isValid() const { return ino != 0; }
    friend bool operator==(const ZKNodeID &a, const ZKNodeID &b) { return a.dev == b.dev && a.ino == b.ino; }
    friend bool operator!=(const ZKNodeID &a, const ZKNodeID &b) { return !(a == b); }
    friend size_t qHash(const ZKNodeID &n, size_t seed = 0) { return qHashMulti(seed, n.dev, n.ino); }
};

template <>
struct std::hash<ZKNodeID> {
    size_t operator()(const ZKNodeID &n) const noexcept { return qHash(n); }
};
