// The find window's search without its window: the form's values, starting, stopping and
// restarting, the status, removing results (also from arranged results with group headers), the
// alert of an incomplete search, and the form's pop-ups.

#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKFindWindowController.h"
#include "ZKMenuItem.h"
#include "ZKSimpleAlert.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

// A results view that shows the list as the server gives it (group headers included).
struct Results : ZKFindResultsViewProtocol {
    // reloadData() dereferences this pointer, so the fixture fills it in before it hands the view
    // to the controller.
    ZKFindWindowController *c = nullptr;
    // shown is what findList() gave at the last reload. A change in the server's list reaches the
    // checks only after the controller has called reloadData(), which is why many checks below
    // wait.
    ZKFileServerItemList shown, selected;
    int reloads = 0;
    void reloadData() override
    {
        ++reloads;
        shown = c->findList();
    }
    qsizetype numberOfItemsIgnoringGroups() const override
    {
        qsizetype n = 0;
        for (const auto &i : shown)
            n += !i->isGroupHeader();
        return n;
    }
    qsizetype numberOfSelectedItems() const override { return selected.size(); }
    ZKFileServerItemList selectedItems() const override { return selected; }
    void deselectAll() override { selected.clear(); }
    void itemsNeedRefresh(const ZKFileServerItemList &) override {}
    // Sorted by name, so that the checks depend neither on the order in which the search finds
    // files nor on the arrangement of the list. Duplicates stay in, so a result listed twice shows
    // up as a wrong size.
    QStringList names() const
    {
        QStringList out;
        for (const auto &i : shown)
            if (!i->isGroupHeader())
                out << i->desc()->name();
        out.sort();
        return out;
    }
    // Gives the first result with that name, so a test that uses it needs file names that are
    // unique across its folders. Null when nothing matches.
    ZKFileServerItemPtr item(const QString &name) const
    {
        for (const auto &i : shown)
            if (!i->isGroupHeader() && i->desc()->name() == name)
                return i;
        return nullptr;
    }
};

struct Fixture : ::testing::Test {
    TestDir t;
    ZKFindWindowController c;
    Results results;
    QList<bool> buttons;
    // Starts at -1, so that a report of no items and no selection can be told from no report at
    // all.
    QPair<qsizetype, qsizetype> counts{-1, -1};
    void SetUp() override
    {
        results.c = &c;
        c.setUIAccess(&results);
        c.updateFindButton = [this](bool busy) { buttons << busy; };
        c.updateNumItems = [this](qsizetype n, qsizetype s) { counts = {n, s}; };
        c.form.searchLocations = {ZKFileDesc::descNoResolve(t.path())};
        c.form.searchInsideSystemFolder = true;
    }
    // results is declared after c and is therefore destroyed before it. Taking the view off here
    // keeps the controller from holding a pointer to a dead view while it is destroyed itself.
    void TearDown() override { c.setUIAccess(nullptr); }
    // Runs the event loop until the controller is idle and the last button report was "not busy",
    // for 10 seconds at most. buttons keeps its values from one search to the next, so the wait
    // for a second search relies on findAction() having marked it as running before it returns.
    bool waitUntilDone()
    {
        return QTest::qWaitFor([&] { return !c.isFindInProgress() && !buttons.isEmpty() && !buttons.last(); }, 10000);
    }
};

} // namespace

TEST(ZKFindWindowControllerForm, TheFormBecomesTheFindParameter)
{
    ZKFindForm f;
    f.name = QStringLiteral("x");
    f.searchLocations = {ZKFileDesc::descNoResolve(QStringLiteral("/tmp"))};
    struct Case { QString extension; QString kept; };
    // Just one leading dot is dropped: "..txt" keeps its second dot and becomes ".txt", while "md"
    // passes unchanged.
    const Case extensions[] = {{QStringLiteral(".txt"), QStringLiteral("txt")}, {QStringLiteral("..txt"), QStringLiteral(".txt")},
                               {QString(), QString()}, {QStringLiteral("md"), QStringLiteral("md")}};
    for (const Case &c : extensions) {
        f.extension = c.extension;
        EXPECT_EQ(ZKFindWindowController::findParamFromForm(f)->extension(), c.kept) << qPrintable(c.extension);
    }
    // An empty text gives 0, not four blanks (0x20202020). Otherwise each character fills one byte
    // from the top: T, E, X, T are 54, 45, 58, 54.
    EXPECT_EQ(ZKFindWindowController::fourCharCode(QString()), 0u);
    EXPECT_EQ(ZKFindWindowController::fourCharCode(QStringLiteral("TEXT")), 0x54455854u);
    EXPECT_EQ(ZKFindWindowController::fourCharCode(QStringLiteral("ab")), 0x61622020u);   // padded with blanks
    f.nameMatchSpecifier = ZKFindForm::kNameOnlyTag;
    // A kind is chosen on purpose: the 0 expected below then shows that it was dropped, not that
    // it was never set.
    f.kind = 4;
    EXPECT_TRUE(ZKFindWindowController::findParamFromForm(f)->isNameOnly());
    EXPECT_EQ(ZKFindWindowController::findParamFromForm(f)->kind(), 0) << "name only ignores the rest";
}

TEST_F(Fixture, SearchesStartStopAndRestart)
{
    // Both %1 take the same number, as in d7/match-7.txt. Each file has its own folder, so finding
    // all 30 takes a descent into the subfolders.
    for (int i = 0; i < 30; ++i)
        t.file(QStringLiteral("d%1/match-%1.txt").arg(i));
    t.file("other.txt");
    c.form.name = QStringLiteral("match");
    // The argument tells where the action came from: false for a click on the Find button, true
    // for Return in a field.
    c.findAction(false);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(results.names().size(), 30);
    EXPECT_EQ(counts, (QPair<qsizetype, qsizetype>{30, 0}));

    // Return in a field restarts with the new form; a click on Find while idle starts again.
    c.form.name = QStringLiteral("other");
    c.findAction(true);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(results.names(), QStringList{"other.txt"});
    EXPECT_EQ(c.fileServer().serverRequests().size(), 1) << "one request at a time";

    // The Spotlight tab: no predicate, or no locations, empties the list and starts nothing.
    c.currentTab = 2;
    // The list still holds other.txt from the search before. The checks follow without a wait, so
    // findAction() has to empty the list and reload the view before it returns.
    c.editorPredicate = nullptr;
    c.findAction(false);
    EXPECT_TRUE(results.names().isEmpty());
    EXPECT_FALSE(c.isFindInProgress());
    // The hyphen in the pattern matters: match-7.txt ends in "-7.txt", but match-17.txt and
    // match-27.txt do not, so one of the 30 files is left.
    c.editorPredicate = ZKSpotlightPredicate::spotlightPredicateWithPredicate(
        QStringLiteral("kMDItemFSName ENDSWITH \"-7.txt\""), {ZKFileDesc::descNoResolve(t.path())});
    c.findAction(false);
    ASSERT_TRUE(waitUntilDone());
    EXPECT_EQ(results.names(), QStringList{"match-7.txt"});
}

TEST_F(Fixture, RemovingResultsTakesOffTheItemsThemselvesAlsoWhenGrouped)
{
    t.file("a/one.png", "p");
    t.file("a/two.txt", "t");
    t.file("b/three.png", "p");
    t.file("b/four.txt", "t");
    // Arranged by kind: group headers stand among the results in the server's list.
    c.fileServer().serverSettings()->setSortDescriptors(ZKFileServer::sortDescriptors(27, true, 1, true));
    // The name is matched anywhere in a file's name, so a dot finds all four files but not the
    // folders a and b.
    c.form.name = QStringLiteral(".");
    c.doSearch();
    ASSERT_TRUE(waitUntilDone());
    // The grouped list may reach the view after the search has reported its end, so it gets a wait
    // of its own.
    ASSERT_TRUE(QTest::qWaitFor([&] { return results.names().size() == 4; }, 5000)) << results.names().join(',').toStdString();
    ASSERT_GT(results.shown.size(), 4) << "the list holds group headers";

    // With headers in between, a row of the list is not the number of a result. Taking off
    // four.txt has to leave exactly the other three, which names() gives in alphabetical order.
    c.removeItemsFromList({results.item(QStringLiteral("four.txt"))});
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.names() == QStringList{"one.png", "three.png", "two.txt"}; }, 5000))
        << results.names().join(',').toStdString();
    // An item the list does not hold (another search's) changes nothing.
    const auto stranger = ZKFileServerItem::item(ZKFileDesc::descNoResolve(t.abs("a/elsewhere")));
    c.removeItemsFromList({stranger});
    // There is no change to wait for, so the event loop runs for a moment to let a mistaken
    // removal show itself.
    QTest::qWait(100);
    EXPECT_EQ(results.names().size(), 3);

    // After the selection went to the trash.
    results.selected = {results.item(QStringLiteral("one.png"))};
    c.removeSelectedItems();
    // In this view only deselectAll() empties selected, so the check proves that the controller
    // called it before removeSelectedItems() returned.
    EXPECT_TRUE(results.selected.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return results.names() == QStringList{"three.png", "two.txt"}; }, 5000));
}

TEST_F(Fixture, AnUnreadableLocationIsNamedInTheAlertWithItsReason)
{
    t.file("open/report-a");
    t.file("locked/report-b");
    t.setMode("locked", 0);
    // Mode 0 does not keep root out of a folder. Run as root, the search would find report-b and
    // raise no alert, so the body runs without those privileges.
    runAsUnprivileged([&] {
        QList<ZKSimpleAlert::Alert> alerts;
        // Alerts are collected in the local list through this presenter. It refers to that list,
        // so it has to be cleared while the list still exists.
        ZKSimpleAlert::setPresenter([&](const ZKSimpleAlert::Alert &a) { alerts << a; });
        c.form.searchLocations = {ZKFileDesc::descNoResolve(t.abs("open")), ZKFileDesc::descNoResolve(t.abs("locked"))};
        c.form.name = QStringLiteral("report");
        c.doSearch();
        ASSERT_TRUE(waitUntilDone());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !alerts.isEmpty(); }, 5000));
        // Two locations are searched and one of them fails, so exactly one alert is due.
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, QStringLiteral("Find results incomplete."));
        EXPECT_EQ(alerts[0].subMessage, ZKFindWindowController::incompleteDetail(t.abs("locked"), EACCES));
        // The comparison above builds its text with the controller's own function and would hold
        // even if that left the path out, so the path is looked for separately.
        EXPECT_TRUE(alerts[0].subMessage.contains(t.abs("locked")));
        EXPECT_EQ(results.names(), QStringList{"report-a"}) << "what was found elsewhere stays";
        ZKSimpleAlert::setPresenter({});
    });
}

TEST(ZKFindWindowControllerMenus, ThePopUpsCarryTheFormsTags)
{
    // Separators are skipped because they are no choices. The lambda also deletes the menu, so a
    // caller must not use it afterwards.
    auto tags = [](QMenu *m) {
        QList<qint64> out;
        for (QAction *a : m->actions())
            if (!a->isSeparator())
                out << ZKMenuItemTag(a);
        delete m;
        return out;
    };
    const QList<qint64> access = tags(ZKFindWindowController::accessMenu());
    // One entry tagged -1, nine common modes, then the full list: 8 x 8 x 8 = 512 combinations of
    // read, write and execute for owner, group and others, from 0777 down to 0.
    ASSERT_EQ(access.size(), 1 + 9 + 512);
    EXPECT_EQ(access.mid(0, 10), (QList<qint64>{-1, 0777, 0755, 0666, 0664, 0644, 0622, 0600, 0444, 0400}));
    EXPECT_EQ(access[10], 0777) << "0777 again at the top of the full list";
    EXPECT_EQ(access.last(), 0);
    EXPECT_EQ(tags(ZKFindWindowController::labelMenu()), (QList<qint64>{-1, 0, 1, 2, 3, 4, 5, 6, 7}));
    // Owners and groups: "All" (−100) alone until the menu first opens, then the accounts, once.
    QMenu *owners = ZKFindWindowController::ownerMenu();
    ASSERT_EQ(owners->actions().size(), 1);
    EXPECT_EQ(ZKMenuItemTag(owners->actions().first()), -100);
    // Sent by hand, the signal fills the menu without opening a window. The second one below must
    // add nothing.
    Q_EMIT owners->aboutToShow();
    const qsizetype once = owners->actions().size();
    EXPECT_GT(once, 1);
    Q_EMIT owners->aboutToShow();
    EXPECT_EQ(owners->actions().size(), once);
    delete owners;
    // value(0) gives 0 for an empty list, so a menu without entries fails the comparison instead
    // of reading out of range.
    EXPECT_EQ(tags(ZKFindWindowController::groupMenu()).value(0), -100);
}
