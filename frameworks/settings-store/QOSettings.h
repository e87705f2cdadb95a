#pragma once
// The base of every settings record: a window's shelves, a module pane, each module's options,
// the terminal's options, and the presets the user saved under a name.
//
// A subclass declares its attributes and answers four class hooks (static members):
//   defaults()        default values, parallel to restorableKeys()
//   storedKeys()      the keys that decide whether two records hold the same settings
//   restorableKeys()  the keys that defaults, presets and restoring act on
//   observedKeys()    the keys whose changes the record's user follows
// and derives from QOSettingsClass<Subclass> (which gives it the class methods create(),
// settingsWithIdentifier(), emptySettings(), objectDescription()). Its entity is a sub-entity of
// "QOSettings" named like the class; QO_REGISTER_ENTITY(Subclass) in its source file makes it
// known when its library loads. Overrides of awakeFromInsert, awakeFromFetch and restoreDefaults
// call the base first.
//
// Every change of a key posts "QOSettingsChanged" (object: the record) on the default centre.
// When the store failed to start, the class methods answer nullptr or do nothing.
// Main thread only.

#include "QOManagedObject.h"

#include <QSet>
#include <QStringList>
#include <QVariantList>

inline const QString kQOSettingsChangedNotification = QStringLiteral("QOSettingsChanged");

class QOSettings : public QOManagedObject {
public:
    using Super = QOManagedObject;
    using AbstractEntity = QOSettings;
    static QString className() { return QStringLiteral("QOSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();

    // The class hooks of the base: all empty.
    static QVariantList defaults() { return {}; }
    static QStringList storedKeys() { return {}; }
    static QStringList restorableKeys() { return {}; }
    static QStringList observedKeys() { return {}; }

    // Deletes every settings record, of any kind, with that identifier.
    static void deleteAllWithIdentifier(const QString &identifier);
    // True for a string in the form of a UUID (how live records are named); such strings are no preset names.
    static bool identifierParsesAsUUID(const QString &identifier);

    QString identifier() const { return valueForKey(QStringLiteral("identifier")).toString(); }
    void setIdentifier(const QString &identifier) { setValue(identifier, QStringLiteral("identifier")); }
    // Set once the record is being deleted; observer removal is skipped from then on.
    bool isDeleted() const { return m_deleted; }

    // The hooks of this record's class.
    QVariantList classDefaults() const;
    QStringList classStoredKeys() const;
    QStringList classRestorableKeys() const;
    QStringList classObservedKeys() const;

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void prepareForDeletion() override;
    void didChangeValueForKey(const QString &key) override;
    // Registers an observer at most once per key path.
    void addObserver(QOKeyValueObserver *observer, const QString &keyPath, int options = 0, void *context = nullptr) override;
    void removeObserver(QOKeyValueObserver *observer, const QString &keyPath) override;

    virtual void restoreDefaults();
    // `inInfoHost` tells subclasses whether the pane sits in an info or inspector host; the base ignores it.
    virtual bool isDefault(bool inInfoHost) const;
    virtual bool isSameAs(const QOSettings &other) const;

    // The preset names of this record's kind; the one equal to this record ends in "_QOSelectedSettings".
    QStringList savedIdentifiers() const;
    // Saves the restorable values as the preset `name`, replacing an earlier preset of that name.
    // Refused (false, logged) for an empty name, a name in the form of a UUID, and the identifier
    // of a live record (this one included): a preset never replaces a live record.
    bool saveWithIdentifier(const QString &name);
    // Copies the preset's values into this record; a null name restores the defaults.
    void restoreWithIdentifier(const QString &name);
    // Gives the preset `from` of this record's kind the name `to`, its values unchanged. Refused
    // (false, logged) when there is no such preset, and for a name saveWithIdentifier refuses or
    // one already taken by any record of this kind.
    bool renameWithIdentifier(const QString &from, const QString &to);
    // Deletes the presets of this record's kind with that name (names).
    void deleteWithIdentifier(const QString &name);
    void deleteWithIdentifiers(const QStringList &names);
    // Deletes every settings record, of any kind, whose identifier is this record's.
    void deleteSettings();

protected:
    static std::shared_ptr<QOManagedObject> createWithClass(const QString &className);
    static std::shared_ptr<QOManagedObject> settingsWithClassIdentifier(const QString &className, const QString &identifier);
    static std::shared_ptr<QOManagedObject> emptySettingsWithClass(const QString &className);

private:
    // Why a preset may not take the name (empty when it may).
    QString presetNameRefusal(const QString &name) const;
    struct WeakObserver {
        QOKeyValueObserver *observer;
        std::weak_ptr<void> token;
    };
    QHash<QString, QList<WeakObserver>> m_observers;
    bool m_deleted = false;
};

// The class methods of a settings class, answered for the class itself.
template <class Derived, class Base = QOSettings>
class QOSettingsClass : public Base {
public:
    using Super = Base;

    static std::shared_ptr<Derived> create()
    {
        return std::dynamic_pointer_cast<Derived>(QOSettings::createWithClass(objectDescription()->name));
    }
    static std::shared_ptr<Derived> settingsWithIdentifier(const QString &identifier)
    {
        return std::dynamic_pointer_cast<Derived>(QOSettings::settingsWithClassIdentifier(objectDescription()->name, identifier));
    }
    static std::shared_ptr<Derived> emptySettings()
    {
        return std::dynamic_pointer_cast<Derived>(QOSettings::emptySettingsWithClass(objectDescription()->name));
    }
    static const QOEntityDescription *objectDescription() { return &QOManagedObjectModel::entityForClass<Derived>(); }
};
