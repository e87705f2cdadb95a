#pragma once
// The model of the settings store: one entity per record class, named exactly like the class.
//
// - An entity may have a superentity; a fetch on an entity returns the records of its
//   sub-entities too ("QOSettings" is the abstract entity of every settings record).
// - Each entity declares its stored attributes with their types. Stored values are checked
//   against these types both when a record is changed and when it is read back from the store:
//   a stored value of another type is dropped (and logged), never trusted.
// - Record classes register their entity on first use (QOManagedObjectModel::entityForClass<T>()),
//   and libraries that define record classes register them when they are loaded
//   (QO_REGISTER_ENTITY), so that fetches on a superentity know every kind.
//
// A record class T declares:
//   static QString className();                         // the entity name
//   using Super = <its base record class>;              // QOManagedObject for a root entity
//   static QList<QOAttributeDescription> declaredAttributes();   // its own attributes only
//   using AbstractEntity = T;                           // optional: T is abstract (not inherited)
// and, for settings records, the class hooks defaults(), storedKeys(), restorableKeys(), observedKeys().

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QOManagedObject;

enum class QOAttributeType { Boolean, Integer, Double, String, Date, Data, Font, Color, StringArray, Array, Dictionary };

struct QOAttributeDescription {
    QString name;
    QOAttributeType type = QOAttributeType::String;

    // The value in its in-memory form (bool, qint64, double, QString, QDateTime, QByteArray, QFont,
    // QColor, QStringList, QVariantList, QVariantMap); an invalid QVariant (no value) is accepted.
    // False when the value is of another kind.
    bool coerce(const QVariant &value, QVariant *out) const;
    // The property-list form written to the store.
    QVariant encode(const QVariant &value) const;
    // A value read from the store, checked against the type; invalid with a reason when it is not
    // of this attribute's type.
    QVariant decode(const QVariant &stored, QString *error) const;
    static QString typeName(QOAttributeType type);
};

struct QOSettingsHooks {
    std::function<QVariantList()> defaults;
    std::function<QStringList()> storedKeys;
    std::function<QStringList()> restorableKeys;
    std::function<QStringList()> observedKeys;
};

class QOEntityDescription {
public:
    QString name;
    QString superentityName;       // empty for a root entity
    QStringList lineage;           // the entity, its superentity, and so on up to the root
    bool isAbstract = false;
    QList<QOAttributeDescription> attributes;   // inherited ones first
    std::function<std::shared_ptr<QOManagedObject>()> factory;
    QOSettingsHooks hooks;         // empty functions for entities that are no settings records

    const QOAttributeDescription *attribute(const QString &key) const;
    bool isKindOfEntity(const QString &entityName) const { return lineage.contains(entityName); }
};

class QOManagedObjectModel {
public:
    static QOManagedObjectModel &sharedModel();

    // The entity of that name, or nullptr when no class of that name was registered.
    const QOEntityDescription *entityNamed(const QString &name) const;
    // Registers an entity (its superentity must be registered); registering a name twice answers
    // the first registration.
    const QOEntityDescription &registerEntity(QOEntityDescription entity);

    template <class T> static const QOEntityDescription &entityForClass();

private:
    QOManagedObjectModel() = default;
    struct Private;
    Private *d = nullptr;
    template <class T> static const QOEntityDescription &registerClass();
};

template <class T>
const QOEntityDescription &QOManagedObjectModel::registerClass()
{
    QOEntityDescription e;
    e.name = T::className();
    if constexpr (!std::is_same_v<typename T::Super, QOManagedObject>) {
        const QOEntityDescription &super = entityForClass<typename T::Super>();
        e.superentityName = super.name;
        e.attributes = super.attributes;
        e.hooks = super.hooks;
    }
    e.attributes += T::declaredAttributes();
    if constexpr (requires { typename T::AbstractEntity; })
        e.isAbstract = std::is_same_v<typename T::AbstractEntity, T>;
    if constexpr (requires { T::restorableKeys(); }) {
        e.hooks.defaults = [] { return T::defaults(); };
        e.hooks.storedKeys = [] { return T::storedKeys(); };
        e.hooks.restorableKeys = [] { return T::restorableKeys(); };
        e.hooks.observedKeys = [] { return T::observedKeys(); };
    }
    if (!e.isAbstract)
        e.factory = [] { return std::static_pointer_cast<QOManagedObject>(std::make_shared<T>()); };
    return sharedModel().registerEntity(std::move(e));
}

template <class T>
const QOEntityDescription &QOManagedObjectModel::entityForClass()
{
    static const QOEntityDescription &entity = registerClass<T>();
    return entity;
}

// Registers a record class when its library is loaded.
#define QO_REGISTER_ENTITY(Class) \
    namespace { [[maybe_unused]] const QOEntityDescription &qo_registered_##Class = QOManagedObjectModel::entityForClass<Class>(); }
