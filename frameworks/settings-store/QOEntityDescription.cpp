/*
 * Checks and converts attribute values on their way into and out of the settings store, and keeps
 * the table of registered entities. A value set on a record passes through coerce, which brings it
 * to one in-memory type per attribute; encode then gives the form to be stored, and decode checks
 * a stored value on the way back. The entity table is one process-wide object behind a mutex. A
 * superentity has to be registered before its sub-entities, because each lineage is built from the
 * parent's finished one.
 */
#include "QOEntityDescription.h"

#include "QOValueArchive.h"
#include "ZKException.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <map>
#include <mutex>

namespace {
// Bool is left out on purpose of the check: callers that also take a bool test for it themselves,
// and decode relies on the two staying apart.
bool isInteger(int id)
{
    switch (id) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Short: case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// A value that a property list can hold (what arrays and dictionaries may contain).
bool isPropertyListValue(const QVariant &v)
{
    const int id = v.metaType().id();
    if (isInteger(id) || id == QMetaType::Bool || id == QMetaType::Double || id == QMetaType::Float
        || id == QMetaType::QString || id == QMetaType::QByteArray || id == QMetaType::QDateTime
        || id == QMetaType::QStringList)
        return true;
    // Containers are checked recursively, so one unsuitable value at any depth refuses the whole
    // container. An empty container passes.
    if (id == QMetaType::QVariantList) {
        const QVariantList l = v.toList();
        return std::all_of(l.cbegin(), l.cend(), isPropertyListValue);
    }
    if (id == QMetaType::QVariantMap) {
        const QVariantMap m = v.toMap();
        return std::all_of(m.cbegin(), m.cend(), isPropertyListValue);
    }
    // An invalid QVariant also ends here, so a list with an empty element is refused although an
    // empty attribute value is accepted.
    return false;
}

bool isStringList(const QVariant &v)
{
    const int id = v.metaType().id();
    if (id == QMetaType::QStringList)
        return true;
    if (id != QMetaType::QVariantList)
        return false;
    // A generic list counts only when each element is already a QString: ["a", "b"] passes, ["a",
    // 1] does not, and an empty list does.
    const QVariantList l = v.toList();
    return std::all_of(l.cbegin(), l.cend(), [](const QVariant &x) { return x.metaType().id() == QMetaType::QString; });
}
} // namespace

QString QOAttributeDescription::typeName(QOAttributeType type)
{
    switch (type) {
    case QOAttributeType::Boolean: return QStringLiteral("boolean");
    case QOAttributeType::Integer: return QStringLiteral("integer");
    case QOAttributeType::Double: return QStringLiteral("double");
    case QOAttributeType::String: return QStringLiteral("string");
    case QOAttributeType::Date: return QStringLiteral("date");
    case QOAttributeType::Data: return QStringLiteral("data");
    case QOAttributeType::Font: return QStringLiteral("font");
    case QOAttributeType::Color: return QStringLiteral("colour");
    case QOAttributeType::StringArray: return QStringLiteral("array of strings");
    case QOAttributeType::Array: return QStringLiteral("array");
    case QOAttributeType::Dictionary: return QStringLiteral("dictionary");
    }
    return {};
}

// Writes *out only when it answers true; after a refusal the caller's variable still holds its
// former value.
bool QOAttributeDescription::coerce(const QVariant &value, QVariant *out) const
{
    if (!value.isValid()) {
        *out = QVariant();
        return true;
    }
    const int id = value.metaType().id();
    switch (type) {
    case QOAttributeType::Boolean:
        // Integers are taken as truth values: 0 becomes false, 2 becomes true.
        if (id == QMetaType::Bool || isInteger(id)) {
            *out = value.toBool();
            return true;
        }
        return false;
    case QOAttributeType::Integer:
        // A bool becomes 0 or 1. Floating-point values are refused, so 2.5 is never silently
        // rounded.
        if (isInteger(id) || id == QMetaType::Bool) {
            *out = value.toLongLong();
            return true;
        }
        return false;
    case QOAttributeType::Double:
        if (id == QMetaType::Double || id == QMetaType::Float || isInteger(id)) {
            *out = value.toDouble();
            return true;
        }
        return false;
    case QOAttributeType::String:
        if (id != QMetaType::QString)
            return false;
        *out = value;
        return true;
    case QOAttributeType::Date:
        if (id != QMetaType::QDateTime)
            return false;
        *out = value;
        return true;
    case QOAttributeType::Data:
        if (id != QMetaType::QByteArray)
            return false;
        *out = value;
        return true;
    case QOAttributeType::Font:
        if (id != QMetaType::QFont)
            return false;
        *out = value;
        return true;
    case QOAttributeType::Color:
        if (id != QMetaType::QColor)
            return false;
        *out = value;
        return true;
    case QOAttributeType::StringArray:
        if (!isStringList(value))
            return false;
        *out = value.toStringList();
        return true;
    case QOAttributeType::Array:
        // A QStringList is accepted but turned into a QVariantList, the only list type decode
        // takes for this attribute type.
        if ((id != QMetaType::QVariantList && id != QMetaType::QStringList) || !isPropertyListValue(value))
            return false;
        *out = value.toList();
        return true;
    case QOAttributeType::Dictionary:
        if (id != QMetaType::QVariantMap || !isPropertyListValue(value))
            return false;
        *out = value;
        return true;
    }
    return false;
}

// Only fonts and colours need archiving; the other types are stored in the form coerce gave them.
QVariant QOAttributeDescription::encode(const QVariant &value) const
{
    if (!value.isValid())
        return {};
    switch (type) {
    case QOAttributeType::Font:
        return QOValueArchive::archiveFont(value.value<QFont>());
    case QOAttributeType::Color:
        return QOValueArchive::archiveColor(value.value<QColor>());
    default:
        return value;
    }
}

// Stricter than coerce: a stored integer is no Boolean and a stored bool is no Integer, since
// coerce has already settled the type before a value is written.
QVariant QOAttributeDescription::decode(const QVariant &stored, QString *error) const
{
    const int id = stored.metaType().id();
    auto refuse = [&] {
        if (error)
            *error = QStringLiteral("\"%1\": expected %2, found %3").arg(name, typeName(type),
                                                                        QString::fromLatin1(stored.typeName()));
        return QVariant();
    };
    switch (type) {
    case QOAttributeType::Boolean:
        return id == QMetaType::Bool ? stored : refuse();
    case QOAttributeType::Integer:
        return isInteger(id) ? QVariant(stored.toLongLong()) : refuse();
    case QOAttributeType::Double:
        // A stored whole number is accepted and widened, so 3 reads back as 3.0.
        return id == QMetaType::Double || isInteger(id) ? QVariant(stored.toDouble()) : refuse();
    case QOAttributeType::String:
        return id == QMetaType::QString ? stored : refuse();
    case QOAttributeType::Date:
        return id == QMetaType::QDateTime ? stored : refuse();
    case QOAttributeType::Data:
        return id == QMetaType::QByteArray ? stored : refuse();
    case QOAttributeType::Font: {
        QString why;
        if (auto f = QOValueArchive::unarchiveFont(stored, &why))
            return *f;
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(name, why);
        return {};
    }
    case QOAttributeType::Color: {
        QString why;
        if (auto c = QOValueArchive::unarchiveColor(stored, &why))
            return *c;
        if (error)
            *error = QStringLiteral("\"%1\": %2").arg(name, why);
        return {};
    }
    case QOAttributeType::StringArray:
        return isStringList(stored) ? QVariant(stored.toStringList()) : refuse();
    case QOAttributeType::Array:
        return id == QMetaType::QVariantList ? stored : refuse();
    case QOAttributeType::Dictionary:
        return id == QMetaType::QVariantMap ? stored : refuse();
    }
    return refuse();
}

// The first match wins, and inherited attributes come first in the list. The pointer refers into
// the list, so it holds only while the list is unchanged.
const QOAttributeDescription *QOEntityDescription::attribute(const QString &key) const
{
    for (const QOAttributeDescription &a : attributes) {
        if (a.name == key)
            return &a;
    }
    return nullptr;
}

// Descriptions are held by pointer so that their addresses stay fixed while the map grows; callers
// keep references to them after the lock is released.
struct QOManagedObjectModel::Private {
    mutable std::mutex mutex;
    std::map<QString, std::unique_ptr<QOEntityDescription>> entities;
};

QOManagedObjectModel &QOManagedObjectModel::sharedModel()
{
    // Never destroyed, so entities can be registered while libraries load and looked up during
    // static destruction. The initialiser runs once, even with several threads calling.
    static QOManagedObjectModel *model = [] {
        auto *m = new QOManagedObjectModel;
        m->d = new Private;
        return m;
    }();
    return *model;
}

const QOEntityDescription *QOManagedObjectModel::entityNamed(const QString &name) const
{
    std::lock_guard lock(d->mutex);
    const auto it = d->entities.find(name);
    return it == d->entities.end() ? nullptr : it->second.get();
}

const QOEntityDescription &QOManagedObjectModel::registerEntity(QOEntityDescription entity)
{
    std::lock_guard lock(d->mutex);
    // The first registration stays and the new description is dropped, which keeps references
    // handed out earlier valid.
    if (const auto it = d->entities.find(entity.name); it != d->entities.end())
        return *it->second;
    // Any lineage the caller set is replaced. A root "A" gets [A]; "B" under it gets [B, A], which
    // is what isKindOfEntity searches.
    entity.lineage = QStringList{entity.name};
    if (!entity.superentityName.isEmpty()) {
        const auto super = d->entities.find(entity.superentityName);
        // Raised before the map is touched, so a failed registration leaves no empty slot behind.
        if (super == d->entities.end())
            ZKException::raise(QStringLiteral("NSInvalidArgumentException"),
                               QStringLiteral("The superentity \"%1\" of \"%2\" is not registered.")
                                   .arg(entity.superentityName, entity.name));
        entity.lineage += super->second->lineage;
    }
    // The slot is looked up in its own statement because the next one moves entity, and its name
    // with it.
    auto &slot = d->entities[entity.name];
    slot = std::make_unique<QOEntityDescription>(std::move(entity));
    return *slot;
}
