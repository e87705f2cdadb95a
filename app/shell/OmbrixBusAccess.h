#pragma once
// Who may call Ombrix's D-Bus interfaces: only processes of our own user. Every method of the
// file-manager and scripting interfaces asks allowSender() first and answers
// "org.freedesktop.DBus.Error.AccessDenied" (sent here) when it says no. The sender's uid is
// the bus daemon's (GetConnectionUnixUser); tests replace that lookup.

#include <QDBusConnection>
#include <QDBusMessage>
#include <functional>
#include <optional>

namespace OmbrixBusAccess {

// The uid of a connection's sender, nullopt when the bus cannot tell.
using UidLookup = std::function<std::optional<uint>(const QDBusConnection &bus, const QString &sender)>;
void setUidLookupForTesting(UidLookup lookup);

// True when the message's sender runs as our uid. Otherwise replies AccessDenied to it (the
// message is marked as answered late, so the adaptor sends nothing more) and answers false.
bool allowSender(const QDBusConnection &bus, const QDBusMessage &message);

} // namespace OmbrixBusAccess
