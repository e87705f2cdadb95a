#pragma once
// The task process's side of a run: the connection to the host (ZKPluginClientConnection) and
// the run's link over it (ZKPluginClient): subscribe, fetch the parameters once, send outputs,
// pass inputs on, unsubscribe. The connection checks the host's folder and user before it is
// used; when it cannot be made or dies, the client counts as finished.
//
// In the privileged helper the plug-in runs inside the helper's process and talks over the
// helper's one channel to the application (setSharedServer): frames carry the run's number,
// and a client hears only the inputs of its own run.

#include "ZKPluginChannel.h"
#include "ZKPluginKeys.h"

#include <QObject>
#include <QVariantMap>
#include <memory>


class ZKPluginClientConnectionDelegateProtocol {
public:
    virtual ~ZKPluginClientConnectionDelegateProtocol() = default;
    virtual void pluginClientConnection_disconnected() = 0;
};

class ZKPluginClientDelegateProtocol {
public:
    virtual ~ZKPluginClientDelegateProtocol() = default;
    virtual void setInputFromHost(const QVariantMap &input) = 0;
    // The host went away before the run ended.
    virtual void hostDisconnected() {}
};

class ZKPluginClientConnection : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKPluginClientConnection> manager(ZKPluginClientConnectionDelegateProtocol *delegate,
                                                             const QString &hostName);
    ~ZKPluginClientConnection() override;
    // The connection to send host messages to; null when the host cannot be reached.
    ZKPluginChannel *server();
    bool connectToHost();
    void clearDelegate() { m_delegate = nullptr; }
    // Every connection of this process uses `channel` (not owned) instead of a socket of its own.
    static void setSharedServer(ZKPluginChannel *channel);

    // How long the one call with a reply may take before the host counts as gone.
    static constexpr int kReplyTimeoutMs = 30000;

private:
    ZKPluginClientConnection() = default;
    void connectionDied();
    ZKPluginClientConnectionDelegateProtocol *m_delegate = nullptr;
    QString m_hostName;
    std::unique_ptr<ZKPluginChannel> m_channel;
    bool m_dead = false;
    bool m_usesShared = false;
};

class ZKPluginClient : public QObject, public ZKPluginClientConnectionDelegateProtocol {
    Q_OBJECT
public:
    // Connects and subscribes.
    static std::unique_ptr<ZKPluginClient> client(qint64 identifier, const QString &hostServerName,
                                                  ZKPluginClientDelegateProtocol *delegate);
    ~ZKPluginClient() override;

    qint64 identifier() const { return m_identifier; }
    bool subscribedToHost() const { return m_subscribed; }
    bool finished() const { return m_finished; }
    // Fetched on the first call and kept; empty when the host gave none.
    QVariantMap pluginParameters();
    void sendOutput(const QVariantMap &output);
    void exitPlugin();
    void disconnectFromHost();
    void clearDelegate() { m_delegate = nullptr; }
    void sendInputFromHostToPlugin(const QVariantMap &input);
    void pluginClientConnection_disconnected() override;
    // Writes what is queued, for a process about to end.
    void flush(int timeoutMs);

private:
    ZKPluginClient() = default;
    ZKPluginClientDelegateProtocol *m_delegate = nullptr;
    std::unique_ptr<ZKPluginClientConnection> m_connection;
    qint64 m_identifier = 0;
    qint64 m_seq = 0;
    bool m_subscribed = false;
    bool m_finished = false;
    std::optional<QVariantMap> m_pluginParmeters_storage;
};
