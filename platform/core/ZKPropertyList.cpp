#include "ZKPropertyList.h"
#include "ZKAtomicFile.h"
#include "ZKBinaryPlistReader.h"
#include "ZKBinaryPlistWriter.h"

#include <QDateTime>
#include <QStringDecoder>
#include <QTimeZone>
#include <plist/plist.h>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
// Property-list dates count seconds from 2001-01-01 00:00:00 UTC.
constexpr qint64 kPlistEpochOffsetSecs = 978307200;
constexpr int kMaxDepth = 256;

// XML elements may nest a few deeper than values: the <plist> root and the leaf elements.
constexpr int kMaxXmlDepth = kMaxDepth + 4;

// Whether the text of a <date> element spells a date as property lists do: "yyyy-mm-ddThh:mm:ssZ",
// years 1 to 9999, every field within its range. libplist reads any other spelling (five digits of
// year, a minus sign, a thirteenth month, the 30th of February) as some other date, without a word.
bool isPlistDateText(QByteArrayView text)
{
    static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != qsizetype(sizeof kPattern) - 1)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (kPattern[i] == 'd' ? (c < '0' || c > '9') : c != kPattern[i])
            return false;
    }
    const auto field = [&](int at, int digits) {
        int v = 0;
        for (int k = 0; k < digits; ++k)
            v = v * 10 + (text[at + k] - '0');
        return v;
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= QDate(year, month, 1).daysInMonth()
        && field(11, 2) < 24 && field(14, 2) < 60 && field(17, 2) < 60;
}

// What must be known of an XML text before libplist parses it.
struct XmlShape {
    int depth = 0;          // the deepest nesting of elements, counted up to just past the limit
    QByteArray badDate;     // the text of the first <date> that is not a date
    bool hasBadDate = false;
};

// libplist's parser recurses once per level before anything checks the depth, so a file of a
// million nested arrays would overflow the stack: such a file is refused before it is parsed; so is
// a date libplist would misread. Comments, CDATA, processing instructions and the document type do
// not count; quoted attribute values may hold ">". Every read stays within the data, which need not
// end in a NUL.
XmlShape xmlShape(const QByteArray &xml, int limit)
{
    const char *p = xml.constData();
    const qsizetype n = xml.size();
    const auto at = [&](qsizetype i, const char *text) { return QByteArrayView(p + i, n - i).startsWith(text); };
    auto skipPast = [&](qsizetype from, const char *end) {
        const qsizetype found = xml.indexOf(end, from);
        return found < 0 ? n : found + qsizetype(std::strlen(end));
    };
    XmlShape shape;
    int depth = 0;
    for (qsizetype i = 0; i < n;) {
        if (p[i] != '<') {
            ++i;
            continue;
        }
        if (at(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (at(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (at(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (at(i, "<!")) {
            // <!DOCTYPE …> with an internal subset in brackets.
            int brackets = 0;
            for (++i; i < n && (p[i] != '>' || brackets > 0); ++i)
                brackets += p[i] == '[' ? 1 : p[i] == ']' ? -1 : 0;
            ++i;
        } else {
            const bool closing = at(i, "</");
            char quote = 0;
            qsizetype j = i + 1;
            for (; j < n && (quote || p[j] != '>'); ++j) {
                if (quote && p[j] == quote)
                    quote = 0;
                else if (!quote && (p[j] == '"' || p[j] == '\''))
                    quote = p[j];
            }
            if (closing) {
                depth = std::max(0, depth - 1);
            } else if (j < n) {
                const bool empty = p[j - 1] == '/';
                const QByteArrayView tag(p + i + 1, j - i - 1 - (empty ? 1 : 0));
                if (!shape.hasBadDate && (tag == "date" || tag.startsWith("date ") || tag.startsWith("date\t")
                                          || tag.startsWith("date\n") || tag.startsWith("date\r"))) {
                    const qsizetype end = empty ? j + 1 : xml.indexOf('<', j + 1);
                    const QByteArrayView text(p + j + 1, (end < 0 ? n : end) - j - 1);
                    if (!isPlistDateText(text)) {
                        shape.hasBadDate = true;
                        shape.badDate = text.first(std::min<qsizetype>(text.size(), 40)).toByteArray();
                    }
                }
                if (!empty) {
                    shape.depth = std::max(shape.depth, ++depth);
                    if (shape.depth > limit)
                        return shape;
                }
            }
            i = j + 1;
        }
    }
    return shape;
}

// Text as libplist holds it, in UTF-8. A leading U+FEFF is a character of the text like any
// other (QString::fromUtf8 would drop it as a byte-order mark, and two keys could become one).
QString textFromUtf8(const char *text, qsizetype length)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(text, length));
}

// libplist writes the year of a date as a plain number ("999-05-06T…"), which other readers refuse:
// years below 1000 get their leading zeros. ("<date>" in the text is always the element: "<" in
// keys and strings is written as "&lt;".)
void padDateYears(QByteArray &xml)
{
    static constexpr QByteArrayView kOpen("<date>");
    for (qsizetype at = xml.indexOf(kOpen); at >= 0; at = xml.indexOf(kOpen, at + kOpen.size())) {
        const qsizetype year = at + kOpen.size();
        qsizetype digits = 0;
        while (year + digits < xml.size() && xml[year + digits] >= '0' && xml[year + digits] <= '9')
            ++digits;
        if (digits < 4)
            xml.insert(year, QByteArray(4 - digits, '0'));
    }
}

struct PlistDeleter {
    void operator()(void *p) const { plist_free(static_cast<plist_t>(p)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

// libplist hands dates over as 32-bit seconds, which reach only about 68 years either side of
// 2001, while it keeps them whole inside and in its binary form. So a date node is read through
// that form, and made from it.
QVariant dateFromNode(plist_t node, QString *error)
{
    char *bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    const QByteArray data(bin, qsizetype(length));
    free(bin);
    const QVariant v = ZKDecodeBinaryPlist(data, 0, error);
    if (v.metaType().id() != QMetaType::QDateTime) {
        if (error && v.isValid())
            *error = QStringLiteral("property list holds a damaged date");
        return {};
    }
    return v;
}

// The XML form keeps whole seconds: the second a date falls in, before 2001 as after it. It spells
// years with four digits, so a date outside the years 1 to 9999 has no XML form and is refused.
plist_t dateNode(const QDateTime &date, QString *error)
{
    const double seconds = std::floor(double(date.toMSecsSinceEpoch() - kPlistEpochOffsetSecs * 1000) / 1000.0);
    const int year = QDateTime::fromSecsSinceEpoch(qint64(seconds) + kPlistEpochOffsetSecs, QTimeZone::utc()).date().year();
    if (!date.isValid() || year < 1 || year > 9999) {
        if (error)
            *error = QStringLiteral("a date outside the years 1 to 9999 has no XML property-list form");
        return nullptr;
    }
    quint64 bits;
    std::memcpy(&bits, &seconds, sizeof bits);
    // "bplist00", the date object, its offset, and the trailer (one-byte sizes, one object).
    QByteArray bin("bplist00\x33", 9);
    for (int shift = 56; shift >= 0; shift -= 8)
        bin.append(char(bits >> shift));
    bin.append(char(8));
    bin.append(QByteArray(6, '\0'));
    bin.append("\x01\x01", 2);
    const char tail[24] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 17};
    bin.append(tail, sizeof tail);
    plist_t node = nullptr;
    plist_from_bin(bin.constData(), uint32_t(bin.size()), &node);
    return node;
}

// libplist takes XML text as C strings, and XML cannot hold U+0000 at all; a lone surrogate has no
// UTF-8 form. Such text is refused rather than cut short or changed.
bool xmlCanHold(const QString &text, QString *error)
{
    const auto *p = reinterpret_cast<const char16_t *>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        const char *why = nullptr;
        if (c == 0) {
            why = "a NUL character";
        } else if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(p[i + 1]))
                ++i;
            else
                why = "a lone surrogate";
        } else if (QChar::isLowSurrogate(c)) {
            why = "a lone surrogate";
        }
        if (why) {
            if (error)
                *error = QStringLiteral("text holding %1 has no XML property-list form").arg(QLatin1String(why));
            return false;
        }
    }
    return true;
}

QVariant toVariant(plist_t node, int depth, QString *error)
{
    if (depth > kMaxDepth) {
        if (error)
            *error = QStringLiteral("property list nested too deeply");
        return {};
    }
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return bool(b);
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return qint64(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    case PLIST_STRING: {
        uint64_t len = 0;
        const char *s = plist_get_string_ptr(node, &len);
        return textFromUtf8(s, qsizetype(len));
    }
    case PLIST_DATA: {
        uint64_t len = 0;
        const char *s = plist_get_data_ptr(node, &len);
        return QByteArray(s, qsizetype(len));
    }
    case PLIST_DATE:
        return dateFromNode(node, error);
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        list.reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            QVariant v = toVariant(plist_array_get_item(node, i), depth + 1, error);
            if (!v.isValid())
                return {};
            list.append(std::move(v));
        }
        return list;
    }
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t val = nullptr;
            plist_dict_next_item(node, it, &key, &val);
            if (!val) {
                free(key);
                break;
            }
            QVariant v = toVariant(val, depth + 1, error);
            const QString k = textFromUtf8(key, key ? qsizetype(std::strlen(key)) : 0);
            free(key);
            if (!v.isValid()) {
                free(it);
                return {};
            }
            map.insert(k, std::move(v));
        }
        free(it);
        return map;
    }
    case PLIST_UID: {
        uint64_t v = 0;
        plist_get_uid_val(node, &v);
        return qint64(v);
    }
    default:
        if (error)
            *error = QStringLiteral("property list holds a value of an unknown type");
        return {};
    }
}

plist_t fromVariant(const QVariant &v, int depth, QString *error)
{
    if (depth > kMaxDepth) {
        if (error)
            *error = QStringLiteral("value nested too deeply for a property list");
        return nullptr;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return plist_new_uint(uint64_t(v.toLongLong()));
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return plist_new_uint(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QString: {
        const QString text = v.toString();
        if (!xmlCanHold(text, error))
            return nullptr;
        return plist_new_string(text.toUtf8().constData());
    }
    case QMetaType::QByteArray: {
        const QByteArray b = v.toByteArray();
        return plist_new_data(b.constData(), uint64_t(b.size()));
    }
    case QMetaType::QDateTime: {
        plist_t node = dateNode(v.toDateTime(), error);
        if (!node && error && error->isEmpty())
            *error = QStringLiteral("cannot encode a date");
        return node;
    }
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        plist_t arr = plist_new_array();
        for (const QVariant &item : v.toList()) {
            plist_t child = fromVariant(item, depth + 1, error);
            if (!child) {
                plist_free(arr);
                return nullptr;
            }
            plist_array_append_item(arr, child);
        }
        return arr;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        plist_t dict = plist_new_dict();
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it) {
            plist_t child = xmlCanHold(it.key(), error) ? fromVariant(it.value(), depth + 1, error) : nullptr;
            if (!child) {
                plist_free(dict);
                return nullptr;
            }
            plist_dict_set_item(dict, it.key().toUtf8().constData(), child);
        }
        return dict;
    }
    default:
        if (error)
            *error = QStringLiteral("a value of type %1 has no property-list form")
                         .arg(QLatin1String(v.isValid() ? v.typeName() : "invalid"));
        return nullptr;
    }
}
bool encodable(const QVariant &v, int depth, QString *error)
{
    if (depth > kMaxDepth) {
        if (error)
            *error = QStringLiteral("value nested too deeply for a property list");
        return false;
    }
    switch (v.metaType().id()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::Long: case QMetaType::LongLong:
    case QMetaType::Short: case QMetaType::Char: case QMetaType::SChar: case QMetaType::UInt:
    case QMetaType::ULong: case QMetaType::ULongLong: case QMetaType::UShort: case QMetaType::UChar:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::QString: case QMetaType::QByteArray:
    case QMetaType::QDateTime: case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList: {
        const QVariantList list = v.toList();
        for (const QVariant &item : list)
            if (!encodable(item, depth + 1, error))
                return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap m = v.toMap();
        for (auto it = m.cbegin(); it != m.cend(); ++it)
            if (!encodable(it.value(), depth + 1, error))
                return false;
        return true;
    }
    case QMetaType::QVariantHash: {
        const QVariantHash h = v.toHash();
        for (auto it = h.cbegin(); it != h.cend(); ++it)
            if (!encodable(it.value(), depth + 1, error))
                return false;
        return true;
    }
    default:
        if (error)
            *error = QStringLiteral("a value of type %1 has no property-list form")
                         .arg(QLatin1String(v.isValid() ? v.typeName() : "invalid"));
        return false;
    }
}
} // namespace

bool ZKPropertyList::canEncode(const QVariant &value, QString *error)
{
    return encodable(value, 0, error);
}

QVariant ZKPropertyList::fromData(const QByteArray &data, QString *error)
{
    if (data.isEmpty()) {
        if (error)
            *error = QStringLiteral("empty property list");
        return {};
    }
    if (ZKIsBinaryPlist(data))
        return ZKDecodeBinaryPlist(data, kMaxDepth, error);
    plist_t root = nullptr;
    if (plist_is_binary(data.constData(), uint32_t(data.size()))) {
        plist_from_bin(data.constData(), uint32_t(data.size()), &root);
    } else {
        const XmlShape shape = xmlShape(data, kMaxXmlDepth);
        if (shape.depth > kMaxXmlDepth) {
            if (error)
                *error = QStringLiteral("property list nested deeper than %1 levels").arg(kMaxDepth);
            return {};
        }
        if (shape.hasBadDate) {
            if (error)
                *error = QStringLiteral("property list holds \"%1\", which is not a date of years 1 to 9999")
                             .arg(QString::fromUtf8(shape.badDate));
            return {};
        }
        plist_from_xml(data.constData(), uint32_t(data.size()), &root);
    }
    if (!root) {
        if (error)
            *error = QStringLiteral("not a property list");
        return {};
    }
    PlistPtr guard(root);
    return toVariant(root, 0, error);
}

QByteArray ZKPropertyList::toData(const QVariant &value, Format format, QString *error)
{
    if (format == Format::Binary)
        return ZKEncodeBinaryPlist(value, kMaxDepth, error);
    plist_t root = fromVariant(value, 0, error);
    if (!root)
        return {};
    PlistPtr guard(root);
    char *out = nullptr;
    uint32_t len = 0;
    plist_to_xml(root, &out, &len);
    QByteArray result(out, qsizetype(len));
    plist_to_xml_free(out);
    padDateYears(result);
    if (result.isEmpty() && error)
        *error = QStringLiteral("cannot encode property list");
    return result;
}

QVariant ZKPropertyList::readFile(const QString &path, QString *error)
{
    QByteArray data;
    if (!ZKAtomicFile::read(path, &data, error))
        return {};
    QString why;
    QVariant v = fromData(data, &why);
    if (!v.isValid() && error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return v;
}

bool ZKPropertyList::writeFile(const QString &path, const QVariant &value, Format format, QString *error)
{
    const QByteArray data = toData(value, format, error);
    if (data.isEmpty())
        return false;
    return ZKAtomicFile::write(path, data, error);
}
