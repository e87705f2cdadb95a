#pragma once
// Keyed archives: an object stored as a property-list dictionary of its keyed values plus its class
// name under "$class". Reading one never trusts what it finds: the class must be the one expected
// and every value is checked against the type asked for; a mismatch gives the default and is
// recorded as an error, never a crash or a wrongly typed value.

#include "ZKPropertyList.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantMap>
#include <optional>

inline const QString kZKArchiveClassKey = QStringLiteral("$class");

class ZKKeyedArchiver {
public:
    explicit ZKKeyedArchiver(const QString &className);
    void encode(const QString &key, const QVariant &value);      // a property-list value
    void encode(const QString &key, const ZKKeyedArchiver &nested);
    QVariantMap archive() const { return m_values; }
    QByteArray data(ZKPropertyList::Format format = ZKPropertyList::Format::Binary) const;

private:
    QVariantMap m_values;
};

class ZKKeyedUnarchiver {
public:
    // From a stored dictionary; nullopt (and a reason) when it is not an archive of `expectedClass`.
    static std::optional<ZKKeyedUnarchiver> open(const QVariant &archive, const QString &expectedClass,
                                                 QString *error = nullptr);
    // From property-list data.
    static std::optional<ZKKeyedUnarchiver> openData(const QByteArray &data, const QString &expectedClass,
                                                     QString *error = nullptr);

    bool contains(const QString &key) const { return m_values.contains(key); }
    QString decodeString(const QString &key, const QString &def = {}) const;
    bool decodeBool(const QString &key, bool def = false) const;
    qint64 decodeInteger(const QString &key, qint64 def = 0) const;
    double decodeDouble(const QString &key, double def = 0) const;   // integers are accepted too
    QByteArray decodeData(const QString &key) const;
    QDateTime decodeDate(const QString &key) const;
    QVariantMap decodeDictionary(const QString &key) const;
    QVariantList decodeArray(const QString &key) const;
    QStringList decodeStringArray(const QString &key) const;         // refused unless every item is a string
    std::optional<ZKKeyedUnarchiver> decodeObject(const QString &key, const QString &expectedClass) const;

    const QVariantMap &values() const { return m_values; }
    // Type mismatches met so far, one line each ("key: expected string").
    const QStringList &errors() const { return m_errors; }

private:
    explicit ZKKeyedUnarchiver(QVariantMap values) : m_values(std::move(values)) {}
    bool check(const QString &key, QMetaType::Type type, const char *what) const;
    QVariantMap m_values;
    mutable QStringList m_errors;
};
