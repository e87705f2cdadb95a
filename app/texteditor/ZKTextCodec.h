#pragma once
// Plain text in and out of the encodings the editor reads and writes.
//
// decode() turns a file's bytes into text: a byte-order mark decides first, else the given
// encoding, else the encoding detector on the first kDetectionSample bytes, else UTF-8. Bytes that
// are not valid in the encoding become replacement characters and the result says so (such a
// text must not be saved over the file it came from: the bytes it replaced would be lost).
//
// encode() answers nothing when the encoding cannot hold the whole text (a character it has no
// code for), so the caller picks another one instead of writing question marks.
//
// Pure functions: any thread.

#include "QOStringEncoding.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct ZKDecodedText {
    QString text;
    QOStringEncoding encoding = QOUTF8StringEncoding;
    bool byteOrderMark = false;   // the file began with one; written again on save
    bool lossy = false;           // some bytes were not valid in the encoding
};

namespace ZKTextCodec {
// How much of a file the encoding detector looks at.
inline constexpr qsizetype kDetectionSample = 64 * 1024;

// `encoding` 0: detect it.
ZKDecodedText decode(const QByteArray &bytes, QOStringEncoding encoding = 0);
// The text in the encoding (with a byte-order mark when asked and the encoding has one);
// nothing when the encoding cannot hold every character or is unknown here.
std::optional<QByteArray> encode(const QString &text, QOStringEncoding encoding, bool byteOrderMark = false);
// The encoding a save uses when the document has none or its own cannot hold the text: UTF-8,
// which holds every text.
QOStringEncoding automaticEncodingForSave();
// The encodings offered in the open and save panels, in their order, with their names.
struct Choice {
    QOStringEncoding encoding;
    QString name;
};
const QList<Choice> &choices();
QString displayName(QOStringEncoding encoding);
} // namespace ZKTextCodec
