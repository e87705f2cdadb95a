/*
 * Answers the standard D-Bus property calls for the object this adaptor hangs on, by walking the
 * Qt meta-objects of its sibling adaptors. Get, GetAll and Set share one path: the sender is
 * checked, adaptors() picks the siblings by interface name, and forEachProperty visits their
 * properties. Failures found here go out through refuse(), which marks the message as having a
 * delayed reply; Get and Set read that mark to learn whether an answer has already been sent.
 */
#include "OmbrixBusProperties.h"

#include "OmbrixBusAccess.h"

#include <QMetaClassInfo>
#include <QMetaProperty>

namespace {
const QString kUnknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
const QString kUnknownProperty = QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty");
const QString kPropertyReadOnly = QStringLiteral("org.freedesktop.DBus.Error.PropertyReadOnly");

QString interfaceOf(const QDBusAbstractAdaptor *adaptor)
{
    const QMetaObject *meta = adaptor->metaObject();
    // An adaptor without this class info yields an empty string, so only a call that names no
    // interface can match it.
    const int index = meta->indexOfClassInfo("D-Bus Interface");
    return index >= 0 ? QString::fromLatin1(meta->classInfo(index).value()) : QString();
}

// The adaptor's own properties (not those of its base classes), by name.
template <typename Each>
void forEachProperty(const QDBusAbstractAdaptor *adaptor, Each each)
{
    const QMetaObject *meta = adaptor->metaObject();
    for (int i = QDBusAbstractAdaptor::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // A property that is not scriptable counts as absent: Get answers UnknownProperty for it
        // and GetAll leaves it out.
        if (property.isReadable() && property.isScriptable())
            each(property);
    }
}
} // namespace

OmbrixBusProperties::OmbrixBusProperties(const QDBusConnection &bus, QObject *object)
    : QDBusAbstractAdaptor(object), m_bus(bus)
{
}

void OmbrixBusProperties::refuse(const QDBusMessage &message, const QString &name, const QString &text) const
{
    // Without this mark Qt would also send the slot's own return value, a second reply to the same
    // call.
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(name, text));
}

QList<QDBusAbstractAdaptor *> OmbrixBusProperties::adaptors(const QString &interfaceName, const QDBusMessage &message) const
{
    QList<QDBusAbstractAdaptor *> found;
    for (QDBusAbstractAdaptor *adaptor : parent()->findChildren<QDBusAbstractAdaptor *>(Qt::FindDirectChildrenOnly))
        if (adaptor != this && (interfaceName.isEmpty() || interfaceOf(adaptor) == interfaceName))
            found << adaptor;
    if (found.isEmpty())
        refuse(message, kUnknownInterface, QStringLiteral("No such interface \"%1\"").arg(interfaceName));
    return found;
}

QDBusVariant OmbrixBusProperties::Get(const QString &interfaceName, const QString &propertyName, const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return {};
    const QByteArray name = propertyName.toUtf8();
    for (QDBusAbstractAdaptor *adaptor : adaptors(interfaceName, message)) {
        QVariant value;
        bool has = false;
        forEachProperty(adaptor, [&](const QMetaProperty &property) {
            // The walk cannot be stopped early, so `has` keeps the first match and prevents
            // further reads. With an empty interface name the first adaptor in child order that
            // has the property wins.
            if (!has && name == property.name()) {
                has = true;
                value = property.read(adaptor);
            }
        });
        if (has)
            return QDBusVariant(value);
    }
    // If adaptors() found nothing, it has already replied UnknownInterface and the mark is set.
    if (!message.isDelayedReply())
        refuse(message, kUnknownProperty, QStringLiteral("No such property \"%1\"").arg(propertyName));
    return {};
}

QVariantMap OmbrixBusProperties::GetAll(const QString &interfaceName, const QDBusMessage &message)
{
    QVariantMap all;
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return all;
    // A known interface without properties gives an empty map, not an error.
    for (QDBusAbstractAdaptor *adaptor : adaptors(interfaceName, message))
        forEachProperty(adaptor, [&](const QMetaProperty &property) {
            all.insert(QString::fromLatin1(property.name()), property.read(adaptor));
        });
    return all;
}

void OmbrixBusProperties::Set(const QString &interfaceName, const QString &propertyName, const QDBusVariant &,
                              const QDBusMessage &message)
{
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return;
    const QByteArray name = propertyName.toUtf8();
    bool has = false;
    for (QDBusAbstractAdaptor *adaptor : adaptors(interfaceName, message))
        forEachProperty(adaptor, [&](const QMetaProperty &property) { has = has || name == property.name(); });
    // `has` is also false after an UnknownInterface reply, which must not be followed by
    // UnknownProperty.
    if (message.isDelayedReply())
        return;
    if (has)
        refuse(message, kPropertyReadOnly, QStringLiteral("Property \"%1\" is read-only").arg(propertyName));
    else
        refuse(message, kUnknownProperty, QStringLiteral("No such property \"%1\"").arg(propertyName));
}
