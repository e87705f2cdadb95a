/*
 * Finds the applications that open a MIME type or an item, starts them, and edits the default
 * application of a type. Lookups go through a shared Index built from the mimeapps.list files, the
 * desktop entries and their MIME caches; currentIndex() checks it against file stamps and replaces
 * it as a whole, so a caller keeps one snapshot for a lookup. Launching goes over D-Bus or through
 * posix_spawn, where ChildReaper collects the ended children. A D-Bus error that arrives after the
 * call has returned is posted as a notification. A changed default is written to disk first and
 * then drops the Index.
 */
#include "ZKLaunchServices.h"

#include "ZKAtomicFile.h"
#include "ZKCPUs.h"
#include "ZKFileMetadata.h"
#include "ZKFileStamp.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPathUtilities.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QMimeDatabase &mimeDb()
{
    static QMimeDatabase db;
    return db;
}

QString envDir(const char *var, const QString &fallback)
{
    // Only an absolute path counts; an unset, empty or relative value gives the fallback.
    const QString v = qEnvironmentVariable(var);
    return v.startsWith(u'/') ? v : fallback;
}

QStringList envDirs(const char *var, const QString &fallback)
{
    QStringList out;
    const QString v = qEnvironmentVariable(var);
    // The fallback stands in only for an unset or empty variable: "/a:b:/c/" gives "/a" and "/c",
    // while "b" alone gives an empty list.
    for (const QString &d : (v.isEmpty() ? fallback : v).split(u':', Qt::SkipEmptyParts))
        if (d.startsWith(u'/'))
            out << QDir::cleanPath(d);
    return out;
}

QString configHome() { return envDir("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config")); }

// ---- mimeapps.list ----------------------------------------------------------------------------------

struct Tweaks {
    // Each maps a MIME type to desktop-file IDs in the order read, without duplicates; earlier IDs
    // are preferred.
    QHash<QString, QStringList> defaults, added, removed;
};

// Reads the three groups of a mimeapps.list; other groups and junk lines are ignored here (and kept
// by the writer).
void readMimeAppsList(const QString &path, Tweaks *t, bool defaultsOnly)
{
    // May be called several times for the same Tweaks: IDs are appended to those of earlier files,
    // so the file read first has precedence. A file that cannot be opened adds nothing.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return;
    // The map that the current group fills; null in other groups, so their lines are skipped.
    QHash<QString, QStringList> *group = nullptr;
    while (!f.atEnd()) {
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            if (line == u"[Default Applications]")
                group = &t->defaults;
            else if (line == u"[Added Associations]" && !defaultsOnly)
                group = &t->added;
            else if (line == u"[Removed Associations]" && !defaultsOnly)
                group = &t->removed;
            else
                group = nullptr;
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (!group || eq <= 0)
            continue;
        const QString given = line.left(eq).trimmed();
        const QMimeType known = mimeDb().mimeTypeForName(given);   // aliases to their type
        // A type the database does not know is kept under the name given, so it can still be
        // looked up by that exact name.
        const QString type = known.isValid() ? known.name() : given;
        QStringList &ids = (*group)[type];
        for (const QString &id : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts)) {
            const QString trimmed = id.trimmed();
            if (!trimmed.isEmpty() && !ids.contains(trimmed))
                ids << trimmed;
        }
    }
}

// One place that may hold mimeapps.list files and, for data folders, application entries.
struct Dir {
    QString appsPath;                       // "" for configuration folders
    Tweaks tweaks;
    QHash<QString, QString> files;          // desktop-file ID → path, this folder only
    QHash<QString, QStringList> mimeMap;    // type → IDs from mimeinfo.cache (or the entries)
};

ZKFileStamp stampOf(const QString &path)
{
    return ZKFileStamp::of(QFile::encodeName(path));
}

// A snapshot of associations and entries. After build() only the two caches change, under
// cacheMutex, so threads may share it.
class Index {
public:
    // In order of precedence: configuration folders first, then application folders. masked() and
    // the lookups rely on this order.
    QList<Dir> dirs;
    QList<ZKFileStamp> stamps;
    QHash<QString, ZKDesktopEntryPtr> entries;   // winning entry per ID (null: hidden or broken)
    QSet<QString> usable;                        // IDs whose winning entry can be started
    // Holds hidden and broken IDs too, so it has to be filtered with installed().
    QStringList appIdsInOrder;

    mutable std::mutex cacheMutex;
    // Both caches are keyed by the type as asked for. Empty results are stored as well, so a type
    // without applications is not worked out again.
    mutable QHash<QString, QStringList> allCache;
    mutable QHash<QString, QString> defaultCache;

    static std::shared_ptr<Index> build();
    bool isCurrent() const
    {
        // The first stamp that differs is enough: there is no partial update, the whole Index is
        // then rebuilt.
        for (const ZKFileStamp &s : stamps)
            if (!(stampOf(QFile::decodeName(s.path)) == s))
                return false;
        return true;
    }

    ZKDesktopEntryPtr entry(const QString &id) const
    {
        const auto it = entries.constFind(id);
        return it == entries.cend() ? nullptr : *it;
    }
    // Judges the winning entry alone: a hidden entry in an earlier folder makes the ID count as
    // not installed, even when a later folder has a good one.
    bool installed(const QString &id) const { return usable.contains(id); }
    // Whether `id` is found in a folder before `dirIndex` (the entry there shadows this one).
    bool masked(const QString &id, qsizetype dirIndex) const
    {
        for (qsizetype i = 0; i < dirIndex; ++i)
            if (dirs[i].files.contains(id))
                return true;
        return false;
    }

    // The type under its canonical name, then its ancestors, whose handlers are a second choice.
    // application/octet-stream is left out because nearly every type descends from it, and its
    // handlers would match nearly everything. An unknown type stands alone.
    static QStringList typeAndParents(const QString &type)
    {
        QStringList out;
        const QMimeType t = mimeDb().mimeTypeForName(type);
        if (!t.isValid())
            return {type};
        out << t.name();
        for (const QString &p : t.allAncestors())
            if (p != u"application/octet-stream" && !out.contains(p))
                out << p;
        return out;
    }

    // Adds what one folder says about one type. hits and blocked carry over between folders, and
    // the first mention of an ID decides: if an earlier list removes a.desktop, a later cache that
    // names it adds nothing, while an ID already in hits can no longer be blocked. Within a
    // folder, additions therefore beat removals.
    void mimeLookup(qsizetype di, const QString &type, QStringList *hits, QStringList *blocked) const
    {
        const Dir &d = dirs[di];
        for (const QString &id : d.tweaks.added.value(type))
            if (!blocked->contains(id) && !hits->contains(id))
                *hits << id;
        for (const QString &id : d.tweaks.removed.value(type))
            if (!hits->contains(id) && !blocked->contains(id))
                *blocked << id;
        // Only IDs from the cache are checked for shadowing, since a cache speaks for the entries
        // of its own folder; a list may name an ID from elsewhere.
        for (const QString &id : d.mimeMap.value(type))
            if (!masked(id, di) && !blocked->contains(id) && !hits->contains(id))
                *hits << id;
    }

    QStringList allFor(const QString &type) const
    {
        {
            // The lock is not held while the answer is worked out. Two threads may then do the
            // same work, and the second insert replaces an equal result.
            std::lock_guard lock(cacheMutex);
            const auto it = allCache.constFind(type);
            if (it != allCache.cend())
                return *it;
        }
        QStringList hits, blocked, out;
        // Types outside, folders inside: a handler of the exact type from the last folder comes
        // before a handler of a parent type from the first.
        for (const QString &t : typeAndParents(type))
            for (qsizetype i = 0; i < dirs.size(); ++i)
                mimeLookup(i, t, &hits, &blocked);
        for (const QString &id : hits)
            if (installed(id))
                out << id;
        std::lock_guard lock(cacheMutex);
        allCache.insert(type, out);
        return out;
    }

    QString defaultFor(const QString &type) const
    {
        {
            std::lock_guard lock(cacheMutex);
            const auto it = defaultCache.constFind(type);
            if (it != defaultCache.cend())
                return *it;
        }
        QString found;
        QStringList blocked;
        // Goes on to a parent type only when nothing installed opens the more exact one, so an
        // ordinary handler of the exact type is preferred to the explicit default of a parent.
        for (const QString &t : typeAndParents(type)) {
            // Starts anew for each type while blocked stays, so an application removed for the
            // exact type does not come back as an association of a parent.
            QStringList results;
            // Explicit defaults go in first, from all folders, then the ordinary associations. A
            // default that is not installed is passed over for the next ID.
            for (const Dir &d : dirs)
                for (const QString &id : d.tweaks.defaults.value(t))
                    if (!results.contains(id))
                        results << id;
            // The defaults are already in results, so mimeLookup() cannot block them: a removal
            // does not cancel an explicit default of the same type.
            for (qsizetype i = 0; i < dirs.size(); ++i)
                mimeLookup(i, t, &results, &blocked);
            for (const QString &id : results) {
                if (installed(id)) {
                    found = id;
                    break;
                }
            }
            if (!found.isEmpty())
                break;
        }
        std::lock_guard lock(cacheMutex);
        defaultCache.insert(type, found);
        return found;
    }
};

// The entries of an application folder and its subfolders (IDs take the subfolders' names with
// "-"), read with one directory listing per folder: a stat only where the listing cannot tell a
// folder from a file.
void scanApplications(const QString &dir, const QString &prefix, Dir *out, int depth)
{
    // The prefix grows with each subfolder: "tools/edit.desktop" gets the ID "tools-edit.desktop".
    const QByteArray native = QFile::encodeName(dir);
    DIR *d = ::opendir(native.constData());
    if (!d)
        return;
    // Hidden names are skipped; names are taken in order, so that of two ways to one ID (a file
    // "a-b.desktop" and "a/b.desktop") the later name wins, always the same.
    QList<std::pair<QByteArray, bool>> found;   // name, is a folder
    while (const dirent *e = ::readdir(d)) {
        const QByteArray name(e->d_name);
        if (name.startsWith('.'))
            continue;
        unsigned char type = e->d_type;
        // A link needs a stat to learn what it points to, and some file systems do not report a
        // type. A dangling link is dropped.
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (::stat((native + '/' + name).constData(), &st) != 0)
                continue;
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR || (type == DT_REG && name.endsWith(".desktop")))
            found.append({name, type == DT_DIR});
    }
    ::closedir(d);
    // Byte order puts the folder "a" before the file "a-b.desktop", so the file is inserted last
    // and replaces the subfolder's entry.
    std::sort(found.begin(), found.end());
    // Links to folders are followed, so the depth limit also ends a cycle of links.
    for (const auto &[name, isFolder] : std::as_const(found)) {
        const QString file = QFile::decodeName(name);
        if (!isFolder)
            out->files.insert(prefix + file, dir + u'/' + file);
        else if (depth < 8)
            scanApplications(dir + u'/' + file, prefix + file + u'-', out, depth + 1);
    }
}

struct ReadEntry {
    ZKDesktopEntryPtr entry;
    bool usable = false;
};

// Reads and checks `count` entries (the path and desktop-file ID of each from `item`), on a few
// threads when there are many: reading and parsing the entries is most of a cold build. The
// results keep the order of the items.
std::vector<ReadEntry> readEntries(qsizetype count, const std::function<std::pair<QString, QString>(qsizetype)> &item)
{
    // Sized in advance: next gives each index to one thread, which alone writes that element, so
    // the results need no lock.
    std::vector<ReadEntry> out(count);
    std::atomic<qsizetype> next{0};
    // Runs on several threads at once, so item must do nothing but read.
    const auto work = [&] {
        QHash<QString, bool> programsFound;   // per thread: whether each program is installed
        for (qsizetype i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
            const auto [path, id] = item(i);
            out[i].entry = ZKDesktopEntry::read(path, id);
            out[i].usable = out[i].entry && out[i].entry->isUsableApplication(&programsFound);
        }
    };
    // As many threads as processors this process may run on, at most four, and none for a few entries.
    constexpr qsizetype kPerThread = 64;
    const qsizetype processors = ZKCPUs::usable();
    // With 8 processors, 200 entries give min(4, 200 / 64 = 3) = 3 threads; 50 entries give 1.
    const int threads = int(std::clamp<qsizetype>(std::min<qsizetype>(processors, 4), 1, std::max<qsizetype>(1, count / kPerThread)));
    ZKCPUs::runOnThreads(threads, work);
    return out;
}

// Collects the lists and the paths of the entries first, then reads the winning entries in one go,
// and last fills the maps that depend on their contents.
std::shared_ptr<Index> Index::build()
{
    auto index = std::make_shared<Index>();
    const QStringList desktops = [] {
        QStringList out;
        // Lowercased to match the file names: a desktop "ABC" looks for "abc-mimeapps.list".
        for (const QString &d : ZKDesktopEntry::currentDesktops())
            out << d.toLower();
        return out;
    }();
    // Stamps each path before reading it, so a change in between leaves the older stamp behind for
    // isCurrent() to compare. Paths are stamped whether or not a file is there.
    auto readLists = [&](const QString &folder, Dir *dir, bool withDefaultsList) {
        index->stamps << stampOf(folder);
        // The lists of the current desktops are read before the general one, so their defaults
        // come first.
        for (const QString &dt : desktops) {
            const QString p = folder + u'/' + dt + QStringLiteral("-mimeapps.list");
            index->stamps << stampOf(p);
            readMimeAppsList(p, &dir->tweaks, false);
        }
        const QString p = folder + QStringLiteral("/mimeapps.list");
        index->stamps << stampOf(p);
        readMimeAppsList(p, &dir->tweaks, false);
        // Read last, so it weighs least among the lists of its folder, and only its defaults
        // count.
        if (withDefaultsList) {
            const QString dl = folder + QStringLiteral("/defaults.list");
            index->stamps << stampOf(dl);
            readMimeAppsList(dl, &dir->tweaks, true);
        }
    };
    // Configuration folders: lists only.
    const QStringList configDirs = QStringList{configHome()} + envDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    // The person's own folder is first in configDirs, which makes its lists outrank the others.
    for (const QString &c : configDirs) {
        Dir d;
        readLists(c, &d, false);
        index->dirs << std::move(d);
    }
    // Application folders: lists (deprecated there), entries and their cache.
    for (const QString &a : ZKDesktopEntry::applicationDirectories()) {
        Dir d;
        d.appsPath = a;
        readLists(a, &d, true);
        scanApplications(a, QString(), &d, 0);
        const QString cache = a + QStringLiteral("/mimeinfo.cache");
        index->stamps << stampOf(cache);
        Tweaks cached;
        QFile f(cache);
        if (f.open(QIODevice::ReadOnly)) {
            bool inGroup = false;
            while (!f.atEnd()) {
                const QString line = QString::fromUtf8(f.readLine()).trimmed();
                if (line.startsWith(u'[')) {
                    inGroup = line == u"[MIME Cache]";
                    continue;
                }
                const qsizetype eq = line.indexOf(u'=');
                if (!inGroup || eq <= 0)
                    continue;
                QStringList &ids = d.mimeMap[line.left(eq)];
                for (const QString &id : line.mid(eq + 1).split(u';', Qt::SkipEmptyParts))
                    if (!ids.contains(id))
                        ids << id;
            }
        }
        index->dirs << std::move(d);
    }
    // The winning entry of every ID, in folder order: the first folder holding an ID wins.
    struct Todo {
        QString id, path;
        qsizetype dir;
    };
    QList<Todo> todo;
    {
        QSet<QString> seen;
        for (qsizetype i = 0; i < index->dirs.size(); ++i) {
            const Dir &d = index->dirs[i];
            if (d.appsPath.isEmpty())
                continue;
            // A hash gives its keys in no fixed order. Sorting keeps appIdsInOrder, and the
            // handlers taken from entries without a cache, in the same order on every build.
            QStringList ids = d.files.keys();
            ids.sort();
            for (const QString &id : ids)
                if (!seen.contains(id)) {
                    // An ID seen in an earlier folder is dropped here, so a shadowed entry is not
                    // even opened.
                    seen.insert(id);
                    todo.append({id, d.files.value(id), i});
                }
        }
    }
    const std::vector<ReadEntry> read = readEntries(todo.size(), [&](qsizetype i) { return std::pair(todo[i].path, todo[i].id); });
    // Looked up once per folder, not again for each entry below.
    QList<bool> hasCache(index->dirs.size());
    for (qsizetype i = 0; i < index->dirs.size(); ++i)
        hasCache[i] = !index->dirs[i].appsPath.isEmpty() && QFile::exists(index->dirs[i].appsPath + QStringLiteral("/mimeinfo.cache"));
    index->entries.reserve(todo.size());
    for (qsizetype k = 0; k < todo.size(); ++k) {
        const Todo &t = todo[k];
        const ZKDesktopEntryPtr &e = read[k].entry;
        // A null entry is stored as well, so that a hidden or broken ID stays known and is told
        // apart from one that was never found.
        index->entries.insert(t.id, e);
        if (read[k].usable)
            index->usable.insert(t.id);
        index->appIdsInOrder << t.id;
        // Without the folder's cache, its entries' own MimeType lines stand in for it.
        if (!hasCache[t.dir] && e && e->isApplication())
            for (const QString &type : e->mimeTypes())
                if (QStringList &ids = index->dirs[t.dir].mimeMap[type]; !ids.contains(t.id))
                    ids << t.id;
    }
    for (qsizetype i = 0; i < index->dirs.size(); ++i) {
        Dir &d = index->dirs[i];
        if (d.appsPath.isEmpty())
            continue;
        // Subfolders of an application folder are watched by their own time too.
        for (auto it = d.files.cbegin(); it != d.files.cend(); ++it)
            if (it.key().contains(u'-')) {
                // A dash alone does not prove a subfolder, as "a-b.desktop" may lie in the folder
                // itself, so the path decides.
                const QString parent = QFileInfo(it.value()).path();
                if (parent != d.appsPath) {
                    const ZKFileStamp s = stampOf(parent);
                    if (!index->stamps.contains(s))
                        index->stamps << s;
                }
            }
    }
    return index;
}

// Guards gIndex and gLastCheck.
std::mutex gIndexMutex;
// Handed out as a shared pointer: a caller's copy stays valid when this one is replaced or reset.
std::shared_ptr<Index> gIndex;

// The index is checked against its files at most this often (a change made through invalidate()
// counts at once).
constexpr auto kCheckInterval = std::chrono::milliseconds(100);
// Taken from the steady clock, which a change of the system time does not move.
std::chrono::steady_clock::time_point gLastCheck;

// Builds an Index when there is none or a stamp differs. The lock is held during the build, so
// other callers wait for the result instead of starting a build of their own.
std::shared_ptr<Index> currentIndex()
{
    std::lock_guard lock(gIndexMutex);
    const auto now = std::chrono::steady_clock::now();
    if (gIndex && now - gLastCheck < kCheckInterval)
        return gIndex;
    gLastCheck = now;
    if (!gIndex || !gIndex->isCurrent())
        gIndex = Index::build();
    return gIndex;
}

// ---- Starting children --------------------------------------------------------------------------

// Reaps the children spawnDetached() starts, so that none is left a zombie: one thread waits on
// their process descriptors. Without process descriptors (an old kernel) a child gets a thread of
// its own that waits for it.
class ChildReaper {
public:
    // Allocated and never deleted, because the detached thread may use it until the process ends.
    static ChildReaper &instance()
    {
        static ChildReaper *reaper = new ChildReaper;
        return *reaper;
    }

    // Takes over the duty to wait for pid. A child that has already ended stays a zombie until it
    // is waited for, so pid still names it here.
    void adopt(pid_t pid)
    {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        // Without the eventfd the shared thread could not be woken, so a thread per child is used
        // in that case too.
        if (fd < 0 || m_wake < 0) {
            if (fd >= 0)
                ::close(fd);
            std::thread([pid] {
                while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
                }
            }).detach();
            return;
        }
        {
            // m_running is set under the same lock as the queue, so two calls at once start one
            // thread between them.
            std::lock_guard lock(m_mutex);
            m_incoming.push_back({pid, fd});
            if (!m_running) {
                m_running = true;
                std::thread([this] { run(); }).detach();
            }
        }
        // Written after the child is queued, so that run() finds it on waking. Writes add up in
        // the eventfd, and several calls may cause a single wake-up.
        const uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

private:
    ChildReaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void run()
    {
        // Only this thread touches children, so it needs no lock; new ones come in through
        // m_incoming.
        std::vector<std::pair<pid_t, int>> children;
        std::vector<pollfd> fds;
        for (;;) {
            // Slot 0 is the wake-up descriptor and child i has slot i + 1. The list is rebuilt
            // each round because children come and go.
            fds.assign(1, pollfd{m_wake, POLLIN, 0});
            for (const auto &child : children)
                fds.push_back(pollfd{child.second, POLLIN, 0});
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            std::vector<std::pair<pid_t, int>> alive;
            for (size_t i = 0; i < children.size(); ++i) {
                const auto [pid, fd] = children[i];
                if (!fds[i + 1].revents) {
                    alive.push_back(children[i]);
                    continue;
                }
                pid_t r;
                // WNOHANG keeps one child from holding up the rest. An answer of 0 means it still
                // runs, and it stays on the list.
                while ((r = ::waitpid(pid, nullptr, WNOHANG)) < 0 && errno == EINTR) {
                }
                if (r == 0) {
                    alive.push_back(children[i]);
                    continue;
                }
                ::close(fd);
            }
            // New children join only after the loop above, because fds was filled from the old
            // list and the slots have to match.
            children.swap(alive);
            if (fds[0].revents) {
                // The counter is cleared before the queue is emptied: a child queued after that
                // sets it again, and the next poll() returns at once. In the other order a wake-up
                // could be lost.
                uint64_t n;
                (void)!::read(m_wake, &n, sizeof n);
                std::lock_guard lock(m_mutex);
                children.insert(children.end(), m_incoming.begin(), m_incoming.end());
                m_incoming.clear();
            }
        }
    }

    const int m_wake;
    std::mutex m_mutex;
    std::vector<std::pair<pid_t, int>> m_incoming;
    bool m_running = false;
};

// Starts argv[0] (looked up in PATH when it has no slash) detached in `dir`: its own session,
// default signal handling, input from /dev/null, none of our descriptors but the standard
// output and error; false with a reason when the program could not be executed. The child is
// started without copying this process (posix_spawn), and we return once it runs its program.
bool spawnDetached(const QList<QByteArray> &argv, const QByteArray &dir, QString *error)
{
    if (argv.isEmpty() || argv[0].isEmpty()) {
        if (error)
            *error = QStringLiteral("empty command");
        return false;
    }
    // Points into the bytes of argv, which must stay unchanged until the spawn call returns. The
    // array ends with a null pointer, as exec requires.
    std::vector<char *> cargv;
    for (const QByteArray &a : argv)
        cargv.push_back(const_cast<char *>(a.constData()));
    cargv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attr);
    // Blocked and ignored signals are inherited across exec, so the child gets an empty mask and
    // default handling, whatever this process has set.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attr, &none);
    ::posix_spawnattr_setsigdefault(&attr, &all);
    ::posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // With an empty dir the child keeps this process's current folder. A folder that cannot be
    // entered makes the start fail.
    if (!dir.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    // The error number is the return value itself, not errno.
    const int rc = ::posix_spawnp(&pid, cargv[0], &actions, &attr, cargv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QString::fromLocal8Bit(argv[0]), QString::fromLocal8Bit(strerror(rc)));
        return false;
    }
    // Only a started child is handed over. From here on nothing else may wait for pid.
    ChildReaper::instance().adopt(pid);
    return true;
}

// Leaves out null items and the computer. The result may be empty, and the application is then
// started without targets.
QList<QByteArray> targetsForItems(const ZKFileDescList &items)
{
    QList<QByteArray> out;
    for (const ZKFileDescPtr &d : items)
        if (d && !d->isComputer())
            out << d->nativePath();
    return out;
}

// Starts one process per command line. The remaining lines are still tried after a failure, and
// error keeps the last reason.
bool execEntry(const ZKDesktopEntryPtr &entry, const QList<QByteArray> &targets, QString *error)
{
    const QList<QList<QByteArray>> lines = entry->commandLines(targets);
    if (lines.isEmpty()) {
        if (error)
            *error = QStringLiteral("%1 has no valid command").arg(entry->path());
        return false;
    }
    QByteArray dir = QFile::encodeName(entry->workingDirectory());
    // An entry that names no folder starts in the home folder, not in whatever folder this process
    // is in.
    if (dir.isEmpty())
        dir = QFile::encodeName(QDir::homePath());
    bool ok = true;
    for (QList<QByteArray> argv : lines) {
        // The command becomes the terminal's argument: {"top"} turns into {"x-terminal-emulator",
        // "-e", "top"}.
        if (entry->terminal())
            argv = QList<QByteArray>{QByteArrayLiteral("x-terminal-emulator"), QByteArrayLiteral("-e")} + argv;
        if (!spawnDetached(argv, dir, error))
            ok = false;
    }
    return ok;
}

// The bus name is the desktop-file ID without its ending of 8 characters:
// "org.example.Viewer.desktop" gives "org.example.Viewer".
QString dbusNameForEntry(const ZKDesktopEntryPtr &entry)
{
    QString id = entry->desktopId().isEmpty() ? QFileInfo(entry->path()).fileName() : entry->desktopId();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    return id;
}

// Derives the object path from the bus name: "org.example.My-App" gives "/org/example/My_App". The
// dash is replaced because D-Bus does not allow it in a path.
QString dbusPathForName(const QString &name)
{
    QString p = u'/' + name;
    p.replace(u'.', u'/').replace(u'-', u'_');
    return p;
}

void postFailure(const ZKFileDescList &items, const QString &reason)
{
    ZKLog("ZKLaunchServices", "launchDescs:withApp:launchFlags:", reason);
    ZKNotificationCenter::defaultCenter().post(
        kLaunchServicesFailedNotification, nullptr,
        {{kLaunchServicesFailedNotification_key, QVariant::fromValue(items)}, {kLaunchServicesFailedReasonKey, reason}});
}

// Asks a D-Bus activatable application to open the targets; on an error, Exec is used instead.
void activateOverBus(const ZKDesktopEntryPtr &entry, const QList<QByteArray> &targets, const ZKFileDescList &items)
{
    const QString name = dbusNameForEntry(entry);
    QStringList uris;
    // A target with a leading slash is a path and is turned into a file URI; anything else is
    // taken to be a URI already.
    for (const QByteArray &t : targets)
        uris << QString::fromLatin1(t.startsWith('/') ? ZKPathUtilities::fileURIForPath(t) : t);
    // Stays empty, but both methods take it as their last argument, so it is sent anyway.
    const QVariantMap platformData;
    // Activate takes no targets, Open takes a list of URIs, so the list decides between them.
    QDBusMessage msg = uris.isEmpty()
        ? QDBusMessage::createMethodCall(name, dbusPathForName(name), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"))
        : QDBusMessage::createMethodCall(name, dbusPathForName(name), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Open"));
    if (uris.isEmpty())
        msg << platformData;
    else
        msg << uris << platformData;
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Captures copies, since it may run after this function has returned. It posts the failure if
    // there is no valid Exec or if starting that fails too.
    auto fallback = [entry, targets, items](const QString &why) {
        QString error;
        if (!entry->hasValidExec() || !execEntry(entry, targets, &error))
            postFailure(items, why + (error.isEmpty() ? QString() : QStringLiteral("; ") + error));
    };
    if (!bus.isConnected()) {
        fallback(QStringLiteral("no session bus for %1").arg(name));
        return;
    }
    // The call does not block; the answer arrives through the event loop. The watcher has no
    // parent, so it deletes itself once it has finished.
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(msg), nullptr);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallback, name] {
        watcher->deleteLater();
        if (watcher->isError())
            fallback(QStringLiteral("%1 did not answer on the session bus: %2").arg(name, watcher->error().message()));
    });
}

} // namespace

// ---- Starting ---------------------------------------------------------------------------------------

bool ZKLaunchServices::startDetached(const QList<QByteArray> &argv, const QByteArray &dir, QString *error)
{
    return spawnDetached(argv, dir, error);
}

// For a D-Bus activatable entry this answers true before the application has replied; a later
// failure goes out through postFailure() and not through error.
bool ZKLaunchServices::launchEntry(const ZKDesktopEntryPtr &entry, const ZKFileDescList &items, QString *error)
{
    if (!entry || !entry->isApplication()) {
        if (error)
            *error = QStringLiteral("not an application");
        return false;
    }
    const QList<QByteArray> targets = targetsForItems(items);
    if (entry->dbusActivatable()) {
        activateOverBus(entry, targets, items);
        return true;
    }
    return execEntry(entry, targets, error);
}

bool ZKLaunchServices::launchEntryWithURLs(const ZKDesktopEntryPtr &entry, const QList<QUrl> &urls, QString *error)
{
    if (!entry || !entry->isApplication()) {
        if (error)
            *error = QStringLiteral("not an application");
        return false;
    }
    QList<QByteArray> targets;
    // Local files become native paths and other URLs stay encoded, the two forms that
    // activateOverBus() tells apart by the leading slash.
    for (const QUrl &u : urls)
        targets << (u.isLocalFile() ? QFile::encodeName(u.toLocalFile()) : u.toEncoded());
    if (entry->dbusActivatable()) {
        // There are no descriptors for these targets, so a failure notification carries an empty
        // list.
        activateOverBus(entry, targets, {});
        return true;
    }
    return execEntry(entry, targets, error);
}

// Groups the items by application and launches group after group. A D-Bus error may still be
// posted after this has answered true.
bool ZKLaunchServices::launchDescs(const ZKFileDescList &items, const QString &app, quint32 launchFlags)
{
    Q_UNUSED(launchFlags);
    ZKFileDescList failed;
    QStringList reasons;
    // Items per application, in the order the applications are first met.
    QList<std::pair<ZKDesktopEntryPtr, ZKFileDescList>> groups;
    auto addTo = [&](const ZKDesktopEntryPtr &e, const ZKFileDescPtr &item) {
        // Paths are compared as well as pointers, because two entry objects may stand for the same
        // desktop file.
        for (auto &g : groups)
            if (g.first == e || (g.first->path() == e->path())) {
                if (item)
                    g.second << item;
                return;
            }
        groups.append({e, item ? ZKFileDescList{item} : ZKFileDescList{}});
    };
    // A named application takes the whole list and no handlers are searched for. If it cannot be
    // found, nothing is started.
    const ZKDesktopEntryPtr chosen = app.isEmpty() ? nullptr : applicationForPath(app);
    if (!app.isEmpty() && !chosen) {
        postFailure(items, QStringLiteral("no application %1").arg(app));
        return false;
    }
    for (const ZKFileDescPtr &item : items) {
        if (!item)
            continue;
        if (chosen) {
            addTo(chosen, item);
            continue;
        }
        // An application among the items is started itself, without targets. If its entry cannot
        // be read as an application, it is opened through a handler like any other item.
        if (item->isApplication()) {
            if (const ZKDesktopEntryPtr self = ZKDesktopEntry::read(item->path(), ZKDesktopEntry::desktopIdForPath(item->path()));
                self && self->isApplication()) {
                groups.append({self, {}});
                continue;
            }
        }
        if (const ZKDesktopEntryPtr handler = defaultApplicationForItem(item))
            addTo(handler, item);
        else {
            failed << item;
            reasons << QStringLiteral("no application opens %1").arg(item->displayName());
        }
    }
    // A group that fails does not stop those after it.
    for (const auto &[entry, groupItems] : groups) {
        QString error;
        if (!launchEntry(entry, groupItems, &error)) {
            failed << groupItems;
            reasons << error;
        }
    }
    if (!failed.isEmpty())
        postFailure(failed, reasons.join(QStringLiteral("; ")));
    return failed.isEmpty();
}

// ---- Handlers ---------------------------------------------------------------------------------------

QString ZKLaunchServices::mimeTypeForItem(const ZKFileDescPtr &item)
{
    if (!item)
        return {};
    return item->mimeType().name();
}

ZKDesktopEntryList ZKLaunchServices::applicationsForMimeType(const QString &mimeType)
{
    // Held for the whole function, so IDs and entries come from the same snapshot even if the
    // shared Index is replaced meanwhile.
    const auto index = currentIndex();
    ZKDesktopEntryList out;
    for (const QString &id : index->allFor(mimeType))
        out << index->entry(id);
    return out;
}

ZKDesktopEntryPtr ZKLaunchServices::defaultApplicationForMimeType(const QString &mimeType)
{
    const auto index = currentIndex();
    const QString id = index->defaultFor(mimeType);
    return id.isEmpty() ? nullptr : index->entry(id);
}

ZKDesktopEntryPtr ZKLaunchServices::defaultApplicationForItem(const ZKFileDescPtr &item)
{
    if (!item)
        return nullptr;
    // An application bound to this one item outranks the default of its type, but only while it is
    // installed. A stale binding is passed over and left in place.
    const QString bound = boundApplication(item);
    if (!bound.isEmpty()) {
        const auto index = currentIndex();
        if (index->installed(bound))
            return index->entry(bound);
    }
    return defaultApplicationForMimeType(mimeTypeForItem(item));
}

// Puts the default first and then the others for the type. The default is often in the second list
// too, and comparing paths keeps it from appearing twice.
ZKDesktopEntryList ZKLaunchServices::applicationsForItem(const ZKFileDescPtr &item)
{
    if (!item)
        return {};
    ZKDesktopEntryList out;
    auto add = [&](const ZKDesktopEntryPtr &e) {
        if (!e)
            return;
        for (const ZKDesktopEntryPtr &o : out)
            if (o->path() == e->path())
                return;
        out << e;
    };
    add(defaultApplicationForItem(item));
    for (const ZKDesktopEntryPtr &e : applicationsForMimeType(mimeTypeForItem(item)))
        add(e);
    return out;
}

QList<QUrl> ZKLaunchServices::applicationURLsForItem(const ZKFileDescPtr &item)
{
    QList<QUrl> out;
    for (const ZKDesktopEntryPtr &e : applicationsForItem(item))
        out << QUrl::fromLocalFile(e->path());
    return out;
}

ZKDesktopEntryPtr ZKLaunchServices::applicationForPath(const QString &pathOrId)
{
    if (pathOrId.isEmpty())
        return nullptr;
    // Read straight from disk, so a desktop file outside the application folders works too.
    if (pathOrId.startsWith(u'/'))
        return ZKDesktopEntry::read(pathOrId, ZKDesktopEntry::desktopIdForPath(pathOrId));
    const auto index = currentIndex();
    // Asks whether the ID is known, not whether it has an entry: a hidden or broken ID gives null
    // here and does not reach entryWithId().
    if (index->entries.contains(pathOrId))
        return index->entry(pathOrId);
    return ZKDesktopEntry::entryWithId(pathOrId);
}

ZKDesktopEntryList ZKLaunchServices::allApplications()
{
    const auto index = currentIndex();
    ZKDesktopEntryList out;
    for (const QString &id : index->appIdsInOrder)
        if (index->installed(id))
            out << index->entry(id);
    return out;
}

void ZKLaunchServices::invalidate()
{
    // Drops only the shared pointer. A lookup in progress finishes on the Index it holds, and the
    // next currentIndex() builds a new one.
    std::lock_guard lock(gIndexMutex);
    gIndex.reset();
}

// ---- Changing associations -------------------------------------------------------------------------

bool ZKLaunchServices::setDefaultApplication(const QString &mimeType, const QString &desktopId, QString *error)
{
    const QString path = configHome() + QStringLiteral("/mimeapps.list");
    QByteArray data;
    // A missing file means an empty start. One that exists but cannot be read ends the change
    // here, since going on would replace its contents with the new lines alone.
    if (QFile::exists(path) && !ZKAtomicFile::read(path, &data, error))
        return false;
    // Works on raw lines, so comments, other groups and other keys are written back as they were.
    QList<QByteArray> lines = data.split('\n');
    // A final newline leaves an empty last element, so a text of two lines gives three. It is
    // dropped here and the newline is added again before writing.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const QByteArray key = mimeType.toUtf8();
    const QByteArray id = desktopId.toUtf8();
    // Edits one key of one group: `edit` gets the current IDs and answers the new ones (empty:
    // the line goes).
    auto editKey = [&](const QByteArray &groupName, const std::function<QList<QByteArray>(QList<QByteArray>)> &edit) {
        const QByteArray header = '[' + groupName + ']';
        // The group runs from its header to the next line starting with "[", or to the end of the
        // file. Each call searches anew, because earlier edits shift the lines.
        qsizetype groupStart = -1, groupEnd = lines.size();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QByteArray t = lines[i].trimmed();
            if (groupStart < 0 && t == header) {
                groupStart = i;
            } else if (groupStart >= 0 && t.startsWith('[')) {
                groupEnd = i;
                break;
            }
        }
        if (groupStart < 0) {
            // With no such group, edit starts from an empty list. If it answers with nothing, no
            // empty group is left behind.
            const QList<QByteArray> ids = edit({});
            if (ids.isEmpty())
                return;
            // A blank line sets the new group apart, unless the file is empty or already ends in
            // one.
            if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
                lines << QByteArray();
            lines << header << key + '=' + ids.join(';') + ';';
            return;
        }
        // Edits the first line that holds the key and leaves the others alone.
        for (qsizetype i = groupStart + 1; i < groupEnd; ++i) {
            const QByteArray t = lines[i].trimmed();
            const qsizetype eq = t.indexOf('=');
            if (t.startsWith('#') || eq <= 0 || t.left(eq).trimmed() != key)
                continue;
            QList<QByteArray> ids;
            for (const QByteArray &v : t.mid(eq + 1).split(';'))
                if (!v.trimmed().isEmpty())
                    ids << v.trimmed();
            ids = edit(ids);
            if (ids.isEmpty())
                lines.removeAt(i);
            else
                lines[i] = key + '=' + ids.join(';') + ';';
            return;
        }
        const QList<QByteArray> ids = edit({});
        if (ids.isEmpty())
            return;
        // After the group's last non-blank line.
        qsizetype at = groupEnd;
        // With the header at 3, entries at 4 and 5, a blank line at 6 and the next group at 7,
        // this stops at 6 and the blank line stays between the groups. In an empty group the line
        // goes right under the header.
        while (at > groupStart + 1 && lines[at - 1].trimmed().isEmpty())
            --at;
        lines.insert(at, key + '=' + ids.join(';') + ';');
    };
    // Replaces the whole list: earlier defaults are not kept behind the new one.
    editKey("Default Applications", [&](QList<QByteArray>) { return QList<QByteArray>{id}; });
    // Moves the ID to the front: "a;b" with b chosen becomes "b;a".
    editKey("Added Associations", [&](QList<QByteArray> ids) {
        ids.removeAll(id);
        ids.prepend(id);
        return ids;
    });
    // Takes back an earlier removal. If that empties the list the line goes, and without such a
    // group nothing is added.
    editKey("Removed Associations", [&](QList<QByteArray> ids) {
        ids.removeAll(id);
        return ids;
    });
    QByteArray out = lines.join('\n');
    out += '\n';
    if (!ZKAtomicFile::write(path, out, error, 0644))
        return false;
    // Without this the old default could still be given out until kCheckInterval has passed. It
    // comes after the write, so that a new Index reads the new file.
    invalidate();
    return true;
}

QString ZKLaunchServices::boundApplication(const ZKFileDescPtr &item)
{
    if (!item || item->isComputer())
        return {};
    // Gives the ID as stored; defaultApplicationForItem() checks whether it is installed.
    return QString::fromUtf8(ZKFileMetadata::readAttribute(item->nativePath(), kApplicationBindingXattr)).trimmed();
}

bool ZKLaunchServices::setBoundApplication(const ZKFileDescPtr &item, const QString &desktopId, QString *error)
{
    if (!item || item->isComputer()) {
        if (error)
            *error = QStringLiteral("no item");
        return false;
    }
    int e = 0;
    if (!ZKFileMetadata::writeAttribute(item->nativePath(), kApplicationBindingXattr, desktopId.toUtf8(), &e)) {
        if (error)
            *error = QString::fromLocal8Bit(strerror(e));
        return false;
    }
    return true;
}
