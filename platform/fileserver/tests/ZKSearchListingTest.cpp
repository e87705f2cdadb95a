// Searches served by a file server over trees the tests make: the walk finds what `find` and
// `grep` find, follows no link into a folder, stops at loops, streams its results and stops.

#include "Recorder.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileAttrs.h"
#include "ZKSearchListing.h"
#include "ZKTreeWalker.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Searched {
    Recorder rec;
    ZKFileServer server{&rec};
    ZKFileServerRequestPtr req;
    explicit Searched(ZKFileServerRequestPtr request, bool withInvisibles = true) : req(std::move(request))
    {
        server.serverSettings()->setHideInvisibles(!withInvisibles);
        server.listForRequest(req);
    }
    ~Searched() { server.clearDelegate(); }
    bool waitUntilDone()
    {
        return QTest::qWaitFor([&] { return rec.count(QStringLiteral("idle")) > 0 && !server.isBusy(); }, 20000);
    }
    // The paths found, relative to `root`, sorted.
    QStringList found(const QString &root)
    {
        QStringList out;
        for (const auto &i : server.listForRequest(req))
            out << QDir(root).relativeFilePath(i->desc()->path());
        out.sort();
        return out;
    }
};

ZKFileServerRequestPtr findByName(const QString &text, const QStringList &locations)
{
    ZKFileDescList l;
    for (const QString &p : locations)
        l << ZKFileDesc::descNoResolve(p);
    return ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(text, l));
}

ZKFileServerRequestPtr withPredicate(const QString &format, const QStringList &locations)
{
    ZKFileDescList l;
    for (const QString &p : locations)
        l << ZKFileDesc::descNoResolve(p);
    return ZKFileServerRequest::requestWithSpotlight(ZKSpotlightPredicate::spotlightPredicateWithPredicate(format, l));
}

// The lines a tool prints, relative to `root`, sorted; skipped when the tool is missing.
QStringList oracle(const QString &program, const QStringList &args, const QString &root)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000))
        return {QStringLiteral("<%1 did not run>").arg(program)};
    QStringList out;
    for (const QByteArray &line : p.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            out << QDir(root).relativeFilePath(QFile::decodeName(line));
    out.sort();
    return out;
}

// A tree with names in several forms, links, a loop and a hidden folder.
void makeTree(TestDir &t)
{
    t.file("top-report.txt", "alpha\n");
    t.file("a/Report.md", "Beta gamma\n");
    t.file("a/b/c/deep-REPORT", "gamma\n");
    t.file("a/b/other.txt", "nothing\n");
    t.file(".hidden/report-in-hidden", "x");
    t.file("z/ÉTÉ report.txt", "été\n");
    t.dir("report-folder");
    t.link("a/b/loop", "..");                 // a link to a folder above: never followed
    t.link("link-to-a", "a");
    t.link("dangling-report", "nowhere");
    const QByteArray raw = QFile::encodeName(t.path()) + "/z/raw\xff-report";
    QFile f(QString::fromLocal8Bit(raw));
    const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
}

} // namespace

TEST(ZKSearchListing, ANameSearchFindsWhatFindFinds)
{
    TestDir t;
    makeTree(t);
    Searched s(findByName(QStringLiteral("report"), {t.path()}));
    ASSERT_TRUE(s.waitUntilDone());
    // find's -iname folds ASCII case only; the accented name is found by both.
    const QStringList expected = oracle(QStringLiteral("find"),
        {t.path(), QStringLiteral("-mindepth"), QStringLiteral("1"), QStringLiteral("-iname"), QStringLiteral("*report*")}, t.path());
    EXPECT_EQ(s.found(t.path()), expected);
    // The raw-byte name and the links themselves are among them; nothing was found through the
    // loop or the link to a folder.
    EXPECT_TRUE(s.found(t.path()).contains(QDir(t.path()).relativeFilePath(QFile::decodeName(QFile::encodeName(t.path()) + "/z/raw\xff-report"))));
    EXPECT_TRUE(s.found(t.path()).contains(QStringLiteral("dangling-report")));
    for (const QString &p : s.found(t.path()))
        EXPECT_FALSE(p.contains(QStringLiteral("loop/")) || p.startsWith(QStringLiteral("link-to-a/"))) << qPrintable(p);
    EXPECT_EQ(s.rec.count(QStringLiteral("error")), 0);
}

TEST(ZKSearchListing, ANameSearchFindsWhatFdFinds)
{
    const QString fd = QStandardPaths::findExecutable(QStringLiteral("fdfind"));
    if (fd.isEmpty())
        GTEST_SKIP() << "fdfind (Debian fd-find) is not installed";
    TestDir t;
    makeTree(t);
    for (const QString &text : {QStringLiteral("report"), QStringLiteral("ÉTÉ"), QStringLiteral(".md")}) {
        Searched s(findByName(text, {t.path()}));
        ASSERT_TRUE(s.waitUntilDone());
        // Unrestricted (hidden items too), case ignored, the text as it stands; folders end in "/".
        QStringList expected = oracle(fd, {QStringLiteral("-u"), QStringLiteral("-i"), QStringLiteral("-F"), text, t.path()}, t.path());
        for (QString &p : expected)
            if (p.endsWith(QLatin1Char('/')))
                p.chop(1);
        expected.sort();
        EXPECT_EQ(s.found(t.path()), expected) << qPrintable(text);
    }
}

TEST(ZKSearchListing, ContentSearchFindsWhatGrepFinds)
{
    TestDir t;
    makeTree(t);
    for (int i = 0; i < 50; ++i)
        t.file(QStringLiteral("many/f%1.txt").arg(i), i % 7 == 0 ? "some Gamma here\n" : "plain\n");
    t.file("many/bin.dat", QByteArray("gamma\0\0", 7));
    struct Case { const char *format; QStringList grepArgs; };
    const Case cases[] = {
        {"kMDItemTextContent CONTAINS \"gamma\"", {QStringLiteral("-rlF"), QStringLiteral("-I"), QStringLiteral("gamma")}},
        {"kMDItemTextContent CONTAINS[c] \"GAMMA\"", {QStringLiteral("-rliF"), QStringLiteral("-I"), QStringLiteral("GAMMA")}},
    };
    for (const Case &c : cases) {
        Searched s(withPredicate(QString::fromUtf8(c.format), {t.path()}));
        ASSERT_TRUE(s.waitUntilDone()) << c.format;
        EXPECT_EQ(s.found(t.path()), oracle(QStringLiteral("grep"), c.grepArgs + QStringList{t.path()}, t.path())) << c.format;
    }
}

TEST(ZKSearchListing, OverlappingLocationsAndLinkedLocationsAreWalkedOnce)
{
    TestDir t;
    makeTree(t);
    // The tree, a folder inside it, and a link to a folder inside it: each item once.
    Searched s(findByName(QStringLiteral("report"), {t.abs("a"), t.path(), t.abs("link-to-a")}));
    ASSERT_TRUE(s.waitUntilDone());
    const QStringList found = s.found(t.path());
    EXPECT_EQ(QStringList(found).removeDuplicates(), 0) << qPrintable(found.join(QLatin1Char(',')));
    EXPECT_TRUE(found.contains(QStringLiteral("a/Report.md")));

    EXPECT_EQ(ZKTreeWalker::distinctLocations({"/a/b", "/a", "/a/", "/ab", "/a"}), (QList<QByteArray>{"/a", "/ab"}));
    EXPECT_EQ(ZKTreeWalker::distinctLocations({"/x", "/"}), QList<QByteArray>{"/"});
}

TEST(ZKSearchListing, AnUnreadableLocationIsToldWithItsErrnoAndTheRestIsListed)
{
    TestDir t;
    t.file("open/report-a");
    t.file("locked/report-b");
    t.file("open/sub-locked/report-c");
    t.setMode("locked", 0);
    t.setMode("open/sub-locked", 0);
    runAsUnprivileged([&] {
        Searched s(findByName(QStringLiteral("report"), {t.abs("open"), t.abs("locked")}));
        ASSERT_TRUE(s.waitUntilDone());
        EXPECT_EQ(s.found(t.path()), QStringList{QStringLiteral("open/report-a")});
        // The location is an error; the folder below a location that cannot be read is not.
        EXPECT_EQ(s.rec.count(QStringLiteral("error")), 1);
        EXPECT_TRUE(s.rec.log.contains(QStringLiteral("error report %1").arg(EACCES))) << qPrintable(s.rec.log.join(QLatin1Char('\n')));
        EXPECT_EQ(s.server.errorForRequest(s.req), EACCES);
    });
}

TEST(ZKSearchListing, ResultsStreamInBatchesThatOnlyGrow)
{
    TestDir t;
    for (int d = 0; d < 40; ++d)
        for (int f = 0; f < 50; ++f)
            t.file(QStringLiteral("d%1/match-%2").arg(d).arg(f));
    Searched s(findByName(QStringLiteral("match"), {t.path()}));
    ASSERT_TRUE(s.waitUntilDone());
    EXPECT_EQ(s.found(t.path()).size(), 2000);
    // Every delivery was a will/did pair; the busy state ended idle.
    EXPECT_EQ(s.rec.count(QStringLiteral("will")), s.rec.count(QStringLiteral("did")));
    EXPECT_EQ(s.rec.log.last(), QStringLiteral("idle")) << qPrintable(s.rec.log.join(QLatin1Char('\n')));
    // Searching again lists the same.
    s.server.reloadRequest(s.req);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !s.server.isBusy() && s.found(t.path()).size() == 2000; }, 20000));
}

TEST(ZKSearchListing, StopEndsTheSearchWithWhatItFound)
{
    TestDir t;
    for (int d = 0; d < 200; ++d)
        for (int f = 0; f < 100; ++f)
            t.file(QStringLiteral("d%1/m-%2").arg(d).arg(f), "gamma\n");
    // A content search, slow enough to be stopped under way.
    Searched s(withPredicate(QStringLiteral("kMDItemTextContent CONTAINS \"gamma\""), {t.path()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.server.listForRequest(s.req).isEmpty(); }, 20000));
    s.server.stopServer();
    EXPECT_FALSE(s.server.isBusy());
    QTest::qWait(300);
    const qsizetype kept = s.server.listForRequest(s.req).size();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 20000);
    // Nothing comes after the stop.
    QTest::qWait(500);
    EXPECT_EQ(s.server.listForRequest(s.req).size(), kept);
    EXPECT_FALSE(s.server.isBusy());
}

TEST(ZKSearchListing, StopDoesNotWaitForAWalkerStuckInARead)
{
    TestDir t;
    for (int i = 0; i < 50; ++i)
        t.file(QStringLiteral("d/m-%1").arg(i));
    // Every walker stops in its first entry after the first few and stays there until released,
    // as a read on a mount that no longer answers would hold it.
    auto gate = std::make_shared<std::atomic<bool>>(false);
    auto entries = std::make_shared<std::atomic<int>>(0);
    ZKSearchListing::setWalkThreads(2);
    ZKSearchListing::setEntryHook([gate, entries] {
        if (entries->fetch_add(1) < 5)
            return;
        while (!gate->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    const auto restore = qScopeGuard([gate] {
        gate->store(true);
        ZKSearchListing::setEntryHook({});
        ZKSearchListing::setWalkThreads(0);
    });
    Searched s(findByName(QStringLiteral("m-"), {t.path()}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.server.listForRequest(s.req).isEmpty(); }, 10000));
    ASSERT_TRUE(s.server.isBusy());
    s.server.stopServer();
    // Idle at once, with what was found, while the walkers are still held.
    EXPECT_FALSE(s.server.isBusy());
    EXPECT_EQ(s.rec.log.last(), QStringLiteral("idle"));
    QTest::qWait(100);
    const qsizetype kept = s.server.listForRequest(s.req).size();
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 5);
    // Released, the walkers end without adding to the stopped list.
    gate->store(true);
    QTest::qWait(300);
    EXPECT_EQ(s.server.listForRequest(s.req).size(), kept);
    EXPECT_FALSE(s.server.isBusy());
}

TEST(ZKSearchListing, FoundItemsAreRefreshedWhenTheirDetailsArrive)
{
    TestDir t;
    t.file("a/noted-1", "x");
    t.file("b/noted-2", "y");
    Searched s(findByName(QStringLiteral("noted"), {t.path()}));
    ASSERT_TRUE(s.waitUntilDone());
    const ZKFileServerItemList found = s.server.listForRequest(s.req);
    ASSERT_EQ(found.size(), 2);
    // Asking for a detail reads it in the background; the search's server reports the item.
    EXPECT_EQ(found[0]->valueForAttributeID(ZKAttributeComment).toString(), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.refreshed.isEmpty(); }, 10000)) << qPrintable(s.rec.log.join(QLatin1Char('\n')));
    EXPECT_EQ(s.rec.refreshed.last(), ZKFileServerItemList{found[0]});
}

TEST(ZKSearchListing, RemovedResultsLeaveTheListAndStayAway)
{
    TestDir t;
    t.file("a/x-1");
    t.file("b/x-2");
    t.file("c/x-3");
    Searched s(findByName(QStringLiteral("x-"), {t.path()}));
    ASSERT_TRUE(s.waitUntilDone());
    ZKFileServerItemList gone;
    for (const auto &i : s.server.listForRequest(s.req))
        if (i->desc()->name() == QStringLiteral("x-2"))
            gone << i;
    ASSERT_EQ(gone.size(), 1);
    s.server.removeItems(gone);
    EXPECT_TRUE(QTest::qWaitFor([&] { return s.found(t.path()) == QStringList{QStringLiteral("a/x-1"), QStringLiteral("c/x-3")}; }, 5000));
}
