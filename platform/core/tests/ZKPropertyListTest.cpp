#include "ZKAtomicFile.h"
#include "ZKKeyedArchive.h"
#include "ZKPropertyList.h"
#include "ZKPropertyListWriter.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {
QVariantMap sample()
{
    return QVariantMap{
        {QStringLiteral("string"), QStringLiteral("naïve ✓ 𝄞")},
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("int"), qint64(42)},
        {QStringLiteral("negative"), qint64(-7)},
        {QStringLiteral("big"), Q_INT64_C(5000000000)},
        {QStringLiteral("real"), 1.5},
        {QStringLiteral("data"), QByteArray("\x00\x01\xff", 3)},
        {QStringLiteral("date"), QDateTime(QDate(2020, 2, 29), QTime(12, 30, 15), QTimeZone::utc())},
        {QStringLiteral("list"), QVariantList{qint64(1), QStringLiteral("two"), QVariantMap{{QStringLiteral("three"), 3.0}}}},
        {QStringLiteral("empty list"), QVariantList{}},
        {QStringLiteral("empty map"), QVariantMap{}},
    };
}
} // namespace

TEST(ZKPropertyList, RoundTripsEveryTypeInBothFormats)
{
    for (auto format : {ZKPropertyList::Format::Binary, ZKPropertyList::Format::Xml}) {
        QString error;
        const QByteArray data = ZKPropertyList::toData(sample(), format, &error);
        ASSERT_FALSE(data.isEmpty()) << error.toStdString();
        const QVariant back = ZKPropertyList::fromData(data, &error);
        ASSERT_TRUE(back.isValid()) << error.toStdString();
        const QVariantMap m = back.toMap();
        const QVariantMap want = sample();
        for (auto it = want.cbegin(); it != want.cend(); ++it)
            EXPECT_EQ(m.value(it.key()), it.value()) << it.key().toStdString() << " format " << int(format);
        EXPECT_EQ(m.value(QStringLiteral("negative")).metaType().id(), QMetaType::LongLong);
    }
}

TEST(ZKPropertyList, BinaryFormHoldsLongAndLargeValues)
{
    QVariantList many;
    for (int i = 0; i < 70000; ++i)   // more objects than two-byte references can name
        many.append(QStringLiteral("item %1").arg(i % 1000));
    const QVariantMap value{
        {QStringLiteral("min"), std::numeric_limits<qint64>::min()},
        {QStringLiteral("max"), std::numeric_limits<qint64>::max()},
        {QStringLiteral("edges"), QVariantList{qint64(255), qint64(256), qint64(65535), qint64(65536), Q_INT64_C(4294967296)}},
        {QStringLiteral("long text ✓ with more than fifteen characters"), QString(300, QChar(0x263A))},
        {QStringLiteral("data"), QByteArray(1000, 'x')},
        {QStringLiteral("many"), many},
    };
    QString error;
    const QByteArray data = ZKPropertyList::toData(value, ZKPropertyList::Format::Binary, &error);
    ASSERT_FALSE(data.isEmpty()) << error.toStdString();
    EXPECT_EQ(ZKPropertyList::fromData(data, &error), QVariant(value)) << error.toStdString();
}

namespace {
// A binary property list of hand-made objects: each entry is one object's bytes; object 0 is the top.
QByteArray handMadeBinary(const QList<QByteArray> &objects)
{
    QByteArray out("bplist00");
    QList<int> offsets;
    for (const QByteArray &o : objects) {
        offsets << int(out.size());
        out += o;
    }
    const int table = int(out.size());
    for (int off : offsets)
        out += char(off);   // one-byte offsets: the test lists stay small
    out += QByteArray(6, '\0');
    out += char(1);   // offset size
    out += char(1);   // reference size
    auto be8 = [](quint64 v) { QByteArray b(8, '\0'); for (int i = 7; i >= 0; --i, v >>= 8) b[i] = char(v & 0xFF); return b; };
    out += be8(quint64(objects.size())) + be8(0) + be8(quint64(table));
    return out;
}
} // namespace

TEST(ZKPropertyList, DamagedBinaryDataIsRefusedWithoutHarm)
{
    // A container that holds itself, and a reference past the last object.
    EXPECT_FALSE(ZKPropertyList::fromData(handMadeBinary({QByteArray("\xA1\x00", 2)})).isValid());
    EXPECT_FALSE(ZKPropertyList::fromData(handMadeBinary({QByteArray("\xA1\x05", 2)})).isValid());
    // A key that is not a string.
    EXPECT_FALSE(ZKPropertyList::fromData(handMadeBinary({QByteArray("\xD1\x01\x01", 3), QByteArray("\x10\x07", 2)})).isValid());
    // A string longer than the data.
    EXPECT_FALSE(ZKPropertyList::fromData(handMadeBinary({QByteArray("\x5F\x10\xFF", 3)})).isValid());
    // Levels that each refer twice to the next: decoded once per object, not 2^levels times. Ten
    // levels stay within what the input may expand to; sixty would stand for 2^60 values to
    // whoever walks them, and are refused.
    for (const int count : {10, 60}) {
        QList<QByteArray> levels;
        for (int i = 0; i < count; ++i)
            levels << QByteArray("\xA2", 1) + char(i + 1) + char(i + 1);
        levels << QByteArray("\x10\x01", 2);
        QString why;
        const QVariant deep = ZKPropertyList::fromData(handMadeBinary(levels), &why);
        if (count == 10) {
            ASSERT_TRUE(deep.isValid()) << why.toStdString();
            EXPECT_EQ(deep.toList().size(), 2);
        } else {
            EXPECT_FALSE(deep.isValid());
            EXPECT_FALSE(why.isEmpty());
        }
    }

    // Every truncation and (seeded) byte changes of a good file: a value or a refusal, never a crash.
    const QByteArray good = ZKPropertyList::toData(sample());
    for (int n = 0; n < good.size(); ++n)
        EXPECT_FALSE(ZKPropertyList::fromData(good.left(n)).isValid()) << n;
    quint32 seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bad = good;
        for (int k = 0; k < 3; ++k) {
            seed = seed * 1103515245u + 12345u;
            bad[int((seed >> 8) % quint32(bad.size()))] = char(seed >> 24);
        }
        (void)ZKPropertyList::fromData(bad);
    }
}

TEST(ZKPropertyList, RefusesWhatItCannotReadOrWrite)
{
    QString error;
    for (const QByteArray &bad : {QByteArray(), QByteArray("garbage"), QByteArray("bplist00\x01\x02", 10),
                                  QByteArray("<?xml version=\"1.0\"?><plist><dict><key>a</key>")}) {
        error.clear();
        EXPECT_FALSE(ZKPropertyList::fromData(bad, &error).isValid());
        EXPECT_FALSE(error.isEmpty());
    }
    error.clear();
    EXPECT_TRUE(ZKPropertyList::toData(QVariantMap{{QStringLiteral("x"), QVariant()}}, ZKPropertyList::Format::Binary, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(ZKPropertyList, DeepNestingIsRefusedBeforeItIsParsed)
{
    auto nested = [](int depth, const QByteArray &open = "<array>", const QByteArray &close = "</array>") {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist [ <!ENTITY x \"<array>\"> ]>\n"
               "<plist version=\"1.0\">" + open.repeated(depth) + close.repeated(depth) + "</plist>";
    };
    struct Case { const char *what; QByteArray xml; bool accepted; };
    const Case cases[] = {
        {"as deep as values may go", nested(257), true},
        {"one level deeper", nested(258), false},
        {"dictionaries", nested(300, "<dict><key>k</key>", "</dict>"), false},
        {"markup in comments, CDATA and attribute values does not count",
         "<plist version=\"1.0\" note=\"a>b\"><array><!-- " + QByteArray("<array>").repeated(400) + " --><string><![CDATA["
             + QByteArray("<array>").repeated(400) + "]]></string><true/></array></plist>", true},
        {"a million levels", nested(1000000), false},
    };
    for (const Case &c : cases) {
        QString error;
        const QVariant v = ZKPropertyList::fromData(c.xml, &error);
        EXPECT_EQ(v.isValid(), c.accepted) << c.what << ": " << error.toStdString();
        if (!c.accepted) {
            EXPECT_TRUE(error.contains(QStringLiteral("nested"))) << c.what << ": " << error.toStdString();
        }
    }
}

namespace {
// A binary property list whose top array holds `references` references (two bytes each) to one
// data object of `bytes` bytes: small on disk, huge when every reference is a copy.
QByteArray sharedDataReferences(int references, int bytes)
{
    QByteArray out("bplist00");
    auto be = [](quint64 v, int n) { QByteArray b(n, '\0'); for (int i = n - 1; i >= 0; --i, v >>= 8) b[i] = char(v & 0xFF); return b; };
    const quint64 arrayAt = quint64(out.size());
    out += char(0xAF);
    out += char(0x12) + be(quint64(references), 4);
    for (int i = 0; i < references; ++i)
        out += be(1, 2);
    const quint64 dataAt = quint64(out.size());
    out += char(0x4F);
    out += char(0x12) + be(quint64(bytes), 4);
    out += QByteArray(bytes, 'd');
    const quint64 table = quint64(out.size());
    out += be(arrayAt, 4) + be(dataAt, 4);
    out += QByteArray(6, '\0');
    out += char(4);   // offset size
    out += char(2);   // reference size
    out += be(2, 8) + be(0, 8) + be(table, 8);
    return out;
}
} // namespace

TEST(ZKPropertyList, SharedReferencesAreDecodedOnceAndBounded)
{
    // A few references to one data object: one decoded value, shared by every item.
    QString why;
    const QVariant few = ZKPropertyList::fromData(sharedDataReferences(3, 1000), &why);
    ASSERT_TRUE(few.isValid()) << why.toStdString();
    const QVariantList items = few.toList();
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[0].toByteArray(), QByteArray(1000, 'd'));
    EXPECT_EQ(items[0].toByteArray().constData(), items[2].toByteArray().constData());

    // 20,000 references to 40 KB: an 80 KB file that would stand for 800 MB. Refused with a
    // reason, having decoded the data once; were every reference a copy, this would take the 800 MB.
    const QByteArray bomb = sharedDataReferences(20000, 40000);
    ASSERT_LT(bomb.size(), 100000);
    why.clear();
    EXPECT_FALSE(ZKPropertyList::fromData(bomb, &why).isValid());
    EXPECT_TRUE(why.contains(QStringLiteral("size"))) << why.toStdString();

    // The same through a file, as user defaults and data stores are read.
    TestDir d;
    ASSERT_TRUE(ZKAtomicFile::write(d.abs(QStringLiteral("bomb.plist")), bomb));
    why.clear();
    EXPECT_FALSE(ZKPropertyList::readFile(d.abs(QStringLiteral("bomb.plist")), &why).isValid());
    EXPECT_FALSE(why.isEmpty());
}

TEST(ZKPropertyList, DatesReadBackAsWritten)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), QTimeZone::utc());
    };
    // Binary keeps milliseconds, XML whole seconds (the second the date falls in), far from 2001 too.
    struct Case {
        QDateTime date;
        QDateTime xml;
    };
    const Case cases[] = {
        {utc(2020, 2, 29, 12, 30, 15, 1), utc(2020, 2, 29, 12, 30, 15, 0)},
        {utc(2001, 1, 1, 0, 0, 0, 999), utc(2001, 1, 1, 0, 0, 0, 0)},
        {utc(2000, 12, 31, 23, 59, 59, 250), utc(2000, 12, 31, 23, 59, 59, 0)},
        {utc(1969, 7, 20, 20, 17, 40, 7), utc(1969, 7, 20, 20, 17, 40, 0)},
        {utc(1900, 1, 1, 0, 0, 0, 0), utc(1900, 1, 1, 0, 0, 0, 0)},
        {utc(1601, 3, 4, 5, 6, 7, 8), utc(1601, 3, 4, 5, 6, 7, 0)},
        {utc(2100, 6, 1, 12, 0, 0, 333), utc(2100, 6, 1, 12, 0, 0, 0)},
        {utc(3000, 12, 31, 23, 59, 59, 999), utc(3000, 12, 31, 23, 59, 59, 0)},
        {utc(999, 5, 6, 1, 2, 3, 4), utc(999, 5, 6, 1, 2, 3, 0)},
        {utc(1, 1, 1, 0, 0, 0, 0), utc(1, 1, 1, 0, 0, 0, 0)},
        {utc(9999, 12, 31, 23, 59, 59, 999), utc(9999, 12, 31, 23, 59, 59, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODateWithMs).toStdString());
        const QVariantMap value{{QStringLiteral("when"), c.date}};
        QString why;
        const QVariant binary = ZKPropertyList::fromData(ZKPropertyList::toData(value, ZKPropertyList::Format::Binary), &why);
        EXPECT_EQ(binary.toMap().value(QStringLiteral("when")).toDateTime(), c.date) << why.toStdString();
        const QByteArray xml = ZKPropertyList::toData(value, ZKPropertyList::Format::Xml, &why);
        ASSERT_FALSE(xml.isEmpty()) << why.toStdString();
        // Four digits of year, as every reader expects (Qt writes years below 1000 with fewer).
        const QByteArray text = "<date>" + QByteArray::number(c.xml.date().year()).rightJustified(4, '0')
            + c.xml.toString(QStringLiteral("-MM-ddTHH:mm:ss")).toUtf8() + "Z</date>";
        EXPECT_TRUE(xml.contains(text)) << xml.toStdString();
        const QVariant back = ZKPropertyList::fromData(xml, &why);
        EXPECT_EQ(back.toMap().value(QStringLiteral("when")).toDateTime(), c.xml) << why.toStdString();
    }
}

namespace {
QByteArray xmlPlist(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}
} // namespace

// Dates XML spells in another way than other readers do, or beyond the years four digits hold:
// refused with a reason, written or read, never taken as some other date.
TEST(ZKPropertyList, XmlDatesOutsideTheYearsOneToNineThousandAreRefused)
{
    const auto utc = [](int y, int mo, int d, int h, int mi, int s) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s), QTimeZone::utc());
    };
    const struct {
        const char *text;
        QDateTime date;   // invalid: refused
    } reads[] = {
        {"0999-05-06T01:02:03Z", utc(999, 5, 6, 1, 2, 3)},
        {"0001-01-01T00:00:00Z", utc(1, 1, 1, 0, 0, 0)},
        {"9999-12-31T23:59:59Z", utc(9999, 12, 31, 23, 59, 59)},
        {"2020-02-29T12:00:00Z", utc(2020, 2, 29, 12, 0, 0)},
        {"10000-01-01T00:00:00Z", {}},
        {"-0005-01-01T00:00:00Z", {}},
        {"0000-01-01T00:00:00Z", {}},
        {"999-05-06T01:02:03Z", {}},
        {"2020-13-01T00:00:00Z", {}},
        {"2021-02-29T00:00:00Z", {}},
        {"2020-01-01T24:00:00Z", {}},
        {"2020-01-01T00:60:00Z", {}},
        {"2020-01-01T00:00:00", {}},
        {"12345678901-01-01T00:00:00Z", {}},
        {"", {}},
    };
    for (const auto &c : reads) {
        SCOPED_TRACE(c.text);
        QString why;
        const QVariant v = ZKPropertyList::fromData(xmlPlist(QByteArray("<array><date>") + c.text + "</date></array>"), &why);
        if (c.date.isValid()) {
            EXPECT_EQ(v, QVariant(QVariantList{c.date})) << why.toStdString();
        } else {
            EXPECT_FALSE(v.isValid()) << v.toList().value(0).toDateTime().toString(Qt::ISODate).toStdString();
            EXPECT_TRUE(why.contains(QLatin1String("date"))) << why.toStdString();
        }
    }
    QString why;
    EXPECT_FALSE(ZKPropertyList::fromData(xmlPlist("<date/>"), &why).isValid());
    // Text that only looks like a date element is no date.
    EXPECT_EQ(ZKPropertyList::fromData(xmlPlist("<array><!-- <date>10000</date> --><string><![CDATA[<date>x</date>]]></string>"
                                                 "<string>&lt;date>1</string></array>"), &why),
              QVariant(QVariantList{QStringLiteral("<date>x</date>"), QStringLiteral("<date>1")}))
        << why.toStdString();

    // Writing: the binary form holds any date, XML only those of years 1 to 9999.
    for (const QDateTime &date : {utc(10000, 1, 1, 0, 0, 0), utc(-1, 12, 31, 23, 59, 59), utc(-5000, 6, 1, 0, 0, 0)}) {
        SCOPED_TRACE(date.toString(Qt::ISODate).toStdString());
        const QVariantMap value{{QStringLiteral("when"), date}};
        why.clear();
        EXPECT_TRUE(ZKPropertyList::toData(value, ZKPropertyList::Format::Xml, &why).isEmpty());
        EXPECT_TRUE(why.contains(QLatin1String("date"))) << why.toStdString();
        EXPECT_EQ(ZKPropertyList::fromData(ZKPropertyList::toData(value)), QVariant(value));
    }
}

// A leading U+FEFF is text like any other character, in keys and in strings, in both forms: two
// keys that differ by it stay two.
TEST(ZKPropertyList, ALeadingByteOrderMarkIsKept)
{
    const QString bom(QChar(0xFEFF));
    const QVariantMap value{{QStringLiteral("k"), 1}, {bom + QStringLiteral("k"), 2},
                            {QStringLiteral("text"), QVariantList{bom + QStringLiteral("v"), bom, bom + bom}}};
    for (auto format : {ZKPropertyList::Format::Binary, ZKPropertyList::Format::Xml}) {
        QString why;
        EXPECT_EQ(ZKPropertyList::fromData(ZKPropertyList::toData(value, format, &why), &why), QVariant(value))
            << int(format) << why.toStdString();
    }
    // As another program writes it.
    const QByteArray written = xmlPlist("<dict>\n\t<key>k</key>\n\t<integer>1</integer>\n\t<key>\xEF\xBB\xBFk</key>\n"
                                        "\t<integer>2</integer>\n\t<key>s</key>\n\t<string>\xEF\xBB\xBFv</string>\n</dict>");
    QString why;
    EXPECT_EQ(ZKPropertyList::fromData(written, &why),
              QVariant(QVariantMap{{QStringLiteral("k"), 1}, {bom + QStringLiteral("k"), 2}, {QStringLiteral("s"), bom + QStringLiteral("v")}}))
        << why.toStdString();
}

// Data handed over without a NUL after it (QByteArray::fromRawData), placed right before a page
// no one may read: reading never goes past its end, whatever it is cut short at.
TEST(ZKPropertyList, ReadingStaysWithinTheData)
{
    const QByteArray whole = xmlPlist("<array><!-- note --><string><![CDATA[x]]></string><?pi?><date>2020-01-01T00:00:00Z</date>"
                                      "<string a='>'>t</string><true/></array>");
    QList<QByteArray> inputs{"<", "<!", "<!-", "<![CDAT", "<?", "</", "<a", "<date>", "<date>2020", "<plist><dict",
                             "bplist0", "bplist00", whole};
    for (qsizetype n = 1; n < whole.size(); ++n)
        inputs << whole.left(n);
    const int status = statusOfChildProcess([&] {
        const long page = ::sysconf(_SC_PAGESIZE);
        char *pages = static_cast<char *>(::mmap(nullptr, size_t(page) * 2, PROT_READ | PROT_WRITE,
                                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
        if (pages == MAP_FAILED || ::mprotect(pages + page, size_t(page), PROT_NONE) != 0)
            return 2;
        for (const QByteArray &input : inputs) {
            char *at = pages + page - input.size();
            std::memcpy(at, input.constData(), size_t(input.size()));
            const bool read = ZKPropertyList::fromData(QByteArray::fromRawData(at, input.size())).isValid();
            if (input == whole && !read)
                return 3;
        }
        return 0;
    });
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ZKPropertyList, TextIsKeptWholeOrRefused)
{
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    const QString nulOther = QStringLiteral("a") + QChar(0) + QStringLiteral("c");
    const QString lone = QStringLiteral("x") + QChar(0xD800) + QStringLiteral("y");
    const QString loneLow = QStringLiteral("x") + QChar(0xDC00);
    // Binary holds every UTF-16 text whole, keys that differ only after a NUL included.
    const QVariantMap value{{nul, 1}, {nulOther, 2}, {QStringLiteral("text"), QVariantList{nul, lone, loneLow}}};
    QString why;
    EXPECT_EQ(ZKPropertyList::fromData(ZKPropertyList::toData(value), &why), QVariant(value)) << why.toStdString();

    // XML cannot: such values and keys are refused with a reason, never cut short or turned into "?".
    const QVariant refused[] = {
        QVariantMap{{QStringLiteral("k"), nul}},
        QVariantMap{{nul, 1}},
        QVariantMap{{QStringLiteral("k"), QVariantList{lone}}},
        QVariantMap{{QStringLiteral("k"), loneLow}},
        QVariantMap{{lone, 1}},
        QVariant(QStringList{QStringLiteral("fine"), nul}),
    };
    for (const QVariant &v : refused) {
        why.clear();
        EXPECT_TRUE(ZKPropertyList::toData(v, ZKPropertyList::Format::Xml, &why).isEmpty());
        EXPECT_FALSE(why.isEmpty());
    }
    // A surrogate pair is one character, not two lone halves.
    const QVariantMap clef{{QStringLiteral("k"), QStringLiteral("𝄞")}};
    EXPECT_EQ(ZKPropertyList::fromData(ZKPropertyList::toData(clef, ZKPropertyList::Format::Xml)), QVariant(clef));
}

TEST(ZKAtomicFile, ReplacesWholeOrNotAtAll)
{
    TestDir d;
    const QString p = d.abs(QStringLiteral("sub/file.plist"));
    ASSERT_TRUE(ZKAtomicFile::write(p, "one"));
    d.setMode(QStringLiteral("sub/file.plist"), 0640);
    ASSERT_TRUE(ZKAtomicFile::write(p, "two"));
    EXPECT_EQ(d.read(QStringLiteral("sub/file.plist")), QByteArray("two"));
    struct stat st;
    ::stat(QFile::encodeName(p).constData(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);   // the mode of the file it replaced

    // A folder we may not write to: the write fails and the old file stays whole.
    d.setMode(QStringLiteral("sub"), 0555);
    runAsUnprivileged([&] {
        QString error;
        EXPECT_FALSE(ZKAtomicFile::write(p, "three", &error));
        EXPECT_FALSE(error.isEmpty());
    });
    d.setMode(QStringLiteral("sub"), 0700);
    EXPECT_EQ(d.read(QStringLiteral("sub/file.plist")), QByteArray("two"));
    EXPECT_EQ(QDir(d.abs(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"file.plist"});   // no temporaries left
}

TEST(ZKAtomicFile, TheNewFileKeepsTheModeAndExtendedAttributesOfTheOld)
{
    TestDir d;
    const QString p = d.file(QStringLiteral("notes.txt"), "one");
    const QByteArray path = QFile::encodeName(p);
    ASSERT_EQ(::chmod(path.constData(), 0640), 0);
    const QByteArray tag("Red\n6");
    if (::setxattr(path.constData(), "user.xdg.tags", tag.constData(), size_t(tag.size()), 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system keeps no extended attributes";
    ASSERT_EQ(::setxattr(path.constData(), "user.xdg.comment", "", 0, 0), 0);

    ASSERT_TRUE(ZKAtomicFile::write(p, "two"));
    EXPECT_EQ(d.read(QStringLiteral("notes.txt")), QByteArray("two"));
    struct stat st {};
    ASSERT_EQ(::stat(path.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    char value[64] = {};
    EXPECT_EQ(::getxattr(path.constData(), "user.xdg.tags", value, sizeof value), tag.size());
    EXPECT_EQ(QByteArray(value), tag);
    EXPECT_EQ(::getxattr(path.constData(), "user.xdg.comment", value, sizeof value), 0);
}

TEST(ZKAtomicFile, AWriterKilledMidwayLeavesTheOriginalWhole)
{
    TestDir d;
    const QString p = d.file(QStringLiteral("big.txt"), "original");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Long enough to be caught at it.
        const QByteArray huge(256 * 1024 * 1024, 'x');
        ZKAtomicFile::write(p, huge);
        ::_exit(0);
    }
    // Killed once its temporary file has data in it.
    const bool caught = QTest::qWaitFor([&] {
        for (const QFileInfo &f : QDir(d.path()).entryInfoList(QDir::Files))
            if (f.fileName().startsWith(QStringLiteral("big.txt.tmp-")) && f.size() > 0)
                return true;
        return false;
    }, 60000);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(caught);
    EXPECT_EQ(d.read(QStringLiteral("big.txt")), QByteArray("original"));
}

TEST(ZKAtomicFile, TemporaryFilesOfDeadWritersGoWithTheNextWrite)
{
    TestDir d;
    const QString p = d.abs(QStringLiteral("prefs.plist"));
    ASSERT_TRUE(ZKAtomicFile::write(p, "one"));
    // A writer killed while it held its temporary file (locked, as every writer holds it).
    const QString dead = d.file(QStringLiteral("prefs.plist.tmp-dead01"), "half");
    const int status = statusOfChildProcess([&] {
        const int fd = ::open(QFile::encodeName(dead).constData(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
            return 1;
        return ::raise(SIGKILL);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    // A writer at work: its temporary file is locked.
    const QString live = d.file(QStringLiteral("prefs.plist.tmp-live01"), "busy");
    const int held = ::open(QFile::encodeName(live).constData(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    // Names of other files, and another target's temporary file.
    d.file(QStringLiteral("prefs.plist.tmp-notes.txt"), "mine");
    d.file(QStringLiteral("other.plist.tmp-abc123"), "other");

    ASSERT_TRUE(ZKAtomicFile::write(p, "two"));
    EXPECT_FALSE(d.exists(QStringLiteral("prefs.plist.tmp-dead01")));
    EXPECT_EQ(d.read(QStringLiteral("prefs.plist.tmp-live01")), QByteArray("busy"));
    EXPECT_TRUE(d.exists(QStringLiteral("prefs.plist.tmp-notes.txt")));
    EXPECT_TRUE(d.exists(QStringLiteral("other.plist.tmp-abc123")));
    EXPECT_EQ(d.read(QStringLiteral("prefs.plist")), QByteArray("two"));
    ::close(held);
    ASSERT_TRUE(ZKAtomicFile::write(p, "three"));
    EXPECT_FALSE(d.exists(QStringLiteral("prefs.plist.tmp-live01"))) << "its writer is gone now";
}

TEST(ZKKeyedArchive, ChecksClassAndTypes)
{
    ZKKeyedArchiver a(QStringLiteral("ZKBrowserTabModel"));
    a.encode(QStringLiteral("title"), QStringLiteral("Home"));
    a.encode(QStringLiteral("count"), 3);
    a.encode(QStringLiteral("names"), QStringList{"a", "b"});
    ZKKeyedArchiver nested(QStringLiteral("ZKWindowStateModel"));
    nested.encode(QStringLiteral("frame"), QStringLiteral("{{0, 0}, {10, 10}}"));
    a.encode(QStringLiteral("window"), nested);

    QString error;
    EXPECT_FALSE(ZKKeyedUnarchiver::openData(a.data(), QStringLiteral("SomethingElse"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(ZKKeyedUnarchiver::open(QStringLiteral("not a dictionary"), QStringLiteral("X")));

    auto u = ZKKeyedUnarchiver::openData(a.data(), QStringLiteral("ZKBrowserTabModel"), &error);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->decodeString(QStringLiteral("title")), QStringLiteral("Home"));
    EXPECT_EQ(u->decodeInteger(QStringLiteral("count")), 3);
    EXPECT_EQ(u->decodeStringArray(QStringLiteral("names")), (QStringList{"a", "b"}));
    EXPECT_TRUE(u->errors().isEmpty());

    // Wrong types give the default and are recorded.
    EXPECT_EQ(u->decodeInteger(QStringLiteral("title"), -1), -1);
    EXPECT_EQ(u->decodeString(QStringLiteral("count"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(u->errors().size(), 2);
    EXPECT_FALSE(u->decodeObject(QStringLiteral("window"), QStringLiteral("ZKBrowserTabModel")));
    auto w = u->decodeObject(QStringLiteral("window"), QStringLiteral("ZKWindowStateModel"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->decodeString(QStringLiteral("frame")), QStringLiteral("{{0, 0}, {10, 10}}"));
}

// Changes that keep coming while a slow write goes on: no snapshot is taken while the writer still
// holds the one before (the values they share would be copied), the writes are fewer than the
// changes, and the file ends with the last change. synchronize() writes at once even then.
TEST(ZKPropertyListWriter, AWriteDueDuringTheOneBeforeWaitsForItAndLosesNothing)
{
    TestDir t;
    const QString path = t.abs("values.plist");
    QVariantMap values{{QStringLiteral("bulk"), QByteArray(24 << 20, 'x')}};   // slow to encode
    int changes = 0;
    QList<bool> heldWhenTaken;
    // As a store does, the snapshot brings the values up to date first (a change to values the
    // writer still holds copies them all).
    ZKPropertyListWriter writer(path, 0, ZKPropertyList::Format::Binary, [&] {
        heldWhenTaken << !values.isDetached();
        values.insert(QStringLiteral("n"), changes);
        return QVariant(values);
    }, "test");

    QTimer change;
    change.setInterval(2);
    QObject::connect(&change, &QTimer::timeout, [&] {
        ++changes;
        writer.noteChange();
    });
    change.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes >= 60 && heldWhenTaken.size() >= 2; }, 20000));
    change.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !writer.hasUnsavedChanges(); }, 20000));
    EXPECT_FALSE(heldWhenTaken.contains(true));
    EXPECT_LT(heldWhenTaken.size(), changes);
    EXPECT_EQ(ZKPropertyList::readFile(path).toMap().value(QStringLiteral("n")).toInt(), changes);

    // Asked for at once while a write goes on.
    ++changes;
    writer.noteChange();
    const qsizetype taken = heldWhenTaken.size();
    ASSERT_TRUE(QTest::qWaitFor([&] { return heldWhenTaken.size() > taken; }, 20000));
    ++changes;
    writer.noteChange();
    EXPECT_TRUE(writer.synchronize());
    EXPECT_EQ(ZKPropertyList::readFile(path).toMap().value(QStringLiteral("n")).toInt(), changes);
}
