/*
 * Keeps the put-back path of trashed items in a sub-store of its own property list, keyed by the
 * path in the trash. The operations below take m_lock first and then fetch the sub-store through
 * locations(); with no store, reads give a null string and changes do nothing.
 */
#include "ZKTrashAttributesStore.h"

#include "ZKLog.h"

namespace {
const QString kSubStore = QStringLiteral("trashAttributes");
}

ZKTrashAttributesStore::ZKTrashAttributesStore()
{
    try {
        m_dataStore = ZKDataStore::store(QStringLiteral("trashAttributesStore"), ZKDataStore::pathToDataStoreFolder() + QStringLiteral("/trashAttributes.plist"));
        m_dataStore->storeWithName(kSubStore);
    } catch (const std::exception &e) {
        ZKLog("ZKTrashAttributesStore", "init", QStringLiteral("Exception: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Call with m_lock held. It doesn't lock by itself because std::mutex is not recursive, and a
// second lock from the same thread would deadlock.
ZKDataStoreObjectPtr ZKTrashAttributesStore::locations() const
{
    return m_dataStore ? m_dataStore->storeWithName(kSubStore) : nullptr;
}

void ZKTrashAttributesStore::setPutBackLocation(const QString &location, const QString &filePath)
{
    std::lock_guard lock(m_lock);
    if (filePath.isEmpty())
        return;
    // A null location is passed on as an invalid QVariant, meaning no value; an empty but non-null
    // string is stored as a string.
    if (const ZKDataStoreObjectPtr sub = locations())
        sub->setObject(location.isNull() ? QVariant() : QVariant(location), filePath);
}

QString ZKTrashAttributesStore::putBackLocation(const QString &filePath) const
{
    std::lock_guard lock(m_lock);
    const ZKDataStoreObjectPtr sub = locations();
    const QVariant v = sub ? sub->objectForKey(filePath) : QVariant();
    return v.metaType().id() == QMetaType::QString ? v.toString() : QString();
}

void ZKTrashAttributesStore::removePutBackLocations(const QStringList &filePaths)
{
    std::lock_guard lock(m_lock);
    if (const ZKDataStoreObjectPtr sub = locations())
        sub->removeObjectsForKeys(filePaths);
}

void ZKTrashAttributesStore::clearStore()
{
    std::lock_guard lock(m_lock);
    // Acts on the store itself, not just the sub-store, so it doesn't go through locations().
    if (m_dataStore)
        m_dataStore->clearStore();
}
