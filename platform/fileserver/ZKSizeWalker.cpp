/*
 * Measures a folder tree by listing it on worker threads into nodes whose totals grow while the
 * walk runs. The constructor puts the root on a shared stack; each worker in work() takes a
 * folder, and list() reads it, publishes its children and pushes its subfolders. Bytes, partial
 * marks and completion then climb the parent links, while remove() and restore() take a node's
 * bytes out of those totals and put them back under an exclusive lock. The root is pushed once, so
 * one walker makes one walk, through either start() or run().
 */
#include "ZKSizeWalker.h"

#include "ZKCPUs.h"
#include "ZKListingPool.h"

#include <QFile>
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

// Bytes read from a folder per getdents64 call.
constexpr size_t kDirentBuffer = 64 * 1024;
// A folder's listing looks at the stop flag this often (entries), so that a huge folder does not
// hold a stopped walk.
constexpr size_t kStopCheckEvery = 1024;

// Must match the record layout that the getdents64 system call writes. Records vary in length, so
// the next one is found through d_reclen and not through the size of this struct.
struct LinuxDirent64 {
    quint64 d_ino;
    qint64 d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

} // namespace

// The walk's own types (named, as the state that holds them is).
namespace ZKSizeWalkParts {

// An open folder; its subfolders are opened through it while any of them waits in the stack.
struct Dir {
    // Takes over the descriptor. Waiting tasks share the Dir, so it is closed once the last
    // subfolder has been dealt with.
    explicit Dir(int f) : fd(f) {}
    ~Dir() { ::close(fd); }
    Dir(const Dir &) = delete;
    Dir &operator=(const Dir &) = delete;
    int fd;
};

struct Task {
    // Points into a node array that the walker's state owns and never shrinks, so it stays valid
    // while the task waits.
    ZKSizeNode *folder;
    std::shared_ptr<Dir> parent;   // null for the root, which is opened by its path
};

// Inode numbers are unique only within one device, so both parts make the identity.
struct NodeId {
    quint64 dev, ino;
    bool operator==(const NodeId &) const = default;
};
struct NodeIdHash {
    // The multiplication spreads neighbouring inode numbers over the whole 64 bits. Equality still
    // compares both fields, so a collision costs time but never merges two items.
    size_t operator()(const NodeId &id) const { return std::hash<quint64>()(id.ino * 0x9E3779B97F4A7C15ull ^ id.dev); }
};

struct Entry {
    // An offset and not a pointer, because the name buffer may move in memory as it grows.
    size_t nameOffset;
    size_t nameLength;
    quint64 size;
    ZKSizeNode::Kind kind;
};

} // namespace ZKSizeWalkParts

QString ZKSizeNode::name() const
{
    return m_name ? QFile::decodeName(QByteArray(m_name)) : QString();
}

// Compares the raw bytes one child after another, so the match is exact and case counts. Null when
// no child has the name.
ZKSizeNode *ZKSizeNode::childNamed(const char *name) const
{
    for (ZKSizeNode &c : children())
        if (std::strcmp(c.m_name, name) == 0)
            return &c;
    return nullptr;
}

// Collects the nodes from here up to the root, then joins their names downwards. The root's name
// is its whole path: "/home" and "a" give "/home/a", while "/" and "usr" give "/usr", as no second
// slash is added.
QByteArray ZKSizeNode::path() const
{
    std::vector<const ZKSizeNode *> chain;
    for (const ZKSizeNode *n = this; n; n = n->m_parent)
        chain.push_back(n);
    QByteArray p;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (it != chain.rbegin() && !p.endsWith('/'))
            p += '/';
        p += (*it)->m_name;
    }
    return p;
}

// Held by shared pointer, so that the detached thread of start() can keep it alive after the
// walker itself is gone.
struct ZKSizeWalker::State {
    // The root node's name points into these bytes, so they must not change after construction.
    QByteArray rootPath;
    ZKSizeNode root;
    // Written by the worker that lists the root, before any subfolder is pushed. The mutex around
    // the push makes the value visible to the other workers, so it needs no atomic.
    quint64 rootDev = 0;

    std::mutex mutex;   // guards the stack, active and the storage
    std::condition_variable wake;
    std::vector<ZKSizeWalkParts::Task> stack;
    // Workers now inside list(). An empty stack alone does not end the walk, since an active
    // worker may still push subfolders.
    int active = 0;
    // Owns the nodes. When the vector grows, only the owning pointers move, so node addresses held
    // elsewhere stay good.
    std::vector<std::unique_ptr<ZKSizeNode[]>> arrays;
    std::vector<std::unique_ptr<char[]>> names;

    std::atomic<bool> stopped{false};
    // Set only during run(); the flag belongs to the caller.
    const std::atomic<bool> *externalStop = nullptr;

    std::mutex seenMutex;
    // Holds folders and files with several links. A file with one link cannot be met again and is
    // kept out.
    std::unordered_set<ZKSizeWalkParts::NodeId, ZKSizeWalkParts::NodeIdHash> seen;

    // Workers add to the totals under a shared lock, removals take it alone: a removal sees no add
    // half-way up the chain.
    std::shared_mutex totals;

    std::atomic<quint64> generation{0};
    std::atomic<quint64> items{0};
    std::atomic<bool> done{false};

    // Held while a callback runs; stop() takes it too, also from inside a callback.
    std::recursive_mutex callbackMutex;
    Callbacks callbacks;

    bool isStopped() const
    {
        return stopped.load(std::memory_order_relaxed) || (externalStop && externalStop->load(std::memory_order_relaxed));
    }

    // Looks up and records in one locked step, so that when two workers meet two links of the same
    // file, exactly one of them counts it.
    bool firstTime(quint64 dev, quint64 ino)
    {
        std::lock_guard lock(seenMutex);
        return seen.insert({dev, ino}).second;
    }

    void work();
    void list(const ZKSizeWalkParts::Task &task, std::vector<ZKSizeWalkParts::Entry> &entries, std::vector<char> &nameBuffer, std::vector<char> &dirents);
    void addBytes(ZKSizeNode *folder, quint64 bytes);
    void markPartial(ZKSizeNode *folder);
    void finishOne(ZKSizeNode *folder);
    void notifyRootListed();
};

// Adds to the folder and its ancestors up to and including the first removed one. With `a` removed
// from /r/a/b, 10 bytes found in b raise b and a but not /r; restore() later gives /r whatever a
// holds by then.
void ZKSizeWalker::State::addBytes(ZKSizeNode *folder, quint64 bytes)
{
    if (bytes == 0)
        return;
    std::shared_lock lock(totals);
    for (ZKSizeNode *a = folder; a; a = a->m_parent) {
        a->m_bytes.fetch_add(bytes, std::memory_order_relaxed);
        if (a->m_flags.load(std::memory_order_relaxed) & ZKSizeNode::Removed)
            break;
    }
}

void ZKSizeWalker::State::markPartial(ZKSizeNode *folder)
{
    for (ZKSizeNode *a = folder; a; a = a->m_parent)
        if (a->m_flags.fetch_or(ZKSizeNode::Partial, std::memory_order_acq_rel) & ZKSizeNode::Partial)
            break;   // the ones above are marked already
}

// Drops one pending count of `folder`; a folder whose count reaches zero is finished and drops one
// of its parent's, up the tree (a loop, not recursion).
void ZKSizeWalker::State::finishOne(ZKSizeNode *folder)
{
    for (ZKSizeNode *n = folder; n; n = n->m_parent) {
        // fetch_sub returns the old value, so 1 means the count has just reached zero. A folder
        // with two subfolders goes from 1 to 3 when they are added, to 2 after its own listing,
        // and to 0 once both have finished.
        if (n->m_pending.fetch_sub(1, std::memory_order_acq_rel) != 1)
            break;
        n->m_flags.fetch_or(ZKSizeNode::Finished, std::memory_order_release);
    }
    generation.fetch_add(1, std::memory_order_relaxed);
}

// Checks the stop flag while holding the callback lock. stop() sets the flag before it waits for
// that lock, so no callback can begin after it has returned.
void ZKSizeWalker::State::notifyRootListed()
{
    std::lock_guard lock(callbackMutex);
    if (!stopped.load() && callbacks.rootListed)
        callbacks.rootListed();
}

// Reads one folder into the worker's reusable buffers, then publishes the children, adds the
// bytes, sets the flags and pushes the subfolders, in that order. Every path except a stopped walk
// settles the folder's pending count, as its ancestors could not finish otherwise.
void ZKSizeWalker::State::list(const ZKSizeWalkParts::Task &task, std::vector<ZKSizeWalkParts::Entry> &entries, std::vector<char> &nameBuffer,
                               std::vector<char> &dirents)
{
    ZKSizeNode *folder = task.folder;
    // O_NOFOLLOW makes the open fail if a subfolder was replaced by a symbolic link after it was
    // listed. The root is opened without it, so a link given as the root is followed.
    const int fd = task.parent ? ::openat(task.parent->fd, folder->m_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)
                               : ::open(rootPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && folder == &root && errno == ENOTDIR) {
        // Not a folder: nothing to list, and its size stays unknown.
        root.m_flags.fetch_or(ZKSizeNode::Finished, std::memory_order_release);
        root.m_pending.store(0);
        generation.fetch_add(1, std::memory_order_relaxed);
        notifyRootListed();
        return;
    }
    if (fd >= 0 && folder == &root) {
        struct stat st;
        if (::fstat(fd, &st) == 0) {
            // Taken from the open descriptor, so it describes the folder that is really being
            // listed. The root is also recorded as seen.
            rootDev = st.st_dev;
            firstTime(st.st_dev, st.st_ino);
        }
    }
    if (fd < 0) {
        if (errno != ENOENT)   // gone since its folder was listed: nothing to count, nothing missed
            markPartial(folder);
        // A folder that could not be opened counts as listed, without children.
        folder->m_flags.fetch_or(ZKSizeNode::Listed, std::memory_order_release);
        finishOne(folder);
        if (folder == &root)
            notifyRootListed();
        return;
    }
    auto dir = std::make_shared<ZKSizeWalkParts::Dir>(fd);

    entries.clear();
    nameBuffer.clear();
    quint64 fileBytes = 0;
    size_t subfolders = 0;
    bool partial = false;
    size_t sinceCheck = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, dirents.data(), dirents.size());
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Entries read before the error are kept; the folder is only marked partial.
            partial = true;
            break;
        }
        for (long off = 0; off < n;) {
            const auto *d = reinterpret_cast<const LinuxDirent64 *>(dirents.data() + off);
            // Advanced before any `continue`, or a skipped entry would be read again forever.
            off += d->d_reclen;
            const char *name = d->d_name;
            // Skips exactly "." and ".."; a name such as "..a" passes.
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            struct statx sx;
            if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                        STATX_TYPE | STATX_SIZE | STATX_INO | STATX_NLINK, &sx) != 0) {
                if (errno != ENOENT)   // gone since the listing: not an error
                    partial = true;
                continue;
            }
            items.fetch_add(1, std::memory_order_relaxed);
            const quint64 dev = ::makedev(sx.stx_dev_major, sx.stx_dev_minor);
            ZKSizeWalkParts::Entry e{nameBuffer.size(), std::strlen(name), 0, ZKSizeNode::File};
            if (S_ISDIR(sx.stx_mode)) {
                // The mask says whether the kernel reports this attribute at all. It is needed
                // besides the device number because a bind mount can have the same device as the
                // root.
                const bool mountRoot = (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
                                       && (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT);
                // The volume test comes before firstTime(), which records what it is asked about:
                // a mount point must not enter the set.
                if (dev != rootDev || mountRoot)
                    e.kind = ZKSizeNode::OtherVolume;
                else if (!firstTime(dev, sx.stx_ino))
                    e.kind = ZKSizeNode::SeenFolder;
                else {
                    e.kind = ZKSizeNode::Folder;
                    ++subfolders;
                }
            } else if (sx.stx_nlink <= 1 || firstTime(dev, sx.stx_ino)) {
                // Later links keep size 0, so three links to a 1000-byte file add 1000 bytes in
                // total. Folders keep 0 too; their own st_size is not counted.
                e.size = sx.stx_size;
                fileBytes += e.size;
            }
            // The extra byte copies the terminating zero, so each name can be used as a C string
            // from its offset.
            nameBuffer.insert(nameBuffer.end(), name, name + e.nameLength + 1);
            entries.push_back(e);
            if (++sinceCheck >= kStopCheckEvery) {
                sinceCheck = 0;
                if (isStopped())
                    return;   // the folder stays calculating, as stop() says
            }
        }
    }

    // The children and their names in two blocks, written before they are published.
    const size_t count = entries.size();
    std::unique_ptr<ZKSizeNode[]> children(count ? new ZKSizeNode[count] : nullptr);
    std::unique_ptr<char[]> names(nameBuffer.empty() ? nullptr : new char[nameBuffer.size()]);
    if (!nameBuffer.empty())
        std::memcpy(names.get(), nameBuffer.data(), nameBuffer.size());
    for (size_t i = 0; i < count; ++i) {
        ZKSizeNode &c = children[i];
        const ZKSizeWalkParts::Entry &e = entries[i];
        c.m_parent = folder;
        // The block stays where it is when its owning pointer is moved into the state below, so
        // this address remains valid.
        c.m_name = names.get() + e.nameOffset;
        c.m_kind = e.kind;
        c.m_bytes.store(e.size, std::memory_order_relaxed);
        if (e.kind == ZKSizeNode::Folder)
            c.m_pending.store(1, std::memory_order_relaxed);   // its own listing
        else if (e.kind != ZKSizeNode::File)
            c.m_flags.store(ZKSizeNode::Listed | ZKSizeNode::Finished, std::memory_order_relaxed);
    }
    // Taken before the move below leaves `children` null. It is null for an empty folder.
    ZKSizeNode *published = children.get();
    {
        std::lock_guard lock(mutex);
        if (children)
            arrays.push_back(std::move(children));
        if (names)
            this->names.push_back(std::move(names));
    }
    // Count and pending number are written before the pointer is stored with release order, so a
    // reader that acquires the pointer finds them and the nodes complete. The folder's own pending
    // 1 is still held, which keeps it from finishing early.
    folder->m_childCount = quint32(count);
    folder->m_pending.fetch_add(quint32(subfolders), std::memory_order_relaxed);
    folder->m_children.store(published, std::memory_order_release);
    addBytes(folder, fileBytes);
    if (partial)
        markPartial(folder);
    // Set after the bytes and the partial mark, so that whoever sees Listed with acquire order
    // also sees the folder's own files counted.
    folder->m_flags.fetch_or(ZKSizeNode::Listed, std::memory_order_release);
    generation.fetch_add(1, std::memory_order_relaxed);
    if (folder == &root)
        notifyRootListed();

    // Pushed only after publishing, since another worker may take and finish a subfolder at once.
    if (subfolders) {
        std::lock_guard lock(mutex);
        // Pushed in reverse so that the first listed subfolder is taken first.
        for (size_t i = count; i-- > 0;)
            if (published[i].m_kind == ZKSizeNode::Folder)
                stack.push_back({&published[i], dir});
        wake.notify_all();
    }
    // Gives up the count for the folder's own listing; without subfolders this finishes it.
    finishOne(folder);
}

// Each worker loops here, keeping its buffers from folder to folder. It sleeps while the stack is
// empty but others are active, and leaves when the walk is stopped or nothing is left to do.
void ZKSizeWalker::State::work()
{
    std::vector<ZKSizeWalkParts::Entry> entries;
    std::vector<char> nameBuffer;
    std::vector<char> dirents(kDirentBuffer);
    for (;;) {
        ZKSizeWalkParts::Task task;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return isStopped() || !stack.empty() || active == 0; });
            if (isStopped() || stack.empty()) {
                // Passes the news on, so that workers still asleep check the condition and leave
                // too.
                wake.notify_all();
                return;
            }
            task = std::move(stack.back());
            stack.pop_back();
            // Raised under the same lock as the pop. Otherwise another worker could see an empty
            // stack with nobody active and quit too early.
            ++active;
        }
        list(task, entries, nameBuffer, dirents);
        // May close the parent's descriptor, and does so before this worker stops counting as
        // active.
        task.parent.reset();
        {
            std::lock_guard lock(mutex);
            --active;
            if (active == 0 && stack.empty())
                wake.notify_all();
        }
    }
}

ZKSizeWalker::ZKSizeWalker(const QByteArray &rootPath) : m_state(std::make_shared<State>())
{
    State &s = *m_state;
    s.rootPath = rootPath;
    s.root.m_name = s.rootPath.constData();
    s.root.m_kind = ZKSizeNode::Folder;
    s.root.m_pending.store(1);
    // Even the root is looked at on the workers: the caller's thread never waits on a slow mount.
    s.stack.push_back({&s.root, nullptr});
}

ZKSizeWalker::~ZKSizeWalker()
{
    stop();
}

ZKSizeNode *ZKSizeWalker::root() const
{
    return &m_state->root;
}

void ZKSizeWalker::start(Callbacks callbacks, int threads)
{
    // Stored before the thread exists, so the workers can read the callbacks without a lock.
    m_state->callbacks = std::move(callbacks);
    if (threads <= 0)
        threads = ZKCPUs::usable();
    // Captures the state and not the walker, which may be destroyed while the thread runs.
    std::thread([state = m_state, threads] {
        ZKListingPool::becomeJobThread();   // the helpers started below inherit it
        ZKCPUs::runOnThreads(threads, [&] { state->work(); });
        const bool complete = !state->isStopped();
        // Set before the callback, so isDone() is already true inside `finished`.
        state->done.store(true);
        std::lock_guard lock(state->callbackMutex);
        if (!state->stopped.load() && state->callbacks.finished)
            state->callbacks.finished(complete);
    }).detach();
}

bool ZKSizeWalker::run(int threads, const std::atomic<bool> *stop)
{
    m_state->externalStop = stop;
    ZKCPUs::runOnThreads(qMax(1, threads), [this] { m_state->work(); });
    m_state->done.store(true);
    // Read before the caller's flag is detached, as isStopped() looks at that flag.
    const bool complete = !m_state->isStopped();
    m_state->externalStop = nullptr;
    return complete;
}

void ZKSizeWalker::stop()
{
    {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between its
        // check and its sleep. The mutex is released before the callback lock is taken: a callback
        // that itself calls stop() needs the mutex and would deadlock.
        std::lock_guard lock(m_state->mutex);
        m_state->stopped.store(true);
        m_state->wake.notify_all();
    }
    // Waits for a callback under way on another thread, so that none runs after this returns.
    std::lock_guard lock(m_state->callbackMutex);
}

bool ZKSizeWalker::isDone() const
{
    return m_state->done.load();
}

quint64 ZKSizeWalker::generation() const
{
    return m_state->generation.load(std::memory_order_relaxed);
}

quint64 ZKSizeWalker::itemCount() const
{
    return m_state->items.load(std::memory_order_relaxed);
}

bool ZKSizeWalker::remove(ZKSizeNode *node)
{
    if (!node || node == &m_state->root)
        return false;
    std::unique_lock lock(m_state->totals);
    if (node->m_flags.fetch_or(ZKSizeNode::Removed) & ZKSizeNode::Removed)
        return false;
    const quint64 bytes = node->bytes();   // 0 while a folder is not listed
    // The node keeps its own bytes. An ancestor that is itself removed is still lowered, but the
    // loop ends there, because those above it no longer include it.
    for (ZKSizeNode *a = node->m_parent; a; a = a->m_parent) {
        a->m_bytes.fetch_sub(bytes, std::memory_order_relaxed);
        if (a->m_flags.load() & ZKSizeNode::Removed)
            break;
    }
    m_state->generation.fetch_add(1);
    return true;
}

// Nested removals may be undone in any order. Take /r with 100, its folder a with 60 and b in a
// with 20: removing b gives a 40 and /r 80, removing a gives /r 40. Restoring b lifts a to 60 and
// stops there; restoring a returns /r to 100.
void ZKSizeWalker::restore(ZKSizeNode *node)
{
    std::unique_lock lock(m_state->totals);
    if (!node || !(node->m_flags.fetch_and(quint8(~ZKSizeNode::Removed)) & ZKSizeNode::Removed))
        return;
    const quint64 bytes = node->bytes();
    for (ZKSizeNode *a = node->m_parent; a; a = a->m_parent) {
        a->m_bytes.fetch_add(bytes, std::memory_order_relaxed);
        if (a->m_flags.load() & ZKSizeNode::Removed)
            break;
    }
    m_state->generation.fetch_add(1);
}

void ZKSizeWalker::folderSize(const QByteArray &nativePath, const std::atomic<bool> &cancelled, qint64 *bytes, qint64 *items)
{
    *bytes = 0;
    *items = 0;
    // lstat, so a symbolic link to a folder is not walked and reports 0 for both figures.
    struct stat st;
    if (::lstat(nativePath.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    ZKSizeWalker walker(nativePath);
    // The answer is not used: a cancelled walk leaves the sums reached so far.
    walker.run(1, &cancelled);
    *bytes = qint64(walker.root()->bytes());
    *items = qint64(walker.itemCount());
}

QString ZKSizeWalker::folderTotals(const ZKSizeNode *root)
{
    QString text;
    if (!root)
        return text;
    // Depth first without recursion: nesting of any depth needs no stack of the thread's own.
    std::vector<std::pair<const ZKSizeNode *, int>> pending{{root, 0}};
    while (!pending.empty()) {
        // Copied, since the entry is popped right after.
        const auto [node, depth] = pending.back();
        pending.pop_back();
        text += QString(depth * 2, QLatin1Char(' ')) + QString::number(node->bytes()) + QStringLiteral("  ")
                + (depth == 0 ? QString::fromLocal8Bit(node->path()) : node->name());
        if (node->kind() == ZKSizeNode::OtherVolume)
            text += QStringLiteral(" (other volume)");
        else if (node->isPartial())
            text += QStringLiteral(" (partial)");
        text += QLatin1Char('\n');
        // Folders met a second time are left out; their contents belong to the place where they
        // were met first.
        std::vector<const ZKSizeNode *> folders;
        for (const ZKSizeNode &child : node->children())
            if (child.isFolder() && child.kind() != ZKSizeNode::SeenFolder)
                folders.push_back(&child);
        // Pushed smallest first, so that the largest comes out next.
        std::sort(folders.begin(), folders.end(), [](const ZKSizeNode *a, const ZKSizeNode *b) {
            // Equal sizes go in reverse name order, so they come off the stack by name. With a and
            // b of 5 and c of 9, the push order is b, a, c and the output is c, a, b.
            return a->bytes() != b->bytes() ? a->bytes() < b->bytes() : std::strcmp(a->nameBytes(), b->nameBytes()) > 0;
        });
        for (const ZKSizeNode *folder : folders)
            pending.emplace_back(folder, depth + 1);
    }
    return text;
}
