#pragma once
// Small operations the whole system uses: font variants and metrics, the height of laid-out text,
// fixed and derived UUIDs, process-unique numbers and the exception of a forbidden initialiser.

#include <QFont>
#include <QSizeF>
#include <QString>
#include <QUuid>

namespace QOFont {
// A font looked up by name and size. The system UI font's private names, found in settings stored
// on other systems (".SFNS…", ".AppleSystem…"), answer this system's UI font (bold when the name
// ends with "Bold").
QFont fontWithName(const QString &name, double pointSize);
QFont normalFont(const QFont &f);      // without bold and italic
QFont boldFont(const QFont &f);        // normalFont, bold
QFont italicFont(const QFont &f);      // normalFont, italic
QFont boldItalicFont(const QFont &f);  // normalFont, bold and italic
QString fullDisplayName(const QFont &f);   // "Family - 12.0"
double lineHeight(const QFont &f);     // ascender − descender + leading
} // namespace QOFont

// The size of `text` laid out in `font` at `width` with no padding: the given width and the
// height of the used area.
QSizeF QOSizeWithWidth(const QString &text, double width, const QFont &font);

namespace QOUUID {
QUuid zeroUUID();
// The index in the first eight bytes, least significant byte first, then eight zero bytes.
QUuid UUIDWithIndex(quint64 index);
} // namespace QOUUID

// A process-wide counter: 1 first, then 2, 3, … Safe from any thread.
quint64 QOUniqueNumber();

// Raises "QOBadInitializerException" for a class that must be made through its designated initialiser.
[[noreturn]] void QORaiseBadInitializerForClass(const QString &className);
