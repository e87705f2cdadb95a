#include "ZKBinaryPlistReader.h"

#include <QDateTime>
#include <QHash>
#include <QTimeZone>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <vector>

namespace {
constexpr qint64 kPlistEpochOffsetSecs = 978307200;
constexpr int kTrailerSize = 32;
constexpr int kHeaderSize = 8;

// What the decoded values may add up to, counting a value once for every reference to it (as
// whoever walks the result meets it): this many times the input, plus a floor for small inputs.
// Our own files stay far below it; a few thousand references to one large object do not.
constexpr quint64 kDecodedBytesPerInputByte = 256;
constexpr quint64 kDecodedBytesFloor = 1 << 20;
// What one value counts for beside its characters or bytes.
constexpr quint64 kValueCost = 16;

class Reader {
public:
    Reader(const QByteArray &data, int maxDepth) : m_data(data), m_maxDepth(maxDepth) {}

    QVariant read(QString *error)
    {
        const qsizetype size = m_data.size();
        if (size < kHeaderSize + kTrailerSize + 1)
            return fail(error, QStringLiteral("binary property list too short"));
        const qsizetype t = size - kTrailerSize;
        m_offsetSize = quint8(m_data[t + 6]);
        m_refSize = quint8(m_data[t + 7]);
        const quint64 count = be(t + 8, 8);
        const quint64 top = be(t + 16, 8);
        m_tableOffset = be(t + 24, 8);
        if (m_offsetSize < 1 || m_offsetSize > 8 || m_refSize < 1 || m_refSize > 8 || count == 0
            || count > quint64(size) || top >= count || m_tableOffset < kHeaderSize || m_tableOffset > quint64(t)
            || (quint64(t) - m_tableOffset) / m_offsetSize < count)
            return fail(error, QStringLiteral("binary property list has a damaged trailer"));
        m_count = count;
        m_state.assign(count, 0);
        m_budget = quint64(size) * kDecodedBytesPerInputByte + kDecodedBytesFloor;
        quint64 cost = 0;
        QVariant v = object(top, 0, cost);
        if (!v.isValid())
            return fail(error, m_why.isEmpty() ? QStringLiteral("binary property list is damaged") : m_why);
        return v;
    }

private:
    static QVariant fail(QString *error, const QString &why)
    {
        if (error)
            *error = why;
        return {};
    }

    QVariant bad(const QString &why)
    {
        if (m_why.isEmpty())
            m_why = why;
        return {};
    }

    // Big-endian unsigned of `n` bytes at `at`; the caller has checked the bounds.
    quint64 be(quint64 at, int n) const
    {
        quint64 v = 0;
        const auto *p = reinterpret_cast<const uchar *>(m_data.constData()) + at;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | p[i];
        return v;
    }

    bool inBounds(quint64 at, quint64 n) const { return at <= m_tableOffset && n <= m_tableOffset - at; }

    // The count of a marker: its low four bits, or an integer object after it. `at` moves past it.
    bool length(quint8 marker, quint64 &at, quint64 &n)
    {
        n = marker & 0x0F;
        if (n != 0x0F)
            return true;
        if (!inBounds(at, 1))
            return false;
        const quint8 intMarker = quint8(m_data[qsizetype(at)]);
        if ((intMarker & 0xF0) != 0x10 || (intMarker & 0x0F) > 3)
            return false;
        const int bytes = 1 << (intMarker & 0x0F);
        if (!inBounds(at + 1, quint64(bytes)))
            return false;
        n = be(at + 1, bytes);
        at += 1 + quint64(bytes);
        return true;
    }

    // Counts a value against the budget; false once the values outgrow it.
    bool charge(quint64 cost)
    {
        if (cost > m_budget) {
            m_budget = 0;
            return false;
        }
        m_budget -= cost;
        return true;
    }

    QVariant tooLarge()
    {
        return bad(QStringLiteral("binary property list decodes to far more than its own size"));
    }

    // The value of an object, and in `cost` what it counts for with everything it holds.
    QVariant object(quint64 index, int depth, quint64 &cost)
    {
        if (index >= m_count)
            return bad(QStringLiteral("binary property list refers to a missing object"));
        if (m_state[index] == 2) {
            const Memo &memo = m_memo[index];
            cost = memo.cost;
            if (!charge(cost))
                return tooLarge();
            return memo.value;
        }
        if (m_state[index] == 1)
            return bad(QStringLiteral("binary property list holds a container that contains itself"));
        if (depth > m_maxDepth)
            return bad(QStringLiteral("property list nested too deeply"));
        m_state[index] = 1;
        cost = kValueCost;
        QVariant v = decode(index, depth, cost);
        if (!v.isValid())
            return v;
        // The contents of a container were counted as they were read; the rest is counted here.
        const int type = v.metaType().id();
        const bool container = type == QMetaType::QVariantMap || type == QMetaType::QVariantList;
        if (!charge(container ? kValueCost : cost))
            return tooLarge();
        // Strings, data and containers are kept for later references, so that each is decoded once
        // and every copy shares it (keys are shared by every dictionary); numbers are cheaper to
        // read again.
        if (container || type == QMetaType::QString || type == QMetaType::QByteArray) {
            m_state[index] = 2;
            m_memo.insert(index, Memo{v, cost});
        } else {
            m_state[index] = 0;
        }
        return v;
    }

    QVariant decode(quint64 index, int depth, quint64 &cost)
    {
        const quint64 at0 = be(m_tableOffset + index * m_offsetSize, m_offsetSize);
        if (at0 < kHeaderSize || !inBounds(at0, 1))
            return bad(QStringLiteral("binary property list has an object outside its data"));
        const quint8 marker = quint8(m_data[qsizetype(at0)]);
        quint64 at = at0 + 1;
        const quint8 kind = marker & 0xF0;
        quint64 n = 0;
        switch (kind) {
        case 0x00:
            if (marker == 0x08 || marker == 0x09)
                return bool(marker == 0x09);
            break;
        case 0x10: {
            const int p = marker & 0x0F;
            if (p > 4)
                break;
            const int bytes = 1 << p;
            if (!inBounds(at, quint64(bytes)))
                break;
            // 16-byte integers keep their low eight bytes (values beyond 64 bits are not written).
            return qint64(p == 4 ? be(at + 8, 8) : be(at, bytes));
        }
        case 0x20:
        case 0x30: {
            const int p = marker & 0x0F;
            if ((kind == 0x20 && p != 2 && p != 3) || (kind == 0x30 && p != 3))
                break;
            const int bytes = 1 << p;
            if (!inBounds(at, quint64(bytes)))
                break;
            double d;
            if (bytes == 4) {
                const quint32 bits = quint32(be(at, 4));
                float f;
                std::memcpy(&f, &bits, 4);
                d = f;
            } else {
                const quint64 bits = be(at, 8);
                std::memcpy(&d, &bits, 8);
            }
            if (kind == 0x20)
                return d;
            const double ms = (d + double(kPlistEpochOffsetSecs)) * 1000.0;
            if (!(ms > -8.64e18 && ms < 8.64e18))
                break;
            return QDateTime::fromMSecsSinceEpoch(std::llround(ms), QTimeZone::utc());
        }
        case 0x40:
            if (!length(marker, at, n) || !inBounds(at, n))
                break;
            cost += n;
            return QByteArray(m_data.constData() + at, qsizetype(n));
        case 0x50:
            if (!length(marker, at, n) || !inBounds(at, n))
                break;
            cost += n * 2;
            return QString::fromLatin1(m_data.constData() + at, qsizetype(n));
        case 0x60: {
            if (!length(marker, at, n) || n > m_tableOffset / 2 || !inBounds(at, n * 2))
                break;
            cost += n * 2;
            QString s(qsizetype(n), Qt::Uninitialized);
            qFromBigEndian<quint16>(m_data.constData() + at, qsizetype(n), s.data());
            return s;
        }
        case 0x80: {
            const int bytes = (marker & 0x0F) + 1;
            if (bytes > 8 || !inBounds(at, quint64(bytes)))
                break;
            return qint64(be(at, bytes));
        }
        case 0xA0: {
            if (!length(marker, at, n) || n > m_tableOffset || !inBounds(at, n * m_refSize))
                break;
            QVariantList list;
            list.reserve(qsizetype(n));
            for (quint64 i = 0; i < n; ++i) {
                quint64 itemCost = 0;
                QVariant item = object(be(at + i * m_refSize, m_refSize), depth + 1, itemCost);
                if (!item.isValid())
                    return item;
                cost += itemCost;
                list.append(std::move(item));
            }
            return list;
        }
        case 0xD0: {
            if (!length(marker, at, n) || n > m_tableOffset || !inBounds(at, n * 2 * m_refSize))
                break;
            QVariantMap map;
            for (quint64 i = 0; i < n; ++i) {
                quint64 keyCost = 0, valueCost = 0;
                const QVariant key = object(be(at + i * m_refSize, m_refSize), depth + 1, keyCost);
                if (!key.isValid() && !m_why.isEmpty())
                    return key;
                if (key.metaType().id() != QMetaType::QString)
                    return bad(QStringLiteral("binary property list has a dictionary key that is not a string"));
                QVariant value = object(be(at + (n + i) * m_refSize, m_refSize), depth + 1, valueCost);
                if (!value.isValid())
                    return value;
                cost += keyCost + valueCost;
                // Keys come sorted from our own writer: appending at the end is then the cheap case.
                map.insert(map.cend(), key.toString(), std::move(value));
            }
            return map;
        }
        default:
            break;
        }
        return bad(QStringLiteral("binary property list holds a damaged or unknown value"));
    }

    const QByteArray &m_data;
    const int m_maxDepth;
    int m_offsetSize = 0;
    int m_refSize = 0;
    quint64 m_tableOffset = 0;
    quint64 m_count = 0;
    struct Memo {
        QVariant value;
        quint64 cost = 0;
    };
    QHash<quint64, Memo> m_memo;
    quint64 m_budget = 0;
    std::vector<quint8> m_state;   // 0 not read, 1 being read, 2 read
    QString m_why;
};
} // namespace

bool ZKIsBinaryPlist(const QByteArray &data)
{
    return data.startsWith("bplist00");
}

QVariant ZKDecodeBinaryPlist(const QByteArray &data, int maxDepth, QString *error)
{
    return Reader(data, maxDepth).read(error);
}
