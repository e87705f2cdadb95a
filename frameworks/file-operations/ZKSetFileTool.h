#pragma once
// Changing file attributes. Each call returns at once; the work (QOTaskWork::attributes) runs
// off the main thread and its end is posted under `notificationName` (when given) with the result as user info: the
// request ("key_fileAttributeID", "key_fileURLs", …) plus "key_error" with the first failure.
// A failure does not stop the other items. A missing value is an error, never taken as 0;
// links are changed themselves, never followed.

#include "ZKFileAttributeID.h"
#include "ZKFileDesc.h"

#include <QString>
#include <QVariant>
#include <QVariantMap>

// Posted in this process (object: none) after a tags write that failed on no item:
// {"tags": the tags set, each once}.
inline const QString kQOFileTagsSetNotification = QStringLiteral("QOFileTagsSet");

class ZKSetFileTool {
public:
    // Tags (20): one tag list for every item, or a list of tag lists, one per item (items past
    // the end of it keep their tags). Label (6): a label number 0–7. Rating (21): 0–10.
    // Dates: a QDateTime. Permissions (17): the mode. Owner, group (15, 16): ids.
    static void set(const QVariant &value, int attributeID, const ZKFileDescList &descs, const QString &notificationName);
    // Flips a yes/no attribute (the sticky bit) from the first item's state, on every item.
    static void toggleAttributeID(int attributeID, const ZKFileDescList &descs, const QString &notificationName);
    static void touchModificationDates(const ZKFileDescList &descs, const QString &notificationName);
    // Gives everything inside each folder the folder's mode, owner and group; links are changed
    // themselves (owner and group only), never followed.
    static void applyDirectoriesAttributesToContents(const ZKFileDescList &folders, const QString &notificationName);
};
