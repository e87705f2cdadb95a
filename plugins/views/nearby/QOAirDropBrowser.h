#pragma once
// The one place of the process that looks for nearby receivers: while at least one nearby-sharing
// view is on screen (counted start and stop) it browses DNS-SD for "_ombrix-share._tcp" through
// the Avahi daemon (avahi-client on the main thread's event loop). Ombrix announces nothing.
//
// Each found service becomes a receiver (QOAirDropService) which is resolved here; a receiver that
// announces no key pin ("pk=", base64 of the SHA-256 of its public key) is never listed, since it
// could not be checked. Once a resolved receiver has answered Discover it is listed, and updated()
// is emitted; so it is when one goes. Services of our own host are left out. A service is seen once
// per interface and protocol; it goes when the last of those goes.
//
// Without the daemon (or the system bus) the state is DaemonMissing; the client keeps waiting for
// the daemon and the browser starts when it comes. Main thread.

#include "QOAirDropConnenction.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

#include <avahi-client/client.h>

struct AvahiServiceBrowser;
struct AvahiServiceResolver;
class QOAvahiPoll;
class QOAirDropService;

class QOAirDropBrowser : public QObject {
    Q_OBJECT
public:
    static inline const char *const kServiceType = "_ombrix-share._tcp";
    enum class DaemonState { Stopped, Connecting, Running, DaemonMissing };

    static QOAirDropBrowser &sharedBrowser();
    ~QOAirDropBrowser() override;

    void start();
    void stop();
    quint64 startCount() const { return m_startCount; }
    DaemonState daemonState() const { return m_daemonState; }

    // The listed receivers, in no defined order.
    QList<std::shared_ptr<QOAirDropService>> services() const;
    // Found and not yet listed (resolving, asking Discover, or never answering).
    QStringList pendingIdentifiers() const { return m_pending.keys(); }
    // The receiver filed under that name, listed or not; null for none.
    std::shared_ptr<QOAirDropService> serviceWithIdentifier(const QString &identifier) const;

    // What DNS-SD reports, also for tests that bring their own records. `ownHost`: the service
    // is one of this machine's.
    void foundService(const QString &name, int interface, int protocol, const QString &domain, bool ownHost);
    void removedService(const QString &name, int interface, int protocol);
    void resolvedService(const QString &name, const QList<QOAirDropAddress> &addresses, const QList<QByteArray> &txt);
    // The pin announced in a TXT record list: the 44-character base64 text of 32 bytes after "pk=";
    // empty when absent or malformed.
    static QByteArray pinFromTxt(const QList<QByteArray> &txt);

    // Tests that run their receiver on this machine list it all the same.
    void setIncludesOwnServices(bool include) { m_includeOwn = include; }

Q_SIGNALS:
    void updated();
    void daemonStateChanged(QOAirDropBrowser::DaemonState state);

private:
    QOAirDropBrowser();
    void startClient();
    void stopClient();
    void setDaemonState(DaemonState state);
    void serviceDidDiscover(QOAirDropService *service);
    static void clientCallback(AvahiClient *client, AvahiClientState state, void *userdata);

    struct Found {
        std::shared_ptr<QOAirDropService> service;
        QSet<QPair<int, int>> presence;   // interface, protocol
        AvahiServiceResolver *resolver = nullptr;
    };

    quint64 m_startCount = 0;
    DaemonState m_daemonState = DaemonState::Stopped;
    bool m_includeOwn = false;
    std::unique_ptr<QOAvahiPoll> m_poll;
    AvahiClient *m_client = nullptr;
    AvahiServiceBrowser *m_browser = nullptr;
    QHash<QString, Found> m_pending;
    QHash<QString, Found> m_resolved;
};
