// Where the desktop remembers its icons: one file per folder in the settings folder (never in the
// folder itself), one write per burst of changes and none lost at quit, positions that follow the
// primary screen's right edge, items found again by node or by name, files that belong to another
// folder or cannot be read, the clean-up of dead entries, the screens' filters after a restart.

#include "LogCapture.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKPersistentDictionary.h"
#include "ZKPoint.h"
#include "ZKPropertyList.h"
#include "ZKPropertyListValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {
// The first screen's frame, whose right edge at 1440 matches the menu bar corner that makeMgr()
// sets. Positions are stored under a key made from the frame, so a lookup with another frame does
// not hit the same entry.
const QRectF kFrame(0, 0, 1440, 900);

// Tests call this again after a rename or a replacement instead of reusing the earlier descriptor,
// so the lookup starts from the file now at that path.
ZKFileDescPtr fileDesc(const QString &path)
{
    return ZKFileDesc::descNoResolve(path.toUtf8());
}

// Hidden files count too, so a stray dot file fails the size checks. A folder that does not exist
// yet gives an empty list, not an error.
QStringList attributeFiles(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}
}

class DirectoryAttributes : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir.dir(QStringLiteral("Desktop"));
        settings = dir.abs(QStringLiteral("settings/Desktop"));
    }
    // Each call builds a new manager on the same settings path, which is how the tests imitate a
    // restart. The corner is set before any position is stored or read because positions are
    // measured from it. In "mgr = makeMgr()" the new manager is built first and the old one
    // destroyed afterwards, so changes the new one must see have to be on disk already.
    std::unique_ptr<ZKDirectoryAttributesMgr> makeMgr()
    {
        auto mgr = std::make_unique<ZKDirectoryAttributesMgr>(settings);
        mgr->setMenuBarTopRight(QPointF(1440, 0));
        return mgr;
    }
    TestDir dir;
    QString settings;
};

TEST_F(DirectoryAttributes, TenMovesInHalfASecondWriteOneFileOutsideTheFolder)
{
    const ZKFileDescPtr notes = fileDesc(dir.file(QStringLiteral("Desktop/notes.txt"), "x"));
    auto mgr = makeMgr();
    // The loop does not return to the event loop, so no delayed save can start between the moves.
    // The last x is 100 + 9 = 109, the value read back at the end.
    for (int i = 0; i < 10; ++i)
        mgr->setIconCenterPoint(QPointF(100 + i, 200), notes, kFrame);
    ZKPersistentDictionary *file = mgr->attributesForDirectory(notes->parentDesc())->persistentDictionary();
    EXPECT_EQ(file->saveCount(), 0);
    QElapsedTimer waited;
    waited.start();
    // qWait() runs the event loop that a delayed save needs. The loop ends at the first save or
    // gives up after 5 seconds.
    while (file->saveCount() == 0 && waited.elapsed() < 5000)
        QTest::qWait(20);
    // One more full save delay, plus a margin, gives a wrongly scheduled second write time to
    // happen before the count is checked.
    QTest::qWait(ZKPersistentDictionary::kSaveDelayMs + 100);
    EXPECT_EQ(file->saveCount(), 1);
    EXPECT_EQ(QDir(dir.abs(QStringLiteral("Desktop"))).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("notes.txt")});
    ASSERT_EQ(attributeFiles(settings).size(), 1);
    EXPECT_TRUE(attributeFiles(settings).first().startsWith(QLatin1String("Directory_DA_")));
    mgr = makeMgr();
    EXPECT_EQ(mgr->iconCenterPointForDesc(notes, kFrame), QPointF(109, 200));
}

TEST_F(DirectoryAttributes, APendingChangeIsWrittenWhenTheApplicationQuits)
{
    const ZKFileDescPtr notes = fileDesc(dir.file(QStringLiteral("Desktop/notes.txt"), "x"));
    auto mgr = makeMgr();
    mgr->setIconCenterPoint(QPointF(100, 200), notes, kFrame);
    // Shows that the change is still only in memory; without this the file found below could have
    // been written before the quit signal.
    ASSERT_TRUE(attributeFiles(settings).isEmpty());
    // What QCoreApplication::exec() sends on its way out.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection));
    EXPECT_EQ(attributeFiles(settings).size(), 1);
    // The first manager is still alive here, so the file cannot owe its content to that manager's
    // destruction.
    auto reread = std::make_unique<ZKDirectoryAttributesMgr>(settings);
    reread->setMenuBarTopRight(QPointF(1440, 0));
    EXPECT_EQ(reread->iconCenterPointForDesc(notes, kFrame), QPointF(100, 200));
}

TEST_F(DirectoryAttributes, PositionsFollowThePrimaryScreensRightEdge)
{
    const ZKFileDescPtr notes = fileDesc(dir.file(QStringLiteral("Desktop/notes.txt"), "x"));
    auto mgr = makeMgr();
    // With the corner at 1440 this icon lies 40 to the left of the right edge. Once the corner
    // moves to 1920 the same distance gives 1920 - 40 = 1880, with y unchanged.
    mgr->setIconCenterPoint(QPointF(1400, 50), notes, kFrame);
    mgr->setMenuBarTopRight(QPointF(1920, 0));
    bool guessed = false;
    // Asked for the wider screen's frame: a guess from the other frame, 480 to the right.
    EXPECT_EQ(mgr->iconCenterPointForDesc(notes, QRectF(0, 0, 1920, 1080), &guessed), QPointF(1880, 50));
    EXPECT_TRUE(guessed);
    // This frame has its own stored entry, so the answer is no guess although the point has
    // shifted. The flag was true from the lookup before, so the call has to set it back to false
    // itself.
    EXPECT_EQ(mgr->iconCenterPointForDesc(notes, kFrame, &guessed), QPointF(1880, 50));
    EXPECT_FALSE(guessed);
}

TEST_F(DirectoryAttributes, ItemsAreFoundByNodeAfterARenameAndByNameAfterAReplacement)
{
    const QString path = dir.file(QStringLiteral("Desktop/notes.txt"), "x");
    dir.dir(QStringLiteral("Desktop/Folder"));
    auto mgr = makeMgr();
    mgr->setIconCenterPoint(QPointF(10, 20), fileDesc(path), kFrame);
    mgr->setIconCenterPoint(QPointF(30, 40), fileDesc(dir.abs(QStringLiteral("Desktop/Folder"))), kFrame);
    // Renamed: the same node.
    ASSERT_TRUE(QFile::rename(path, dir.abs(QStringLiteral("Desktop/memo.txt"))));
    EXPECT_EQ(mgr->iconCenterPointForDesc(fileDesc(dir.abs(QStringLiteral("Desktop/memo.txt"))), kFrame), QPointF(10, 20));
    // A file saved anew under the old name (another node): found by its name, given its own copy.
    ASSERT_TRUE(QFile::rename(dir.abs(QStringLiteral("Desktop/memo.txt")), dir.abs(QStringLiteral("Desktop/keep.txt"))));
    // keep.txt still holds the old node while this file is created, so the new notes.txt is bound
    // to get a different one.
    const QString again = dir.file(QStringLiteral("Desktop/notes.txt"), "y");
    dir.file(QStringLiteral("Desktop/spare"), "z");   // keeps the old node number from coming back
    // With the old file gone, the remembered name is the only link left between the new file and
    // the old position.
    ASSERT_TRUE(QFile::remove(dir.abs(QStringLiteral("Desktop/keep.txt"))));
    const ZKFileDescPtr replaced = fileDesc(again);
    EXPECT_EQ(mgr->iconCenterPointForDesc(replaced, kFrame), QPointF(10, 20));
    mgr->setIconCenterPoint(QPointF(50, 60), replaced, kFrame);
    EXPECT_EQ(mgr->iconCenterPointForDesc(replaced, kFrame), QPointF(50, 60));
    // A folder has no guess entry: a new folder under its name does not inherit its place.
    const QVariantMap guesses = mgr->attributesForDirectory(replaced->parentDesc())->persistentDictionary()->objectForKey(QStringLiteral("guessMap")).toMap();
    // Keys in guessMap are "name:" followed by the file name.
    EXPECT_TRUE(guesses.contains(QStringLiteral("name:notes.txt")));
    EXPECT_FALSE(guesses.contains(QStringLiteral("name:Folder")));
}

TEST_F(DirectoryAttributes, FoldersNeverShareAFileAndAnotherFoldersFileStartsAfresh)
{
    const ZKFileDescPtr a = fileDesc(dir.file(QStringLiteral("Desktop/a.txt"), "x"));
    const ZKFileDescPtr b = fileDesc(dir.file(QStringLiteral("Other/a.txt"), "x"));
    auto mgr = makeMgr();
    // Both files are called a.txt on purpose: if the folders shared storage, the second position
    // would replace the first or be found by name in its place.
    mgr->setIconCenterPoint(QPointF(10, 20), a, kFrame);
    mgr->setIconCenterPoint(QPointF(30, 40), b, kFrame);
    mgr->flush();
    const QStringList files = attributeFiles(settings);
    ASSERT_EQ(files.size(), 2);
    // Desktop's file put where Other's belongs: read as no file of Other's, and replaced by its next save.
    const QString desktopFile = settings + QLatin1Char('/') + ZKDirectoryAttributes::fileNameForDirectory(a->parentDesc());
    const QString otherFile = settings + QLatin1Char('/') + ZKDirectoryAttributes::fileNameForDirectory(b->parentDesc());
    // QFile::copy() does not overwrite an existing file, so the target has to go first.
    ASSERT_TRUE(QFile::remove(otherFile));
    ASSERT_TRUE(QFile::copy(desktopFile, otherFile));
    mgr = makeMgr();
    // If the copied file were accepted, its entry for the name a.txt would give (10, 20) here.
    EXPECT_EQ(mgr->iconCenterPointForDesc(b, kFrame), ZKInvalidPoint);
    EXPECT_EQ(mgr->iconCenterPointForDesc(a, kFrame), QPointF(10, 20));
}

TEST_F(DirectoryAttributes, UnusableFilesAreSetAsideAndTheFolderStartsEmpty)
{
    const ZKFileDescPtr a = fileDesc(dir.file(QStringLiteral("Desktop/a.txt"), "x"));
    const QString file = settings + QLatin1Char('/') + ZKDirectoryAttributes::fileNameForDirectory(a->parentDesc());
    // Each case writes one unusable file at the folder's own path; the name is printed when a
    // check fails.
    struct Case {
        const char *what;
        std::function<void()> write;
    };
    // Creates the folder first, since every case starts with it removed. A failing ASSERT here
    // leaves only this lambda, and the test goes on.
    auto put = [&](const QByteArray &bytes) {
        QDir().mkpath(settings);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    };
    // The cases fail at different depths: junk does not parse, the truncated one begins as a real
    // file and breaks off, the mistyped one parses with the right class and folder but holds a
    // string where a dictionary belongs, and the last is far too large.
    const Case cases[] = {
        {"junk", [&] { put("not a property list"); }},
        {"truncated", [&] {
             auto mgr = makeMgr();
             mgr->setIconCenterPoint(QPointF(10, 20), a, kFrame);
             // Puts the whole file on disk now, because the next lines read it back to cut it in
             // half.
             mgr->flush();
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::ReadOnly));
             const QByteArray whole = f.readAll();
             f.close();
             put(whole.left(whole.size() / 2));
         }},
        {"mistyped", [&] { put(ZKPropertyList::toData(QVariantMap{{QStringLiteral("$class"), QStringLiteral("ZKPersistentDictionary")},
                                                                  {QStringLiteral("folder"), a->parentDesc()->dictionaryKey()},
                                                                  {QStringLiteral("dict"), QStringLiteral("a string")}})); }},
        {"100 MB", [&] {
             put("x");
             // Stretches the one-byte file to 104,857,600 bytes; the added part reads as zeros, so
             // no large buffer has to be written.
             ASSERT_EQ(::truncate(file.toLocal8Bit().constData(), 100 * 1024 * 1024), 0);
         }},
    };
    for (const Case &c : cases) {
        // Removes what the previous case set aside, so that exactly one such file is expected
        // below.
        QDir(settings).removeRecursively();
        c.write();
        // Starts after the bad file is written, so the message found must come from reading it.
        LogCapture log;
        auto mgr = makeMgr();
        EXPECT_EQ(mgr->iconCenterPointForDesc(a, kFrame), ZKInvalidPoint) << c.what;
        const QStringList aside = QDir(settings).entryList({QStringLiteral("*.corrupt-*")});
        EXPECT_EQ(aside.size(), 1) << c.what;
        EXPECT_FALSE(QFile::exists(file)) << c.what;
        EXPECT_TRUE(log.contains(QStringLiteral("set aside"))) << c.what;
        // And it works from there.
        mgr->setIconCenterPoint(QPointF(5, 6), a, kFrame);
        mgr->flush();
        EXPECT_EQ(makeMgr()->iconCenterPointForDesc(a, kFrame), QPointF(5, 6)) << c.what;
    }
}

TEST_F(DirectoryAttributes, StoredValuesOfTheWrongTypeOrSizeAreNoPosition)
{
    const ZKFileDescPtr a = fileDesc(dir.file(QStringLiteral("Desktop/a.txt"), "x"));
    auto mgr = makeMgr();
    ZKDirectoryAttributes *attrs = mgr->attributesForDirectory(a->parentDesc());
    const QString key = ZKStringFromRect(kFrame);
    // The bad values are a string, an x that is text, an x that is not a number, an x far out of
    // range, and a list. Each is stored under the right frame key, so the lookup does reach it and
    // has to reject the value itself.
    for (const QVariant &bad : {QVariant(QStringLiteral("{1, 2}")), QVariant(QVariantMap{{QStringLiteral("x"), QStringLiteral("1")}, {QStringLiteral("y"), 2.0}}),
                                QVariant(QVariantMap{{QStringLiteral("x"), std::nan("")}, {QStringLiteral("y"), 2.0}}),
                                QVariant(QVariantMap{{QStringLiteral("x"), 1e300}, {QStringLiteral("y"), 2.0}}), QVariant(QVariantList{1, 2})}) {
        attrs->setAttributeForKey(QVariantMap{{key, bad}}, QStringLiteral("icp"), a);
        EXPECT_EQ(mgr->iconCenterPointForDesc(a, kFrame), ZKInvalidPoint) << bad.toString().toStdString();
    }
    // One level higher: here the whole attribute is a string, so there is no frame key to look up.
    attrs->setAttributeForKey(QStringLiteral("not a dictionary"), QStringLiteral("icp"), a);
    EXPECT_EQ(mgr->iconCenterPointForDesc(a, kFrame), ZKInvalidPoint);
}

TEST_F(DirectoryAttributes, AnUnwritableSettingsFolderKeepsPositionsInMemoryAndSaysSoOnce)
{
    dir.dir(QStringLiteral("settings"));
    // These modes let another user enter and read but not write, so the only thing that fails in
    // the unprivileged run is saving.
    dir.setMode(QStringLiteral("settings"), 0755);
    dir.dir(QStringLiteral("settings/Desktop"));
    dir.setMode(QStringLiteral("settings/Desktop"), 0755);
    dir.setMode(QStringLiteral("Desktop"), 0755);
    const QString path = dir.file(QStringLiteral("Desktop/a.txt"), "x");
    dir.setMode(QStringLiteral("Desktop/a.txt"), 0644);
    runAsUnprivileged([&] {
        LogCapture log;
        auto mgr = makeMgr();
        EXPECT_TRUE(mgr->settingsFolder().isEmpty());
        const ZKFileDescPtr a = fileDesc(path);
        // Two changes and a flush give the manager several occasions to complain, yet the log may
        // hold the message only once.
        mgr->setIconCenterPoint(QPointF(10, 20), a, kFrame);
        mgr->setIconCenterPoint(QPointF(30, 40), a, kFrame);
        mgr->flush();
        EXPECT_EQ(mgr->iconCenterPointForDesc(a, kFrame), QPointF(30, 40));
        EXPECT_TRUE(attributeFiles(settings).isEmpty());
        int lines = 0;
        for (const QString &l : log.lines())
            lines += l.contains(QLatin1String("kept for this run only"));
        EXPECT_EQ(lines, 1) << log.lines().join(u'\n').toStdString();
    });
}

TEST_F(DirectoryAttributes, TheCleanUpRemovesDeadEntriesOnlyAfterASuccessfulListing)
{
    const ZKFileDescPtr keep = fileDesc(dir.file(QStringLiteral("Desktop/keep.txt"), "x"));
    const ZKFileDescPtr gone = fileDesc(dir.file(QStringLiteral("Desktop/gone.txt"), "x"));
    auto mgr = makeMgr();
    mgr->setIconCenterPoint(QPointF(10, 20), keep, kFrame);
    mgr->setIconCenterPoint(QPointF(30, 40), gone, kFrame);
    ZKDirectoryAttributes *attrs = mgr->attributesForDirectory(keep->parentDesc());
    // Runs the clean-up and waits for its callback. -2 means no answer yet, and is also what a
    // timeout after 10 seconds returns; -1 is the answer when the folder could not be listed;
    // otherwise it is the number of keys removed.
    auto clean = [&] {
        int removed = -2;
        attrs->cleanDeadEntriesNow([&](int n) { removed = n; });
        QElapsedTimer t;
        t.start();
        while (removed == -2 && t.elapsed() < 10000)
            QTest::qWait(10);
        return removed;
    };
    ASSERT_TRUE(QFile::remove(dir.abs(QStringLiteral("Desktop/gone.txt"))));
    // The folder moved away during the clean-up: nothing is removed.
    ASSERT_TRUE(QFile::rename(dir.abs(QStringLiteral("Desktop")), dir.abs(QStringLiteral("Away"))));
    EXPECT_EQ(clean(), -1);
    ASSERT_TRUE(QFile::rename(dir.abs(QStringLiteral("Away")), dir.abs(QStringLiteral("Desktop"))));
    EXPECT_EQ(mgr->iconCenterPointForDesc(keep, kFrame), QPointF(10, 20));
    // Both files still have their entry, including the one that really is gone: a failed listing
    // proves nothing about single items.
    EXPECT_EQ(attrs->persistentDictionary()->objectForKey(QStringLiteral("accurateMap")).toMap().size(), 2);
    // Listed: the dead item's keys go, the living one stays.
    EXPECT_EQ(clean(), 2);
    // The count above was 2 for one dead file because it counts keys, not items; this map held
    // just one of them.
    EXPECT_EQ(attrs->persistentDictionary()->objectForKey(QStringLiteral("accurateMap")).toMap().size(), 1);
    EXPECT_EQ(attrs->persistentDictionary()->objectForKey(QStringLiteral("attributeMap")).toMap().size(), 1);
    EXPECT_EQ(mgr->iconCenterPointForDesc(keep, kFrame), QPointF(10, 20));
    // The computer's file is never cleaned.
    EXPECT_EQ([&] {
        // There is no waiting here, so the callback must run before cleanDeadEntriesNow() returns,
        // or -2 would come back.
        int removed = -2;
        mgr->attributesForDirectory(nullptr)->cleanDeadEntriesNow([&](int n) { removed = n; });
        return removed;
    }(), -1);
}

TEST_F(DirectoryAttributes, EachScreensFilterIsThereAfterARestart)
{
    // Two screens side by side: the second begins at x 1440, where the first ends.
    const QRectF left(0, 0, 1440, 900), right(1440, 0, 1920, 1080);
    {
        // The block ends the first manager before the second is made. Nothing here flushes or runs
        // the event loop, so the filters must reach the disk at the latest when this manager is
        // destroyed.
        auto mgr = makeMgr();
        EXPECT_TRUE(mgr->filteredFilesForScreenRect(left).isEmpty());
        mgr->setFilteredFilesForScreenRect({QStringLiteral("/home/a/Desktop/x")}, left);
        mgr->setFilteredFilesForScreenRect({QStringLiteral("/home/a/Desktop/y"), QStringLiteral("/media/usb")}, right);
    }
    auto mgr = makeMgr();
    EXPECT_EQ(mgr->filteredFilesForScreenRect(left), QStringList{QStringLiteral("/home/a/Desktop/x")});
    EXPECT_EQ(mgr->filteredFilesForScreenRect(right), (QStringList{QStringLiteral("/home/a/Desktop/y"), QStringLiteral("/media/usb")}));
    // Both screens' filters share one file, and storing them creates no file for any folder.
    EXPECT_EQ(attributeFiles(settings), QStringList{QStringLiteral("Computer_DA")});
}
