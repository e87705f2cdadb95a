// A stand-in for Launchstub and a task plug-in in one process, for the host's tests. It takes
// Launchstub's three arguments; the bundle path's base name says how it behaves:
//   echo          parameters back as {"params"}, each input back as {"echo"}; on "key_stop"
//                 {"stopped": "YES"} and unsubscribes
//   flood         {"n": i} for i below the parameter "count", then unsubscribes
//   exception     an exception report, then {"after": YES}, then unsubscribes
//   abort         {"before": YES}, then aborts
//   hang          subscribes and does nothing more
//   nosubscribe   exits with status 3 without connecting
//   silent        never connects and never ends
//   otherrun      output and a subscription for another run, then its own output, unsubscribes
//   garbage       a frame that does not decode
//   quick         {"done": YES}, unsubscribes and exits without waiting for the host
#include "ZKPluginChannel.h"
#include "ZKValueCodec.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 0;
    const qint64 run = QString::fromLocal8Bit(argv[1]).toLongLong();
    const QString behaviour = QFileInfo(QString::fromLocal8Bit(argv[2])).completeBaseName();
    if (behaviour == QLatin1String("nosubscribe"))
        return 3;
    if (behaviour == QLatin1String("silent"))
        return app.exec();
    if (behaviour == QLatin1String("garbage")) {
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, argv[3], sizeof(addr.sun_path) - 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
            return 2;
        const QByteArray bytes = *ZKPluginFrame{ZKPluginOp::Subscribe, run, 0, std::nullopt}.encode()
                                 + QByteArray("\0\0\0\2\xff\xff", 6);
        if (::write(fd, bytes.constData(), size_t(bytes.size())) != bytes.size())
            return 2;
        char c;
        while (::read(fd, &c, 1) > 0) {   // until the host closes the connection
        }
        return 0;
    }
    auto channel = ZKPluginChannel::connectToHost(QString::fromLocal8Bit(argv[3]));
    if (!channel)
        return 2;
    QObject::connect(channel.get(), &ZKPluginChannel::closed, &app, [] { QCoreApplication::exit(0); });
    auto send = [&](ZKPluginOp op, const std::optional<QVariantMap> &data = std::nullopt, qint64 r = -1) {
        channel->send(ZKPluginFrame{op, r < 0 ? run : r, 0, data});
    };
    send(ZKPluginOp::Subscribe);
    const auto params = channel->request(ZKPluginFrame{ZKPluginOp::ParamsReq, run, 1, std::nullopt},
                                         ZKPluginOp::ParamsResp, 30000);
    const QVariantMap parameters = params && params->data ? *params->data : QVariantMap{};

    QObject::connect(channel.get(), &ZKPluginChannel::frameReceived, &app, [&](const ZKPluginFrame &f) {
        if (f.op != ZKPluginOp::Input || !f.data)
            return;
        if (f.data->contains(QStringLiteral("key_disconnect"))) {
            QCoreApplication::exit(0);
        } else if (behaviour == QLatin1String("echo")) {
            if (f.data->contains(QStringLiteral("key_stop"))) {
                send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("stopped"), QStringLiteral("YES")}});
                send(ZKPluginOp::Unsubscribe);
            } else {
                send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("echo"), *f.data}});
            }
        }
    });

    if (behaviour == QLatin1String("echo")) {
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("params"), parameters},
                                             {QStringLiteral("paramsKnown"), bool(params && params->data)}});
    } else if (behaviour == QLatin1String("flood")) {
        const qint64 count = parameters.value(QStringLiteral("count")).toLongLong();
        for (qint64 i = 0; i < count; ++i)
            send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("n"), i}});
        send(ZKPluginOp::Unsubscribe);
    } else if (behaviour == QLatin1String("exception")) {
        send(ZKPluginOp::Output,
             QVariantMap{{QStringLiteral("key_exception"),
                          QVariant::fromValue(ZKCodecException{QStringLiteral("NSInvalidArgumentException"),
                                                               QStringLiteral("bad argument")})},
                         {QStringLiteral("key_pid"), 1}});
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("key_exception"),
                                              QVariant::fromValue(ZKCodecException{QStringLiteral("no pid"), {}})}});
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("after"), true}});
        send(ZKPluginOp::Unsubscribe);
    } else if (behaviour == QLatin1String("abort")) {
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("before"), true}});
        std::abort();
    } else if (behaviour == QLatin1String("otherrun")) {
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("forged"), true}}, run + 1);
        send(ZKPluginOp::Subscribe, std::nullopt, run + 1);
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("real"), true}});
        send(ZKPluginOp::Unsubscribe);
    } else if (behaviour == QLatin1String("quick")) {
        send(ZKPluginOp::Output, QVariantMap{{QStringLiteral("done"), true}});
        send(ZKPluginOp::Unsubscribe);
        return 0;
    }
    return app.exec();
}
