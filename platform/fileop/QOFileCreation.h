#pragma once
// Small file actions: new folders and files, aliases, renaming. Nothing ever takes the place of
// an existing item: creation uses O_EXCL / mkdir with a unique name, renaming RENAME_NOREPLACE,
// and a name given by a user must be one path component.
// Each call answers 0 or -errno (or a QOFileOp error) and blocks briefly (disk).

#include <QByteArray>
#include <QString>

namespace QOFileCreation {

// The parameter of a new item made with a typed name (bool): a taken name is an error, never
// numbered.
inline const QString kKeyExactName = QStringLiteral("key_exactName");

// A new folder or empty file in `folder`, named `name` or, when taken, "name 2"…; the path made.
// With `exact` (a name the person typed) a taken name is -EEXIST.
int makeFolder(const QByteArray &folder, const QByteArray &name, QByteArray *made, bool exact = false);
int makeFile(const QByteArray &folder, const QByteArray &name, QByteArray *made, bool exact = false);
QString untitledFolderName();
QString untitledFileName();

// An alias of `source` in `folder` (beside the source when empty), named `name` or
// "<source name> alias", unique. On this system an alias is a symbolic link to the source's
// absolute path.
int makeAlias(const QByteArray &source, const QByteArray &folder, const QByteArray &name, QByteArray *made);

// Renames the item to `newName` in its own folder; -EEXIST when the name is taken.
int rename(const QByteArray &path, const QByteArray &newName, QByteArray *renamed);
// The text for a refused rename: the taken-name text for -EEXIST.
QString renameErrorText(int err, const QString &path);

} // namespace QOFileCreation

// Attribute setters; symbolic links are changed themselves, never their targets.
namespace QOSetFileAttribute {
int setPermissions(const QByteArray &path, unsigned mode);     // the low 12 bits
int setStickyBit(const QByteArray &path, bool on);
int setOwner(const QByteArray &path, long long uid);
int setGroup(const QByteArray &path, long long gid);
int setModificationDate(const QByteArray &path, qint64 msecsSinceEpoch);
int setAccessDate(const QByteArray &path, qint64 msecsSinceEpoch);
// Linux keeps no settable creation date: always -ENOTSUP.
int setCreationDate(const QByteArray &path, qint64 msecsSinceEpoch);
int touchModificationDate(const QByteArray &path);
} // namespace QOSetFileAttribute
