#pragma once
// Reads the attributes of many descriptors at once, in parallel and off the main thread.
//
// Descriptors are grouped by folder: each folder is opened once, its ".hidden" read once, and each
// item costs one statx relative to the folder. Descriptors that already hold attributes are left
// as they are unless `reread` is set.

#include "ZKFileDesc.h"

#include <QObject>
#include <functional>

class ZKFileAttributeLoader {
public:
    // Blocks until every descriptor has its attributes; for worker threads. `threads` 0 means
    // one per processor this process may use, at most kMaxThreads.
    static void loadBlocking(const ZKFileDescList &descs, int threads = 0, bool reread = false);
    // Returns at once; `done` runs on the main thread when all are read, unless `context` (an
    // object of the main thread) is gone by then.
    static void load(const ZKFileDescList &descs, QObject *context, std::function<void()> done, bool reread = false);

    static constexpr int kMaxThreads = 8;
    // Items one thread takes at a time.
    static constexpr int kChunkSize = 512;
};
