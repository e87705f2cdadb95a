#pragma once
// A record of a data store: string-keyed property-list values and nested records.
//
// - objectForKey() answers the stored value, else the value in `defaults`, else an invalid QVariant.
//   A nested record is answered as a QVariant holding its ZKDataStoreObjectPtr, and as the same
//   object each time (recordForKey() answers it directly).
// - setObject() stores a value (it must have a property-list form) or a record; an invalid value
//   removes the key. A record that has no parent yet is kept inside this one (later changes to it
//   are this record's changes too); a record that already lives elsewhere is stored as a copy.
// - After each change the record posts notificationName() on the default notification centre,
//   with itself as object and the changed keys under kZKChangedKeys (ZKNotification::containsKey).
//   Only the changed record posts; its parents do not.
// - A record that belongs to a store (directly or through its parents) makes the store write its
//   file by itself; a record made with object() and not stored anywhere keeps its values in memory.
// Records are used on the main thread only.
//
// Cost: reads and writes are O(log n) in the record's key count; the store's snapshot for a write
// rebuilds only the records changed since the last one.

#include <QMetaType>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>

class ZKDataStore;
class ZKDataStoreObject;
using ZKDataStoreObjectPtr = std::shared_ptr<ZKDataStoreObject>;
Q_DECLARE_METATYPE(ZKDataStoreObjectPtr)

inline const QString kZKDataStoreObjectChangedNotification = QStringLiteral("ZKDataStoreObjectChangedNotification");

class ZKDataStoreObject {
public:
    // A new, empty record under `key` that belongs to the store named `storeName`.
    static ZKDataStoreObjectPtr object(const QString &key, const QString &storeName);
    ~ZKDataStoreObject();
    ZKDataStoreObject(const ZKDataStoreObject &) = delete;
    ZKDataStoreObject &operator=(const ZKDataStoreObject &) = delete;

    const QString &key() const { return m_key; }
    const QString &storeName() const { return m_storeName; }
    QString notificationName() const { return kZKDataStoreObjectChangedNotification; }

    QVariant objectForKey(const QString &key, const QVariantMap &defaults = {}) const;
    ZKDataStoreObjectPtr recordForKey(const QString &key) const;
    bool containsKey(const QString &key) const { return !isReservedKey(key) && m_values.contains(key); }
    QStringList allKeys() const;
    qsizetype count() const { return allKeys().size(); }
    // Keys that begin with "$" belong to the record's own form: they are refused and read as absent.
    static bool isReservedKey(const QString &key);

    void setObject(const QVariant &value, const QString &key);
    void setObject(const ZKDataStoreObjectPtr &record, const QString &key);
    void removeObjectForKey(const QString &key) { setObject(QVariant(), key); }
    // Removes the given keys with one notification.
    void removeObjectsForKeys(const QStringList &keys);
    // Copies every key and value of `other` (nested records as copies) into this record.
    void copyValuesFrom(const ZKDataStoreObject &other);
    // Removes every value; nested records that are kept elsewhere stay valid but detached.
    void removeAllObjects();

    // The record as a property-list value: its values plus "$record" (store name) and "$key" (key).
    QVariantMap propertyList() const;
    // A record from such a value; nullptr when it does not have that form (wrong types included).
    static ZKDataStoreObjectPtr fromPropertyList(const QVariant &plist);
    static bool isRecordPropertyList(const QVariant &plist);

private:
    friend class ZKDataStore;
    ZKDataStoreObject(const QString &key, const QString &storeName);
    void adopt(const ZKDataStoreObjectPtr &child, const QString &key);
    void detachChild(const QString &key);
    void changed(const QStringList &keys);
    void childChanged(const QString &key);
    bool isAncestorOrSelf(const ZKDataStoreObject *r) const;

    QString m_key;
    QString m_storeName;
    // The record's property-list form: "$record", "$key" and every value; for nested records the
    // form may be stale until propertyList() refreshes the keys in m_staleRecords.
    mutable QVariantMap m_values;
    // Nested records made into objects so far (made on first read, then the same object).
    mutable QHash<QString, ZKDataStoreObjectPtr> m_records;
    mutable QSet<QString> m_staleRecords;
    ZKDataStoreObject *m_parent = nullptr;   // non-owning; cleared when the parent lets go
    QString m_keyInParent;
    ZKDataStore *m_store = nullptr;          // set on a store's root record only
};
