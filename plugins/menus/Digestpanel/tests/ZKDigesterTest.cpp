// Digests against the standard tools and the published test suites.

#include "DigestTestSupport.h"
#include "TestDir.h"
#include "ZKDigester.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Checks ZKDigester against values from outside it: published test vectors, the CRC in gzip's
// output and the digests printed by the coreutils commands. Short inputs go straight through a
// digester, which is constructed, updated and then asked for its hex digest; files go through
// digestRows, so reading them is covered as well. A test that needs a command is skipped where
// that command is not installed.
QByteArray digestOf(ZKDigester::Type type, int length, const QByteArray &data)
{
    ZKDigester d(type, length);
    d.update(data.constData(), size_t(data.size()));
    return d.hexDigest();
}

// The input is a C string, so it stops at the first NUL; hex is in lower case, as hexDigest
// returns it.
struct Vector {
    ZKDigester::Type type;
    const char *input;
    const char *hex;
};

} // namespace

// RFC 1319 (MD2) and RFC 1320 (MD4), appendix A.5 each.
TEST(ZKDigester, MD2AndMD4OnTheirRFCTestSuites)
{
    // 80 digits: five whole 16-byte blocks for MD2, and one 64-byte block plus 16 bytes for MD4,
    // so both go past a single block.
    const char *digits = "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
    const Vector vectors[] = {
        {ZKDigester::MD2, "", "8350e5a3e24c153df2275c9f80692773"},
        {ZKDigester::MD2, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
        {ZKDigester::MD2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
        {ZKDigester::MD2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
        {ZKDigester::MD2, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
        {ZKDigester::MD2, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "da33def2a42df13975352846c30338cd"},
        {ZKDigester::MD2, digits, "d5976f79d83d3a0dc9806c3c66f3efd8"},
        {ZKDigester::MD4, "", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {ZKDigester::MD4, "a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {ZKDigester::MD4, "abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {ZKDigester::MD4, "message digest", "d9130a8164549fe818874806e1c7014b"},
        {ZKDigester::MD4, "abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {ZKDigester::MD4, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {ZKDigester::MD4, digits, "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const Vector &v : vectors)
        EXPECT_EQ(digestOf(v.type, 0, v.input), QByteArray(v.hex)) << ZKDigester::name(v.type, 0).toStdString() << " of \"" << v.input << '"';
    // In pieces as in one: the state carries across updates.
    ZKDigester pieces(ZKDigester::MD2, 0);
    // 80 updates of one byte each: every 16-byte block has to be gathered from 16 calls, and the
    // result must equal the vector above.
    for (char c : QByteArray(digits))
        pieces.update(&c, 1);
    EXPECT_EQ(pieces.hexDigest(), QByteArray("d5976f79d83d3a0dc9806c3c66f3efd8"));
}

// The CRC that gzip stores in its trailer (little-endian, before the size).
TEST(ZKDigester, CRC32IsTheOneInGzipsTrailer)
{
    if (QStandardPaths::findExecutable(QStringLiteral("gzip")).isEmpty())
        GTEST_SKIP() << "gzip is not installed";
    TestDir t;
    // 3145745 bytes: the odd 17 keeps the size off any round buffer boundary, so the end of the
    // file is a partial block.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // A repeatable pattern that varies from byte to byte: i = 1 gives 7919 >> 3 = 989, stored as
    // 0xdd, and i = 2 gives 1979, stored as 0xbb.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char((i * 7919) >> 3);
    for (const QByteArray &content : {QByteArray(), QByteArray("a"), QByteArray("The quick brown fox\n"), big}) {
        const QString path = t.file(QStringLiteral("f"), content);
        QProcess gzip;
        gzip.setStandardInputFile(path);
        gzip.start(QStringLiteral("gzip"), {QStringLiteral("-c")});
        ASSERT_TRUE(gzip.waitForFinished(60000));
        const QByteArray out = gzip.readAllStandardOutput();
        // The trailer is addressed from the end, so a shorter output would be read before its
        // start.
        ASSERT_GE(out.size(), 8);
        const auto *b = reinterpret_cast<const uchar *>(out.constData() + out.size() - 8);
        // For "a" the bytes 43 be b7 e8 become e8b7be43. The top byte is widened to quint32 first,
        // since shifting an int of 0x80 or more by 24 would overflow. number() drops leading
        // zeros, so the padding turns the empty file's "0" into "00000000".
        const QByteArray trailer = QByteArray::number(quint32(b[0] | b[1] << 8 | b[2] << 16 | quint32(b[3]) << 24), 16).rightJustified(8, '0');
        const QVariantList rows = digestRows(ZKDigester::CRC32, 0, {ZKFileDesc::descNoResolve(path)});
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].toMap().value(QStringLiteral("ZKChecksum")).toString(), QString::fromLatin1(trailer)) << content.size() << " bytes";
    }
}

TEST(ZKDigester, NamesAndLengths)
{
    struct Case {
        ZKDigester::Type type;
        int length;
        const char *name;
        // Hex digits, one for each four bits: 224 / 4 = 56.
        int hex;
    } cases[] = {
        {ZKDigester::MD2, 0, "MD2", 32},         {ZKDigester::MD4, 0, "MD4", 32},
        {ZKDigester::MD5, 0, "MD5", 32},         {ZKDigester::SHA1, 0, "SHA1", 40},
        {ZKDigester::SHA2, 224, "SHA2 (224)", 56}, {ZKDigester::SHA2, 256, "SHA2 (256)", 64},
        {ZKDigester::SHA2, 384, "SHA2 (384)", 96}, {ZKDigester::SHA2, 512, "SHA2 (512)", 128},
        {ZKDigester::BLAKE2b, 512, "BLAKE2b (512)", 128}, {ZKDigester::CRC32, 0, "CRC32", 8},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ZKDigester::name(c.type, c.length), QString::fromLatin1(c.name));
        EXPECT_EQ(ZKDigester::hexLength(c.type, c.length), c.hex) << c.name;
        // Digests real data, so that the announced length and the length produced cannot drift
        // apart.
        EXPECT_EQ(digestOf(c.type, c.length, "x").size(), c.hex) << c.name;
    }
    // SHA2 has no default size, and a type of fixed size takes 0 alone; either mistake throws in
    // the constructor.
    EXPECT_THROW(ZKDigester(ZKDigester::SHA2, 0), std::invalid_argument);
    EXPECT_THROW(ZKDigester(ZKDigester::MD5, 256), std::invalid_argument);
}

// Rows equal to what coreutils prints, one tool per case: an empty file, a 1 GiB sparse file, a
// name with blanks and a line feed, and a name that is not UTF-8.
struct ToolCase {
    // Also the suffix of the test's name, so it must be unique and hold only letters, digits or
    // underscores.
    const char *tool;
    ZKDigester::Type type;
    int length;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in ToolCase's namespace;
// without it a failure would print the parameter as raw bytes.
void PrintTo(const ToolCase &c, std::ostream *os) { *os << c.tool; }

class DigestsEqualTheTools : public ::testing::TestWithParam<ToolCase> {};

TEST_P(DigestsEqualTheTools, OnEmptySparseAndOddlyNamedFiles)
{
    const ToolCase c = GetParam();
    const QString tool = QStandardPaths::findExecutable(QString::fromLatin1(c.tool));
    if (tool.isEmpty())
        GTEST_SKIP() << c.tool << " is not installed";
    TestDir t;
    const QString empty = t.file(QStringLiteral("empty"));
    const QString odd = t.file(QStringLiteral("a name\nwith a line feed"), "some contents\n");
    const QString sparse = t.file(QStringLiteral("sparse.img"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(qint64(1) << 30));
        // The text starts at 536870915, three bytes off a power of two, with a hole on either
        // side. A file of zeros alone would not show data read in the wrong order.
        ASSERT_TRUE(f.seek((qint64(1) << 29) + 3));
        f.write("in the middle");
    }
    // A name that is not UTF-8, made byte for byte; the tool reads the same contents from a copy.
    const QByteArray latin1 = QFile::encodeName(t.path()) + "/caf\xe9";
    {
        // O_EXCL makes the open fail if the name is already there. The name ends in a lone 0xe9,
        // which starts a UTF-8 sequence that never finishes.
        const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "not UTF-8\n", 10), 10);
        ::close(fd);
    }
    const QString latin1Copy = t.file(QStringLiteral("copy"), "not UTF-8\n");
    const ZKFileDescList descs{ZKFileDesc::descNoResolve(empty), ZKFileDesc::descNoResolve(sparse),
                               ZKFileDesc::descNoResolve(odd), ZKFileDesc::descNoResolve(latin1)};
    const QVariantList rows = digestRows(c.type, c.length, descs);
    ASSERT_EQ(rows.size(), 4);
    // Same order as descs: empty, sparse, odd, then the copy standing in for the last name. The
    // digest depends on the contents alone, so the copy's is the right one.
    const QStringList expected{toolDigest(tool, empty), toolDigest(tool, sparse), toolDigest(tool, odd),
                               toolDigest(tool, latin1Copy)};
    EXPECT_EQ(column(rows, "ZKChecksum"), expected);
    // The last two names cannot be compared as plain text, so the row must show what the item's
    // own displayName gives.
    EXPECT_EQ(column(rows, "ZKName"), (QStringList{QStringLiteral("empty"), QStringLiteral("sparse.img"),
                                                   descs[2]->displayName(), descs[3]->displayName()}));
}

// The lengths match what each command prints by default; b2sum's is 512 bits. The final lambda
// names each test after its command.
INSTANTIATE_TEST_SUITE_P(Tools, DigestsEqualTheTools,
                         ::testing::Values(ToolCase{"md5sum", ZKDigester::MD5, 0}, ToolCase{"sha1sum", ZKDigester::SHA1, 0},
                                           ToolCase{"sha224sum", ZKDigester::SHA2, 224},
                                           ToolCase{"sha256sum", ZKDigester::SHA2, 256},
                                           ToolCase{"sha384sum", ZKDigester::SHA2, 384},
                                           ToolCase{"sha512sum", ZKDigester::SHA2, 512},
                                           ToolCase{"b2sum", ZKDigester::BLAKE2b, 512}),
                         [](const auto &info) { return std::string(info.param.tool); });
