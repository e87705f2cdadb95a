#pragma once
// The servers of the local network the sidebar lists under Shared: what GVfs finds at
// "network:///" (Windows shares by SMB browsing, servers that announce themselves by DNS-SD),
// read on a worker and read again when GVfs reports a change there. Each is a name and the
// address it mounts; a server whose address is no share address (or whose host is not a plain
// name) is left out.

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <atomic>

class QOSidebarShares : public QObject {
    Q_OBJECT
public:
    struct Server {
        QString name;
        QUrl target;    // smb://nas/, sftp://host/, …
        QString iconName;
    };

    static QOSidebarShares &sharedInstance();
    // Starts following network:/// (once; nothing without a session bus).
    void start();
    QList<Server> servers() const { return m_servers; }

    // The address of a server known by its NetBIOS name: smb://NAME/. Invalid for a name outside
    // the NetBIOS set (1 to 15 letters, digits and -_.!#$%&'(){}^~), which could otherwise name
    // another host, a user or a path.
    static QUrl smbURLForNetBIOSName(const QString &name);
    // Whether an address may be mounted from the sidebar: a share scheme and a host.
    static bool isShareAddress(const QUrl &url);

Q_SIGNALS:
    void serversChanged();

private:
    QOSidebarShares() = default;
    void read();

    QList<Server> m_servers;
    void *m_monitor = nullptr;  // GFileMonitor
    std::atomic<bool> m_reading{false};
    bool m_readAgain = false;
};
