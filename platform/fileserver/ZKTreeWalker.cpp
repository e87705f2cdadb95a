/*
 * Walks folder trees with several threads that share one stack of folders still to read. walk()
 * reduces the locations to separate trees, pushes them and runs the same loop in the calling
 * thread and in its helpers. Each thread takes a folder, hands its entries to the visit callback
 * and pushes the subfolders back for whichever thread is free. The walk ends when the stack is
 * empty and no folder is being read, or on cancellation. The callback runs on several threads at
 * once, so what it shares needs its own protection; the thread number lets it keep separate
 * results.
 */
#include "ZKTreeWalker.h"

#include "ZKCPUs.h"
#include "ZKDirectoryReader.h"
#include "ZKFileAttrs.h"
#include "ZKVolume.h"

#include <QSet>
#include <condition_variable>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// getdents64 fills this much at a time (per walking thread).
constexpr size_t kDentsBuffer = 64 * 1024;

struct Folder {
    QByteArray path;        // with a trailing "/"
    quint64 parentMount = 0;
    bool location = false;  // one of the locations asked for
};

// Device and inode together identify a folder whatever path led to it.
struct NodeKey {
    quint64 dev, ino;
    bool operator==(const NodeKey &o) const { return dev == o.dev && ino == o.ino; }
};
size_t qHash(const NodeKey &k, size_t seed = 0) { return qHashMulti(seed, k.dev, k.ino); }

class Walk {
public:
    Walk(const ZKTreeWalker::Options &o, const ZKTreeWalker::Visit &v, const std::atomic<bool> *c)
        : m_options(o), m_visit(v), m_cancelled(c)
    {
        // Stored without the trailing slash, because read() compares a subfolder's path before
        // adding one: "/mnt/x/" is kept as "/mnt/x".
        for (const QByteArray &s : o.skipped)
            m_skipped.insert(s.endsWith('/') && s.size() > 1 ? s.chopped(1) : s);
    }

    // Moves the folders out and leaves the vector empty, so the caller can go on filling it.
    void push(std::vector<Folder> &folders)
    {
        if (folders.empty())
            return;
        {
            std::lock_guard lock(m_mutex);
            for (Folder &f : folders)
                m_stack.push_back(std::move(f));
        }
        folders.clear();
        m_cv.notify_all();
    }

    void run(int thread)
    {
        std::vector<char> buf(kDentsBuffer);
        Folder f;
        // read() runs without the lock. The count drops only after it returns, when its subfolders
        // are already on the stack; the last thread to finish with nothing left wakes the waiting
        // ones so that they can leave.
        while (pop(f)) {
            read(f, thread, buf);
            std::lock_guard lock(m_mutex);
            if (--m_active == 0 && m_stack.empty())
                m_cv.notify_all();
        }
    }

    QList<ZKTreeWalker::Failure> failures()
    {
        std::lock_guard lock(m_mutex);
        return m_failures;
    }

private:
    bool cancelled() const { return m_cancelled && m_cancelled->load(std::memory_order_relaxed); }

    bool pop(Folder &out)
    {
        std::unique_lock lock(m_mutex);
        // An empty stack alone is not the end, since a folder being read may still add more. With
        // one location and four threads, one thread reads while three wait here for its first
        // push.
        m_cv.wait(lock, [&] { return !m_stack.empty() || m_active == 0 || cancelled(); });
        if (m_stack.empty() || cancelled())
            return false;
        out = std::move(m_stack.back());
        m_stack.pop_back();
        // Raised under the same lock that removed the folder; otherwise another thread could see
        // an empty stack with nobody active and stop too early.
        ++m_active;
        return true;
    }

    void fail(const QByteArray &path, int error)
    {
        std::lock_guard lock(m_mutex);
        m_failures.append({path.size() > 1 && path.endsWith('/') ? path.chopped(1) : path, error});
    }

    // The lookup and the insertion share one lock, so of two threads arriving at the same folder
    // only one is told true.
    bool firstVisit(const NodeKey &k)
    {
        std::lock_guard lock(m_mutex);
        if (m_seen.contains(k))
            return false;
        m_seen.insert(k);
        return true;
    }

    void read(const Folder &f, int thread, std::vector<char> &buf)
    {
        if (cancelled())
            return;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY | (f.location ? 0 : O_NOFOLLOW);
        const int fd = ::open(f.path.constData(), flags);
        if (fd < 0) {
            // Only a failure on a requested location is reported; a folder further down that
            // cannot be opened is passed over silently.
            if (f.location)
                fail(f.path, errno);
            return;
        }
        struct statx st;
        if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &st) != 0) {
            if (f.location)
                fail(f.path, errno);
            ::close(fd);
            return;
        }
        // Zero stands for a mount ID the kernel did not supply, and the volume check below is then
        // skipped.
        const quint64 mount = (st.stx_mask & STATX_MNT_ID) ? st.stx_mnt_id : 0;
        // The volume is looked up only where the mount differs from the parent folder's. Locations
        // are exempt, so a virtual or network file system is still read when it is asked for
        // directly. A mount with no known volume is entered.
        if (!f.location && mount && mount != f.parentMount) {
            if (const ZKVolumePtr v = ZKVolumeMgr::volumeForMountID(mount)) {
                if (ZKTreeWalker::isVirtualFileSystem(v->fsType) || (v->network && !m_options.networkVolumes)) {
                    ::close(fd);
                    return;
                }
            }
        }
        // A folder reachable by two paths, as through a bind mount, is read once, under the path
        // that got here first.
        if (!firstVisit({makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino})) {
            ::close(fd);
            return;
        }
        std::vector<Folder> below;
        for (;;) {
            if (cancelled())
                break;
            const long n = ZKDirectoryReader::readEntries(fd, buf, [&](const char *nm, unsigned char type) {
                const size_t len = std::strlen(nm);
                ZKSearchQuery::Item item(fd, f.path, nm, len, type);
                bool folder = type == DT_DIR;
                // Some file systems do not give a type in the directory listing, so the attributes
                // decide; an entry whose attributes cannot be had is treated as no folder.
                if (type == DT_UNKNOWN) {
                    const ZKFileAttrs *a = item.attrs();
                    folder = a && S_ISDIR(a->mode);
                }
                // The item is built on fd, which is closed when this folder is done, so the
                // callback has to finish with it before returning.
                m_visit(item, thread);
                if (!folder)
                    return;
                QByteArray path;
                path.reserve(f.path.size() + qsizetype(len) + 1);
                path.append(f.path).append(nm, qsizetype(len));
                // A skipped folder has already been visited as an entry by now; only its contents
                // are left out.
                if (!m_skipped.isEmpty() && m_skipped.contains(path))
                    return;
                path.append('/');
                below.push_back({std::move(path), mount, false});
            });
            // Zero is the end of the folder, and a negative result carries the error number with
            // its sign turned.
            if (n <= 0) {
                if (n < 0 && f.location)
                    fail(f.path, int(-n));
                break;
            }
            // Handed on after each read, so the other threads have work while a big folder is read.
            push(below);
        }
        ::close(fd);
    }

    // These refer to walk()'s arguments, which outlive the threads because walk() joins them
    // before it returns.
    const ZKTreeWalker::Options &m_options;
    const ZKTreeWalker::Visit &m_visit;
    const std::atomic<bool> *m_cancelled;
    QSet<QByteArray> m_skipped;
    // Guards the stack, the active count, the seen folders and the failures. m_skipped is read
    // without it, since it is filled only in the constructor.
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Folder> m_stack;
    int m_active = 0;
    QSet<NodeKey> m_seen;
    QList<ZKTreeWalker::Failure> m_failures;
};

} // namespace

int ZKTreeWalker::threadCount(int requested)
{
    return qBound(1, requested > 0 ? requested : ZKCPUs::usable(), int(kMaxThreads));
}

// Works on the text of the paths alone. "/home/", "/home/a", "/home" and "/homes" give "/home" and
// "/homes": the second lies inside the first, the third repeats it, and the last only shares its
// first letters.
QList<QByteArray> ZKTreeWalker::distinctLocations(const QList<QByteArray> &locations)
{
    auto normal = [](QByteArray p) {
        while (p.size() > 1 && p.endsWith('/'))
            p.chop(1);
        return p;
    };
    auto inside = [](const QByteArray &p, const QByteArray &outer) {
        if (p == outer)
            return true;
        if (outer == "/")
            return p.startsWith('/');
        return p.startsWith(outer) && p.size() > outer.size() && p[outer.size()] == '/';
    };
    QList<QByteArray> all;
    for (const QByteArray &l : locations)
        if (!l.isEmpty())
            all.append(normal(l));
    QList<QByteArray> out;
    for (qsizetype i = 0; i < all.size(); ++i) {
        bool covered = false;
        for (qsizetype j = 0; j < all.size() && !covered; ++j) {
            if (i == j)
                continue;
            // Inside another, or the same as an earlier one.
            covered = all[i] == all[j] ? j < i : inside(all[i], all[j]);
        }
        if (!covered)
            out.append(all[i]);
    }
    return out;
}

// Not the volume list's hidden types: tmpfs, overlay, squashfs and ramfs hold files people search.
bool ZKTreeWalker::isVirtualFileSystem(const QString &t)
{
    // Built on first use; C++ makes that initialisation safe when several walking threads get here
    // together.
    static const QSet<QString> s{
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"), QStringLiteral("devpts"),
        QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("debugfs"), QStringLiteral("tracefs"),
        QStringLiteral("securityfs"), QStringLiteral("pstore"), QStringLiteral("bpf"), QStringLiteral("configfs"),
        QStringLiteral("fusectl"), QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"), QStringLiteral("autofs"),
        QStringLiteral("binfmt_misc"), QStringLiteral("efivarfs"), QStringLiteral("selinuxfs"), QStringLiteral("nsfs"),
        QStringLiteral("rpc_pipefs"), QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal")};
    return s.contains(t);
}

QList<ZKTreeWalker::Failure> ZKTreeWalker::walk(const QList<QByteArray> &locations, const Options &options,
                                                const Visit &visit, const std::atomic<bool> *cancelled)
{
    Walk w(options, visit, cancelled);
    std::vector<Folder> roots;
    for (const QByteArray &l : distinctLocations(locations))
        roots.push_back({l.endsWith('/') ? l : l + '/', 0, true});
    // The roots must be on the stack before any thread runs, since a thread that finds it empty
    // with nobody active leaves at once.
    w.push(roots);
    const int threads = threadCount(options.threads);
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back([&w, t] { w.run(t); });
    // The calling thread works as number 0, so with a count of one no helper is started.
    w.run(0);
    for (auto &t : helpers)
        t.join();
    return w.failures();
}
