#pragma once
// A small reader of RTF documents: their text by paragraphs with the character styles (bold,
// italic, underline, strike-through, size, colour), the escapes (\'hh in the document's code page,
// \uN with its fallback skipped, \\ \{ \}, \tab, \line, \par and the special characters) and
// nothing of the destinations it does not show (font and colour tables, style sheets, pictures,
// fields' instructions, {\* ...}). Groups nest without recursion, however deep.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTextCharFormat>

class QORTFReader {
public:
    struct Run {
        QString text;
        QTextCharFormat format;
    };
    // The document's runs in order ("\n" between paragraphs); empty when `data` is no RTF.
    static QList<Run> read(const QByteArray &data, const QFont &baseFont);
    // The plain text of the runs.
    static QString plainText(const QList<Run> &runs);
    // Whether the bytes start an RTF document.
    static bool isRTF(const QByteArray &head) { return head.startsWith("{\\rtf"); }
};
