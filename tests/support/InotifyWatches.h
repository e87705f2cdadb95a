#pragma once
// The kernel's inotify watches this process holds, read from /proc/self/fdinfo: one inode number
// per watch, over every inotify descriptor of the process.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QStringList>
#include <sys/stat.h>

inline QList<quint64> inotifyWatchedInodes()
{
    QList<quint64> inodes;
    const QStringList fds = QDir(QStringLiteral("/proc/self/fdinfo")).entryList(QDir::Files);
    for (const QString &fd : fds) {
        QFile f(QStringLiteral("/proc/self/fdinfo/") + fd);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // "inotify wd:3 ino:1a2b sdev:800001 mask:… ignored_mask:0 …", numbers in hexadecimal
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (!line.startsWith("inotify wd:"))
                continue;
            for (const QByteArray &field : line.split(' '))
                if (field.startsWith("ino:"))
                    inodes.append(field.mid(4).toULongLong(nullptr, 16));
        }
    }
    return inodes;
}

// How many kernel watches this process holds on the item at `path` (-1 when it cannot be read).
inline int inotifyWatchesOf(const QByteArray &path)
{
    struct stat st;
    if (::stat(path.constData(), &st) != 0)
        return -1;
    return int(inotifyWatchedInodes().count(quint64(st.st_ino)));
}
