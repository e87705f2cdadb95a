/*
 * Turns fonts and colours into keyed archives and back. Writing is direct, while reading goes
 * through one sequence: open the archive for the expected class, decode every field, check the
 * collected decoding errors, check the ranges, and only then build the Qt object. The two
 * functions for user-defaults values first unpack property-list data and then join that same path.
 */
#include "QOValueArchive.h"

#include "QOFoundation.h"
#include "ZKKeyedArchive.h"

namespace {
// These strings are the stored format, shared by the writers and readers below. Changing one makes
// archives already written unreadable under the new name.
const QString kName = QStringLiteral("NSName");
const QString kSize = QStringLiteral("NSSize");
const QString kWeight = QStringLiteral("NSWeight");
const QString kItalic = QStringLiteral("NSItalic");
const QString kRed = QStringLiteral("NSRed");
const QString kGreen = QStringLiteral("NSGreen");
const QString kBlue = QStringLiteral("NSBlue");
const QString kAlpha = QStringLiteral("NSAlpha");

bool fail(QString *error, const QString &why)
{
    // The reason is optional: callers that pass no error pointer still get their std::nullopt.
    if (error)
        *error = why;
    return false;
}

// Archives stored in the defaults may be the encoded property list or the dictionary itself.
QVariant archiveFromDefaultsValue(const QVariant &value, QString *error)
{
    if (value.metaType().id() == QMetaType::QByteArray)
        return ZKPropertyList::fromData(value.toByteArray(), error);
    return value;
}
} // namespace

namespace QOValueArchive {

QVariantMap archiveFont(const QFont &font)
{
    ZKKeyedArchiver a(kFontClass);
    a.encode(kName, font.family());
    // pointSizeF() is -1 for a font sized in pixels, so the pixel size is stored instead:
    // setPixelSize(16) gives 16.0.
    a.encode(kSize, font.pointSizeF() > 0 ? font.pointSizeF() : double(font.pixelSize()));
    a.encode(kWeight, qint64(font.weight()));
    a.encode(kItalic, font.italic());
    return a.archive();
}

QVariantMap archiveColor(const QColor &color)
{
    const QColor c = color.toRgb();
    ZKKeyedArchiver a(kColorClass);
    a.encode(kRed, c.redF());
    a.encode(kGreen, c.greenF());
    a.encode(kBlue, c.blueF());
    a.encode(kAlpha, c.alphaF());
    return a.archive();
}

std::optional<QFont> unarchiveFont(const QVariant &archive, QString *error)
{
    auto u = ZKKeyedUnarchiver::open(archive, kFontClass, error);
    if (!u)
        return std::nullopt;
    const QString name = u->decodeString(kName);
    const double size = u->decodeDouble(kSize);
    // Weight falls back to QFont::Normal, which is 400.
    const qint64 weight = u->decodeInteger(kWeight, QFont::Normal);
    const bool italic = u->decodeBool(kItalic);
    if (!u->errors().isEmpty()) {
        fail(error, u->errors().join(QStringLiteral("; ")));
        return std::nullopt;
    }
    // The size test is negated as a whole so that NaN, which fails every comparison, is refused
    // too. Sizes 0 and 1000 are refused, 999.5 passes.
    if (name.isEmpty() || !(size > 0 && size < 1000) || weight < 1 || weight > 1000) {
        fail(error, QStringLiteral("font archive without a usable name, size or weight"));
        return std::nullopt;
    }
    QFont f = QOFont::fontWithName(name, size);
    f.setWeight(QFont::Weight(weight));
    f.setItalic(italic);
    return f;
}

std::optional<QColor> unarchiveColor(const QVariant &archive, QString *error)
{
    auto u = ZKKeyedUnarchiver::open(archive, kColorClass, error);
    if (!u)
        return std::nullopt;
    // Alpha falls back to 1.0, so a colour stored without it is opaque.
    const double parts[4] = {u->decodeDouble(kRed), u->decodeDouble(kGreen), u->decodeDouble(kBlue),
                             u->decodeDouble(kAlpha, 1.0)};
    if (!u->errors().isEmpty()) {
        fail(error, u->errors().join(QStringLiteral("; ")));
        return std::nullopt;
    }
    for (double p : parts) {
        // Both ends are allowed, and the negated form also refuses NaN.
        if (!(p >= 0.0 && p <= 1.0)) {
            fail(error, QStringLiteral("colour component out of range"));
            return std::nullopt;
        }
    }
    return QColor::fromRgbF(float(parts[0]), float(parts[1]), float(parts[2]), float(parts[3]));
}

std::optional<QFont> fontFromDefaultsValue(const QVariant &value, QString *error)
{
    // An invalid variant passes through unchanged, so an absent setting gives std::nullopt with no
    // reason written to error.
    const QVariant a = archiveFromDefaultsValue(value, error);
    return a.isValid() ? unarchiveFont(a, error) : std::nullopt;
}

std::optional<QColor> colorFromDefaultsValue(const QVariant &value, QString *error)
{
    const QVariant a = archiveFromDefaultsValue(value, error);
    return a.isValid() ? unarchiveColor(a, error) : std::nullopt;
}

} // namespace QOValueArchive
