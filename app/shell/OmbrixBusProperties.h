#pragma once
// org.freedesktop.DBus.Properties of an object whose interfaces check their callers.
//
// The bus library answers Get, GetAll and Set itself without telling the object who asked, so a
// property would be readable by any process on the bus while the object's methods refuse callers
// of another user. Put on such an object (as an adaptor beside its interfaces' adaptors), this one
// serves the Properties interface in their place: the caller is checked first
// (OmbrixBusAccess::allowSender, AccessDenied for another user), then the properties of the
// object's other adaptors are read under their own names and values. The properties are read-only:
// Set answers PropertyReadOnly, or UnknownProperty for a name no interface has. Main thread.

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

class OmbrixBusProperties : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.DBus.Properties")
    // The bus library lists the standard interface in every introspection itself.
    Q_CLASSINFO("D-Bus Introspection", "")
public:
    // `object` is the registered object whose adaptors' properties are served; `bus` the
    // connection it is registered on.
    OmbrixBusProperties(const QDBusConnection &bus, QObject *object);

public Q_SLOTS:
    QDBusVariant Get(const QString &interfaceName, const QString &propertyName, const QDBusMessage &message);
    QVariantMap GetAll(const QString &interfaceName, const QDBusMessage &message);
    void Set(const QString &interfaceName, const QString &propertyName, const QDBusVariant &value,
             const QDBusMessage &message);

private:
    // The adaptors of the object's interfaces named `interfaceName` (all of them for ""); empty after
    // an UnknownInterface reply.
    QList<QDBusAbstractAdaptor *> adaptors(const QString &interfaceName, const QDBusMessage &message) const;
    void refuse(const QDBusMessage &message, const QString &name, const QString &text) const;
    QDBusConnection m_bus;
};
