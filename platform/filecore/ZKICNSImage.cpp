/*
 * Gives files and folders a custom icon by storing the icon data in a file named after its hash
 * and pointing the item at it. Setting checks the data, stores it, then tries the folder's
 * ".directory" and the GIO attribute; the stored file must exist before either refers to it.
 * Removing runs the same two writers with empty values. In both directions one success is enough,
 * and otherwise a single error is picked from the two results.
 */
#include "ZKICNSImage.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtEndian>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kGioTimeoutMs = 10000;
// A ".directory" larger than this is not one we edit.
constexpr qint64 kMaxDirectoryFileSize = 1 << 20;
const char kAttribute[] = "metadata::custom-icon";
const QByteArray kGroup = "[Desktop Entry]";

QByteArray fileUri(const QByteArray &path)
{
    return "file://" + path.toPercentEncoding("/");
}

// Writes or removes (empty `value`) the GIO attribute through the `gio` tool. Not written
// (no tool, no metadata service): -ENOTSUP.
int setGioAttribute(const QByteArray &path, const QByteArray &value)
{
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        return -ENOTSUP;
    // With -n, gio sets the attribute on a link itself and not on its target.
    QStringList args{QStringLiteral("set"), QStringLiteral("-n")};
    if (value.isEmpty())
        args << QStringLiteral("-d") << QString::fromLatin1(fileUri(path)) << QLatin1String(kAttribute);
    else
        args << QStringLiteral("-t") << QStringLiteral("string") << QString::fromLatin1(fileUri(path))
             << QLatin1String(kAttribute) << QString::fromLatin1(value);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardInputFile(QProcess::nullDevice());
    p.start(gio, args);
    if (!p.waitForStarted())
        return -ENOTSUP;
    // A tool that does not end in time is killed, and the second wait collects the process before
    // `p` is destroyed.
    if (!p.waitForFinished(kGioTimeoutMs)) {
        p.kill();
        p.waitForFinished();
        return -ETIMEDOUT;
    }
    // A crash or a nonzero exit counts the same as a missing tool.
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? 0 : -ENOTSUP;
}

bool isGroupHeader(const QByteArray &line)
{
    return line.trimmed().startsWith('[');
}

// Spaces around the key are allowed, so "Icon = x" matches. A localized "Icon[de]=x" does not, and
// is kept.
bool isIconLine(const QByteArray &line)
{
    const qsizetype eq = line.indexOf('=');
    return eq > 0 && line.left(eq).trimmed() == "Icon";
}

// Sets (or removes, with an empty `icon`) "Icon=" in the folder's ".directory", keeping every
// other line.
int setDirectoryFileIcon(const QByteArray &folder, const QByteArray &icon)
{
    const QByteArray file = folder + "/.directory";
    QByteArray old;
    // With O_NOFOLLOW a link fails here and its errno is returned. O_NONBLOCK keeps a FIFO from
    // hanging the open before fstat can reject it. A missing file simply counts as empty.
    const int fd = ::open(file.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0 && errno != ENOENT)
        return -errno;
    if (fd >= 0) {
        struct stat st;
        int err = 0;
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxDirectoryFileSize) {
            err = -EINVAL;
        } else {
            char buf[16384];
            for (;;) {
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n < 0)
                    err = -errno;
                if (n <= 0)
                    break;
                old.append(buf, n);
                // Checked again while reading, since the file can grow after fstat.
                if (old.size() > kMaxDirectoryFileSize) {
                    err = -EINVAL;
                    break;
                }
            }
        }
        ::close(fd);
        if (err)
            return err;
    }
    // "a\nb\n" splits into "a", "b" and an empty piece. Dropping that last piece lets the join
    // below give back the same text with one final newline.
    QList<QByteArray> lines = old.split('\n');
    if (old.isEmpty() || old.endsWith('\n'))
        lines.removeLast();
    QList<QByteArray> out;
    // `inGroup` tells whether the current line belongs to [Desktop Entry], `hadGroup` whether that
    // group was seen at all, `done` whether the icon is already in `out`, and `changed` whether a
    // write is needed.
    bool inGroup = false, hadGroup = false, done = false, changed = false;
    for (const QByteArray &line : lines) {
        if (isGroupHeader(line)) {
            if (inGroup && !done && !icon.isEmpty()) {
                out << "Icon=" + icon;   // the group had no icon: it gets one at its end
                done = changed = true;
            }
            inGroup = line.trimmed() == kGroup;
            hadGroup = hadGroup || inGroup;
        } else if (inGroup && isIconLine(line)) {
            if (!done && !icon.isEmpty()) {
                const QByteArray now = "Icon=" + icon;
                changed = changed || line != now;
                out << now;
                done = true;
            } else {
                changed = true;   // removed, or a second one
            }
            continue;
        }
        out << line;
    }
    // If the group was seen but is not done, it is still open at the end of the file, because a
    // following header would have finished it. Appending here therefore lands inside it.
    if (!icon.isEmpty() && !done) {
        if (!hadGroup) {
            if (!out.isEmpty() && !out.last().trimmed().isEmpty())
                out << QByteArray();
            out << kGroup;
        }
        out << "Icon=" + icon;
        changed = true;
    }
    // Setting the same icon again writes nothing, and removing one that is not there succeeds,
    // even when the file does not exist.
    if (!changed)
        return 0;
    // Can stay true only when removing, as a set icon always leaves its "Icon=" line in `out`.
    bool empty = true;
    for (const QByteArray &line : out)
        if (!line.trimmed().isEmpty() && line.trimmed() != kGroup)
            empty = false;
    if (empty)   // nothing left but an empty group: the file was only the icon's
        return ::unlink(file.constData()) == 0 || errno == ENOENT ? 0 : -errno;
    // QSaveFile writes a temporary file and renames it on commit, so a failed write leaves the old
    // ".directory" whole.
    QSaveFile save(QFile::decodeName(file));
    const QByteArray data = out.join('\n') + '\n';
    if (!save.open(QIODevice::WriteOnly))
        return save.error() == QFileDevice::PermissionsError || ::access(folder.constData(), W_OK) != 0 ? -EACCES : -EIO;
    if (save.write(data) != data.size() || !save.commit())
        return -EIO;
    return 0;
}

// Keeps the data; answers its path, and whether this call made the file.
int storeIcon(const QByteArray &data, QString *path, bool *made)
{
    *made = false;
    *path = ZKICNSImage::storedIconPath(data);
    const QString dir = QFileInfo(*path).absolutePath();
    if (!QDir().mkpath(dir))
        return -EACCES;
    QFile existing(*path);
    // The content is compared, not just the name, so a cut or damaged stored file is written anew.
    if (existing.open(QIODevice::ReadOnly) && existing.size() == data.size() && existing.readAll() == data)
        return 0;
    QSaveFile save(*path);
    if (!save.open(QIODevice::WriteOnly) || save.write(data) != data.size())
        return -EIO;
    save.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (!save.commit())
        return -EIO;
    *made = true;
    return 0;
}

int setIcon(const QByteArray &path, const QByteArray &data, bool folder)
{
    if (!ZKICNSImage::isICNSData(data))
        return -EINVAL;
    QString stored;
    bool made = false;
    if (const int r = storeIcon(data, &stored, &made); r < 0)
        return r;
    // A plain file has no ".directory", so -ENOTSUP stands in for that result and leaves the
    // outcome to gio.
    const int directoryFile = folder ? setDirectoryFileIcon(path, QFile::encodeName(stored)) : -ENOTSUP;
    const int gio = setGioAttribute(path, fileUri(QFile::encodeName(stored)));
    if (directoryFile == 0 || gio == 0)
        return 0;
    // A file that was there before this call may be another item's icon, so only a new one is
    // removed.
    if (made)
        QFile::remove(stored);   // nothing shows it
    // The ".directory" error wins, then a timeout: a folder without write permission and no gio
    // tool gives -EACCES.
    return directoryFile != -ENOTSUP ? directoryFile : gio == -ETIMEDOUT ? gio : -ENOTSUP;
}

int removeIcon(const QByteArray &path, bool folder)
{
    const int directoryFile = folder ? setDirectoryFileIcon(path, {}) : -ENOTSUP;
    const int gio = setGioAttribute(path, {});
    if (directoryFile == 0 || gio == 0)
        return 0;
    return directoryFile != -ENOTSUP ? directoryFile : -ENOTSUP;
}
} // namespace

bool ZKICNSImage::isICNSData(const QByteArray &data)
{
    // 16 bytes are the 8-byte header plus one element header. The size test comes first so that
    // the length at offset 4 can be read.
    if (data.size() < 16 || !data.startsWith("icns") || qFromBigEndian<quint32>(data.constData() + 4) != quint64(data.size()))
        return false;
    qsizetype at = 8;
    while (at < data.size()) {
        if (data.size() - at < 8)
            return false;
        const quint32 length = qFromBigEndian<quint32>(data.constData() + at + 4);
        // A length of 0 would keep the loop from advancing, and one beyond the rest would run past
        // the end. In 24 bytes, an element of 16 at offset 8 ends exactly at 24 and passes; one of
        // 12 leaves 4 bytes and fails.
        if (length < 8 || length > quint64(data.size() - at))
            return false;
        at += length;
    }
    return true;
}

// Equal data gives the same path, so items with the same icon share one file.
QString ZKICNSImage::storedIconPath(const QByteArray &data)
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Ombrix/CustomIcons/")
        + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()) + QStringLiteral(".icns");
}

int ZKICNSImage::setAsCustomIconForFile(const QByteArray &path, const QByteArray &icnsData)
{
    return setIcon(path, icnsData, false);
}

int ZKICNSImage::setAsCustomIconForDirectory(const QByteArray &path, const QByteArray &icnsData)
{
    return setIcon(path, icnsData, true);
}

int ZKICNSImage::removeCustomIconFromFile(const QByteArray &path)
{
    return removeIcon(path, false);
}

// Clears the attribute and also takes "Icon=" out of the folder's ".directory".
int ZKICNSImage::removeCustomIconFromDirectory(const QByteArray &path)
{
    return removeIcon(path, true);
}
