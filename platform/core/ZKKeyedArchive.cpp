/*
 * Stores values under string keys together with a class name, and reads them back with a check of
 * class and type. Opening an archive fails outright when it is not a dictionary or names another
 * class. After that the decoders are lenient: a missing key gives the default silently, while a
 * value of the wrong type gives the default and adds a line to the error list. They share check()
 * for this, so a caller has to look at the errors to tell the two apart.
 */
#include "ZKKeyedArchive.h"

namespace {
// Values made in memory (not read back from a file) may use the wider family of Qt types.
bool sameKind(int have, QMetaType::Type want)
{
    if (have == want)
        return true;
    switch (want) {
    // A boolean is not in this list, so it is refused where an integer is expected.
    case QMetaType::LongLong:
        return have == QMetaType::Int || have == QMetaType::UInt || have == QMetaType::ULongLong
            || have == QMetaType::Long || have == QMetaType::ULong;
    case QMetaType::QVariantList:
        return have == QMetaType::QStringList;
    case QMetaType::QVariantMap:
        return have == QMetaType::QVariantHash;
    case QMetaType::Double:
        return have == QMetaType::Float;
    default:
        return false;
    }
}
} // namespace

ZKKeyedArchiver::ZKKeyedArchiver(const QString &className)
{
    // The class name sits among the ordinary values, so encoding something under the same key
    // would replace it and open() would then refuse the archive.
    m_values.insert(kZKArchiveClassKey, className);
}

void ZKKeyedArchiver::encode(const QString &key, const QVariant &value)
{
    // An invalid value is skipped, as it has no property-list form. The key keeps any earlier
    // value; otherwise decoding it gives the default.
    if (value.isValid())
        m_values.insert(key, value);
}

void ZKKeyedArchiver::encode(const QString &key, const ZKKeyedArchiver &nested)
{
    m_values.insert(key, nested.archive());
}

QByteArray ZKKeyedArchiver::data(ZKPropertyList::Format format) const
{
    return ZKPropertyList::toData(m_values, format);
}

std::optional<ZKKeyedUnarchiver> ZKKeyedUnarchiver::open(const QVariant &archive, const QString &expectedClass, QString *error)
{
    if (!sameKind(archive.metaType().id(), QMetaType::QVariantMap)) {
        if (error)
            *error = QStringLiteral("archive is not a dictionary");
        return std::nullopt;
    }
    QVariantMap values = archive.toMap();
    const QVariant cls = values.value(kZKArchiveClassKey);
    // A missing class name fails the type test and is reported as class "".
    if (cls.metaType().id() != QMetaType::QString || cls.toString() != expectedClass) {
        if (error)
            *error = QStringLiteral("archive of class \"%1\" where \"%2\" was expected").arg(cls.toString(), expectedClass);
        return std::nullopt;
    }
    return ZKKeyedUnarchiver(std::move(values));
}

std::optional<ZKKeyedUnarchiver> ZKKeyedUnarchiver::openData(const QByteArray &data, const QString &expectedClass, QString *error)
{
    // The parser accepts any kind of root value; open() is what turns away one that is not a
    // dictionary.
    const QVariant v = ZKPropertyList::fromData(data, error);
    if (!v.isValid())
        return std::nullopt;
    return open(v, expectedClass, error);
}


bool ZKKeyedUnarchiver::check(const QString &key, QMetaType::Type type, const char *what) const
{
    const auto it = m_values.constFind(key);
    if (it == m_values.cend())
        return false;
    if (sameKind(it->metaType().id(), type))
        return true;
    // Collected rather than returned, so that decoding goes on and one pass can report several bad
    // keys.
    m_errors.append(QStringLiteral("%1: expected %2").arg(key, QLatin1String(what)));
    return false;
}

QString ZKKeyedUnarchiver::decodeString(const QString &key, const QString &def) const
{
    return check(key, QMetaType::QString, "string") ? m_values.value(key).toString() : def;
}

bool ZKKeyedUnarchiver::decodeBool(const QString &key, bool def) const
{
    return check(key, QMetaType::Bool, "boolean") ? m_values.value(key).toBool() : def;
}

qint64 ZKKeyedUnarchiver::decodeInteger(const QString &key, qint64 def) const
{
    return check(key, QMetaType::LongLong, "integer") ? m_values.value(key).toLongLong() : def;
}

double ZKKeyedUnarchiver::decodeDouble(const QString &key, double def) const
{
    const QVariant v = m_values.value(key);
    // Integers are taken first because check() would record an error for them: a stored 3 decodes
    // as 3.0. A missing key gives an invalid value here, falls through to check() and ends as the
    // default.
    if (sameKind(v.metaType().id(), QMetaType::LongLong))
        return double(v.toLongLong());
    return check(key, QMetaType::Double, "real") ? v.toDouble() : def;
}

QByteArray ZKKeyedUnarchiver::decodeData(const QString &key) const
{
    return check(key, QMetaType::QByteArray, "data") ? m_values.value(key).toByteArray() : QByteArray();
}

QDateTime ZKKeyedUnarchiver::decodeDate(const QString &key) const
{
    return check(key, QMetaType::QDateTime, "date") ? m_values.value(key).toDateTime() : QDateTime();
}

QVariantMap ZKKeyedUnarchiver::decodeDictionary(const QString &key) const
{
    return check(key, QMetaType::QVariantMap, "dictionary") ? m_values.value(key).toMap() : QVariantMap();
}

QVariantList ZKKeyedUnarchiver::decodeArray(const QString &key) const
{
    return check(key, QMetaType::QVariantList, "array") ? m_values.value(key).toList() : QVariantList();
}

QStringList ZKKeyedUnarchiver::decodeStringArray(const QString &key) const
{
    const QVariantList list = decodeArray(key);
    QStringList out;
    out.reserve(list.size());
    for (const QVariant &v : list) {
        // One item of another type rejects the whole array: ["a", 5] gives an empty list and an
        // error, not a list with just "a".
        if (v.metaType().id() != QMetaType::QString) {
            m_errors.append(QStringLiteral("%1: expected an array of strings").arg(key));
            return {};
        }
        out.append(v.toString());
    }
    return out;
}

std::optional<ZKKeyedUnarchiver> ZKKeyedUnarchiver::decodeObject(const QString &key, const QString &expectedClass) const
{
    // An absent object is no error. One that is present but cannot be opened gives the same empty
    // result and also records the reason under its key.
    if (!m_values.contains(key))
        return std::nullopt;
    QString why;
    auto nested = open(m_values.value(key), expectedClass, &why);
    if (!nested)
        m_errors.append(QStringLiteral("%1: %2").arg(key, why));
    return nested;
}
