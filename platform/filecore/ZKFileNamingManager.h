#pragma once
// Names for new items that take the place of none: "name 2", "name 3"… or, with a word,
// "name copy", "name copy 2"… The extension stays at the end ("report 2.txt"); a folder's name is
// taken whole. The answer is a path where nothing was when it was asked (reads the disk); the
// caller still creates with O_EXCL or RENAME_NOREPLACE, since another program may take the name
// in between.

#include <QByteArray>
#include <QString>
#include <functional>

class ZKFileNamingManager {
public:
    static ZKFileNamingManager &sharedInstance();

    // `path` itself when nothing is there; else the first free numbered name in the same folder.
    // `word` (already localized, may be empty) is put before the number. Empty when no free name
    // was found.
    QByteArray uniqueName(const QByteArray &nativePath, const QString &word = {}) const;
    QString uniqueName(const QString &path, const QString &word = {}) const;
    // The same, also passing over the paths `alsoTaken` answers true for (names a batch of
    // renames or creations has already given out).
    QByteArray uniqueName(const QByteArray &nativePath, const QString &word,
                          const std::function<bool(const QByteArray &)> &alsoTaken) const;

    // Tries numbers up to this before giving up.
    static constexpr int kMaxTries = 10000;
};
