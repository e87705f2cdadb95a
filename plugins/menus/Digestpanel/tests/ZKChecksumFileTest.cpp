// Checksum files as sha256sum writes them, compared with the sheet's rows.

#include "DigestTestSupport.h"
#include "TestDir.h"
#include "ZKChecksumFile.h"

#include <QColor>
#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Runs sha256sum over the names in the folder; its output.
QByteArray sha256sums(const QString &folder, const QStringList &names, const QStringList &options = {})
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral("sha256sum"), options + names);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.readAllStandardOutput();
}

QStringList statuses(const QVariantList &rows) { return column(rows, "ZKStatus"); }

} // namespace

TEST(ZKChecksumFile, ReadsTheLineFormsAndSkipsTheRest)
{
    const QByteArray hex(64, 'a');
    const QByteArray contents = "# a comment\n" + hex + "  plain name\n" + hex.toUpper() + " *binary name\r\n"
        + "\\" + hex + "  line\\nfeed and \\\\ back\n" + "SHA256 (tagged (name)) = " + hex + "\n"
        + "\\SHA256 (tagged\\nescaped) = " + hex + "\n" + hex + " no second blank\n" + "\\" + hex
        + "  bad \\q escape\n" + "zz  not hex\n" + "\n" + hex + "  \n";
    const QList<ZKChecksumFile::Entry> entries = ZKChecksumFile::parse(contents);
    QList<QByteArray> names;
    for (const auto &e : entries) {
        names << e.name;
        EXPECT_EQ(e.hex, hex);
    }
    EXPECT_EQ(names, (QList<QByteArray>{"plain name", "binary name", "line\nfeed and \\ back", "tagged (name)", "tagged\nescaped"}));
}

TEST(ZKChecksumFile, RefusesBinaryAndHugeFiles)
{
    TestDir t;
    QString error;
    EXPECT_TRUE(ZKChecksumFile::read(t.file(QStringLiteral("bin"), QByteArray("abc  x\n\0\1\2", 10)), &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    const QString huge = t.file(QStringLiteral("huge"));
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(ZKChecksumFile::kMaximumSize + 1));
    }
    error.clear();
    EXPECT_TRUE(ZKChecksumFile::read(huge, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // A FIFO is refused, not opened (opening it would wait for a writer).
    const QString fifo = t.abs(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    error.clear();
    EXPECT_TRUE(ZKChecksumFile::read(fifo, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    error = QStringLiteral("stale");
    EXPECT_EQ(ZKChecksumFile::read(t.file(QStringLiteral("ok"), QByteArray(8, 'f') + "  x\r\n"), &error).size(), 1);
    EXPECT_TRUE(error.isEmpty());
}

// SHA256SUMS made by sha256sum, plain and --tag, each with one line altered: the listed rows
// with equal digests are green, the altered one red; a row the file does not list stays plain.
TEST(ZKChecksumFile, ComparesTheRowsWithSha256sumsFiles)
{
    if (QStandardPaths::findExecutable(QStringLiteral("sha256sum")).isEmpty())
        GTEST_SKIP() << "sha256sum is not installed";
    TestDir t;
    const QStringList names{QStringLiteral("one.iso"), QStringLiteral("two words"), QStringLiteral("line\nfeed"),
                            QStringLiteral("unlisted")};
    ZKFileDescList descs;
    for (const QString &n : names)
        descs << ZKFileDesc::descNoResolve(t.file(QStringLiteral("dl/") + n, n.toUtf8()));
    t.dir(QStringLiteral("elsewhere"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(t.abs(QStringLiteral("elsewhere/fifo"))).constData(), 0600), 0);
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::SHA2, 256, descs));
    waitForRows(model.get());
    const QColor green = QColor::fromRgbF(0.3f, 0.8f, 0.3f, 1.0f);

    for (const QStringList &options : {QStringList(), QStringList{QStringLiteral("--tag")}}) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        QByteArray sums = sha256sums(t.abs(QStringLiteral("dl")), names.mid(0, 3), options);
        const QByteArray twoDigest = column(model->checksumDictionaries(), "ZKChecksum")[1].toLatin1();
        ASSERT_TRUE(sums.contains(twoDigest));
        sums.replace(twoDigest, QByteArray(64, '0'));
        // The list lies beside the folder of the files here, so its names go through "dl/".
        QByteArray listed;
        for (const QByteArray &line : sums.split('\n'))
            if (!line.isEmpty())
                listed += (options.isEmpty() ? QByteArray(line).replace("  ", "  dl/") : QByteArray(line).replace(" (", " (dl/")) + "\r\n";
        // A name outside the items is never opened: a FIFO there would hold the reader for good.
        listed += QByteArray(64, 'a') + "  elsewhere/fifo\n";
        const QString file = t.file(QStringLiteral("SHA256SUMS") + options.join(QString()), listed);
        QSignalSpy read(model.get(), &ZKChecksumModel::checksumFileRead);
        model->compareWithChecksumFile(file);
        ASSERT_TRUE(read.wait(10000));
        EXPECT_EQ(read.first().at(0).toString(), QString());
        EXPECT_EQ(read.first().at(1).toInt(), 3);
        const QVariantList rows = model->checksumDictionaries();
        EXPECT_EQ(statuses(rows), (QStringList{QStringLiteral("matches"), QStringLiteral("does not match"),
                                               QStringLiteral("matches"), QString()}));
        EXPECT_EQ(rows[0].toMap().value(QStringLiteral("ZKMatched")).value<QColor>(), green);
        EXPECT_NE(rows[1].toMap().value(QStringLiteral("ZKMatched")).value<QColor>(), green);
    }
}

// A list of another digest's length matches nothing and says which digest it seems to hold.
TEST(ZKChecksumFile, OtherLengthsNameTheDigestTheySuggest)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::SHA2, 256, {ZKFileDesc::descNoResolve(a)}));
    waitForRows(model.get());
    const QString md5s = t.file(QStringLiteral("MD5SUMS"), "0cc175b9c0f1b6a831c399e269772661  a\n");
    QSignalSpy read(model.get(), &ZKChecksumModel::checksumFileRead);
    model->compareWithChecksumFile(md5s);
    ASSERT_TRUE(read.wait(10000));
    EXPECT_TRUE(read.first().at(0).toString().contains(QStringLiteral("MD5"))) << read.first().at(0).toString().toStdString();
    EXPECT_EQ(statuses(model->checksumDictionaries()), QStringList{QString()});
}
