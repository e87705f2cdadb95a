#pragma once
// Put-back locations ("trashAttributes.plist"): for each item this application moved to the
// trash, the path of the place it came from, keyed by the item's path in the trash.
//
// When the trash is emptied, only the entries of the items actually deleted are removed
// (removePutBackLocations()): items that stay in the trash (a failed deletion, or an item trashed
// while the emptying ran) keep their places.
//
// Menu workers read and write it while the main thread clears it: every call takes the store's
// lock, so any thread may call.

#include "ZKDataStore.h"
#include "ZKSingleton.h"

#include <QStringList>
#include <mutex>

class ZKTrashAttributesStore : public ZKSingleton<ZKTrashAttributesStore> {
public:
    void setPutBackLocation(const QString &location, const QString &filePath);
    QString putBackLocation(const QString &filePath) const;   // a null string when none is kept
    // Forgets the places of these items (paths in the trash) with one change of the store.
    void removePutBackLocations(const QStringList &filePaths);
    // Empties the whole store.
    void clearStore();

    const std::shared_ptr<ZKDataStore> &dataStore() const { return m_dataStore; }
    void setDataStore(const std::shared_ptr<ZKDataStore> &s)
    {
        std::lock_guard lock(m_lock);
        m_dataStore = s;
    }

private:
    friend ZKSingleton;
    ZKTrashAttributesStore();
    ZKDataStoreObjectPtr locations() const;
    std::shared_ptr<ZKDataStore> m_dataStore;
    mutable std::mutex m_lock;
};
