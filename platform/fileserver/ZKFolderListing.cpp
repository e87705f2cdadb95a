#include "ZKFolderListing.h"

#include "ZKDefaultDirectory.h"
#include "ZKDirectoryReader.h"
#include "ZKFileAttributeLoader.h"
#include "ZKFileAttrs.h"
#include "ZKFileWatcher.h"
#include "ZKListingPool.h"
#include "ZKNaturalSort.h"
#include "ZKPathUtilities.h"
#include "ZKPerform.h"

#include <QElapsedTimer>
#include <QHash>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- Keys ---------------------------------------------------------------------------------------

QByteArrayView ZKKeyArena::add(QByteArrayView key)
{
    if (size_t(key.size()) > kBlockSize / 4) {
        // A long key gets a block of its own, so blocks stay well filled.
        m_blocks.insert(m_blocks.begin(), std::make_unique<char[]>(key.size()));
        std::memcpy(m_blocks.front().get(), key.data(), key.size());
        return QByteArrayView(m_blocks.front().get(), key.size());
    }
    if (m_used + key.size() > kBlockSize) {
        m_blocks.push_back(std::make_unique<char[]>(kBlockSize));
        m_used = 0;
    }
    char *p = m_blocks.back().get() + m_used;
    std::memcpy(p, key.data(), key.size());
    m_used += key.size();
    return QByteArrayView(p, key.size());
}

QByteArrayView ZKListingEntry::name() const
{
    const QByteArray &path = item->desc()->nativePath();
    const qsizetype slash = path.lastIndexOf('/');
    return QByteArrayView(path.constData() + slash + 1, path.size() - slash - 1);
}

namespace {

// Arenas a snapshot may carry before its keys are copied into one fresh arena. Refreshes add a
// small arena each; without a bound a folder that changes all day would keep every key it ever had.
constexpr size_t kMaxCarriedArenas = 16;

// Copies an entry's collation key into `arena` unless it is the entry's own name (which lives in
// its descriptor), so the entry no longer depends on the arena it came from.
void rehomeKey(ZKListingEntry &e, ZKKeyArena &arena)
{
    if (e.key == e.name().data())
        return;
    const QByteArrayView k = arena.add(e.keyView());
    e.key = k.data();
}

// The folder's modification time in nanoseconds, 0 when it cannot be read.
qint64 folderChangeStamp(const QByteArray &dir)
{
    struct statx st;
    if (::statx(AT_FDCWD, dir.constData(), 0, STATX_MTIME, &st) != 0)
        return 0;
    return qint64(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
}

QHash<QByteArray, std::weak_ptr<ZKFolderListing>> &registry()
{
    static QHash<QByteArray, std::weak_ptr<ZKFolderListing>> r;
    return r;
}

QByteArray registryKey(const ZKFileDescPtr &folder)
{
    // The computer root has no path; no real path can start with a NUL.
    return folder->isComputer() ? QByteArray("\0computer", 9) : folder->nativePath();
}

// Drops a large object on a worker: freeing 100,000 items takes longer than a frame.
template <class T>
void releaseOffMainThread(std::shared_ptr<T> p)
{
    if (p && p.use_count() == 1)
        ZKListingPool::run([p = std::move(p)]() mutable { p.reset(); });
}

bool sameNode(const ZKFileAttrs &a, const ZKFileAttrs &b)
{
    return a.node == b.node && (a.mode & S_IFMT) == (b.mode & S_IFMT);
}

bool attrsDiffer(const ZKFileAttrs &a, const ZKFileAttrs &b)
{
    return a.mtimeNs != b.mtimeNs || a.ctimeNs != b.ctimeNs || a.size != b.size || a.mode != b.mode
        || a.uid != b.uid || a.gid != b.gid || a.listedHidden != b.listedHidden;
}

quint32 flagsFor(const ZKFileDesc &desc, QByteArrayView name, bool linkToFolder)
{
    const auto a = desc.attrsIfLoaded();
    quint32 f = 0;
    if (!a)
        return f;
    const quint32 t = a->mode & S_IFMT;
    if (t == S_IFDIR)
        f |= ZKListingEntry::Directory;
    if (t == S_IFREG) {
        f |= ZKListingEntry::Regular;
        if (name.endsWith(".desktop"))
            f |= ZKListingEntry::Application;
    }
    if (t == S_IFLNK)
        f |= ZKListingEntry::Link;
    if (linkToFolder)
        f |= ZKListingEntry::LinkToFolder;
    if ((!name.isEmpty() && name[0] == '.') || a->listedHidden)
        f |= ZKListingEntry::Hidden;
    return f;
}

QByteArrayView nameOf(const ZKFileDesc &d)
{
    const QByteArray &path = d.nativePath();
    const qsizetype slash = path.lastIndexOf('/');
    return QByteArrayView(path.constData() + slash + 1, path.size() - slash - 1);
}

ZKListingEntry makeEntry(ZKFileServerItemPtr item, ZKKeyArena &arena)
{
    const ZKFileDesc &d = *item->desc();
    ZKListingEntry e;
    const QByteArrayView name = d.isComputer() ? QByteArrayView() : nameOf(d);
    if (ZKNaturalSort::isOwnKey(name)) {
        e.key = name.data();
        e.keyLength = quint32(name.size());
        e.flags |= ZKListingEntry::OwnKey;
    } else {
        const QByteArrayView k = arena.add(ZKNaturalSort::key(name));
        e.key = k.data();
        e.keyLength = quint32(k.size());
    }
    e.flags |= flagsFor(d, name, item->hasChildren() && !d.isDirectory());
    e.item = std::move(item);
    return e;
}

// A symbolic link lists as a link; it has children only when it ends at a folder.
bool linkEndsAtFolder(const ZKFileDesc &d)
{
    const auto a = d.attrsIfLoaded();
    if (!a || !S_ISLNK(a->mode))
        return false;
    struct stat st;
    return ::stat(d.nativePath().constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

using OldIndex = QHash<QByteArrayView, const ZKListingEntry *>;

OldIndex indexByName(const ZKListingSnapshotPtr &s)
{
    OldIndex idx;
    if (!s)
        return idx;
    idx.reserve(qsizetype(s->entries.size()));
    for (const ZKListingEntry &e : s->entries)
        idx.insert(e.name(), &e);
    return idx;
}

struct Built {
    ZKListingSnapshotPtr snapshot;
    ZKFileServerItemList modified;
};

std::atomic<int> g_firstBatchMs{ZKFolderListing::kFirstBatchMs};
std::atomic<int> g_batchIntervalMs{ZKFolderListing::kBatchIntervalMs};
std::atomic<int> g_longestFirstWaitMs{ZKFolderListing::kFirstBatchMs};

// The entries read so far by all the reading threads, for the batches a first read hands out
// before it is complete: the first entries read as soon as the read is known to be long, then
// everything read so far. Each thread passes on what it has every kBatchStep entries.
//
// A read is known to be long when its end, projected from the rate of the entries done so far and
// the names the reader has already seen, lies beyond the first-batch time: a big folder
// then shows its first rows within a few milliseconds, while one that will be done within that
// time still comes in one delivery. The names are read ahead of the statx calls, so the count
// seen early on is most of a big folder's size; while it is still growing the projection can
// only be short, and a read still going on after the longest wait hands out its batch anyway.
class Batches {
public:
    using Publish = std::function<void(ZKListingSnapshotPtr)>;
    Batches(ZKFileDescPtr folder, qint64 changeStamp, Publish publish, int threads,
            const ZKDirectoryReader::Progress &progress)
        : m_read(nextRead()), m_folder(std::move(folder)), m_changeStamp(changeStamp), m_publish(std::move(publish)),
          m_progress(progress), m_done(size_t(threads) + 1), m_firstMs(g_firstBatchMs.load()),
          m_intervalMs(g_batchIntervalMs.load())
    {
        m_clock.start();
        m_nextMs = g_longestFirstWaitMs.load();
    }

    static constexpr size_t kBatchStep = 256;

    // One more entry made on `thread` (each thread counts on a line of its own).
    void counted(int thread)
    {
        std::atomic<size_t> &n = m_done[size_t(thread)].n;
        n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }

    // Takes `entries` over (they are cleared) and hands out a batch when one is due.
    void add(std::vector<ZKListingEntry> &entries, const std::shared_ptr<ZKKeyArena> &arena)
    {
        ZKListingSnapshotPtr batch;
        {
            std::lock_guard lock(m_mutex);
            if (m_entries.empty())
                sizeOnce(entries.size());
            std::move(entries.begin(), entries.end(), std::back_inserter(m_entries));
            if (std::find(m_arenas.begin(), m_arenas.end(), arena) == m_arenas.end())
                m_arenas.push_back(arena);
            const bool due = m_clock.elapsed() >= m_nextMs || (m_published == 0 && readLooksLong());
            if (due && m_entries.size() >= ZKFolderListing::kMinBatchEntries && m_entries.size() > m_published) {
                // The arenas only grow; keys already in them never move.
                auto snap = std::make_shared<ZKListingSnapshot>();
                snap->folder = m_folder;
                snap->changeStamp = m_changeStamp;
                snap->complete = false;
                snap->batchedRead = m_read;
                snap->namesSeen = std::max<qint64>(m_progress.names.load(std::memory_order_relaxed),
                                                   qint64(m_entries.size()));
                const size_t count = m_published == 0
                    ? std::min(m_entries.size(), ZKFolderListing::kFirstBatchEntries) : m_entries.size();
                snap->entries.assign(m_entries.begin(), m_entries.begin() + qsizetype(count));
                snap->arenas.assign(m_arenas.begin(), m_arenas.end());
                m_published = count;
                m_nextMs = m_clock.elapsed() + m_intervalMs;
                batch = std::move(snap);
            }
        }
        entries.clear();
        if (batch)
            m_publish(std::move(batch));
    }

    quint64 read() const { return m_read; }

    ZKListingEntries takeAll()
    {
        std::lock_guard lock(m_mutex);
        return std::move(m_entries);
    }

private:
    static quint64 nextRead()
    {
        static std::atomic<quint64> reads{0};
        return ++reads;
    }

    // The entries go into the array that becomes the complete snapshot's, so it is made once, at
    // the folder's size when the reader has seen all its names (it reads them ahead of the statx
    // calls, so it mostly has by now), else at the names seen so far and a half again.
    void sizeOnce(size_t adding)
    {
        const auto seen = size_t(std::max<qint64>(m_progress.names.load(std::memory_order_relaxed), 0));
        const bool all = m_progress.allNames.load(std::memory_order_acquire);
        m_entries.reserve(std::max(adding, all ? seen : seen + seen / 2));
    }

    // Whether the read will still be going on after the first-batch time, judged once a first
    // batch's worth of entries is done (fewer give no steady rate): the names seen and not yet
    // done, at the rate since the first few hundred entries, must take it past that time. The
    // start (opening, starting the threads) is left out of the rate: it would make a read that
    // ends well within the time look longer than it is.
    bool readLooksLong()
    {
        size_t done = 0;
        for (const Count &c : m_done)
            done += c.n.load(std::memory_order_relaxed);
        const qint64 now = m_clock.nsecsElapsed();
        if (m_baseDone == 0) {
            if (done >= ZKFolderListing::kMinBatchEntries) {
                m_baseDone = done;
                m_baseNs = now;
            }
            return false;
        }
        if (done < ZKFolderListing::kFirstBatchEntries || done <= m_baseDone || now <= m_baseNs)
            return false;
        const double perNs = double(done - m_baseDone) / double(now - m_baseNs);
        const double names = double(std::max<qint64>(m_progress.names.load(std::memory_order_relaxed), qint64(done)));
        const double projectedNs = double(now) + (names - double(done)) / perNs;
        return projectedNs > double(m_firstMs) * 1e6;
    }

    struct alignas(64) Count {
        std::atomic<size_t> n{0};
    };

    std::mutex m_mutex;
    const quint64 m_read;
    ZKFileDescPtr m_folder;
    qint64 m_changeStamp;
    Publish m_publish;
    const ZKDirectoryReader::Progress &m_progress;
    std::vector<Count> m_done;
    QElapsedTimer m_clock;
    const int m_firstMs;
    const int m_intervalMs;
    qint64 m_nextMs;
    size_t m_baseDone = 0;   // entries done, and when, as the rate's measure began
    qint64 m_baseNs = 0;
    size_t m_published = 0;
    ZKListingEntries m_entries;
    std::vector<std::shared_ptr<ZKKeyArena>> m_arenas;
};

// Reads a folder, reusing the items of `old` whose entry is still the same node. Without `old` (a
// first read) and with `publishBatch`, the entries read so far are handed out as incomplete
// snapshots while the reading goes on (see Batches).
Built readFolder(const ZKFileDescPtr &folder, const ZKListingSnapshotPtr &old, const std::atomic<bool> &cancel,
                 const Batches::Publish &publishBatch = nullptr,
                 const std::shared_ptr<ZKDirectoryReader::Progress> &shared = nullptr)
{
    auto snap = std::make_shared<ZKListingSnapshot>();
    snap->folder = folder;
    Built out;
    const OldIndex oldIndex = indexByName(old);
    const int threads = ZKDirectoryReader::defaultThreads();
    struct Part {
        std::vector<ZKListingEntry> entries;
        std::shared_ptr<ZKKeyArena> arena = std::make_shared<ZKKeyArena>();
        ZKFileServerItemList modified;
    };
    std::vector<Part> parts(size_t(threads) + 1);
    const auto progressHeld = shared ? shared : std::make_shared<ZKDirectoryReader::Progress>();
    ZKDirectoryReader::Progress &progress = *progressHeld;
    std::unique_ptr<Batches> batches;
    if (!old && publishBatch && !folder->isComputer())
        batches = std::make_unique<Batches>(folder, folderChangeStamp(folder->nativePath()), publishBatch, threads,
                                            progress);
    auto take = [&](ZKFileDescPtr desc, int t) {
        Part &part = parts[size_t(t)];
        if (batches) {
            batches->counted(t);
            if (part.entries.size() >= Batches::kBatchStep)
                batches->add(part.entries, part.arena);
        }
        if (!oldIndex.isEmpty()) {
            const auto it = oldIndex.constFind(nameOf(*desc));
            if (it != oldIndex.constEnd()) {
                const ZKListingEntry &was = **it;
                const auto before = was.item->desc()->attrsIfLoaded();
                const auto now = desc->attrsIfLoaded();
                if (before && now && sameNode(*before, *now)) {
                    if (attrsDiffer(*before, *now)) {
                        was.item->desc()->setAttrs(now);
                        part.modified.append(was.item);
                    }
                    ZKListingEntry e = was;
                    e.flags = flagsFor(*was.item->desc(), was.name(), e.flags & ZKListingEntry::LinkToFolder)
                        | (e.flags & ZKListingEntry::OwnKey);
                    rehomeKey(e, *part.arena);   // the old snapshot's arenas are not carried over
                    part.entries.push_back(std::move(e));
                    return;
                }
            }
        }
        const bool toFolder = linkEndsAtFolder(*desc);
        part.entries.push_back(makeEntry(ZKFileServerItem::item(std::move(desc), toFolder), *part.arena));
    };
    if (folder->isComputer()) {
        const ZKFileDescList vols = ZKDefaultDirectory::computerContents();
        ZKFileAttributeLoader::loadBlocking(vols);
        for (const auto &v : vols) {
            // A volume's item is listed by its mount point; the key is its shown name.
            ZKListingEntry e;
            auto item = ZKFileServerItem::item(v, false);
            const QByteArrayView k = parts[0].arena->add(ZKNaturalSort::keyForText(v->displayName()));
            e.key = k.data();
            e.keyLength = quint32(k.size());
            e.flags = ZKListingEntry::Directory;
            e.item = std::move(item);
            parts[0].entries.push_back(std::move(e));
        }
    } else {
        snap->changeStamp = folderChangeStamp(folder->nativePath());
        snap->error = ZKDirectoryReader::read(folder->nativePath(), take, threads, &cancel, &progress);
    }
    // A snapshot lives as long as the folder is shown, so its array holds little room to spare: the
    // batches' array becomes it when it was sized to the folder (all names seen) and the rest fits,
    // else the entries go into an array made at their exact size.
    ZKListingEntries batched = batches ? batches->takeAll() : ZKListingEntries();
    snap->batchedRead = batches ? batches->read() : 0;
    size_t total = batched.size();
    for (const Part &p : parts)
        total += p.entries.size();
    if (batched.capacity() >= total && batched.capacity() - total <= total / 64 + 64) {
        snap->entries = std::move(batched);
    } else {
        snap->entries.reserve(total);
        std::move(batched.begin(), batched.end(), std::back_inserter(snap->entries));
    }
    batched = {};
    for (Part &p : parts) {
        std::move(p.entries.begin(), p.entries.end(), std::back_inserter(snap->entries));
        out.modified += p.modified;
        snap->arenas.push_back(std::move(p.arena));
    }
    if (snap->error)
        snap->entries.clear();
    snap->nodes = ZKListingNodeIndex::build(snap->entries);
    out.snapshot = std::move(snap);
    return out;
}

struct Refreshed {
    ZKListingSnapshotPtr snapshot;
    ZKFileServerItemList modified;
    bool needsReload = false;
};

// Applies changes to a few names: one statx each, relative to the folder.
Refreshed refreshNames(const ZKFileDescPtr &folder, const ZKListingSnapshotPtr &old, const QSet<QByteArray> &names)
{
    Refreshed out;
    if (names.contains(".hidden")) {
        out.needsReload = true;   // every entry's hidden flag may have changed
        return out;
    }
    const QByteArray &dir = folder->nativePath();
    const int fd = ::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    auto snap = std::make_shared<ZKListingSnapshot>();
    snap->folder = folder;
    if (fd < 0) {
        snap->error = errno;
        out.snapshot = std::move(snap);
        return out;
    }
    const auto hidden = ZKFileAttrsReader::hiddenNames(dir, fd);
    QHash<QByteArrayView, size_t> index;
    index.reserve(qsizetype(old->entries.size()));
    for (size_t i = 0; i < old->entries.size(); ++i)
        index.insert(old->entries[i].name(), i);
    std::vector<char> drop(old->entries.size(), 0);
    std::vector<ZKListingEntry> added;
    auto arena = std::make_shared<ZKKeyArena>();
    const QByteArray prefix = dir.endsWith('/') ? dir : dir + '/';
    for (const QByteArray &name : names) {
        std::unique_ptr<ZKFileAttrs> a = ZKFileAttrsReader::read(fd, name.constData());
        const auto it = index.constFind(QByteArrayView(name));
        if (a->error != 0) {
            if (it != index.constEnd())
                drop[*it] = 1;
            continue;
        }
        if (hidden)
            a->listedHidden = hidden->contains(name);
        if (it != index.constEnd()) {
            const ZKListingEntry &was = old->entries[*it];
            const auto before = was.item->desc()->attrsIfLoaded();
            if (before && sameNode(*before, *a)) {
                if (attrsDiffer(*before, *a)) {
                    was.item->desc()->setAttrs(std::move(a));
                    out.modified.append(was.item);
                }
                continue;
            }
            drop[*it] = 1;   // a new node under the old name: a new item
        }
        ZKFileDescPtr d = ZKFileDesc::descNoResolve(prefix + name);
        if (!d)
            continue;
        d->setAttrs(std::move(a));
        const bool toFolder = linkEndsAtFolder(*d);
        added.push_back(makeEntry(ZKFileServerItem::item(std::move(d), toFolder), *arena));
    }
    ::close(fd);
    snap->entries.reserve(old->entries.size() + added.size());
    for (size_t i = 0; i < old->entries.size(); ++i) {
        if (drop[i])
            continue;
        ZKListingEntry e = old->entries[i];
        e.flags = flagsFor(*e.item->desc(), e.name(), e.flags & ZKListingEntry::LinkToFolder)
                  | (e.flags & ZKListingEntry::OwnKey);
        snap->entries.push_back(std::move(e));
    }
    std::move(added.begin(), added.end(), std::back_inserter(snap->entries));
    snap->changeStamp = old->changeStamp;
    if (old->arenas.size() + 1 > kMaxCarriedArenas) {
        auto fresh = std::make_shared<ZKKeyArena>();
        for (ZKListingEntry &e : snap->entries)
            rehomeKey(e, *fresh);
        snap->arenas.push_back(std::move(fresh));
    } else {
        snap->arenas = old->arenas;
        snap->arenas.push_back(std::move(arena));
    }
    snap->nodes = ZKListingNodeIndex::build(snap->entries);
    out.snapshot = std::move(snap);
    return out;
}

} // namespace

ZKListingEntry ZKListingEntry::forDesc(ZKFileDescPtr desc, ZKKeyArena &arena)
{
    const bool linkToFolder = linkEndsAtFolder(*desc);
    return makeEntry(ZKFileServerItem::item(std::move(desc), linkToFolder), arena);
}

// ---- The listing --------------------------------------------------------------------------------

std::shared_ptr<ZKFolderListing> ZKFolderListing::listingFor(const ZKFileDescPtr &folder)
{
    if (!folder)
        return nullptr;
    const QByteArray key = registryKey(folder);
    if (auto l = registry().value(key).lock())
        return l;
    auto l = std::make_shared<ZKFolderListing>(folder);
    registry().insert(key, l);
    return l;
}

std::shared_ptr<ZKFolderListing> ZKFolderListing::existingListingFor(const ZKFileDescPtr &folder)
{
    return folder ? registry().value(registryKey(folder)).lock() : nullptr;
}

namespace {
QList<ZKFolderListing *> &listingsOfAnyFolder()
{
    static QList<ZKFolderListing *> l;
    return l;
}
}

void ZKFolderListing::addListingOfAnyFolder(ZKFolderListing *listing)
{
    listingsOfAnyFolder().append(listing);
}

void ZKFolderListing::removeListingOfAnyFolder(ZKFolderListing *listing)
{
    listingsOfAnyFolder().removeAll(listing);
}

void ZKFolderListing::itemsDidChange(const ZKFileServerItemList &items)
{
    // A search lists items of many folders; its servers report those they show.
    for (ZKFolderListing *l : QList<ZKFolderListing *>(listingsOfAnyFolder())) {
        if (!listingsOfAnyFolder().contains(l))
            continue;
        const auto observers = l->m_observers;
        for (auto *o : observers)
            if (l->m_observers.contains(o))
                o->listingItemsDidChange(l, items);
    }
    QHash<QByteArray, ZKFileServerItemList> byFolder;
    for (const auto &i : items)
        if (i && i->desc() && !i->desc()->isComputer())
            byFolder[i->desc()->parentPath()].append(i);
    for (auto it = byFolder.cbegin(); it != byFolder.cend(); ++it) {
        const auto l = registry().value(it.key()).lock();
        if (!l)
            continue;
        const auto observers = l->m_observers;
        for (auto *o : observers)
            if (l->m_observers.contains(o))
                o->listingItemsDidChange(l.get(), *it);
    }
}

ZKFolderListing::ZKFolderListing(ZKFileDescPtr folder)
    : m_folder(std::move(folder))
{
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kRefreshSettleMs);
    m_maxDelayTimer.setSingleShot(true);
    m_maxDelayTimer.setInterval(kRefreshMaxDelayMs);
    connect(&m_settleTimer, &QTimer::timeout, this, [this] { startRefresh(); });
    connect(&m_maxDelayTimer, &QTimer::timeout, this, [this] { startRefresh(); });
}

ZKFolderListing::~ZKFolderListing()
{
    if (m_folder) {
        const QByteArray key = registryKey(m_folder);
        auto it = registry().find(key);
        if (it != registry().end() && it->expired())
            registry().erase(it);
    }
    if (m_cancel)
        m_cancel->store(true);
    if (m_watchToken)
        ZKFileWatcher::sharedInstance().unwatch(m_watchToken);
    releaseOffMainThread(std::const_pointer_cast<ZKListingSnapshot>(std::move(m_snapshot)));
}

void ZKFolderListing::addObserver(ZKFolderListingObserver *o)
{
    if (!m_observers.contains(o))
        m_observers.append(o);
}

void ZKFolderListing::removeObserver(ZKFolderListingObserver *o)
{
    m_observers.removeAll(o);
}

void ZKFolderListing::ensureLoaded()
{
    if (m_snapshot || m_loading)
        return;
    startLoad();
}

void ZKFolderListing::reload()
{
    m_pendingNames.clear();
    m_pendingRescan = false;
    m_settleTimer.stop();
    m_maxDelayTimer.stop();
    startLoad();
}

void ZKFolderListing::startLoad()
{
    if (m_cancel)
        m_cancel->store(true);
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const quint64 gen = ++m_generation;
    const bool wasBusy = isBusy();
    m_loading = true;
    m_refreshing = false;
    // The watch starts once a read has worked (publish): adding one walks the path on this
    // thread, which must not touch a folder that may sit on a hung mount.
    std::weak_ptr<ZKFolderListing> self = registry().value(registryKey(m_folder));
    // A first read hands out what it has read so far when it takes long (see kFirstBatchMs).
    auto publishBatch = [self, gen, cancel = m_cancel](ZKListingSnapshotPtr batch) {
        if (cancel->load())
            return;
        ZKPerform::onMainThread([self, gen, batch = std::move(batch)]() mutable {
            if (auto l = self.lock())
                l->batchRead(gen, std::move(batch));
        });
    };
    // A first read tells how far it has got (see readProgress).
    std::shared_ptr<ZKDirectoryReader::Progress> progress;
    if (!m_snapshot && !m_folder->isComputer())
        progress = std::make_shared<ZKDirectoryReader::Progress>();
    m_readProgress = progress;
    ZKListingPool::run([self, folder = m_folder, old = m_snapshot, cancel = m_cancel, gen, publishBatch, progress] {
        Built b = readFolder(folder, old, *cancel, publishBatch, progress);
        if (cancel->load())
            return;
        ZKPerform::onMainThread([self, gen, b = std::move(b)]() mutable {
            if (auto l = self.lock())
                l->loadFinished(gen, std::move(b.snapshot), std::move(b.modified));
        });
    });
    if (!wasBusy)
        busyChanged();
}

ZKFolderListing::ReadProgress ZKFolderListing::readProgress() const
{
    ReadProgress now;
    if (m_readProgress) {
        // The flag first: once it is set, the count it was set after is the whole folder's.
        now.allNames = m_readProgress->allNames.load(std::memory_order_acquire);
        now.names = m_readProgress->names.load(std::memory_order_relaxed);
    }
    return now;
}

void ZKFolderListing::batchRead(quint64 generation, ZKListingSnapshotPtr batch)
{
    // A batch that comes after the complete list, or from a read given up, is stale.
    if (generation != m_generation || !m_loading)
        return;
    // The reading threads hand their batches over after making them, so one made earlier can come
    // after a later one. A read's batches only grow: one no bigger than the list shown is older
    // (shown, it would take rows away again).
    if (m_snapshot && !m_snapshot->complete && m_snapshot->batchedRead == batch->batchedRead
        && batch->entries.size() <= m_snapshot->entries.size())
        return;
    publish(std::move(batch), {});
}

void ZKFolderListing::setBatchTiming(int firstMs, int intervalMs, int longestFirstWaitMs)
{
    g_firstBatchMs.store(firstMs);
    g_batchIntervalMs.store(intervalMs);
    g_longestFirstWaitMs.store(longestFirstWaitMs < 0 ? firstMs : longestFirstWaitMs);
}

void ZKFolderListing::loadFinished(quint64 generation, ZKListingSnapshotPtr snapshot, ZKFileServerItemList modified)
{
    if (generation != m_generation)
        return;
    m_loading = false;
    m_readProgress.reset();
    publish(std::move(snapshot), modified);
    busyChanged();
    if (!m_pendingNames.isEmpty() || m_pendingRescan)
        startRefresh();
}

// The kernel's watch is set up off the main thread: adding it walks every entry the kernel holds
// for the folder (25 ms for 100,000 here), and a folder on a mount that stops answering would hold
// the main thread. The watch reports only what changes once it is in place, so a change made while
// the folder was being read, or before the watch was set up, would be missed: once it is in place,
// the folder's modification time is compared (on a worker) with the one taken before the read, and
// the folder is read again when it moved.
void ZKFolderListing::watch(qint64 stampBeforeRead)
{
    if (m_watchToken || !m_folder || m_folder->isComputer())
        return;
    std::weak_ptr<ZKFolderListing> self = registry().value(registryKey(m_folder));
    const quint64 serial = ++m_watchSerial;
    m_watchToken = ZKFileWatcher::sharedInstance().watchFolderInBackground(
        m_folder->nativePath(), this, [this](const QList<ZKFileChange> &c) { changesArrived(c); },
        [self, serial, dir = m_folder->nativePath(), stampBeforeRead](bool watched) {
            if (!watched) {
                // Not watched (gone, out of watches): the next complete read tries again.
                ZKPerform::onMainThread([self, serial] {
                    if (auto l = self.lock(); l && l->m_watchSerial == serial && l->m_watchToken) {
                        ZKFileWatcher::sharedInstance().unwatch(std::exchange(l->m_watchToken, 0));
                    }
                });
            }
            ZKListingPool::run([self, dir, stampBeforeRead] {
                if (folderChangeStamp(dir) == stampBeforeRead)
                    return;
                ZKPerform::onMainThread([self] {
                    if (auto l = self.lock())
                        l->changesArrived({ZKFileChange{l->m_folder->nativePath(), ZKFileChange::Rescan}});
                });
            });
        });
}

void ZKFolderListing::changesArrived(const QList<ZKFileChange> &changes)
{
    const QByteArray &dir = m_folder->nativePath();
    for (const ZKFileChange &c : changes) {
        if (c.kind == ZKFileChange::Rescan || (c.path == dir && c.kind == ZKFileChange::Removed)) {
            m_pendingRescan = true;
            if (c.path == dir && c.kind == ZKFileChange::Removed && m_watchToken) {
                // The folder itself went away: its watch has ended; watch again when it is back.
                ZKFileWatcher::sharedInstance().unwatch(std::exchange(m_watchToken, 0));
            }
            continue;
        }
        if (c.path == dir)
            continue;   // the folder's own attributes
        if (ZKPathUtilities::deletingLastComponent(c.path) != dir)
            continue;
        m_pendingNames.insert(ZKPathUtilities::lastComponent(c.path));
    }
    if (m_pendingNames.isEmpty() && !m_pendingRescan)
        return;
    m_settleTimer.start();
    if (!m_maxDelayTimer.isActive())
        m_maxDelayTimer.start();
}

void ZKFolderListing::startRefresh()
{
    m_settleTimer.stop();
    m_maxDelayTimer.stop();
    if (m_loading || m_refreshing)
        return;   // picked up when the running job ends
    if (m_pendingRescan || !m_snapshot || m_snapshot->error) {
        reload();
        return;
    }
    if (m_pendingNames.isEmpty())
        return;
    QSet<QByteArray> names;
    names.swap(m_pendingNames);
    const quint64 gen = m_generation;
    m_refreshing = true;
    busyChanged();
    std::weak_ptr<ZKFolderListing> self = registry().value(registryKey(m_folder));
    ZKListingPool::run([self, folder = m_folder, old = m_snapshot, names = std::move(names), gen] {
        Refreshed r = refreshNames(folder, old, names);
        ZKPerform::onMainThread([self, gen, r = std::move(r)]() mutable {
            if (auto l = self.lock())
                l->refreshFinished(gen, std::move(r.snapshot), std::move(r.modified), r.needsReload);
        });
    });
}

void ZKFolderListing::refreshFinished(quint64 generation, ZKListingSnapshotPtr snapshot, ZKFileServerItemList modified,
                                      bool needsReload)
{
    if (generation != m_generation)
        return;
    m_refreshing = false;
    if (needsReload) {
        reload();
        return;
    }
    publish(std::move(snapshot), modified);
    busyChanged();
    if (!m_pendingNames.isEmpty() || m_pendingRescan)
        startRefresh();
}

void ZKFolderListing::publish(ZKListingSnapshotPtr snapshot, const ZKFileServerItemList &modified)
{
    ZKListingSnapshotPtr old = std::move(m_snapshot);
    m_snapshot = std::move(snapshot);
    // What was read beside the attributes (tags, a folder's entry count) may have changed too.
    for (const ZKFileServerItemPtr &item : modified)
        item->detailsOutdated();
    // The watch waits for the complete list of a read handed out in batches, and comes after the
    // observers.
    const bool startWatching = m_snapshot && m_snapshot->error == 0 && m_snapshot->complete && !m_watchToken;
    const auto observers = m_observers;
    for (auto *o : observers)
        if (m_observers.contains(o))
            o->listingDidChange(this, modified);
    if (startWatching && !m_watchToken)
        watch(m_snapshot->changeStamp);
    releaseOffMainThread(std::const_pointer_cast<ZKListingSnapshot>(std::move(old)));
}

void ZKFolderListing::busyChanged()
{
    const auto observers = m_observers;
    for (auto *o : observers)
        if (m_observers.contains(o))
            o->listingBusyDidChange(this);
}
