#pragma once
// Compressing items into an archive and expanding archives, over libarchive.
//
// Formats are the numbers 1 to 19: 1 ZIP, 2 ZIP with a password (asked through the operation's
// password question), 3 7-Zip, 4 XAR, then TAR (5 plain, 6 gzip, 7 bzip2, 8 compress, 9 xz), PAX
// (10–14) and CPIO (15–19) in the same order of compression.
//
// - An archive is written under a temporary name beside its place and renamed there when
//   complete (a unique name when the place is taken); a failure leaves nothing behind.
// - Expansion never writes outside its destination: entries with absolute paths, ".." or a path
//   through a symbolic link are refused, owners and set-id bits are not taken from the archive.
//   Everything is unpacked into a hidden folder in the destination first; then the single item
//   the archive holds (or a folder named after the archive holding its items) takes its place
//   under a unique name. A corrupt archive leaves nothing behind.
// The done dictionaries carry "key_resultURLs": the archives made, or the items expanded.

#include "QOFileIO.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

class QOCompress {
public:
    // `destination`: the archive's path; empty: beside the first source, named after it (one
    // item) or "Archive" (several), with the format's extension.
    QOCompress(QList<QByteArray> sources, QByteArray destination, int format, std::shared_ptr<QOOperationControl> control);
    QVariantMap run();
    bool performedWork() const { return m_performedWork; }
    bool stoppedByUser() const { return m_stopped; }

    // The extension of a format ("zip", "tgz", "Z", …); empty outside 1–19.
    static QString extensionForFormat(int format);
    static bool isValidFormat(int format) { return format >= 1 && format <= 19; }

private:
    QList<QByteArray> m_sources;
    QByteArray m_destination;
    int m_format;
    std::shared_ptr<QOOperationControl> m_control;
    bool m_performedWork = false;
    bool m_stopped = false;
};

class QOExpand {
public:
    // One destination folder per archive, or none: beside each archive.
    QOExpand(QList<QByteArray> archives, QList<QByteArray> destinations, std::shared_ptr<QOOperationControl> control);
    QVariantMap run();
    bool performedWork() const { return m_performedWork; }
    bool stoppedByUser() const { return m_stopped; }

    // An archive we can expand, judged by its name; the second form leaves out electronic books
    // (which are ZIP archives, but opened, not expanded).
    static bool isExpandableFile(const QString &path);
    static bool isExpandableNoBookFile(const QString &path);

private:
    int expandOne(const QByteArray &archive, const QByteArray &destination, QByteArray *result, QString *error);
    QList<QByteArray> m_archives;
    QList<QByteArray> m_destinations;
    std::shared_ptr<QOOperationControl> m_control;
    bool m_performedWork = false;
    bool m_stopped = false;
};
