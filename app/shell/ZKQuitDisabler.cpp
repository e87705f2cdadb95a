/*
 * Keeps running file operations from being cut off by a quit or by sleep, and gives the
 * application time to act before the system powers off. Both login1 guards ask for their lock
 * through one helper that answers by callback, and a lock lasts as long as its file descriptor
 * stays open. The sleep guard follows the operation manager's notification, the power-off guard
 * login1's own signal.
 */
#include "ZKQuitDisabler.h"

#include "QOOperationManager.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
const QString kLogin1Service = QStringLiteral("org.freedesktop.login1");
const QString kLogin1Path = QStringLiteral("/org/freedesktop/login1");
const QString kLogin1Manager = QStringLiteral("org.freedesktop.login1.Manager");
} // namespace

bool ZKQuitDisabler::canQuit()
{
    // An operation that failed and only waits to be seen keeps nobody from quitting.
    return QOOperationManager::sharedManager().runningCount() == 0;
}

// Without a connected bus `taken` runs before this returns, else when the reply arrives. The
// watcher is a child of `context`, so if that object goes first the callback never runs.
void ZKTakeLogin1Lock(QDBusConnection bus, const QString &what, const QString &why, const QString &mode, QObject *context,
                      std::function<void(QDBusUnixFileDescriptor)> taken)
{
    if (!bus.isConnected()) {
        taken({});
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Ombrix") << why << mode;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, taken = std::move(taken)] {
        watcher->deleteLater();
        QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        taken(reply.isValid() ? reply.value() : QDBusUnixFileDescriptor());
    });
}

ZKSleepDisabler::ZKSleepDisabler(QDBusConnection systemBus, QObject *parent) : QObject(parent), m_bus(systemBus)
{
    m_observation = ZKNotificationCenter::defaultCenter().addObserver(kQOOperationManagerItemsChanged, nullptr,
                                                                      [this](const ZKNotification &) {
        operationsChanged(QOOperationManager::sharedManager().runningCount());
    });
    operationsChanged(QOOperationManager::sharedManager().runningCount());
}

void ZKSleepDisabler::operationsChanged(qsizetype count)
{
    if (count == 0) {
        m_lock = QDBusUnixFileDescriptor();   // closing the descriptor releases the lock
        return;
    }
    // A count of 1 asks for the lock; a change to 2 before the answer stops here, so one request
    // serves both. After a refusal m_lock is invalid, and the next change with operations running
    // asks again.
    if (m_lock.isValid() || m_asking)
        return;
    // Set before the call, because without a bus the callback clears it inside that call.
    m_asking = true;
    ZKTakeLogin1Lock(m_bus, QStringLiteral("sleep"), tr("File operations are in progress"), QStringLiteral("block"), this,
                     [this](QDBusUnixFileDescriptor lock) {
        m_asking = false;
        // The operations may have ended while login1 answered.
        if (QOOperationManager::sharedManager().runningCount() != 0)
            m_lock = lock;
    });
}

ZKPowerOffWatcher::ZKPowerOffWatcher(std::function<void()> powerOff, QDBusConnection systemBus, QObject *parent)
    : QObject(parent), m_powerOff(std::move(powerOff)), m_bus(systemBus)
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(kLogin1Service, kLogin1Path, kLogin1Manager, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(prepareForShutdown(bool)));
    takeLock();
}

void ZKPowerOffWatcher::takeLock()
{
    ZKTakeLogin1Lock(m_bus, QStringLiteral("shutdown"), tr("Saving the windows"), QStringLiteral("delay"), this,
                     [this](QDBusUnixFileDescriptor lock) { m_lock = lock; });
}

void ZKPowerOffWatcher::prepareForShutdown(bool start)
{
    if (!start) {
        if (!m_lock.isValid())
            takeLock();
        return;
    }
    // The lock outlives this call: it is held until releaseLock(), so the handler's saving may go
    // on after it returns.
    if (m_powerOff)
        m_powerOff();
}
