// OmbrixLauncher: started at login. Quits when Ombrix already runs (its name has an owner on the
// session bus); otherwise starts the ombrix installed beside it, detached, and quits. A start
// that fails is logged; the launcher quits either way.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    static const QString kBusName = QStringLiteral("org.ombrix.Ombrix");
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.interface() && bus.interface()->isServiceRegistered(kBusName))
        return 0;
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/ombrix");
    if (!QProcess::startDetached(program, {}))
        std::fprintf(stderr, "OmbrixLauncher: cannot start %s\n", qPrintable(program));
    return 0;
}
