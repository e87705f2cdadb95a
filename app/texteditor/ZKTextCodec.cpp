/*
 * Converts between file bytes and text, and names the encodings for the panels. decode() settles
 * on one encoding in steps (mark, request, detector, UTF-8) and reports the one it really used,
 * which a later save can pass to encode(). encode() is strict where decode() is lenient: it
 * returns bytes only if they decode back to the same text. No state is shared apart from the
 * constant list of choices.
 */
#include "ZKTextCodec.h"

#include "QOEncodingDetector.h"

#include <QObject>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {
bool isUTF16(QOStringEncoding e)
{
    return e == QOUnicodeStringEncoding || e == QOUTF16BigEndianStringEncoding || e == QOUTF16LittleEndianStringEncoding;
}

// A byte-order mark at the start of the bytes: its encoding and length, or 0.
QOStringEncoding encodingOfByteOrderMark(const QByteArray &bytes, qsizetype *length)
{
    // The length is written only when a mark is found, so the caller starts it at 0.
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        *length = 3;
        return QOUTF8StringEncoding;
    }
    if (bytes.startsWith("\xFF\xFE")) {
        *length = 2;
        return QOUTF16LittleEndianStringEncoding;
    }
    if (bytes.startsWith("\xFE\xFF")) {
        *length = 2;
        return QOUTF16BigEndianStringEncoding;
    }
    return 0;
}
} // namespace

namespace ZKTextCodec {

ZKDecodedText decode(const QByteArray &bytes, QOStringEncoding encoding)
{
    ZKDecodedText out;
    qsizetype markLength = 0;
    const QOStringEncoding marked = encodingOfByteOrderMark(bytes, &markLength);
    // A mark overrides the request only within UTF-16: bytes FF FE read as little-endian even when
    // big-endian was asked for. If Latin 1 was asked for, the mark is not honoured, its length
    // goes back to 0 and its bytes are decoded as text.
    if (marked && (encoding == 0 || marked == encoding || (isUTF16(marked) && isUTF16(encoding)))) {
        encoding = marked;
        out.byteOrderMark = true;
    } else {
        markLength = 0;
    }
    if (encoding == 0) {
        // Up to 65536 bytes the detector gets everything. A file of 100000 bytes is judged by a
        // sample measured within its first 65536, so that the cut does not fall inside a
        // character.
        const QByteArrayView sample(bytes.constData(), QOSampleLengthAtCharacterBoundary(bytes.constData(), std::min(bytes.size(), kDetectionSample)));
        encoding = bytes.size() <= kDetectionSample ? QOEncodingDetector::encodingForSample(bytes) : QOEncodingDetector::encodingForSample(sample);
        if (encoding == QOUnknownStringEncoding || encoding == QOASCIIStringEncoding || !QOStringEncodingName(encoding))
            encoding = QOUTF8StringEncoding;   // ASCII is UTF-8; so is what no test recognised
    }
    // UTF-16 without a mark: the decoder takes the order of this machine.
    const char *name = QOStringEncodingName(encoding);
    if (!name) {
        encoding = QOUTF8StringEncoding;
        name = "UTF-8";
    }
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    // An encoding can have a name and still lack a converter in this Qt. The reported encoding
    // changes along with the decoder, so that the two agree.
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringConverter::Utf8);
        encoding = QOUTF8StringEncoding;
    }
    out.text = decoder.decode(QByteArrayView(bytes).sliced(markLength));
    out.lossy = decoder.hasError();
    out.encoding = encoding;
    return out;
}

std::optional<QByteArray> encode(const QString &text, QOStringEncoding encoding, bool byteOrderMark)
{
    const char *name = QOStringEncodingName(encoding);
    // The byte order is fixed here and the mark is forced below, whatever the caller asked: "A"
    // becomes FE FF 00 41.
    if (encoding == QOUnicodeStringEncoding)
        name = "UTF-16BE";   // written with its mark, which tells the order
    if (!name)
        return std::nullopt;
    const bool mark = byteOrderMark || encoding == QOUnicodeStringEncoding;
    QStringEncoder encoder(name, QStringConverter::Flag::Stateless);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (encoder.hasError())
        return std::nullopt;
    // Encoders put a substitute in place of a character they have no code for rather than fail:
    // the text must come back unchanged from its bytes.
    QStringDecoder decoder(name, QStringConverter::Flag::Stateless);
    if (decoder.decode(bytes) != text || decoder.hasError())
        return std::nullopt;
    // Added after the comparison above, which must see the text's bytes alone. Little-endian is
    // tested before isUTF16(), which also accepts it; an encoding with no mark, such as Latin 1,
    // matches no branch and stays as it is.
    if (mark) {
        if (encoding == QOUTF8StringEncoding)
            bytes.prepend("\xEF\xBB\xBF");
        else if (encoding == QOUTF16LittleEndianStringEncoding)
            bytes.prepend("\xFF\xFE");
        else if (isUTF16(encoding))
            bytes.prepend("\xFE\xFF");
    }
    return bytes;
}

QOStringEncoding automaticEncodingForSave() { return QOUTF8StringEncoding; }

const QList<Choice> &choices()
{
    // Built on the first call, so the names are translated with the translators installed by then.
    static const QList<Choice> list = {
        {QOUTF8StringEncoding, QObject::tr("Unicode (UTF-8)")},
        {QOUnicodeStringEncoding, QObject::tr("Unicode (UTF-16)")},
        {QOUTF16LittleEndianStringEncoding, QObject::tr("Unicode (UTF-16LE)")},
        {QOUTF16BigEndianStringEncoding, QObject::tr("Unicode (UTF-16BE)")},
        {QOISOLatin1StringEncoding, QObject::tr("Western (ISO Latin 1)")},
        {QOWindowsCP1252StringEncoding, QObject::tr("Western (Windows Latin 1)")},
        {QOShiftJISStringEncoding, QObject::tr("Japanese (Windows, DOS)")},
        {QOJapaneseEUCStringEncoding, QObject::tr("Japanese (EUC)")},
        {QOISO2022JPStringEncoding, QObject::tr("Japanese (ISO 2022-JP)")},
    };
    return list;
}

QString displayName(QOStringEncoding encoding)
{
    for (const Choice &c : choices())
        if (c.encoding == encoding)
            return c.name;
    // Encodings not offered in the panels fall back to their technical name, unknown ones to an
    // empty string.
    const char *name = QOStringEncodingName(encoding);
    return name ? QString::fromLatin1(name) : QString();
}

} // namespace ZKTextCodec
