#pragma once
// The value codec for everything that crosses between processes: CBOR holding a closed set of
// values, read as strictly as it is written.
//
//   text            QString                 integer        qint64 (any integral type is written)
//   boolean         bool (never an integer)  double         double (float is written as double)
//   bytes           QByteArray              null           an invalid QVariant (or nullptr)
//   date            QDateTime (tag 1, seconds since the epoch, milliseconds kept)
//   array           QVariantList (QStringList is written as one)
//   map             QVariantMap, text keys only (QVariantHash is written as one)
//   file path       a local-file QUrl, carried as the path's raw bytes under a tag of ours
//   exception       ZKCodecException {name, reason}, a map under a tag of ours
//
// Decoding refuses anything else: other tags, other simple values, non-text or repeated keys,
// integers outside qint64, nesting deeper than kMaxDepth, more than kMaxElements values, more
// than kMaxFrameSize bytes and bytes after the value. It never makes an object from a name it
// read. Encoding refuses the same, so that a peer never gets what it would refuse.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

struct ZKCodecException {
    QString name;
    QString reason;
    friend bool operator==(const ZKCodecException &a, const ZKCodecException &b)
    {
        return a.name == b.name && a.reason == b.reason;
    }
};
Q_DECLARE_METATYPE(ZKCodecException)

class ZKValueCodec {
public:
    static constexpr int kMaxDepth = 32;
    static constexpr qsizetype kMaxElements = 1000000;
    static constexpr qsizetype kMaxFrameSize = 16 * 1024 * 1024;
    static constexpr quint64 kTagFilePath = 0x4f4d0001;    // raw path bytes
    static constexpr quint64 kTagException = 0x4f4d0002;   // {"name": text, "reason": text}

    // nullopt and the reason when the value holds something outside the set or the limits.
    static std::optional<QByteArray> encode(const QVariant &value, QString *error = nullptr);
    static std::optional<QVariant> decode(const QByteArray &data, QString *error = nullptr);
    // A map at the root, as every message is.
    static std::optional<QVariantMap> decodeMap(const QByteArray &data, QString *error = nullptr);
};
