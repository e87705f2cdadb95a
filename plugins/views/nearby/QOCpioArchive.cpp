/*
 * Turns a list of paths into a cpio byte stream in two passes. archiveWithPaths() walks the tree
 * through the recursive add(), which fills m_entries, then adds up header and data lengths into
 * m_size. Later read() drains m_pending (a header, plus the target for a link), then m_dataLeft
 * bytes from m_fd, and calls openNext() for the next entry until the trailer has gone out. Both
 * passes take the entries in the same order and build headers with header(), so the promised size
 * matches the bytes sent.
 */
#include "QOCpioArchive.h"

#include <QDir>
#include <QFile>
#include <QObject>

#include <algorithm>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QByteArray kTrailer = QByteArrayLiteral("TRAILER!!!");

// Zeros on the left give every field its fixed width: octal(8, 6) is "000010".
QByteArray octal(quint64 value, int width)
{
    QByteArray text = QByteArray::number(value, 8);
    if (text.size() > width)
        text = QByteArray(width, '7');   // never reached: sizes are checked first
    return QByteArray(width - text.size(), '0') + text;
}

QString display(const QByteArray &path)
{
    return QFile::decodeName(path);
}
} // namespace

QByteArray QOCpioArchive::header(quint32 mode, quint64 ino, quint32 nlink, qint64 mtime, const QByteArray &name, qint64 size)
{
    QByteArray h = QByteArrayLiteral("070707");
    h += octal(0, 6);                        // device
    // Six octal digits hold 18 bits, so number 262144 wraps round to 0 instead of widening the
    // field.
    h += octal(ino & 0777777, 6);
    h += octal(mode & 0777777, 6);
    h += octal(0, 6);                        // owner and group: the receiver's own
    h += octal(0, 6);
    h += octal(nlink, 6);
    h += octal(0, 6);                        // rdev
    h += octal(quint64(qMax<qint64>(mtime, 0)) & 077777777777ULL, 11);
    // The count takes in the zero byte appended after the name: "./a.txt" has 7 characters and is
    // written as "000010", octal for 8.
    h += octal(quint64(name.size() + 1), 6);
    h += octal(quint64(size), 11);
    h += name;
    h += '\0';
    return h;
}

std::unique_ptr<QOCpioArchive> QOCpioArchive::archiveWithPaths(const QStringList &paths, QOError *error)
{
    std::unique_ptr<QOCpioArchive> archive(new QOCpioArchive);
    for (const QString &path : paths) {
        // cleanPath() drops a trailing slash, so "photos/trip/" gives the base "trip". A plain "/"
        // leaves an empty base and is refused below, as there is no name to store.
        const QByteArray native = QFile::encodeName(QDir::cleanPath(path));
        const qsizetype slash = native.lastIndexOf('/');
        const QByteArray base = slash >= 0 ? native.mid(slash + 1) : native;
        if (base.isEmpty() || base == "." || base == "..") {
            if (error)
                *error = QOError::posixError(EINVAL, path);
            return nullptr;
        }
        if (!archive->add(native, "./" + base, error))
            return nullptr;
    }
    qint64 size = 0;
    quint64 ino = 0;
    // A header takes 76 bytes plus the name and its zero byte. A 5-byte file "./a.txt" adds 84 + 5
    // = 89 and the trailer 87, so that archive is 176 bytes long.
    for (const Entry &e : std::as_const(archive->m_entries))
        size += header(e.mode, ++ino, 1, e.mtime, e.name, e.size).size() + e.size;
    size += header(0, 0, 1, 0, kTrailer, 0).size();
    archive->m_size = size;
    return archive;
}

bool QOCpioArchive::add(const QByteArray &path, const QByteArray &name, QOError *error)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0) {
        if (error)
            *error = QOError::posixError(errno, display(path));
        return false;
    }
    Entry e;
    e.name = name;
    e.mode = st.st_mode;
    e.mtime = st.st_mtime;
    if (S_ISREG(st.st_mode)) {
        if (st.st_size >= kMaximumFileSize) {
            if (error) {
                *error = QOError::posixError(EFBIG, display(path));
                error->localizedDescription =
                    QObject::tr("“%1” is too large to send: files of 8 GB or more cannot be sent.").arg(display(path.mid(path.lastIndexOf('/') + 1)));
            }
            return false;
        }
        // A file the user may not read is refused now, before the receiver is asked: not halfway
        // through the upload.
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) {
            if (error)
                *error = QOError::posixError(errno, display(path));
            return false;
        }
        ::close(fd);
        e.sourcePath = path;
        e.size = st.st_size;
        m_entries << e;
    } else if (S_ISLNK(st.st_mode)) {
        QByteArray target(4096, '\0');
        const ssize_t n = ::readlink(path.constData(), target.data(), target.size());
        if (n < 0) {
            if (error)
                *error = QOError::posixError(errno, display(path));
            return false;
        }
        // readlink() writes no terminating zero, so its result is the only measure of the target's
        // length.
        target.truncate(n);
        e.linkTarget = target;
        e.size = n;
        m_entries << e;
    } else if (S_ISDIR(st.st_mode)) {
        // The folder goes in ahead of its children, so the receiver can make it before filling it.
        m_entries << e;
        DIR *dir = ::opendir(path.constData());
        if (!dir) {
            if (error)
                *error = QOError::posixError(errno, display(path));
            return false;
        }
        // Names are collected and the folder closed before add() calls itself, so a deep tree
        // holds one folder descriptor at a time.
        QList<QByteArray> names;
        while (dirent *d = ::readdir(dir)) {
            if (std::strcmp(d->d_name, ".") != 0 && std::strcmp(d->d_name, "..") != 0)
                names << QByteArray(d->d_name);
        }
        ::closedir(dir);
        // readdir() promises no order; sorting makes the entry order repeatable.
        std::sort(names.begin(), names.end());
        for (const QByteArray &child : std::as_const(names))
            if (!add(path + '/' + child, name + '/' + child, error))
                return false;
    }
    // Devices, pipes and sockets have no contents to send: left out.
    return true;
}

QOCpioArchive::~QOCpioArchive()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool QOCpioArchive::openNext()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    ++m_index;
    if (m_index > m_entries.size())
        return false;
    // The index one past the last entry stands for the trailer: with 2 entries, the third call
    // lands here.
    if (m_index == m_entries.size()) {
        m_pending = header(0, 0, 1, 0, kTrailer, 0);
        m_dataLeft = 0;
        return true;
    }
    const Entry &e = m_entries.at(m_index);
    m_pending = header(e.mode, quint64(m_index) + 1, 1, e.mtime, e.name, e.size);
    m_dataLeft = e.size;
    if (!e.linkTarget.isEmpty() || S_ISLNK(e.mode)) {
        // A link's target is its data. It is already in memory, so it travels with the header and
        // nothing is left to read from a descriptor.
        m_pending += e.linkTarget;
        m_dataLeft = 0;
    } else if (!e.sourcePath.isEmpty() && e.size > 0) {
        m_fd = ::open(e.sourcePath.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (m_fd < 0) {
            m_error = QOError::posixError(errno, display(e.sourcePath));
            return false;
        }
    }
    return true;
}

qint64 QOCpioArchive::read(char *buffer, qint64 length)
{
    qint64 done = 0;
    while (done < length) {
        if (!m_pending.isEmpty()) {
            const qint64 n = qMin<qint64>(length - done, m_pending.size());
            std::memcpy(buffer + done, m_pending.constData(), size_t(n));
            m_pending.remove(0, n);
            done += n;
            continue;
        }
        if (m_dataLeft > 0) {
            const qint64 want = qMin(length - done, m_dataLeft);
            ssize_t n;
            do
                n = ::read(m_fd, buffer + done, size_t(want));
            while (n < 0 && errno == EINTR);
            if (n < 0) {
                m_error = QOError::posixError(errno, display(m_entries.at(m_index).sourcePath));
                return -1;
            }
            if (n == 0) {
                // Shorter than when it was walked: keep the announced length.
                std::memset(buffer + done, 0, size_t(want));
                n = want;
            }
            done += n;
            m_dataLeft -= n;
            continue;
        }
        // The trailer has been drained: the loop ends here, and further calls answer 0.
        if (m_index >= m_entries.size())
            break;
        if (!openNext())
            return m_index > m_entries.size() ? done : -1;
    }
    m_position += done;
    return done;
}
