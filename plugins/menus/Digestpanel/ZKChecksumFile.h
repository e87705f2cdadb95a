#pragma once
// ZKChecksumFile: a checksum file such as SHA256SUMS, as sha256sum and its kin write it:
//   HEX  NAME            (text mode)
//   HEX *NAME            (binary mode)
//   ALGO (NAME) = HEX    (--tag)
// A line that begins with "\" has its name escaped ("\\" a backslash, "\n" a line feed, "\r" a
// carriage return). CRLF line ends are read; lines of no such form are ignored. Any thread.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

class ZKChecksumFile {
public:
    // Larger files are refused: no checksum list comes near it.
    static constexpr qint64 kMaximumSize = 16 * 1024 * 1024;

    struct Entry {
        QByteArray name;   // as listed, unescaped (native bytes)
        QByteArray hex;    // lower-case
    };

    // The entries of a file's contents.
    static QList<Entry> parse(const QByteArray &contents);
    // Reads and parses the file; on failure *error says why (too large, binary, unreadable).
    static QList<Entry> read(const QString &path, QString *error);
    // The digests of the entries whose digest has `hexLength` digits, by the native path they
    // name (relative names from `folder`, the checksum file's own).
    static QHash<QByteArray, QByteArray> digestsByPath(const QList<Entry> &entries, int hexLength,
                                                       const QByteArray &folder);
    // The digest a hex length suggests ("SHA2 (256)" for 64); empty when none has it.
    static QString suggestedName(int hexLength);
};
