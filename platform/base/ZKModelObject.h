#pragma once
// An observable model that archives itself.
//
// - Subclasses list the key paths they report in keyPaths() and call didChangeValueForKey() from
//   their setters (every set is reported, also when the value did not change, so that observers
//   and followers see each write).
// - addObserver() registers a handler for the model's change notification: notificationName(),
//   object the model, the changed key paths under kZKChangedKeys (ZKNotification::containsKey).
//   One registration per observer: adding the same observer again replaces its handler.
//   Notifications are delivered at once, on the thread of the setter (the main thread).
// - saveToUserDefaults() stores the model's keyed archive (a property-list dictionary with its class
//   name) in the user defaults under a key; loadFromUserDefaults<T>() reads it back, checking the
//   class and every type, and answers nullptr when nothing usable is stored.

#include "ZKKeyedArchive.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <unordered_map>
#include <QStringList>
#include <functional>
#include <memory>

inline const QString kZKModelObjectChangedNotification = QStringLiteral("ZKModelObjectChangedNotification");

class ZKModelObject {
public:
    using Handler = std::function<void(const ZKNotification &)>;

    ZKModelObject() = default;
    virtual ~ZKModelObject();
    ZKModelObject(const ZKModelObject &) = delete;
    ZKModelObject &operator=(const ZKModelObject &) = delete;

    virtual QStringList keyPaths() const = 0;
    virtual QString className() const = 0;
    virtual void encodeWithCoder(ZKKeyedArchiver &coder) const = 0;
    // The keyed archive of the model under its class name.
    ZKKeyedArchiver archive() const;

    QString notificationName() const { return kZKModelObjectChangedNotification; }
    void addObserver(const void *observer, Handler handler);
    void removeObserver(const void *observer);
    bool hasObserver(const void *observer) const { return m_observers.count(observer) != 0; }
    int observerCount() const { return int(m_observers.size()); }
    // While disabled, changes are made silently: no observer hears of them.
    bool notificationsDisabled() const { return m_notificationsDisabled; }
    void setNotificationsDisabled(bool disabled) { m_notificationsDisabled = disabled; }

    void saveToUserDefaults(const QString &key, ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults()) const;

    // T answers staticClassName() and fromCoder(const ZKKeyedUnarchiver &) -> std::shared_ptr<T>.
    template <class T>
    static std::shared_ptr<T> loadFromUserDefaults(const QString &key, ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults())
    {
        const QVariant stored = defaults.objectForKey(key);
        if (!stored.isValid())
            return nullptr;
        QString why;
        auto coder = ZKKeyedUnarchiver::open(stored, T::staticClassName(), &why);
        if (!coder) {
            ZKLog("ZKModelObject", "loadFromUserDefaults:", QStringLiteral("\"%1\": %2").arg(key, why));
            return nullptr;
        }
        return T::fromCoder(*coder);
    }

protected:
    void didChangeValueForKey(const QString &keyPath);

private:
    std::unordered_map<const void *, ZKObservation> m_observers;
    bool m_notificationsDisabled = false;
};
