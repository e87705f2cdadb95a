/*
 * Admits a D-Bus caller only when the uid behind its bus name equals this process's real uid, and
 * itself sends the refusal otherwise.
 */
#include "OmbrixBusAccess.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <unistd.h>

namespace {
OmbrixBusAccess::UidLookup &uidLookup()
{
    static OmbrixBusAccess::UidLookup lookup;
    return lookup;
}

std::optional<uint> daemonUid(const QDBusConnection &bus, const QString &sender)
{
    // A connection that is not attached to a bus daemon has no interface to ask.
    if (!bus.interface())
        return std::nullopt;
    const QDBusReply<uint> reply = bus.interface()->serviceUid(sender);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value();
}
} // namespace

void OmbrixBusAccess::setUidLookupForTesting(UidLookup lookup)
{
    uidLookup() = std::move(lookup);
}

bool OmbrixBusAccess::allowSender(const QDBusConnection &bus, const QDBusMessage &message)
{
    // A lookup set for testing replaces the daemon's answer entirely; setting an empty function
    // brings the daemon back.
    const std::optional<uint> uid = uidLookup() ? uidLookup()(bus, message.service()) : daemonUid(bus, message.service());
    // An unknown uid is refused just like a foreign one.
    if (uid && *uid == ::getuid())
        return true;
    message.setDelayedReply(true);
    bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"),
                                      QStringLiteral("Only processes of the user who runs Ombrix may call it.")));
    return false;
}
