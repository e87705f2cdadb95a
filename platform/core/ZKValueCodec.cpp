/*
 * Turns one QVariant tree into CBOR bytes and back, refusing what falls outside a closed set of
 * types and limits. encode() walks the value with a recursive Encoder that appends to one stream
 * writer; decode() checks the size, lets a recursive Decoder rebuild the value, then checks that
 * nothing is left over. Each call makes its own Encoder or Decoder, so the element count and the
 * stored error belong to that run alone. A false from a nested step travels up to the entry point,
 * which drops the partial result and reports the stored reason.
 */
#include "ZKValueCodec.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTimeZone>
#include <QUrl>
#include <limits>

namespace {

constexpr quint64 kTagEpochDate = 1;

// Writes one value tree depth first. The writer is borrowed and must outlive the Encoder. After a
// failure the output may hold containers that were opened but not closed, so it is of no use and
// encode() drops it.
struct Encoder {
    QCborStreamWriter &w;
    QString error;
    qsizetype elements = 0;

    // Always answers false, so that a caller can record the reason and give up in one statement.
    // The first reason stands, being the one nearest the cause.
    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    // Counts containers as well as their items, but not map keys, which mapEntry() appends
    // directly: a list of three numbers costs 4, a map with two numbers costs 3. Exactly
    // kMaxElements values pass; the next one fails.
    bool count()
    {
        return ++elements <= ZKValueCodec::kMaxElements || fail(QStringLiteral("too many elements"));
    }

    bool mapEntry(const QString &key, const QVariant &value, int depth)
    {
        w.append(key);
        return write(value, depth);
    }

    // The root is at depth 0 and a container passes depth + 1 to its items, so kMaxDepth = 32
    // admits depths 0 to 32 and refuses the first value at 33. This also bounds the recursion on
    // the stack.
    bool write(const QVariant &v, int depth)
    {
        if (depth > ZKValueCodec::kMaxDepth)
            return fail(QStringLiteral("nested deeper than %1").arg(ZKValueCodec::kMaxDepth));
        if (!count())
            return false;
        const int type = v.typeId();
        switch (type) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            w.append(nullptr);
            return true;
        case QMetaType::Bool:
            w.append(v.toBool());
            return true;
        case QMetaType::Int:
        case QMetaType::Short:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::SChar:
        case QMetaType::Char:
            w.append(v.toLongLong());
            return true;
        case QMetaType::UInt:
        case QMetaType::UShort:
        case QMetaType::ULong:
        case QMetaType::ULongLong:
        case QMetaType::UChar: {
            const quint64 u = v.toULongLong();
            // Integers are read back as qint64, so an unsigned value above 9223372036854775807 has
            // no counterpart. Without this test the cast below would turn it negative: 2^64 - 1
            // would go out as -1.
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("integer out of range"));
            w.append(qint64(u));
            return true;
        }
        case QMetaType::Double:
        case QMetaType::Float:
            w.append(v.toDouble());
            return true;
        case QMetaType::QString:
            w.append(v.toString());
            return true;
        case QMetaType::QByteArray:
            w.append(v.toByteArray());
            return true;
        case QMetaType::QDateTime: {
            const QDateTime d = v.toDateTime();
            if (!d.isValid())
                return fail(QStringLiteral("invalid date"));
            w.append(QCborTag(kTagEpochDate));
            // Milliseconds go out as the fraction: 1500 ms becomes 1.5. Only the instant is
            // written, so the time zone of the QDateTime is lost and the date comes back in UTC.
            w.append(double(d.toMSecsSinceEpoch()) / 1000.0);
            return true;
        }
        case QMetaType::QUrl: {
            const QUrl url = v.toUrl();
            if (!url.isLocalFile())
                return fail(QStringLiteral("not a file URL: %1").arg(url.toString()));
            w.append(QCborTag(ZKValueCodec::kTagFilePath));
            // the bytes as the URL holds them: toLocalFile() would turn a name that is not
            // UTF-8 into U+FFFD
            w.append(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
            return true;
        }
        case QMetaType::QStringList: {
            const QStringList list = v.toStringList();
            w.startArray(quint64(list.size()));
            for (const QString &s : list)
                if (!write(s, depth + 1))
                    return false;
            w.endArray();
            return true;
        }
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            w.startArray(quint64(list.size()));
            for (const QVariant &item : list)
                if (!write(item, depth + 1))
                    return false;
            w.endArray();
            return true;
        }
        case QMetaType::QVariantMap: {
            const QVariantMap map = v.toMap();
            w.startMap(quint64(map.size()));
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (!mapEntry(it.key(), it.value(), depth + 1))
                    return false;
            w.endMap();
            return true;
        }
        case QMetaType::QVariantHash: {
            const QVariantHash hash = v.toHash();
            QStringList keys = hash.keys();
            // A hash has no fixed order. Sorting the keys makes the output repeatable and matches
            // the order of a QVariantMap with the same entries: keys b and a are written as a, b.
            keys.sort();
            w.startMap(quint64(keys.size()));
            for (const QString &k : keys)
                if (!mapEntry(k, hash.value(k), depth + 1))
                    return false;
            w.endMap();
            return true;
        }
        default:
            break;
        }
        if (type == qMetaTypeId<ZKCodecException>()) {
            const auto e = v.value<ZKCodecException>();
            w.append(QCborTag(ZKValueCodec::kTagException));
            w.startMap(2);
            w.append(QStringLiteral("name"));
            w.append(e.name);
            w.append(QStringLiteral("reason"));
            w.append(e.reason);
            w.endMap();
            return true;
        }
        return fail(QStringLiteral("cannot encode a value of type %1").arg(QLatin1String(v.typeName())));
    }
};

// Rebuilds a value from the stream. The read methods start with the reader on their item and, on
// success, leave it just past that item; numbers and simple values need next() for this, while
// strings and containers move on when read to their end. After a failure neither the reader's
// position nor the out value may be relied on.
struct Decoder {
    QCborStreamReader r;
    QString error;
    qsizetype elements = 0;

    explicit Decoder(const QByteArray &data) : r(data) {}

    bool fail(const QString &why)
    {
        if (error.isEmpty())
            error = why;
        return false;
    }

    // A CBOR string may come in several chunks, so they are joined until the reader reports the
    // end: "ab" then "c" gives "abc". Stopping after the first chunk would leave the reader inside
    // the string. An empty string is a valid result.
    bool readString(QString &out)
    {
        out.clear();
        auto chunk = r.readString();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = r.readString();
        }
        return chunk.status == QCborStreamReader::EndOfString || fail(QStringLiteral("bad text"));
    }

    bool readBytes(QByteArray &out)
    {
        out.clear();
        auto chunk = r.readByteArray();
        while (chunk.status == QCborStreamReader::Ok) {
            out += chunk.data;
            chunk = r.readByteArray();
        }
        return chunk.status == QCborStreamReader::EndOfString || fail(QStringLiteral("bad bytes"));
    }

    // Serves dates as well as plain floats, so it also takes integers. readInteger() already calls
    // next(), which is why that case returns early; a second next() would skip an item.
    bool readNumber(double &out)
    {
        switch (r.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger: {
            QVariant v;
            if (!readInteger(v))
                return false;
            out = double(v.toLongLong());
            return true;
        }
        case QCborStreamReader::Float16:
            out = double(r.toFloat16());
            break;
        case QCborStreamReader::Float:
            out = double(r.toFloat());
            break;
        case QCborStreamReader::Double:
            out = r.toDouble();
            break;
        default:
            return fail(QStringLiteral("expected a number"));
        }
        r.next();
        return true;
    }

    bool readInteger(QVariant &out)
    {
        if (r.type() == QCborStreamReader::UnsignedInteger) {
            const quint64 u = r.toUnsignedInteger();
            if (u > quint64(std::numeric_limits<qint64>::max()))
                return fail(QStringLiteral("integer out of range"));
            out = qint64(u);
        } else {
            // the value is -n where n is what the reader answers; 0 stands for 2^64
            const quint64 n = quint64(r.toNegativeInteger());
            if (n == 0 || n > quint64(std::numeric_limits<qint64>::max()) + 1)
                return fail(QStringLiteral("integer out of range"));
            // For -5, n is 5. The lowest allowed value is -2^63, whose n is 2^63, one more than
            // qint64 can hold as a positive number, so it is set directly instead of being
            // negated.
            out = n == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                        : -qint64(n);
        }
        r.next();
        return true;
    }

    bool readTagged(QVariant &out, int depth)
    {
        const quint64 tag = quint64(r.toTag());
        r.next();
        if (tag == kTagEpochDate) {
            double seconds = 0;
            if (!readNumber(seconds))
                return false;
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too. The bound also keeps the product with 1000 below 1e17 in size, well inside
            // qint64.
            if (!(seconds > -1e14 && seconds < 1e14))
                return fail(QStringLiteral("date out of range"));
            // Rounding restores the millisecond that the division by 1000 may have blurred;
            // truncation could land one lower.
            out = QDateTime::fromMSecsSinceEpoch(qRound64(seconds * 1000.0), QTimeZone::utc());
            return true;
        }
        if (tag == ZKValueCodec::kTagFilePath) {
            if (!r.isByteArray())
                return fail(QStringLiteral("a file path must be bytes"));
            QByteArray path;
            if (!readBytes(path))
                return false;
            if (path.isEmpty() || path.contains('\0'))
                return fail(QStringLiteral("bad file path"));
            out = path.startsWith('/') ? QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode)
                                       : QUrl::fromLocalFile(QFile::decodeName(path));
            return true;
        }
        if (tag == ZKValueCodec::kTagException) {
            if (!r.isMap())
                return fail(QStringLiteral("an exception must be a map"));
            QVariant inner;
            if (!readValue(inner, depth))
                return false;
            const QVariantMap m = inner.toMap();
            const QVariant name = m.value(QStringLiteral("name"));
            const QVariant reason = m.value(QStringLiteral("reason"));
            // A missing entry yields an invalid QVariant, which fails the type test, so a map with
            // a name and some other key is refused even though its size is 2.
            if (m.size() != 2 || name.typeId() != QMetaType::QString || reason.typeId() != QMetaType::QString)
                return fail(QStringLiteral("an exception holds a name and a reason"));
            out = QVariant::fromValue(ZKCodecException{name.toString(), reason.toString()});
            return true;
        }
        return fail(QStringLiteral("unknown tag %1").arg(tag));
    }

    // Both limits are tested before the item is touched, so input cannot drive the recursion past
    // depth 32 or grow the result past the element limit.
    bool readValue(QVariant &out, int depth)
    {
        if (depth > ZKValueCodec::kMaxDepth)
            return fail(QStringLiteral("nested deeper than %1").arg(ZKValueCodec::kMaxDepth));
        if (++elements > ZKValueCodec::kMaxElements)
            return fail(QStringLiteral("too many elements"));
        switch (r.type()) {
        case QCborStreamReader::UnsignedInteger:
        case QCborStreamReader::NegativeInteger:
            return readInteger(out);
        case QCborStreamReader::ByteArray: {
            QByteArray b;
            if (!readBytes(b))
                return false;
            out = b;
            return true;
        }
        case QCborStreamReader::String: {
            QString s;
            if (!readString(s))
                return false;
            out = s;
            return true;
        }
        case QCborStreamReader::Array: {
            QVariantList list;
            if (!r.enterContainer())
                return fail(QStringLiteral("bad array"));
            while (r.lastError() == QCborError::NoError && r.hasNext()) {
                QVariant item;
                if (!readValue(item, depth + 1))
                    return false;
                list.append(item);
            }
            if (r.lastError() != QCborError::NoError || !r.leaveContainer())
                return fail(QStringLiteral("bad array"));
            out = list;
            return true;
        }
        case QCborStreamReader::Map: {
            QVariantMap map;
            if (!r.enterContainer())
                return fail(QStringLiteral("bad map"));
            while (r.lastError() == QCborError::NoError && r.hasNext()) {
                if (!r.isString())
                    return fail(QStringLiteral("a map key must be text"));
                QString key;
                if (!readString(key))
                    return false;
                // insert() would silently replace the earlier value, so {"a": 1, "a": 2} would
                // decode as if only the 2 had been sent.
                if (map.contains(key))
                    return fail(QStringLiteral("repeated key %1").arg(key));
                QVariant value;
                if (!readValue(value, depth + 1))
                    return false;
                map.insert(key, value);
            }
            if (r.lastError() != QCborError::NoError || !r.leaveContainer())
                return fail(QStringLiteral("bad map"));
            out = map;
            return true;
        }
        case QCborStreamReader::Tag:
            return readTagged(out, depth);
        case QCborStreamReader::SimpleType:
            switch (r.toSimpleType()) {
            case QCborSimpleType::False:
                out = false;
                break;
            case QCborSimpleType::True:
                out = true;
                break;
            case QCborSimpleType::Null:
                out = QVariant();
                break;
            default:
                return fail(QStringLiteral("unknown simple value"));
            }
            r.next();
            return true;
        case QCborStreamReader::Float16:
        case QCborStreamReader::Float:
        case QCborStreamReader::Double: {
            double d = 0;
            if (!readNumber(d))
                return false;
            out = d;
            return true;
        }
        case QCborStreamReader::Invalid:
            break;
        }
        return fail(r.lastError() == QCborError::NoError ? QStringLiteral("bad value")
                                                         : QStringLiteral("bad CBOR: %1").arg(r.lastError().toString()));
    }
};

} // namespace

std::optional<QByteArray> ZKValueCodec::encode(const QVariant &value, QString *error)
{
    QByteArray out;
    QCborStreamWriter w(&out);
    Encoder e{w, {}, 0};
    if (!e.write(value, 0)) {
        if (error)
            *error = e.error;
        return std::nullopt;
    }
    if (out.size() > kMaxFrameSize) {
        if (error)
            *error = QStringLiteral("larger than %1 bytes").arg(kMaxFrameSize);
        return std::nullopt;
    }
    return out;
}

std::optional<QVariant> ZKValueCodec::decode(const QByteArray &data, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<QVariant> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (data.size() > kMaxFrameSize)
        return refuse(QStringLiteral("larger than %1 bytes").arg(kMaxFrameSize));
    if (data.isEmpty())
        return refuse(QStringLiteral("no data"));
    Decoder d(data);
    QVariant value;
    if (!d.readValue(value, 0))
        return refuse(d.error);
    if (d.r.lastError() != QCborError::NoError)
        return refuse(QStringLiteral("bad CBOR: %1").arg(d.r.lastError().toString()));
    // One value must fill the input exactly: the bytes 01 02 hold the integer 1 and then a second
    // item, so reading stops at offset 1 of 2 and the input is refused.
    if (d.r.currentOffset() != data.size())
        return refuse(QStringLiteral("bytes after the value"));
    return value;
}

std::optional<QVariantMap> ZKValueCodec::decodeMap(const QByteArray &data, QString *error)
{
    auto value = decode(data, error);
    if (!value)
        return std::nullopt;
    // A tagged exception is also a map in the bytes but decodes to a ZKCodecException, so it is
    // refused here.
    if (value->typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = QStringLiteral("not a map");
        return std::nullopt;
    }
    return value->toMap();
}
