#pragma once
// Fonts and colours as keyed archives (property-list dictionaries with their class under "$class"),
// the form in which they are stored in settings records and in the user defaults.
//
//   font:   {"$class": "NSFont",  "NSName": family, "NSSize": points, "NSWeight": 100..900, "NSItalic": bool}
//   colour: {"$class": "NSColor", "NSRed", "NSGreen", "NSBlue", "NSAlpha": 0..1 (sRGB)}
//
// Reading checks the class and every value; anything else is refused with a reason.

#include <QColor>
#include <QFont>
#include <QVariant>
#include <optional>

namespace QOValueArchive {
inline const QString kFontClass = QStringLiteral("NSFont");
inline const QString kColorClass = QStringLiteral("NSColor");

QVariantMap archiveFont(const QFont &font);
QVariantMap archiveColor(const QColor &color);
std::optional<QFont> unarchiveFont(const QVariant &archive, QString *error = nullptr);
std::optional<QColor> unarchiveColor(const QVariant &archive, QString *error = nullptr);

// A user-defaults value that holds an archive, either as property-list data or as the dictionary.
std::optional<QFont> fontFromDefaultsValue(const QVariant &value, QString *error = nullptr);
std::optional<QColor> colorFromDefaultsValue(const QVariant &value, QString *error = nullptr);
} // namespace QOValueArchive
