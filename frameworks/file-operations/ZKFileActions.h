#pragma once
// Small file actions started from browsers and hosts. Each call returns at once and reports
// through its token (null: no notification). Results, as the utility task writes them:
// - newFolder / newFile: "key_commandID" 3 / 2 and "key_fileURL" (the item made, named
//   "untitled folder" / "untitled file" or the next free number);
// - createAliases: "key_commandID" 4, "key_aliasType", "key_resultURLs" (the aliases);
// - rename: "key_commandID" 5, "key_fileURLs" (the items renamed, old places), "key_destURLs"
//   (the places asked for), "key_resultURL"; failures in "key_error" / "key_errorArray";
// - setCustomIcon: "key_commandID" 6, "key_fileURL" (the item; its icon data is not sent back),
//   "key_refreshURLs" when it took; data that is not an icon family is an error.
// A name must be one path component; nothing is ever replaced.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"

#include <QStringList>

class ZKFileActions {
public:
    static void newFolder(const ZKFileDescPtr &folder, const ZKActionTokenPtr &token);
    static void newFile(const ZKFileDescPtr &folder, const ZKActionTokenPtr &token);
    // Named as the person typed it: a name taken by then is an error that names it.
    static void newFolder(const ZKFileDescPtr &folder, const QString &name, const ZKActionTokenPtr &token);
    static void newFile(const ZKFileDescPtr &folder, const QString &name, const ZKActionTokenPtr &token);
    // `destinations` (a folder per item) and `destNames` (a name per item) may be empty: beside
    // the items, "<name> alias". On this system both kinds (0 alias, 1 symbolic link) are links.
    static void createAliases(const ZKFileDescList &descs, const ZKFileDescList &destinations, const QStringList &destNames,
                              int aliasType, const ZKActionTokenPtr &token);
    static void rename(const ZKFileDescPtr &desc, const QString &name, const ZKActionTokenPtr &token);
    static void rename(const ZKFileDescList &descs, const QStringList &names, const ZKActionTokenPtr &token);
    // Gives the item (a file or a folder, links not followed) the icon-family data as its own icon.
    static void setCustomIcon(const ZKFileDescPtr &desc, const QByteArray &icnsData, const ZKActionTokenPtr &token);
};
