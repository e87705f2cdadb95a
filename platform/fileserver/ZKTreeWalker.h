#pragma once
// Walks the folders below a set of locations on several threads that share one stack of folders
// still to read, for searches. Each folder is read with getdents64; an entry is handed to `visit`
// with nothing but its name and type, so a search that looks only at names costs no statx (an
// entry whose type the file system does not give is statx'd to know whether it is a folder).
//
// - No symbolic link is followed into a folder (a location that is a link is followed: it was
//   asked for).
// - Every folder is entered once, by its (device, inode): bind mounts, links and overlapping
//   locations cannot make it loop or list twice.
// - Virtual file systems (proc, sysfs, cgroups, …) below a location are not entered; network file
//   systems only when the options ask for them.
// - Folders that cannot be read below a location are passed over; a location that cannot be read
//   is answered as a failure with its errno.
//
// Never call it on the main thread. `cancelled` is polled between reads and entries.

#include "ZKSearchQuery.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class ZKTreeWalker {
public:
    struct Options {
        bool networkVolumes = false;
        // Folders not entered, with all that is below them (paths without a trailing "/").
        QList<QByteArray> skipped;
        int threads = 0;   // 0: one per usable processor, at most kMaxThreads
    };
    struct Failure {
        QByteArray path;
        int error = 0;
    };
    // `thread` is 0 … threads−1.
    using Visit = std::function<void(ZKSearchQuery::Item &item, int thread)>;

    static QList<Failure> walk(const QList<QByteArray> &locations, const Options &options, const Visit &visit,
                               const std::atomic<bool> *cancelled = nullptr);

    // The locations with those inside another one left out (and duplicates), in their order.
    static QList<QByteArray> distinctLocations(const QList<QByteArray> &locations);
    static bool isVirtualFileSystem(const QString &fsType);
    // The number of threads walk() uses for `requested`.
    static int threadCount(int requested);

    static constexpr int kMaxThreads = 8;
};
