#pragma once
// Questions about a list of descriptors, asked of selections and drags. Each reads the
// attributes of the items it looks at (cached per descriptor).

#include "ZKFileDesc.h"

#include <QUrl>

bool containsPackage(const ZKFileDescList &descs, bool treatPackagesAsFolders = false);
bool containsFile(const ZKFileDescList &descs, bool treatPackagesAsFolders = false);
bool containsDirectory(const ZKFileDescList &descs, bool treatPackagesAsFolders = false);
bool containsImage(const ZKFileDescList &descs);
bool containsImagesOrMedia(const ZKFileDescList &descs);
bool containsWritableItem(const ZKFileDescList &descs);
// Items that can be moved: they exist, are not volumes, and their folder is writable.
bool containsMovableItem(const ZKFileDescList &descs);
// Items that cannot be changed: read-only, locked, not writable; volumes when asked; the home
// folder when asked.
bool containsUnmodifiableItem(const ZKFileDescList &descs, bool includeLocked, bool includeHomeDirectories);
bool containsAlias(const ZKFileDescList &descs);
bool containsNoAlias(const ZKFileDescList &descs);
bool containsVolume(const ZKFileDescList &descs);
bool containsNoVolume(const ZKFileDescList &descs);
bool containsUnejectable(const ZKFileDescList &descs);
QList<QUrl> descsToURLs(const ZKFileDescList &descs);
QStringList descsToPaths(const ZKFileDescList &descs);
QList<QByteArray> descsToNativePaths(const ZKFileDescList &descs);
// Splits into files and folders (packages count as folders when asked; here none are packages).
void descsToFilesAndFolders(const ZKFileDescList &descs, ZKFileDescList *outFiles, ZKFileDescList *outFolders,
                            bool treatPackagesAsFolders = false);
// Keyed by dictionaryKey().
QHash<QString, ZKFileDescPtr> dictionaryForDescs(const ZKFileDescList &descs);
