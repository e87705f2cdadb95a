/*
 * Checks a binary codec that turns a QVariant tree into bytes and back and refuses whatever lies
 * outside a fixed set of types. Accepted values are encoded, decoded and compared by type as well
 * as by content. Malformed input cannot come from the encoder, so those tests pass handwritten
 * bytes straight to decode(). A refusal shows as a result that tests false, and the optional error
 * argument then receives a message. Limits on depth, element count and size are tested from the
 * codec's own constants.
 */
#include "ZKValueCodec.h"

#include <QDateTime>
#include <QFile>
#include <QSize>
#include <QTimeZone>
#include <QUrl>
#include <gtest/gtest.h>
#include <limits>

namespace {

// fromHex() skips characters that are not hex digits, so the spaces in the tables below only group
// the bytes for the reader.
QByteArray hex(const char *h)
{
    return QByteArray::fromHex(h);
}

// The innermost 0 is not counted as a level: nested(2) is the three bytes 81 81 00.
QByteArray nested(int depth)
{
    // `depth` arrays of one element around a 0
    return QByteArray(depth, char(0x81)) + QByteArray(1, 0);
}

// The same shape as nested(), built from the inside out: a depth of 2 gives a list holding a list
// holding 0.
QVariant nestedValue(int depth)
{
    QVariant v = qint64(0);
    for (int i = 0; i < depth; ++i)
        v = QVariantList{v};
    return v;
}

} // namespace

TEST(ZKValueCodec, EveryValueOfTheSetComesBackWithItsType)
{
    // The 535 milliseconds are there so that a codec keeping whole seconds only would fail the
    // comparison below.
    const QDateTime date(QDate(2021, 3, 14), QTime(1, 59, 26, 535), QTimeZone::utc());
    // The last character of the text lies beyond the 16-bit range, so QString holds it as a
    // surrogate pair that must become one character on the wire and a pair again.
    const QVariantMap message{
        {QStringLiteral("text"), QStringLiteral("naïve ✓ 𝄞")},
        {QStringLiteral("yes"), true},
        {QStringLiteral("no"), false},
        {QStringLiteral("one"), 1},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("real"), 2.5},
        {QStringLiteral("bytes"), QByteArray("\x00\xff\x10", 3)},
        {QStringLiteral("null"), QVariant()},
        {QStringLiteral("date"), date},
        {QStringLiteral("path"), QUrl::fromLocalFile(QStringLiteral("/tmp/a b/c#d?.txt"))},
        {QStringLiteral("list"), QVariantList{QStringLiteral("x"), QVariantMap{{QStringLiteral("k"), qint64(3)}}}},
        {QStringLiteral("names"), QStringList{QStringLiteral("a"), QStringLiteral("b")}},
        {QStringLiteral("key_exception"), QVariant::fromValue(ZKCodecException{QStringLiteral("NSRangeException"),
                                                                                QStringLiteral("index 3 beyond")})},
    };
    QString error;
    const auto data = ZKValueCodec::encode(message, &error);
    // The result is dereferenced next, so a refusal has to end the test here, with its message.
    ASSERT_TRUE(data) << error.toStdString();
    const auto back = ZKValueCodec::decodeMap(*data, &error);
    ASSERT_TRUE(back) << error.toStdString();

    EXPECT_EQ(back->value("text").toString(), QStringLiteral("naïve ✓ 𝄞"));
    // a boolean stays a boolean and an integer stays an integer
    EXPECT_EQ(back->value("yes").typeId(), QMetaType::Bool);
    EXPECT_TRUE(back->value("yes").toBool());
    EXPECT_EQ(back->value("no").typeId(), QMetaType::Bool);
    // The value went in as an int and comes back as a LongLong: integers keep their value but not
    // their width.
    EXPECT_EQ(back->value("one").typeId(), QMetaType::LongLong);
    EXPECT_EQ(back->value("one").toLongLong(), 1);
    EXPECT_EQ(back->value("max").toLongLong(), std::numeric_limits<qint64>::max());
    EXPECT_EQ(back->value("min").toLongLong(), std::numeric_limits<qint64>::min());
    EXPECT_EQ(back->value("real").typeId(), QMetaType::Double);
    EXPECT_EQ(back->value("real").toDouble(), 2.5);
    EXPECT_EQ(back->value("bytes").toByteArray(), QByteArray("\x00\xff\x10", 3));
    // value() answers an invalid QVariant for a missing key too, so only contains() shows that the
    // null itself was carried.
    EXPECT_TRUE(back->contains("null"));
    EXPECT_FALSE(back->value("null").isValid());
    EXPECT_EQ(back->value("date").toDateTime(), date);
    EXPECT_EQ(back->value("path").toUrl(), QUrl::fromLocalFile(QStringLiteral("/tmp/a b/c#d?.txt")));
    const QVariantList list = back->value("list").toList();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].toMap().value("k").toLongLong(), 3);
    // The check goes through toStringList(), which also converts a general list of strings, so it
    // fixes the contents and not the list type.
    EXPECT_EQ(back->value("names").toStringList(), (QStringList{"a", "b"}));
    // value<>() gives a default-made exception if the type was lost, which the name and reason
    // checks then catch.
    const auto e = back->value("key_exception").value<ZKCodecException>();
    EXPECT_EQ(e.name, QStringLiteral("NSRangeException"));
    EXPECT_EQ(e.reason, QStringLiteral("index 3 beyond"));
}

TEST(ZKValueCodec, AFilePathTravelsAsItsRawBytes)
{
    const QString path = QStringLiteral("/tmp/ünï/file");
    const auto data = ZKValueCodec::encode(QUrl::fromLocalFile(path));
    ASSERT_TRUE(data);
    // no URL escaping on the wire: the tag and the bytes of the path as the file system has it
    EXPECT_TRUE(data->endsWith(QFile::encodeName(path)));
    EXPECT_FALSE(data->contains("file:"));

    // a name that is not UTF-8 keeps its bytes there and back
    const QByteArray raw("/tmp/caf\xe9/\xff\xfe name");
    // The bytes go in as percent escapes, since a QString cannot hold bytes that are not UTF-8.
    // The slashes are left alone so that they still separate the folders.
    const QUrl url = QUrl::fromEncoded("file://" + raw.toPercentEncoding("/"), QUrl::StrictMode);
    const auto bytes = ZKValueCodec::encode(url);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->endsWith(raw));
    const auto back = ZKValueCodec::decode(*bytes);
    ASSERT_TRUE(back);
    // The fully encoded path is plain ASCII, so toLatin1() loses nothing and the comparison is
    // made on the original bytes.
    EXPECT_EQ(QByteArray::fromPercentEncoding(back->toUrl().path(QUrl::FullyEncoded).toLatin1()), raw);
    EXPECT_EQ(back->toUrl(), url);
}

TEST(ZKValueCodec, NestingUpToTheLimitIsAcceptedAndOneMoreIsRefused)
{
    // Both directions share one limit, so no value is accepted by encode() and then refused by
    // decode() for its depth.
    EXPECT_TRUE(ZKValueCodec::decode(nested(ZKValueCodec::kMaxDepth)));
    EXPECT_FALSE(ZKValueCodec::decode(nested(ZKValueCodec::kMaxDepth + 1)));
    EXPECT_TRUE(ZKValueCodec::encode(nestedValue(ZKValueCodec::kMaxDepth)));
    EXPECT_FALSE(ZKValueCodec::encode(nestedValue(ZKValueCodec::kMaxDepth + 1)));
}

TEST(ZKValueCodec, DataOutsideTheSetIsRefused)
{
    // Each row is meant to break one rule. The rows with bytes after a complete value show that
    // decode() must use up its whole input.
    const struct {
        const char *what;
        QByteArray data;
    } cases[] = {
        {"empty", {}},
        {"truncated text", hex("62 61")},
        {"trailing bytes", hex("01 01")},
        {"a second value", hex("a0 a0")},
        {"unknown tag", hex("d8 2a 01")},
        {"class-name tag of another codec", hex("d9 01 00 63 61 62 63")},
        {"undefined", hex("f7")},
        {"simple value 16", hex("f0")},
        {"integer key", hex("a1 01 02")},
        {"byte-string key", hex("a1 41 61 01")},
        {"repeated key", hex("a2 61 61 01 61 61 02")},
        {"integer above qint64", hex("1b ffffffffffffffff")},
        {"integer below qint64", hex("3b 8000000000000000")},
        {"text that is not UTF-8", hex("61 ff")},
        {"file path as text", hex("da 4f4d0001 61 2f")},
        {"empty file path", hex("da 4f4d0001 40")},
        {"file path with a NUL", hex("da 4f4d0001 43 2f 00 61")},
        {"exception without a reason", hex("da 4f4d0002 a1 64 6e616d65 61 78")},
        {"exception with a number as name",
         hex("da 4f4d0002 a2 64 6e616d65 01 66 726561736f6e 61 78")},
        {"exception with an extra key",
         hex("da 4f4d0002 a3 64 6e616d65 61 78 66 726561736f6e 61 78 61 63 61 78")},
        {"date that is text", hex("c1 61 31")},
        {"unfinished indefinite array", hex("9f 01 02")},
        {"array claiming more than it holds", hex("83 01 02")},
    };
    for (const auto &c : cases) {
        // The message is a new string for each case, so one left by an earlier case cannot satisfy
        // the check.
        QString error;
        EXPECT_FALSE(ZKValueCodec::decode(c.data, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(ZKValueCodec, SizeAndElementLimitsAreKept)
{
    // more values than allowed, in a buffer well under the size limit
    QByteArray many = hex("9a") + QByteArray(4, 0);
    // A count of n alone would still be allowed; the enclosing array is what takes the total past
    // the limit.
    const quint32 n = quint32(ZKValueCodec::kMaxElements);   // plus the array itself: one over
    // The count follows the first byte with its highest byte first: a count of 0x00010203 would be
    // stored as 00 01 02 03.
    many[1] = char(n >> 24);
    many[2] = char(n >> 16);
    many[3] = char(n >> 8);
    many[4] = char(n);
    // As many one-byte zeros as the count claims, so the refusal cannot be put down to a buffer
    // that ends too early.
    many += QByteArray(qsizetype(n), 0);
    QString error;
    EXPECT_FALSE(ZKValueCodec::decode(many, &error));
    // A bare refusal could have another cause, so the message must name the elements.
    EXPECT_TRUE(error.contains("elements")) << error.toStdString();

    // one byte string over the frame size
    QByteArray big = hex("5a 01000000") + QByteArray(ZKValueCodec::kMaxFrameSize, 'x');
    EXPECT_FALSE(ZKValueCodec::decode(big));
    // The payload alone fills the limit, so the bytes that introduce it push the frame over.
    EXPECT_FALSE(ZKValueCodec::encode(QByteArray(ZKValueCodec::kMaxFrameSize, 'x')));
}

TEST(ZKValueCodec, ValuesOutsideTheSetAreNotEncoded)
{
    // The last row hides an unsupported value inside a map, to show that the check reaches nested
    // values and fails the whole encoding.
    const struct {
        const char *what;
        QVariant value;
    } cases[] = {
        {"web URL", QUrl(QStringLiteral("https://example.org/"))},
        {"size", QSize(1, 2)},
        {"unsigned above qint64", QVariant::fromValue(std::numeric_limits<quint64>::max())},
        {"invalid date", QDateTime()},
        {"inside a map", QVariantMap{{QStringLiteral("k"), QSize(1, 2)}}},
    };
    for (const auto &c : cases) {
        QString error;
        EXPECT_FALSE(ZKValueCodec::encode(c.value, &error)) << c.what;
        EXPECT_FALSE(error.isEmpty()) << c.what;
    }
}

TEST(ZKValueCodec, OnlyAMapIsAMessage)
{
    // A list and a text are both encodable, so it is decodeMap() that turns them down, for their
    // root type.
    EXPECT_FALSE(ZKValueCodec::decodeMap(*ZKValueCodec::encode(QVariantList{})));
    EXPECT_FALSE(ZKValueCodec::decodeMap(*ZKValueCodec::encode(QStringLiteral("x"))));
    // An empty map is a valid message and must stay distinct from a refusal.
    EXPECT_TRUE(ZKValueCodec::decodeMap(*ZKValueCodec::encode(QVariantMap{})));
}
