/*
 * Gives settings records their shared behaviour: identifiers, defaults, comparison, named presets
 * and observers that are dropped with the record. What a class stores comes from the hooks of its
 * entity, and its restorable keys and defaults are two lists matched by position. A new record
 * gets an identifier and all defaults, while a fetched one gets only the defaults it lacks. A
 * preset is another record of the same entity, flagged as such, whose identifier is the name the
 * user chose. Lookups, creation and deletion go through the shared manager, and without one they
 * do nothing or return an empty result.
 */
#include "QOSettings.h"

#include "QOCoreDataManager.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"

#include <QUuid>


namespace {
const QString kIdentifierKey = QStringLiteral("identifier");

QVariant nth(const QVariantList &list, qsizetype i)
{
    // A class may list fewer defaults than keys; the keys at the end then have an invalid default.
    return i < list.size() ? list.at(i) : QVariant();
}
} // namespace

QList<QOAttributeDescription> QOSettings::declaredAttributes()
{
    return {{QStringLiteral("identifier"), QOAttributeType::String}};
}

bool QOSettings::identifierParsesAsUUID(const QString &identifier)
{
    // 36 characters is the plain form and 38 the form in braces. Other lengths are turned away
    // before parsing, so a preset name that merely begins like a UUID is still allowed.
    if (identifier.size() != 36 && identifier.size() != 38)
        return false;
    // QUuid answers the null UUID for text it cannot parse, so the all-zero UUID is recognised by its text.
    return !QUuid::fromString(identifier).isNull() || identifier.contains(QLatin1String("00000000-0000-0000-0000-000000000000"));
}

void QOSettings::deleteAllWithIdentifier(const QString &identifier)
{
    if (QOCoreDataManager *m = QOCoreDataManager::sharedManager())
        m->deleteObjectsWithClass(QString(), identifier);
}

std::shared_ptr<QOManagedObject> QOSettings::createWithClass(const QString &className)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    // Callers have to test for nullptr, which they get when there is no manager.
    return m ? m->createObjectWithClass(className) : nullptr;
}

std::shared_ptr<QOManagedObject> QOSettings::settingsWithClassIdentifier(const QString &className, const QString &identifier)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    return m ? m->objectWithClass(className, identifier) : nullptr;
}

std::shared_ptr<QOManagedObject> QOSettings::emptySettingsWithClass(const QString &className)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    return m ? m->shallowObjectWithClass(className) : nullptr;
}

QVariantList QOSettings::classDefaults() const
{
    return entity().hooks.defaults ? entity().hooks.defaults() : QVariantList();
}

QStringList QOSettings::classStoredKeys() const
{
    return entity().hooks.storedKeys ? entity().hooks.storedKeys() : QStringList();
}

QStringList QOSettings::classRestorableKeys() const
{
    return entity().hooks.restorableKeys ? entity().hooks.restorableKeys() : QStringList();
}

QStringList QOSettings::classObservedKeys() const
{
    return entity().hooks.observedKeys ? entity().hooks.observedKeys() : QStringList();
}

void QOSettings::awakeFromInsert()
{
    QOManagedObject::awakeFromInsert();
    // The form is 36 upper-case characters without braces, which identifierParsesAsUUID
    // recognises. Preset names of that form are refused, so the two kinds of identifier stay
    // apart.
    setIdentifier(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    restoreDefaults();
}

void QOSettings::awakeFromFetch()
{
    QOManagedObject::awakeFromFetch();
    const QStringList keys = classRestorableKeys();
    const QVariantList defaults = classDefaults();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QVariant def = nth(defaults, i);
        // Only absent values are filled, so a stored false or 0 survives. A key without a default
        // stays absent.
        if (!valueForKey(keys.at(i)).isValid() && def.isValid())
            setValue(def, keys.at(i));
    }
}

void QOSettings::restoreDefaults()
{
    const QStringList keys = classRestorableKeys();
    const QVariantList defaults = classDefaults();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QVariant def = nth(defaults, i);
        // Unlike awakeFromFetch this overwrites existing values, but it leaves equal ones alone so
        // that they cause no change.
        if (def != valueForKey(keys.at(i)))
            setValue(def, keys.at(i));
    }
}

bool QOSettings::isDefault(bool) const
{
    const QStringList keys = classRestorableKeys();
    const QVariantList defaults = classDefaults();
    for (qsizetype i = 0; i < keys.size(); ++i) {
        const QVariant v = valueForKey(keys.at(i));
        // An absent value does not count as default, even where the class lists no default for the
        // key.
        if (!v.isValid() || v != nth(defaults, i))
            return false;
    }
    return true;
}

bool QOSettings::isSameAs(const QOSettings &other) const
{
    for (const QString &key : classStoredKeys()) {
        const QVariant v = valueForKey(key);
        // The keys are those of this record's class, so the answer can depend on which record is
        // asked. A key without a value here makes the records differ, even if the other lacks it
        // too.
        if (!v.isValid() || !other.entity().attribute(key) || v != other.valueForKey(key))
            return false;
    }
    return true;
}

void QOSettings::didChangeValueForKey(const QString &key)
{
    QOManagedObject::didChangeValueForKey(key);
    // The notification carries the record but not the key; a listener that needs the key registers
    // with addObserver.
    ZKNotificationCenter::defaultCenter().post(kQOSettingsChangedNotification, this);
}

void QOSettings::addObserver(QOKeyValueObserver *observer, const QString &keyPath, int options, void *context)
{
    if (!observer)
        return;
    QList<WeakObserver> &set = m_observers[keyPath];
    // Dead entries go first, because a new observer may be allocated at the address of a destroyed
    // one and would then pass for already registered.
    set.removeIf([](const WeakObserver &w) { return w.token.expired(); });
    for (const WeakObserver &w : set) {
        // A second registration for the same key path is ignored together with its options and
        // context; the first ones stay in force.
        if (w.observer == observer)
            return;
    }
    QOManagedObject::addObserver(observer, keyPath, options, context);
    set.append(WeakObserver{observer, observer->observerToken()});
}

void QOSettings::removeObserver(QOKeyValueObserver *observer, const QString &keyPath)
{
    // prepareForDeletion has already removed the live observers, so a late call from one of them
    // has nothing left to do.
    if (m_deleted)
        return;
    if (auto it = m_observers.find(keyPath); it != m_observers.end()) {
        it->removeIf([observer](const WeakObserver &w) { return w.observer == observer || w.token.expired(); });
        if (it->isEmpty())
            m_observers.erase(it);
    }
    // Removing what is not registered does nothing, so a second removal is harmless.
    QOManagedObject::removeObserver(observer, keyPath);
}

void QOSettings::prepareForDeletion()
{
    QOManagedObject::prepareForDeletion();
    // The loop runs over a copy, since removeObserver erases from m_observers as it goes.
    const auto observers = m_observers;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        for (const WeakObserver &w : it.value()) {
            // An expired token means the observer is destroyed, so its pointer must not be passed
            // on.
            if (!w.token.expired())
                removeObserver(w.observer, it.key());
        }
    }
    m_observers.clear();
    // Set last: removeObserver returns at once when the flag is set, and the loop above would
    // remove nothing.
    m_deleted = true;
}

QStringList QOSettings::savedIdentifiers() const
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return {};
    return m->customIdentifiersWithObject(*this).value_or(QStringList());
}

// Returns the reason for a refusal, or an empty string when the name will do.
QString QOSettings::presetNameRefusal(const QString &name) const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("the name is empty");
    if (identifierParsesAsUUID(name))
        return QStringLiteral("the name has the form of a record identifier");
    // Saving a preset under its own name would find this very record as the one to replace and
    // delete it while its values are still needed.
    if (name == identifier())
        return QStringLiteral("the name is this record's identifier");
    return {};
}

bool QOSettings::saveWithIdentifier(const QString &name)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return false;
    auto refuse = [&](const QString &why) {
        ZKLog("QOSettings", "saveWithIdentifier:", QStringLiteral("preset name \"%1\" refused: %2").arg(name, why));
        return false;
    };
    if (const QString why = presetNameRefusal(name); !why.isEmpty())
        return refuse(why);
    const std::shared_ptr<QOManagedObject> existing = m->objectWithClass(entity().name, name);
    if (existing) {
        if (!existing->isPreset())
            return refuse(QStringLiteral("a record that is no preset has that identifier"));
        // The old preset makes way first, as an identifier may occur only once per entity.
        m->deleteObject(existing.get());
    }
    const std::shared_ptr<QOManagedObject> created = m->createObjectWithClass(entity().name);
    auto *preset = dynamic_cast<QOSettings *>(created.get());
    if (!preset)
        return false;
    preset->setPreset(true);
    preset->setIdentifier(name);
    // Only restorable keys are copied. A pane's preset therefore holds its height but not its
    // bundle identifier.
    for (const QString &key : classRestorableKeys())
        preset->setValue(valueForKey(key), key);
    return true;
}

void QOSettings::restoreWithIdentifier(const QString &name)
{
    // A null name asks for the defaults; an unknown name changes nothing.
    if (name.isNull()) {
        restoreDefaults();
        return;
    }
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return;
    const auto found = std::dynamic_pointer_cast<QOSettings>(m->objectWithClass(entity().name, name));
    if (!found)
        return;
    // The keys come from the class of the record found, so those that this record's entity does
    // not declare are passed over.
    for (const QString &key : found->classRestorableKeys()) {
        if (!entity().attribute(key))
            continue;
        const QVariant v = found->valueForKey(key);
        if (v != valueForKey(key))
            setValue(v, key);
    }
}

bool QOSettings::renameWithIdentifier(const QString &from, const QString &to)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return false;
    auto refuse = [&](const QString &why) {
        ZKLog("QOSettings", "renameWithIdentifier:", QStringLiteral("preset \"%1\" not renamed \"%2\": %3").arg(from, to, why));
        return false;
    };
    if (const QString why = presetNameRefusal(to); !why.isEmpty())
        return refuse(why);
    const auto found = std::dynamic_pointer_cast<QOSettings>(m->objectWithClass(entity().name, from));
    if (!found || !found->isPreset())
        return refuse(QStringLiteral("there is no such preset"));
    // Tested before the search for a taken name, which would find the preset itself and refuse.
    if (from == to)
        return true;
    if (m->objectWithClass(entity().name, to))
        return refuse(QStringLiteral("the name is taken"));
    found->setIdentifier(to);
    return true;
}

void QOSettings::deleteWithIdentifier(const QString &name)
{
    if (QOCoreDataManager *m = QOCoreDataManager::sharedManager())
        m->deleteObjectsWithClass(entity().name, name);
}

void QOSettings::deleteWithIdentifiers(const QStringList &names)
{
    if (QOCoreDataManager *m = QOCoreDataManager::sharedManager())
        m->deleteObjectsWithClassIdentifiers(entity().name, names);
}

void QOSettings::deleteSettings()
{
    if (QOCoreDataManager *m = QOCoreDataManager::sharedManager())
        m->deleteObjectsWithClass(QString(), identifier());
}

// Known to the store as soon as the library is loaded (after the constants above exist).
QO_REGISTER_ENTITY(QOSettings)
