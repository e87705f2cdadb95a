/*
 * Carries plug-in frames over a nonblocking Unix-domain stream socket: one side connects, the
 * other listens and wraps the sockets it accepts in channels. Incoming bytes gather in m_in,
 * takeFrame cuts whole frames out of them and processSlice emits these, after those that a waiting
 * request() set aside in m_pending. Outgoing frames are appended to m_out and written as far as
 * the socket takes them, the write notifier covering the rest. Read and write failures and bad
 * frames end in close(), which sets m_fd to -1, the mark of a closed channel.
 */
#include "ZKPluginChannel.h"
#include "ZKLog.h"
#include "ZKValueCodec.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <QtEndian>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The length is checked in encoded bytes, not QString characters, and before the copy, which has
// no bound of its own while sun_path is a fixed array.
bool fillAddress(const QString &path, sockaddr_un &addr)
{
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.isEmpty() || bytes.size() > ZKPluginSocketFolder::maxSocketPathLength())
        return false;
    std::memset(&addr, 0, sizeof(addr));
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

} // namespace

// A socket from connectToHost arrives blocking; it is made nonblocking here so that reads and
// writes return EAGAIN instead of stalling the event loop.
ZKPluginChannel::ZKPluginChannel(int fd, QObject *parent) : QObject(parent), m_fd(fd)
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(m_fd, F_SETFD, FD_CLOEXEC);
    if (auto cred = ZKPeerCredentialsOf(m_fd))
        m_peer = *cred;
    m_readNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    m_writeNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Write);
    // A socket with room counts as writable, so an enabled write notifier would wake the loop
    // without end; tryWrite enables it only when the socket refuses bytes.
    m_writeNotifier->setEnabled(false);
    connect(m_readNotifier.get(), &QSocketNotifier::activated, this, &ZKPluginChannel::onReadable);
    connect(m_writeNotifier.get(), &QSocketNotifier::activated, this, &ZKPluginChannel::onWritable);
}

ZKPluginChannel::~ZKPluginChannel()
{
    // The notifiers go before the descriptor, so that neither watches a number the system may
    // already have given to another file.
    m_readNotifier.reset();
    m_writeNotifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

std::unique_ptr<ZKPluginChannel> ZKPluginChannel::connectToHost(const QString &socketPath, QString *error)
{
    auto refuse = [&](const QString &why) -> std::unique_ptr<ZKPluginChannel> {
        if (error)
            *error = why;
        return nullptr;
    };
    QString why;
    if (!ZKPluginSocketFolder::isPrivateFolder(QFileInfo(socketPath).path(), &why))
        return refuse(why);
    sockaddr_un addr{};
    if (!fillAddress(socketPath, addr))
        return refuse(QStringLiteral("%1 is no socket address").arg(socketPath));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return refuse(errnoText());
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        // The text is built before ::close, which may overwrite errno.
        const QString text = QStringLiteral("cannot connect to %1: %2").arg(socketPath, errnoText());
        ::close(fd);
        return refuse(text);
    }
    const auto cred = ZKPeerCredentialsOf(fd);
    if (!cred || cred->uid != ::getuid()) {
        ::close(fd);
        return refuse(QStringLiteral("the host at %1 is not our user").arg(socketPath));
    }
    return std::make_unique<ZKPluginChannel>(fd);
}

// True means the frame was queued, not that it arrived: tryWrite may find the peer gone and close
// the channel before this returns.
bool ZKPluginChannel::send(const ZKPluginFrame &frame)
{
    if (m_fd < 0)
        return false;
    QString why;
    const auto bytes = frame.encode(&why);
    if (!bytes) {
        ZKLog("ZKPluginChannel", "send", QStringLiteral("%1 not sent: %2").arg(ZKPluginFrame::opName(frame.op), why));
        return false;
    }
    m_out += *bytes;
    tryWrite();
    return true;
}

void ZKPluginChannel::tryWrite()
{
    // A partial write goes on at the right byte: of 100,000 bytes with 60,000 taken, the next
    // round sends the last 40,000.
    while (m_fd >= 0 && !m_out.isEmpty()) {
        // MSG_NOSIGNAL makes a write to a vanished peer fail with EPIPE; otherwise SIGPIPE would
        // by default end the process.
        const ssize_t n = ::send(m_fd, m_out.constData(), size_t(m_out.size()), MSG_NOSIGNAL);
        if (n > 0) {
            m_out.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writeNotifier->setEnabled(true);
            return;
        }
        close(QStringLiteral("write failed: %1").arg(errnoText()));
        return;
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

void ZKPluginChannel::onWritable()
{
    tryWrite();
}

// The limit is tested between reads, so the last one may overshoot it by almost a full 64 KiB
// buffer. End of stream and errors only set m_eof and m_error; the callers close the channel after
// working off the frames that did arrive.
bool ZKPluginChannel::readAvailable(qsizetype limit)
{
    qsizetype total = 0;
    char buf[64 * 1024];
    while (total < limit) {
        const ssize_t n = ::read(m_fd, buf, sizeof(buf));
        if (n > 0) {
            m_in.append(buf, n);
            total += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        if (n < 0)
            m_error = QStringLiteral("read failed: %1").arg(errnoText());
        m_eof = true;
        return false;
    }
    return true;
}

ZKPluginChannel::Next ZKPluginChannel::takeFrame(ZKPluginFrame &out)
{
    const qsizetype avail = m_in.size() - m_inPos;
    if (avail < ZKPluginFrame::kLengthSize)
        return Next::NeedMore;
    const quint32 length = qFromBigEndian<quint32>(m_in.constData() + m_inPos);
    // Judged before the body is awaited, so m_in never grows towards a huge announced length. Zero
    // is refused too, as a body must at least name its operation.
    if (length == 0 || length > quint32(ZKValueCodec::kMaxFrameSize)) {
        m_error = QStringLiteral("frame of %1 bytes refused").arg(length);
        return Next::Bad;
    }
    if (avail < ZKPluginFrame::kLengthSize + qsizetype(length))
        return Next::NeedMore;
    const QByteArray body = m_in.mid(m_inPos + ZKPluginFrame::kLengthSize, length);
    m_inPos += ZKPluginFrame::kLengthSize + length;
    // Used bytes are dropped once they pass 256 KiB or fill the whole buffer; removing them after
    // each small frame would move the remaining bytes every time.
    if (m_inPos > kReadChunk || m_inPos == m_in.size()) {
        m_in.remove(0, m_inPos);
        m_inPos = 0;
    }
    QString why;
    auto frame = ZKPluginFrame::decodeBody(body, &why);
    if (!frame) {
        m_error = QStringLiteral("bad frame: %1").arg(why);
        return Next::Bad;
    }
    out = std::move(*frame);
    return Next::Frame;
}

void ZKPluginChannel::onReadable()
{
    if (m_fd < 0)
        return;
    readAvailable(kReadChunk);
    processSlice();
}

void ZKPluginChannel::scheduleSlice()
{
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_sliceScheduled = false;
        processSlice();
    });
}

void ZKPluginChannel::processSlice()
{
    if (m_fd < 0)
        return;
    // A receiver of frameReceived may delete the channel; self is then null and is tested before
    // m_fd, which is gone as well.
    QPointer<ZKPluginChannel> self(this);
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    while (count < kFramesPerSlice && clock.elapsed() < kSliceMs) {
        ZKPluginFrame frame;
        // Frames set aside by request() arrived before what is still in m_in, so they go first.
        if (!m_pending.empty()) {
            frame = std::move(m_pending.front());
            m_pending.pop_front();
        } else {
            const Next next = takeFrame(frame);
            if (next == Next::Bad) {
                close(m_error);
                return;
            }
            if (next == Next::NeedMore) {
                // The end of the stream closes the channel only when no whole frame is left.
                // Leftover bytes mean a cut-off frame; without them m_error is empty after a plain
                // hang-up or holds the read error.
                if (m_eof) {
                    close(m_in.size() > m_inPos ? QStringLiteral("connection ended inside a frame") : m_error);
                    return;
                }
                m_readNotifier->setEnabled(true);
                return;
            }
        }
        ++count;
        Q_EMIT frameReceived(frame);
        if (!self || m_fd < 0)
            return;
    }
    // more may be waiting: leave the socket alone until the buffer is worked off
    m_readNotifier->setEnabled(false);
    scheduleSlice();
}

bool ZKPluginChannel::flushBlocking(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_fd >= 0 && !m_out.isEmpty()) {
        tryWrite();
        if (m_out.isEmpty() || m_fd < 0)
            break;
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, int(deadline.remainingTime())) <= 0 && deadline.hasExpired())
            return false;
    }
    return m_fd >= 0;
}

// Reads the socket itself, without running the event loop, so no signal for a frame is emitted
// while it waits. The deadline starts before the flush: of 30,000 ms with 5,000 spent on writing,
// 25,000 remain for the reply.
std::optional<ZKPluginFrame> ZKPluginChannel::request(const ZKPluginFrame &frame, ZKPluginOp replyOp, int timeoutMs)
{
    if (!send(frame))
        return std::nullopt;
    QDeadlineTimer deadline(timeoutMs);
    if (!flushBlocking(timeoutMs)) {
        close(QStringLiteral("no reply to %1 in %2 ms").arg(ZKPluginFrame::opName(frame.op)).arg(timeoutMs));
        return std::nullopt;
    }
    for (;;) {
        ZKPluginFrame in;
        Next next;
        while ((next = takeFrame(in)) == Next::Frame) {
            if (in.op == replyOp && in.seq == frame.seq) {
                // The read notifier fires for new bytes alone, so if the peer stayed silent
                // nothing else would deliver the frames set aside.
                if (!m_pending.empty())
                    scheduleSlice();
                return in;
            }
            m_pending.push_back(std::move(in));
        }
        if (next == Next::Bad) {
            close(m_error);
            return std::nullopt;
        }
        // Tested after the buffer is drained, so a reply sent just before the peer hung up still
        // counts.
        if (m_eof) {
            close(m_error.isEmpty() ? QStringLiteral("connection ended before the reply") : m_error);
            return std::nullopt;
        }
        if (deadline.hasExpired()) {
            close(QStringLiteral("no reply to %1 in %2 ms").arg(ZKPluginFrame::opName(frame.op)).arg(timeoutMs));
            return std::nullopt;
        }
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, int(deadline.remainingTime()));
        if (r > 0)
            readAvailable(kReadChunk);
    }
}

void ZKPluginChannel::close(const QString &reason)
{
    if (m_fd < 0)
        return;
    m_readNotifier.reset();
    m_writeNotifier.reset();
    ::close(m_fd);
    m_fd = -1;
    m_pending.clear();
    if (!reason.isEmpty())
        ZKLog("ZKPluginChannel", "close", QStringLiteral("pid %1: %2").arg(m_peer.pid).arg(reason));
    if (!m_closedSent) {
        m_closedSent = true;
        // Emitted from the event loop, so that send() or request() has returned before receivers
        // of closed run. If the channel is destroyed first, the signal is not sent.
        QTimer::singleShot(0, this, [this, reason] { Q_EMIT closed(reason); });
    }
}

ZKPluginListener::ZKPluginListener(QObject *parent) : ZKPluginListener(::getuid(), parent) {}

ZKPluginListener::ZKPluginListener(uid_t owner, QObject *parent) : QObject(parent), m_owner(owner) {}

// Channels that still have the listener as parent are deleted with it by QObject, so a receiver
// that keeps one must take it over first.
ZKPluginListener::~ZKPluginListener()
{
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        ::unlink(QFile::encodeName(m_path).constData());
    }
}

bool ZKPluginListener::listen(QString *error)
{
    auto refuse = [&](const QString &why) {
        if (error)
            *error = why;
        ZKLog("ZKPluginListener", "listen", why);
        return false;
    };
    const QString folder = ZKPluginSocketFolder::path();
    if (folder.isEmpty())
        return refuse(QStringLiteral("no folder for the socket"));
    // A random name keeps bind from meeting an existing socket file. It adds 43 bytes to the
    // folder's path ("/host-", 32 hexadecimal digits, ".sock"), which count towards the limit in
    // fillAddress.
    const QString path = folder + QStringLiteral("/host-%1.sock")
                                      .arg(QUuid::createUuid().toString(QUuid::Id128));
    sockaddr_un addr{};
    if (!fillAddress(path, addr))
        return refuse(QStringLiteral("%1 is no socket address").arg(path));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return refuse(errnoText());
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0 || ::listen(fd, 64) != 0) {
        const QString why = QStringLiteral("cannot listen at %1: %2").arg(path, errnoText());
        ::close(fd);
        return refuse(why);
    }
    ::chmod(QFile::encodeName(path).constData(), 0600);
    m_fd = fd;
    m_path = path;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &ZKPluginListener::onAcceptable);
    return true;
}

void ZKPluginListener::onAcceptable()
{
    // Takes all waiting connections in one go; the listening socket is nonblocking, so accept4
    // fails with EAGAIN when none is left and the loop ends.
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        const auto cred = ZKPeerCredentialsOf(fd);
        if (!cred || cred->uid != m_owner) {
            ZKLog("ZKPluginListener", "accept",
                  QStringLiteral("refused a connection of uid %1 pid %2")
                      .arg(cred ? qint64(cred->uid) : -1)
                      .arg(cred ? qint64(cred->pid) : -1));
            ::close(fd);
            continue;
        }
        Q_EMIT newChannel(new ZKPluginChannel(fd, this));
    }
}
