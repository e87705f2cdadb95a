#include "ZKDataStoreObject.h"
#include "ZKDataStore.h"

#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPropertyList.h"

namespace {
const QString kRecordKey = QStringLiteral("$record");
const QString kKeyKey = QStringLiteral("$key");
const QString kValuesKey = QStringLiteral("$values");

bool isMap(const QVariant &v)
{
    return v.metaType().id() == QMetaType::QVariantMap;
}

bool isRecordValue(const QVariant &v)
{
    return v.metaType() == QMetaType::fromType<ZKDataStoreObjectPtr>();
}
} // namespace

ZKDataStoreObjectPtr ZKDataStoreObject::object(const QString &key, const QString &storeName)
{
    return ZKDataStoreObjectPtr(new ZKDataStoreObject(key, storeName));
}

ZKDataStoreObject::~ZKDataStoreObject()
{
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
    const auto values = m.constFind(kValuesKey);
    return m.size() == 3 && store != m.cend() && store->metaType().id() == QMetaType::QString && key != m.cend()
        && key->metaType().id() == QMetaType::QString && values != m.cend() && isMap(*values);
}

ZKDataStoreObjectPtr ZKDataStoreObject::fromPropertyList(const QVariant &plist)
{
    if (!isRecordPropertyList(plist))
        return nullptr;
    const QVariantMap m = plist.toMap();
    ZKDataStoreObjectPtr r = object(m.value(kKeyKey).toString(), m.value(kRecordKey).toString());
    r->m_values = m.value(kValuesKey).toMap();
    return r;
}

QVariantMap ZKDataStoreObject::propertyList() const
{
    return QVariantMap{{kRecordKey, m_storeName}, {kKeyKey, m_key}, {kValuesKey, values()}};
}

const QVariantMap &ZKDataStoreObject::values() const
{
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
    if (ZKDataStoreObjectPtr r = recordForKey(key))
        return QVariant::fromValue(r);
    const auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    return defaults.value(key);
}

ZKDataStoreObjectPtr ZKDataStoreObject::recordForKey(const QString &key) const
{
    const auto made = m_records.constFind(key);
    if (made != m_records.cend())
        return *made;
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return nullptr;
    ZKDataStoreObjectPtr r = fromPropertyList(*it);
    if (!r)
        return nullptr;
    // Made on first read and kept, so that every later read answers this same object.
    auto *self = const_cast<ZKDataStoreObject *>(this);
    r->m_parent = self;
    r->m_keyInParent = key;
    m_records.insert(key, r);
    return r;
}

bool ZKDataStoreObject::isAncestorOrSelf(const ZKDataStoreObject *r) const
{
    for (const ZKDataStoreObject *p = this; p; p = p->m_parent)
        if (p == r)
            return true;
    return false;
}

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
    child->m_parent = this;
    child->m_keyInParent = key;
    m_records.insert(key, child);
    m_values.insert(key, child->propertyList());
}

void ZKDataStoreObject::setObject(const QVariant &value, const QString &key)
{
    if (isRecordValue(value)) {
        setObject(value.value<ZKDataStoreObjectPtr>(), key);
        return;
    }
    if (!value.isValid()) {
        if (!m_values.contains(key))
            return;
        detachChild(key);
        m_values.remove(key);
        changed({key});
        return;
    }
    QString why;
    if (!ZKPropertyList::canEncode(value, &why)) {
        ZKLog("ZKDataStoreObject", "setObject:forKey:", QStringLiteral("refused value for \"%1\": %2").arg(key, why));
        return;
    }
    detachChild(key);
    m_values.insert(key, value);
    changed({key});
}

void ZKDataStoreObject::setObject(const ZKDataStoreObjectPtr &record, const QString &key)
{
    if (!record) {
        removeObjectForKey(key);
        return;
    }
    if (m_records.value(key) == record) {
        changed({key});
        return;
    }
    if (isAncestorOrSelf(record.get())) {
        ZKLog("ZKDataStoreObject", "setObject:forKey:", QStringLiteral("refused to store a record inside itself under \"%1\"").arg(key));
        return;
    }
    detachChild(key);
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
    QStringList removed;
    for (const QString &k : keys) {
        if (!m_values.contains(k))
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
    const QVariantMap from = other.values();
    if (from.isEmpty())
        return;
    for (auto it = from.cbegin(); it != from.cend(); ++it) {
        detachChild(it.key());
        m_values.insert(it.key(), it.value());
    }
    changed(from.keys());
}

void ZKDataStoreObject::removeAllObjects()
{
    if (m_values.isEmpty())
        return;
    const QStringList keys = m_values.keys();
    for (auto &child : m_records)
        if (child->m_parent == this)
            child->m_parent = nullptr;
    m_records.clear();
    m_staleRecords.clear();
    m_values.clear();
    changed(keys);
}

void ZKDataStoreObject::childChanged(const QString &key)
{
    m_staleRecords.insert(key);
    if (m_parent)
        m_parent->childChanged(m_keyInParent);
    else if (m_store)
        m_store->recordsChanged();
}

void ZKDataStoreObject::changed(const QStringList &keys)
{
    if (m_parent)
        m_parent->childChanged(m_keyInParent);
    else if (m_store)
        m_store->recordsChanged();
    ZKNotificationCenter::defaultCenter().post(notificationName(), this, QVariantMap{{kZKChangedKeys, keys}});
}
