/*
 * Posts notifications when the computer name or the network address changes, driven by two kernel
 * descriptors. Each descriptor has a socket notifier whose handler first drains it and then reads
 * the current state afresh through m_sources. That state is compared with the remembered one, so a
 * kernel notice that changed nothing visible posts nothing. The notifiers depend on the event loop
 * of the thread that called startWatching.
 */
#include "QOSystemConfigListener.h"

#include "QOUtilities.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr const char *kHostnameFile = "/proc/sys/kernel/hostname";
}

QOSystemConfigListener &QOSystemConfigListener::sharedListener()
{
    // Built by the first caller, on whose thread the notifiers then live, and never destroyed, so
    // it stays valid during program exit.
    static QOSystemConfigListener *listener = [] {
        auto *l = new QOSystemConfigListener(Sources{&QOUtilities::computerName,
                                                     [](QString *i) { return QOUtilities::ipAddress(i); }});
        l->startWatching();
        return l;
    }();
    return *listener;
}

QOSystemConfigListener::QOSystemConfigListener(Sources sources, QObject *parent)
    : QObject(parent), m_sources(std::move(sources))
{
    // This baseline keeps the first host-name notice from posting when the name is still the same.
    m_computerName = m_sources.computerName();
}

QOSystemConfigListener::~QOSystemConfigListener()
{
    // The notifiers go before the descriptors are closed, so that neither is left watching a
    // closed descriptor.
    delete m_hostnameNotifier;
    delete m_routingNotifier;
    if (m_hostnameFd >= 0)
        ::close(m_hostnameFd);
    if (m_routingFd >= 0)
        ::close(m_routingFd);
}

void QOSystemConfigListener::computerNameMayHaveChanged()
{
    const QString name = m_sources.computerName();
    if (name == m_computerName)
        return;
    // Stored before posting, so an observer that leads back here finds no difference and causes no
    // second post.
    m_computerName = name;
    ZKNotificationCenter::defaultCenter().post(QOComputerNameChangedNotification, this);
}

void QOSystemConfigListener::networkConfigurationChanged()
{
    QString interfaceName;
    const QString address = m_sources.ipAddress(&interfaceName);
    const QString state = QStringLiteral("%1:%2").arg(interfaceName, address);
    // No baseline is taken at construction: while the state is null, the first call posts whatever
    // it finds. An empty interface and address still give ":", which is not null, so being offline
    // counts as a known state.
    if (!m_networkState.isNull() && state == m_networkState)
        return;
    m_networkState = state;
    ZKNotificationCenter::defaultCenter().post(QOIPAddressChangedNotification, this);
}

void QOSystemConfigListener::startWatching()
{
    // The kernel flags the host-name file as exceptional (priority data) after each change.
    m_hostnameFd = ::open(kHostnameFile, O_RDONLY | O_CLOEXEC);
    if (m_hostnameFd >= 0) {
        m_hostnameNotifier = new QSocketNotifier(m_hostnameFd, QSocketNotifier::Exception);
        QObject::connect(m_hostnameNotifier, &QSocketNotifier::activated, this, [this] { hostnameNotice(); });
    } else {
        ZKLog("QOSystemConfigListener", "startWatching", QStringLiteral("cannot watch the host name: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    }

    m_routingFd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local {};
    // Only link and IPv4 address changes are subscribed to; a change of IPv6 addresses alone does
    // not wake the listener.
    local.nl_family = AF_NETLINK;
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR;
    if (m_routingFd >= 0 && ::bind(m_routingFd, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0) {
        m_routingNotifier = new QSocketNotifier(m_routingFd, QSocketNotifier::Read);
        QObject::connect(m_routingNotifier, &QSocketNotifier::activated, this, [this] { routingNotice(); });
    } else {
        // The error text is taken before close, which may overwrite errno.
        ZKLog("QOSystemConfigListener", "startWatching", QStringLiteral("cannot watch the network: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        if (m_routingFd >= 0)
            ::close(m_routingFd);
        // Keeps the destructor from closing the descriptor a second time.
        m_routingFd = -1;
    }
}

void QOSystemConfigListener::hostnameNotice()
{
    // Reading from the start acknowledges the notice.
    char buffer[256];
    ::lseek(m_hostnameFd, 0, SEEK_SET);
    // The content is dropped, because the name is fetched again through m_sources.
    while (::read(m_hostnameFd, buffer, sizeof buffer) > 0) {
    }
    computerNameMayHaveChanged();
}

void QOSystemConfigListener::routingNotice()
{
    // One look at the state covers every message waiting; their content does not matter.
    char buffer[8192];
    // Stays false when the wake-up brought no message, and the state is then not read at all.
    bool any = false;
    for (;;) {
        const ssize_t n = ::recv(m_routingFd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // ENOBUFS: messages were lost, so the state must be read again anyway.
        if (n < 0 && errno == ENOBUFS) {
            any = true;
            continue;
        }
        // Reached once the queue is empty (EAGAIN) or on another error. Three queued messages thus
        // lead to a single look at the state.
        break;
    }
    if (any)
        networkConfigurationChanged();
}
