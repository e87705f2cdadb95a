/*
 * Connects a model's setters to its observers through the default notification centre, and its
 * encoder to the user defaults.
 */
#include "ZKModelObject.h"

ZKModelObject::~ZKModelObject() = default;

ZKKeyedArchiver ZKModelObject::archive() const
{
    ZKKeyedArchiver coder(className());
    encodeWithCoder(coder);
    return coder;
}

void ZKModelObject::addObserver(const void *observer, Handler handler)
{
    // Assigning to the observer's slot is what replaces an earlier registration.
    m_observers[observer] = ZKNotificationCenter::defaultCenter().addObserver(notificationName(), this, std::move(handler));
}

void ZKModelObject::removeObserver(const void *observer)
{
    m_observers.erase(observer);
}

void ZKModelObject::saveToUserDefaults(const QString &key, ZKUserDefaults &defaults) const
{
    defaults.setObject(key, archive().archive());
}

void ZKModelObject::didChangeValueForKey(const QString &keyPath)
{
    // A key path missing from keyPaths() is dropped silently, so a new property must be listed
    // there to be reported.
    if (m_notificationsDisabled || m_observers.empty() || !keyPaths().contains(keyPath))
        return;
    ZKNotificationCenter::defaultCenter().post(notificationName(), this, QVariantMap{{kZKChangedKeys, QStringList{keyPath}}});
}
