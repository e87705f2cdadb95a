/*
 * Links one plug-in run to its host. ZKPluginClient subscribes through the channel that its
 * ZKPluginClientConnection supplies, either the process-wide shared one or a socket opened on
 * first use, and passes the inputs of its own run to its delegate. The loss of the channel travels
 * the other way, from the channel's closed signal through connectionDied to the client and then to
 * the delegate. Both objects hold plain delegate pointers, which must be cleared before the
 * objects are destroyed.
 */
#include "ZKPluginClient.h"
#include "ZKException.h"
#include "ZKLog.h"

#include <QDebug>
#include <QPointer>

// ---- ZKPluginClientConnection ----

namespace {
QPointer<ZKPluginChannel> &sharedServer()
{
    static QPointer<ZKPluginChannel> channel;
    return channel;
}
} // namespace

// Set this before client() runs, which hooks up the inputs of whichever channel server() gives at
// that moment.
void ZKPluginClientConnection::setSharedServer(ZKPluginChannel *channel)
{
    sharedServer() = channel;
}

std::unique_ptr<ZKPluginClientConnection> ZKPluginClientConnection::manager(ZKPluginClientConnectionDelegateProtocol *delegate,
                                                                            const QString &hostName)
{
    std::unique_ptr<ZKPluginClientConnection> c(new ZKPluginClientConnection);
    c->m_delegate = delegate;
    c->m_hostName = hostName;
    return c;
}

ZKPluginClientConnection::~ZKPluginClientConnection()
{
    ZKRequireDelegateCleared(m_delegate, "ZKPluginClientConnection", "must call clear delegate");
}

ZKPluginChannel *ZKPluginClientConnection::server()
{
    // Once a connection has used the shared channel it stays with it: if that channel is
    // destroyed, the QPointer turns null and server() answers null instead of opening a socket of
    // its own.
    if (const QPointer<ZKPluginChannel> &shared = sharedServer(); shared || m_usesShared) {
        if (!m_usesShared && shared) {
            m_usesShared = true;
            connect(shared.data(), &ZKPluginChannel::closed, this, &ZKPluginClientConnection::connectionDied);
        }
        return shared && shared->isOpen() && !m_dead ? shared.data() : nullptr;
    }
    if (!m_channel && !m_dead && !m_hostName.isEmpty())
        connectToHost();
    return m_channel && m_channel->isOpen() ? m_channel.get() : nullptr;
}

bool ZKPluginClientConnection::connectToHost()
{
    QString why;
    m_channel = ZKPluginChannel::connectToHost(m_hostName, &why);
    if (!m_channel) {
        ZKLog("ZKPluginClientConnection", "connectToHost", QStringLiteral("theDistantObject didn't conform to protocol: %1").arg(why));
        // nobody to work for: treated as the host's death
        connectionDied();
        return false;
    }
    connect(m_channel.get(), &ZKPluginChannel::closed, this, &ZKPluginClientConnection::connectionDied);
    return true;
}

// Reports the loss once. m_dead is set before the delegate is called, so server() makes no new
// attempt to connect.
void ZKPluginClientConnection::connectionDied()
{
    if (m_dead)
        return;
    m_dead = true;
    if (m_delegate)
        m_delegate->pluginClientConnection_disconnected();
}

// ---- ZKPluginClient ----

std::unique_ptr<ZKPluginClient> ZKPluginClient::client(qint64 identifier, const QString &hostServerName,
                                                       ZKPluginClientDelegateProtocol *delegate)
{
    std::unique_ptr<ZKPluginClient> c(new ZKPluginClient);
    c->m_identifier = identifier;
    c->m_delegate = delegate;
    c->m_connection = ZKPluginClientConnection::manager(c.get(), hostServerName);
    // Set before server(), which may fail to connect and report the loss at once. The client then
    // counts as subscribed, so the delegate's hostDisconnected runs before this function returns,
    // and the caller gets a client that is already finished.
    c->m_subscribed = true;
    if (ZKPluginChannel *server = c->m_connection->server()) {
        // A shared channel carries the frames of several runs, hence the test of the run number.
        connect(server, &ZKPluginChannel::frameReceived, c.get(), [client = c.get()](const ZKPluginFrame &f) {
            if (f.op == ZKPluginOp::Input && f.data && f.run == client->identifier())
                client->sendInputFromHostToPlugin(*f.data);
        });
        server->send(ZKPluginFrame{ZKPluginOp::Subscribe, identifier, 0, std::nullopt});
    }
    return c;
}

ZKPluginClient::~ZKPluginClient()
{
    disconnectFromHost();
    ZKRequireDelegateCleared(m_delegate, "ZKPluginClient", "must call clear delegate");
}

// The first call blocks for up to 30 seconds. A failure is kept as an empty map, so later calls
// neither ask nor wait again.
QVariantMap ZKPluginClient::pluginParameters()
{
    if (!m_pluginParmeters_storage) {
        std::optional<ZKPluginFrame> reply;
        if (ZKPluginChannel *server = m_connection ? m_connection->server() : nullptr)
            reply = server->request(ZKPluginFrame{ZKPluginOp::ParamsReq, m_identifier, ++m_seq, std::nullopt},
                                    ZKPluginOp::ParamsResp, ZKPluginClientConnection::kReplyTimeoutMs);
        if (reply && reply->data)
            m_pluginParmeters_storage = *reply->data;
        else
            ZKLog("ZKPluginClient", "pluginParameters", QStringLiteral("plugin parameters are nil"));
        if (!m_pluginParmeters_storage)
            m_pluginParmeters_storage = QVariantMap();
    }
    return *m_pluginParmeters_storage;
}

void ZKPluginClient::sendOutput(const QVariantMap &output)
{
    if (ZKPluginChannel *server = m_connection ? m_connection->server() : nullptr)
        server->send(ZKPluginFrame{ZKPluginOp::Output, m_identifier, 0, output});
}

void ZKPluginClient::exitPlugin()
{
    // From here on, inputs are logged instead of delivered, and losing the host no longer counts
    // as early.
    m_subscribed = false;
    if (ZKPluginChannel *server = m_connection ? m_connection->server() : nullptr)
        server->send(ZKPluginFrame{ZKPluginOp::Unsubscribe, m_identifier, 0, std::nullopt});
}

void ZKPluginClient::flush(int timeoutMs)
{
    if (ZKPluginChannel *server = m_connection ? m_connection->server() : nullptr)
        server->flushBlocking(timeoutMs);
}

// A second call finds m_connection null and only sets m_finished again. A socket of the
// connection's own closes when the connection is deleted; a shared channel stays open.
void ZKPluginClient::disconnectFromHost()
{
    if (m_connection) {
        m_connection->clearDelegate();
        // this may run inside the connection's own signal: let it go once that has returned
        m_connection.release()->deleteLater();
    }
    m_finished = true;
}

void ZKPluginClient::sendInputFromHostToPlugin(const QVariantMap &input)
{
    // Tested before m_subscribed, so that the host can still end the link after exitPlugin. The
    // delegate is not told.
    if (input.contains(kZKPluginKey_disconnect)) {
        disconnectFromHost();
        return;
    }
    if (!m_subscribed) {
        QString text;
        QDebug(&text).noquote() << input;
        ZKLog("ZKPluginClient", "sendInputFromHostToPlugin", QStringLiteral("input from host after unsubscribing: %1").arg(text));
        return;
    }
    if (m_delegate)
        m_delegate->setInputFromHost(input);
}

void ZKPluginClient::pluginClientConnection_disconnected()
{
    // Worked out before disconnectFromHost, which sets m_finished and would make this false every
    // time.
    const bool early = !m_finished && m_subscribed;
    disconnectFromHost();
    if (early && m_delegate)
        m_delegate->hostDisconnected();
}
