#pragma once
// One connection between a task process and the application, carrying frames (ZKPluginFrame)
// over a Unix-domain socket, served by the event loop of the thread that owns it.
//
// Reading is done in bounded slices (so many frames or so much time, then back to the event
// loop), so that a peer flooding the connection never keeps the thread busy for long. A frame
// that is too large or does not decode closes the connection: `closed` comes once, with the
// reason (empty when the peer simply hung up between frames). Writes never block; what the
// socket does not take at once is sent when it can.

#include "ZKPluginFrame.h"
#include "ZKPluginSocket.h"

#include <QByteArray>
#include <QObject>
#include <QSocketNotifier>
#include <deque>
#include <memory>
#include <sys/types.h>

class ZKPluginChannel : public QObject {
    Q_OBJECT
public:
    // Takes a connected socket; it is closed with the channel.
    explicit ZKPluginChannel(int fd, QObject *parent = nullptr);
    ~ZKPluginChannel() override;

    // Connects to the host's socket. The folder holding it must be private (ZKPluginSocketFolder)
    // and the host must run as our user; nullptr and why otherwise.
    static std::unique_ptr<ZKPluginChannel> connectToHost(const QString &socketPath, QString *error = nullptr);

    const ZKPeerCredentials &peer() const { return m_peer; }
    bool isOpen() const { return m_fd >= 0; }

    // Queues a frame; false when the channel is closed or the frame cannot be encoded.
    bool send(const ZKPluginFrame &frame);
    // Sends `frame` and waits up to `timeoutMs` for the frame of `replyOp` with the same "seq";
    // frames that come in meanwhile are delivered afterwards, in order. nullopt when no reply
    // came in time or the connection ended; the channel is closed then.
    std::optional<ZKPluginFrame> request(const ZKPluginFrame &frame, ZKPluginOp replyOp, int timeoutMs);
    // Waits up to `timeoutMs` until everything queued is written; false when it was not.
    bool flushBlocking(int timeoutMs);
    // Closes the socket; `closed` follows (once) with the reason.
    void close(const QString &reason = {});

    static constexpr int kFramesPerSlice = 128;
    static constexpr int kSliceMs = 4;
    static constexpr qsizetype kReadChunk = 256 * 1024;

Q_SIGNALS:
    void frameReceived(const ZKPluginFrame &frame);
    void closed(const QString &reason);

private:
    enum class Next { Frame, NeedMore, Bad };
    Next takeFrame(ZKPluginFrame &out);   // the next whole frame from the read buffer
    bool readAvailable(qsizetype limit);  // false at end of stream or on an error
    void onReadable();
    void onWritable();
    void processSlice();
    void scheduleSlice();
    void tryWrite();

    int m_fd = -1;
    ZKPeerCredentials m_peer;
    QByteArray m_in;
    qsizetype m_inPos = 0;
    QByteArray m_out;
    std::deque<ZKPluginFrame> m_pending;
    bool m_eof = false;
    bool m_sliceScheduled = false;
    bool m_closedSent = false;
    QString m_error;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
};

// The host's listening socket. Connections from another user are closed unread and logged;
// the others come as channels, children of the listener until the receiver takes them.
class ZKPluginListener : public QObject {
    Q_OBJECT
public:
    // Accepts connections only from processes of our own user.
    explicit ZKPluginListener(QObject *parent = nullptr);
    // Accepts connections only from processes of `owner`.
    explicit ZKPluginListener(uid_t owner, QObject *parent = nullptr);
    ~ZKPluginListener() override;   // removes the socket file

    // Listens at a new name in the socket folder.
    bool listen(QString *error = nullptr);
    QString socketPath() const { return m_path; }

Q_SIGNALS:
    void newChannel(ZKPluginChannel *channel);

private:
    void onAcceptable();
    uid_t m_owner;
    int m_fd = -1;
    QString m_path;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
