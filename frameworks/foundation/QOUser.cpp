#include "QOUser.h"

#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QThread>
#include <unistd.h>

namespace {
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kActiveProperty = QStringLiteral("Active");
// A login manager that does not answer within this time is given up on.
constexpr int kLogindCallTimeoutMsec = 5000;
} // namespace

QOUser &QOUser::sharedUser()
{
    static QOUser *user = [] {
        auto *u = new QOUser;
        u->startWatching();
        return u;
    }();
    return *user;
}

QOUser::QOUser() = default;

void QOUser::userSwitched(bool becameActive)
{
    m_active = becameActive;
    if (becameActive)
        ZKNotificationCenter::defaultCenter().post(QOUserDidBecomeActiveNotification, this);
}

void QOUser::sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    if (interface != kLogindSession || !changed.contains(kActiveProperty))
        return;
    userSwitched(changed.value(kActiveProperty).toBool());
}

void QOUser::startWatching()
{
    // Connecting to the bus and asking for the session may wait on other processes, so it runs
    // off the main thread. The subscription delivers to this object, on the main thread.
    QThread *worker = QThread::create([this] {
        const bool watching = watchSession();
        ZKPerform::onMainThread([this, watching] { Q_EMIT sessionWatchReady(watching); });
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

bool QOUser::watchSession()
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager,
                                                       QStringLiteral("GetSessionByPID"));
    call << quint32(::getpid());
    const QDBusMessage reply = bus.call(call, QDBus::Block, kLogindCallTimeoutMsec);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        ZKLog("QOUser", "startWatching", QStringLiteral("no login session: %1").arg(reply.errorMessage()));
        return false;
    }
    const QString path = qvariant_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    // No sender name: matching by name would make the bus library look up its owner and wait.
    if (path.isEmpty()
        || !bus.connect(QString(), path, kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(sessionPropertiesChanged(QString, QVariantMap, QStringList)))) {
        ZKLog("QOUser", "startWatching", QStringLiteral("cannot watch session %1").arg(path));
        return false;
    }
    return true;
}
