#include "ZKAtomicFile.h"
#include "ZKKeyedArchive.h"
#include "ZKPropertyList.h"
#include "TestDir.h"

#include <QDateTime>
#include <QTimeZone>
#include <QDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    if (::geteuid() != 0) {
        d.setMode(QStringLiteral("sub"), 0500);
        QString error;
        EXPECT_FALSE(ZKAtomicFile::write(p, "three", &error));
        EXPECT_FALSE(error.isEmpty());
        d.setMode(QStringLiteral("sub"), 0700);
        EXPECT_EQ(d.read(QStringLiteral("sub/file.plist")), QByteArray("two"));
    }
    EXPECT_EQ(QDir(d.abs(QStringLiteral("sub"))).entryList(QDir::Files), QStringList{"file.plist"});   // no temporaries left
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
