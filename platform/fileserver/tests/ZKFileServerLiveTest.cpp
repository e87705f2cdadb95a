// Live folders: changes made underneath a shown folder reach the delegate as incremental updates
// that keep the objects of unchanged and modified items; shared listings; details and sizes.

#include "HeldWatchSetUp.h"
#include "Recorder.h"
#include "TestDir.h"
#include "ZKFileAttrs.h"
#include "ZKFileMetadata.h"
#include "ZKFileServerItemSearch.h"
#include "ZKFileWatcher.h"
#include "ZKFolderListing.h"

#include <QFile>
#include <QScopeGuard>
#include <functional>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct Shown {
    Recorder rec;
    ZKFileServer server{&rec};
    ZKFileServerRequestPtr req;
    explicit Shown(const QString &path, bool hideInvisibles = true)
    {
        server.serverSettings()->setHideInvisibles(hideInvisibles);
        req = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
        server.listForRequest(req);
        EXPECT_TRUE(rec.waitFor(QStringLiteral("did")));
    }
    ~Shown() { server.clearDelegate(); }
    ZKFileServerItemList items() { return server.listForRequest(req); }
    ZKFileServerItemPtr item(const QString &name)
    {
        for (const auto &i : items())
            if (i->desc() && i->desc()->name() == name)
                return i;
        return nullptr;
    }
    bool waitForNames(const QStringList &wanted)
    {
        return QTest::qWaitFor([&] { return names(items()) == wanted; }, 10000);
    }
};

} // namespace

TEST(ZKFileServerLive, CreateDeleteRenameAndModifyUnderneath)
{
    TestDir t;
    t.file("d/keep", "1");
    t.file("d/gone");
    t.file("d/old");
    Shown s(t.abs("d"));
    const auto keep = s.item(QStringLiteral("keep"));
    ASSERT_TRUE(keep);

    t.file("d/new");
    ASSERT_TRUE(::unlink(QFile::encodeName(t.abs("d/gone")).constData()) == 0);
    ASSERT_TRUE(::rename(QFile::encodeName(t.abs("d/old")).constData(), QFile::encodeName(t.abs("d/renamed")).constData()) == 0);
    ASSERT_TRUE(s.waitForNames({"keep", "new", "renamed"}));
    EXPECT_EQ(s.item(QStringLiteral("keep")), keep);   // the same object
    const int dids = s.rec.count(QStringLiteral("did"));

    // Writing to a file refreshes that item in place: no new list, the same object, new size.
    QFile f(t.abs("d/keep"));
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("more");
    f.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.refreshed.isEmpty(); }, 10000));
    EXPECT_EQ(s.rec.refreshed.last(), ZKFileServerItemList{keep});
    EXPECT_EQ(keep->valueForAttributeID(ZKAttributeSize).toLongLong(), 5);
    EXPECT_EQ(s.rec.count(QStringLiteral("did")), dids);
    EXPECT_EQ(s.item(QStringLiteral("keep")), keep);
    EXPECT_FALSE(s.rec.offMainThread);
}

// Rows inserted or removed in place are offered for preparation first, with the changes the
// delivery brings; a delegate that prepared gets the delivery on the next turn, one that did not
// at once. A first list is not offered.
TEST(ZKFileServerLive, AChangeInPlaceIsOfferedForPreparationFirst)
{
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "prepared" : "not prepared");
        TestDir t;
        t.file("d/b");
        t.file("d/d");
        Shown s(t.abs("d"));
        EXPECT_TRUE(s.rec.prepared.isEmpty());
        s.rec.prepareAnswer = answer;
        const int dids = s.rec.count(QStringLiteral("did"));

        t.file("d/a");
        ASSERT_TRUE(s.waitForNames({"a", "b", "d"}));
        ASSERT_EQ(s.rec.prepared.size(), 1);
        const ZKListChanges &c = s.rec.prepared.first();
        EXPECT_FALSE(c.reset);
        EXPECT_EQ(c.firstChangedRow(), 0);
        EXPECT_EQ(c.inserted, (QList<ZKRowRange>{{0, 0}}));
        EXPECT_TRUE(c.removed.isEmpty());
        const ZKListChanges delivered = s.server.changesForRequest(s.req);
        EXPECT_EQ(delivered.inserted, c.inserted);
        EXPECT_EQ(s.rec.willAfterATurn, QList<bool>{answer});
        EXPECT_EQ(s.rec.count(QStringLiteral("did")), dids + 1);

        // A removal likewise.
        ASSERT_EQ(::unlink(QFile::encodeName(t.abs("d/b")).constData()), 0);
        ASSERT_TRUE(s.waitForNames({"a", "d"}));
        ASSERT_EQ(s.rec.prepared.size(), 2);
        EXPECT_EQ(s.rec.prepared.last().removed, (QList<ZKRowRange>{{1, 1}}));
        EXPECT_EQ(s.rec.willAfterATurn, (QList<bool>{answer, answer}));
        EXPECT_FALSE(s.rec.offMainThread);
    }
}

TEST(ZKFileServerLive, ABurstOfChangesIsOneOrTwoUpdates)
{
    TestDir t;
    t.dir("d");
    Shown s(t.abs("d"));
    const int before = s.rec.count(QStringLiteral("did"));
    for (int i = 0; i < 300; ++i)
        t.file(QStringLiteral("d/f%1").arg(i));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.items().size() == 300; }, 10000));
    EXPECT_LE(s.rec.count(QStringLiteral("did")) - before, 3);
}

TEST(ZKFileServerLive, TheShownFolderVanishing)
{
    TestDir t;
    t.file("d/a");
    Shown s(t.abs("d"));
    ASSERT_EQ(::unlink(QFile::encodeName(t.abs("d/a")).constData()), 0);
    ASSERT_EQ(::rmdir(QFile::encodeName(t.abs("d")).constData()), 0);
    ASSERT_TRUE(s.rec.waitFor(QStringLiteral("error")));
    EXPECT_TRUE(s.rec.log.contains(QStringLiteral("error d %1").arg(ENOENT)));
    EXPECT_TRUE(s.items().isEmpty());
}

TEST(ZKFileServerLive, ServersShareOneListingAndItsItems)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    Shown one(t.abs("d"));
    Shown two(t.abs("d"));
    ASSERT_EQ(one.items().size(), 2);
    EXPECT_EQ(one.items()[0], two.items()[0]);
    // Sorting differently in one does not change the other.
    one.server.serverSettings()->setSortDescriptors({{ZKAttributeName, false}});
    ASSERT_TRUE(one.rec.waitFor(QStringLiteral("did"), 2));
    EXPECT_EQ(names(one.items()), (QStringList{"b", "a"}));
    EXPECT_EQ(names(two.items()), (QStringList{"a", "b"}));
    // A change is seen by both.
    t.file("d/c");
    ASSERT_TRUE(one.waitForNames({"c", "b", "a"}));
    ASSERT_TRUE(two.waitForNames({"a", "b", "c"}));
}

TEST(ZKFileServerLive, DetailsAndFolderSizesArriveAsRefreshes)
{
    TestDir t;
    t.file("d/tagged");
    t.file("d/sub/one", QByteArray(1000, 'x'));
    t.file("d/sub/two", QByteArray(500, 'x'));
    int err = 0;
    const bool xattrs = ZKFileMetadata::setComment(QFile::encodeName(t.abs("d/tagged")), QStringLiteral("hello"), &err);
    Shown s(t.abs("d"));
    const auto tagged = s.item(QStringLiteral("tagged"));
    const auto sub = s.item(QStringLiteral("sub"));
    ASSERT_TRUE(tagged && sub);
    EXPECT_EQ(tagged->valueForAttributeID(ZKAttributeComment).toString(), QString());   // not read yet
    ASSERT_TRUE(QTest::qWaitFor([&] { return tagged->hasDetails(); }, 10000));
    if (xattrs)
        EXPECT_EQ(tagged->valueForAttributeID(ZKAttributeComment).toString(), QStringLiteral("hello"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return s.rec.count(QStringLiteral("refresh")) > 0; }, 10000));
    EXPECT_EQ(sub->valueForAttributeID(ZKAttributeItemInfo).toString(), QString());   // asks for it
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sub->valueForAttributeID(ZKAttributeItemInfo).toString().isEmpty(); }, 10000));
    EXPECT_EQ(sub->valueForAttributeID(ZKAttributeItemInfo).toString(), QStringLiteral("2 items"));

    EXPECT_EQ(sub->valueForAttributeID(ZKAttributeSize).toLongLong(), -1);
    s.server.serverSettings()->setCalculateFolderSizes(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sub->folderSize() >= 0; }, 10000));
    EXPECT_EQ(sub->folderSize(), 1500);
}

// The folder is watched only once its first read has worked; a file made while that read runs must
// still be listed (the read may or may not have seen it: either way it ends up in the list).
TEST(ZKFileServerLive, AFileMadeDuringTheFirstReadIsListed)
{
    TestDir t;
    for (int i = 0; i < 5000; ++i)
        t.file(QStringLiteral("d/f%1").arg(i));
    Recorder rec;
    ZKFileServer server(&rec);
    const auto req = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(t.abs("d")));
    server.listForRequest(req);
    t.file("d/made-while-reading");   // most often before the read reaches the end
    ASSERT_TRUE(rec.waitFor(QStringLiteral("did")));
    // A big first read comes in batches: wait for the whole folder, not just the first delivery.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto list = server.listForRequest(req);
            return list.size() == 5001 && names(list).contains(QStringLiteral("made-while-reading"));
        },
        10000))
        << server.listForRequest(req).size();
    server.clearDelegate();
}

// The folder's watch is set up off the main thread; here its kernel call is held, as on a mount
// that stopped answering. The folder is listed all the same, an item made before the watch is in
// place is listed once it is, and later changes are reported.
TEST(ZKFileServerLive, AFolderWhoseWatchIsHeldUpIsListedAndMissesNothing)
{
    TestDir t;
    t.file("d/first");
    const QByteArray dir = t.abs("d").toUtf8();
    const auto held = HeldWatchSetUp::install(dir);
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    Shown shown(t.abs("d"));
    EXPECT_EQ(names(shown.items()), QStringList{QStringLiteral("first")});
    ASSERT_TRUE(held->waitEntered());
    t.file("d/made-before-the-watch");
    held->release();
    EXPECT_TRUE(shown.waitForNames({QStringLiteral("first"), QStringLiteral("made-before-the-watch")}))
        << names(shown.items()).join(u',').toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZKFileWatcher::sharedInstance().hasKernelWatch(dir); }, 10000));
    t.file("d/later");
    EXPECT_TRUE(shown.waitForNames({QStringLiteral("first"), QStringLiteral("later"), QStringLiteral("made-before-the-watch")}))
        << names(shown.items()).join(u',').toStdString();
}

TEST(ZKFileServerLive, ListingIndexesItsNodesAfterEveryRead)
{
    TestDir t;
    t.file("d/a");
    t.file("d/b");
    Shown s(t.abs("d"));
    auto answersAsPlainSearch = [&] {
        const auto listing = ZKFolderListing::existingListingFor(ZKFileDesc::descNoResolve(t.abs("d")));
        const ZKListingSnapshotPtr snap = listing ? listing->snapshot() : nullptr;
        if (!snap || !snap->nodes || !snap->nodes->isCurrent())
            return false;
        const ZKFileServerItemList items = s.items();
        QList<ZKNodeID> nodes;
        for (const auto &i : items)
            nodes << i->desc()->attrsIfLoaded()->node;
        const auto helped = ZKFileServerItemSearch::search(items, false, snap->nodes)->indexesWithNodes(nodes);
        return helped == ZKFileServerItemSearch::search(items)->indexesWithNodes(nodes) && helped.size() == items.size();
    };
    EXPECT_TRUE(answersAsPlainSearch());
    t.file("d/c");   // an incremental refresh makes a new snapshot
    ASSERT_TRUE(s.waitForNames({"a", "b", "c"}));
    EXPECT_TRUE(answersAsPlainSearch());
}

TEST(ZKFileServerLive, DisplaySettingsRefreshTheShownItemsWithoutListingAgain)
{
    TestDir t;
    t.file("d/a");
    t.file("d/.hidden");
    t.dir("d/sub");
    Shown s(t.abs("d"), false);
    const ZKFileServerItemList before = s.items();
    ASSERT_EQ(before.size(), 3);
    const auto settings = s.server.serverSettings();
    const std::pair<const char *, std::function<void()>> changes[] = {
        {"boldFolders", [&] { settings->setBoldFolders(!settings->boldFolders()); }},
        {"italicizeAliases", [&] { settings->setItalicizeAliases(!settings->italicizeAliases()); }},
        {"dimInvisibles", [&] { settings->setDimInvisibles(!settings->dimInvisibles()); }},
        {"showIconPreview", [&] { settings->setShowIconPreview(!settings->showIconPreview()); }},
        {"showIconPreviewOnNetworkVolumes",
         [&] { settings->setShowIconPreviewOnNetworkVolumes(!settings->showIconPreviewOnNetworkVolumes()); }},
    };
    for (const auto &[what, change] : changes) {
        s.rec.log.clear();
        s.rec.refreshed.clear();
        change();
        ASSERT_TRUE(s.rec.waitFor(QStringLiteral("refresh"))) << what;
        // Every shown item, the same objects, and no new listing or update of the list.
        EXPECT_EQ(s.rec.refreshed.value(0), before) << what;
        EXPECT_EQ(s.rec.count(QStringLiteral("will")) + s.rec.count(QStringLiteral("did")), 0) << what << " " << s.rec.log.join(',').toStdString();
        EXPECT_EQ(s.items(), before) << what;
    }
}

// Refreshes name exactly the shown items however the list got there: rows inserted, removed,
// renamed, sorted again, taken off the display. An item no longer shown is never reported, even
// when its file changes.
TEST(ZKFileServerLive, RefreshesFollowTheShownItemsThroughEveryChange)
{
    TestDir t;
    t.file("d/a");
    t.file("d/c");
    t.file("d/taken");
    Shown s(t.abs("d"));
    const auto settings = s.server.serverSettings();
    const auto path = [&](const char *name) { return QFile::encodeName(t.abs(QStringLiteral("d/") + QLatin1String(name))); };
    ZKFileServerItemPtr taken;
    s.rec.refreshed.clear();
    settings->setBoldFolders(!settings->boldFolders());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.refreshed.isEmpty(); }, 10000));
    const struct {
        const char *what;
        std::function<void()> change;
        QStringList shown;
    } steps[] = {
        {"a file made", [&] { t.file("d/b"); }, {"a", "b", "c", "taken"}},
        {"a file deleted", [&] { ::unlink(path("a").constData()); }, {"b", "c", "taken"}},
        {"a file renamed", [&] { ::rename(path("c").constData(), path("e").constData()); }, {"b", "e", "taken"}},
        {"sorted again", [&] { settings->setSortDescriptors({{ZKAttributeName, false}}); }, {"taken", "e", "b"}},
        {"taken off the display",
         [&] {
             taken = s.item(QStringLiteral("taken"));
             s.server.removeItems({taken});
         },
         {"e", "b"}},
    };
    for (const auto &step : steps) {
        step.change();
        ASSERT_TRUE(s.waitForNames(step.shown)) << step.what << ": " << names(s.items()).join(',').toStdString();
        // A new look refreshes every shown item, in the list's order.
        s.rec.refreshed.clear();
        settings->setBoldFolders(!settings->boldFolders());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.refreshed.isEmpty(); }, 10000)) << step.what;
        EXPECT_EQ(s.rec.refreshed.value(0), s.items()) << step.what;
    }

    // The file of the item taken off the display and a shown file change: only the shown one is
    // refreshed.
    ASSERT_TRUE(taken);
    const auto shown = s.item(QStringLiteral("b"));
    s.rec.refreshed.clear();
    for (const char *name : {"taken", "b"}) {
        QFile f(t.abs(QStringLiteral("d/") + QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !s.rec.refreshed.isEmpty() && s.rec.refreshed.last().contains(shown); }, 10000));
    for (const ZKFileServerItemList &items : std::as_const(s.rec.refreshed))
        EXPECT_FALSE(items.contains(taken));
    EXPECT_EQ(names(s.items()), QStringList({"e", "b"}));
}

TEST(ZKFileServerLive, RefreshesFollowTheShownItemsThroughBigDeliveries)
{
    // Deliveries changing thousands of rows at once (a big folder's first list, a new order) and a
    // small change after them: a new look refreshes exactly the items shown, in the list's order.
    TestDir t;
    constexpr int kFiles = 6000;
    for (int i = 0; i < kFiles; ++i)
        t.file(QStringLiteral("d/f%1").arg(i, 4, 10, QLatin1Char('0')));
    Shown s(t.abs("d"));
    const auto settings = s.server.serverSettings();
    const QByteArray gone = QFile::encodeName(t.abs(QStringLiteral("d/f0100")));
    const struct {
        const char *what;
        std::function<void()> change;
        qsizetype count;
        QString first;
    } steps[] = {
        {"the first list", [] {}, kFiles, QStringLiteral("f0000")},
        {"sorted again", [&] { settings->setSortDescriptors({{ZKAttributeName, false}}); }, kFiles, QStringLiteral("f5999")},
        {"a file deleted", [&] { ::unlink(gone.constData()); }, kFiles - 1, QStringLiteral("f5999")},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        ASSERT_TRUE(QTest::qWaitFor([&] {
            const ZKFileServerItemList items = s.items();
            return items.size() == step.count && items.first()->desc()->name() == step.first;
        }, 10000));
        s.rec.refreshed.clear();
        settings->setBoldFolders(!settings->boldFolders());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !s.rec.refreshed.isEmpty(); }, 10000));
        EXPECT_EQ(s.rec.refreshed.value(0), s.items());
    }
}
