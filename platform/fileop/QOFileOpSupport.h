#pragma once
// Small pieces every engine uses: names, paths, URLs, error texts and the removal of a tree.

#include "QOFileIO.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <functional>

namespace QOFileOp {

// A name a user may give an item: one path component, not empty, not "." or "..", no "/" or NUL.
bool isValidName(const QString &name);
bool isValidName(const QByteArray &name);

QByteArray nativePath(const QString &path);
QString fromNative(const QByteArray &path);
QByteArray parentOf(const QByteArray &path);      // "/a/b" -> "/a"; "/a" -> "/"
QByteArray nameOf(const QByteArray &path);        // "/a/b" -> "b"
QByteArray joined(const QByteArray &dir, const QByteArray &name);
QUrl urlOf(const QByteArray &path);
QVariantList urlList(const QList<QByteArray> &paths);
QByteArray pathOfUrl(const QUrl &url);            // empty when not a local file URL

// The canonical form (symbolic links, "." and ".." resolved); empty when it does not exist.
QByteArray canonical(const QByteArray &path);
// True when `path` is `ancestor` or lies inside it, compared on canonical paths, whole components.
bool isSameOrInside(const QByteArray &path, const QByteArray &ancestor);

// Chooses names for items that must not take an existing one: called with a path that is taken,
// it answers a path in the same folder where nothing was when it looked ("name 2.txt"). The
// caller still creates with O_EXCL or RENAME_NOREPLACE and asks again when it loses a race.
using UniqueNamer = std::function<QByteArray(const QByteArray &takenPath)>;
// The namer used when the caller gives none: "name 2.ext", "name 3.ext"… (a folder's name whole).
QByteArray defaultUniqueName(const QByteArray &takenPath);
// n-th candidate of the default scheme (n ≥ 2), without looking at the disk.
QByteArray numberedName(const QByteArray &name, int n, bool isDirectory);

// Errors of our own beside the system's (answered negated, like -errno).
constexpr int kErrSourceChanged = 100001;    // the source changed size while it was copied
constexpr int kErrIntoItself = 100002;       // a folder into itself or one of its own folders
constexpr int kErrVerifyFailed = 100003;     // the copy does not read back like the original
constexpr int kErrNotSupported = 100004;     // an item of a kind that cannot be copied (a socket)
constexpr int kErrInvalidName = 100005;      // a name with "/" or NUL, or "." or ".."
constexpr int kErrNoTrash = 100006;          // no usable trash on the item's volume
constexpr int kErrUnsafeArchive = 100007;    // an archive entry that would land outside its folder

// "The operation couldn't be completed. No space left on device." style texts.
QString errorText(int err);
QString errorText(int err, const QString &path);

// Removes `name` inside `dirfd` with everything below it; symbolic links are removed, never
// followed. Answers 0 or the first -errno (it goes on past failures and removes what it can).
// `keepGoing` is asked between items (false stops the walk).
int removeTree(QOFileIO *io, int dirfd, const char *name, const std::function<bool()> &keepGoing = {});

// Makes a folder and every missing folder above it (new ones get `mode`). Answers 0 when the
// whole path is there as folders, or the -errno of the step that failed (-ENOTDIR when an item on
// the way is no folder).
int makeFolders(const QByteArray &path, mode_t mode);

// A hidden name beside a target for work in progress: ".name.ombrix-<pid>-XXXXXX", where <pid> is
// the process doing the work.
QByteArray temporaryName(const QByteArray &name);
// The process that made a name of temporaryName(); 0 for any other name.
pid_t temporaryNameOwner(const QByteArray &name);
// Removes from the folder the unfinished work of processes that no longer run (a copy or an
// unpacking killed midway): the items of temporaryName() whose process is gone. Work of a live
// process, and every other name, is left alone. Answers how many items went.
int removeDeadLeftovers(QOFileIO *io, int dirfd);
int removeDeadLeftovers(const QByteArray &folder);

} // namespace QOFileOp
