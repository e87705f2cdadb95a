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

// Builds a new request object on each call, so a test that passes two of them for one folder
// checks that the server matches by location and not by pointer.
ZKFileServerRequestPtr request(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// Lists a folder with the given settings and answers what the delegate was given.
ZKFileServerItemList listed(const QString &path, ZKFileServerSettingsPtr settings = nullptr, Recorder *rec = nullptr)
{
    // Declared before the server, which keeps a pointer to it, so it is destroyed after the
    // server.
    Recorder local;
    Recorder &r = rec ? *rec : local;
    ZKFileServer server(&r);
    // With no settings given the server keeps its own defaults, which hide invisible items and use
    // smart sort.
    if (settings)
        server.setServerSettings(settings);
    const auto req = request(path);
    server.listForRequest(req);
    // The first call starts the read and has nothing to answer yet; the items are there once the
    // delegate has had its did. This is an EXPECT because ASSERT needs a function that returns
    // void, so a timeout fails the test but the helper still answers.
    EXPECT_TRUE(r.waitFor(QStringLiteral("did")));
    const auto items = server.listForRequest(req);
    server.clearDelegate();
    return items;
}

// Smart sort is off unless asked for, so that an expected order shows the descriptors alone. A
// fresh settings object each time lets a test change one without touching another.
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
    // The trailing slash makes a different path text for the same folder, and the lookup must
    // still find the request.
    EXPECT_TRUE(server.hasServerRequest(request(t.abs("d") + QStringLiteral("/"))));
    // Waits for idle rather than did, because idle is the last of the four log lines compared
    // next.
    ASSERT_TRUE(r.waitFor(QStringLiteral("idle")));
    EXPECT_EQ(r.log, (QStringList{QStringLiteral("busy"), QStringLiteral("will d"), QStringLiteral("did d 1"),
                                  QStringLiteral("idle")}));
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(r.offMainThread);

    // A second request for a subfolder is held after the first, and delivered on its own.
    const auto a = server.listForRequest(req).first();
    // Making x also makes its parent, so d gains the folder sub.
    t.file("d/sub/x");
    server.reloadRequest(req);
    // The log already holds one "did d" from the first delivery, so the wait asks for two; without
    // the count it would return at once with the old list.
    ASSERT_TRUE(r.waitFor(QStringLiteral("did d"), 2));
    const auto sub = server.listForRequest(req).first();   // smart sort: folders first
    ASSERT_TRUE(sub->hasChildren());
    // Called for its effect: the first listing of a location starts its read. The answer is not
    // used.
    server.listForRequest(sub->serverRequestForChildren());
    ASSERT_TRUE(r.waitFor(QStringLiteral("did sub")));
    // The number goes on across requests: d was delivered twice, beginning with 1, so the delivery
    // of sub carries 3.
    EXPECT_EQ(r.log.filter(QStringLiteral("sub")), (QStringList{QStringLiteral("will sub"), QStringLiteral("did sub 3")}));
    ASSERT_EQ(server.serverRequests().size(), 2);
    EXPECT_TRUE(server.serverRequests()[1]->isLocationEqual(sub->serverRequestForChildren()));
    // Reading again keeps the objects of unchanged items.
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{QStringLiteral("sub"), QStringLiteral("a"), QStringLiteral("b")}));
    // Row 0 before the reload, row 1 now that sub sorts ahead of it. Comparing the pointers shows
    // that the item was kept and not built anew.
    EXPECT_EQ(server.listForRequest(req)[1], a);

    // The list names what to keep, so d is dropped and sub stays.
    server.removeAllRequestsExceptRequests({sub->serverRequestForChildren()});
    EXPECT_EQ(server.serverRequests().size(), 1);
    server.clearDelegate();
}

// Covers two ways to hold a delivery: the server's own switch, and a delegate that refuses when
// asked.
TEST(ZKFileServer, HeldUpdatesArriveWhenTheDelegateAllowsThem)
{
    TestDir t;
    t.file("d/a");
    Recorder r;
    ZKFileServer server(&r);
    // Set before the first listing, so that the read ends with its result still undelivered.
    server.setDisableUpdates(true);
    const auto req = request(t.abs("d"));
    server.listForRequest(req);
    // While updates are held no did arrives, so the end of the read can be seen only by idle.
    ASSERT_TRUE(r.waitFor(QStringLiteral("idle")));
    EXPECT_EQ(r.count(QStringLiteral("did")), 0);
    server.setDisableUpdates(false);
    // There is no wait between the two lines: lifting the switch must deliver what was held before
    // the call returns.
    EXPECT_EQ(r.count(QStringLiteral("did")), 1);

    // A delegate that says no is asked again later.
    r.allowUpdates = false;
    // No reload is asked for; the server has to notice the new file by itself.
    t.file("d/b");
    QTest::qWait(0);
    // The one will is from the first delivery, so this holds only while b has been neither
    // announced nor listed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return r.count(QStringLiteral("will")) == 1 && server.listForRequest(req).size() == 1
                                             && !server.isBusy(); }, 5000));
    // This only sets a flag in the recorder and does not call the server, so the second did can
    // come only if the server asks again on its own.
    r.allowUpdates = true;
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 2));
    EXPECT_EQ(server.listForRequest(req).size(), 2);
    server.clearDelegate();
}

TEST(ZKFileServer, SortsNamesNaturallyAndByEachAttribute)
{
    TestDir t;
    // Each name tests one rule. Numbers count by value, so file9 comes before file10; case is
    // ignored, so File2 sits among them; accents are ignored, so the UTF-8 name sorts like "ete",
    // before "ez", where plain bytes would put it after the ASCII names. Plain bytes would also
    // put a01 before a1.
    const char *files[] = {"file10", "File2", "file9", "b.txt", "\xc3\xa9t\xc3\xa9", "ez", "a01", "a1"};
    for (const char *f : files)
        t.file(QStringLiteral("d/") + QString::fromUtf8(f));
    // By name this is the last entry, since "fo" follows "fi". If it comes first, that is due to
    // smart sort or to a descending order.
    t.dir("d/folder");
    const QString d = t.abs("d");
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, true}}))),
              (QStringList{"a1", "a01", "b.txt", QString::fromUtf8("\xc3\xa9t\xc3\xa9"), "ez", "File2", "file9",
                           "file10", "folder"}));
    // Smart sort puts folders before files (the default order: applications, packages, folders, files).
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, true}}, true))).first(), QStringLiteral("folder"));
    // Smart sort is off here, so the folder leads because the name order is turned round, not
    // because of its kind.
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, false}}))).first(), QStringLiteral("folder"));

    TestDir s;
    // Size and date both run small, mid, big, the exact reverse of the name order big, mid, small.
    // A sort that ignored its attribute and fell back to names would therefore fail.
    s.file("d/small", "1");
    s.file("d/big", QByteArray(5000, 'x'));
    s.file("d/mid", QByteArray(300, 'x'));
    // The times are set after the files are written, because writing sets the modification time to
    // now.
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
    // Up to seven names are added per round, so the list may end a little above the threshold plus
    // 500. What matters is that it is past the size where sorting goes parallel.
    for (int i = 0; raw.size() < qsizetype(ZKListingArranger::kParallelSortThreshold) + 500; ++i) {
        raw << "file-" + QByteArray::number(i) + ".txt";
        // Gives pairs equal in number value, such as file-14.txt and file-000014.txt. The two
        // differ only while i has fewer than six digits; equal names would make one file but two
        // expected rows.
        if (i % 7 == 0)
            raw << "file-" + QByteArray::number(i).rightJustified(6, '0') + ".txt";
        // Ties with the lower-case name of the same number, for example FILE-11.TXT with
        // file-11.txt.
        if (i % 11 == 0)
            raw << "FILE-" + QByteArray::number(i) + ".TXT";
        if (i % 13 == 0)
            raw << "\xc3\xa9t\xc3\xa9-" + QByteArray::number(i) << "ete-" + QByteArray::number(i);
        // The digit run is longer than a 64-bit number can hold: for i = 17 it is 17000051, then
        // 7, then twenty sevens, 29 digits in all. The product is taken in qint64 because it would
        // overflow a 32-bit int from i = 2148.
        if (i % 17 == 0)
            raw << "x" + QByteArray::number(qint64(i) * 1000003) + QByteArray::number(i % 10) + QByteArray(20, '7');
    }
    for (const QByteArray &n : raw) {
        // Made with the raw bytes, so the names on disk are the very ones that are sorted below.
        const int fd = ::open((dir + n).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0) << n.constData();
        ::close(fd);
    }
    // Falling back to the bytes leaves only identical names equal. Since std::sort does not keep
    // the order of equal elements, this is what makes the expected list the one possible result.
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
    // An exact mirror image is right even for names equal in the natural order: their tie-break
    // has to turn round too.
    std::reverse(descending.begin(), descending.end());
    EXPECT_EQ(names(listed(d, sortedBy({{ZKAttributeName, false}}))), descending);
    // The timing is set on the class and not on one listing, so it would stay in force for later
    // tests in this process if it were not put back.
    ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs);
}

TEST(ZKFileServer, GroupsWithHeadersBeforeEachGroup)
{
    TestDir t;
    t.file("d/b.txt");
    t.file("d/a.png");
    t.file("d/c.txt");
    t.file("d/noext");
    // The first descriptor makes the groups and the second orders the items inside them. The lists
    // above that are sorted by a single descriptor contain no headers.
    const auto items = listed(t.abs("d"), sortedBy({{ZKAttributeExtension, true}, {ZKAttributeName, true}}));
    QStringList groups;
    for (const auto &i : items)
        if (i->isGroupHeader()) {
            // Headers are rows of the same list as the files, so code that walks a listing has to
            // ask for them. Their title is the value of the attribute they group by.
            EXPECT_EQ(i->groupAttributeID(), ZKAttributeExtension);
            EXPECT_FALSE(i->hasChildren());
            groups << i->valueForAttributeID(ZKAttributeExtension).toString();
        }
    // By its text "None" would come before "png"; it is last because it stands for files without
    // an extension.
    EXPECT_EQ(groups, (QStringList{"png", "txt", "None"}));   // the empty group last
    EXPECT_EQ(names(items), (QStringList{"[png]", "a.png", "[txt]", "b.txt", "c.txt", "[None]", "noext"}));

    // By date: today's items under "Today".
    const auto byDate = listed(t.abs("d"), sortedBy({{ZKAttributeDate, true}, {ZKAttributeName, true}}));
    EXPECT_EQ(names(byDate).first(), QStringLiteral("[Today]"));
    // Four files and one header: the files were made just now, so they share a single group.
    EXPECT_EQ(byDate.size(), 5);
}

TEST(ZKFileServer, HidesInvisiblesAndAppliesTheItemFilter)
{
    TestDir t;
    t.file("d/.dot");
    t.file("d/listed");
    t.file("d/plain");
    // Each line of a file called .hidden names an entry of the same folder to hide; here that is
    // "listed", which has no leading dot.
    t.file("d/.hidden", "listed\n");
    auto shown = std::make_shared<ZKFileServerSettings>();
    EXPECT_EQ(names(listed(t.abs("d"), shown)), (QStringList{"plain"}));
    // The same settings object is used again with a new server, so this flag is the only
    // difference between the two listings.
    shown->setHideInvisibles(false);
    EXPECT_EQ(names(listed(t.abs("d"), shown)), (QStringList{".dot", ".hidden", "listed", "plain"}));

    Recorder r;
    ZKFileServer server(&r);
    const auto req = request(t.abs("d"));
    server.listForRequest(req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did")));
    // The filter lets through just "listed", which the hidden rule takes out. An empty result
    // shows that both apply and that the filter does not bring back a hidden item.
    server.setItemFilter([](const ZKFileServerItem &i) { return i.desc()->name().startsWith(QLatin1Char('l')); }, req);
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 2));
    EXPECT_TRUE(server.listForRequest(req).isEmpty());   // "listed" is hidden by ".hidden"
    EXPECT_TRUE(server.itemFilterForRequest(req));
    // Showing hidden items is a settings change that re-arranges at once.
    server.serverSettings()->setHideInvisibles(false);
    // The waits count up through the test: first listing, filter set, setting changed, filter
    // cleared. No reload is called for any of the later three.
    ASSERT_TRUE(r.waitFor(QStringLiteral("did"), 3));
    EXPECT_EQ(names(server.listForRequest(req)), (QStringList{"listed"}));
    // Given without a request, the empty filter must also clear the one set for req; otherwise the
    // list would stay at one item instead of four.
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
        // A new recorder for each case starts the numbering again, which is why both cases expect
        // "did" with 1.
        Recorder r;
        ZKFileServer server(&r);
        const auto req = request(c.path);
        server.listForRequest(req);
        ASSERT_TRUE(r.waitFor(QStringLiteral("error")));
        const QString name = req->displayName();
        // The log is compared from will onward, leaving out what came before it. A failed read
        // still gets its will and did, with an empty list, and the error follows after did.
        EXPECT_EQ(r.log.mid(r.log.indexOf(QStringLiteral("will ") + name)),
                  (QStringList{"will " + name, "did " + name + " 1", QStringLiteral("error %1 %2").arg(name).arg(c.error),
                               QStringLiteral("idle")}));
        EXPECT_TRUE(server.listForRequest(req).isEmpty());
        EXPECT_EQ(server.errorForRequest(req), c.error);
        server.clearDelegate();
    }
    t.dir("locked");
    // Mode 0 takes away read and search permission, but root is not held to permission bits, so
    // the check has to run as an ordinary user.
    t.setMode("locked", 0);
    runAsUnprivileged([&] {
        Recorder r;
        ZKFileServer server(&r);
        server.listForRequest(request(t.abs("locked")));
        // A failed ASSERT returns from the lambda alone, so the line after it that restores the
        // mode is still reached.
        ASSERT_TRUE(r.waitFor(QStringLiteral("error")));
        EXPECT_TRUE(r.log.contains(QStringLiteral("error locked %1").arg(EACCES))) << r.log.join(QLatin1Char('\n')).toStdString();
        server.clearDelegate();
    });
    // Put back before t goes out of scope, since a folder with mode 0 can be opened by no ordinary
    // user.
    t.setMode("locked", 0755);
}

TEST(ZKFileServer, OddNamesAndLinksListAsTheyAre)
{
    TestDir t;
    t.dir("d");
    const QByteArray dir = QFile::encodeName(t.abs("d"));
    // The bytes ff and fe never occur in UTF-8, a newline is legal in a Linux file name, and 255
    // bytes is the longest name Linux allows.
    const QByteArray odd[] = {"bad\xff\xfe", "two\nlines", QByteArray(255, 'L')};
    for (const QByteArray &n : odd) {
        // Opened by raw bytes, because a name that is not valid UTF-8 may not survive a trip
        // through QString.
        const int fd = ::open((dir + '/' + n).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Two links that point at each other never reach a file, and the dangling one points at
    // nothing. Each must still be listed as an entry.
    t.link("d/loop1", "loop2");
    t.link("d/loop2", "loop1");
    t.link("d/dangling", "nowhere");
    t.dir("d/target");
    t.link("d/tofolder", "target");
    const auto items = listed(t.abs("d"));
    // Three odd names, two loops, the dangling link, target and tofolder.
    ASSERT_EQ(items.size(), 8);
    QSet<QByteArray> raw;
    for (const auto &i : items)
        raw.insert(i->desc()->nativeName());
    for (const QByteArray &n : odd)
        EXPECT_TRUE(raw.contains(n)) << n.toStdString();
    for (const auto &i : items) {
        const QByteArray n = i->desc()->nativeName();
        // These links lead to no folder, so they are aliases without children; tofolder below is
        // an alias and has children, as its target is a folder.
        if (n.startsWith("loop") || n == "dangling") {
            EXPECT_TRUE(i->desc()->isAlias());
            EXPECT_FALSE(i->hasChildren());
        }
        if (n == "tofolder") {
            EXPECT_TRUE(i->hasChildren());
            EXPECT_TRUE(i->desc()->isAlias());
        }
        if (n == "two\nlines") {
            // The name shown to the user is cleaned of the newline, while nativeName above keeps
            // it. Opening a file must therefore go by the native name.
            EXPECT_FALSE(i->valueForAttributeID(ZKAttributeName).toString().contains(QLatin1Char('\n')));
        }
    }
}

TEST(ZKFileServer, ListsProcWithoutHanging)
{
    // Entries in /proc come and go with processes, so only a low minimum is checked. A read that
    // does not finish shows up as the failed wait inside listed().
    const auto items = listed(QStringLiteral("/proc"));
    EXPECT_GT(items.size(), 5);
}

TEST(ZKListingArranger, LaterSnapshotsOfAReadMergedInMatchAFullSort)
{
    // A folder whose names tie in the natural order (case, leading zeros, accents), with folders,
    // an application and hidden entries (the smart sort's ranks and the hidden filter). The read's
    // entries are cut into snapshots of its first entries, as a read still going on hands them
    // out; each is merged into the arrangement of the one before. The result must be the full
    // sort's order with the very same items, and the insertions must turn the list before into it.
    TestDir t;
    const QString d = t.dir("mix");
    const QStringList files{"a1", "a01", "A1", "a001.txt", "b2", "B2", "b10", "\u00e9t\u00e9", "ete", "Ete",
                            "x9", "x09", "x10", "z", "Z", ".hidden1", ".a1", "app.desktop", "n 1", "n 01",
                            "file-2.txt", "file-10.txt", "file-02.txt", "FILE-2.TXT", "0", "00", "1e3"};
    for (const QString &f : files)
        t.file(QStringLiteral("mix/") + f);
    // These four land one level down, so in mix itself they add a single entry, the folder dir.
    for (const QString &f : {QStringLiteral("a1 folder"), QStringLiteral("b2"), QStringLiteral(".c"),
                             QStringLiteral("m")})
        t.dir(QStringLiteral("mix/dir/") + f);
    for (const QString &f : {QStringLiteral("A01"), QStringLiteral("x1"), QStringLiteral("Zz")})
        t.dir(QStringLiteral("mix/") + f);
    // Intervals this long keep the read from handing out early batches, so the snapshot taken
    // below holds the whole folder.
    ZKFolderListing::setBatchTiming(1000000, 1000000, 1000000);
    const auto listing = ZKFolderListing::listingFor(ZKFileDesc::descNoResolve(d));
    listing->ensureLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->isLoaded() && !listing->isBusy(); }, 10000));
    ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs);
    const ZKListingSnapshotPtr full = listing->snapshot();
    const size_t n = full->entries.size();
    // The 27 files plus the folders dir, A01, x1 and Zz make 31 entries.
    ASSERT_EQ(n, size_t(files.size() + 4));
    // The number marks which read a snapshot came from. The cuts below copy it so that they count
    // as parts of the same read; the last check of the test changes it.
    ASSERT_NE(full->batchedRead, 0u);
    // Makes the snapshot a running read would have after k entries, with k from 0 to n. Marking it
    // incomplete is what makes the arranger hand back its sorted state for the next merge.
    const auto firstEntries = [&](size_t k) {
        auto s = std::make_shared<ZKListingSnapshot>();
        s->folder = full->folder;
        s->entries.assign(full->entries.begin(), full->entries.begin() + qsizetype(k));
        s->arenas = full->arenas;
        s->complete = false;
        s->batchedRead = full->batchedRead;
        return ZKListingSnapshotPtr(std::move(s));
    };
    // Replays a change on the old list. Removals go from the back so that earlier row numbers stay
    // valid; insertions go from the front because they are given in rows of the new list. For A C
    // turning into A B C with row 1 inserted, the steps are A null C, then A B C. A wrong range
    // leaves an item out of place and the comparison fails.
    const auto applied = [](ZKFileServerItemList list, const ZKFileServerItemList &now, const ZKListChanges &c) {
        for (auto r = c.removed.crbegin(); r != c.removed.crend(); ++r)
            list.remove(r->first, r->count());
        for (const ZKRowRange &r : c.inserted)
            list.insert(r.first, r.count(), nullptr), std::copy(now.begin() + r.first, now.begin() + r.last + 1,
                                                                list.begin() + r.first);
        return list;
    };

    struct Case { bool ascending; bool smart; bool hide; std::vector<size_t> cuts; };
    // With n = 31 the cuts are 1 and 15; 3, 4 and 30; 10 and 20; 0 and 7; and 31. They cover an
    // empty first batch, a step of a single entry and a last step that adds nothing.
    const Case cases[] = {
        {true, false, false, {1, n / 2}},
        {false, false, false, {3, 4, n - 1}},
        {true, true, true, {n / 3, 2 * n / 3}},
        {false, true, false, {0, 7}},
        {false, false, true, {n}},   // the last batch held everything: nothing to insert
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "ascending " << c.ascending << " smart " << c.smart << " hide " << c.hide
                                        << " first cut " << c.cuts.front());
        ZKListingArranger::Input in;
        in.settings = sortedBy({{ZKAttributeName, c.ascending}}, c.smart);
        in.settings->setHideInvisibles(c.hide);
        in.snapshot = full;
        // Arranged whole from the full snapshot, this is the reference that the merged result must
        // equal.
        const ZKFileServerItemList expected = ZKListingArranger::arrange(in);
        ASSERT_FALSE(expected.isEmpty());

        // Null on the first round, so the first cut is sorted whole; from then on each round
        // merges into the arrangement the round before returned.
        ZKListingArranger::SortedPtr sorted;
        ZKFileServerItemList before;
        for (size_t k : c.cuts) {
            in.snapshot = firstEntries(k);
            ZKListingArranger::Arranged a = ZKListingArranger::arrangeAfter(in, sorted);
            EXPECT_EQ(a.merged, sorted != nullptr);
            if (a.merged)
                EXPECT_EQ(applied(before, a.items, a.insertions), a.items);
            ASSERT_TRUE(a.sorted);
            before = a.items;
            sorted = a.sorted;
        }
        in.snapshot = full;
        ZKListingArranger::Arranged last = ZKListingArranger::arrangeAfter(in, sorted);
        EXPECT_TRUE(last.merged);
        EXPECT_FALSE(last.sorted) << "a complete snapshot's arrangement is not kept";
        // The lists hold pointers, so equality asks for the same item objects and not just the
        // same names.
        EXPECT_EQ(last.items, expected) << names(last.items).join(u'|').toStdString();
        EXPECT_FALSE(last.insertions.reset);
        EXPECT_TRUE(last.insertions.removed.isEmpty());
        // Counts rows shown, not entries read: with hidden items left out, the old list can be
        // shorter than its snapshot.
        EXPECT_EQ(last.insertions.oldCount, before.size());
        EXPECT_EQ(applied(before, last.items, last.insertions), expected);
        if (c.cuts.back() == n)
            EXPECT_TRUE(last.insertions.inserted.isEmpty());

        // Arranged under other settings, or from other entries, it is sorted whole again.
        auto other = sortedBy({{ZKAttributeName, !c.ascending}}, c.smart);
        other->setHideInvisibles(c.hide);
        // A copy, so that in keeps the original settings for the two checks that follow.
        ZKListingArranger::Input flipped = in;
        flipped.settings = other;
        ZKListingArranger::Arranged again = ZKListingArranger::arrangeAfter(flipped, sorted);
        EXPECT_FALSE(again.merged);
        ZKFileServerItemList reversed = expected;
        std::reverse(reversed.begin(), reversed.end());
        // The mirror image is asked of the plain name sort alone, because smart sort compares the
        // kind before the name.
        if (!c.smart)
            EXPECT_EQ(again.items, reversed);
        // Same read number and same entries, but in another order, so the kept arrangement no
        // longer covers the first entries of the snapshot. The result must still match, as the
        // order does not depend on how entries were read.
        auto shuffled = std::make_shared<ZKListingSnapshot>(*full);
        std::reverse(shuffled->entries.begin(), shuffled->entries.end());
        in.snapshot = shuffled;
        ZKListingArranger::Arranged reread = ZKListingArranger::arrangeAfter(in, sorted);
        EXPECT_FALSE(reread.merged);
        EXPECT_EQ(reread.items, expected);
        // Here the entries are unchanged and just the read number differs, which alone must
        // prevent a merge.
        auto otherRead = std::make_shared<ZKListingSnapshot>(*full);
        ++otherRead->batchedRead;
        in.snapshot = otherRead;
        EXPECT_FALSE(ZKListingArranger::arrangeAfter(in, sorted).merged);
    }
}

TEST(ZKListingArranger, TheComputerRootLeavesOutTheKindsOfVolumeItsHideFlagsName)
{
    // The volumes are those of the machine running the test, so the expected counts are worked out
    // from the listing itself.
    const auto listing = ZKFolderListing::listingFor(ZKFileDesc::computer());
    listing->ensureLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return listing->isLoaded() && !listing->isBusy(); }, 10000));
    const ZKListingSnapshotPtr volumes = listing->snapshot();
    // What each kind of volume this machine has should do under each flag.
    int hard = 0, removable = 0, network = 0;
    for (const ZKListingEntry &e : volumes->entries) {
        // Counts each volume once, asking for network first, then ejectable, and taking the rest
        // as hard disks. A network volume that is also ejectable would count as network.
        const ZKFileDescPtr &d = e.item->desc();
        (d->isNetwork() ? network : d->isEjectable() ? removable : hard) += 1;
    }
    ASSERT_GT(hard, 0) << "the machine's root file system is a hard disk";
    const struct {
        bool hideHard, hideRemovable, hideNetwork;
    } cases[] = {{false, false, false}, {true, false, false}, {false, true, false}, {false, false, true}, {true, true, true}};
    for (const auto &c : cases) {
        ZKListingArranger::Input in;
        in.snapshot = volumes;
        in.settings = std::make_shared<ZKFileServerSettings>();
        in.settings->setHideHardDisks(c.hideHard);
        in.settings->setHideRemovableMedia(c.hideRemovable);
        in.settings->setHideNetworkServers(c.hideNetwork);
        // With two hard disks, one removable and no network volume, for example, hiding removable
        // media leaves 2 and hiding the three kinds leaves 0.
        const int expected = (c.hideHard ? 0 : hard) + (c.hideRemovable ? 0 : removable) + (c.hideNetwork ? 0 : network);
        EXPECT_EQ(ZKListingArranger::arrange(in).size(), expected) << c.hideHard << c.hideRemovable << c.hideNetwork;
    }
    // A folder's own listing is not touched by them.
    TestDir t;
    t.file(QStringLiteral("a"));
    const auto folder = ZKFolderListing::listingFor(ZKFileDesc::descNoResolve(t.path().toUtf8()));
    folder->ensureLoaded();
    ASSERT_TRUE(QTest::qWaitFor([&] { return folder->isLoaded() && !folder->isBusy(); }, 10000));
    ZKListingArranger::Input in;
    in.snapshot = folder->snapshot();
    in.settings = std::make_shared<ZKFileServerSettings>();
    in.settings->setHideHardDisks(true);
    // The one file stays listed although hard disks are hidden: the flag concerns volumes under
    // the computer root.
    EXPECT_EQ(ZKListingArranger::arrange(in).size(), 1);
}
