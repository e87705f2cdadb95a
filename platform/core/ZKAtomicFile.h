#pragma once
// Writing a file so that a failure never leaves a half-written file where a good one stood:
// a temporary file beside the target, written, flushed to disk, then renamed over it. Temporary
// files that a writer killed midway left beside the target are removed by the next write. The
// new file keeps the mode of the one it replaces, its extended attributes, and its owner and group
// where the process may give them.

#include <QByteArray>
#include <QString>

struct ZKAtomicFile {
    // Writes `data` to `path` atomically, creating the parent folder when needed. Keeps the mode
    // of an existing file (new files get `newFileMode`). Answers false with a reason in `error`.
    static bool write(const QString &path, const QByteArray &data, QString *error = nullptr, unsigned newFileMode = 0600);
    // Reads a whole file; false with a reason when it is missing or unreadable.
    static bool read(const QString &path, QByteArray *data, QString *error = nullptr);
    // Moves an unusable file aside (to "<name>.corrupt-<yyyyMMdd-hhmmss>") so that it is kept; answers the new path.
    static QString moveAside(const QString &path);
};
