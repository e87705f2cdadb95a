// Put-back records of ".DS_Store" files: well-formed stores, a fuzz-style table of truncated,
// oversized, wrapping and garbage fixtures (no records, no crash, no read past the data), the
// location checks, and the cache that reads an unchanged store once.

#include "TestDir.h"
#include "ZKDSStoreParser.h"
#include "ZKTrashAttributesStore.h"

#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

namespace {

// Builds ".DS_Store" images byte by byte and checks what the parser makes of them. put32() and
// putUtf16() write the big-endian primitives, ustr() encodes a text value, and store() puts
// records behind a header, so a test can damage a good image at a known byte. Two tests feed
// images straight to parseDSStore() and a third checks how a raw value becomes a folder path. The
// last one goes through a real file, the parser and the shared attributes store, where each step
// relies on what the earlier writes and parses left behind.
void put32(QByteArray &d, quint32 v)
{
    d.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

// The length prefix counts UTF-16 code units, not bytes: "b/" becomes 00 00 00 02, then 00 62 00
// 2F.
void putUtf16(QByteArray &d, const QString &s)
{
    put32(d, quint32(s.size()));
    for (QChar c : s)
        d.append(char(c.unicode() >> 8)).append(char(c.unicode()));
}

struct Record {
    QString name;
    QByteArray code;   // 4 letters
    // The type tells the parser how long the value is, so one it does not know leaves it no way to
    // find the next record.
    QByteArray type;   // 4 letters
    QByteArray value;  // already encoded (after the type)
};

QByteArray ustr(const QString &s)
{
    QByteArray d;
    putUtf16(d, s);
    return d;
}

// A store with one block at `offset` holding the records.
QByteArray store(const QList<Record> &records, quint32 offset = 32, quint32 mode = 0, quint32 countOverride = 0)
{
    QByteArray d;
    put32(d, 1);
    d.append("Bud1");
    d.append(QByteArray(12, '\0'));
    put32(d, offset);   // offset word 0 at byte 20
    // The header ends at byte 24, so the offset must be at least 24 for the block to start where
    // the header says. The default of 32 gives 8 bytes of padding.
    while (quint32(d.size()) < offset)
        d.append('\0');
    put32(d, 0);
    put32(d, mode);
    // An override of 0 means the real number of records, so a count of 0 can only come from an
    // empty list.
    put32(d, countOverride ? countOverride : quint32(records.size()));
    for (const Record &r : records) {
        // With this bit set, each record has an extra 32-bit word before its name, which the
        // parser must step over.
        if (mode & 2)
            put32(d, 0);
        putUtf16(d, r.name);
        d.append(r.code).append(r.type).append(r.value);
    }
    return d;
}

} // namespace

TEST(ZKDSStoreParser, ReadsTheRecordsOfAWellFormedStore)
{
    // A blob is a 32-bit length followed by its bytes. The parser returns the bytes alone, so 00
    // 00 00 03 61 62 63 is expected back as "abc".
    QByteArray blob;
    put32(blob, 3);
    blob.append("abc");
    QByteArray longValue;
    // Stored as FF FF FF FB, which has to be read back as a signed number.
    put32(longValue, quint32(-5));
    const QByteArray data = store({
        {QStringLiteral("report.pdf"), "ptbL", "ustr", ustr(QStringLiteral("Users/me/Documents/"))},
        {QStringLiteral("report.pdf"), "Iloc", "blob", blob},
        {QStringLiteral("é.txt"), "ptbL", "ustr", ustr(QStringLiteral("Users/me/"))},
        {QStringLiteral("x"), "dilc", "bool", QByteArray(1, '\1')},
        {QStringLiteral("x"), "lg1S", "long", longValue},
    });
    // Mode 2 gets a one-record store of its own, so that pass ends at the continue, before the
    // checks on the five mixed records.
    for (quint32 mode : {0u, 2u}) {
        const QByteArray d = mode ? store({{QStringLiteral("a"), "ptbL", "ustr", ustr(QStringLiteral("b/"))}}, 32, 2) : data;
        const ZKDSStoreParser::Records r = ZKDSStoreParser::parseDSStore(d);
        if (mode) {
            EXPECT_EQ(r.value(QStringLiteral("a")).value(QStringLiteral("ptbL")).toString(), QStringLiteral("b/"));
            continue;
        }
        EXPECT_EQ(r.value(QStringLiteral("report.pdf")).value(QStringLiteral("ptbL")).toString(), QStringLiteral("Users/me/Documents/"));
        EXPECT_EQ(r.value(QStringLiteral("report.pdf")).value(QStringLiteral("Iloc")).toByteArray(), QByteArray("abc"));
        EXPECT_EQ(r.value(QStringLiteral("é.txt")).value(QStringLiteral("ptbL")).toString(), QStringLiteral("Users/me/"));
        EXPECT_EQ(r.value(QStringLiteral("x")).value(QStringLiteral("dilc")).toBool(), true);
        EXPECT_EQ(r.value(QStringLiteral("x")).value(QStringLiteral("lg1S")).toInt(), -5);
    }
}

TEST(ZKDSStoreParser, BadStoresGiveNoRecordsAndNeverReadPastTheirData)
{
    const Record good{QStringLiteral("item"), "ptbL", "ustr", ustr(QStringLiteral("home/u/"))};
    QByteArray hugeName;
    put32(hugeName, 0xFFFFFFFFu);   // name length that wraps 32-bit sums
    QByteArray hugeBlob;
    put32(hugeBlob, 0xFFFFFFF0u);
    QByteArray hugeUstr;
    // Doubled, this is 0x100000000, whose low 32 bits are 0: a size check done in 32 bits would
    // let it through.
    put32(hugeUstr, 0x80000000u);   // 2 × C wraps 32 bits
    QByteArray noOffsetWord = store({good});
    // Leaves bytes 20 and 21, half of the offset word.
    noOffsetWord.truncate(22);
    QByteArray zeroOffset = store({good});
    zeroOffset[20] = zeroOffset[21] = zeroOffset[22] = zeroOffset[23] = 0;
    QByteArray pastTheEnd = store({good});   // offset word far beyond the data
    pastTheEnd[20] = char(0xFF), pastTheEnd[21] = char(0xFF), pastTheEnd[22] = char(0xFF), pastTheEnd[23] = char(0xF0);
    QByteArray badMagic = store({good});
    badMagic[4] = 'X';
    QByteArray badVersion = store({good});
    // The version is big-endian, so byte 3 is its lowest byte and version 1 becomes 2.
    badVersion[3] = 2;
    QByteArray nameWraps = store({});
    // An empty store ends with its count word of 0. That is replaced by 1, so that the parser goes
    // on to the name length instead of stopping at an empty block.
    nameWraps.chop(4);
    put32(nameWraps, 1);
    nameWraps.append(hugeName);
    nameWraps.append(QByteArray(40, 'A'));

    struct Case {
        const char *what;
        QByteArray data;
        int records;   // names expected
    };
    // A bad record ends the walk but does not undo what was read before it. With the good record
    // first and a broken one second, 1 name is expected; with the unknown type first, the good
    // record behind it is not reached and 0 is expected.
    const QList<Case> cases = {
        {"empty", {}, 0},
        {"short", QByteArray("\0\0\0\1Bud1", 8), 0},
        {"wrong magic", badMagic, 0},
        {"wrong version", badVersion, 0},
        {"ends before the offset word", noOffsetWord, 0},
        {"offset word 0", zeroOffset, 0},
        {"block past the end", pastTheEnd, 0},
        {"name length wraps", nameWraps, 0},
        {"blob length past the end", store({good, {QStringLiteral("b"), "Iloc", "blob", hugeBlob}}), 1},
        {"ustr length wraps", store({good, {QStringLiteral("c"), "ptbL", "ustr", hugeUstr}}), 1},
        {"unknown type ends the block", store({{QStringLiteral("d"), "xxxx", "type", QByteArray(4, '\0')}, good}), 0},
        {"count far beyond the records", store({good}, 32, 0, 0xFFFFFFFFu), 1},
        {"garbage", QByteArray(4096, '\xAB'), 0},
    };
    for (const Case &c : cases) {
        const ZKDSStoreParser::Records r = ZKDSStoreParser::parseDSStore(c.data);
        EXPECT_EQ(r.size(), c.records) << c.what;
    }
    // Every truncation of a good store, and random bytes after a good header: no crash, and
    // never more than the store holds.
    const QByteArray full = store({good, {QStringLiteral("second"), "ptbL", "ustr", ustr(QStringLiteral("tmp/"))}});
    // The cut falls in turn inside the header, the block words, the lengths and the values. The
    // bound is 2 because the whole store holds two names.
    for (qsizetype n = 0; n <= full.size(); ++n)
        EXPECT_LE(ZKDSStoreParser::parseDSStore(full.left(n)).size(), 2) << n;
    // The fixed seed makes a failing round come back on the next run.
    QRandomGenerator rng(1234);
    for (int round = 0; round < 500; ++round) {
        // 36 bytes are the 32-byte header part and the block's first zero word, so the random
        // bytes start at the mode word and also supply the count and the records.
        QByteArray d = full.left(36);
        const int extra = rng.bounded(200);
        for (int i = 0; i < extra; ++i)
            d.append(char(rng.bounded(256)));
        ZKDSStoreParser::parseDSStore(d);
    }
}

TEST(ZKDSStoreParser, OnlyTextNamesAPlaceAndOnlyOnce)
{
    struct Case {
        QVariant value;
        QString expected;   // empty: no place
    };
    // An accepted place gains a leading slash if it lacks one and loses a closing slash if it has
    // one. A ".." part makes the whole value refused, not resolved. A QByteArray is refused too,
    // although QVariant could turn it into a string.
    const QList<Case> cases = {
        {QStringLiteral("Users/me/Documents/"), QStringLiteral("/Users/me/Documents")},
        {QStringLiteral("Users/me/Documents"), QStringLiteral("/Users/me/Documents")},   // its last letter stays
        {QStringLiteral("/abs/"), QStringLiteral("/abs")},
        {QString(), {}},
        {QStringLiteral("/"), {}},
        {QStringLiteral("a/../../etc/"), {}},
        {QStringLiteral(".."), {}},
        {QByteArray("Users/me/"), {}},   // a blob
        {42, {}},
        {true, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ZKDSStoreParser::putBackLocationFromValue(c.value), c.expected) << c.value.toString().toStdString();
}

TEST(ZKDSStoreParser, RecordsPlacesAndReadsAnUnchangedStoreOnce)
{
    TestDir t;
    t.dir("Trash/files");
    const QString folder = t.abs("Trash/files");
    // A failed ASSERT here leaves only the lambda, not the test. The file is closed when the
    // lambda ends, so the bytes are on disk before the next parse.
    auto write = [&](const QByteArray &data) {
        QFile f(folder + QStringLiteral("/.DS_Store"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    };
    write(store({{QStringLiteral("doc.txt"), "ptbL", "ustr", ustr(QStringLiteral("Volumes/Disk/Work/"))},
                 {QStringLiteral("../escape"), "ptbL", "ustr", ustr(QStringLiteral("tmp/"))},
                 {QStringLiteral("bad.txt"), "ptbL", "ustr", ustr(QStringLiteral("a/../b/"))}}));
    auto &s = ZKTrashAttributesStore::sharedInstance();
    const auto parser = ZKDSStoreParser::parser();
    parser->parse(folder);
    EXPECT_EQ(s.putBackLocation(folder + QStringLiteral("/doc.txt")), QStringLiteral("/Volumes/Disk/Work"));
    EXPECT_TRUE(s.putBackLocation(folder + QStringLiteral("/bad.txt")).isEmpty());
    // The record "../escape" would name this path, one level above the scanned folder; nothing may
    // be recorded for it.
    EXPECT_TRUE(s.putBackLocation(t.abs("Trash/escape")).isEmpty());
    EXPECT_FALSE(parser->shouldScanStore(folder + QStringLiteral("/.DS_Store")));
    parser->parse(folder);
    EXPECT_EQ(parser->readCount(), 1);
    // A changed store is read again.
    write(store({{QStringLiteral("doc.txt"), "ptbL", "ustr", ustr(QStringLiteral("Elsewhere/"))}, {QStringLiteral("pad"), "ptbL", "ustr", ustr(QStringLiteral("x/"))}}));
    // The new store is 120 bytes long and the first was 196, so the two differ in size even if
    // both writes get the same modification time.
    EXPECT_TRUE(parser->shouldScanStore(folder + QStringLiteral("/.DS_Store")));
    parser->parse(folder);
    EXPECT_EQ(parser->readCount(), 2);
    EXPECT_EQ(s.putBackLocation(folder + QStringLiteral("/doc.txt")), QStringLiteral("/Elsewhere"));
    // A store over the size limit is never read.
    QFile big(folder + QStringLiteral("/.DS_Store"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // One byte over the limit is the smallest size that must be refused. The file has changed
    // again, so only the limit keeps the read count at 2.
    ASSERT_TRUE(big.resize(ZKDSStoreParser::kMaxStoreSize + 1));
    big.close();
    parser->parse(folder);
    EXPECT_EQ(parser->readCount(), 2);
}
