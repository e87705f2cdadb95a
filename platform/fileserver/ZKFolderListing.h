#pragma once
// The live listing of one folder, shared by every server and request that shows it.
//
// A listing reads its folder on a worker (ZKDirectoryReader: getdents64 with statx in parallel),
// makes one item per entry with its collation key, and publishes the result as an immutable
// snapshot. While anyone holds it, it watches the folder (inotify) and refreshes incrementally:
// a burst of changes is folded into one refresh, an entry whose node and type stay the same keeps
// its item (its attributes are refreshed in place), new and removed entries are added and removed.
// A lost-events notice or a change of the folder's ".hidden" lists the whole folder again, still
// keeping the items of unchanged entries.
//
// A first read that will take well over kFirstBatchMs (projected from its rate and the names the
// reader has seen, or found still going on when that time has passed) publishes its first entries
// read (at most kFirstBatchEntries) as an incomplete snapshot (complete false) as soon as it has
// them, then
// everything read so far every kBatchIntervalMs, then the complete one; the items of one read are
// the same objects in all of them. A folder read faster is published once. isBusy() stays true
// until the complete snapshot is in.
//
// Main thread, except the snapshots, which any thread may read.

#include "ZKBigArrayAllocator.h"
#include "ZKDirectoryReader.h"
#include "ZKFileServerItem.h"
#include "ZKFileWatcher.h"
#include "ZKListingNodeIndex.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <memory>
#include <vector>

// Stores collation keys of names that are not plain ASCII, in blocks that never move.
class ZKKeyArena {
public:
    QByteArrayView add(QByteArrayView key);
    size_t bytes() const { return m_blocks.size() * kBlockSize; }
private:
    static constexpr size_t kBlockSize = 16 * 1024;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_used = kBlockSize;
};

struct ZKListingEntry {
    enum Flag : quint32 { Directory = 1, Hidden = 2, Application = 4, Link = 8, LinkToFolder = 16, Regular = 32,
                        OwnKey = 64 };   // the key is the name's own bytes
    ZKFileServerItemPtr item;
    const char *key = nullptr;   // collation key: the name itself, or a key in an arena
    quint32 keyLength = 0;
    quint32 flags = 0;

    QByteArrayView keyView() const { return QByteArrayView(key, keyLength); }
    // The entry of an item for a descriptor that holds its attributes (a link is looked through
    // to know whether it ends at a folder); its key goes into `arena` when it needs one.
    static ZKListingEntry forDesc(ZKFileDescPtr desc, ZKKeyArena &arena);
    QByteArrayView name() const;      // the raw name, from the descriptor's path
    bool isFolderLike() const { return flags & (Directory | LinkToFolder); }
};

// A big folder's entries are megabytes made at once (see ZKBigArrayAllocator).
using ZKListingEntries = std::vector<ZKListingEntry, ZKBigArrayAllocator<ZKListingEntry>>;

struct ZKListingSnapshot {
    ZKFileDescPtr folder;
    ZKListingEntries entries;              // in the order read; servers sort them
    std::vector<std::shared_ptr<const ZKKeyArena>> arenas;
    int error = 0;                         // errno of the last read, 0 when it worked
    int incompleteError = 0;               // a search: the errno of a location it could not read
                                           // (what it found elsewhere is listed all the same)
    qint64 changeStamp = 0;                // the folder's modification time (ns) taken before the read
    bool complete = true;                  // false: the first entries of a read still going on
    qint64 namesSeen = 0;                  // incomplete: the names the read has seen so far (most of a
                                           // big folder's size early on); 0 when complete
    ZKListingNodeIndexPtr nodes;           // the entries' nodes; null when some were not known
    // The first read handed out in batches that made it: its batches and its complete snapshot
    // share it, and each one's entries begin with the one's before. 0 for any other snapshot.
    quint64 batchedRead = 0;
};
using ZKListingSnapshotPtr = std::shared_ptr<const ZKListingSnapshot>;

class ZKFolderListing;

class ZKFolderListingObserver {
public:
    virtual ~ZKFolderListingObserver() = default;
    // A new snapshot: `modified` are items of the old one whose attributes changed in place.
    virtual void listingDidChange(ZKFolderListing *listing, const ZKFileServerItemList &modified) = 0;
    // Items refreshed in place without a new snapshot (details or folder sizes arrived).
    virtual void listingItemsDidChange(ZKFolderListing *listing, const ZKFileServerItemList &items) = 0;
    virtual void listingBusyDidChange(ZKFolderListing *listing) = 0;
};

class ZKFolderListing : public QObject {
public:
    // The listing of a folder (shared while anyone holds it). Does not start reading.
    static std::shared_ptr<ZKFolderListing> listingFor(const ZKFileDescPtr &folder);
    // The folder's listing when someone holds one; never makes one.
    static std::shared_ptr<ZKFolderListing> existingListingFor(const ZKFileDescPtr &folder);
    // Tells the listings that hold these items that they changed in place.
    static void itemsDidChange(const ZKFileServerItemList &items);

    const ZKFileDescPtr &folder() const { return m_folder; }
    ZKListingSnapshotPtr snapshot() const { return m_snapshot; }
    bool isLoaded() const { return m_snapshot != nullptr; }
    // Reading or refreshing.
    bool isBusy() const { return m_loading || m_refreshing; }
    // How far a first read handed out in batches has got now (its snapshots tell only how far it
    // was when each was made): the names it has seen so far, and whether that is all of them. Read
    // without a lock; nothing (0, false) while no such read goes on.
    struct ReadProgress {
        qint64 names = 0;
        bool allNames = false;
    };
    ReadProgress readProgress() const;

    // Reads the folder unless it is read or being read.
    void ensureLoaded();
    // Reads the whole folder again (keeping the items of unchanged entries).
    void reload();

    void addObserver(ZKFolderListingObserver *o);
    void removeObserver(ZKFolderListingObserver *o);

    ~ZKFolderListing() override;

    // Changes are folded this long after the last one (a burst ends) …
    static constexpr int kRefreshSettleMs = 40;
    // … but never held longer than this after the first, so a steady stream still shows.
    static constexpr int kRefreshMaxDelayMs = 250;
    // A first read projected to go on well past this hands out its first entries as soon as it
    // has kFirstBatchEntries of them, and one found still going on then hands out what it has (a
    // folder read faster comes whole, so ordinary folders never show a partial list).
    static constexpr int kFirstBatchMs = 80;
    // … and then more every this long: each batch costs the view a pass over its rows, so few.
    static constexpr int kBatchIntervalMs = 250;
    // A batch holds at least this many entries (a screenful and more).
    static constexpr size_t kMinBatchEntries = 256;
    // The first batch holds at most this many: it is there to fill the screen at once, and every
    // row more costs the sort and the view's first layout before anything shows (a batch of all
    // the entries read in kFirstBatchMs, tens of thousands in a big folder, took longer to show
    // than the read itself had taken).
    static constexpr size_t kFirstBatchEntries = 1024;
    // Changes the timing of the batches of first reads (tests and benchmarks); 0 and 0 hand out a
    // batch for every few hundred entries read. `longestFirstWaitMs` is the time after which a read
    // hands out its first batch whatever its projection says (-1: `firstMs`).
    static void setBatchTiming(int firstMs, int intervalMs, int longestFirstWaitMs = -1);

    explicit ZKFolderListing(ZKFileDescPtr folder);

    // Stops a read under way (a search's walk); a folder's reading is let finish.
    virtual void stopReading() {}

protected:
    // Reads the listing's items on a worker, then publishes them.
    virtual void startLoad();
    // Listings of no one folder (searches), told of every change of items in place: their items
    // come from anywhere. A listing registers itself while it lives.
    static void addListingOfAnyFolder(ZKFolderListing *listing);
    static void removeListingOfAnyFolder(ZKFolderListing *listing);
    void publish(ZKListingSnapshotPtr snapshot, const ZKFileServerItemList &modified);
    void busyChanged();

    ZKListingSnapshotPtr m_snapshot;
    quint64 m_generation = 0;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    bool m_loading = false;

private:
    void batchRead(quint64 generation, ZKListingSnapshotPtr batch);
    void loadFinished(quint64 generation, ZKListingSnapshotPtr snapshot, ZKFileServerItemList modified);
    void watch(qint64 stampBeforeRead);
    void changesArrived(const QList<ZKFileChange> &changes);
    void startRefresh();
    void refreshFinished(quint64 generation, ZKListingSnapshotPtr snapshot, ZKFileServerItemList modified,
                         bool needsReload);

    ZKFileDescPtr m_folder;
    QList<ZKFolderListingObserver *> m_observers;
    std::shared_ptr<const ZKDirectoryReader::Progress> m_readProgress;   // the first read's, while it goes on
    bool m_refreshing = false;
    bool m_reloadAfterRefresh = false;
    quint64 m_watchToken = 0;
    quint64 m_watchSerial = 0;   // which set-up a late answer belongs to
    QSet<QByteArray> m_pendingNames;
    bool m_pendingRescan = false;
    QTimer m_settleTimer;
    QTimer m_maxDelayTimer;
};
