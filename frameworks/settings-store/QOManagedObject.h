#pragma once
// A record of the settings store: typed values by key, a life in one context, change hooks and
// key-value observation.
//
// - Values are read and written by key (valueForKey / setValue); the key must be an attribute of
//   the record's entity and the value of its type (a programming error raises otherwise).
// - setValue announces the change: willChangeValueForKey, the new value, the context records the
//   change (and schedules the store's save), didChangeValueForKey tells the observers.
// - A record made by a context belongs to it until deleted; a scratch record (no context) is
//   never saved.
// - Main thread only, like the context that holds it.

#include "QOEntityDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QOManagedObject;
class QOManagedObjectContext;

// Options of an observation: the change given to the observer holds the new value, the old value;
// Initial calls the observer once at registration.
enum QOKeyValueObservingOption { QOKeyValueObservingNew = 1, QOKeyValueObservingOld = 2, QOKeyValueObservingInitial = 4 };
inline const QString kQOKeyValueChangeNewKey = QStringLiteral("new");
inline const QString kQOKeyValueChangeOldKey = QStringLiteral("old");

// An observer of record values. Records hold observers weakly: an observer that goes away is
// never called again, even if it did not remove itself.
class QOKeyValueObserver {
public:
    QOKeyValueObserver() : m_token(std::make_shared<char>(0)) {}
    virtual ~QOKeyValueObserver() = default;
    QOKeyValueObserver(const QOKeyValueObserver &) = delete;
    QOKeyValueObserver &operator=(const QOKeyValueObserver &) = delete;

    virtual void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                        void *context) = 0;
    std::weak_ptr<void> observerToken() const { return m_token; }

private:
    std::shared_ptr<char> m_token;
};

class QOManagedObject : public std::enable_shared_from_this<QOManagedObject> {
public:
    QOManagedObject() = default;
    virtual ~QOManagedObject();
    QOManagedObject(const QOManagedObject &) = delete;
    QOManagedObject &operator=(const QOManagedObject &) = delete;

    const QOEntityDescription &entity() const { return *m_entity; }
    QOManagedObjectContext *managedObjectContext() const { return m_context; }
    // The record's row in the store (0 for a scratch record).
    qint64 objectID() const { return m_objectID; }
    bool isInserted() const;              // inserted and not yet saved
    bool isUpdated() const;               // changed since the last save
    bool hasBeenDeleted() const { return m_removed; }   // deleted from its context
    // A record the user saved under a name (a preset), as opposed to a live record.
    bool isPreset() const { return m_preset; }

    QVariant valueForKey(const QString &key) const;
    void setValue(const QVariant &value, const QString &key);
    const QHash<QString, QVariant> &primitiveValues() const { return m_values; }

    virtual void awakeFromInsert() {}
    virtual void awakeFromFetch() {}
    virtual void prepareForDeletion() {}
    virtual void willChangeValueForKey(const QString &key);
    virtual void didChangeValueForKey(const QString &key);

    // Registers an observation of `keyPath`. Removing one that is not registered does nothing.
    virtual void addObserver(QOKeyValueObserver *observer, const QString &keyPath, int options = 0,
                             void *context = nullptr);
    virtual void removeObserver(QOKeyValueObserver *observer, const QString &keyPath);
    int observationCount(const QString &keyPath) const;

protected:
    void setPreset(bool preset);

private:
    friend class QOManagedObjectContext;
    struct Observation {
        QOKeyValueObserver *observer;
        std::weak_ptr<void> token;
        int options;
        void *context;
    };
    const QOAttributeDescription &attributeOrRaise(const QString &key, const char *method) const;

    const QOEntityDescription *m_entity = nullptr;
    QOManagedObjectContext *m_context = nullptr;
    qint64 m_objectID = 0;
    bool m_preset = false;
    bool m_removed = false;
    bool m_awakingFromFetch = false;
    QHash<QString, QVariant> m_values;
    QHash<QString, QList<Observation>> m_observations;
    QHash<QString, QVariant> m_valuesBeforeChange;
};
