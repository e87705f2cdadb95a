#pragma once
// The context in which the records of the settings store live and are edited (the main context).
//
// - It holds the store's rows in memory (loaded once when the store opens) and answers fetches
//   from them and from its own unsaved changes, so that reading or changing a record never waits
//   on the disk. The one writer of the file is the store's queue, fed by save().
// - One record object per row while anyone holds it; records nobody holds are dropped and made
//   again from their row on the next fetch, their missing values filled by awakeFromFetch.
// - Identifiers are unique per entity: giving a record the identifier that another record of the
//   same entity has deletes the older one (the newest wins; logged).
// - Fetches on an entity include its sub-entities, in the store's order (the order records were
//   first inserted). Predicates compare identifiers by value; nothing is ever built into SQL text.
// - Main thread only.

#include "QOEntityDescription.h"
#include "QOError.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class QOManagedObject;

// One record as the store holds it.
struct QOStoredRow {
    qint64 objectID = 0;
    QString entity;
    QStringList lineage;          // the entity and its superentities, as stored
    QString identifier;           // null when the record has none
    bool preset = false;
    QHash<QString, QByteArray> encodedValues;   // each value as read from the file (until decoded)
    QHash<QString, QVariant> values;   // the typed values, once decoded or saved from memory
    bool decoded = false;
};

// One change handed to the store by a save. A new record carries all its values; a changed one
// only the values that changed (an invalid value: the key no longer has one).
struct QOStoreChange {
    enum class Kind { Upsert, Delete };
    Kind kind = Kind::Upsert;
    qint64 objectID = 0;
    const QOEntityDescription *entity = nullptr;   // for Upsert
    QString identifier;
    bool preset = false;
    bool wholeRecord = false;
    bool rowChanged = false;      // the identifier or the preset flag changed (or a new record)
    QHash<QString, QVariant> values;

    // Folds a later change of the same record into this one.
    void merge(QOStoreChange later);
};

struct QOFetchRequest {
    enum class Predicate { None, IdentifierEquals, IdentifierIn };
    QString entityName;
    Predicate predicate = Predicate::None;
    QStringList identifiers;

    static QOFetchRequest all(const QString &entity) { return {entity, Predicate::None, {}}; }
    static QOFetchRequest withIdentifier(const QString &entity, const QString &identifier)
    {
        return {entity, Predicate::IdentifierEquals, {identifier}};
    }
    static QOFetchRequest withIdentifiers(const QString &entity, const QStringList &identifiers)
    {
        return {entity, Predicate::IdentifierIn, identifiers};
    }
};

class QOManagedObjectContext {
public:
    explicit QOManagedObjectContext(std::vector<QOStoredRow> rows = {});
    ~QOManagedObjectContext();
    QOManagedObjectContext(const QOManagedObjectContext &) = delete;
    QOManagedObjectContext &operator=(const QOManagedObjectContext &) = delete;

    // Called after every recorded change (the store's save timer listens).
    void setObjectsDidChangeHandler(std::function<void()> handler) { m_didChange = std::move(handler); }
    // Called when a record read from the store held values that failed their checks (they are
    // dropped); takeValidationErrors() gives them, one error per value.
    void setValidationFailedHandler(std::function<void()> handler) { m_validationFailed = std::move(handler); }
    std::vector<QOError> takeValidationErrors() { return std::exchange(m_validationErrors, {}); }
    // Receives the changes of each save (the store's writer).
    void setSaveHandler(std::function<void(std::vector<QOStoreChange>)> handler) { m_saveHandler = std::move(handler); }

    std::shared_ptr<QOManagedObject> insertNewObject(const QOEntityDescription &entity);
    // A record of that entity in no context; it is never saved.
    static std::shared_ptr<QOManagedObject> makeScratchObject(const QOEntityDescription &entity);

    std::vector<std::shared_ptr<QOManagedObject>> executeFetchRequest(const QOFetchRequest &request);
    // The identifiers of the matching records (a fetch that makes no record objects), with their preset flags.
    std::vector<std::pair<QString, bool>> fetchIdentifiers(const QOFetchRequest &request) const;
    // Deletes every matching record, also those of kinds this process has no class for.
    void deleteObjects(const QOFetchRequest &request);
    void deleteObject(QOManagedObject *object);

    bool hasChanges() const { return !m_changes.empty(); }
    // Hands the changes to the save handler; answers how many records changed.
    size_t save();

    int registeredObjectCount() const;
    bool isInserted(qint64 objectID) const;
    bool isUpdated(qint64 objectID) const;

private:
    friend class QOManagedObject;
    enum class Change { Inserted, Updated, Deleted };
    void objectDidChange(QOManagedObject *object, const QString &key, const QVariant &oldValue);
    bool matches(const QOStoredRow &row, const QOFetchRequest &request) const;
    std::vector<qint64> matchingIDs(const QOFetchRequest &request) const;
    std::shared_ptr<QOManagedObject> materialize(QOStoredRow &row);
    void removeRow(qint64 objectID);
    void markChanged(qint64 objectID, Change change, std::shared_ptr<QOManagedObject> holder);

    std::map<qint64, QOStoredRow> m_rows;               // in store order
    QMultiHash<QString, qint64> m_byIdentifier;
    QHash<qint64, std::weak_ptr<QOManagedObject>> m_registered;
    std::map<qint64, Change> m_changes;
    QHash<qint64, std::shared_ptr<QOManagedObject>> m_changedObjects;   // held until saved
    QHash<qint64, QSet<QString>> m_changedKeys;   // of updated records
    QSet<qint64> m_changedRows;                    // updated records whose identifier or preset flag changed
    qint64 m_nextObjectID = 1;
    std::function<void()> m_didChange;
    std::function<void()> m_validationFailed;
    std::vector<QOError> m_validationErrors;
    std::function<void(std::vector<QOStoreChange>)> m_saveHandler;
};
