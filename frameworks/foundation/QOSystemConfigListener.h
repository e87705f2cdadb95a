#pragma once
// Posts a notice when the computer's name or its network address changes:
// "QOComputerNameChangedNotification" and "QOIPAddressChangedNotification", object the listener.
//
// The host name is watched through the kernel's change notice on /proc/sys/kernel/hostname, the
// network through a routing socket (links and IPv4 addresses). Both are socket notifiers on the
// main thread; nothing blocks. Where a source cannot be opened the listener works without it.

#include <QObject>
#include <QString>
#include <functional>

class QSocketNotifier;

inline const QString QOComputerNameChangedNotification = QStringLiteral("QOComputerNameChangedNotification");
inline const QString QOIPAddressChangedNotification = QStringLiteral("QOIPAddressChangedNotification");

class QOSystemConfigListener : public QObject {
    Q_OBJECT
public:
    // Where the listener reads the current state (QOUtilities by default).
    struct Sources {
        std::function<QString()> computerName;
        std::function<QString(QString *interfaceName)> ipAddress;
    };

    // The one listener, watching the system; made on first use on the main thread.
    static QOSystemConfigListener &sharedListener();

    // A listener over the given sources that watches nothing by itself; its owner calls the
    // change handlers.
    explicit QOSystemConfigListener(Sources sources, QObject *parent = nullptr);
    ~QOSystemConfigListener() override;

    QString computerName() const { return m_computerName; }
    // "interface:address" as last seen; null before the first network change.
    QString networkState() const { return m_networkState; }

    // The system reported a change: read again, and post when the answer differs (the first
    // network change always posts).
    void computerNameMayHaveChanged();
    void networkConfigurationChanged();

private:
    void startWatching();
    void hostnameNotice();
    void routingNotice();

    Sources m_sources;
    QString m_computerName;
    QString m_networkState;
    int m_hostnameFd = -1;
    int m_routingFd = -1;
    QSocketNotifier *m_hostnameNotifier = nullptr;
    QSocketNotifier *m_routingNotifier = nullptr;
};
