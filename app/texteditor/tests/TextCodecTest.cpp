// Decoding files' bytes into text and back, in the encodings the editor reads and writes.

#include "ZKTextCodec.h"

#include <gtest/gtest.h>

namespace {
const QString kJapanese = QStringLiteral("日本語のテキスト、半角ｶﾅ、ASCII も。\n二行目です。\n");
const QString kWestern = QStringLiteral("Café crème, naïve façade, ½ °C, ¿sí?\n");
// Text from Windows: its code pages are told apart by their line breaks too.
const QString kJapaneseWindows = QStringLiteral("日本語のテキスト、半角ｶﾅ、ASCII も。\r\n二行目です。\r\n");

struct RoundTrip {
    const char *name;
    QString text;
    QOStringEncoding encoding;
    bool mark;
    QByteArray prefix;        // what the bytes start with
    bool detected;            // decode(bytes, 0) finds the encoding by itself
};
} // namespace

TEST(TextCodec, RoundTripsKeepEveryCharacterAndTheMark)
{
    const RoundTrip cases[] = {
        {"UTF-8", kJapanese + kWestern, QOUTF8StringEncoding, false, "\xE6\x97\xA5", true},
        {"UTF-8 with a mark", kWestern, QOUTF8StringEncoding, true, "\xEF\xBB\xBF" "Caf", true},
        {"UTF-16LE with a mark", kJapanese, QOUTF16LittleEndianStringEncoding, true, "\xFF\xFE\xE5\x65", true},
        {"UTF-16BE with a mark", kJapanese, QOUTF16BigEndianStringEncoding, true, "\xFE\xFF\x65\xE5", true},
        {"UTF-16 (big-endian, marked)", kWestern, QOUnicodeStringEncoding, false, "\xFE\xFF\x00" "C", false},
        {"Shift_JIS", kJapaneseWindows, QOShiftJISStringEncoding, false, "\x93\xFA\x96\x7B", true},
        {"EUC-JP", kJapanese, QOJapaneseEUCStringEncoding, false, "\xC6\xFC\xCB\xDC", true},
        {"Latin-1", kWestern, QOISOLatin1StringEncoding, false, "Caf\xE9", false},
        {"Windows Latin 1", QStringLiteral("“quoted” – €5\n"), QOWindowsCP1252StringEncoding, false, "\x93quoted\x94", false},
    };
    for (const RoundTrip &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QByteArray> bytes = ZKTextCodec::encode(c.text, c.encoding, c.mark);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_TRUE(bytes->startsWith(c.prefix)) << bytes->left(8).toHex().constData();
        // Read back in the encoding the file is known to be in…
        const ZKDecodedText known = ZKTextCodec::decode(*bytes, c.encoding);
        EXPECT_EQ(known.text, c.text);
        EXPECT_FALSE(known.lossy);
        // … and, where the file says it or the detector knows it, without being told.
        if (c.detected) {
            const ZKDecodedText found = ZKTextCodec::decode(*bytes, 0);
            EXPECT_EQ(found.text, c.text);
            EXPECT_EQ(found.byteOrderMark, c.mark);
            // Written again as it was read, the bytes are the file's.
            const std::optional<QByteArray> again = ZKTextCodec::encode(found.text, found.encoding, found.byteOrderMark);
            ASSERT_TRUE(again.has_value());
            EXPECT_EQ(*again, *bytes);
        }
    }
}

TEST(TextCodec, AnEncodingThatCannotHoldTheTextRefusesIt)
{
    const struct {
        const char *name;
        QString text;
        QOStringEncoding encoding;
    } cases[] = {
        {"Japanese in Latin-1", kJapanese, QOISOLatin1StringEncoding},
        {"the euro sign in Latin-1", QStringLiteral("5 €"), QOISOLatin1StringEncoding},
        {"Latin accents in Shift_JIS", QStringLiteral("façade"), QOShiftJISStringEncoding},
        {"an emoji in EUC-JP", QStringLiteral("ok 😀"), QOJapaneseEUCStringEncoding},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ZKTextCodec::encode(c.text, c.encoding).has_value());
    }
    // What no legacy encoding holds is saved as UTF-8, which holds everything.
    EXPECT_EQ(ZKTextCodec::automaticEncodingForSave(), QOUTF8StringEncoding);
    EXPECT_TRUE(ZKTextCodec::encode(kJapanese + QStringLiteral("😀"), ZKTextCodec::automaticEncodingForSave()).has_value());
}

TEST(TextCodec, InvalidBytesBecomeReplacementCharactersAndSaySo)
{
    const ZKDecodedText d = ZKTextCodec::decode(QByteArray("good \xC3\x28 bad \xFF end\n"), QOUTF8StringEncoding);
    EXPECT_TRUE(d.lossy);
    EXPECT_TRUE(d.text.contains(QChar(QChar::ReplacementCharacter)));
    EXPECT_TRUE(d.text.startsWith(QStringLiteral("good ")));
    EXPECT_TRUE(d.text.endsWith(QStringLiteral(" end\n")));
    EXPECT_FALSE(ZKTextCodec::decode(QByteArray("plain ASCII\n")).lossy);
    EXPECT_EQ(ZKTextCodec::decode(QByteArray("plain ASCII\n")).encoding, QOUTF8StringEncoding);
}
