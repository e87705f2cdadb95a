/*
 * Keeps the table of nearby receivers in step with what Avahi reports, on behalf of any number of
 * views that call start() and stop(). The client callback creates the service browser once the
 * daemon answers; the browser callback files each name in m_pending and starts a resolver; the
 * resolver's answer hands addresses and pin to the service object; its didDiscover signal moves
 * the entry to m_resolved, which is what services() lists. A name sits in one of the two tables at
 * a time. The Avahi client owns its browser and resolvers, so their pointers have to be dropped
 * whenever the client is freed.
 */
#include "QOAirDropBrowser.h"

#include "QOAirDropService.h"
#include "QOAvahiPoll.h"

#include <QDebug>
#include <QNetworkInterface>
#include <QtEndian>

#include <cstring>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/error.h>

namespace {

// Avahi gives an IPv4 address in network byte order while QHostAddress takes a host-order number:
// the bytes 192, 168, 1, 5 become 0xC0A80105. IPv6 bytes are copied in the order they come. For
// another protocol the address stays null.
QOAirDropAddress addressOf(const AvahiAddress *a, AvahiIfIndex interface, uint16_t port)
{
    QOAirDropAddress out;
    out.port = port;
    if (a->proto == AVAHI_PROTO_INET) {
        out.address = QHostAddress(qFromBigEndian<quint32>(&a->data.ipv4.address));
    } else if (a->proto == AVAHI_PROTO_INET6) {
        Q_IPV6ADDR bytes;
        std::memcpy(bytes.c, a->data.ipv6.address, 16);
        out.address = QHostAddress(bytes);
        // A link-local address means nothing without the interface it was seen on.
        if (out.address.isLinkLocal() && interface > 0)
            out.address.setScopeId(QString::number(interface));
    }
    return out;
}

void resolverCallback(AvahiServiceResolver *resolver, AvahiIfIndex interface, AvahiProtocol, AvahiResolverEvent event,
                      const char *name, const char *, const char *, const char *, const AvahiAddress *address, uint16_t port,
                      AvahiStringList *txt, AvahiLookupResultFlags, void *userdata)
{
    auto *browser = static_cast<QOAirDropBrowser *>(userdata);
    const QString serviceName = QString::fromUtf8(name);
    // A failure is passed on as an empty address list, so that resolvedService() can release the
    // resolver in this case too. The error text is fetched first, because it is reached through
    // that resolver.
    if (event != AVAHI_RESOLVER_FOUND || !address) {
        qWarning().noquote() << QStringLiteral("Nearby Sharing receiver %1 failed resolving: %2")
                                    .arg(serviceName, QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_service_resolver_get_client(resolver)))));
        browser->resolvedService(serviceName, {}, {});
        return;
    }
    // TXT records are length-counted and may hold zero bytes, so each is copied with its size and
    // not as a C string.
    QList<QByteArray> records;
    for (AvahiStringList *l = txt; l; l = avahi_string_list_get_next(l))
        records << QByteArray(reinterpret_cast<const char *>(avahi_string_list_get_text(l)), int(avahi_string_list_get_size(l)));
    browser->resolvedService(serviceName, {addressOf(address, interface, port)}, records);
}

void browserCallback(AvahiServiceBrowser *b, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event, const char *name,
                     const char *, const char *domain, AvahiLookupResultFlags flags, void *userdata)
{
    auto *browser = static_cast<QOAirDropBrowser *>(userdata);
    switch (event) {
    case AVAHI_BROWSER_NEW:
        browser->foundService(QString::fromUtf8(name), interface, protocol, QString::fromUtf8(domain), flags & AVAHI_LOOKUP_RESULT_OUR_OWN);
        break;
    case AVAHI_BROWSER_REMOVE:
        browser->removedService(QString::fromUtf8(name), interface, protocol);
        break;
    case AVAHI_BROWSER_FAILURE:
        qWarning().noquote() << QStringLiteral("An error searching Nearby Sharing receivers: %1").arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(avahi_service_browser_get_client(b)))));
        break;
    // The remaining events mark the end of the cached or the first batch of results. The tables
    // grow with each single event, so nothing waits for them.
    default:
        break;
    }
}

} // namespace

QOAirDropBrowser &QOAirDropBrowser::sharedBrowser()
{
    static auto *browser = new QOAirDropBrowser;   // lives as long as the process
    return *browser;
}

QOAirDropBrowser::QOAirDropBrowser() = default;

QOAirDropBrowser::~QOAirDropBrowser()
{
    // Runs before the members are destroyed, so the client is gone before the poll object it was
    // created with.
    stopClient();
}

void QOAirDropBrowser::start()
{
    // Only the step from 0 to 1 creates a client; further views share it.
    if (m_startCount++ == 0)
        startClient();
}

void QOAirDropBrowser::stop()
{
    // An unmatched stop is ignored. The counter is unsigned, and going below zero would wrap it to
    // a huge value that keeps browsing on.
    if (m_startCount == 0)
        return;
    if (--m_startCount == 0)
        stopClient();
}

void QOAirDropBrowser::setDaemonState(DaemonState state)
{
    if (m_daemonState == state)
        return;
    // Stored before the signal, so a slot that calls daemonState() sees the new value. Setting the
    // same state again emits nothing.
    m_daemonState = state;
    Q_EMIT daemonStateChanged(state);
}

void QOAirDropBrowser::startClient()
{
    // The poll object is made on first use and kept for later clients.
    if (!m_poll)
        m_poll = std::make_unique<QOAvahiPoll>();
    // Has to come before avahi_client_new(), which may call clientCallback() before it returns;
    // set afterwards it would overwrite the state reported there.
    setDaemonState(DaemonState::Connecting);
    int error = 0;
    // NO_FAIL: without the daemon the client waits for it instead of failing.
    m_client = avahi_client_new(m_poll->poll(), AVAHI_CLIENT_NO_FAIL, &QOAirDropBrowser::clientCallback,
                                this, &error);
    if (!m_client) {
        qWarning().noquote() << QStringLiteral("Nearby Sharing cannot reach the Avahi service: %1").arg(QString::fromUtf8(avahi_strerror(error)));
        setDaemonState(DaemonState::DaemonMissing);
    }
}

// Ends browsing but keeps the entries of both tables, so receivers already listed stay available.
// Their presence is emptied, which tells foundService() that they are leftovers to be replaced
// when they are seen again.
void QOAirDropBrowser::stopClient()
{
    // Freeing the client frees its browser and resolvers.
    if (m_client)
        avahi_client_free(m_client);
    m_client = nullptr;
    m_browser = nullptr;
    for (Found &f : m_pending) {
        f.resolver = nullptr;
        f.presence.clear();
    }
    for (Found &f : m_resolved)
        f.presence.clear();
    // With views still counted, as on a restart after a daemon failure, the state is left to the
    // caller.
    if (m_startCount == 0)
        setDaemonState(DaemonState::Stopped);
}

void QOAirDropBrowser::clientCallback(AvahiClient *client, AvahiClientState state, void *userdata)
{
    auto *self = static_cast<QOAirDropBrowser *>(userdata);
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
    case AVAHI_CLIENT_S_REGISTERING:
    case AVAHI_CLIENT_S_COLLISION:
        // All three states mean that the daemon is reachable. They differ in how far the host name
        // is registered, which does not matter for browsing.
        self->setDaemonState(DaemonState::Running);
        // One client can pass through several of these states; the check keeps it to one browser.
        // `client` is used and not m_client, which is still null when this runs inside
        // avahi_client_new().
        if (!self->m_browser) {
            self->m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, kServiceType, nullptr,
                                                        AvahiLookupFlags(0), browserCallback, self);
            if (!self->m_browser)
                qWarning().noquote() << QStringLiteral("An error searching Nearby Sharing receivers: %1")
                                            .arg(QString::fromUtf8(avahi_strerror(avahi_client_errno(client))));
        }
        break;
    case AVAHI_CLIENT_CONNECTING:
        self->setDaemonState(DaemonState::DaemonMissing);
        break;
    case AVAHI_CLIENT_FAILURE:
        // The daemon went away: what it found goes too, and a new client waits for it to come back.
        if (self->m_client == client) {
            QMetaObject::invokeMethod(self, [self] {
                // A stop() that came before this queued call has already freed the client.
                if (!self->m_client)
                    return;
                self->stopClient();
                const bool listed = !self->m_resolved.isEmpty();
                self->m_pending.clear();
                self->m_resolved.clear();
                if (listed)
                    Q_EMIT self->updated();
                if (self->m_startCount > 0)
                    self->startClient();
                // Still Connecting here means that the new client has reported nothing yet, so the
                // daemon counts as missing until it does.
                if (self->m_daemonState == DaemonState::Connecting)
                    self->setDaemonState(DaemonState::DaemonMissing);
            }, Qt::QueuedConnection);
        }
        self->setDaemonState(DaemonState::DaemonMissing);
        break;
    }
}

void QOAirDropBrowser::foundService(const QString &name, int interface, int protocol, const QString &domain, bool ownHost)
{
    if (ownHost && !m_includeOwn)
        return;
    const QPair<int, int> where(interface, protocol);
    // A name with some presence left is the same receiver seen on another path. Found on interface
    // 2 over both IPv4 and IPv6, it gets one service and one resolver but two presence entries.
    if (Found *f = m_pending.contains(name) ? &m_pending[name] : m_resolved.contains(name) ? &m_resolved[name] : nullptr) {
        if (!f->presence.isEmpty()) {
            f->presence.insert(where);
            return;
        }
    }
    // A new receiver, or one found again after browsing stopped: filed anew, replacing the old.
    const bool wasListed = m_resolved.remove(name) > 0;
    Found found;
    found.service = std::make_shared<QOAirDropService>(name);
    found.presence.insert(where);
    QOAirDropService *service = found.service.get();
    // The raw pointer serves to recognise the sender; a shared pointer held by the service's own
    // connection would keep the service alive for good.
    connect(service, &QOAirDropService::didDiscover, this, [this, service] { serviceDidDiscover(service); });
    if (m_client) {
        const QByteArray n = name.toUtf8(), d = domain.toUtf8();
        // Without a client, as when records are brought in by hand, the entry waits for a direct
        // call of resolvedService().
        found.resolver = avahi_service_resolver_new(m_client, interface, protocol, n.constData(), kServiceType, d.isEmpty() ? nullptr : d.constData(),
                                                    AVAHI_PROTO_UNSPEC, AvahiLookupFlags(0), resolverCallback, this);
    }
    m_pending.insert(name, found);
    if (wasListed)
        Q_EMIT updated();
}

void QOAirDropBrowser::removedService(const QString &name, int interface, int protocol)
{
    for (QHash<QString, Found> *table : {&m_pending, &m_resolved}) {
        auto it = table->find(name);
        if (it == table->end())
            continue;
        // Losing one path is not losing the receiver: with IPv4 and IPv6 seen, the first removal
        // leaves the entry and the second erases it.
        it->presence.remove(QPair<int, int>(interface, protocol));
        if (!it->presence.isEmpty())
            return;
        if (it->resolver)
            avahi_service_resolver_free(it->resolver);
        // Determined before the erase. A pending entry was not visible in services(), so its
        // removal is not announced.
        const bool listed = table == &m_resolved;
        table->erase(it);
        if (listed)
            Q_EMIT updated();
        return;
    }
}

void QOAirDropBrowser::resolvedService(const QString &name, const QList<QOAirDropAddress> &addresses, const QList<QByteArray> &txt)
{
    // Answers for names that are unknown or already listed are dropped.
    auto it = m_pending.find(name);
    if (it == m_pending.end())
        return;
    // The first answer is the one used.
    if (it->resolver)
        avahi_service_resolver_free(it->resolver);
    // Cleared at once, since removedService() would otherwise free it a second time.
    it->resolver = nullptr;
    // After a failure, or without a pin, the entry remains pending: it is not listed, but
    // removedService() can still find it.
    if (addresses.isEmpty())
        return;
    const QByteArray pin = pinFromTxt(txt);
    if (pin.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Nearby Sharing receiver %1 announces no key: left out").arg(name);
        return;
    }
    it->service->didResolve(addresses, pin);
}

QByteArray QOAirDropBrowser::pinFromTxt(const QList<QByteArray> &txt)
{
    // The first record with the prefix decides; if it is malformed, later ones are not tried. 32
    // bytes make ten groups of three and two bytes over, so 40 characters plus a padded group of 4
    // give the 44 checked here.
    for (const QByteArray &record : txt) {
        if (!record.startsWith("pk="))
            continue;
        const QByteArray value = record.mid(3);
        const auto decoded = QByteArray::fromBase64Encoding(value, QByteArray::AbortOnBase64DecodingErrors);
        if (value.size() == 44 && decoded && decoded.decoded.size() == 32)
            return value;
        return {};
    }
    return {};
}

void QOAirDropBrowser::serviceDidDiscover(QOAirDropService *service)
{
    auto it = m_pending.find(service->identifier());
    // The pointer is compared as well as the name, so a late answer from a replaced service cannot
    // list its successor.
    if (it == m_pending.end() || it->service.get() != service)
        return;
    // Copied before the erase, which invalidates the iterator. The copy shares the service object.
    Found found = *it;
    m_pending.erase(it);
    m_resolved.insert(service->identifier(), found);
    Q_EMIT updated();
}

QList<std::shared_ptr<QOAirDropService>> QOAirDropBrowser::services() const
{
    QList<std::shared_ptr<QOAirDropService>> out;
    for (const Found &f : m_resolved)
        out << f.service;
    return out;
}

std::shared_ptr<QOAirDropService> QOAirDropBrowser::serviceWithIdentifier(const QString &identifier) const
{
    // The order of the two lookups does not affect the result, as a name is in one table at a
    // time.
    if (auto it = m_resolved.find(identifier); it != m_resolved.end())
        return it->service;
    if (auto it = m_pending.find(identifier); it != m_pending.end())
        return it->service;
    return nullptr;
}
