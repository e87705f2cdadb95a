#pragma once
// The trash as every Linux file manager shares it (the freedesktop trash): the home trash in
// $XDG_DATA_HOME/Trash for items on the home folder's device, and on other volumes
// "$topdir/.Trash/$uid" (only when ".Trash" is a real folder with the sticky bit, and the uid
// folder is ours and no link) or else "$topdir/.Trash-$uid" (ours, no link). Each trashed item
// has "files/<name>" and "info/<name>.trashinfo" with its original place (absolute in the home
// trash, relative to the top folder on a volume) and the deletion date; trashed folders are
// listed with their size in "directorysizes".
//
// - Trashing reserves the name by creating the .trashinfo with O_EXCL, then renames the item in
//   with RENAME_NOREPLACE; if the rename fails the .trashinfo goes again. An item is never copied
//   into the trash: a volume without a usable trash is refused (kErrNoTrash) so the caller can
//   offer to delete instead.
// - Putting back asks the conflict question when the original place is taken (replace: the item
//   there goes to the trash; keep both; skip) and makes missing parent folders again.
// All calls block; use them from a worker thread.

#include "QOFileIO.h"
#include "QOOperationControl.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>
#include <vector>

struct QOTrashItem {
    QByteArray trashDir;       // the folder that holds files/ and info/
    QByteArray name;           // the name in files/ (and of the .trashinfo, without the suffix)
    QByteArray originalPath;   // absolute
    QDateTime deletionDate;    // local time; invalid when the .trashinfo has none
    QByteArray filesPath() const { return trashDir + "/files/" + name; }
    QByteArray infoPath() const { return trashDir + "/info/" + name + ".trashinfo"; }
};

class QOTrash {
public:
    explicit QOTrash(std::shared_ptr<QOFileIO> io = QOFileIO::system());

    // $XDG_DATA_HOME/Trash (or ~/.local/share/Trash).
    static QByteArray homeTrash();
    // Makes the home trash's "files" and "info" folders (and whatever of the path is missing),
    // private to the user; 0 or -errno.
    static int makeHomeTrash();

    // The mount points to look at. By default those of /proc/self/mountinfo; a test gives folders
    // of its own, which then count as volumes with their own trash.
    void setMountPoints(const QList<QByteArray> &mountPoints);

    struct TrashResult {
        int error = 0;                 // 0 or -errno (-kErrNoTrash: no usable trash here)
        QByteArray trashedPath;        // files/<name>
        QOTrashItem item;
    };
    TrashResult trash(const QByteArray &path);

    // The trash folder for an item at `path` (made when `create`); empty with *error when none.
    QByteArray trashDirectoryFor(const QByteArray &path, bool create, int *error);
    // Every trash folder that exists: the home trash and those of the mounted volumes.
    QList<QByteArray> trashDirectories() const;

    std::vector<QOTrashItem> list() const;
    bool isEmpty() const;
    // The number of items waiting in these trash folders: the regular files named "*.trashinfo"
    // in their "info" folders. A record that is a folder or a link is not an item; a missing or
    // unreadable "info" folder (a volume that went away meanwhile) counts what could be read.
    static qsizetype countItems(const QList<QByteArray> &trashDirs);
    // The item trashed from `originalPath` most recently, for putting back what was trashed.
    bool findItem(const QByteArray &trashedPath, QOTrashItem *item) const;

    struct RestoreResult {
        int error = 0;            // 0, -errno, or 1 when skipped by the user's decision
        bool stopped = false;
        QByteArray restoredPath;
    };
    // Puts an item back; a taken place goes to `control`'s conflict question.
    RestoreResult restore(const QOTrashItem &item, QOOperationControl *control);
    // Removes an item from the trash for good.
    int erase(const QOTrashItem &item);
    // `removed` (when given) receives the paths in the trash ("…/files/NAME") of the items deleted.
    int empty(const std::function<bool()> &keepGoing = {}, QList<QByteArray> *removed = nullptr);
    // Empties one trash folder (one that trashDirectories() lists, or its "files" folder);
    // -EINVAL for any other folder, which is never touched.
    int emptyDirectory(const QByteArray &trashDir, const std::function<bool()> &keepGoing = {},
                       QList<QByteArray> *removed = nullptr);

    // The .trashinfo text and its reading, as the peers write and read it.
    static QByteArray infoText(const QByteArray &pathField, const QDateTime &date);
    static bool parseInfo(const QByteArray &text, QByteArray *path, QDateTime *date);
    static QByteArray encodePath(const QByteArray &path);
    static QByteArray decodePath(const QByteArray &field);
    // Strict percent-decoding: false for a "%" not followed by two hex digits.
    static bool decodePathStrict(const QByteArray &field, QByteArray *path);
    // The place a .trashinfo "Path=" value names, checked: decoded strictly; not empty; no ".."
    // component and no NUL; in the home trash (`topDir` empty) absolute; in a volume trash
    // relative to `topDir` (or absolute inside it), never leaving the volume; one trailing "/"
    // dropped. Names need not be UTF-8. False for anything else.
    static bool originalPathFromField(const QByteArray &field, const QByteArray &topDir, QByteArray *path);
    // Where an item in a trash's files/ folder goes back to, read from its .trashinfo and checked
    // as above. False when the item is not directly in the files/ folder of the trash of its own
    // volume, or its record is missing or unusable.
    bool putBackLocation(const QByteArray &trashedPath, QByteArray *location, QOTrashItem *item = nullptr);

private:
    QByteArray topDirOf(const QByteArray &path, dev_t dev) const;
    QByteArray volumeTrash(const QByteArray &topDir, bool create, int *error) const;
    void addDirectorySize(const QByteArray &trashDir, const QByteArray &name, const QByteArray &infoPath, qint64 size);
    void removeDirectorySize(const QByteArray &trashDir, const QByteArray &name);
    std::shared_ptr<QOFileIO> m_io;
    QList<QByteArray> m_mountPoints;
    bool m_mountPointsGiven = false;
};
