/*
 * Records are keyed maps in property-list form, in which nested records become objects when first
 * read. Such an object lives in m_records, while m_values keeps its form, or only a placeholder in
 * a store's root. A change climbs the parent links, marks the key stale at each level above and
 * ends at the store, if there is one, which schedules the save. propertyList() then brings the
 * stale forms up to date. Parent links are plain pointers, so whatever drops a child has to clear
 * its link.
 */
#include "ZKDataStoreObject.h"
#include "ZKDataStore.h"

#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"

namespace {
const QString kRecordKey = QStringLiteral("$record");
const QString kKeyKey = QStringLiteral("$key");
// What a store's root keeps under the key of a sub-store it has made into an object.
const QVariant kHeldElsewhere = QVariant(true);

bool isMap(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantMap;
}

bool isString(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QString;
}

// Recognises a record passed as an object; one in property-list form is a map and is recognised by
// isRecordPropertyList().
bool isRecordValue(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<ZKDataStoreObjectPtr>();
}
} // namespace

bool ZKDataStoreObject::isReservedKey(const QString &key)
{
    return key.startsWith(QLatin1Char('$'));
}

// Both reserved entries are there from the start, so even an empty record's form is recognised as
// a record when read back.
ZKDataStoreObject::ZKDataStoreObject(const QString &key, const QString &storeName)
    : m_key(key), m_storeName(storeName), m_values{{kRecordKey, storeName}, {kKeyKey, key}}
{
}

ZKDataStoreObjectPtr ZKDataStoreObject::object(const QString &key, const QString &storeName)
{
    return ZKDataStoreObjectPtr(new ZKDataStoreObject(key, storeName));
}

ZKDataStoreObject::~ZKDataStoreObject()
{
    // Others may still hold a child after its parent is gone, and its link would then point at
    // freed memory.
    for (auto &child : m_records)
        if (child->m_parent == this)
            child->m_parent = nullptr;
}

bool ZKDataStoreObject::isRecordPropertyList(const QVariant &plist)
{
    if (!isMap(plist))
        return false;
    const QVariantMap m = plist.toMap();
    const auto store = m.constFind(kRecordKey);
    const auto key = m.constFind(kKeyKey);
    // Only the two reserved entries are examined; the other values are not checked here.
    return store != m.cend() && isString(*store) && key != m.cend() && isString(*key);
}

ZKDataStoreObjectPtr ZKDataStoreObject::fromPropertyList(const QVariant &plist)
{
    if (!isRecordPropertyList(plist))
        return nullptr;
    QVariantMap m = plist.toMap();
    ZKDataStoreObjectPtr r(new ZKDataStoreObject(m.value(kKeyKey).toString(), m.value(kRecordKey).toString()));
    r->m_values = std::move(m);   // shares the decoded map: no copy
    return r;
}

QStringList ZKDataStoreObject::allKeys() const
{
    QStringList keys;
    keys.reserve(m_values.size());
    for (auto it = m_values.keyBegin(); it != m_values.keyEnd(); ++it)
        if (!isReservedKey(*it))
            keys.append(*it);
    return keys;
}

QVariantMap ZKDataStoreObject::propertyList() const
{
    if (m_store) {
        // A store's root holds big sub-stores: it keeps no copy of their forms (a copy would make
        // the next change of a sub-store duplicate all of it), and builds them for each snapshot.
        QVariantMap out = m_values;
        // Replaces the placeholders with real forms in the copy only. Sub-stores that were not
        // read yet are still maps in m_values and go out as they are.
        for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
            out.insert(it.key(), it.value()->propertyList());
        return out;
    }
    // Only children changed since the last call are rebuilt: with children a and b and a change in
    // b, the stored form of a is used again.
    for (const QString &k : std::as_const(m_staleRecords)) {
        const auto child = m_records.constFind(k);
        if (child != m_records.cend())
            m_values.insert(k, (*child)->propertyList());
    }
    m_staleRecords.clear();
    return m_values;
}

QVariant ZKDataStoreObject::objectForKey(const QString &key, const QVariantMap &defaults) const
{
    // A reserved key reads as absent, even if the given defaults contain it.
    if (isReservedKey(key))
        return {};
    // The object is asked for first, because m_values may hold an outdated form or just the
    // placeholder for it.
    if (ZKDataStoreObjectPtr r = recordForKey(key))
        return QVariant::fromValue(r);
    const auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return defaults.value(key);
}

ZKDataStoreObjectPtr ZKDataStoreObject::recordForKey(const QString &key) const
{
    if (isReservedKey(key))
        return nullptr;
    const auto made = m_records.constFind(key);
    if (made != m_records.cend())
        return *made;
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return nullptr;
    // A plain value under the key gives null here, so it counts as no record although
    // containsKey() may find it.
    ZKDataStoreObjectPtr r = fromPropertyList(*it);
    if (!r)
        return nullptr;
    // Made on first read and kept, so that every later read answers this same object.
    auto *self = const_cast<ZKDataStoreObject *>(this);
    r->m_parent = self;
    r->m_keyInParent = key;
    m_records.insert(key, r);
    // Letting go of the map leaves the new object as its holder here, so the object's next change
    // need not duplicate it.
    if (m_store)
        m_values.insert(key, kHeldElsewhere);
    return r;
}

bool ZKDataStoreObject::isAncestorOrSelf(const ZKDataStoreObject *r) const
{
    // Walks from this record up to the top, so the cost is the depth of nesting.
    for (const ZKDataStoreObject *p = this; p; p = p->m_parent)
        if (p == r)
            return true;
    return false;
}

// Forgets the object only; the entry in m_values is left for the caller to replace or remove.
// Whoever holds the child can go on using it, but its changes no longer arrive here.
void ZKDataStoreObject::detachChild(const QString &key)
{
    const auto it = m_records.find(key);
    if (it == m_records.end())
        return;
    if ((*it)->m_parent == this)
        (*it)->m_parent = nullptr;
    m_records.erase(it);
    m_staleRecords.remove(key);
}

void ZKDataStoreObject::adopt(const ZKDataStoreObjectPtr &child, const QString &key)
{
    // The caller makes sure that the child has no parent and is not a store's root, since the old
    // link would be overwritten.
    child->m_parent = this;
    child->m_keyInParent = key;
    m_records.insert(key, child);
    // The form stored here is current, so the key need not be marked stale.
    m_values.insert(key, m_store ? kHeldElsewhere : QVariant(child->propertyList()));
}

void ZKDataStoreObject::setObject(const QVariant &value, const QString &key)
{
    if (isReservedKey(key)) {
        ZKLog("ZKDataStoreObject", "setObject:forKey:", QStringLiteral("refused the reserved key \"%1\"").arg(key));
        return;
    }
    if (isRecordValue(value)) {
        setObject(value.value<ZKDataStoreObjectPtr>(), key);
        return;
    }
    // An invalid value means removal, and removing a key that is not there is not reported.
    if (!value.isValid()) {
        if (!m_values.contains(key))
            return;
        detachChild(key);
        m_values.remove(key);
        changed({key});
        return;
    }
    QString why;
    // Checked before anything is touched, so a refused value leaves the old one in place.
    if (!ZKPropertyList::canEncode(value, &why)) {
        ZKLog("ZKDataStoreObject", "setObject:forKey:", QStringLiteral("refused value for \"%1\": %2").arg(key, why));
        return;
    }
    // Without this, recordForKey() would go on answering the old object instead of the new value.
    detachChild(key);
    m_values.insert(key, value);
    changed({key});
}

void ZKDataStoreObject::setObject(const ZKDataStoreObjectPtr &record, const QString &key)
{
    if (!record || isReservedKey(key)) {
        removeObjectForKey(key);
        return;
    }
    // The same object is already here, so its links stay as they are, but the call is still
    // reported as a change.
    if (m_records.value(key) == record) {
        changed({key});
        return;
    }
    // A record inside itself would make propertyList() recurse without end, and a change would
    // climb the parent links forever.
    if (isAncestorOrSelf(record.get())) {
        ZKLog("ZKDataStoreObject", "setObject:forKey:", QStringLiteral("refused to store a record inside itself under \"%1\"").arg(key));
        return;
    }
    detachChild(key);
    // If record r lives in A and is set in B, B stores only its form. Reading it from B later
    // makes a new object.
    if (record->m_parent || record->m_store) {
        // It already lives elsewhere: keep a copy here, so neither place changes the other.
        m_values.insert(key, record->propertyList());
    } else {
        adopt(record, key);
    }
    changed({key});
}

void ZKDataStoreObject::removeObjectsForKeys(const QStringList &keys)
{
    // Only keys that were present are reported, in one notification: removing a, a and b where
    // only a exists reports a once, as the second a is already gone.
    QStringList removed;
    for (const QString &k : keys) {
        if (isReservedKey(k) || !m_values.contains(k))
            continue;
        detachChild(k);
        m_values.remove(k);
        removed.append(k);
    }
    if (!removed.isEmpty())
        changed(removed);
}

void ZKDataStoreObject::copyValuesFrom(const ZKDataStoreObject &other)
{
    if (&other == this)
        return;
    // The other record's property-list form is a deep copy by nature: nested records are made
    // into new objects from it when they are first read here.
    const QVariantMap from = other.propertyList();
    QStringList keys;
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        if (isReservedKey(it.key()))
            continue;
        detachChild(it.key());
        m_values.insert(it.key(), it.value());
        keys.append(it.key());
    }
    if (!keys.isEmpty())
        changed(keys);
}

void ZKDataStoreObject::removeAllObjects()
{
    // The keys are noted before they are dropped, because the notification has to name them.
    const QStringList keys = allKeys();
    if (keys.isEmpty())
        return;
    for (auto &child : m_records)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    m_records.clear();
    m_staleRecords.clear();
    // The reserved entries are carried over; without them the emptied record would no longer be
    // recognised as one when the file is read.
    QVariantMap kept;
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (isReservedKey(it.key()))
            kept.insert(it.key(), it.value());
    m_values = kept;
    changed(keys);
}

void ZKDataStoreObject::childChanged(const QString &key)
{
    // Each level marks the key of the child the change came from: a change in c, inside b, inside
    // the root, marks c in b and b in the root. Nothing is posted on the way up; only the record
    // whose own keys changed notifies.
    m_staleRecords.insert(key);
    if (m_parent)
        m_parent->childChanged(m_keyInParent);
    else if (m_store)
        m_store->recordsChanged();
}

void ZKDataStoreObject::changed(const QStringList &keys)
{
    // The parent or store is told before observers are, so an observer that asks for the parent's
    // form already gets the new values. The notification is posted for records outside any store
    // too.
    if (m_parent)
        m_parent->childChanged(m_keyInParent);
    else if (m_store)
        m_store->recordsChanged();
    ZKNotificationCenter::defaultCenter().post(notificationName(), this, QVariantMap{{kZKChangedKeys, keys}});
}
