#pragma once
// What the desktop remembers about the items of one folder, in one attribute file
// (ZKPersistentDictionary, version "2") in the "Desktop" folder of Ombrix's settings
// ($XDG_DATA_HOME/Ombrix/Settings/Desktop), never in the folder itself. The file is named after a
// hash of the folder's key ("Directory_DA_<hash>"; "Computer_DA" for the computer, whose file also
// holds the volumes') and holds that key inside, so two folders never share a file.
//
// Each item has an attribute dictionary, found again through two match keys:
//   accurate: the item's node (device and inode); a volume's file-system UUID
//     (/dev/disk/by-uuid), since a disk plugged again may get another device number;
//   guess: the item's name, a volume's label; kept for files and volumes only (not folders).
// "accurateMap" and "guessMap" lead from the keys to a map key, "attributeMap" from the map key
// to the attributes. An item known only by its guess key gets its own copy of the attributes.
//
// Entries of items that left the folder are removed by a clean-up 20 minutes after a read, once
// the person has been idle for a minute; the folder is listed on a worker, and a listing that
// fails (the folder is gone or unreadable) removes nothing. Main thread only.

#include "ZKFileDesc.h"
#include "ZKPersistentDictionary.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

class ZKDirectoryAttributes : public QObject {
    Q_OBJECT
public:
    static constexpr int kCleanDelayMinutes = 20;
    static constexpr int kCleanRetryMinutes = 2;

    // `settingsFolder` empty: in memory only.
    ZKDirectoryAttributes(const ZKFileDescPtr &directory, const QString &settingsFolder, QObject *parent = nullptr);

    const ZKFileDescPtr &directory() const { return m_directory; }
    ZKPersistentDictionary *persistentDictionary() const { return m_dict; }
    // The file's name for a folder ("Computer_DA" for the computer).
    static QString fileNameForDirectory(const ZKFileDescPtr &directory);
    static QString folderKey(const ZKFileDescPtr &directory);

    static QString accurateMatchKey(const ZKFileDescPtr &item);
    static QString guessMatchKey(const ZKFileDescPtr &item);
    static bool useGuessMapForDesc(const ZKFileDescPtr &item);

    // The item's attributes (made, empty, when missing); nothing is stored for an item without keys.
    QVariantMap attrDictForDesc(const ZKFileDescPtr &item);
    QVariant attributeForKey(const QString &key, const ZKFileDescPtr &item);
    void setAttributeForKey(const QVariant &value, const QString &key, const ZKFileDescPtr &item);

    // Schedules the clean-up of dead entries `minutes` from now (nothing for the computer, or when
    // one is scheduled already).
    void cleanDictionaryOfDeadEntries(int minutes);
    bool isCleanScheduled() const { return m_cleanScheduled; }
    // Runs the clean-up now: lists the folder on a worker and removes the entries of items that are
    // not in it; `done` is called on the main thread with the number of entries removed (-1 when
    // the listing failed and nothing was removed).
    void cleanDeadEntriesNow(std::function<void(int)> done = {});
    // Whether the person counts as idle (replaceable in tests).
    static inline std::function<bool()> idleCheck;

private:
    // One of the three maps, read in place (empty when missing or of another type).
    const QVariantMap &map(const QString &name) const;
    // One of the three maps to change in place (made when missing); marks the file changed.
    QVariantMap &mutableMap(const QString &name);
    QString lookUpMapKey(const ZKFileDescPtr &item, bool create, bool *created);
    void cleanAfterDelay();

    ZKFileDescPtr m_directory;
    ZKPersistentDictionary *m_dict = nullptr;
    bool m_cleanScheduled = false;
    qint64 m_nextMapKey = 1;
};
