/*
 * Turns the kernel's mount table into ZKVolume records and keeps one cached list behind a mutex,
 * which the ZKVolumeMgr queries search. Each query first polls the cache's own descriptor and
 * parses the table again when the kernel has flagged a change. ZKVolumeMonitor holds a second
 * descriptor to be woken by, then compares the mount IDs of the previous and the current list, so
 * its signal goes out only when an ID came or went.
 */
#include "ZKVolume.h"

#include "ZKFileDesc.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QSocketNotifier>
#include <QThread>
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

const char *const kMountInfo = "/proc/self/mountinfo";

// The kernel writes blanks in paths as octal escapes so that a line can be split on spaces; decode
// only after splitting. "\040" gives 0 << 6 | 4 << 3 | 0 = 32, a space. The first digit stops at 3
// because "\377" is 255, the largest byte.
QByteArray unescapeOctal(const QByteArray &s)
{
    if (!s.contains('\\'))
        return s;
    QByteArray out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3') {
            out += char(((s[i + 1] - '0') << 6) | ((s[i + 2] - '0') << 3) | (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

// udev writes labels with "\x20"-style escapes.
QByteArray unescapeHex(const QByteArray &s)
{
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            bool ok = false;
            // For "\x20" the two characters after the "x" are read in base 16, giving 32, a space.
            // If they are not a number, the backslash is kept as an ordinary character.
            const int v = s.mid(i + 2, 2).toInt(&ok, 16);
            if (ok) {
                out += char(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

QByteArray realPath(const QByteArray &p)
{
    char buf[PATH_MAX];
    return ::realpath(p.constData(), buf) ? QByteArray(buf) : QByteArray();
}

QByteArray readSmallFile(const QByteArray &p)
{
    const int fd = ::open(p.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return {};
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    // Trimming drops the newline that ends a sysfs value, so callers can compare with "1"
    // directly.
    return n > 0 ? QByteArray(buf, n).trimmed() : QByteArray();
}

bool isEjectableDevice(quint64 dev)
{
    // /sys/dev/block/8:1 is a link into the device tree. Its resolved path runs through the bus
    // the disk hangs on, which is why a "/usb" in it identifies a USB disk even when the
    // "removable" flag is 0.
    const QByteArray sys = realPath("/sys/dev/block/" + QByteArray::number(major(dev)) + ':' + QByteArray::number(minor(dev)));
    if (sys.isEmpty())
        return false;
    if (sys.contains("/usb"))
        return true;
    // A partition's "removable" lives on its disk, one folder up.
    return readSmallFile(sys + "/removable") == "1" || readSmallFile(sys + "/../removable") == "1";
}

QHash<QByteArray, QString> labelsByDevice()
{
    QHash<QByteArray, QString> out;
    DIR *d = ::opendir("/dev/disk/by-label");
    if (!d)
        return out;
    while (struct dirent *e = ::readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        // Each entry is a link named after the label. The resolved device node becomes the key, so
        // a lookup must resolve its device path the same way.
        const QByteArray target = realPath(QByteArray("/dev/disk/by-label/") + e->d_name);
        if (!target.isEmpty())
            out.insert(target, QString::fromUtf8(unescapeHex(e->d_name)));
    }
    ::closedir(d);
    return out;
}

const QSet<QString> &hiddenFsTypes()
{
    static const QSet<QString> s{
        QStringLiteral("proc"), QStringLiteral("sysfs"), QStringLiteral("devtmpfs"), QStringLiteral("devpts"),
        QStringLiteral("tmpfs"), QStringLiteral("cgroup"), QStringLiteral("cgroup2"), QStringLiteral("securityfs"),
        QStringLiteral("pstore"), QStringLiteral("bpf"), QStringLiteral("debugfs"), QStringLiteral("tracefs"),
        QStringLiteral("configfs"), QStringLiteral("fusectl"), QStringLiteral("mqueue"), QStringLiteral("hugetlbfs"),
        QStringLiteral("autofs"), QStringLiteral("binfmt_misc"), QStringLiteral("rpc_pipefs"), QStringLiteral("nsfs"),
        QStringLiteral("squashfs"), QStringLiteral("ramfs"), QStringLiteral("efivarfs"), QStringLiteral("overlay"),
        QStringLiteral("fuse.gvfsd-fuse"), QStringLiteral("fuse.portal"), QStringLiteral("selinuxfs")};
    return s;
}

bool isNetworkFs(const QString &t)
{
    static const QSet<QString> s{QStringLiteral("nfs"), QStringLiteral("nfs4"), QStringLiteral("cifs"), QStringLiteral("smb3"),
                                 QStringLiteral("smbfs"), QStringLiteral("9p"), QStringLiteral("afs"), QStringLiteral("ceph"),
                                 QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.davfs"), QStringLiteral("davfs"),
                                 QStringLiteral("fuse.rclone"), QStringLiteral("glusterfs"), QStringLiteral("fuse.glusterfs")};
    return s.contains(t);
}

bool underSystemFolder(const QByteArray &mp)
{
    for (const char *p : {"/proc", "/sys", "/dev", "/run", "/snap", "/boot", "/var/lib/docker", "/var/snap"}) {
        const QByteArray pre(p);
        // The added slash keeps "/devices" from counting as "/dev". Mounts below /run/media/ are
        // the exception to "/run", since removable media are mounted there for the user.
        if (mp == pre || mp.startsWith(pre + '/'))
            return !(mp.startsWith("/run/media/"));
    }
    return false;
}

// The cached table, checked against the kernel's change flag on every use.
struct Table {
    std::mutex mutex;
    int fd = -1;
    QList<ZKVolumePtr> all;
    bool loaded = false;

    QList<ZKVolumePtr> get()
    {
        std::lock_guard lock(mutex);
        bool stale = !loaded;
        // If the table cannot be opened, this is tried again on every call, and the list is
        // rebuilt from empty text, so it is empty.
        if (fd < 0) {
            fd = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
            stale = true;
        }
        if (fd >= 0 && !stale) {
            struct pollfd p{fd, POLLPRI, 0};
            // The zero timeout makes this a question, not a wait. Asking also clears the flag for
            // this descriptor, so the table has to be read again in this same call or the change
            // would go unnoticed.
            stale = ::poll(&p, 1, 0) > 0 && (p.revents & (POLLPRI | POLLERR));
        }
        if (stale) {
            QByteArray text;
            // Rewinding the open descriptor yields the table afresh and keeps the kernel's record
            // of what this descriptor has already seen.
            if (fd >= 0) {
                ::lseek(fd, 0, SEEK_SET);
                char buf[16384];
                ssize_t n;
                while ((n = ::read(fd, buf, sizeof buf)) > 0)
                    text.append(buf, n);
            }
            all = ZKVolumeMgr::parseMountInfo(text);
            loaded = true;
        }
        // The caller gets its own list of shared, const records, so a later reload does not
        // disturb a list still being walked.
        return all;
    }
};

Table &table()
{
    static Table t;
    return t;
}

} // namespace

ZKFileDescPtr ZKVolume::desc() const
{
    return ZKFileDesc::descNoResolve(mountPoint);
}

// Any of the pointers may be null. Block counts are in units of f_frsize: 1000 blocks of 4096
// bytes are 4096000 bytes. f_bfree includes blocks reserved for root, f_bavail does not. Nothing
// is written on failure.
bool ZKVolume::spaceInfo(quint64 *total, quint64 *freeBytes, quint64 *available) const
{
    struct statvfs s;
    if (::statvfs(mountPoint.constData(), &s) != 0)
        return false;
    if (total)
        *total = quint64(s.f_blocks) * s.f_frsize;
    if (freeBytes)
        *freeBytes = quint64(s.f_bfree) * s.f_frsize;
    if (available)
        *available = quint64(s.f_bavail) * s.f_frsize;
    return true;
}

quint64 ZKVolume::capacity() const
{
    // Stays 0 when the volume cannot be read, so callers cannot tell that from a size of 0.
    quint64 t = 0;
    spaceInfo(&t, nullptr, nullptr);
    return t;
}

quint64 ZKVolume::freeSpace() const
{
    quint64 a = 0;
    spaceInfo(nullptr, nullptr, &a);
    return a;
}

bool ZKVolume::supportsSymbolicLinks() const
{
    return !(fsType == QLatin1String("vfat") || fsType == QLatin1String("exfat") || fsType == QLatin1String("msdos"));
}

bool ZKVolume::caseSensitive() const
{
    // Judged by type alone, without looking at mount options. "fuseblk" is the type that ntfs-3g
    // mounts report.
    return supportsSymbolicLinks() && fsType != QLatin1String("ntfs") && fsType != QLatin1String("ntfs3")
        && fsType != QLatin1String("fuseblk");
}

quint64 ZKVolume::volumeFreeBytes(const QByteArray &nativePath)
{
    struct statvfs s;
    return ::statvfs(nativePath.constData(), &s) == 0 ? quint64(s.f_bavail) * s.f_frsize : 0;
}

quint64 ZKVolume::volumeTotalBytes(const QByteArray &nativePath)
{
    struct statvfs s;
    return ::statvfs(nativePath.constData(), &s) == 0 ? quint64(s.f_blocks) * s.f_frsize : 0;
}

QList<ZKVolumePtr> ZKVolumeMgr::parseMountInfo(const QByteArray &text)
{
    QList<ZKVolumePtr> out;
    QHash<QByteArray, QString> labels;
    bool labelsRead = false;
    QSet<quint64> seenDevices;
    for (const QByteArray &line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // Optional fields of varying number stand before a lone "-", so type and source are found
        // relative to it. In "36 25 8:1 / /data rw shared:7 - ext4 /dev/sda1 rw" the dash is field
        // 7, the type field 8 and the source field 9. The check below also drops lines without a
        // dash, for which indexOf gives -1.
        const qsizetype dash = f.indexOf("-");
        if (f.size() < 7 || dash < 6 || dash + 2 >= f.size())
            continue;
        auto v = std::make_shared<ZKVolume>();
        v->mountID = f[0].toULongLong();
        v->parentID = f[1].toULongLong();
        const QList<QByteArray> mm = f[2].split(':');
        // Packed the way st_dev is, so the two can be compared; isEjectableDevice takes it apart
        // again. 8:1 becomes 2049.
        if (mm.size() == 2)
            v->devNumber = makedev(mm[0].toUInt(), mm[1].toUInt());
        v->root = unescapeOctal(f[3]);
        v->mountPoint = unescapeOctal(f[4]);
        v->readOnly = f[5].split(',').contains("ro");
        v->fsType = QString::fromUtf8(f[dash + 1]);
        v->source = unescapeOctal(f[dash + 2]);
        v->network = isNetworkFs(v->fsType);
        const bool deviceBacked = v->source.startsWith("/dev/");
        // Type and place can each hide a mount; one that passes both must still be the root, a
        // device, a network share or a FUSE mount. /dev/sda2 on /boot is hidden by its place
        // although a device backs it.
        v->userVisible = !hiddenFsTypes().contains(v->fsType) && !underSystemFolder(v->mountPoint)
            && (v->mountPoint == "/" || deviceBacked || v->network || v->fsType.startsWith(QLatin1String("fuse")));
        // Hidden mounts are not recorded as seen, so a device mounted first on /boot and later on
        // /data still shows up as /data. Network mounts are exempt from the duplicate rule.
        if (v->userVisible) {
            // A device mounted twice (bind mounts) is one volume: the first mount stands for it.
            if (seenDevices.contains(v->devNumber) && !v->network)
                v->userVisible = false;
            seenDevices.insert(v->devNumber);
        }
        // The sysfs and label lookups touch the file system, so they are kept to visible device
        // mounts, and the label folder is read at most once per parse.
        if (deviceBacked && v->userVisible) {
            v->ejectable = isEjectableDevice(v->devNumber);
            if (!labelsRead) {
                labels = labelsByDevice();
                labelsRead = true;
            }
            v->name = labels.value(realPath(v->source));
        }
        if (v->name.isEmpty()) {
            if (v->mountPoint == "/")
                v->name = QStringLiteral("File System");
            else
                v->name = QString::fromUtf8(v->mountPoint.mid(v->mountPoint.lastIndexOf('/') + 1));
        }
        out.append(v);
    }
    return out;
}

QList<ZKVolumePtr> ZKVolumeMgr::allVolumes()
{
    return table().get();
}

QList<ZKVolumePtr> ZKVolumeMgr::volumes()
{
    QList<ZKVolumePtr> out;
    for (const ZKVolumePtr &v : table().get())
        if (v->userVisible)
            out.append(v);
    return out;
}

ZKVolumePtr ZKVolumeMgr::volumeForMountID(quint64 mountID)
{
    for (const ZKVolumePtr &v : table().get())
        if (v->mountID == mountID)
            return v;
    return nullptr;
}

ZKVolumePtr ZKVolumeMgr::volumeForPath(const QByteArray &nativePath)
{
    ZKVolumePtr best;
    // Paths are compared as text, without resolving links. "/data/x" lies under both "/" and
    // "/data", and the longer one wins; "/database" is not under "/data" because of the added
    // slash. Matches of equal length are the same mount point, where the later mount replaces the
    // earlier.
    for (const ZKVolumePtr &v : table().get()) {
        const QByteArray &mp = v->mountPoint;
        const bool under = mp == "/" || nativePath == mp || nativePath.startsWith(mp + '/');
        // The last matching mount in table order is the one on top.
        if (under && (!best || mp.size() >= best->mountPoint.size()))
            best = v;
    }
    return best;
}

bool ZKVolumeMgr::isMountPoint(const QByteArray &nativePath)
{
    for (const ZKVolumePtr &v : table().get())
        if (v->mountPoint == nativePath)
            return true;
    return false;
}

// ---- ZKVolumeMonitor ----------------------------------------------------------------------------

ZKVolumeMonitor *ZKVolumeMonitor::sharedInstance()
{
    static ZKVolumeMonitor *s = [] {
        // The first call may come from a worker. The move takes the child notifier along, so its
        // activations arrive in the main thread's event loop. The monitor has no parent, which
        // moveToThread requires.
        auto *m = new ZKVolumeMonitor;
        if (QCoreApplication::instance())
            m->moveToThread(QCoreApplication::instance()->thread());
        return m;
    }();
    return s;
}

ZKVolumeMonitor::ZKVolumeMonitor(QObject *parent)
    : QObject(parent)
{
    // The baseline for the first comparison: mounts already present are not reported as new.
    m_last = ZKVolumeMgr::allVolumes();
    m_fd = ::open(kMountInfo, O_RDONLY | O_CLOEXEC);
    if (m_fd >= 0) {
        // The kernel marks the table's file with an exceptional condition when mounts change.
        auto *n = new QSocketNotifier(m_fd, QSocketNotifier::Exception, this);
        connect(n, &QSocketNotifier::activated, this, [this] {
            struct pollfd p{m_fd, POLLPRI, 0};
            ::poll(&p, 1, 0);  // clears the flag for this descriptor
            // The cache polls its own descriptor, so clearing the flag on this one does not hide
            // the change from it.
            check();
        });
    }
}

void ZKVolumeMonitor::check()
{
    const QList<ZKVolumePtr> now = ZKVolumeMgr::allVolumes();
    // Only IDs are compared, so a remount that changes options, such as to read-only, is not
    // reported. Mounts hidden from the user are compared and reported too.
    QSet<quint64> before, after;
    for (const auto &v : m_last)
        before.insert(v->mountID);
    for (const auto &v : now)
        after.insert(v->mountID);
    QList<ZKVolumePtr> mounted, unmounted;
    for (const auto &v : now)
        if (!before.contains(v->mountID))
            mounted.append(v);
    for (const auto &v : m_last)
        if (!after.contains(v->mountID))
            unmounted.append(v);
    // Replaced before the signal goes out, so a slot that calls check() again does not get the
    // same difference twice. The unmounted records come from the old list, the only place that
    // still has them.
    m_last = now;
    if (!mounted.isEmpty() || !unmounted.isEmpty())
        Q_EMIT volumesChanged(mounted, unmounted);
}
