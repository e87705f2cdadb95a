// The server's contract on real folders: the order of delegate calls, sorting, grouping, filters,
// the error paths and odd names.

#include "Recorder.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFileMetadata.h"
#include "ZKFolderListing.h"
#include "ZKListingArranger.h"
#include "ZKNaturalSort.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

ZKFileServerRequestPtr request(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// Lists a folder with the given settings and answers what the delegate was given.
ZKFileServerItemList listed(const QString &path, ZKFileServerSettingsPtr settings = nullptr, Recorder *rec = nullptr)
{
    Recorder local;
    Recorder &r = rec ? *rec : local;
    ZKFileServer server(&r);
    if (settings)
        server.setServerSettings(settings);
    const auto req = request(path);
    server.listForRequest(req);
    EXPECT_TRUE(r.waitFor(QStringLiteral("did")));
    const auto items = server.listForRequest(req);
    server.clearDelegate();
    return items;
}

ZKFileServerSettingsPtr sortedBy(ZKSortDescriptors d, bool smart = false)
{
    auto s = std::make_shared<ZKFileServerSettings>();
    s->setSortDescriptors(d);
    s->setSmartSort(smart);
    return s;
}

} // namespace

TEST(ZKFileServer, DeliversWillThenDidWithTheSavedStateAndReportsBusyOnTheMainThread)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    Recorder r;
    ZKFileServer server(&r);
    const auto req = request(t.abs("d"));
    EXPECT_TRUE(server.listForRequest(req).isEmpty());   // answers at once, with nothing yet
    EXPECT_TRUE(server.hasServerRequest(request(t.abs("d") + QStringLiteral("/"))));
    ASSERT_TRUE(r.waitFor(QStringLiteral("idle")));
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("busy"), QStringLiteral("will d"), QStringLiteral("did d 1"),
                                  QStringLiteral("idle")}));
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(r.offMainThread);

    // A second request for a subfolder is held after the first, and delivered on its own.
    const auto a = server.listForRequest(req).first();
    t.file("d/sub/x");
    server.reloadRequest(req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did d"), 2));
    const auto sub = server.listForRequest(req).first();   // smart sort: folders first
    ASSERT_TRUE(sub->hasChildren());
    server.listForRequest(sub->serverRequestForChildren());
    ASSERT_TRUE(r.waitFor(QStringLiteral("did sub")));
    EXPECT_EQ(r.log.filter(QStringLiteral("sub")), (QStringList{QStringLiteral("will sub"), QStringLiteral("did sub 3")}));
    ASSERT_EQ(server.serverRequests().size(), 2);
    EXPECT_TRUE(server.serverRequests()[1]->isLocationEqual(sub->serverRequestForChildren()));
    // Reading again keeps the objects of unchanged items.
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{QStringLiteral("sub"), QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(server.listForRequest(req)[1], a);

    server.removeAllRequestsExceptRequests({sub->serverRequestForChildren()});
    EXPECT_EQ(server.serverRequests().size(), 1);
    server.clearDelegate();
}

TEST(ZKFileServer, HeldUpdatesArriveWhenTheDelegateAllowsThem)
{
    TestDir t;
    t.file("d/a");
    Recorder r;
    ZKFileServer server(&r);
    server.setDisableUpdates(true);
    const auto req = request(t.abs("d"));
    server.listForRequest(req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("idle")));
    EXPECT_EQ(r.count(QStringLiteral("did")), 0);
    server.setDisableUpdates(false);
    EXPECT_EQ(r.count(QStringLiteral("did")), 1);

    // A delegate that says no is asked again later.
    r.allowUpdates = false;
    t.file("d/b");
    QTest::qWait(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.count(QStringLiteral("will")) == 1 && server.listForRequest(req).size() == 1
                                             && !server.isBusy(); }, 5000));
    r.allowUpdates = true;
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 2));
    EXPECT_EQ(server.listForRequest(req).size(), 2);
    server.clearDelegate();
}

TEST(ZKFileServer, SortsNamesNaturallyAndByEachAttribute)
{
    TestDir t;
    const char *files[] = {"file10", "File2", "file9", "b.txt", "\xc3\xa9t\xc3\xa9", "ez", "a01", "a1"};
    for (const char *f : files)
        t.file(QStringLiteral("d/") + QString::fromUtf8(f));
    t.dir("d/folder");
    const QString d = t.abs("d");
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, true}}))),
              (QStringList{"a1", "a01", "b.txt", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "ez", "File2", "file9",
                           "file10", "folder"}));
    // Smart sort puts folders before files (the default order: applications, packages, folders, files).
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, true}}, true))).first(), QStringLiteral("folder"));
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, false}}))).first(), QStringLiteral("folder"));

    TestDir s;
    s.file("d/small", "1");
    s.file("d/big", QByteArray(5000, 'x'));
    s.file("d/mid", QByteArray(300, 'x'));
    s.setTime("d/small", QDateTime::currentDateTime().addDays(-3));
    s.setTime("d/big", QDateTime::currentDateTime().addDays(-1));
    s.setTime("d/mid", QDateTime::currentDateTime().addDays(-2));
    struct Case { ZKAttributeID by; bool asc; QStringList order; };
    const Case cases[] = {
        {ZKAttributeSize, true, {"small", "mid", "big"}},
        {ZKAttributeSize, false, {"big", "mid", "small"}},
        {ZKAttributeDate, true, {"small", "mid", "big"}},
        {ZKAttributeKind, true, {"big", "mid", "small"}},    // same kind: by name
    };
    for (const Case &c : cases)
        EXPECT_EQ(names(listed(s.abs("d"), sortedBy({{c.by, c.asc}}))), c.order) << int(c.by) << c.asc;

    // Every attribute sorts without losing or doubling an item.
    for (ZKAttributeID a : ZKAttributes::all())
        EXPECT_EQ(listed(s.abs("d"), sortedBy({{a, true}})).size(), 3) << int(a);
}

TEST(ZKFileServer, BigFoldersSortInTheSameOrderAsSmallOnes)
{
    // A folder past the size that is sorted on several threads: names sharing long stems, leading
    // zeros, case and accents, runs of many digits, ascending and descending. The order must be
    // the one the plain comparison gives, with ties by the raw bytes.
    TestDir t;
    const QString d = t.dir("big");
    const QByteArray dir = QFile::encodeName(d) + '/';
    QList<QByteArray> raw;
    for (int i = 0; raw.size() < qsizetype(ZKListingArranger::kParallelSortThreshold) + 500; ++i) {
        raw << "file-" + QByteArray::number(i) + ".txt";
        if (i % 7 == 0)
            raw << "file-" + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        if (i % 11 == 0)
            raw << "FILE-" + QByteArray::number(i) + ".TXT";
        if (i % 13 == 0)
            raw << "\xc3\xa9t\xc3\xa9-" + QByteArray::number(i) << "ete-" + QByteArray::number(i);
        if (i % 17 == 0)
            raw << "x" + QByteArray::number(qint64(i) * 1000003) + QByteArray::number(i % 10) + QByteArray(20, '7');
    }
    for (const QByteArray &n : raw) {
        const int fd = ::open((dir + n).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << n.constData();
        ::close(fd);
    }
    std::sort(raw.begin(), raw.end(), [](const QByteArray &a, const QByteArray &b) {
        if (const int c = ZKNaturalSort::compare(ZKNaturalSort::key(a), ZKNaturalSort::key(b)))
            return c < 0;
        return a < b;
    });
    QStringList expected;
    for (const QByteArray &n : raw)
        expected << QString::fromUtf8(n);
    // One delivery of the whole folder: no early batches.
    ZKFolderListing::setBatchTiming(1000000, 1000000, 1000000);
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, true}}))), expected);
    QStringList descending = expected;
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, false}}))), descending);
    ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs);
}

TEST(ZKFileServer, GroupsWithHeadersBeforeEachGroup)
{
    TestDir t;
    t.file("d/b.txt");
    t.file("d/a.png");
    t.file("d/c.txt");
    t.file("d/noext");
    const auto items = listed(t.abs("d"), sortedBy({{ZKAttributeExtension, true}, {ZKAttributeName, true}}));
    QStringList groups;
    for (const auto &i : items)
        if (i->isGroupHeader()) {
            EXPECT_EQ(i->groupAttributeID(), ZKAttributeExtension);
            EXPECT_FALSE(i->hasChildren());
            groups << i->valueForAttributeID(ZKAttributeExtension).toString();
        }
    EXPECT_EQ(groups, (QStringList{"png", "txt", "None"}));   // the empty group last
    EXPECT_EQ(names(items), (QStringList{"[png]", "a.png", "[txt]", "b.txt", "c.txt", "[None]", "noext"}));

    // By date: today's items under "Today".
    const auto byDate = listed(t.abs("d"), sortedBy({{ZKAttributeDate, true}, {ZKAttributeName, true}}));
    EXPECT_EQ(names(byDate).first(), QStringLiteral("[Today]"));
    EXPECT_EQ(byDate.size(), 5);
}

TEST(ZKFileServer, HidesInvisiblesAndAppliesTheItemFilter)
{
    TestDir t;
    t.file("d/.dot");
    t.file("d/listed");
    t.file("d/plain");
    t.file("d/.hidden", "listed\n");
    auto shown = std::make_shared<ZKFileServerSettings>();
    EXPECT_EQ(names(listed(t.abs("d"), shown)), (QStringList{"plain"}));
    shown->setHideInvisibles(false);
    EXPECT_EQ(names(listed(t.abs("d"), shown)), (QStringList{".dot", ".hidden", "listed", "plain"}));

    Recorder r;
    ZKFileServer server(&r);
    const auto req = request(t.abs("d"));
    server.listForRequest(req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did")));
    server.setItemFilter([](const ZKFileServerItem &i) { return i.desc()->name().startsWith(QLatin1Char('l')); }, req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 2));
    EXPECT_TRUE(server.listForRequest(req).isEmpty());   // "listed" is hidden by ".hidden"
    EXPECT_TRUE(server.itemFilterForRequest(req));
    // Showing hidden items is a settings change that re-arranges at once.
    server.serverSettings()->setHideInvisibles(false);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 3));
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{"listed"}));
    server.setItemFilter(ZKItemFilter());
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 4));
    EXPECT_EQ(server.listForRequest(req).size(), 4);
    server.clearDelegate();
}

TEST(ZKFileServer, UnreadableFoldersReportTheirError)
{
    TestDir t;
    t.file("afile");
    struct Case { QString path; int error; };
    const Case cases[] = {{t.abs("missing"), ENOENT}, {t.abs("afile"), ENOTDIR}};
    for (const Case &c : cases) {
        Recorder r;
        ZKFileServer server(&r);
        const auto req = request(c.path);
        server.listForRequest(req);
        ASSERT_TRUE(r.waitFor(QStringLiteral("error")));
        const QString name = req->displayName();
        EXPECT_EQ(r.log.mid(r.log.indexOf(QStringLiteral("will ") + name)),
                  (QStringList{"will " + name, "did " + name + " 1", QStringLiteral("error %1 %2").arg(name).arg(c.error),
                               QStringLiteral("idle")}));
        EXPECT_TRUE(server.listForRequest(req).isEmpty());
        EXPECT_EQ(server.errorForRequest(req), c.error);
        server.clearDelegate();
    }
    t.dir("locked");
    t.setMode("locked", 0);
    runAsUnprivileged([&] {
        Recorder r;
        ZKFileServer server(&r);
        server.listForRequest(request(t.abs("locked")));
        ASSERT_TRUE(r.waitFor(QStringLiteral("error")));
        EXPECT_TRUE(r.log.contains(QStringLiteral("error locked %1").arg(EACCES))) << r.log.join(QLatin1Char('\n')).toStdString();
        server.clearDelegate();
    });
    t.setMode("locked", 0755);
}

TEST(ZKFileServer, OddNamesAndLinksListAsTheyAre)
{
    TestDir t;
    t.dir("d");
    const QByteArray dir = QFile::encodeName(t.abs("d"));
    const QByteArray odd[] = {"bad\xff\xfe", "two\nlines", QByteArray(255, 'L')};
    for (const QByteArray &n : odd) {
        const int fd = ::open((dir + '/' + n).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    t.link("d/loop1", "loop2");
    t.link("d/loop2", "loop1");
    t.link("d/dangling", "nowhere");
    t.dir("d/target");
    t.link("d/tofolder", "target");
    const auto items = listed(t.abs("d"));
    ASSERT_EQ(items.size(), 8);
    QSet<QByteArray> raw;
    for (const auto &i : items)
        raw.insert(i->desc()->nativeName());
    for (const QByteArray &n : odd)
        EXPECT_TRUE(raw.contains(n)) << n.toStdString();
    for (const auto &i : items) {
        const QByteArray n = i->desc()->nativeName();
        if (n.startsWith("loop") || n == "dangling") {
            EXPECT_TRUE(i->desc()->isAlias());
            EXPECT_FALSE(i->hasChildren());
        }
        if (n == "tofolder") {
            EXPECT_TRUE(i->hasChildren());
            EXPECT_TRUE(i->desc()->isAlias());
        }
        if (n == "two\nlines") {
            EXPECT_FALSE(i->valueForAttributeID(ZKAttributeName).toString().contains(QLatin1Char('\n')));
        }
    }
}

TEST(ZKFileServer, ListsProcWithoutHanging)
{
    const auto items = listed(QStringLiteral("/proc"));
    EXPECT_GT(items.size(), 5);
}
