/*
 * Turns a frame into bytes and back: a big-endian length, then a map with the keys "op", "run",
 * "seq" and "data" in the form of ZKValueCodec. encode writes the length as well, while decodeBody
 * expects the body alone, already cut out by the channel.
 */
#include "ZKPluginFrame.h"
#include "ZKValueCodec.h"

#include <QtEndian>
#include <array>

namespace {

// The order must follow the values of ZKPluginOp, since opName indexes this array and decodeBody
// turns a position back into the value: "OUTPUT" stands at 3 and becomes ZKPluginOp(3).
const std::array<QString, 9> &opNames()
{
    static const std::array<QString, 9> names{QStringLiteral("SUBSCRIBE"),  QStringLiteral("PARAMS_REQ"),
                                              QStringLiteral("PARAMS_RESP"), QStringLiteral("OUTPUT"),
                                              QStringLiteral("UNSUBSCRIBE"), QStringLiteral("INPUT"),
                                              QStringLiteral("HELLO"),       QStringLiteral("LAUNCH"),
                                              QStringLiteral("TOOL_FINISHED")};
    return names;
}

const QString kOp = QStringLiteral("op");
const QString kRun = QStringLiteral("run");
const QString kSeq = QStringLiteral("seq");
const QString kData = QStringLiteral("data");

} // namespace

QString ZKPluginFrame::opName(ZKPluginOp op)
{
    return opNames()[size_t(op)];
}

std::optional<QByteArray> ZKPluginFrame::encode(QString *error) const
{
    QVariantMap map{{kOp, opName(op)}, {kRun, run}, {kSeq, seq}};
    map.insert(kData, data ? QVariant(*data) : QVariant());
    auto body = ZKValueCodec::encode(map, error);
    if (!body)
        return std::nullopt;
    QByteArray out(kLengthSize, Qt::Uninitialized);
    // The length counts the body without itself: a body of 300 bytes is preceded by 00 00 01 2C.
    qToBigEndian(quint32(body->size()), out.data());
    out += *body;
    return out;
}

std::optional<ZKPluginFrame> ZKPluginFrame::decodeBody(const QByteArray &body, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<ZKPluginFrame> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QString why;
    const auto map = ZKValueCodec::decodeMap(body, &why);
    if (!map)
        return refuse(why);
    // A key outside the four refuses the whole frame, and the receiving channel then closes, so a
    // new key has to be known to both ends.
    for (auto it = map->cbegin(); it != map->cend(); ++it)
        if (it.key() != kOp && it.key() != kRun && it.key() != kSeq && it.key() != kData)
            return refuse(QStringLiteral("unknown key %1").arg(it.key()));
    const QVariant op = map->value(kOp);
    const QVariant run = map->value(kRun);
    // The default is a qint64 so that it passes the LongLong test below; a plain 0 would be an Int
    // and be refused. A missing run has no default and is refused.
    const QVariant seq = map->value(kSeq, qint64(0));
    const QVariant data = map->value(kData);
    if (op.typeId() != QMetaType::QString)
        return refuse(QStringLiteral("no operation"));
    const auto found = std::find(opNames().begin(), opNames().end(), op.toString());
    if (found == opNames().end())
        return refuse(QStringLiteral("unknown operation %1").arg(op.toString()));
    if (run.typeId() != QMetaType::LongLong || seq.typeId() != QMetaType::LongLong)
        return refuse(QStringLiteral("run and seq must be integers"));
    if (data.isValid() && data.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("data must be a map"));
    ZKPluginFrame f;
    f.op = ZKPluginOp(found - opNames().begin());
    f.run = run.toLongLong();
    f.seq = seq.toLongLong();
    // An empty map is still valid and gives a frame with data; a null or absent value gives one
    // without.
    if (data.isValid())
        f.data = data.toMap();
    return f;
}
