/*
 * Keeps the store's rows in a map ordered by id and makes record objects from them on demand. A
 * fetch turns its request into row ids, and materialize gives the live object for a row or builds
 * one, decoding the row the first time. Inserts, edits and deletions go through markChanged, which
 * keeps one net change per id; save turns these into QOStoreChange values, hands them over and
 * starts afresh. m_rows, m_byIdentifier and m_registered have to agree, so rows leave through
 * removeRow. QOStoreChange::merge combines two successive changes of one record.
 */
#include "QOManagedObjectContext.h"

#include "QOManagedObject.h"
#include "ZKException.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"

namespace {
const QString kIdentifierKey = QStringLiteral("identifier");
}

QOManagedObjectContext::QOManagedObjectContext(std::vector<QOStoredRow> rows)
{
    for (QOStoredRow &r : rows) {
        const qint64 id = r.objectID;
        // The model's lineage replaces the stored one. A kind the model does not know keeps its
        // stored lineage, so fetches on its superentities still match it.
        if (const QOEntityDescription *e = QOManagedObjectModel::sharedModel().entityNamed(r.entity))
            r.lineage = e->lineage;
        if (!r.identifier.isNull())
            m_byIdentifier.insert(r.identifier, id);
        // New ids continue above the highest loaded one: rows 3 and 7 make the next id 8, and no
        // rows leave it at 1.
        m_nextObjectID = std::max(m_nextObjectID, id + 1);
        m_rows.emplace(id, std::move(r));
    }
}

QOManagedObjectContext::~QOManagedObjectContext()
{
    // Records held elsewhere can outlive the context; without the pointer, their later changes no
    // longer call into it.
    for (const std::weak_ptr<QOManagedObject> &w : std::as_const(m_registered)) {
        if (auto o = w.lock())
            o->m_context = nullptr;
    }
}

std::shared_ptr<QOManagedObject> QOManagedObjectContext::makeScratchObject(const QOEntityDescription &entity)
{
    if (!entity.factory)
        ZKException::raise(QStringLiteral("NSInvalidArgumentException"),
                           QStringLiteral("Cannot create an instance of the abstract entity \"%1\".").arg(entity.name));
    std::shared_ptr<QOManagedObject> o = entity.factory();
    o->m_entity = &entity;
    // The record has no context here, so values set by awakeFromInsert are recorded nowhere.
    o->awakeFromInsert();
    return o;
}

std::shared_ptr<QOManagedObject> QOManagedObjectContext::insertNewObject(const QOEntityDescription &entity)
{
    if (!entity.factory)
        ZKException::raise(QStringLiteral("NSInvalidArgumentException"),
                           QStringLiteral("Cannot create an instance of the abstract entity \"%1\".").arg(entity.name));
    std::shared_ptr<QOManagedObject> o = entity.factory();
    o->m_entity = &entity;
    o->m_context = this;
    o->m_objectID = m_nextObjectID++;
    QOStoredRow row;
    row.objectID = o->m_objectID;
    row.entity = entity.name;
    row.lineage = entity.lineage;
    // There is nothing encoded to decode. The row's values stay empty until save copies them in;
    // until then m_changedObjects keeps the object itself alive.
    row.decoded = true;
    m_rows.emplace(row.objectID, std::move(row));
    m_registered.insert(o->m_objectID, o);
    // This must come before awakeFromInsert: values set there then find the id already marked
    // Inserted and do not turn it into an update.
    markChanged(o->m_objectID, Change::Inserted, o);
    o->awakeFromInsert();
    if (m_didChange)
        m_didChange();
    return o;
}

bool QOManagedObjectContext::matches(const QOStoredRow &row, const QOFetchRequest &request) const
{
    if (!row.lineage.contains(request.entityName))
        return false;
    switch (request.predicate) {
    case QOFetchRequest::Predicate::None:
        return true;
    case QOFetchRequest::Predicate::IdentifierEquals:
    case QOFetchRequest::Predicate::IdentifierIn:
        // Both identifier predicates are a membership test, and a record without an identifier
        // matches neither.
        return !row.identifier.isNull() && request.identifiers.contains(row.identifier);
    }
    return false;
}

std::vector<qint64> QOManagedObjectContext::matchingIDs(const QOFetchRequest &request) const
{
    std::vector<qint64> ids;
    // The map is walked in ascending id, so this result needs no sorting.
    if (request.predicate == QOFetchRequest::Predicate::None) {
        for (const auto &[id, row] : m_rows) {
            if (matches(row, request))
                ids.push_back(id);
        }
        return ids;
    }
    // A request may name an identifier twice, as in {"a", "a"}; the set keeps such a record from
    // being listed twice. The sort below restores store order, which the walk over identifiers
    // loses.
    QSet<qint64> seen;
    for (const QString &identifier : request.identifiers) {
        for (auto it = m_byIdentifier.constFind(identifier); it != m_byIdentifier.cend() && it.key() == identifier; ++it) {
            const auto row = m_rows.find(it.value());
            if (row != m_rows.end() && matches(row->second, request) && !seen.contains(it.value())) {
                seen.insert(it.value());
                ids.push_back(it.value());
            }
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::shared_ptr<QOManagedObject> QOManagedObjectContext::materialize(QOStoredRow &row)
{
    if (auto live = m_registered.value(row.objectID).lock())
        return live;
    const QOEntityDescription *entity = QOManagedObjectModel::sharedModel().entityNamed(row.entity);
    if (!entity || !entity->factory)
        return nullptr;   // a kind this process has no class for: kept in the store as it is
    if (!row.decoded) {
        for (const QOAttributeDescription &a : entity->attributes) {
            const auto it = row.encodedValues.constFind(a.name);
            // The identifier is held by the row itself and is filled in after this loop.
            if (a.name == kIdentifierKey || it == row.encodedValues.cend())
                continue;
            QString error;
            const QVariant stored = ZKPropertyList::fromData(*it, &error);
            const QVariant v = stored.isValid() ? a.decode(stored, &error) : QVariant();
            // A value counts only if it both parses and passes the attribute's decode. Otherwise
            // just this value is dropped and reported, and the rest of the record still loads.
            if (v.isValid()) {
                row.values.insert(a.name, v);
                continue;
            }
            ZKLog("QOManagedObjectContext", "executeFetchRequest:",
                  QStringLiteral("a \"%1\" record holds an unusable value, ignored: %2").arg(row.entity, error));
            m_validationErrors.push_back(QOError::validationError(row.entity, a.name, error));
            if (m_validationFailed)
                m_validationFailed();
        }
        if (!row.identifier.isNull() && entity->attribute(kIdentifierKey))
            row.values.insert(kIdentifierKey, row.identifier);
        // Decoding happens once per row, so a bad value is not reported again when the object is
        // remade later.
        row.decoded = true;
        row.encodedValues.clear();
    }
    std::shared_ptr<QOManagedObject> o = entity->factory();
    o->m_entity = entity;
    o->m_context = this;
    o->m_objectID = row.objectID;
    o->m_preset = row.preset;
    o->m_values = row.values;
    // Registered before awakeFromFetch, so that a fetch made from there finds this object and does
    // not build a second one for the row.
    m_registered.insert(row.objectID, o);
    o->m_awakingFromFetch = true;
    o->awakeFromFetch();
    o->m_awakingFromFetch = false;
    return o;
}

std::vector<std::shared_ptr<QOManagedObject>> QOManagedObjectContext::executeFetchRequest(const QOFetchRequest &request)
{
    std::vector<std::shared_ptr<QOManagedObject>> result;
    for (qint64 id : matchingIDs(request)) {
        // Rows of a kind without a class give no object and are left out here, while
        // fetchIdentifiers does list them.
        if (auto o = materialize(m_rows.at(id)))
            result.push_back(std::move(o));
    }
    return result;
}

std::vector<std::pair<QString, bool>> QOManagedObjectContext::fetchIdentifiers(const QOFetchRequest &request) const
{
    std::vector<std::pair<QString, bool>> result;
    for (qint64 id : matchingIDs(request)) {
        const QOStoredRow &row = m_rows.at(id);
        result.emplace_back(row.identifier, row.preset);
    }
    return result;
}

void QOManagedObjectContext::removeRow(qint64 objectID)
{
    const auto it = m_rows.find(objectID);
    if (it == m_rows.end())
        return;
    // Removes only this pair, since records of other entities may share the identifier.
    if (!it->second.identifier.isNull())
        m_byIdentifier.remove(it->second.identifier, objectID);
    m_rows.erase(it);
    m_registered.remove(objectID);
}

void QOManagedObjectContext::markChanged(qint64 objectID, Change change, std::shared_ptr<QOManagedObject> holder)
{
    const auto it = m_changes.find(objectID);
    if (change == Change::Deleted) {
        // A record inserted and deleted between two saves leaves no change at all; one that was
        // updated first becomes a plain deletion.
        if (it != m_changes.end() && it->second == Change::Inserted) {
            m_changes.erase(it);    // never saved: nothing to write
        } else {
            m_changes[objectID] = Change::Deleted;
        }
        m_changedObjects.remove(objectID);
        m_changedKeys.remove(objectID);
        m_changedRows.remove(objectID);
        return;
    }
    // An existing entry stands, so an inserted record that is then edited stays Inserted and is
    // saved whole.
    if (it == m_changes.end())
        m_changes.emplace(objectID, change);
    // The strong reference keeps an edited record alive until the save, even if nobody else holds
    // it.
    if (holder)
        m_changedObjects.insert(objectID, std::move(holder));
}

void QOManagedObjectContext::deleteObject(QOManagedObject *object)
{
    if (!object || object->m_context != this || object->m_removed)
        return;
    // The record stays alive while its deletion runs, even if the context held its last reference.
    std::shared_ptr<QOManagedObject> keep = object->shared_from_this();
    // The hook runs while the record is still in the context, so it can read and fetch as usual.
    // Edits it makes to this record are discarded by the deletion below.
    object->prepareForDeletion();
    // From here on objectDidChange ignores this record, so a late setValue cannot bring its change
    // entry back.
    object->m_removed = true;
    const qint64 id = object->m_objectID;
    removeRow(id);
    markChanged(id, Change::Deleted, nullptr);
    if (m_didChange)
        m_didChange();
}

void QOManagedObjectContext::deleteObjects(const QOFetchRequest &request)
{
    bool changed = false;
    for (qint64 id : matchingIDs(request)) {
        const auto row = m_rows.find(id);
        // The ids were collected up front, and a prepareForDeletion hook may have deleted this one
        // meanwhile.
        if (row == m_rows.end())
            continue;   // already gone with an earlier one
        // An object is made even for a record nobody holds, so that its prepareForDeletion runs.
        // deleteObject notifies by itself; the rows removed directly share one notification at the
        // end.
        if (auto o = materialize(row->second)) {
            deleteObject(o.get());
        } else {
            removeRow(id);
            markChanged(id, Change::Deleted, nullptr);
            changed = true;
        }
    }
    if (changed && m_didChange)
        m_didChange();
}

void QOManagedObjectContext::objectDidChange(QOManagedObject *object, const QString &key, const QVariant &oldValue)
{
    if (object->m_removed)
        return;
    const qint64 id = object->m_objectID;
    const auto row = m_rows.find(id);
    if (row == m_rows.end())
        return;
    row->second.preset = object->m_preset;
    if (key == kIdentifierKey) {
        const QString oldIdentifier = oldValue.toString();
        const QVariant v = object->m_values.value(kIdentifierKey);
        const QString identifier = v.isValid() ? v.toString() : QString();
        // The row still has the previous identifier at this point, so the old index entry can be
        // found and removed before the row is updated.
        if (!row->second.identifier.isNull())
            m_byIdentifier.remove(row->second.identifier, id);
        row->second.identifier = identifier;
        if (!identifier.isNull()) {
            // One record per identifier and entity: the record that takes the identifier now wins.
            const QList<qint64> others = m_byIdentifier.values(identifier);
            // The other holders were copied out first, so deleting them does not disturb the loop.
            // If record 4 has "a" and record 9 takes it, others is {4}, 9 is indexed, and then 4
            // is deleted.
            m_byIdentifier.insert(identifier, id);
            for (qint64 other : others) {
                const auto o = m_rows.find(other);
                // The entity must be the very same: a record of a sub-entity or superentity may
                // keep an equal identifier.
                if (other == id || o == m_rows.end() || o->second.entity != row->second.entity)
                    continue;
                ZKLog("QOManagedObjectContext", "objectDidChange",
                      QStringLiteral("a \"%1\" record took the identifier \"%2\"; the older record with it is deleted")
                          .arg(row->second.entity, identifier));
                if (auto older = materialize(o->second)) {
                    deleteObject(older.get());
                } else {
                    removeRow(other);
                    markChanged(other, Change::Deleted, nullptr);
                }
            }
        }
        Q_UNUSED(oldIdentifier);
    }
    markChanged(id, Change::Updated, object->shared_from_this());
    // Keys are tracked for updates only, because an inserted record is written whole anyway.
    if (m_changes[id] == Change::Updated) {
        if (key.isEmpty() || key == kIdentifierKey)
            m_changedRows.insert(id);
        else
            m_changedKeys[id].insert(key);
    }
    if (m_didChange)
        m_didChange();
}

size_t QOManagedObjectContext::save()
{
    if (m_changes.empty())
        return 0;
    std::vector<QOStoreChange> changes;
    changes.reserve(m_changes.size());
    for (const auto &[id, change] : m_changes) {
        QOStoreChange c;
        c.objectID = id;
        if (change == Change::Deleted) {
            c.kind = QOStoreChange::Kind::Delete;
        } else {
            // The holder set by markChanged gives the current values; the row's copy may be older.
            const std::shared_ptr<QOManagedObject> o = m_changedObjects.value(id);
            const auto row = m_rows.find(id);
            if (!o || row == m_rows.end())
                continue;
            // The row takes over the values now, because the object may be dropped after this save
            // and be remade from the row.
            row->second.values = o->m_values;
            row->second.decoded = true;
            row->second.encodedValues.clear();
            c.entity = &o->entity();
            c.identifier = row->second.identifier;
            c.preset = o->m_preset;
            c.wholeRecord = change == Change::Inserted;
            c.rowChanged = c.wholeRecord || m_changedRows.contains(id);
            if (c.wholeRecord) {
                c.values = o->m_values;
            } else {
                // A key whose value was removed is sent with an invalid QVariant, so the removal
                // reaches the store too.
                for (const QString &key : m_changedKeys.value(id))
                    c.values.insert(key, o->m_values.value(key));
            }
            // The identifier travels in its own field and not among the values.
            c.values.remove(kIdentifierKey);
        }
        changes.push_back(std::move(c));
    }
    // Everything is cleared before the handler runs, so a change made from inside it is kept for
    // the next save.
    m_changes.clear();
    m_changedObjects.clear();
    m_changedKeys.clear();
    m_changedRows.clear();
    const size_t count = changes.size();
    if (m_saveHandler)
        m_saveHandler(std::move(changes));
    return count;
}

int QOManagedObjectContext::registeredObjectCount() const
{
    // Entries of dropped objects stay in the map until their row is removed or materialized again,
    // so its size would count too many.
    return int(std::count_if(m_registered.cbegin(), m_registered.cend(),
                             [](const std::weak_ptr<QOManagedObject> &w) { return !w.expired(); }));
}

bool QOManagedObjectContext::isInserted(qint64 objectID) const
{
    const auto it = m_changes.find(objectID);
    return it != m_changes.end() && it->second == Change::Inserted;
}

bool QOManagedObjectContext::isUpdated(qint64 objectID) const
{
    const auto it = m_changes.find(objectID);
    return it != m_changes.end() && it->second == Change::Updated;
}

void QOStoreChange::merge(QOStoreChange later)
{
    // A later deletion or whole record makes the earlier change irrelevant, and after a deletion
    // there is nothing to fold into, so the later change is taken as it is.
    if (later.kind == Kind::Delete || later.wholeRecord || kind == Kind::Delete) {
        *this = std::move(later);
        return;
    }
    identifier = later.identifier;
    preset = later.preset;
    // Once set, the flag stays: an identifier change followed by a value change must still write
    // the row. wholeRecord is likewise left as it was.
    rowChanged = rowChanged || later.rowChanged;
    entity = later.entity;
    // The later value wins per key: {a: 1, b: 2} followed by {b: 3} gives {a: 1, b: 3}. Invalid
    // values are copied too, so a removal is not lost.
    for (auto it = later.values.cbegin(); it != later.values.cend(); ++it)
        values.insert(it.key(), it.value());
}
