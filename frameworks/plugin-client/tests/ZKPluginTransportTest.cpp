/*
 * Exercises the frame format, the channel, the socket folder and the listener on real sockets and
 * folders. Frame tests encode and decode in memory; channel tests use Pair, whose raw end can send
 * malformed bytes and hang up at a chosen point; listener tests connect through a socket path.
 * Received frames and close reports come while waitFor() spins the event loop, so checks on them
 * follow such a wait. The folder tests depend on exact modes, and one of their cases runs only as
 * root.
 */
#include "ZKPluginChannel.h"
#include "ZKValueCodec.h"
#include "LogCapture.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <gtest/gtest.h>
#include <thread>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Processes events until the condition holds or 10 seconds pass, and answers whether it held.
// Merely sleeping would leave the channel's signals undelivered.
bool waitFor(const std::function<bool()> &condition)
{
    return QTest::qWaitFor(condition, 10000);
}

// `n` numbers the frame so that a receiver can check the order; seq stays 0.
ZKPluginFrame output(qint64 run, qint64 n)
{
    ZKPluginFrame f;
    f.op = ZKPluginOp::Output;
    f.run = run;
    f.data = QVariantMap{{QStringLiteral("n"), n}};
    return f;
}

// Puts the big-endian length before the body without looking at it: two bytes of junk go out as 00
// 00 00 02 and then the junk. That is how tests send bodies that encode() would not make.
QByteArray framed(const QByteArray &body)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(body.size()), out.data());
    return out + body;
}

// The result is dereferenced unchecked, so the map must be one the codec can encode, even where it
// makes no valid frame.
QByteArray body(const QVariantMap &map)
{
    return *ZKValueCodec::encode(map);
}

void writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A socket may take only part of a large buffer, so the loop goes on from what was
        // written. A failed ASSERT leaves this helper only; the calling test continues.
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        ASSERT_GT(n, 0);
        done += n;
    }
}

// A channel on one end of a socket pair, the other end raw for the test to write and read.
struct Pair {
    std::unique_ptr<ZKPluginChannel> channel;
    // Set to -1 by hangUp(), so that the destructor does not close the same descriptor again.
    int raw = -1;
    std::vector<ZKPluginFrame> frames;
    QStringList closedReasons;

    Pair()
    {
        int fds[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        // Pair closes only the raw end; fds[0] is left to the channel.
        channel = std::make_unique<ZKPluginChannel>(fds[0]);
        raw = fds[1];
        // Both handlers capture `this`, so a Pair must stay where it was built for as long as the
        // channel lives.
        QObject::connect(channel.get(), &ZKPluginChannel::frameReceived,
                         [this](const ZKPluginFrame &f) { frames.push_back(f); });
        QObject::connect(channel.get(), &ZKPluginChannel::closed,
                         [this](const QString &reason) { closedReasons << reason; });
    }
    ~Pair()
    {
        if (raw >= 0)
            ::close(raw);
    }
    void hangUp()
    {
        ::close(raw);
        raw = -1;
    }
    // reads one frame the channel sent
    std::optional<ZKPluginFrame> readFrame()
    {
        // MSG_WAITALL blocks the calling thread until the bytes are there, so this is called from
        // a second thread while the channel works in the test's own.
        char len[4];
        if (::recv(raw, len, 4, MSG_WAITALL) != 4)
            return std::nullopt;
        QByteArray b(qsizetype(qFromBigEndian<quint32>(len)), Qt::Uninitialized);
        if (::recv(raw, b.data(), size_t(b.size()), MSG_WAITALL) != b.size())
            return std::nullopt;
        return ZKPluginFrame::decodeBody(b);
    }
};

} // namespace

TEST(ZKPluginFrame, AFrameComesBackAsSentAndAnythingElseIsRefused)
{
    ZKPluginFrame f;
    f.op = ZKPluginOp::ParamsResp;
    f.run = 41;
    f.seq = 7;
    f.data = QVariantMap{{QStringLiteral("key_stop"), QStringLiteral("YES")}};
    const auto bytes = f.encode();
    ASSERT_TRUE(bytes);
    // The prefix counts the body alone, without its own four bytes.
    EXPECT_EQ(qFromBigEndian<quint32>(bytes->constData()), quint32(bytes->size() - 4));
    const auto back = ZKPluginFrame::decodeBody(bytes->mid(4));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->op, ZKPluginOp::ParamsResp);
    EXPECT_EQ(back->run, 41);
    EXPECT_EQ(back->seq, 7);
    EXPECT_EQ(back->data, f.data);

    // the reply for an unknown run carries null, not an empty map
    f.data.reset();
    EXPECT_FALSE(ZKPluginFrame::decodeBody(f.encode()->mid(4))->data.has_value());

    const QString op = QStringLiteral("op"), run = QStringLiteral("run"), data = QStringLiteral("data");
    // Each row is an OUTPUT for run 1 with one thing changed, added or left out. Text and booleans
    // are worth testing as a run because QVariant converts both "1" and true to the number 1, so
    // the decoder has to look at the type and not just convert.
    const struct {
        const char *what;
        QVariantMap map;
    } bad[] = {
        {"unknown operation", {{op, QStringLiteral("EXEC")}, {run, 1}}},
        {"operation in lower case", {{op, QStringLiteral("output")}, {run, 1}}},
        {"operation as a number", {{op, 3}, {run, 1}}},
        {"no run", {{op, QStringLiteral("OUTPUT")}}},
        {"run as text", {{op, QStringLiteral("OUTPUT")}, {run, QStringLiteral("1")}}},
        {"run as a boolean", {{op, QStringLiteral("OUTPUT")}, {run, true}}},
        {"data as a list", {{op, QStringLiteral("OUTPUT")}, {run, 1}, {data, QVariantList{}}}},
        {"a key of another protocol", {{op, QStringLiteral("OUTPUT")}, {run, 1}, {QStringLiteral("class"), 1}}},
    };
    for (const auto &c : bad)
        EXPECT_FALSE(ZKPluginFrame::decodeBody(body(c.map))) << c.what;
    // The map is complete before the extra null, so a decoder that stopped at the end of the map
    // would accept this body.
    EXPECT_FALSE(ZKPluginFrame::decodeBody(body({{op, QStringLiteral("OUTPUT")}, {run, 1}}) + '\0'))
        << "trailing bytes";
}

TEST(ZKPluginChannel, FramesArriveInOrderAcrossSlicesAndAnOrderlyHangUpHasNoReason)
{
    Pair p;
    constexpr int kCount = 5000;   // far more than one slice
    // The socket buffer can fill up and block the writer until the channel has read some of it.
    // The channel needs this thread's event loop for that, so the writing is done in another.
    std::thread writer([&] {
        QByteArray all;
        for (int i = 0; i < kCount; ++i)
            all += *output(3, i).encode();
        writeAll(p.raw, all);
    });
    // EXPECT and not ASSERT, so that the join below is reached even on failure: destroying a
    // thread that is still joinable ends the program.
    EXPECT_TRUE(waitFor([&] { return p.frames.size() == size_t(kCount); }));
    writer.join();
    for (int i = 0; i < int(p.frames.size()); ++i)
        ASSERT_EQ(p.frames[size_t(i)].data->value("n").toLongLong(), i) << i;
    p.hangUp();
    EXPECT_TRUE(waitFor([&] { return !p.closedReasons.isEmpty(); }));
    // Exactly one report with an empty reason: hanging up between two frames is an ordinary end.
    EXPECT_EQ(p.closedReasons, QStringList{QString()});
    EXPECT_FALSE(p.channel->isOpen());
}

TEST(ZKPluginChannel, HostileBytesCloseTheConnectionWithAReason)
{
    const QByteArray good = *output(1, 1).encode();
    // Only the length goes out, one above the limit and with no body after it, so the refusal has
    // to rest on the prefix alone.
    QByteArray tooLong(4, Qt::Uninitialized);
    qToBigEndian(quint32(ZKValueCodec::kMaxFrameSize + 1), tooLong.data());
    const struct {
        const char *what;
        QByteArray bytes;
        bool hangUp;
        const char *reason;
    } cases[] = {
        {"length over the limit", tooLong, false, "refused"},
        {"zero length", QByteArray(4, 0), false, "refused"},
        {"body that is no CBOR", framed("\xff\xff"), false, "bad frame"},
        {"body that is not a map", framed(*ZKValueCodec::encode(QVariantList{})), false, "bad frame"},
        {"unknown operation", framed(body({{"op", "EXEC"}, {"run", 1}})), false, "bad frame"},
        {"trailing byte inside the frame", framed(body({{"op", "OUTPUT"}, {"run", 1}}) + '\0'), false, "bad frame"},
        {"hang-up inside a frame", good.left(good.size() - 1), true, "inside a frame"},
    };
    for (const auto &c : cases) {
        // A refused connection stays closed, so each case needs a new pair.
        Pair p;
        writeAll(p.raw, good + c.bytes);
        // A frame that lacks its last byte looks like one still on its way; only the end of the
        // stream shows that it was cut off.
        if (c.hangUp)
            p.hangUp();
        EXPECT_TRUE(waitFor([&] { return !p.closedReasons.isEmpty(); })) << c.what;
        EXPECT_EQ(p.frames.size(), 1u) << c.what;   // what came before is delivered
        ASSERT_EQ(p.closedReasons.size(), 1) << c.what;
        EXPECT_TRUE(p.closedReasons[0].contains(QLatin1String(c.reason))) << c.what << ": "
                                                                          << p.closedReasons[0].toStdString();
        EXPECT_FALSE(p.channel->isOpen());
    }
}

TEST(ZKPluginChannel, ARequestWaitsForItsReplyAndKeepsWhatCameBeforeIt)
{
    Pair p;
    // request() blocks this thread until the reply is there, so the host's side has to run in
    // another.
    std::thread host([&] {
        const auto req = p.readFrame();
        ASSERT_TRUE(req);
        EXPECT_EQ(req->op, ZKPluginOp::ParamsReq);
        ZKPluginFrame input;
        input.op = ZKPluginOp::Input;
        input.run = req->run;
        input.data = QVariantMap{{QStringLiteral("key_stop"), QStringLiteral("YES")}};
        ZKPluginFrame otherReply = input;   // a reply to some other request
        otherReply.op = ZKPluginOp::ParamsResp;
        // Operation and run match the request; only the number differs, 2 against 1, so the reply
        // must be told by its seq.
        otherReply.seq = req->seq + 1;
        ZKPluginFrame reply;
        reply.op = ZKPluginOp::ParamsResp;
        reply.run = req->run;
        reply.seq = req->seq;
        reply.data = QVariantMap{{QStringLiteral("key_commandID"), 2}};
        // One write carries all three with the reply last, so request() has to get past the other
        // two and keep them.
        writeAll(p.raw, *input.encode() + *otherReply.encode() + *reply.encode());
    });
    ZKPluginFrame req;
    req.op = ZKPluginOp::ParamsReq;
    req.run = 9;
    req.seq = 1;
    const auto reply = p.channel->request(req, ZKPluginOp::ParamsResp, 10000);
    // Joined ahead of the ASSERT, which could otherwise leave the test while the thread is still
    // joinable.
    host.join();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->data->value("key_commandID").toLongLong(), 2);
    EXPECT_TRUE(p.frames.empty());   // not delivered inside the wait
    // The frames set aside during the wait are delivered by the event loop, in the order in which
    // they were sent.
    EXPECT_TRUE(waitFor([&] { return p.frames.size() == 2; }));
    EXPECT_EQ(p.frames[0].op, ZKPluginOp::Input);
    EXPECT_EQ(p.frames[1].seq, 2);
}

TEST(ZKPluginChannel, ARequestWithoutAReplyEndsTheConnection)
{
    // Two ways to get no reply: the peer stays silent until the 50 ms are over, or its stream
    // ends, where the 10 seconds are just an upper bound. SHUT_WR closes one direction only, so
    // the request itself can still be written.
    for (bool hangUp : {false, true}) {
        Pair p;
        if (hangUp)
            ::shutdown(p.raw, SHUT_WR);
        ZKPluginFrame req;
        req.op = ZKPluginOp::ParamsReq;
        EXPECT_FALSE(p.channel->request(req, ZKPluginOp::ParamsResp, hangUp ? 10000 : 50)) << hangUp;
        EXPECT_FALSE(p.channel->isOpen());
        EXPECT_TRUE(waitFor([&] { return p.closedReasons.size() == 1; }));
        EXPECT_FALSE(p.closedReasons.value(0).isEmpty());
        EXPECT_FALSE(p.channel->send(output(1, 1)));
    }
}

TEST(ZKPluginSocketFolder, ARuntimeFolderThatIsNotPrivateIsReplacedByAFreshOne)
{
    TestDir t;
    const QString good = t.dir("good");
    ::chmod(QFile::encodeName(good).constData(), 0700);
    // Needs a short test path: with a limit of 107, a slash and the 42-character name leave 64 for
    // the folder, and "/ombrix" takes 7 of these, so `good` may have 57 characters.
    EXPECT_EQ(ZKPluginSocketFolder::choose(good), good + "/ombrix");
    EXPECT_TRUE(ZKPluginSocketFolder::isPrivateFolder(good + "/ombrix"));
    // a second process finds the folder made by the first
    EXPECT_EQ(ZKPluginSocketFolder::choose(good), good + "/ombrix");

    const QString open = t.dir("open");
    ::chmod(QFile::encodeName(open).constData(), 0755);
    const QString linked = t.link("linked", good);
    // Here and in subfile the runtime folder itself passes. mkdir() then answers EEXIST, for a
    // plain file just as for a folder, and the second isPrivateFolder() call has to refuse what is
    // there.
    const QString subOpen = t.dir("subopen/ombrix");
    ::chmod(QFile::encodeName(t.abs("subopen")).constData(), 0700);
    ::chmod(QFile::encodeName(subOpen).constData(), 0755);
    const QString subFile = t.dir("subfile");
    ::chmod(QFile::encodeName(subFile).constData(), 0700);
    t.file("subfile/ombrix", "x");
    // The whole path comes to the limit less 39, which is 68 for a limit of 107. "/ombrix" makes
    // it 75, and the 43 for a slash and a name bring it to 118, which is too long.
    QString tooLong = t.path() + "/" + QString(ZKPluginSocketFolder::maxSocketPathLength() - t.path().size() - 40, 'l');
    QDir().mkpath(tooLong);
    ::chmod(QFile::encodeName(tooLong).constData(), 0700);

    const struct {
        const char *what;
        QString dir;
    } cases[] = {
        {"unset", {}},
        {"relative", QStringLiteral("run")},
        {"missing", t.abs("missing")},
        {"mode 0755", open},
        {"a link to a good folder", linked},
        {"our folder in it has mode 0755", t.abs("subopen")},
        {"our folder in it is a file", subFile},
        {"too long for a socket address", tooLong},
    };
    for (const auto &c : cases) {
        const QString chosen = ZKPluginSocketFolder::choose(c.dir);
        ASSERT_FALSE(chosen.isEmpty()) << c.what;
        // Lying outside the test folder shows that the fallback was taken and not a subfolder of
        // the folder under test.
        EXPECT_FALSE(chosen.startsWith(t.path())) << c.what;
        EXPECT_TRUE(ZKPluginSocketFolder::isPrivateFolder(chosen)) << c.what;
        EXPECT_LE(chosen.size() + 1 + ZKPluginSocketFolder::kSocketNameLength, ZKPluginSocketFolder::maxSocketPathLength());
        // Each fallback makes a new folder in the temporary folder, so the test has to remove it
        // itself.
        QDir(chosen).removeRecursively();
    }
    // the folder found was left as it was
    EXPECT_EQ(QFileInfo(subOpen).permissions() & QFile::ExeOther, QFile::ExeOther);

    // Giving a folder to another user needs root, so an ordinary user skips this. The mode is
    // 0700, which leaves the owner as the only ground for refusal.
    if (::getuid() == 0) {
        const QString theirs = t.dir("theirs");
        ::chmod(QFile::encodeName(theirs).constData(), 0700);
        ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), unprivilegedUid(), unprivilegedGid()), 0);
        const QString chosen = ZKPluginSocketFolder::choose(theirs);
        EXPECT_FALSE(chosen.startsWith(t.path()));
        QDir(chosen).removeRecursively();
    }
}

TEST(ZKPluginListener, ConnectionsOfOurUserComeAsChannelsWithTheirPid)
{
    ZKPluginListener listener;
    ASSERT_TRUE(listener.listen());
    // The runtime folder of the test environment must itself pass the checks of choose(); with the
    // fallback folder this prefix would not match.
    EXPECT_TRUE(listener.socketPath().startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + "/ombrix/host-"));
    std::vector<ZKPluginChannel *> accepted;
    QObject::connect(&listener, &ZKPluginListener::newChannel, [&](ZKPluginChannel *c) { accepted.push_back(c); });

    QString error;
    auto client = ZKPluginChannel::connectToHost(listener.socketPath(), &error);
    ASSERT_TRUE(client) << error.toStdString();
    EXPECT_EQ(client->peer().uid, ::getuid());
    EXPECT_TRUE(waitFor([&] { return accepted.size() == 1; }));
    // Both ends live in this process, so the peer's pid is our own.
    EXPECT_EQ(accepted[0]->peer().pid, ::getpid());

    std::vector<ZKPluginFrame> got;
    QObject::connect(accepted[0], &ZKPluginChannel::frameReceived, [&](const ZKPluginFrame &f) { got.push_back(f); });
    client->send(output(5, 1));
    EXPECT_TRUE(waitFor([&] { return got.size() == 1; }));
    EXPECT_EQ(got[0].run, 5);

}

TEST(ZKPluginListener, TheListenerSocketGoesWithIt)
{
    // Declared outside the block, so the path can still be tried after the listener is destroyed.
    QString path;
    {
        ZKPluginListener listener;
        ASSERT_TRUE(listener.listen());
        path = listener.socketPath();
        EXPECT_TRUE(QFileInfo::exists(path));
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    QString error;
    EXPECT_FALSE(ZKPluginChannel::connectToHost(path, &error));
}

TEST(ZKPluginListener, AHostInAFolderOthersCanReachIsNotTrusted)
{
    TestDir t;
    const QString dir = t.dir("shared");
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    const QString path = dir + "/host.sock";
    // Bound by hand in a folder of mode 0755, which choose() does not hand out. The kernel
    // completes connections to a listening socket without accept(), so a failure below is not for
    // want of a server.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, QFile::encodeName(path).constData());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    QString error;
    EXPECT_FALSE(ZKPluginChannel::connectToHost(path, &error));
    // isPrivateFolder() words its refusal of such a folder as "has mode 0755".
    EXPECT_TRUE(error.contains("mode")) << error.toStdString();
    ::close(fd);
}

TEST(ZKPluginListener, APeerOfAnotherUserIsClosedUnread)
{
    // The peer runs as the unprivileged user (uid 65534 when the tests run as root) and the
    // listener trusts the tests' own user; run by an ordinary user the two are the same, so the
    // listener is told to trust another user there.
    const uid_t owner = unprivilegedUid() == ::getuid() ? ::getuid() + 1 : ::getuid();
    LogCapture log;
    ZKPluginListener listener(owner);
    ASSERT_TRUE(listener.listen());
    int accepted = 0;
    QObject::connect(&listener, &ZKPluginListener::newChannel, [&](ZKPluginChannel *) { ++accepted; });
    // let the other user reach the socket, as a careless folder would
    const QString folder = QFileInfo(listener.socketPath()).path();
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");   // <test root>/run
    // Mode 0711 lets another user pass through a folder without listing it. Connecting also needs
    // write permission on the socket itself, hence the 0666 below.
    for (const QString &d : {folder, runtime, QFileInfo(runtime).path()})
        ::chmod(QFile::encodeName(d).constData(), 0711);
    ::chmod(QFile::encodeName(listener.socketPath()).constData(), 0666);

    // Path and frame are prepared before fork(), so the child has nothing to encode and need not
    // touch the listener.
    const QByteArray path = QFile::encodeName(listener.socketPath());
    const QByteArray subscribe = *ZKPluginFrame{ZKPluginOp::Subscribe, 1, 0, {}}.encode();
    const pid_t child = ::fork();
    // The child tells its result by exit code: 3 could not change user, 4 could not connect, 5
    // nothing happened in 20 seconds, 6 got an answer or another error, 0 was closed on. _exit()
    // keeps it from running the exit handlers it inherited from the test program.
    if (child == 0) {
        if (!dropToUnprivilegedUser())
            ::_exit(3);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strcpy(addr.sun_path, path.constData());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
            ::_exit(4);
        ::send(fd, subscribe.constData(), size_t(subscribe.size()), MSG_NOSIGNAL);
        char c;
        pollfd p{fd, POLLIN, 0};
        // A hang-up wakes poll() just as data does, so the read below has to tell the two apart.
        if (::poll(&p, 1, 20000) != 1)
            ::_exit(5);
        // closed by the host, nothing answered (a reset: what was sent stayed unread)
        const ssize_t n = ::read(fd, &c, 1);
        ::_exit(n == 0 || (n < 0 && errno == ECONNRESET) ? 0 : 6);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    // WNOHANG lets the event loop run between the tries. The listener needs it to handle the
    // connection, so a blocking waitpid() would keep the child waiting until its own limit.
    EXPECT_TRUE(waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(accepted, 0);
    // Shows that the uid was the ground for the close; a connection dropped for another cause
    // would pass the checks above too.
    EXPECT_TRUE(log.contains(QStringLiteral("refused a connection of uid %1").arg(unprivilegedUid())));
    ::chmod(QFile::encodeName(folder).constData(), 0700);
}
