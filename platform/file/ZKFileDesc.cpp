/*
 * Answers questions about one path: its names, kind, access, dates, type, volume and tags. A
 * descriptor is a path plus an atomic slot for one attribute block, filled on the first question
 * and replaced through setAttrs(). The kind, size and date getters go through attrs(), so they
 * describe the last read, not the disk as it is now, until refresh() is called; resolving a link
 * does go to the disk. Replaced blocks are parked with ZKFileAttrsPass, so readers take no lock.
 * The Computer item has an empty path and constant attributes, which is why many getters test for
 * it first.
 */
#include "ZKFileDesc.h"

#include "ZKFileAttrs.h"
#include "ZKFileAttrsPass.h"
#include "ZKFileMetadata.h"
#include "ZKPathUtilities.h"
#include "ZKVolume.h"

#include <QDir>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QTimeZone>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <mutex>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Links followed before resolving gives up with ELOOP (the kernel's own limit).
constexpr int kMaxLinkHops = 40;

// Access answers cached in ZKFileAttrs::access: bit 2k says known, bit 2k+1 the answer.
enum AccessBit { kReadable = 0, kWritable = 1, kExecutable = 2, kReadOnlyVolume = 3 };

// The Computer item's constant block, a folder that can be read and searched. The static handle
// keeps its reference, so the bare pointer that attrs(pass) gives out for it does not depend on
// the pass.
const ZKFileAttrsPtr &computerAttrs()
{
    static const ZKFileAttrsPtr a = [] {
        auto x = std::make_unique<ZKFileAttrs>();
        x->mode = S_IFDIR | 0555;
        return ZKFileAttrsPtr(std::move(x));
    }();
    return a;
}

// Cuts to whole milliseconds: 1500000 ns becomes 1 ms.
QDateTime fromNs(qint64 ns)
{
    return QDateTime::fromMSecsSinceEpoch(ns / 1000000, Qt::UTC);
}

QString idName(quint32 id, bool group)
{
    static std::mutex m;
    static QHash<quint64, QString> cache;
    // Users and groups share the cache, so bit 32 tells them apart: user 100 is 0x64, group 100 is
    // 0x100000064.
    const quint64 key = (quint64(group) << 32) | id;
    {
        std::lock_guard lock(m);
        auto it = cache.constFind(key);
        if (it != cache.constEnd())
            return *it;
    }
    // Looked up with the mutex released, because the name service can be slow. Two threads may
    // then ask for the same id at once, and both store their answer. An id without a name is shown
    // as its number, and that is remembered too.
    QString name;
    char buf[4096];
    if (group) {
        struct group g, *res = nullptr;
        if (::getgrgid_r(id, &g, buf, sizeof buf, &res) == 0 && res)
            name = QString::fromUtf8(g.gr_name);
    } else {
        struct passwd p, *res = nullptr;
        if (::getpwuid_r(id, &p, buf, sizeof buf, &res) == 0 && res)
            name = QString::fromUtf8(p.pw_name);
    }
    if (name.isEmpty())
        name = QString::number(id);
    std::lock_guard lock(m);
    cache.insert(key, name);
    return name;
}

// One database for all callers; QMimeDatabase may be used from several threads.
QMimeDatabase &mimeDb()
{
    static QMimeDatabase db;
    return db;
}

// The prefix settles a whole family by name; `extra` lists parent types, for members whose own
// name lies outside the family.
bool mimeInherits(const QMimeType &t, const char *prefix, std::initializer_list<const char *> extra = {})
{
    if (t.name().startsWith(QLatin1String(prefix)))
        return true;
    for (const char *e : extra)
        if (t.inherits(QLatin1String(e)))
            return true;
    return false;
}

} // namespace

// ---- Making -------------------------------------------------------------------------------------

ZKFileDesc::ZKFileDesc(Private, QByteArray path)
    : m_path(std::move(path))
{
}

ZKFileDesc::~ZKFileDesc()
{
    // Whoever reads this slot holds the descriptor: nobody can be reading it now.
    ZKFileAttrsPtr::dropRef(m_attrs.load(std::memory_order_acquire));
}

ZKFileDescPtr ZKFileDesc::descNoResolve(const QByteArray &nativePath)
{
    // A NUL would cut the path short in every system call, naming another item.
    if (nativePath.isEmpty() || nativePath.contains('\0'))
        return nullptr;
    // Normalized once here, so that isEqualToDesc can begin with a plain comparison of bytes.
    return std::make_shared<const ZKFileDesc>(Private{}, ZKPathUtilities::normalize(nativePath));
}

ZKFileDescPtr ZKFileDesc::descNoResolve(const QString &path)
{
    return descNoResolve(ZKPathUtilities::encode(path));
}

ZKFileDescPtr ZKFileDesc::descResolve(const QByteArray &nativePath, int *error)
{
    auto d = descNoResolve(nativePath);
    return d ? d->descResolveIfAlias(error) : nullptr;
}

ZKFileDescPtr ZKFileDesc::descResolve(const QString &path, int *error)
{
    return descResolve(ZKPathUtilities::encode(path), error);
}

ZKFileDescPtr ZKFileDesc::descWithURL(const QUrl &url)
{
    if (!url.isLocalFile() && url.scheme() != QLatin1String("file"))
        return nullptr;
    // The encoded form keeps bytes that are not UTF-8 exactly as they were escaped.
    const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
    // An escaped "%00" turns into a NUL here, which descNoResolve refuses.
    return descNoResolve(QByteArray::fromPercentEncoding(encoded));
}

// Paths that descNoResolve refuses are left out, so the result can be shorter than the input and
// positions need not match. The two list makers below do the same.
ZKFileDescList ZKFileDesc::pathsToDescs(const QStringList &paths)
{
    ZKFileDescList out;
    out.reserve(paths.size());
    for (const QString &p : paths)
        if (auto d = descNoResolve(p))
            out.append(d);
    return out;
}

ZKFileDescList ZKFileDesc::nativePathsToDescs(const QList<QByteArray> &paths)
{
    ZKFileDescList out;
    out.reserve(paths.size());
    for (const QByteArray &p : paths)
        if (auto d = descNoResolve(p))
            out.append(d);
    return out;
}

ZKFileDescList ZKFileDesc::urlsToDescs(const QList<QUrl> &urls)
{
    ZKFileDescList out;
    out.reserve(urls.size());
    for (const QUrl &u : urls)
        if (auto d = descWithURL(u))
            out.append(d);
    return out;
}

ZKFileDescPtr ZKFileDesc::computer()
{
    // Built directly, because descNoResolve refuses an empty path.
    static const ZKFileDescPtr c = std::make_shared<const ZKFileDesc>(Private{}, QByteArray());
    return c;
}

// Follows the chain of links by hand, one link a round. An item that is no link comes back as
// itself, and so does one whose attributes could not be read, with `error` 0. Null means that the
// chain broke, and `error` then says why.
ZKFileDescPtr ZKFileDesc::descResolveIfAlias(int *error) const
{
    if (error)
        *error = 0;
    if (isComputer() || !isAlias())
        return shared_from_this();
    QByteArray p = m_path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(p.constData(), &st) != 0) {
            if (error)
                *error = errno;
            return nullptr;
        }
        // On the first round this means the cached attributes said "link" but the item has been
        // replaced since; this descriptor still names it.
        if (!S_ISLNK(st.st_mode))
            return hop == 0 ? shared_from_this() : descNoResolve(p);
        char buf[PATH_MAX];
        const ssize_t n = ::readlink(p.constData(), buf, sizeof buf);
        if (n < 0) {
            if (error)
                *error = errno;
            return nullptr;
        }
        // readlink adds no terminating NUL, so the length must be passed. A relative target counts
        // from the link's own folder: /a/l pointing to b/c gives /a/b/c.
        QByteArray target(buf, n);
        if (!target.startsWith('/'))
            target = ZKPathUtilities::appendingComponent(ZKPathUtilities::deletingLastComponent(p), target);
        // ".." after a linked folder means that folder's real parent: let the kernel walk the
        // folder part, then keep the final name so the next round can see whether it is a link.
        if (target.contains("/..") || target.contains("/./")) {
            // Take /a/l/../x where /a/l links to /b/c: the real path of /a/l/.. is /b, so the
            // result is /b/x, where cutting the text alone would give /a/x.
            const QByteArray dir = ZKPathUtilities::deletingLastComponent(target);
            const QByteArray last = ZKPathUtilities::lastComponent(target);
            char real[PATH_MAX];
            if (!::realpath(dir.constData(), real)) {
                if (error)
                    *error = errno;
                return nullptr;
            }
            // A final ".." or "." is no name to keep. The real path holds no links, so its parent
            // can be had by cutting the text: /a/l/.. with the same link gives /b/c, then /b.
            if (last == "..")
                target = ZKPathUtilities::deletingLastComponent(QByteArray(real));
            else if (last == ".")
                target = QByteArray(real);
            else
                target = ZKPathUtilities::appendingComponent(QByteArray(real), last);
        }
        p = ZKPathUtilities::normalize(target);
    }
    // Links that point at each other, a to b and b to a, end here.
    if (error)
        *error = ELOOP;
    return nullptr;
}

// Same path, empty slot: the next question reads the disk, while holders of this descriptor keep
// the answers they have.
ZKFileDescPtr ZKFileDesc::freshDesc() const
{
    if (isComputer())
        return computer();
    return std::make_shared<const ZKFileDesc>(Private{}, m_path);
}

// ---- Attributes cache ---------------------------------------------------------------------------

namespace {
// Grows when a loaded block is replaced by one with another node, when an item appears or vanishes
// between two reads, or when a slot is emptied. A first load leaves it alone, and so does a
// refresh that changes only sizes or dates.
std::atomic<quint64> s_nodeChanges{0};
}

quint64 ZKFileDesc::nodeChangeStamp()
{
    return s_nodeChanges.load(std::memory_order_acquire);
}

void ZKFileDesc::setAttrs(ZKFileAttrsPtr attrs) const
{
    // What the node-change count compares is read before the block is published: once in the
    // slot, another writer may replace it at once.
    const bool nowThere = attrs && attrs->error == 0;
    const ZKNodeID nowNode = attrs ? attrs->node : ZKNodeID{};
    const bool now = bool(attrs);
    // The exchange hands the old block's slot reference to this thread alone, so `was` can be read
    // below without a pass. After park() it may be freed at any moment and must not be touched.
    const ZKFileAttrs *was = m_attrs.exchange(attrs.take(), std::memory_order_acq_rel);
    if (!was)
        return;
    if (!now || was->node != nowNode || (was->error == 0) != nowThere)
        s_nodeChanges.fetch_add(1, std::memory_order_acq_rel);
    ZKFileAttrsPass::park(was);
}

// Does not read the disk; the handle is empty when nothing has been loaded yet.
ZKFileAttrsPtr ZKFileDesc::attrsIfLoaded() const
{
    const ZKFileAttrsPass pass(ZKFileAttrsPass::kBrief);
    return ZKFileAttrsPtr::retained(m_attrs.load(std::memory_order_acquire));
}

const ZKFileAttrs *ZKFileDesc::attrsIfLoaded(const ZKFileAttrsPass &) const
{
    return m_attrs.load(std::memory_order_acquire);
}

ZKFileAttrsPtr ZKFileDesc::attrs() const
{
    if (isComputer())
        return computerAttrs();
    const ZKFileAttrsPass pass(ZKFileAttrsPass::kBrief);
    return ZKFileAttrsPtr::retained(attrs(pass));
}

// The pointer is good until the caller's pass ends, provided the descriptor is held that long. A
// failed read is stored like any other, so a missing item keeps its errno and is not asked about
// again until a refresh.
const ZKFileAttrs *ZKFileDesc::attrs(const ZKFileAttrsPass &) const
{
    if (isComputer())
        return computerAttrs().get();
    const ZKFileAttrs *a = m_attrs.load(std::memory_order_acquire);
    if (a)
        return a;
    ZKFileAttrsPtr fresh = ZKFileAttrsReader::readPath(m_path);
    // Two threads may read at once; the first answer stays so every caller sees the same one.
    // The slot takes the fresh block's reference; the caller's pass keeps it alive after that.
    const ZKFileAttrs *expected = nullptr;
    // The winner calls take(), or the handle's destructor would drop the reference the slot now
    // owns. The loser finds the winner's block in `expected`, and its own, which nobody else has
    // seen, is freed with `fresh`.
    if (m_attrs.compare_exchange_strong(expected, fresh.get(), std::memory_order_acq_rel, std::memory_order_acquire))
        return fresh.take();
    return expected;
}

// A failed read replaces the block as well, so an item deleted meanwhile starts to report its
// errno.
void ZKFileDesc::refresh() const
{
    if (!isComputer())
        setAttrs(ZKFileAttrsReader::readPath(m_path));
}

int ZKFileDesc::error() const
{
    return attrs()->error;
}

// ---- Names --------------------------------------------------------------------------------------

bool ZKFileDesc::pathIsUtf8() const
{
    // Asked rarely, and always beside a decoding of the path that costs more than this check.
    return ZKPathUtilities::isUtf8(m_path);
}

QByteArray ZKFileDesc::nativeName() const
{
    return isComputer() ? QByteArray() : ZKPathUtilities::lastComponent(m_path);
}

QString ZKFileDesc::path() const
{
    return ZKPathUtilities::decode(m_path);
}

QString ZKFileDesc::name() const
{
    if (isComputer())
        return QStringLiteral("Computer");
    return ZKPathUtilities::decode(nativeName());
}

QString ZKFileDesc::displayName() const
{
    if (isComputer())
        return QStringLiteral("Computer");
    return ZKPathUtilities::displayString(nativeName());
}

QString ZKFileDesc::displayNameForRename() const
{
    return displayName();
}

QString ZKFileDesc::extension() const
{
    return ZKPathUtilities::pathExtension(name());
}

QUrl ZKFileDesc::URL() const
{
    if (isComputer())
        return QUrl(QStringLiteral("computer:///"));
    return QUrl::fromEncoded("file://" + m_path.toPercentEncoding("/"), QUrl::StrictMode);
}

// Decoding would turn different invalid bytes into the same replacement character and merge their
// keys. Such a path is escaped and marked instead: "/a" followed by the byte 0xFF gives
// "raw:/a%FF".
QString ZKFileDesc::dictionaryKey() const
{
    if (isComputer())
        return QStringLiteral("computer:");
    if (pathIsUtf8())
        return QString::fromUtf8(m_path);
    return QStringLiteral("raw:") + QString::fromLatin1(m_path.toPercentEncoding("/"));
}

// Empty means that there is no parent; parentDesc turns this into null, which ends the walk in
// pathComponents.
QByteArray ZKFileDesc::parentPath() const
{
    if (isComputer() || m_path == "/")
        return {};
    return ZKPathUtilities::deletingLastComponent(m_path);
}

ZKFileDescPtr ZKFileDesc::parentDesc() const
{
    const QByteArray p = parentPath();
    return p.isEmpty() ? nullptr : std::make_shared<const ZKFileDesc>(Private{}, p);
}

// Runs from the root down to the item itself: /a/b gives /, /a and /a/b. The Computer item is not
// part of the chain.
ZKFileDescList ZKFileDesc::pathComponents() const
{
    ZKFileDescList out;
    if (isComputer())
        return out;
    for (ZKFileDescPtr d = shared_from_this(); d; d = d->parentDesc())
        out.prepend(d);
    return out;
}

// True at any depth, not just for the direct parent, but not for the item itself. The Computer
// item counts as parent of everything else, "/" included.
bool ZKFileDesc::isParentOfDesc(const ZKFileDescPtr &other) const
{
    if (!other || other->isComputer())
        return false;
    if (isComputer())
        return true;
    // A path that cannot be resolved, such as a missing one, is compared as it is written.
    auto canonical = [](const QByteArray &p) {
        char buf[PATH_MAX];
        return ::realpath(p.constData(), buf) ? QByteArray(buf) : p;
    };
    const QByteArray mine = canonical(m_path);
    // The other item itself may be a link: its folder's real path and its own name decide.
    const QByteArray theirs = other->m_path == "/" ? QByteArray("/")
        : ZKPathUtilities::appendingComponent(canonical(other->parentPath()), other->nativeName());
    // The root needs its own case: the test below wants a slash right after the prefix, and in
    // "/home" index 1 holds an "h".
    if (mine == "/")
        return theirs != "/";
    // The slash keeps siblings apart: with /home/a as the folder, index 7 is "b" in /home/ab but
    // "/" in /home/a/x.
    return theirs.startsWith(mine) && theirs.size() > mine.size() && theirs[mine.size()] == '/';
}

// ---- Identity -----------------------------------------------------------------------------------

bool ZKFileDesc::isEqualToDesc(const ZKFileDescPtr &other) const
{
    if (!other)
        return false;
    // Comparing paths first saves reading attributes, and lets two descriptors of the same missing
    // item be equal.
    if (other.get() == this || other->m_path == m_path)
        return true;
    if (isComputer() || other->isComputer())
        return false;
    // Two hard links to one file are equal here although their paths differ. The validity check
    // keeps items that could not be read from matching through their default nodes.
    const ZKNodeID a = nodeID();
    return a.isValid() && a == other->nodeID();
}

bool ZKFileDesc::isEqualToDescs(const ZKFileDescList &a, const ZKFileDescList &b, bool matchOrder)
{
    // A null entry matches nothing, so a list that holds one is not equal even to itself.
    if (a.size() != b.size())
        return false;
    if (matchOrder) {
        for (qsizetype i = 0; i < a.size(); ++i)
            if (!a[i] || !a[i]->isEqualToDesc(b[i]))
                return false;
        return true;
    }
    // Each entry of `b` may be used once, so that x, x does not equal x, y. The cost grows with
    // the product of the sizes.
    QList<bool> used(b.size(), false);
    for (const auto &d : a) {
        bool found = false;
        for (qsizetype j = 0; j < b.size() && !found; ++j)
            if (!used[j] && d && d->isEqualToDesc(b[j]))
                used[j] = found = true;
        if (!found)
            return false;
    }
    return true;
}

ZKNodeID ZKFileDesc::nodeID() const
{
    return attrs()->node;
}

// ---- Kind ---------------------------------------------------------------------------------------

bool ZKFileDesc::isValid() const
{
    return attrs()->error == 0;
}

// Asks about the path now, where isValid() repeats what the last read found.
bool ZKFileDesc::stillExists() const
{
    return isComputer() || ZKPathUtilities::pathOK(m_path);
}

// Whatever exists and is no folder: devices count, and so does a link, even one that points to a
// folder.
bool ZKFileDesc::isFile() const
{
    const auto a = attrs();
    return a->error == 0 && !S_ISDIR(a->mode);
}

bool ZKFileDesc::isRegularFile() const
{
    const auto a = attrs();
    return a->error == 0 && S_ISREG(a->mode);
}

bool ZKFileDesc::isDirectory() const
{
    const auto a = attrs();
    return a->error == 0 && S_ISDIR(a->mode);
}

// The suffix decides and the contents are not looked at. A link to such a file does not count,
// since a link is not a regular file.
bool ZKFileDesc::isApplication() const
{
    return isRegularFile() && m_path.endsWith(".desktop");
}

bool ZKFileDesc::isVolume() const
{
    if (isComputer())
        return false;
    const auto a = attrs();
    if (a->error != 0)
        return false;
    // The answer that came with statx saves asking ZKVolumeMgr. "/" counts even when the kernel
    // says no, as it can inside a chroot.
    if (a->mountRootKnown)
        return a->mountRoot || m_path == "/";
    return m_path == "/" || ZKVolumeMgr::isMountPoint(m_path);
}

bool ZKFileDesc::isAlias() const
{
    const auto a = attrs();
    return a->error == 0 && S_ISLNK(a->mode);
}

// Any failure to resolve counts: a missing target, a loop, or a folder on the way that may not be
// entered.
bool ZKFileDesc::isBrokenAlias() const
{
    return isAlias() && !descResolveIfAlias();
}

bool ZKFileDesc::isSpecialFile() const
{
    const auto a = attrs();
    return a->error == 0 && (S_ISFIFO(a->mode) || S_ISSOCK(a->mode) || S_ISCHR(a->mode) || S_ISBLK(a->mode));
}

bool ZKFileDesc::isInvisible() const
{
    if (isComputer())
        return false;
    // The name is tested first because it needs no attributes; ".hidden" matters only for names
    // without a leading dot.
    if (nativeName().startsWith('.'))
        return true;
    return attrs()->listedHidden;
}

bool ZKFileDesc::isHomeDirectory() const
{
    // Compares text only, so the home folder reached by another path, through a link for instance,
    // is not recognized.
    return !isComputer() && m_path == ZKPathUtilities::normalize(QDir::homePath().toUtf8());
}

// ---- Access -------------------------------------------------------------------------------------

quint32 ZKFileDesc::lazyAccess(int bit) const
{
    // The counted handle keeps the block alive during the system calls below, even if another
    // thread refreshes the item. The answers live in the block, so a refresh forgets them.
    const auto a = attrs();
    // For kWritable (1) known is 4 and value 8: a yes is stored as 12, a no as 4. kReadOnlyVolume
    // (3) uses 64 and 128, which fills the byte.
    const quint32 known = 1u << (2 * bit), value = 1u << (2 * bit + 1);
    quint32 bits = a->access.load(std::memory_order_relaxed);
    if (bits & known)
        return (bits & value) ? 1 : 0;
    bool answer = false;
    // An item that could not be read answers no to each question, and that is remembered too.
    if (a->error == 0) {
        if (bit == kReadOnlyVolume) {
            struct statvfs s;
            answer = ::statvfs(m_path.constData(), &s) == 0 && (s.f_flag & ST_RDONLY);
        } else {
            const int how = bit == kReadable ? R_OK : bit == kWritable ? W_OK : X_OK;
            // The effective ids and every group decide, as they will when the file is used; a link
            // answers for itself (a link's own permissions are never checked by the kernel).
            answer = S_ISLNK(a->mode) ? bit != kExecutable
                                      : ::faccessat(AT_FDCWD, m_path.constData(), how, AT_EACCESS) == 0;
        }
    }
    // The or leaves alone what other threads store for other questions meanwhile. Relaxed order is
    // enough, because no other data depends on this byte.
    a->access.fetch_or(quint8(known | (answer ? value : 0)), std::memory_order_relaxed);
    return answer ? 1 : 0;
}

bool ZKFileDesc::isReadable() const
{
    return isComputer() || lazyAccess(kReadable);
}

// The Computer item can be read and searched but not written to.
bool ZKFileDesc::isWritable() const
{
    return !isComputer() && lazyAccess(kWritable);
}

bool ZKFileDesc::isExecutable() const
{
    return isComputer() || lazyAccess(kExecutable);
}

// Read permission gives the names, execute permission lets the entries behind them be reached; a
// folder needs both.
bool ZKFileDesc::canListDirContents() const
{
    return isDirectory() && isReadable() && isExecutable();
}

// Concerns the immutable flag and the volume, not permissions: a file its user may not write is
// still not read-only here if its volume is writable.
bool ZKFileDesc::isReadOnly() const
{
    if (isComputer())
        return true;
    const auto a = attrs();
    return a->error == 0 && (a->immutable || lazyAccess(kReadOnlyVolume));
}

// ---- Attributes ---------------------------------------------------------------------------------

quint32 ZKFileDesc::mode() const { return attrs()->mode; }
// These answer 0 for an item that could not be read, and 0 is also root's id, so ask isValid() to
// tell the two apart.
quint32 ZKFileDesc::ownerID() const { return attrs()->uid; }
quint32 ZKFileDesc::groupID() const { return attrs()->gid; }
quint64 ZKFileDesc::size() const { return attrs()->size; }
// The unit is 512 bytes whatever block size the file system uses: 8 blocks are 4096 bytes. A
// sparse file can take less than size().
quint64 ZKFileDesc::allocatedSize() const { return attrs()->blocks * 512; }
quint32 ZKFileDesc::linkCount() const { return attrs()->nlink; }

// Empty after a failed read; otherwise the default id 0 would be shown as root.
QString ZKFileDesc::ownerName() const
{
    const auto a = attrs();
    return a->error == 0 ? idName(a->uid, false) : QString();
}

QString ZKFileDesc::groupName() const
{
    const auto a = attrs();
    return a->error == 0 ? idName(a->gid, true) : QString();
}

// The Computer item's times are 0 and would show as 1970, so it gets a null date, here and in the
// other date getters.
QDateTime ZKFileDesc::modificationDate() const
{
    const auto a = attrs();
    return a->error == 0 && !isComputer() ? fromNs(a->mtimeNs) : QDateTime();
}

QDateTime ZKFileDesc::creationDate() const
{
    const auto a = attrs();
    // btimeNs stays at -1 where the file system keeps no birth time, which gives a null date.
    return a->error == 0 && a->btimeNs >= 0 && !isComputer() ? fromNs(a->btimeNs) : QDateTime();
}

QDateTime ZKFileDesc::accessDate() const
{
    const auto a = attrs();
    return a->error == 0 && !isComputer() ? fromNs(a->atimeNs) : QDateTime();
}

QDateTime ZKFileDesc::changeDate() const
{
    const auto a = attrs();
    return a->error == 0 && !isComputer() ? fromNs(a->ctimeNs) : QDateTime();
}

// ---- Type ---------------------------------------------------------------------------------------

QMimeType ZKFileDesc::mimeType() const
{
    const auto a = attrs();
    // The mode is 0 after a failed read, so a missing item falls through to the test by name. A
    // link does too, and is judged by its own name, not its target's.
    const quint32 t = a->mode & S_IFMT;
    const char *inode = nullptr;
    if (isComputer() || t == S_IFDIR)
        inode = "inode/directory";
    else if (t == S_IFIFO)
        inode = "inode/fifo";
    else if (t == S_IFSOCK)
        inode = "inode/socket";
    else if (t == S_IFCHR)
        inode = "inode/chardevice";
    else if (t == S_IFBLK)
        inode = "inode/blockdevice";
    if (inode)
        return mimeDb().mimeTypeForName(QLatin1String(inode));
    // Several patterns may fit one name; the first match is taken.
    const QList<QMimeType> byName = mimeDb().mimeTypesForFileName(name());
    if (!byName.isEmpty())
        return byName.first();
    return mimeDb().mimeTypeForName(QStringLiteral("application/octet-stream"));
}

QMimeType ZKFileDesc::mimeTypeByContent() const
{
    // Content is read only from regular files (a FIFO or a device would block or have effects);
    // a link is looked at through its target.
    ZKFileDescPtr target = descResolveIfAlias();
    // A broken link has no content to look at, so its name decides.
    if (!target)
        return mimeType();
    // The target's attributes are read now, so that the test for a regular file rests on a new
    // answer.
    if (target.get() != this)
        target->refresh();
    if (!target->isRegularFile())
        return target->mimeType();
    // The item may be swapped after the test above. O_NONBLOCK keeps a FIFO from blocking the
    // open, O_NOFOLLOW refuses a link, and the fstat judges what was really opened.
    const int fd = ::open(target->m_path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0)
        return mimeType();
    struct stat st;
    QByteArray head;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        // Only the start of the file is read, so a huge file costs no more than a small one; a
        // failed read leaves no data.
        head.resize(4096);
        const ssize_t n = ::read(fd, head.data(), head.size());
        head.resize(n > 0 ? n : 0);
    }
    ::close(fd);
    // A name that gives a definite type wins, for a link the link's own name. The bytes decide
    // only when the name says nothing.
    const QMimeType byName = mimeType();
    if (!byName.isDefault() && byName.name() != QLatin1String("application/octet-stream"))
        return byName;
    return mimeDb().mimeTypeForData(head);
}

// This and the four below rest on mimeType(), so they go by name and do not open the file.
bool ZKFileDesc::isImage() const { return mimeInherits(mimeType(), "image/"); }
bool ZKFileDesc::isMovie() const { return mimeInherits(mimeType(), "video/"); }
bool ZKFileDesc::isAudio() const { return mimeInherits(mimeType(), "audio/"); }
// Formats named outside text/ count as well when they derive from text/plain, as shell scripts do.
bool ZKFileDesc::isText() const { return mimeInherits(mimeType(), "text/", {"text/plain"}); }
bool ZKFileDesc::isPDF() const { return mimeType().inherits(QStringLiteral("application/pdf")); }

// ---- Volume -------------------------------------------------------------------------------------

quint64 ZKFileDesc::volumeRefNum() const
{
    // 0 stands for "not known": the Computer item, a failed read, or a kernel that gave no mount
    // id.
    return isComputer() ? 0 : attrs()->mountID;
}

std::shared_ptr<const ZKVolume> ZKFileDesc::volume() const
{
    if (isComputer())
        return nullptr;
    // The mount id names the mount exactly; the path is used when there is no id or ZKVolumeMgr
    // finds no volume for it.
    if (const quint64 id = volumeRefNum())
        if (auto v = ZKVolumeMgr::volumeForMountID(id))
            return v;
    return ZKVolumeMgr::volumeForPath(m_path);
}

ZKFileDescPtr ZKFileDesc::volumeDesc() const
{
    const auto v = volume();
    return v ? v->desc() : nullptr;
}

// False also when no volume is found, as for the Computer item; isNetwork does the same.
bool ZKFileDesc::isEjectable() const
{
    const auto v = volume();
    return v && v->ejectable;
}

bool ZKFileDesc::isNetwork() const
{
    const auto v = volume();
    return v && v->network;
}

// ---- Metadata -----------------------------------------------------------------------------------

QStringList ZKFileDesc::tags() const
{
    // Tags, comment and rating are asked for by path and are not part of the attribute block, so
    // refresh() does not touch them.
    return isComputer() ? QStringList() : QOTags::tags(m_path);
}

QList<int> ZKFileDesc::displayLabels() const
{
    // Labels are not looked up separately but worked out from the tags.
    return isComputer() ? QList<int>() : QOTags::labelsInTags(tags());
}

QString ZKFileDesc::comment() const
{
    return isComputer() ? QString() : ZKFileMetadata::comment(m_path);
}

int ZKFileDesc::rating() const
{
    return isComputer() ? 0 : ZKFileMetadata::rating(m_path);
}
