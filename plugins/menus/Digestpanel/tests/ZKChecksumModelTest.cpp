// The checksum model: which items get rows and in what order, the error row, stopping and
// abandoning in the middle of a large file, and the comparison.

#include "DigestTestSupport.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKChecksumModel.h"
#include "ZKSystemSound.h"

#include <QColor>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

#include <gtest/gtest.h>

namespace {

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

ZKFileDescList descs(const QStringList &paths)
{
    ZKFileDescList out;
    for (const QString &p : paths)
        out << ZKFileDesc::descNoResolve(p);
    return out;
}

QString sparseFile(TestDir &t, const QString &name, qint64 size)
{
    const QString path = t.file(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadWrite));
    EXPECT_TRUE(f.resize(size));
    return path;
}

// Whether this process holds the file open (a worker is reading it).
bool isOpenHere(const QString &path)
{
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::Dirs))
        if (QFile::symLinkTarget(fds.filePath(fd)) == path)
            return true;
    return false;
}

QColor colorOf(const QVariant &row) { return row.toMap().value(QStringLiteral("ZKMatched")).value<QColor>(); }

} // namespace

// Rows come in item order, a link's row digests its target text (also when the target is
// missing), and folders and FIFOs have none (a FIFO is never opened: opening one would block).
TEST(ZKChecksumModel, RowsInItemOrderForFilesAndLinksOnly)
{
    TestDir t;
    QStringList paths;
    for (int i = 0; i < 12; ++i)
        paths << t.file(QStringLiteral("f%1").arg(i), QByteArray::number(i).repeated(i * 1000));
    paths.insert(3, t.dir(QStringLiteral("folder")));
    paths.insert(5, t.link(QStringLiteral("link"), QStringLiteral("f1")));
    paths.insert(7, t.link(QStringLiteral("dangling"), QStringLiteral("no/such/target")));
    const QString fifo = t.abs(QStringLiteral("fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    paths.insert(9, fifo);

    const QVariantList rows = digestRows(ZKDigester::SHA2, 256, descs(paths));
    QStringList names, expected;
    for (int i = 0; i < 12; ++i) {
        names << QStringLiteral("f%1").arg(i);
        expected << sha256(QByteArray::number(i).repeated(i * 1000));
    }
    names.insert(4, QStringLiteral("link"));
    expected.insert(4, sha256("f1"));
    names.insert(6, QStringLiteral("dangling"));
    expected.insert(6, sha256("no/such/target"));
    EXPECT_EQ(column(rows, "ZKName"), names);
    EXPECT_EQ(column(rows, "ZKChecksum"), expected);
    EXPECT_EQ(digestRows(ZKDigester::MD5, 0, {}), QVariantList());
    EXPECT_EQ(digestRows(ZKDigester::MD5, 0, descs({t.abs(QStringLiteral("folder"))})), QVariantList());
}

// A file the user may not read has a row that says so: it has no digest, so it never matches and
// Copy leaves it out; the rows around it are digested.
TEST(ZKChecksumModel, UnreadableFileHasAnErrorRow)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    const QString secret = t.file(QStringLiteral("secret"), "secret");
    const QString b = t.file(QStringLiteral("b"), "b");
    t.setMode(QStringLiteral("secret"), 0);
    ::chmod(QFile::encodeName(t.path()).constData(), 0755);
    ::chmod(QFile::encodeName(a).constData(), 0644);
    ::chmod(QFile::encodeName(b).constData(), 0644);
    runAsUnprivileged([&] {
        std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::SHA2, 256, descs({a, secret, b})));
        model->setComparisonChecksum(QString());
        waitForRows(model.get());
        const QVariantList rows = model->checksumDictionaries();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(column(rows, "ZKName"), (QStringList{QStringLiteral("a"), QStringLiteral("secret"), QStringLiteral("b")}));
        EXPECT_EQ(column(rows, "ZKChecksum"), (QStringList{sha256("a"), QString(), sha256("b")}));
        EXPECT_EQ(column(rows, "ZKError"), (QStringList{QString(), QStringLiteral("Permission denied"), QString()}));
        EXPECT_FALSE(model->processing());
    });
}

// stopProcessing lets the file being read finish and starts no other; closing (abandon) drops it
// between two reads. Both deliver and end processing.
TEST(ZKChecksumModel, StopFinishesTheFileInProgressAbandonDropsIt)
{
    TestDir t;
    const QString big = sparseFile(t, QStringLiteral("big.img"), qint64(1) << 30);
    const QString after = t.file(QStringLiteral("after"), "after");
    for (const bool abandon : {false, true}) {
        SCOPED_TRACE(abandon ? "abandon" : "stop");
        // One worker would take "after" at once beside the big file: give it the big file alone
        // first, then "after" behind it only when there is a single worker.
        std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::SHA2, 512, descs({big})));
        QSignalSpy delivered(model.get(), &ZKChecksumModel::checksumDictionariesChanged);
        while (!isOpenHere(big) && delivered.isEmpty())
            QTest::qWait(1);
        ASSERT_TRUE(delivered.isEmpty()) << "the file was read before the test saw it open";
        if (abandon)
            model->abandonProcessing();
        else
            model->stopProcessing();
        EXPECT_FALSE(model->processing());
        ASSERT_TRUE(delivered.wait(100000));
        const QVariantList rows = model->checksumDictionaries();
        if (abandon) {
            EXPECT_TRUE(rows.isEmpty());
        } else {
            ASSERT_EQ(rows.size(), 1);
            EXPECT_EQ(column(rows, "ZKChecksum").first(), toolDigest(QStringLiteral("sha512sum"), big));
        }
    }
    // Stopped while the first of two files is read by the only worker: the second never starts.
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::MD5, 0, descs({big, after})));
    if (ZKChecksumModel::workerCount(descs({big, after})) == 1) {
        QSignalSpy delivered(model.get(), &ZKChecksumModel::checksumDictionariesChanged);
        while (!isOpenHere(big) && delivered.isEmpty())
            QTest::qWait(1);
        model->stopProcessing();
        ASSERT_TRUE(delivered.wait(100000));
        EXPECT_EQ(column(model->checksumDictionaries(), "ZKName"), QStringList{QStringLiteral("big.img")});
    }
}

// The comparison runs once, 0.5 s after the last edit (the test fires the timer), ignores case,
// not blanks, colours the matching row green and plays the sound once.
TEST(ZKChecksumModel, ComparisonAfterTheLastEdit)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "alpha");
    const QString b = t.file(QStringLiteral("b"), "beta");
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::SHA2, 256, descs({a, b})));
    waitForRows(model.get());
    ASSERT_EQ(model->checksumDictionaries().size(), 2);
    const QColor plain = colorOf(model->checksumDictionaries()[0]);
    const QColor green = QColor::fromRgbF(0.3f, 0.8f, 0.3f, 1.0f);
    ASSERT_NE(plain, green);

    int sounds = 0;
    ZKSystemSound::sharedInstance().setPlayer([&](ZKSystemSound::Sound s) { sounds += s == ZKSystemSound::Complete; });
    struct Case {
        QString text;
        bool aMatches;
    } cases[] = {
        {sha256("alpha"), true},
        {sha256("alpha").toUpper(), true},
        {sha256("alpha") + QLatin1Char('\n'), false},
        {QLatin1Char(' ') + sha256("alpha"), false},
        {sha256("alpha").left(63), false},
        {QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        sounds = 0;
        QSignalSpy changes(model.get(), &ZKChecksumModel::checksumDictionariesChanged);
        // Typed a character at a time: nothing is compared until the timer fires.
        model->setComparisonChecksum(QStringLiteral("x"));
        model->setComparisonChecksum(c.text);
        EXPECT_TRUE(model->comparisonTimer()->isActive());
        EXPECT_EQ(model->comparisonTimer()->interval(), ZKChecksumModel::kComparisonDelayMs);
        EXPECT_TRUE(changes.isEmpty());
        model->comparisonTimer()->start(0);
        ASSERT_TRUE(changes.wait(10000));
        QCoreApplication::processEvents();
        EXPECT_EQ(changes.size(), 1);
        const QVariantList rows = model->checksumDictionaries();
        EXPECT_EQ(colorOf(rows[0]), c.aMatches ? green : plain);
        EXPECT_EQ(colorOf(rows[1]), plain);
        EXPECT_EQ(sounds, c.aMatches ? 1 : 0);
    }
    ZKSystemSound::sharedInstance().setPlayer({});
}

// A worker that fails ends the computation as a stop would: the rows done are delivered, none for
// the item that failed, and processing ends, so the sheet is not left busy.
TEST(ZKChecksumModel, AFailingWorkerDeliversTheRowsDoneAndEndsProcessing)
{
    TestDir t;
    const QString a = t.file(QStringLiteral("a"), "a");
    const QString bad = t.file(QStringLiteral("bad"), "bad");
    const QString c = t.file(QStringLiteral("c"), "c");
    const QByteArray badPath = QFile::encodeName(bad);
    ZKChecksumModel::setItemDigester([badPath](const QByteArray &path, ZKDigester::Type type, int length,
                                               const std::atomic<bool> *abandon, char *buffer, size_t size) {
        if (path == badPath)
            throw std::runtime_error("the disk went away");
        return ZKDigester::digestPath(path, type, length, abandon, buffer, size);
    });
    std::unique_ptr<ZKChecksumModel> model(ZKChecksumModel::checksumType(ZKDigester::MD5, 0, descs({a, bad, c})));
    ZKChecksumModel::setItemDigester({});
    QSignalSpy delivered(model.get(), &ZKChecksumModel::checksumDictionariesChanged);
    ASSERT_TRUE(delivered.wait(10000)) << "nothing delivered";
    EXPECT_FALSE(model->processing());
    const QStringList names = column(model->checksumDictionaries(), "ZKName");
    EXPECT_FALSE(names.contains(QStringLiteral("bad")));
    EXPECT_TRUE(names.isEmpty() || names.first() == QStringLiteral("a")) << names.join(QLatin1Char(',')).toStdString();
}
