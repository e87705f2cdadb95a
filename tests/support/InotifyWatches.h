#pragma once
// The kernel's inotify watches this process holds, read from /proc/self/fdinfo: the inode number
// and mask of each watch, over every inotify descriptor of the process.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <sys/stat.h>

struct InotifyWatch {
    quint64 inode = 0;
    quint32 mask = 0;   // the events the watch asks for
};

inline QList<InotifyWatch> inotifyWatches()
{
    QList<InotifyWatch> watches;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fdinfo")).entryList(QDir::Files);
    for (const QString &fd : fds) {
        QFile f(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "inotify wd:3 ino:1a2b sdev:800001 mask:… ignored_mask:0 …", numbers in hexadecimal
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.startsWith("inotify wd:"))
                continue;
            InotifyWatch watch;
            for (const QByteArray &field : line.split(' ')) {
                if (field.startsWith("ino:"))
                    watch.inode = field.mid(4).toULongLong(nullptr, 16);
                else if (field.startsWith("mask:"))
                    watch.mask = field.mid(5).toUInt(nullptr, 16);
            }
            watches.append(watch);
        }
    }
    return watches;
}

inline QList<quint64> inotifyWatchedInodes()
{
    QList<quint64> inodes;
    for (const InotifyWatch &watch : inotifyWatches())
        inodes.append(watch.inode);
    return inodes;
}

// The masks of this process's kernel watches on the item at `path`, one per watch.
inline QList<quint32> inotifyMasksOf(const QByteArray &path)
{
    QList<quint32> masks;
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return masks;
    for (const InotifyWatch &watch : inotifyWatches())
        if (watch.inode == quint64(st.st_ino))
            masks.append(watch.mask);
    return masks;
}

// How many kernel watches this process holds on the item at `path` (-1 when it cannot be read).
inline int inotifyWatchesOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return -1;
    return int(inotifyWatchedInodes().count(quint64(st.st_ino)));
}
