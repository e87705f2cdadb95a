/*
 * Feeds text of known encoding to the encoding detector and compares its answers. The samples
 * start as QString text, which lines() repeats with a chosen line break and encode() turns into
 * bytes. Those bytes go to the detector directly through detect(), to its helper functions and
 * sniffer table, or into files in a temporary directory that are then looked up by URL. Line
 * breaks are part of the input, since the same Japanese bytes get different answers with CR, LF
 * and CRLF. The sniffing call records its result in the table it is given, so a test builds a new
 * table before it sniffs again.
 */
#include "QOEncodingDetector.h"
#include "QOTextSniffer.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <gtest/gtest.h>
#include <iconv.h>
#include <thread>
#include <sys/stat.h>
#include <unicode/ucnv.h>
#include <unistd.h>

namespace {
// Mixes kanji, hiragana and katakana that Shift-JIS, EUC-JP, ISO-2022-JP and Unicode can all
// represent, so one text serves for every Japanese row and can be compared after decoding.
const QString kJapanese = QStringLiteral(
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で"
    "ニャーニャー泣いていた事だけは記憶している。");

// Writes no byte order mark, because QStringEncoder adds one only on request; samples that need
// one get it as a prefix. The checks don't end the test: a bad name or an unencodable character is
// reported and the bytes are returned anyway.
QByteArray encode(const QString &text, const char *name)
{
    QStringEncoder enc(name);
    EXPECT_TRUE(enc.isValid()) << name;
    const QByteArray out = enc.encode(text);
    EXPECT_FALSE(enc.hasError()) << name;
    return out;
}

// Puts the break after the last line too, so count is also the number of line breaks in the
// sample.
QString lines(const QString &line, int count, const QString &br)
{
    QString s;
    for (int i = 0; i < count; ++i)
        s += line + br;
    return s;
}

QOStringEncoding detect(const QByteArray &bytes)
{
    return QOEncodingDetector::encodingForSample(bytes);
}
} // namespace

// Samples made here in each encoding; the detector's answer must decode each back to its text.
TEST(QOEncodingDetector, SampleTable)
{
    const QString crlf = QStringLiteral("\r\n"), lf = QStringLiteral("\n");
    const QString german = QStringLiteral("Grüße aus Köln, à bientôt, garçon. Straße");
    const QString quotes = QStringLiteral("\u201cSmart quotes\u201d \u2013 5 \u20ac and \u2018more\u2019");
    // U+1F389 and U+2000B lie outside the Basic Multilingual Plane, so in UTF-8 this sample has
    // four-byte sequences beside the three-byte Japanese ones.
    const QString emoji = QStringLiteral("Party \U0001F389 time, rare \U0002000B kanji, ") + kJapanese;
    const QString ascii = QStringLiteral("Plain text, nothing more.");
    const QString utf16Text = QStringLiteral("Ünïcode ") + kJapanese;

    struct Case {
        const char *label;
        QString text;
        QByteArray bytes;
        QOStringEncoding expected;
    };
    const QByteArray bomLE("\xFF\xFE", 2), bomBE("\xFE\xFF", 2), bom8("\xEF\xBB\xBF", 3);
    const Case cases[] = {
        {"ASCII", lines(ascii, 5, lf), {}, QOASCIIStringEncoding},
        {"ASCII CRLF", lines(ascii, 5, crlf), {}, QOASCIIStringEncoding},
        {"UTF-8", lines(german + kJapanese, 5, lf), {}, QOUTF8StringEncoding},
        {"UTF-8 with emoji", lines(emoji, 5, crlf), {}, QOUTF8StringEncoding},
        {"UTF-8 with BOM", lines(german, 3, lf), {}, QOUTF8StringEncoding},
        {"UTF-16LE with BOM", lines(utf16Text, 3, crlf), {}, QOUnicodeStringEncoding},
        {"UTF-16BE with BOM", lines(utf16Text, 3, lf), {}, QOUnicodeStringEncoding},
        {"UTF-16LE", lines(utf16Text, 3, crlf), {}, QOUTF16LittleEndianStringEncoding},
        {"UTF-16BE", lines(utf16Text, 3, lf), {}, QOUTF16BigEndianStringEncoding},
        {"UTF-16LE of ASCII", lines(ascii, 3, lf), {}, QOUTF16LittleEndianStringEncoding},
        {"Shift-JIS CRLF", lines(kJapanese, 5, crlf), {}, QOShiftJISStringEncoding},
        {"EUC-JP LF", lines(kJapanese, 5, lf), {}, QOJapaneseEUCStringEncoding},
        {"EUC-JP CRLF", lines(kJapanese, 5, crlf), {}, QOJapaneseEUCStringEncoding},
        {"ISO-2022-JP", lines(kJapanese, 5, lf), {}, QOISO2022JPStringEncoding},
        // Western legacy text is no candidate: the caller's default decides, never UTF-8.
        {"Latin-1", lines(german, 5, crlf), {}, QOUnknownStringEncoding},
        {"Windows-1252", lines(quotes, 5, crlf), {}, QOUnknownStringEncoding},
        // Shift-JIS is answered only with Windows line breaks.
        {"Shift-JIS LF", lines(kJapanese, 5, lf), {}, QOUnknownStringEncoding},
        {"Shift-JIS mostly CRLF", lines(kJapanese, 5, crlf) + lines(kJapanese, 2, lf), {}, QOShiftJISStringEncoding},
        {"Shift-JIS mostly LF", lines(kJapanese, 2, crlf) + lines(kJapanese, 5, lf), {}, QOUnknownStringEncoding},
    };
    // Runs parallel to cases: entry i names the encoding used to make the bytes of row i. A row
    // inserted in the middle needs an entry at the same position here and in prefix, or every
    // later row is encoded wrongly.
    const char *encodingOf[] = {"US-ASCII", "US-ASCII", "UTF-8", "UTF-8", "UTF-8", "UTF-16LE", "UTF-16BE", "UTF-16LE",
                                "UTF-16BE", "UTF-16LE", "Shift_JIS", "EUC-JP", "EUC-JP", "ISO-2022-JP", "ISO-8859-1",
                                "windows-1252", "Shift_JIS", "Shift_JIS", "Shift_JIS"};
    const QByteArray prefix[] = {{}, {}, {}, {}, bom8, bomLE, bomBE, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    // Catches a missing entry but not a misplaced one, since only the lengths are compared.
    static_assert(std::size(cases) == std::size(encodingOf) && std::size(cases) == std::size(prefix));

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        const QByteArray bytes = prefix[i] + encode(c.text, encodingOf[i]);
        const QOStringEncoding got = detect(bytes);
        EXPECT_EQ(got, c.expected) << c.label;
        // An unknown answer has no name to decode with, and a wrong one has already been reported,
        // so only correct, known answers go on to the round trip.
        if (got == QOUnknownStringEncoding || got != c.expected)
            continue;
        const char *name = QOStringEncodingName(got);
        ASSERT_NE(name, nullptr) << c.label;
        QStringDecoder dec(name);
        ASSERT_TRUE(dec.isValid()) << name;
        QString back = dec.decode(bytes);
        // The samples with a byte order mark may decode to a leading U+FEFF, which c.text doesn't
        // contain, so it is taken off before the comparison.
        if (back.startsWith(QChar(0xFEFF)))
            back.remove(0, 1);
        EXPECT_FALSE(dec.hasError()) << c.label;
        EXPECT_EQ(back, c.text) << c.label;
    }
}

// Valid UTF-8 with four-byte sequences that also decodes as Shift-JIS without a single error:
// with Windows line breaks a Shift-JIS answer would garble it, so UTF-8 must win.
TEST(QOEncodingDetector, ValidUTF8BeatsAnErrorFreeLegacyReading)
{
    // Each line is E3 81 81 F0 9F 8E 89 E3 81 81 and then CR LF. Read as Shift-JIS, the ten bytes
    // pair up as E381, 81F0, 9F8E, 89E3 and 8181, all lead and trail bytes in range, which is how
    // valid UTF-8 passes there without an error.
    const QByteArray bytes = encode(lines(QStringLiteral("\u3041\U0001F389\u3041"), 30, QStringLiteral("\r\n")), "UTF-8");
    QList<QOSniffResult> results;
    ASSERT_TRUE(QOSniffTextEncodings({QOScript::MacJapanese}, bytes.constData(), bytes.size(), 300, &results));
    // These assertions establish the premise: if the Japanese reading had errors or no features,
    // the UTF-8 answer below would prove nothing about which one wins.
    ASSERT_EQ(results.size(), 1);
    ASSERT_EQ(results[0].errors, 0);
    ASSERT_GT(results[0].features, 0);

    EXPECT_TRUE(isPossibleUTF8(bytes.constData(), bytes.size()));
    EXPECT_EQ(detect(bytes), QOUTF8StringEncoding);
    QOSnifferTable table = QOSnifferTableWithEnabledEncodings(QOEnabledEncodings());
    EXPECT_EQ(sniffWithEnabledEncodings(table, bytes.constData(), bytes.size(), true), 1);
    // Row 1 stays marked, while row 3, the Windows Japanese row, is cleared although its reading
    // had no errors.
    EXPECT_EQ(table[1].state, 1);
    EXPECT_EQ(table[3].state, 0);
}

TEST(QOEncodingDetector, UTF8Validity)
{
    // The two verdicts differ only for a sequence cut off by the end of the data: it is possible
    // but not valid, as happens when a sample ends in the middle of a character.
    struct Case { QByteArray bytes; bool valid; bool possible; bool multibyte; };
    // Two examples of the limits: F4 90 80 80 would be U+110000, one past the last code point, and
    // C0 AF would be a two-byte form of 0x2F, which must be written as one byte.
    const Case cases[] = {
        {"", true, true, false},
        {"abc", true, true, false},
        {"\xC3\xA9", true, true, true},                    // é
        {"\xE6\x97\xA5", true, true, true},                // 日
        {"\xF0\x9F\x98\x80", true, true, true},            // emoji, four bytes
        {"\xF4\x8F\xBF\xBF", true, true, true},            // U+10FFFF
        {"\xF4\x90\x80\x80", false, false, false},         // past U+10FFFF
        {"\xC0\xAF", false, false, false},                 // overlong
        {"\xE0\x80\xAF", false, false, false},             // overlong
        {"\xED\xA0\x80", false, false, false},             // surrogate
        {"\xE6\x97\x41", false, false, false},             // third byte not a continuation
        {"\x80\x80\x80", false, false, false},             // continuation without lead
        {"\xF8\x88\x80\x80\x80", false, false, false},     // five-byte form
        {"ab\xE6\x97", false, true, false},                // cut short at the end: possible, not valid
        {"ab\xF0\x9F\x98", false, true, false},
    };
    for (const Case &c : cases) {
        bool multi = false;
        EXPECT_EQ(isValidUTF8(c.bytes.constData(), c.bytes.size(), &multi), c.valid) << c.bytes.toHex().constData();
        // The multibyte flag is compared only for valid input; what it holds after a rejection is
        // left open here.
        if (c.valid) {
            EXPECT_EQ(multi, c.multibyte) << c.bytes.toHex().constData();
        }
        EXPECT_EQ(isPossibleUTF8(c.bytes.constData(), c.bytes.size()), c.possible) << c.bytes.toHex().constData();
    }
}

TEST(QOEncodingDetector, LineBreaksUTF16AndHighBytes)
{
    // The results are 0 for no break, 1 for CR, 2 for CRLF and 3 for LF, and the most frequent
    // kind decides in mixed text such as two CRLF and one LF.
    auto lb = [](const QByteArray &b) { return sniffLineBreakType(b.constData(), b.size()); };
    EXPECT_EQ(lb("no breaks"), 0);
    EXPECT_EQ(lb("a\rb\rc"), 1);
    EXPECT_EQ(lb("a\r\nb\r\nc\n"), 2);
    EXPECT_EQ(lb("a\nb\r\nc\n"), 3);
    EXPECT_EQ(lb("a\r\nb\rc\r"), 1);                                  // CR wins a tie with CRLF
    EXPECT_EQ(lb(QByteArray("a\r\0\n\0b\r\0\n\0", 10)), 2);           // UTF-16 CR LF
    // The scan stops at the 21st break of one kind.
    EXPECT_EQ(lb(QByteArray(1000, '\n') + QByteArray("\r\n").repeated(30)), 3);
    // Here the order matters: counting everything would give 1000 LF against 30 CRLF, but the scan
    // ends at the 21st CRLF, before it reaches a lone LF.
    EXPECT_EQ(lb(QByteArray("\r\n").repeated(30) + QByteArray(1000, '\n')), 2);

    auto u16 = [](const QByteArray &b) { return isPossibleUTF16(b.constData(), b.size()); };
    // The length is passed explicitly because a QByteArray made from a plain C string would end at
    // the first zero byte. A line break with its zero byte marks UTF-16, in either byte order; the
    // bare LF in the third check does not.
    EXPECT_TRUE(u16(QByteArray("a\0\n\0", 4)));
    EXPECT_TRUE(u16(QByteArray("\0a\0\r", 4)));
    EXPECT_FALSE(u16(QByteArray("\nabc", 4)));
    EXPECT_FALSE(u16(QByteArray(2000, 'x') + QByteArray("\0\n", 2)));  // only the first 2000 bytes count

    auto high = [](const QByteArray &b) { return containsHighASCII(b.constData(), b.size()); };
    EXPECT_FALSE(high("plain"));
    // All three bytes are below 0x80, but ESC counts as well, since ISO-2022-JP switches character
    // sets with escape sequences and has no high bytes.
    EXPECT_TRUE(high("\x1B$B"));
    EXPECT_TRUE(high("caf\xE9"));
}

TEST(QOEncodingDetector, EnabledRowsAndFilter)
{
    // LF breaks are chosen on purpose: the Windows row accepts these bytes, but the line break
    // filter turns it down.
    const QByteArray sjis = encode(lines(kJapanese, 3, QStringLiteral("\n")), "Shift_JIS");
    QOSnifferTable table = QOSnifferTableWithEnabledEncodings(QOEnabledEncodings());
    for (int i = 0; i < QONumberOfSniffers; ++i)
        EXPECT_EQ(table[i].enabled, i == 0 || i == 1 || i == 3 || i == 4 || i == 5) << i;
    // Without the filter the Windows row stays marked; the Mac row is not enabled.
    EXPECT_EQ(sniffWithEnabledEncodings(table, sjis.constData(), sjis.size(), false), 1);
    // A row that isn't enabled has state -1, which keeps it apart from an enabled row that was
    // ruled out and has state 0.
    EXPECT_EQ(table[2].state, -1);
    EXPECT_EQ(table[3].state, 1);
    // Sniffing has written states into the table, so a new one keeps the first run from affecting
    // the second.
    table = QOSnifferTableWithEnabledEncodings(QOEnabledEncodings());
    EXPECT_EQ(sniffWithEnabledEncodings(table, sjis.constData(), sjis.size(), true), 0);
    EXPECT_EQ(table[3].state, 0);
    // With the Mac row enabled too, CR breaks answer it.
    table = QOSnifferTableWithEnabledEncodings(QOEnabledEncodings() << QOStringEncodingFromScriptEncoding(QOScript::MacJapanese));
    const QByteArray mac = encode(lines(kJapanese, 3, QStringLiteral("\r")), "Shift_JIS");
    EXPECT_EQ(sniffWithEnabledEncodings(table, mac.constData(), mac.size(), true), 1);
    // The bytes fit both Japanese rows, so it is the CR breaks that keep the Mac row and clear the
    // Windows one.
    EXPECT_EQ(table[2].state, 1);
    EXPECT_EQ(table[3].state, 0);
    // The table has one entry more than QONumberOfSniffers, and its Invalid encoding marks the
    // end.
    EXPECT_EQ(table[QONumberOfSniffers].encoding, QOScript::Invalid);
}

// Every encoding the detector can answer has a name that the decoders of this system accept.
TEST(QOEncodingDetector, EncodingNamesOpenEverywhere)
{
    // These five are listed by hand; the loop adds the encoding of each sniffer row and passes
    // over rows marked Invalid.
    QList<QOStringEncoding> all = {QOASCIIStringEncoding, QOUTF16BigEndianStringEncoding, QOUTF16LittleEndianStringEncoding,
                                   QOISOLatin1StringEncoding, QOWindowsCP1252StringEncoding};
    for (const QOSniffer &row : QOSniffers)
        if (row.encoding != QOScript::Invalid)
            all.append(QOStringEncodingFromScriptEncoding(row.encoding));
    for (QOStringEncoding e : all) {
        // The mapping to script encodings and back must return the same value, or an answer would
        // change its meaning on the way.
        EXPECT_EQ(QOStringEncodingFromScriptEncoding(QOScriptEncodingFromStringEncoding(e)), e);
        const char *name = QOStringEncodingName(e);
        ASSERT_NE(name, nullptr) << e;
        UErrorCode status = U_ZERO_ERROR;
        UConverter *c = ucnv_open(name, &status);
        EXPECT_TRUE(U_SUCCESS(status)) << name;
        // ucnv_close does nothing for a null converter, so a failed open needs no check here,
        // whereas iconv_close must not be given the -1 that a failed iconv_open returns.
        ucnv_close(c);
        iconv_t ic = iconv_open("UTF-8", name);
        EXPECT_NE(ic, iconv_t(-1)) << name;
        if (ic != iconv_t(-1))
            iconv_close(ic);
        EXPECT_TRUE(QStringDecoder(name).isValid()) << name;
    }
    EXPECT_EQ(QOStringEncodingName(QOUnknownStringEncoding), nullptr);
    EXPECT_EQ(QOStringEncodingFromScriptEncoding(QOScript::Invalid), QOUnknownStringEncoding);
    EXPECT_EQ(QOStringEncodingFromScriptEncoding(QOScript::DOSJapanese), QOShiftJISStringEncoding);
    EXPECT_EQ(QOStringEncodingFromScriptEncoding(QOScript::MacJapanese), 0x80000001u);
}

TEST(QOEncodingDetector, Files)
{
    TestDir d;
    const QOEncodingDetector detector;
    auto at = [&](const QString &rel) { return detector.encodingForFileAtURL(QUrl::fromLocalFile(d.abs(rel))); };
    const QByteArray utf8 = encode(kJapanese, "UTF-8");

    d.file("empty.txt");
    EXPECT_EQ(at("empty.txt"), QOUTF8StringEncoding);
    d.file("text.txt", utf8);
    EXPECT_EQ(at("text.txt"), QOUTF8StringEncoding);
    // The same bytes were UTF-8 under a .txt name, so the extension alone makes the answer
    // unknown, whatever its letter case.
    d.file("Info.PLIST", utf8);
    d.file("data.Xml", utf8);
    EXPECT_EQ(at("Info.PLIST"), QOUnknownStringEncoding);
    EXPECT_EQ(at("data.Xml"), QOUnknownStringEncoding);
    EXPECT_EQ(at("missing.txt"), QOUnknownStringEncoding);
    d.dir("folder");
    EXPECT_EQ(at("folder"), QOUnknownStringEncoding);
    d.file("locked.txt", utf8);
    d.setMode("locked.txt", 0);
    // Mode 0 doesn't keep root from reading a file, so the lookup runs inside runAsUnprivileged to
    // meet a real open failure.
    runAsUnprivileged([&] { EXPECT_EQ(at("locked.txt"), QOUnknownStringEncoding); });
    // A FIFO is never read, so nothing waits for a writer.
    ASSERT_EQ(::mkfifo(QFile::encodeName(d.abs("pipe.txt")).constData(), 0600), 0);
    EXPECT_EQ(at("pipe.txt"), QOUnknownStringEncoding);
    EXPECT_EQ(detector.encodingForFileAtURL(QUrl()), QOUnknownStringEncoding);
    EXPECT_EQ(detector.encodingForFileAtURL(QUrl(QStringLiteral("https://example.invalid/a.txt"))), QOUnknownStringEncoding);
}

// Only the first MiB is read, cut where no character is split.
TEST(QOEncodingDetector, LargeFilesAreSampled)
{
    TestDir d;
    const QOEncodingDetector detector;
    auto at = [&](const QString &rel) { return detector.encodingForFileAtURL(QUrl::fromLocalFile(d.abs(rel))); };

    // One long line of three-byte characters: the limit falls inside one of them.
    const QByteArray kanji = encode(QString(kQOEncodingSampleLimit / 3 + 10, QChar(0x65E5)), "UTF-8");
    // If the limit were a multiple of three, it would fall between two characters and the test
    // would show nothing. For 1 MiB, 1048576 is 3 * 349525 + 1, so a plain cut would leave one
    // stray byte.
    ASSERT_NE(kQOEncodingSampleLimit % 3, 0);
    d.file("long-line.txt", kanji);
    EXPECT_EQ(at("long-line.txt"), QOUTF8StringEncoding);
    EXPECT_EQ(QOSampleLengthAtCharacterBoundary(kanji.constData(), kQOEncodingSampleLimit) % 3, 0);

    // Shift-JIS lines across the limit.
    const QByteArray sjis = encode(lines(kJapanese, 20000, QStringLiteral("\r\n")), "Shift_JIS");
    ASSERT_GT(sjis.size(), 2 * kQOEncodingSampleLimit);
    d.file("sjis.txt", sjis);
    EXPECT_EQ(at("sjis.txt"), QOShiftJISStringEncoding);
    const qsizetype cut = QOSampleLengthAtCharacterBoundary(sjis.constData(), kQOEncodingSampleLimit);
    // The cut comes just after a line break. 0x0A is never the second byte of a Shift-JIS
    // character, so this position can't split one.
    EXPECT_EQ(sjis.at(cut - 1), '\n');

    // ISO-2022-JP is cut between its lines, never inside an escape sequence.
    const QByteArray jis = encode(lines(kJapanese, 20000, QStringLiteral("\n")), "ISO-2022-JP");
    d.file("jis.txt", jis);
    EXPECT_EQ(at("jis.txt"), QOISO2022JPStringEncoding);

    // Legacy text that starts after a long stretch of ASCII is still sniffed.
    d.file("ascii-then-sjis-within.txt", QByteArray(600 * 1024, 'a') + "\r\n" + sjis.left(100000));
    // 614400 letters, the break and 100000 bytes of Japanese make 714402 bytes, which fit within 1
    // MiB. left() counts bytes, so the Japanese part may end in the middle of a character.
    EXPECT_EQ(at("ascii-then-sjis-within.txt"), QOShiftJISStringEncoding);

    // What lies past the first MiB is not looked at.
    d.file("ascii-then-sjis.txt", QByteArray(kQOEncodingSampleLimit + 10, 'a') + sjis);
    // The letters alone run ten bytes past the limit, so the sample is pure ASCII and that is the
    // answer, despite the Japanese after it.
    EXPECT_EQ(at("ascii-then-sjis.txt"), QOASCIIStringEncoding);
}

// Detections share nothing, so they may run on several threads at once.
TEST(QOEncodingDetector, ConcurrentDetections)
{
    const QString crlf = QStringLiteral("\r\n");
    const QByteArray samples[] = {encode(lines(kJapanese, 50, crlf), "Shift_JIS"), encode(lines(kJapanese, 50, crlf), "EUC-JP"),
                                  encode(lines(kJapanese, 50, crlf), "UTF-8"), encode(lines(kJapanese, 50, crlf), "ISO-2022-JP")};
    const QOStringEncoding expected[] = {QOShiftJISStringEncoding, QOJapaneseEUCStringEncoding, QOUTF8StringEncoding,
                                         QOISO2022JPStringEncoding};
    std::atomic<int> wrong {0};
    std::vector<std::thread> threads;
    // Eight threads make 20 detections each. Starting at sample t % 4 puts different encodings in
    // work at the same time, and t is captured by value because the loop goes on changing it.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i)
                if (detect(samples[(t + i) % 4]) != expected[(t + i) % 4])
                    ++wrong;
        });
    // All threads must be joined before wrong is read and before the vector goes away, as
    // destroying a joinable std::thread ends the process.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}
