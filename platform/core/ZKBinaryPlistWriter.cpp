/*
 * Encodes a tree of values by recursion: add() appends the children of a container to one growing
 * buffer, then the container itself, which refers to them by index. An object's index is its
 * position in the list of start offsets, so offsets are recorded in the order the objects are
 * written. Strings go through a table that gives equal text one shared object. Once the root has
 * been added, finish() appends the offset table and the trailer, and nothing may be added after
 * that. A failed add() leaves a partial buffer, which the entry function drops.
 */
#include "ZKBinaryPlistWriter.h"

#include <QDateTime>
#include <QHash>
#include <QtEndian>
#include <cstring>
#include <vector>

namespace {
// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpochOffsetSecs = 978307200;

// References are always four bytes wide, so that each object can be written as soon as its
// children are (children first): one pass, nothing kept but the offsets and the string table.
constexpr int kRefSize = 4;

class Writer {
public:
    Writer(int maxDepth, QString *error) : m_maxDepth(maxDepth), m_error(error)
    {
        // These eight bytes count in the offsets, so the first object starts at offset 8.
        m_out.append("bplist00", 8);
    }

    // Writes the value (after its children) and answers its object index.
    bool add(const QVariant &v, int depth, quint32 *index)
    {
        // The root has depth 0, so a limit of 0 admits a scalar or an empty container and nothing
        // nested.
        if (depth > m_maxDepth)
            return fail(QStringLiteral("value nested too deeply for a property list"));
        switch (v.metaType().id()) {
        case QMetaType::QString:
            *index = addString(*static_cast<const QString *>(v.constData()));
            return true;
        case QMetaType::QStringList:
        case QMetaType::QVariantList: {
            const QVariantList list = v.toList();
            // The children's indexes wait here because the container's own bytes can only start
            // once the last child is complete.
            std::vector<quint32> refs(size_t(list.size()));
            for (qsizetype i = 0; i < list.size(); ++i)
                if (!add(list[i], depth + 1, &refs[size_t(i)]))
                    return false;
            *index = begin();
            // begin() has to come after the loop: called earlier, it would record the offset of
            // the first child's bytes as the start of the array.
            appendMarker(0xA0, refs.size());
            appendRefs(refs);
            return true;
        }
        case QMetaType::QVariantMap:
        case QMetaType::QVariantHash: {
            // A hash is turned into a map here, so its keys are written in sorted order too.
            const QVariantMap map = v.toMap();
            const size_t n = size_t(map.size());
            // All the key references come first, then all the values. For {a: 1, b: 2} the objects
            // are a=0, 1=1, b=2, 2=3, the references become 0, 2, 1, 3 and the dictionary gets
            // index 4.
            std::vector<quint32> refs(n * 2);
            size_t i = 0;
            for (auto it = map.cbegin(); it != map.cend(); ++it, ++i) {
                refs[i] = addString(it.key());
                if (!add(it.value(), depth + 1, &refs[n + i]))
                    return false;
            }
            *index = begin();
            appendMarker(0xD0, n);
            appendRefs(refs);
            return true;
        }
        // This list must match the cases of writeScalar(): a type named only here would get an
        // offset with no bytes behind it.
        case QMetaType::Bool: case QMetaType::Int: case QMetaType::Long: case QMetaType::LongLong:
        case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UInt:
        case QMetaType::ULong: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::UChar:
        case QMetaType::Double: case QMetaType::Float: case QMetaType::QByteArray: case QMetaType::QDateTime:
            *index = begin();
            writeScalar(v);
            return true;
        // An invalid value ends up here as well, so a single one inside a container makes the
        // whole encoding fail.
        default:
            return fail(QStringLiteral("a value of type %1 has no property-list form")
                            .arg(QLatin1String(v.isValid() ? v.typeName() : "invalid")));
        }
    }

    QByteArray finish(quint32 top)
    {
        const quint64 count = m_offsets.size();
        const quint64 tableOffset = quint64(m_out.size());
        // Every object starts before the table, so a width that holds the table's offset holds all
        // the others. With the table at 300, each entry takes two bytes.
        const int offsetSize = tableOffset <= 0xFF ? 1 : tableOffset <= 0xFFFF ? 2 : tableOffset <= 0xFFFFFFFFu ? 4 : 8;
        for (quint64 off : m_offsets)
            appendBigEndian(off, offsetSize);
        // Trailer: six unused bytes, the two sizes, object count, top object, offset table.
        m_out.append(6, '\0');
        m_out.append(char(offsetSize));
        m_out.append(char(kRefSize));
        appendBigEndian(count, 8);
        appendBigEndian(top, 8);
        appendBigEndian(tableOffset, 8);
        return m_out;
    }

private:
    // The result is false so that a caller can report and return in one statement; each level of
    // add() then passes it up without writing more.
    bool fail(const QString &why)
    {
        if (m_error)
            *m_error = why;
        return false;
    }

    // Starts a new object here and answers its index.
    quint32 begin()
    {
        // The current end of the buffer becomes the object's start, so the caller must write the
        // marker next, with nothing in between.
        m_offsets.push_back(quint64(m_out.size()));
        return quint32(m_offsets.size() - 1);
    }

    quint32 addString(const QString &s)
    {
        // Only the first occurrence starts an object. Keys and string values share the table, so a
        // value equal to some key costs just a reference.
        const auto it = m_strings.constFind(s);
        if (it != m_strings.cend())
            return *it;
        const quint32 index = begin();
        writeString(s);
        m_strings.insert(s, index);
        return index;
    }

    void appendRefs(const std::vector<quint32> &refs)
    {
        const qsizetype at = m_out.size();
        m_out.resize(at + qsizetype(refs.size()) * kRefSize);
        // The data pointer is taken after the resize, which may have moved the buffer.
        qToBigEndian<quint32>(refs.data(), qsizetype(refs.size()), m_out.data() + at);
    }

    void appendBigEndian(quint64 v, int size)
    {
        char buf[8];
        // Filled from the last byte backwards, lowest byte first: 258 in two bytes gives 01 02.
        // The size may be at most 8.
        for (int i = size - 1; i >= 0; --i) {
            buf[i] = char(v & 0xFF);
            v >>= 8;
        }
        m_out.append(buf, size);
    }

    // The marker byte with a count: in the low four bits, or 0xF and an integer object after it.
    void appendMarker(quint8 kind, quint64 count)
    {
        // A count of 15 already needs the long form, because 0xF in the low bits announces it. An
        // ASCII string of 14 characters starts with 5E, one of 15 with 5F 10 0F.
        if (count < 15) {
            m_out.append(char(kind | quint8(count)));
        } else {
            m_out.append(char(kind | 0x0F));
            appendInteger(count);
        }
    }

    void appendInteger(quint64 v)
    {
        // Takes the narrowest width that fits: 200 becomes 10 C8 and 300 becomes 11 01 2C. Widths
        // below eight bytes are read as unsigned, so 200 needs no second byte.
        if (v <= 0xFF) {
            m_out.append(char(0x10));
            appendBigEndian(v, 1);
        } else if (v <= 0xFFFF) {
            m_out.append(char(0x11));
            appendBigEndian(v, 2);
        } else if (v <= 0xFFFFFFFFu) {
            m_out.append(char(0x12));
            appendBigEndian(v, 4);
        } else {
            m_out.append(char(0x13));
            appendBigEndian(v, 8);
        }
    }

    void appendReal(double d)
    {
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        appendBigEndian(bits, 8);
    }

    void writeScalar(const QVariant &v)
    {
        switch (v.metaType().id()) {
        case QMetaType::Bool:
            m_out.append(char(v.toBool() ? 0x09 : 0x08));
            return;
        case QMetaType::UInt: case QMetaType::ULong: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::UChar: {
            const quint64 u = v.toULongLong();
            // An eight-byte integer is read as signed, so a value from 2^63 on would come back
            // negative in that form.
            if (u > quint64(std::numeric_limits<qint64>::max())) {
                // Beyond the signed range: a 16-byte integer, as the format keeps such values.
                m_out.append(char(0x14));
                appendBigEndian(0, 8);
                appendBigEndian(u, 8);
            } else {
                appendInteger(u);
            }
            return;
        }
        case QMetaType::Int: case QMetaType::Long: case QMetaType::LongLong: case QMetaType::Short:
        case QMetaType::Char: case QMetaType::SChar: {
            const qint64 i = v.toLongLong();
            // Negative numbers take all eight bytes however small they are: -1 written as the
            // single byte FF would be read as 255.
            if (i < 0) {
                m_out.append(char(0x13));
                appendBigEndian(quint64(i), 8);
            } else {
                appendInteger(quint64(i));
            }
            return;
        }
        case QMetaType::Double: case QMetaType::Float:
            m_out.append(char(0x23));
            appendReal(v.toDouble());
            return;
        case QMetaType::QDateTime:
            m_out.append(char(0x33));
            // The epoch is subtracted in whole milliseconds before the division, which keeps the
            // fraction: 978307200500 ms becomes 0.5 seconds.
            appendReal(double(v.toDateTime().toMSecsSinceEpoch() - kPlistEpochOffsetSecs * 1000) / 1000.0);
            return;
        case QMetaType::QByteArray: {
            const QByteArray b = v.toByteArray();
            appendMarker(0x40, quint64(b.size()));
            m_out.append(b);
            return;
        }
        default:
            return;
        }
    }

    void writeString(const QString &s)
    {
        bool ascii = true;
        // One character outside ASCII switches the whole string to UTF-16, since a string object
        // has a single encoding.
        for (QChar c : s)
            if (c.unicode() >= 0x80) {
                ascii = false;
                break;
            }
        if (ascii) {
            appendMarker(0x50, quint64(s.size()));
            const qsizetype at = m_out.size();
            m_out.resize(at + s.size());
            char *p = m_out.data() + at;
            for (QChar c : s)
                *p++ = char(c.unicode());
        } else {
            // The count is in UTF-16 units, not bytes, so a surrogate pair counts as two. A lone é
            // is written as 61 00 E9.
            appendMarker(0x60, quint64(s.size()));
            const qsizetype at = m_out.size();
            m_out.resize(at + s.size() * 2);
            qToBigEndian<quint16>(s.utf16(), s.size(), m_out.data() + at);
        }
    }

    int m_maxDepth;
    QString *m_error;
    // Start of each object in the buffer, indexed by object index.
    std::vector<quint64> m_offsets;
    QHash<QString, quint32> m_strings;
    QByteArray m_out;
};
} // namespace

QByteArray ZKEncodeBinaryPlist(const QVariant &value, int maxDepth, QString *error)
{
    Writer w(maxDepth, error);
    // Set only when add() succeeds, so it must not be read on the failure path.
    quint32 top;
    if (!w.add(value, 0, &top))
        return {};
    return w.finish(top);
}
