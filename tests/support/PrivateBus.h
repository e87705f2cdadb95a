#pragma once
// A D-Bus daemon of the test's own, never the machine's: started on a socket in a folder of the
// test, stopped when the fixture goes. connection() is a connection of this process to it; address()
// is what a child process gets as DBUS_SESSION_BUS_ADDRESS (or DBUS_SYSTEM_BUS_ADDRESS).
//
//   PrivateBus bus(dir.abs("session"));
//   ASSERT_TRUE(bus.isRunning());

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QUuid>

class PrivateBus {
public:
    // Who may connect: the user who runs the tests (as a session bus allows), or any user (for a
    // test whose caller runs as another uid, see Unprivileged.h).
    enum class Users { Own, Any };
    explicit PrivateBus(const QString &folder, Users users = Users::Own)
    {
        QDir().mkpath(folder);
        const QString config = folder + QStringLiteral("/bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral(
            "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
            "<busconfig><type>session</type><listen>unix:path=%1/socket</listen><auth>EXTERNAL</auth>\n"
            "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/>%2</policy></busconfig>\n")
                       .arg(folder, users == Users::Any ? QStringLiteral("<allow user=\"*\"/>") : QString())
                       .toUtf8());
        file.close();
        m_daemon.setProgram(QStringLiteral("dbus-daemon"));
        m_daemon.setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                               QStringLiteral("--print-address=1")});
        m_daemon.start();
        if (!m_daemon.waitForStarted())
            return;
        while (!m_daemon.canReadLine() && m_daemon.state() == QProcess::Running)
            m_daemon.waitForReadyRead(30000);
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        m_name = QStringLiteral("private-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
        m_connection = QDBusConnection::connectToBus(m_address, m_name);
    }
    ~PrivateBus()
    {
        if (!m_name.isEmpty()) {
            m_connection = QDBusConnection(QString());
            QDBusConnection::disconnectFromBus(m_name);
        }
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            if (!m_daemon.waitForFinished(10000)) {
                m_daemon.kill();
                m_daemon.waitForFinished();
            }
        }
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool isRunning() const { return m_connection.isConnected(); }
    const QString &address() const { return m_address; }
    QDBusConnection connection() const { return m_connection; }
    // A further connection of this process to the same bus (another peer).
    QDBusConnection newConnection(const QString &name) const { return QDBusConnection::connectToBus(m_address, m_name + name); }

private:
    QProcess m_daemon;
    QString m_address;
    QString m_name;
    QDBusConnection m_connection{QString()};
};
