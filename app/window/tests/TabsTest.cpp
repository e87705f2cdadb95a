// Tabs of a pane over real folders: lazy restore, the first folder of a default tab, closing with
// undo, reordering, drops on the bar, titles, the tab-bar notification, the history of a tab and
// the walk back when folders vanish, and the select-existing rule for new windows.

#include "PerTestReset.h"
#include "TestDir.h"
#include "ZKBrowserRevealer.h"
#include "ZKResponder.h"
#include "ZKTabBarContainer.h"
#include "ZKRevealer.h"
#include "ZKBrowserUndoManager.h"
#include "OpenDocument.h"
#include "ZKCombiView.h"
#include "ZKCurrentBrowserMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKMenuCommandMgr.h"
#include "ZKFileSystemNotificationMgr.h"
#include "ZKNextRequestInBrowserMgr.h"
#include "ZKNotificationCenter.h"
#include "ZKRecentListRequestManager.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Every finished file operation of a test joins the shared undo list, as it does in the program:
// each test of this executable starts with nothing to undo, as after the trash was emptied.
const PerTestReset emptySharedUndoList([] { ZKSharedUndoHandler::sharedInstance().tokenFinished(ZKActionToken::emptyTrash()); });

// A plain pane: its browser area and the undo manager its widgets offer.
class TestPane : public QWidget, public ZKUndoManagerProvider {
public:
    // The order matters: the manager is handed the area, so the area must exist first. With null
    // options the pane starts with one default tab, which addTabs later removes. Nothing here
    // passes undo to the manager by hand; a manager made without an area gets it through
    // setUndoManager, as in the test of the gone pane.
    explicit TestPane(const ZKBrowserOptionsModelPtr &options = nullptr, quint16 browserID = 1)
    {
        auto *layout = new QVBoxLayout(this);
        area = new QStackedWidget;
        layout->addWidget(area);
        undo = new ZKBrowserUndoManager(this);
        manager = std::make_unique<ZKTabbedBrowserViewMgr>(&bar, options, browserID, area);
    }
    // The manager goes first, while the bar, the area and the undo manager are still alive; the
    // child widgets are deleted later, by the QWidget base destructor.
    ~TestPane() override { manager.reset(); }
    ZKUndoManager *undoManager() const override { return undo; }

    // Lists the folder name of each tab in bar order, or "-" for a tab without a request or
    // directory. It asks the tab itself and not its browser, so a tab whose views are not built
    // answers too. Folders of the same name under different parents look alike here.
    QStringList paths() const
    {
        QStringList out;
        for (qsizetype i = 0; i < manager->numberOfTabs(); ++i) {
            const ZKFileServerRequestPtr r = manager->tabAtIndex(i)->serverRequest();
            out << (r && r->directory() ? QDir(r->directory()->path()).dirName() : QStringLiteral("-"));
        }
        return out;
    }

    // Declared before the manager, which holds its address, so it is also destroyed after it.
    ZKTabBarDelegateMgr bar;
    QStackedWidget *area = nullptr;
    ZKBrowserUndoManager *undo = nullptr;
    std::unique_ptr<ZKTabbedBrowserViewMgr> manager;
};

// The path is stored as given and need not exist: tests pass files and missing folders to see how
// a restored tab copes.
ZKBrowserTabModelPtr model(const QString &path)
{
    ZKBrowserTabModelPtr m = ZKBrowserTabModel::create();
    m->setPath(path);
    return m;
}

ZKBrowserTabSpecPtr specFor(const QString &path) { return ZKBrowserTabSpec::spec(model(path)); }

ZKFileServerRequestPtr requestFor(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// Reads the built browser alone, so a tab that was neither shown nor built by a call to browser()
// gives an empty string even when its spec names a folder. Use TestPane::paths() to ask without
// needing views. The view must not be null.
QString shownPath(ZKTabbedBrowserView *view)
{
    const ZKFileServerRequestPtr r = view->builtBrowser() ? view->builtBrowser()->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

// A pane of tabs on folders (made here) named by `names` under `d`, the first selected.
void addTabs(TestPane &pane, TestDir &d, const QStringList &names)
{
    // New tabs go to the end, so the bar follows the order of the names, and a name given twice
    // makes two tabs on the same folder.
    for (const QString &n : names)
        pane.manager->addBrowser(specFor(d.dir(n)));
    // This has to follow the loop: the last tab of a pane does not close, so the default tab can
    // go once others exist. It is still at index 0 because the new ones were appended.
    pane.manager->removeBrowser(pane.manager->tabAtIndex(0)->browserViewIdentifier());   // the default tab
    // Closing the default tab is recorded like another close. The undo step and the token are kept
    // separately, so both are cleared; otherwise the step and token counts in the tests would be
    // off by one.
    pane.undo->removeAllActionsWithTarget(pane.manager.get());
    pane.undo->setActionTokens({});
    // Makes the starting selection known, whatever the adding and removing left selected.
    pane.manager->selectTabAtIndex(0);
}

// Clears the defaults that the tests change, also when a failed ASSERT leaves the test early. It
// removes the keys and does not put earlier values back. Declare it before the panes so that it
// outlives them.
struct DefaultsScope {
    ~DefaultsScope()
    {
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKDefaultTabPath);
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("hideTabBarForSingleTab"));
    }
};

} // namespace

// Three stored tabs with index 1 selected: the loop finds views in tab 1 alone, and the same check
// is repeated for tabs 0 and 2 after titles, tool tips and models were read, to prove that reading
// them builds nothing.
TEST(Tabs, RestoredPaneBuildsOnlyTheShownTabAndAnswersFromSpecs)
{
    TestDir d;
    for (const char *n : {"a", "b", "c"})
        d.dir(n);
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels({model(d.abs("a")), model(d.abs("b")), model(d.abs("c"))});
    options->setSelectedTab(1);
    // The second list belongs to the pane with browser ID 2; the left pane, with ID 1, must not
    // pick it up.
    options->setAltTabModels({model(d.abs("c"))});

    TestPane left(options, 1);
    ASSERT_EQ(left.manager->numberOfTabs(), 3);
    EXPECT_EQ(left.manager->selectedIndex(), 1);
    for (qsizetype i = 0; i < 3; ++i)
        EXPECT_EQ(left.manager->tabAtIndex(i)->viewsHaveBeenBuilt(), i == 1) << i;
    EXPECT_EQ(left.paths(), (QStringList{"a", "b", "c"}));

    // Titles, tool tips and the models to store come from the specs: nothing more is built.
    ZKTabBarItemPtr selected;
    // The selected item comes back through the pointer and must be the very object in the list,
    // not an equal copy, since the pointers are compared.
    const QList<ZKTabBarItemPtr> items = left.manager->tabBar_itemArray(&selected);
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(selected, items[1]);
    EXPECT_EQ(left.manager->tabbItem_titleForItem(items[0].get()), QStringLiteral("a"));
    EXPECT_EQ(left.manager->tabbItem_tooltipForItem(items[2].get()), QStringLiteral("\"c\"\n") + d.abs("c"));
    // Starts at a value that is no index, so the 1 checked below must have been written by the
    // call.
    qint64 selectedIndex = -1;
    EXPECT_EQ(left.manager->browserTabModels(&selectedIndex).size(), 3);
    EXPECT_EQ(selectedIndex, 1);
    EXPECT_FALSE(left.manager->tabAtIndex(0)->viewsHaveBeenBuilt());
    EXPECT_FALSE(left.manager->tabAtIndex(2)->viewsHaveBeenBuilt());

    // The right pane reads the other list.
    TestPane right(options, 2);
    EXPECT_EQ(right.paths(), (QStringList{"c"}));
}

// A stored selection outside the list falls back to the first tab, a stored file opens its folder,
// and a stored path that no longer exists leaves a tab without a request until it is shown.
TEST(Tabs, StoredSelectionOutOfRangeAndBadPathsFallBack)
{
    TestDir d;
    d.dir("a");
    d.file("a/doc.txt", "x");
    DefaultsScope scope;
    // With three models the valid indexes are 0 to 2: -1 lies below them, 3 is one past the end,
    // and 1 << 40 does not fit in 32 bits. All three must select tab 0.
    for (qint64 index : {qint64(-1), qint64(3), qint64(1) << 40}) {
        ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
        options->setTabModels({model(d.abs("a")), model(d.abs("a/doc.txt")), model(d.abs("gone"))});
        options->setSelectedTab(index);
        TestPane pane(options);
        EXPECT_EQ(pane.manager->selectedIndex(), 0) << index;
    }

    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels({model(d.abs("a/doc.txt")), model(d.abs("gone"))});
    TestPane pane(options);
    // A file opens its folder with the file selected.
    ZKTabbedBrowserView *fileTab = pane.manager->tabAtIndex(0);
    // Tab 0 is the one shown, so its browser is built and shownPath can answer without a call to
    // browser().
    EXPECT_EQ(shownPath(fileTab), d.abs("a"));
    const ZKFileServerRequestPtr r = fileTab->serverRequest();
    ASSERT_TRUE(r && r->selectionSpec());
    ASSERT_EQ(r->selectionSpec()->selection().size(), 1);
    EXPECT_EQ(r->selectionSpec()->selection().first()->path(), d.abs("a/doc.txt"));
    // A path naming nothing gives no request: shown, the tab opens as a default tab would.
    ZKTabbedBrowserView *goneTab = pane.manager->tabAtIndex(1);
    EXPECT_EQ(goneTab->serverRequest(), nullptr);
    // Without a request there is no folder name to show, so the title is the placeholder.
    EXPECT_EQ(pane.manager->tabbItem_titleForItem(pane.manager->tabBar_itemArray(nullptr)[1].get()), QStringLiteral("----"));
    // Selecting the tab builds its views, and that is when its first folder is chosen. No default
    // tab path is set here, so the choice ends at the home folder.
    pane.manager->selectTabAtIndex(1);
    EXPECT_EQ(shownPath(goneTab), QDir::homePath());
}

// The first folder of a tab is taken from its spec, then its own request, then the default tab
// path if that folder exists, and at last the home folder. Each case sets up two neighbours of
// this order to show which one wins.
TEST(Tabs, DefaultTabFolderOrder)
{
    TestDir d;
    d.dir("pending");
    d.dir("default");
    DefaultsScope scope;
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    struct Case {
        const char *name;
        // Run just before the tab is made, because the cases share one set of user defaults. Each
        // setup writes or removes the key itself, so no case depends on the one before it.
        std::function<void()> setup;
        ZKFileServerRequestPtr request;   // the tab's own
        QString expected;
    };
    const Case cases[] = {
        {"its own request first", [&] { defaults.setObject(kZKDefaultTabPath, d.abs("default")); },
         requestFor(d.abs("pending")), d.abs("pending")},
        {"default tab path", [&] { defaults.setObject(kZKDefaultTabPath, d.abs("default")); }, nullptr, d.abs("default")},
        {"home when unset", [&] { defaults.removeObjectForKey(kZKDefaultTabPath); }, nullptr, QDir::homePath()},
        {"home for a deleted default", [&] { defaults.setObject(kZKDefaultTabPath, d.abs("deleted")); }, nullptr,
         QDir::homePath()},
    };
    for (const Case &c : cases) {
        c.setup();
        ZKTabbedBrowserView tab(nullptr, 1, nullptr, c.request);
        // The folder is settled when the browser is built; without this call shownPath would
        // return an empty string.
        tab.browser();
        EXPECT_EQ(shownPath(&tab), c.expected) << c.name;
    }
    // A request belongs to the tab it was given to: the next tab made without one shows the default.
    defaults.setObject(kZKDefaultTabPath, d.abs("default"));
    // This tab is built before the plain one, so a request kept anywhere but in the tab itself
    // would show up in the second tab.
    ZKTabbedBrowserView given(nullptr, 1, nullptr, requestFor(d.abs("pending")));
    given.browser();
    ZKTabbedBrowserView plain(nullptr, 1);
    plain.browser();
    EXPECT_EQ(shownPath(&given), d.abs("pending"));
    EXPECT_EQ(shownPath(&plain), d.abs("default"));
    // A tab spec wins over a request.
    ZKTabbedBrowserView specified(ZKBrowserTabSpec::spec(requestFor(d.abs("default")), 0, {}), 1, nullptr,
                                  requestFor(d.abs("pending")));
    specified.browser();
    EXPECT_EQ(shownPath(&specified), d.abs("default"));
}

// Each close leaves a token with the old index and joins the undo step of the current event.
// Closes in separate events are undone one by one, closes in one event together, and a close that
// is refused leaves neither step nor token.
TEST(Tabs, CloseAndUndoRestoreOldIndexesInOneStepPerEvent)
{
    TestDir d;
    const QStringList names{"t0", "t1", "t2", "t3", "t4", "t5"};
    TestPane pane;
    addTabs(pane, d, names);
    ASSERT_EQ(pane.paths(), names);

    // Two closes in two events, undone one at a time, newest first.
    pane.manager->removeBrowser(pane.manager->tabAtIndex(2)->browserViewIdentifier());
    // Returning to the event loop ends the undo step. Without it the next close would join this
    // one, and a single undo would bring both tabs back.
    QCoreApplication::processEvents();
    // With "t2" gone the bar reads t0, t1, t3, t4, t5, so index 3 is "t4".
    pane.manager->removeBrowser(pane.manager->tabAtIndex(3)->browserViewIdentifier());   // "t4"
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.paths(), (QStringList{"t0", "t1", "t3", "t5"}));
    // The latest action is a tab close and no file operation was recorded, so the pane's own
    // manager is the one to undo.
    EXPECT_EQ(pane.undo->activeManager(), pane.undo);
    EXPECT_EQ(pane.undo->undoMenuItemTitle(), QStringLiteral("Undo Close Tab"));
    EXPECT_FALSE(pane.undo->canRedo());
    ASSERT_EQ(pane.undo->closeTabTokens().size(), 2);
    // "t4" returns to index 3, where it was when it closed, and not to the index 4 it had in the
    // full row. The next undo puts "t2" back at 2, which restores the original order.
    pane.undo->undo();
    EXPECT_EQ(pane.paths(), (QStringList{"t0", "t1", "t3", "t4", "t5"}));
    EXPECT_EQ(pane.manager->currentTabbedBrowserView(), pane.manager->tabAtIndex(3));   // the reopened tab
    pane.undo->undo();
    EXPECT_EQ(pane.paths(), names);
    EXPECT_FALSE(pane.undo->canUndo());
    // Reopening a tab registers nothing to redo.
    EXPECT_FALSE(pane.undo->canRedo());

    // Close Other Tabs in one event: one Undo brings all back at their places.
    pane.manager->selectTabAtIndex(1);
    // With a null sender the command works on the selected tab, here "t1", and closes the other
    // five: five tokens, one step.
    pane.manager->closeOtherTabsItem(nullptr);
    EXPECT_EQ(pane.paths(), (QStringList{"t1"}));
    EXPECT_EQ(pane.undo->closeTabTokens().size(), 5);
    EXPECT_EQ(pane.undo->numberOfSteps(), 1);
    pane.undo->undo();
    EXPECT_EQ(pane.paths(), names);

    // The last tab never closes and records nothing.
    TestPane single;
    // Both ways of closing are tried on a pane that still has just its default tab.
    single.manager->closeTabItem(nullptr);
    single.manager->removeBrowser(single.manager->tabAtIndex(0)->browserViewIdentifier());
    EXPECT_EQ(single.manager->numberOfTabs(), 1);
    EXPECT_FALSE(single.undo->canUndo());
    EXPECT_TRUE(single.undo->closeTabTokens().isEmpty());
}

// A closed tab can be reopened through its token, out of turn, while its undo step stays in the
// list. The steps and tokens must cope with being used up separately.
TEST(Tabs, ReopeningFromTheMenuConsumesTheTokenAndBeyondTheEndAppends)
{
    TestDir d;
    const QStringList names{"t0", "t1", "t2", "t3", "t4", "t5"};
    TestPane pane;
    addTabs(pane, d, names);
    pane.manager->removeBrowser(pane.manager->tabAtIndex(5)->browserViewIdentifier());
    QCoreApplication::processEvents();
    // "t0" goes, "t1" moves to index 0 and goes next. Both closes fall in one event, so they form
    // one step.
    pane.manager->removeBrowser(pane.manager->tabAtIndex(0)->browserViewIdentifier());
    pane.manager->removeBrowser(pane.manager->tabAtIndex(0)->browserViewIdentifier());
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.paths(), (QStringList{"t2", "t3", "t4"}));
    const QList<ZKActionTokenPtr> tokens = pane.undo->closeTabTokens();
    ASSERT_EQ(tokens.size(), 3);
    // Index 5 is beyond the three tabs left: the tab comes back at the end.
    pane.undo->undoClosedTab(tokens.last());
    EXPECT_EQ(pane.paths(), (QStringList{"t2", "t3", "t4", "t5"}));
    EXPECT_EQ(pane.undo->closeTabTokens().size(), 2);
    // Its undo step later finds the token gone and does nothing; the other step still works.
    pane.undo->undo();
    EXPECT_EQ(pane.paths(), (QStringList{"t0", "t1", "t2", "t3", "t4", "t5"}));
    // What remains is the step of "t5", whose token was used above. The row must stay as it is,
    // without a second "t5".
    pane.undo->undo();
    EXPECT_EQ(pane.paths(), (QStringList{"t0", "t1", "t2", "t3", "t4", "t5"}));
}

// The undo manager can outlive the pane whose closes it recorded. Once the pane's manager is gone,
// its steps and tokens must stop being offered.
TEST(Tabs, TokenOfAGonePaneIsNoUndoStepAndNoMenuEntry)
{
    TestDir d;
    d.dir("a");
    d.dir("b");
    ZKBrowserUndoManager undo;
    ZKTabBarDelegateMgr bar;
    auto manager = std::make_unique<ZKTabbedBrowserViewMgr>(&bar, nullptr, 1);
    // This manager has no area and so no surrounding widget to offer an undo manager; it is set by
    // hand.
    manager->setUndoManager(&undo);
    manager->addBrowser(specFor(d.abs("a")));
    manager->addBrowser(specFor(d.abs("b")));
    manager->closeTabItem(nullptr);
    ASSERT_TRUE(undo.canUndo());
    ASSERT_EQ(undo.closeTabTokens().size(), 1);
    // Holding the pointer keeps the token itself alive after the manager is destroyed, so the late
    // call below can be made with it.
    const ZKActionTokenPtr token = undo.closeTabTokens().first();

    manager.reset();
    EXPECT_FALSE(undo.canUndo());
    EXPECT_TRUE(undo.closeTabTokens().isEmpty());
    undo.undoClosedTab(token);   // nothing to reopen into, nothing happens
    EXPECT_TRUE(undo.actionTokens().isEmpty());
}

// Closed tabs are undone by the pane's manager and file operations by the shared one; the most
// recent action decides which is active. Pane managers mirror the shared token list, both when it
// grows and when it shrinks.
TEST(Tabs, FileActionsDecideWhichManagerUndoes)
{
    TestDir d;
    d.dir("a");
    d.dir("b");
    TestPane pane;
    addTabs(pane, d, {"a", "b"});
    ZKSharedUndoHandler &shared = ZKSharedUndoHandler::sharedInstance();
    pane.manager->closeTabItem(nullptr);
    QCoreApplication::processEvents();
    const ZKActionTokenPtr copy = ZKActionToken::kopy();
    // The copy is now newer than the closed tab, so the shared manager takes over. Removing its
    // token makes the close the latest action again.
    shared.addActionToken(copy);
    EXPECT_EQ(pane.undo->activeManager(), shared.undoManager());
    EXPECT_FALSE(shared.undoManager()->canRedo());
    shared.removeActionTokens({copy});
    EXPECT_EQ(pane.undo->activeManager(), pane.undo);
    // A removal of a whole list (after emptying the trash) is mirrored too.
    const ZKActionTokenPtr t1 = ZKActionToken::moveToTrash(), t2 = ZKActionToken::kopy();
    shared.addActionToken(t1);
    shared.addActionToken(t2);
    ZKBrowserUndoManager later;   // starts from the shared list
    // This list runs oldest first, unlike closeTabTokens().
    EXPECT_EQ(later.actionTokens(), (QList<ZKActionTokenPtr>{t1, t2}));
    shared.removeActionTokens({t1, t2});
    EXPECT_TRUE(later.actionTokens().isEmpty());
    // The token left is that of the closed tab: removing file tokens from the shared list does not
    // touch the pane's own.
    EXPECT_EQ(pane.undo->actionTokens().size(), 1);
}

// Stepping wraps around at both ends, selecting an index without a tab changes nothing, and a
// reordering keeps the same tab selected even when its index changes.
TEST(Tabs, NextPreviousAndReorderKeepTheSelectedTab)
{
    TestDir d;
    const QStringList names{"t0", "t1", "t2", "t3"};
    TestPane pane;
    addTabs(pane, d, names);
    // From index 0 of four tabs the step back wraps to 3, and the step forward after it wraps to 0
    // again.
    pane.manager->selectPreviousTab();
    EXPECT_EQ(pane.manager->selectedIndex(), 3);
    pane.manager->selectNextTab();
    EXPECT_EQ(pane.manager->selectedIndex(), 0);
    pane.manager->selectNextTab();
    EXPECT_EQ(pane.manager->selectedIndex(), 1);
    pane.manager->selectTabAtIndex(9);
    EXPECT_EQ(pane.manager->selectedIndex(), 1);

    // The target is a gap in the row before the move, so with four tabs it runs from 0 to 4, while
    // the source runs from 0 to 3. Moving 1 to gap 3 puts "t1" in front of "t3"; once its old
    // place is closed up, it stands at index 2.
    struct Case {
        qsizetype from, to, selected;
        QStringList order;
        QString selectedName;
    };
    const Case cases[] = {
        {0, 4, 1, {"t1", "t2", "t3", "t0"}, "t1"},     // to the end
        {3, 0, 3, {"t3", "t0", "t1", "t2"}, "t3"},     // the selected tab itself
        {1, 3, 2, {"t0", "t2", "t1", "t3"}, "t2"},
        {2, 2, 0, {"t0", "t1", "t2", "t3"}, "t0"},     // onto itself
        {4, 0, 0, {"t0", "t1", "t2", "t3"}, "t0"},     // no such tab
        {0, 5, 0, {"t0", "t1", "t2", "t3"}, "t0"},     // beyond the end
    };
    for (const Case &c : cases) {
        // A new pane for each case, so that the orders listed above all start from t0 to t3.
        TestPane p;
        addTabs(p, d, names);
        p.manager->selectTabAtIndex(c.selected);
        p.manager->tabBar_reorder(c.from, c.to);
        EXPECT_EQ(p.paths(), c.order) << c.from << "->" << c.to;
        // The selection is compared by name: in the first case "t1" stays selected while its index
        // falls from 1 to 0. value() gives an empty string for an index outside the list, so a
        // wrong index fails here without crashing.
        EXPECT_EQ(p.paths().value(p.manager->selectedIndex()), c.selectedName) << c.from << "->" << c.to;
    }
}

// Folders dropped on the bar become tabs at the drop position, a file opens the folder that holds
// it, and a tab dragged from a bar comes in as its spec.
TEST(Tabs, DropsOnTheBarOpenFoldersAsTabs)
{
    TestDir d;
    d.dir("base");
    d.dir("A");
    d.dir("B");
    d.file("C/file.txt", "x");
    TestPane pane;
    addTabs(pane, d, {"base", "base", "base"});
    // Each folder is inserted at the same index 2: first A, then B in front of it, which gives B,
    // A. The computer and the null entry add no tab.
    pane.manager->tabBar_performDrop(ZKFileDescList{ZKFileDesc::descNoResolve(d.abs("A")), ZKFileDesc::descNoResolve(d.abs("B")),
                                                    ZKFileDesc::computer(), nullptr},
                                     2);
    EXPECT_EQ(pane.paths(), (QStringList{"base", "base", "B", "A", "base"}));
    pane.manager->tabBar_performDrop(ZKFileDescList{ZKFileDesc::descNoResolve(d.abs("C/file.txt"))}, ZKTabbedBrowserViewMgr::kAppend);
    EXPECT_EQ(pane.paths().last(), QStringLiteral("C"));
    // The dropped tab is selected: six tabs now, and "C" is the last.
    EXPECT_EQ(pane.manager->selectedIndex(), 5);

    // A dragged tab arrives as its spec; anything else is ignored.
    pane.manager->tabBar_performDrop(QVariant::fromValue(specFor(d.abs("A"))), 0);
    pane.manager->tabBar_performDrop(QVariant(QStringLiteral("not a tab")), 0);
    EXPECT_EQ(pane.paths().first(), QStringLiteral("A"));
    // Six tabs before, plus one for the spec; the plain string added none.
    EXPECT_EQ(pane.manager->numberOfTabs(), 7);
}

// The notification is posted for each added tab, but for a closed one just when the row falls to a
// single tab and the default hides the bar. Going from one to three tabs and back to one gives 3
// posts with hiding and 2 without.
TEST(Tabs, TabBarModifiedFollowsTheHidingDefault)
{
    TestDir d;
    d.dir("a");
    DefaultsScope scope;
    int posts = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKTabBarModifiedNotification, nullptr,
                                                                       [&](const ZKNotification &) { ++posts; });
    for (bool hide : {true, false}) {
        ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), hide);
        TestPane pane;
        // Set to zero after the pane is made, so that anything posted while it is built does not
        // count.
        posts = 0;
        pane.manager->addBrowser(specFor(d.abs("a")));   // two tabs: the bar appears
        EXPECT_EQ(posts, 1) << hide;
        pane.manager->addBrowser(specFor(d.abs("a")));
        EXPECT_EQ(posts, 2) << hide;
        // From three tabs to two the bar stays, so nothing is posted.
        pane.manager->closeTabItem(nullptr);
        EXPECT_EQ(posts, 2) << hide;
        pane.manager->closeTabItem(nullptr);            // down to one
        EXPECT_EQ(posts, hide ? 3 : 2) << hide;
    }
}

// The notification is observed for every sender, so a change in one window makes both decide
// again, each from its own number of tabs. The second pane keeps one tab throughout and must stay
// hidden until the default changes.
TEST(Tabs, TabBarsAppearAndHideAcrossWindows)
{
    TestDir d;
    DefaultsScope scope;
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), true);
    // Two windows' panes, each re-evaluating its bar on every notification, as panes do.
    TestPane first, second;
    ZKTabBarContainer firstBar(&first.bar), secondBar(&second.bar);
    auto evaluate = [&] {
        firstBar.setVisible(first.manager->tabBarShouldShow());
        secondBar.setVisible(second.manager->tabBarShouldShow());
    };
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKTabBarModifiedNotification, nullptr,
                                                                       [&](const ZKNotification &) { evaluate(); });
    // Nothing has been posted yet, so the first state is set by hand.
    evaluate();
    // isHidden() reports whether the widget was explicitly hidden, and so does not depend on a
    // parent window being on screen, as isVisible() would.
    EXPECT_TRUE(firstBar.isHidden());
    EXPECT_TRUE(secondBar.isHidden());
    first.manager->addBrowser(specFor(d.dir("a")));
    EXPECT_FALSE(firstBar.isHidden());
    EXPECT_TRUE(secondBar.isHidden());
    EXPECT_EQ(firstBar.items().size(), 2);
    first.manager->closeTabItem(nullptr);
    EXPECT_TRUE(firstBar.isHidden());
    EXPECT_EQ(firstBar.items().size(), 1);
    ZKUserDefaults::standardUserDefaults().setBool(QStringLiteral("hideTabBarForSingleTab"), false);
    // The test decides again by itself after changing the default, without counting on a
    // notification.
    evaluate();
    EXPECT_FALSE(firstBar.isHidden());
    EXPECT_FALSE(secondBar.isHidden());
}

// Browser events travel from the pane to the window's hub, which the document supplies. The hub
// refreshes the window and records what the selected tab lists in that tab's own history.
TEST(Tabs, WindowEventsFillTheSelectedTabsHistoryAndRefreshTheWindow)
{
    TestDir d;
    // A window whose document offers its hub and the pane's current browser.
    struct Document : ZKResponder, ZKCBMWindowDelegate {
        ZKCurrentBrowserMgr *hub = nullptr;
        ZKTabbedBrowserViewMgr *tabs = nullptr;
        ZKBrowserEventHub *CBM_currentBrowserMgr() const override { return hub; }
        Browser *CBM_currentBrowser() const override { return tabs ? tabs->currentBrowser() : nullptr; }
        // This window has one pane, so an event with ID 2 finds no browser.
        Browser *CBM_browserWithID(quint16 id) const override { return id == 1 ? CBM_currentBrowser() : nullptr; }
    } document;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    // Owned by the window once it is in the layout, hence the plain new.
    auto *pane = new TestPane;
    layout->addWidget(pane);
    std::unique_ptr<ZKCurrentBrowserMgr> hub = ZKCurrentBrowserMgr::browserMgr(&window);
    document.hub = hub.get();
    document.tabs = pane->manager.get();
    // Document, hub and tabs must be connected before addTabs runs: its events are found through
    // this chain, and the refreshes they cause are what is counted below.
    ZKResponderChain::setWindowDocument(&window, &document);
    window.resize(600, 400);
    window.show();
    int refreshes = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(ZKRefreshGradientNotification, &window,
                                                                       [&](const ZKNotification &) { ++refreshes; });
    addTabs(*pane, d, {"a", "b"});
    EXPECT_GT(refreshes, 0);

    // Each listing the selected tab shows enters its history; a reload does not.
    ZKTabbedBrowserView *tab = pane->manager->currentTabbedBrowserView();
    // The back list ends with the place being shown, so a tab that has opened a single folder
    // already has one entry.
    auto backNames = [&] {
        QStringList out;
        for (const ZKFileServerRequestPtr &r : tab->recentRequestManager()->backButtonRequests())
            out << QDir(r->directory()->path()).dirName();
        return out;
    };
    // The history grows when the listing arrives, not when it is requested, so the event loop has
    // to run until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return backNames() == QStringList{"a"}; }, 10000)) << backNames().join(',').toStdString();
    tab->setServerRequest(requestFor(d.dir("c")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return backNames() == (QStringList{"a", "c"}); }, 10000)) << backNames().join(',').toStdString();
    // A change of content reports the same folder again and must add no entry. The event for pane
    // 2 must not reach this tab's history either.
    hub->browserEventType(ZKCurrentBrowserEventContentChanged, 1);
    hub->browserEventType(ZKCurrentBrowserEventContentChanged, 2);   // the other pane's event
    EXPECT_EQ(backNames(), (QStringList{"a", "c"}));
    // "b" was not selected after the pane was set up, and what happened in the first tab must not
    // leak into its history.
    EXPECT_TRUE(pane->manager->tabAtIndex(1)->recentRequestManager()->backButtonRequests().isEmpty());
    // The document is a local object, so it is taken off the window while both still exist.
    ZKResponderChain::setWindowDocument(&window, nullptr);
}

// The back list holds the visited places with the current one last, so there is a way back from
// two entries on. Going back moves the current place to the forward list, and visiting a new place
// clears that list.
TEST(TabHistory, BackForwardListsAndTheirLimits)
{
    TestDir d;
    for (int i = 0; i < 45; ++i)
        d.dir(QStringLiteral("f%1").arg(i));
    ZKRecentListRequestManager h;
    EXPECT_FALSE(h.hasBack());
    h.addRecent(requestFor(d.abs("f0")));
    h.addRecent(requestFor(d.abs("f0")));   // a reload adds nothing
    EXPECT_EQ(h.backButtonRequests().size(), 1);
    EXPECT_FALSE(h.hasBack());
    h.addRecent(requestFor(d.abs("f1")));
    h.addRecent(requestFor(d.abs("f2")));
    // The list is f0, f1, f2: the step returns f1 and f2 becomes the forward entry.
    ZKFileServerRequestPtr back = h.getBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->directory()->path(), d.abs("f1"));
    EXPECT_TRUE(h.hasForward());
    h.addRecent(back);                        // showing the step keeps the forward list
    EXPECT_TRUE(h.hasForward());
    EXPECT_EQ(h.getForward()->directory()->path(), d.abs("f2"));
    h.addRecent(requestFor(d.abs("f2")));
    EXPECT_EQ(h.getBack()->directory()->path(), d.abs("f1"));
    h.addRecent(requestFor(d.abs("f1")));
    h.addRecent(requestFor(d.abs("f3")));     // a new place ends the forward history
    EXPECT_FALSE(h.hasForward());

    for (int i = 0; i < 45; ++i)
        h.addRecent(requestFor(d.abs(QStringLiteral("f%1").arg(i))));
    // When the list is full the oldest places drop out at the front. The last is f44 and the steps
    // below end at f6, which makes 39 entries kept, f6 to f44.
    EXPECT_EQ(h.backButtonRequests().size(), ZKRecentListRequestManager::kMaxBackRequests);
    EXPECT_EQ(h.backButtonRequests().last()->directory()->path(), d.abs("f44"));
    // Stepping all the way back (each step shown, so recorded again) moves every later place forward.
    while (ZKFileServerRequestPtr r = h.getBack())
        h.addRecent(r);
    // The one place left in the back list is f6, the current one; the other 38, f7 to f44, are now
    // ahead of it, the nearest being f7.
    EXPECT_EQ(h.forwardButtonRequests().size(), ZKRecentListRequestManager::kMaxBackRequests - 1);
    EXPECT_EQ(h.backButtonRequests().size(), 1);
    EXPECT_EQ(h.backButtonRequests().first()->directory()->path(), d.abs("f6"));
    EXPECT_EQ(h.getForward()->directory()->path(), d.abs("f7"));
}

// Going back skips places that no longer exist. If none is left, the search must not use up the
// entries it passed or move the current place to the forward list.
TEST(TabHistory, NoValidEarlierPlaceLeavesBothListsAsTheyWere)
{
    TestDir d;
    for (const char *n : {"gone1", "gone2", "here"})
        d.dir(n);
    ZKRecentListRequestManager h;
    for (const char *n : {"gone1", "gone2", "here"})
        h.addRecent(requestFor(d.abs(n)));
    // Deleted after they were recorded, so the history still names them and finds out when it
    // looks for a place to return to.
    QDir(d.abs("gone1")).removeRecursively();
    QDir(d.abs("gone2")).removeRecursively();
    EXPECT_EQ(h.getBack(), nullptr);
    // All three entries remain, the two vanished ones included.
    ASSERT_EQ(h.backButtonRequests().size(), 3);
    EXPECT_EQ(h.backButtonRequests().last()->directory()->path(), d.abs("here"));
    EXPECT_FALSE(h.hasForward());
    // The place shown is still there to go back to after the next navigation.
    d.dir("next");
    h.addRecent(requestFor(d.abs("next")));
    // The history is now gone1, gone2, here, next, so the nearest existing place before "next" is
    // "here".
    const ZKFileServerRequestPtr back = h.getBack();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->directory()->path(), d.abs("here"));
}

// When the folder of a tab is gone, the tab goes back to the nearest place in its history that
// still exists, and to the computer when there is none. The check answers later, so each result is
// waited for.
TEST(TabFolderCheck, WalksBackThroughHistoryThenToTheComputer)
{
    TestDir d;
    d.dir("a/b/c");
    d.dir("x");
    ZKTabbedBrowserView tab(specFor(d.abs("x")), 1);
    for (const char *p : {"x", "a", "a/b", "a/b/c"}) {
        // This also builds the tab's views, which is why builtBrowser() can be used on the next
        // line. The tab stands outside a window, so the test records the history itself.
        tab.setServerRequest(requestFor(d.abs(p)));
        tab.recentRequestManager()->addRecent(tab.builtBrowser()->serverRequest());
    }
    // This takes "a/b/c", the folder shown, along with it. Of the history x, a, a/b, a/b/c the
    // nearest place still there is "a".
    QDir(d.abs("a/b")).removeRecursively();
    tab.verifyRequest();
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPath(&tab) == d.abs("a"); }, 10000)) << shownPath(&tab).toStdString();

    // Now no recorded folder exists, which leaves the computer.
    QDir(d.abs("a")).removeRecursively();
    QDir(d.abs("x")).removeRecursively();
    tab.verifyRequest();
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab.builtBrowser()->serverRequest()->directory()->isComputer(); }, 10000));
    // The computer is never checked.
    tab.verifyRequest();
    // Asked directly after the call, without running the event loop: no check was started.
    EXPECT_FALSE(tab.isCheckingFolder());
}

// A check belongs to the folder it was started for. If its late answer were applied to the new
// folder, the tab would leave "elsewhere" for an older place such as "home".
TEST(TabFolderCheck, AnAnswerForAFolderTheTabLeftIsDropped)
{
    TestDir d;
    d.dir("old");
    d.dir("home");
    d.dir("elsewhere");
    ZKTabbedBrowserView tab(specFor(d.abs("home")), 1);
    tab.recentRequestManager()->addRecent(requestFor(d.abs("home")));
    tab.setServerRequest(requestFor(d.abs("old")));
    tab.recentRequestManager()->addRecent(requestFor(d.abs("old")));
    QDir(d.abs("old")).removeRecursively();
    // The event loop must not run between this call and the next navigation, or the answer could
    // arrive while the tab is still on "old".
    tab.verifyRequest();
    // The person goes elsewhere before the answer arrives: the tab stays there.
    tab.setServerRequest(requestFor(d.abs("elsewhere")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab.isCheckingFolder(); }, 10000));
    // Leaves some time for a wrong step back to show before the path is compared.
    QTest::qWait(50);
    EXPECT_EQ(shownPath(&tab), d.abs("elsewhere"));
}

// Changed paths are collected for a short interval and then compared with the folder of each tab.
// A tab that was not shown yet is checked and corrected through its spec.
TEST(TabFolderCheck, ChangeNotificationsCheckOnlyAffectedTabsWithoutBuilding)
{
    TestDir d;
    d.dir("p/shown");
    d.dir("p/hidden");
    d.dir("other");
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels({model(d.abs("p/shown")), model(d.abs("p/hidden"))});
    TestPane pane(options);
    ZKTabbedBrowserView *hidden = pane.manager->tabAtIndex(1);
    ZKFileSystemNotificationMgr &fs = ZKFileSystemNotificationMgr::sharedInstance();

    // None of these concerns the tabs. "p/shownx" begins with the same letters as "p/shown" but is
    // another folder, so comparing plain text would go wrong here.
    fs.noteChangedPaths({d.abs("other"), d.abs("other/x"), d.abs("p/shownx")});
    // The interval is in seconds and qWait takes milliseconds; the extra 100 let the collected
    // changes be delivered.
    QTest::qWait(int(ZKFileSystemNotificationMgr::kBurstInterval * 1000) + 100);
    EXPECT_FALSE(hidden->isCheckingFolder());
    EXPECT_FALSE(pane.manager->tabAtIndex(0)->isCheckingFolder());

    // The folder above the hidden tab's goes: it is checked, from its spec, and not built.
    QDir(d.abs("p/hidden")).removeRecursively();
    fs.noteChangedPaths({d.abs("p/hidden")});
    // The hidden tab has no history to go back to, so the request in its spec becomes the
    // computer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hidden->tabSpec()->request() && hidden->tabSpec()->request()->directory()->isComputer(); }, 10000));
    EXPECT_FALSE(hidden->viewsHaveBeenBuilt());
    EXPECT_EQ(shownPath(pane.manager->tabAtIndex(0)), d.abs("p/shown"));

    // A change to a folder above counts, as "p" for "p/shown"; "p/sh" is just the start of a name
    // and does not.
    EXPECT_TRUE(ZKFileSystemNotificationMgr::affectsFolder({d.abs("p")}, d.abs("p/shown")));
    EXPECT_FALSE(ZKFileSystemNotificationMgr::affectsFolder({d.abs("p/sh")}, d.abs("p/shown")));
}

// Nobody reports the change here: the pane has to learn of it from the file watcher, then go back
// from "up/down" to "up" through the tab's history.
TEST(Tabs, DeletingTheShownFolderFromOutsideStepsTheTabBack)
{
    TestDir d;
    d.dir("up/down");
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels({model(d.abs("up"))});
    TestPane pane(options);
    ZKTabbedBrowserView *tab = pane.manager->currentTabbedBrowserView();
    // This pane has no window hub to fill the history, so the test records both places itself.
    tab->recentRequestManager()->addRecent(tab->builtBrowser()->serverRequest());
    tab->setServerRequest(requestFor(d.abs("up/down")));
    tab->recentRequestManager()->addRecent(tab->builtBrowser()->serverRequest());
    ASSERT_TRUE(QDir().rmdir(d.abs("up/down")));   // through the file watcher
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPath(tab) == d.abs("up"); }, 10000)) << shownPath(tab).toStdString();
}

// Renamed by another program, the shown folder is followed under its new name, not left for the
// place before it; one deleted in the same burst still steps back.
TEST(Tabs, RenamingTheShownFolderFromOutsideFollowsItsNewName)
{
    TestDir d;
    d.file("up/down/inside.txt");
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels({model(d.abs("up"))});
    TestPane pane(options);
    ZKTabbedBrowserView *tab = pane.manager->currentTabbedBrowserView();
    tab->recentRequestManager()->addRecent(tab->builtBrowser()->serverRequest());
    tab->setServerRequest(requestFor(d.abs("up/down")));
    tab->recentRequestManager()->addRecent(tab->builtBrowser()->serverRequest());
    // The folder is recognised by its identity, which is learned in the background. It must be
    // known before the rename, because afterwards the old path leads nowhere.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->knowsFolderIdentity(); }, 10000));
    ASSERT_TRUE(QDir().rename(d.abs("up/down"), d.abs("up/renamed")));   // through the file watcher
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPath(tab) == d.abs("up/renamed"); }, 10000)) << shownPath(tab).toStdString();
    // Once the check has ended the path is compared again, so that a late step back to "up" would
    // be noticed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->isCheckingFolder(); }, 10000));
    EXPECT_EQ(shownPath(tab), d.abs("up/renamed"));

    // Renamed again under its new name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab->knowsFolderIdentity(); }, 10000));
    ASSERT_TRUE(QDir().rename(d.abs("up/renamed"), d.abs("up/again")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPath(tab) == d.abs("up/again"); }, 10000)) << shownPath(tab).toStdString();
    // Deleted and not renamed, the folder has no new name to follow, so the tab falls back to
    // "up", the one recorded place that still exists.
    ASSERT_TRUE(QDir(d.abs("up/again")).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownPath(tab) == d.abs("up"); }, 10000)) << shownPath(tab).toStdString();
}

// When existing windows are to be considered, a window that already shows the folder is used and
// no new one is made. Otherwise the maker is called for each request that names a folder.
TEST(NextRequest, SelectExistingWindowComparesOnlyEachWindowsCurrentBrowser)
{
    TestDir d;
    d.dir("one");
    d.dir("two");
    d.dir("three");
    OpenDocument a(true), b(true);
    a.doc->showFolder(ZKFileDesc::descNoResolve(d.abs("one")));
    b.doc->showFolder(ZKFileDesc::descNoResolve(d.abs("two")));
    // A window can be compared once it has its folder, so both must have loaded before the
    // requests start.
    for (OpenDocument *w : {&a, &b})
        ASSERT_TRUE(QTest::qWaitFor([&] { return w->doc->browser()->containingDirectory() != nullptr; }));
    ZKNextRequestInBrowserMgr &next = ZKNextRequestInBrowserMgr::sharedInstance();
    int made = 0;
    QStringList asked;
    // Stands in for making a window. It returns null, so the result looks the same whether a
    // window was made or an existing one chosen; the counter tells the two apart.
    next.setDocumentMaker([&](const ZKFileServerRequestPtr &request, bool, const QRect &) {
        ++made;
        asked << request->directory()->path();
        return static_cast<QWidget *>(nullptr);
    });
    // The second window shows "two", so the maker is not called. The next call asks for the same
    // folder without looking at existing windows and does make one.
    EXPECT_EQ(next.makeDocumentWithRequest(requestFor(d.abs("two")), true, true), nullptr);
    EXPECT_EQ(made, 0);
    next.makeDocumentWithRequest(requestFor(d.abs("two")), false, true);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(next.selectWindowWithListRequest(requestFor(d.abs("three"))));
    next.makeDocumentWithRequest(requestFor(d.abs("three")), true, true);
    EXPECT_EQ(made, 2);
    // No request, no window: the maker is not called, so it can rely on a request when it reads
    // the directory.
    EXPECT_EQ(next.makeDocumentWithRequest(nullptr, false, true), nullptr);
    EXPECT_EQ(made, 2);
    EXPECT_EQ(asked, (QStringList{d.abs("two"), d.abs("three")}));
    // The manager is shared by the whole program and the maker refers to local variables, so it
    // must be removed before they go out of scope.
    next.setDocumentMaker(nullptr);
}

// The menu is opened for the second tab while the first is selected, which shows that its commands
// follow the clicked tab and not the selection. Closing goes through the responder chain to the
// window, which finds the tab from the sender.
TEST(Tabs, TabMenuActsOnTheTabsFolderAndSendsCloseCommandsUpTheChain)
{
    TestDir d;
    // The window the pane sits in answers the close commands as the document will.
    struct Window : QWidget, ZKResponder {} window;
    auto *layout = new QVBoxLayout(&window);
    TestPane *pane = new TestPane;
    layout->addWidget(pane);
    addTabs(*pane, d, {"one", "two", "three"});
    window.registerAction(QStringLiteral("closeTab:"), [&](QObject *sender) {
        pane->manager->closeTabItem(ZKTabbedBrowserViewMgr::tabBarItemFromSender(sender));
    });
    window.registerAction(QStringLiteral("closeOtherTabs:"), [&](QObject *sender) {
        pane->manager->closeOtherTabsItem(ZKTabbedBrowserViewMgr::tabBarItemFromSender(sender));
    });
    // The window is its own document here, so the actions registered above are found at the end of
    // the chain.
    ZKResponderChain::setWindowDocument(&window, &window);

    const QList<ZKTabBarItemPtr> items = pane->manager->tabBar_itemArray(nullptr);
    // The caller owns the menu.
    std::unique_ptr<QMenu> menu(pane->manager->tabbItem_contextualMenuForItem(items[1].get()));
    ASSERT_TRUE(menu);
    QStringList titles;
    for (QAction *a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The folder's commands, its contents and its paths, then the closing commands.
    EXPECT_EQ(titles, (QStringList{"Get Info", "Show Inspector", "Open in Terminal", "Reveal in File Manager", "Show in New Window", "-",
                                   "Contents", "Copy Path", "-", "Close Tab", "Close Other Tabs"}));
    // Finds an entry by its exact text at one level of the menu, not in submenus, and gives null
    // if there is none.
    const auto itemTitled = [](QMenu *m, const QString &title) {
        for (QAction *a : m->actions())
            if (a->text() == title)
                return a;
        return static_cast<QAction *>(nullptr);
    };
    // The copy commands act on the tab's folder, whatever is selected in it.
    QAction *copyPath = itemTitled(menu.get(), QStringLiteral("Copy Path"));
    ASSERT_TRUE(copyPath && copyPath->menu());
    QAction *unix = itemTitled(copyPath->menu(), QStringLiteral("UNIX"));
    ASSERT_TRUE(unix);
    EXPECT_TRUE(ZKMenuCommandMgr::validateItem(unix));
    unix->trigger();
    // The path of "two", although "one" is the selected tab.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), d.abs("two"));
    EXPECT_TRUE(ZKMenuCommandMgr::validateItem(itemTitled(menu.get(), QStringLiteral("Open in Terminal"))));
    itemTitled(menu.get(), QStringLiteral("Close Tab"))->trigger();
    EXPECT_EQ(pane->paths(), (QStringList{"one", "three"}));

    // Show in New Window: a new window is made for the folder and its first tab shows it.
    ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
    std::unique_ptr<ZKTabbedBrowserView> newWindowTab;
    // The new tab is kept in the outer pointer, so the widget returned here outlives the call and
    // can be examined afterwards. browser() is called because shownPath needs built views.
    ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker([&](const ZKFileServerRequestPtr &request, bool, const QRect &) {
        newWindowTab = std::make_unique<ZKTabbedBrowserView>(nullptr, 1, nullptr, request);
        newWindowTab->browser();
        return static_cast<QWidget *>(newWindowTab.get());
    });
    // With "two" closed, index 1 is "three". The first menu belonged to the closed tab, so a new
    // one is needed.
    std::unique_ptr<QMenu> second(pane->manager->tabbItem_contextualMenuForItem(pane->manager->tabBar_itemArray(nullptr)[1].get()));
    itemTitled(second.get(), QStringLiteral("Show in New Window"))->trigger();
    ASSERT_TRUE(newWindowTab);
    EXPECT_EQ(shownPath(newWindowTab.get()), d.abs("three"));
    // Both hooks are shared by the whole program and the maker refers to a local variable, so they
    // are reset before the test ends.
    ZKNextRequestInBrowserMgr::sharedInstance().setDocumentMaker(nullptr);
    ZKRevealer::setSharedInstance(nullptr);

    // An item that names no tab has no menu, no title and no drag.
    const ZKTabBarItemPtr stray = ZKTabBarItem::itemWithIdentifier(0, pane->manager.get());
    EXPECT_EQ(pane->manager->tabbItem_contextualMenuForItem(stray.get()), nullptr);
    EXPECT_EQ(pane->manager->tabbItem_titleForItem(stray.get()), QStringLiteral("----"));
    EXPECT_FALSE(pane->manager->tabbItem_dragObject(stray.get()).isValid());
    ZKResponderChain::setWindowDocument(&window, nullptr);
}

// The active browser follows the key window as activation moves from one to the other, and is null
// when no window is left.
TEST(Tabs, ActiveBrowserIsTheKeyWindowsCurrentBrowser)
{
    TestDir d;
    {
        OpenDocument a(true), b(true);
        a.doc->showFolder(ZKFileDesc::descNoResolve(d.dir("a")));
        b.doc->showFolder(ZKFileDesc::descNoResolve(d.dir("b")));
        for (OpenDocument *w : {&a, &b}) {
            w->window->activateWindow();
            // The window system confirms activation later, so the active browser can be compared
            // once this wait succeeds.
            ASSERT_TRUE(QTest::qWaitForWindowActive(w->window));
            EXPECT_EQ(ZKRevealer::activeBrowser(false), static_cast<Browser *>(w->doc->browser()));
        }
    }
    EXPECT_EQ(ZKRevealer::activeBrowser(false), nullptr);
}
