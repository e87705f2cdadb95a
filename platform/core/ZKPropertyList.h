#pragma once
// Property lists (XML and binary) as QVariant values; XML goes through libplist, the binary form
// ("bplist00") through our own checked codec, which keeps pace with files of many thousand records:
//   dictionary ↔ QVariantMap, array ↔ QVariantList (a QStringList writes as an array),
//   string ↔ QString, boolean ↔ bool, integer ↔ qint64, real ↔ double, date ↔ QDateTime (UTC; XML
//   keeps whole seconds only, binary keeps milliseconds),
//   data ↔ QByteArray.
// Values with no property-list form (an invalid QVariant, a null inside a container, and in XML
// text holding U+0000 or a lone surrogate, or a date outside the years 1 to 9999) are refused when
// writing, with a reason; nothing is written silently wrong. Reading refuses XML dates spelt any
// other way than "yyyy-mm-ddThh:mm:ssZ" with years 1 to 9999, and keeps a leading U+FEFF of text.

#include <QByteArray>
#include <QString>
#include <QVariant>

struct ZKPropertyList {
    enum class Format { Binary, Xml };

    static QVariant fromData(const QByteArray &data, QString *error = nullptr);
    static QByteArray toData(const QVariant &value, Format format = Format::Binary, QString *error = nullptr);
    // Whether toData() would take the value, without encoding it (a walk over its types).
    static bool canEncode(const QVariant &value, QString *error = nullptr);

    // Reads a property-list file; an invalid QVariant with a reason when missing, unreadable or corrupt.
    static QVariant readFile(const QString &path, QString *error = nullptr);
    // Writes atomically (temporary file, flush, rename).
    static bool writeFile(const QString &path, const QVariant &value, Format format = Format::Binary,
                          QString *error = nullptr);
};
