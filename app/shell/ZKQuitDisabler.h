#pragma once
// The guards that file operations put on the application.
//
// ZKQuitDisabler: the application cannot be quit while an operation of the operation manager
// runs (canQuit answers NO).
// ZKSleepDisabler: while operations run, the system is kept from sleeping by a login1 "sleep"
// block lock on the system bus, released when the last one ends. Without a system bus or login1
// the guard does nothing.
// ZKPowerOffWatcher: login1's PrepareForShutdown(true) on the system bus is told to the handler;
// a "shutdown" delay lock taken at start lets the handler save before the system goes on. The lock
// is taken again when a shutdown is called off. Main thread.

#include "ZKNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <functional>

class ZKQuitDisabler {
public:
    static bool canQuit();
};

// The login1 inhibitor lock of `what` ("sleep", "shutdown") in `mode` ("block", "delay"),
// asked for without waiting; `taken` gets the lock's descriptor (invalid when refused).
void ZKTakeLogin1Lock(QDBusConnection bus, const QString &what, const QString &why, const QString &mode, QObject *context,
                      std::function<void(QDBusUnixFileDescriptor)> taken);

class ZKSleepDisabler : public QObject {
    Q_OBJECT
public:
    explicit ZKSleepDisabler(QDBusConnection systemBus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    bool isHoldingLock() const { return m_lock.isValid(); }

private:
    void operationsChanged(qsizetype count);
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    bool m_asking = false;
    ZKObservation m_observation;
};

class ZKPowerOffWatcher : public QObject {
    Q_OBJECT
public:
    explicit ZKPowerOffWatcher(std::function<void()> powerOff, QDBusConnection systemBus = QDBusConnection::systemBus(),
                               QObject *parent = nullptr);
    bool isHoldingLock() const { return m_lock.isValid(); }
    // Lets the system go on with the shutdown.
    void releaseLock() { m_lock = QDBusUnixFileDescriptor(); }

private Q_SLOTS:
    void prepareForShutdown(bool start);

private:
    void takeLock();
    std::function<void()> m_powerOff;
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
};
