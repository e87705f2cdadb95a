#pragma once
// The archive of dropped files as the receiver takes it: cpio in the portable ("odc") form, made
// while it is sent. The tree is walked once when the archive is made, so its length is known
// before the first byte goes out; the files' contents are read as the sender asks for them and
// never held whole. Entry names are "./" and the dropped item's name, then its contents below it;
// folders, regular files and symbolic links are written (the links as links, never followed),
// other kinds are left out. A file that shrinks while it is sent is filled up with zero bytes and
// one that grows is cut at the length it had, so the archive keeps the announced length.

#include "QOError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QOCpioArchive {
public:
    // The form's limit: a file of this size or more cannot be written.
    static constexpr qint64 kMaximumFileSize = 077777777777LL + 1;   // 8 GiB

    // Null with the error when an item cannot be read (a file that does not open, a folder that
    // does not list) or a file is too large (named in the error).
    static std::unique_ptr<QOCpioArchive> archiveWithPaths(const QStringList &paths, QOError *error);
    ~QOCpioArchive();

    qint64 size() const { return m_size; }
    qint64 position() const { return m_position; }
    // Fills `buffer` with the next bytes; answers how many (0 at the end), or -1 when a file can no
    // longer be read (the error then says which).
    qint64 read(char *buffer, qint64 length);
    const QOError &error() const { return m_error; }

    // One header of the form (exposed for tests).
    static QByteArray header(quint32 mode, quint64 ino, quint32 nlink, qint64 mtime, const QByteArray &name, qint64 size);

private:
    struct Entry {
        QByteArray name;         // as stored, "./…"
        QByteArray sourcePath;   // where its contents come from (empty for folders)
        QByteArray linkTarget;   // a symbolic link's target
        quint32 mode = 0;
        qint64 mtime = 0;
        qint64 size = 0;
    };
    QOCpioArchive() = default;
    bool add(const QByteArray &path, const QByteArray &name, QOError *error);
    bool openNext();

    QList<Entry> m_entries;
    qint64 m_size = 0;
    qint64 m_position = 0;
    // Where the reader stands: the entry, what of its header is left, what of its data is left.
    qsizetype m_index = -1;
    QByteArray m_pending;
    qint64 m_dataLeft = 0;
    int m_fd = -1;
    QOError m_error;
};
