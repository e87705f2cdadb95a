// The browser window's commands and their validation over real folders: the menu table with its
// check marks, directional titles by layout, swap and focus, and disabled items for parts not
// built; the toolbar table; selection facts cached per selection generation; combining windows;
// the File menu's tab count answer and the document summary.

#include "Browser.h"
#include "OpenDocument.h"
#include "ZKDualPaneHUDController.h"
#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "TestDir.h"
#include "ZKBrowserSearchField.h"
#include "ZKBrowserTabSpec.h"
#include "ZKBrowserToolbarController.h"
#include "ZKBrowserViewButton.h"
#include "ZKCombiView.h"
#include "ZKFileBrowsersManager.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKSimpleAlert.h"
#include "ZKTabCommands.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKRecentListRequestManager.h"
#include "ZKResponder.h"
#include "ZKToolbarSearchCommands.h"
#include "ZKToolbar.h"
#include "ZKToolbarItem.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

namespace {

// The next window made takes options of its own.
struct FreshOptions {
    FreshOptions()
    {
        // A random identifier gives each window options under a key of its own, so a bar or a pane
        // switched on in one test window does not appear in another.
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
    }
};

// A window of its own options, showing a folder.
struct Window : FreshOptions, OpenDocument {
    // The order of the base classes matters. FreshOptions is constructed first and queues the
    // options, then OpenDocument makes the window that takes them. The other way round, the window
    // would be made before its options were there.
    explicit Window(const QString &folder = {}) : OpenDocument(true)
    {
        window->resize(900, 600);
        if (!folder.isEmpty())
            show(folder);
    }
    // Opens a folder and returns when its listing is complete, or records a failure after ten
    // seconds and goes on. Selecting items or validating commands before that would work on an
    // unfinished list.
    void show(const QString &folder)
    {
        doc->showFolder(ZKFileDesc::descNoResolve(folder));
        EXPECT_TRUE(QTest::qWaitFor([&] { return shows(doc->browser(), folder); }, 10000));
    }
    // True once the browser's request is for this folder and the browser is no longer busy. A
    // missing browser, a missing request and a request without a directory all answer false. Paths
    // are compared as text, so the folder must be given in the form the request reports.
    static bool shows(Browser *b, const QString &folder)
    {
        const ZKFileServerRequestPtr r = b ? b->serverRequest() : nullptr;
        return r && r->directory() && r->directory()->path() == folder && !b->isBusy();
    }
    QOBrowserContainerViewController *c() const { return doc->container(); }
    // Sets the direction first and then shows the second pane, so the pane opens in the wanted
    // layout. With two panes already open, a call only changes the direction.
    void twoPanes(bool vertical)
    {
        doc->browserOptions()->setVerticalDualBrowser(vertical);
        doc->browserOptions()->setShowDualBrowser(true);
        // Shown, and done opening (the command is off meanwhile).
        EXPECT_TRUE(QTest::qWaitFor([&] { return c()->showsTwoPanes() && doc->browserOptions()->allowsDualBrowser(); }));
    }
    // Makes a pane the active one through the container and waits until the container agrees,
    // since the tests take the direction to the other pane and the selection from the active pane.
    void focus(QOBrowserViewController *pane)
    {
        c()->switchFirstResponder(pane->browser()->browserID());
        EXPECT_TRUE(QTest::qWaitFor([&] { return c()->activeBrowserViewController() == pane; }));
    }
    // Selects items of the listing by path and waits until the browser counts as many as were
    // asked for. An empty list clears the selection and waits for zero. The folder must already be
    // listed, as show() sees to.
    void select(Browser *b, const QStringList &paths)
    {
        ZKFileDescList descs;
        for (const QString &p : paths)
            descs << ZKFileDesc::descNoResolve(p);
        b->selectDescs(descs, false, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return b->numItemsSelected() == paths.size(); }, 10000)) << paths.join(',').toStdString();
    }
};

// A menu item as the main menu makes one.
struct Item {
    // Held by value, so the item and its action go together at the end of the scope. The action
    // has no parent that could delete it.
    QAction action;
    Item(const char *name, qint64 tag = 0)
    {
        ZKSetMenuItemAction(&action, QString::fromLatin1(name));
        ZKSetMenuItemTag(&action, tag);
    }
};

// What one validation answered, with the title and check mark it left on the item.
struct Validation {
    bool enabled;
    QString title;
    bool checked;
};

// Validates a new item, so no title or check mark can come from an earlier call. The item starts
// with the text "untouched"; if that comes back, validation did not write a title.
Validation validate(Window &w, const char *action, qint64 tag = 0)
{
    Item item(action, tag);
    item.action.setText(QStringLiteral("untouched"));
    const bool enabled = w.doc->validateMenuItem(&item.action);
    return {enabled, item.action.text(), item.action.isChecked()};
}

class WindowCommands : public ::testing::Test {
protected:
    // Alerts are collected as text and not shown, so no dialog can block a test, and a test can
    // check that nothing was asked. The folder holds a text file, an archive and a subfolder; some
    // tests rely on there being exactly three items.
    void SetUp() override
    {
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a.message; });
        folder.file("a.txt", "a");
        folder.file("b.zip", "PK");
        folder.dir("sub");
    }
    void TearDown() override
    {
        // The presenter refers to this fixture and must be gone before the fixture is.
        ZKSimpleAlert::setPresenter({});
        // Windows and dialogs may be waiting for deferred deletion, which does not run by itself
        // between tests. Carrying it out here keeps them from turning up in the window lists of
        // the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TestDir folder;
    QStringList alerts;
};

} // namespace

TEST_F(WindowCommands, ToOtherPaneTitlesFollowLayoutSwapAndFocus)
{
    Window w(folder.path());
    // One pane: the generic title, disabled.
    Validation v = validate(w, "copyToOtherPane:");
    EXPECT_FALSE(v.enabled);
    EXPECT_EQ(v.title, QStringLiteral("Copy to Other Pane"));
    EXPECT_EQ(w.doc->otherPaneDirection(), ZKDualPaneDirection::None);

    struct Case {
        // The layout, whether the panes are swapped, and which pane has the focus: true for the
        // left or top one, false for the right or bottom one.
        bool vertical, swap, focusFirst;
        QStringList selection;   // in the focused pane
        const char *action;
        bool enabled;
        const char *title;
    };
    const QString a = folder.abs("a.txt"), zip = folder.abs("b.zip"), sub = folder.abs("sub");
    const Case cases[] = {
        {false, false, true, {}, "copyToOtherPane:", false, "Copy to Right Pane"},
        {false, false, true, {a}, "copyToOtherPane:", true, "Copy to Right Pane"},
        {false, false, false, {}, "moveToOtherPane:", false, "Move to Left Pane"},
        {true, false, true, {a}, "compressToOtherPane:", true, "Compress to Bottom Pane"},
        {true, true, false, {a}, "moveToOtherPane:", true, "Move to Top Pane"},
        // Decompress takes the direction only while it is enabled.
        {false, false, true, {a}, "decompressToOtherPane:", false, "Decompress to Other Pane"},
        {false, false, true, {zip}, "decompressToOtherPane:", true, "Decompress to Right Pane"},
        {false, false, true, {sub}, "browseInNextPane:", true, "untouched"},
        {false, false, true, {a}, "browseInNextPane:", false, "untouched"},
    };
    // The order of the steps matters: layout, swap, focus, then selection. The direction and the
    // selection facts are read from the focused pane, so a selection made before the focus moved
    // would be in the wrong place.
    for (const Case &c : cases) {
        w.twoPanes(c.vertical);
        // Swapping is a toggle and the state carries over from row to row, so it is done only when
        // it differs. The fifth row swaps the panes and the sixth swaps them back; in between,
        // left and right go by position, which is why the right pane still points to the top.
        if (c.swap != w.doc->browserOptions()->dualBrowserSwapped())
            w.c()->swapBrowserPanes();
        QOBrowserViewController *pane = c.focusFirst ? w.c()->leftBrowserViewController() : w.c()->rightBrowserViewController();
        ASSERT_NE(pane, nullptr);
        w.focus(pane);
        // A second pane loads the folder by itself and may still be busy when it gets the focus.
        // Its items can be selected only after that.
        ASSERT_TRUE(QTest::qWaitFor([&] { return Window::shows(pane->browser(), folder.path()); }, 10000));
        w.select(pane->browser(), c.selection);
        v = validate(w, c.action);
        EXPECT_EQ(v.enabled, c.enabled) << c.action << " " << c.selection.join(',').toStdString();
        EXPECT_EQ(v.title, QString::fromLatin1(c.title)) << c.action;
    }

    // An item keeps no direction from an earlier validation: back to one pane, the generic title.
    Item item("copyToOtherPane:");
    // The same item is used twice on purpose, where validate() would make a new one. The first
    // call leaves a title with a direction on it, and the second has to write the generic title
    // over it.
    w.doc->validateMenuItem(&item.action);
    EXPECT_NE(item.action.text(), QStringLiteral("Copy to Other Pane"));
    w.doc->browserOptions()->setShowDualBrowser(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.c()->showsTwoPanes(); }));
    EXPECT_FALSE(w.doc->validateMenuItem(&item.action));
    EXPECT_EQ(item.action.text(), QStringLiteral("Copy to Other Pane"));
}

TEST_F(WindowCommands, MenuTableStatesAndMissingCarriers)
{
    Window w(folder.path());
    auto *options = w.doc->browserOptions().get();
    // One menu command with the tag that tells its variants apart, and the two answers expected
    // for it. The check mark is compared for disabled rows too.
    struct Row {
        const char *action;
        qint64 tag;
        bool enabled;
        bool checked;
    };
    // One pane, one tab, one window; bookmarks bar on, path bar off, status bar on; no bars built.
    options->setShowBookmarksBar(true);
    // The check marks follow these options, while a bar's command is enabled only if the bar
    // exists. The bookmarks row therefore expects a check mark on a disabled item.
    options->setShowPathNavigator(false);
    options->setShowStatusBar(true);
    options->setAllowsDualBrowser(true);
    const Row oneTab[] = {
        {"saveDocument:", 0, false, false}, {"saveDocumentAs:", 0, false, false},
        {"saveAllDocuments:", 0, false, false}, {"saveDocumentTo:", 0, false, false},
        {"closeTab:", 0, false, false}, {"closeOtherTabs:", 0, false, false},
        {"selectNextTab:", 0, false, false}, {"selectPreviousTab:", 0, false, false},
        {"changeTabOptions:", kZKCombineWindowsTag, false, false},
        {"changeTabOptions:", kZKNewTabOptionsTag, true, false},
        {"changeTabOptions:", 2, true, false},    // saving a tab set
        {"toggleBrowserWindowView:", kZKBookmarksBarTag, false, true},
        {"toggleBrowserWindowView:", kZKPathBarTag, false, false},
        {"toggleBrowserWindowView:", kZKStatusBarTag, false, true},
        {"toggleBrowserWindowView:", 12, true, false},
        {"showListView:", 0, true, true}, {"showIconsView:", 0, true, false},
        {"toggleDualBrowser:", 0, true, false},
        {"changeDualBrowserLayout:", 0, false, false}, {"swapPanes:", 0, false, false},
        {"togglePreserveCollapsedPane:", 0, false, false},
        {"editPath:", 0, false, false}, {"toggleProgressView:", 0, true, false},
        {"showFindPanel:", 0, false, false}, {"connectToServer:", 0, false, false},
        {"goBackPath:", 0, false, false}, {"goForwardPath:", 0, false, false},
        {"someOtherAction:", 0, false, false},   // carried by nobody in the window
    };
    for (const Row &r : oneTab) {
        const Validation v = validate(w, r.action, r.tag);
        EXPECT_EQ(v.enabled, r.enabled) << r.action << " " << r.tag;
        EXPECT_EQ(v.checked, r.checked) << r.action << " " << r.tag;
    }

    // Two tabs, two panes stacked, a bookmarks bar, a second window.
    w.doc->activeTabs()->addBrowser();
    // The stacked layout is the one with tag 1 in the table below, so that row expects the check
    // mark and the row with tag 0 does not.
    w.twoPanes(true);
    // A plain label is enough: the command asks whether the container has a bookmarks bar, not
    // what is in it. This turns the row that was disabled above into an enabled one.
    w.c()->setBookmarksBar(new QLabel(QStringLiteral("bookmarks")));
    // Combining windows needs a second one. It has to stay alive until the table below has been
    // checked.
    Window other;
    const Row more[] = {
        {"closeTab:", 0, true, false}, {"selectNextTab:", 0, true, false},
        {"changeTabOptions:", kZKCombineWindowsTag, true, false},
        {"toggleBrowserWindowView:", kZKBookmarksBarTag, true, true},
        {"toggleDualBrowser:", 0, true, true},
        {"changeDualBrowserLayout:", 0, true, false}, {"changeDualBrowserLayout:", 1, true, true},
        {"swapPanes:", 0, true, false},
    };
    for (const Row &r : more) {
        const Validation v = validate(w, r.action, r.tag);
        EXPECT_EQ(v.enabled, r.enabled) << r.action << " " << r.tag;
        EXPECT_EQ(v.checked, r.checked) << r.action << " " << r.tag;
    }

    // Tab sets: saving one is offered, editing only once one exists.
    EXPECT_TRUE(validate(w, "changeTabOptions:", 2).enabled);
    EXPECT_FALSE(validate(w, "changeTabOptions:", 3).enabled);

    // The menu form of a toolbar item carries its identifier: Back needs somewhere to go back to.
    Item back("goBackPath:");
    // With an identifier as the action's data the item is judged by the rule for that toolbar
    // item. Back is off at first because the window has shown one folder only, and it comes on
    // after the move to "sub" below.
    back.action.setData(ZKBackToolbarItemIdentifier);
    EXPECT_FALSE(w.doc->validateMenuItem(&back.action));
    Item copy("copyToolbarItem:");
    copy.action.setData(ZKCopyToolbarItemIdentifier);
    EXPECT_TRUE(w.doc->validateMenuItem(&copy.action));
    const QString second = folder.abs("sub");
    w.show(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.doc->validateMenuItem(&back.action); }, 3000));
}

TEST_F(WindowCommands, ToolbarTableInTheMainWindowOnlyFromCachedSelectionFacts)
{
    // The home folder cannot be moved; the archive can be expanded, the text file cannot.
    const QString home = QDir::homePath();
    // The folder that contains the home folder. Showing it later makes the home folder an item
    // that can be selected.
    const QString parent = QFileInfo(home).absolutePath();
    Window w(folder.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    // The toolbar's items are enabled in the main browser window only, so the answers below would
    // all be NO before this window has become that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QOBrowserWindow::mainBrowserWindow() == w.window; }));
    Browser *b = w.doc->browser();

    struct Case {
        QStringList selection;
        bool copy, move, decompress;
    };
    // Decompress needs every selected item to be expandable: the archive alone qualifies, the
    // archive together with the text file does not. An empty selection turns all three commands
    // off.
    const Case cases[] = {
        {{}, false, false, false},
        {{folder.abs("a.txt")}, true, true, false},
        {{folder.abs("b.zip")}, true, true, true},
        {{folder.abs("a.txt"), folder.abs("b.zip")}, true, true, false},
    };
    for (const Case &c : cases) {
        w.select(b, c.selection);
        EXPECT_EQ(w.doc->validateToolbarItem(ZKCopyToolbarItemIdentifier, nullptr), c.copy) << c.selection.join(',').toStdString();
        EXPECT_EQ(w.doc->validateToolbarItem(ZKMoveToolbarItemIdentifier, nullptr), c.move) << c.selection.join(',').toStdString();
        EXPECT_EQ(w.doc->validateToolbarItem(ZKDecompressToolbarItemIdentifier, nullptr), c.decompress)
            << c.selection.join(',').toStdString();
    }
    EXPECT_TRUE(w.doc->validateToolbarItem(ZKViewToolbarItemIdentifier, nullptr));
    // There is one pane, so there is nothing to swap.
    EXPECT_FALSE(w.doc->validateToolbarItem(ZKSwapPanesToolbarItemIdentifier, nullptr));

    // Validating again and again with the same selection works the facts out once.
    ZKSelectionFactsCache *cache = w.doc->selectionFactsCache();
    const int before = cache->computations();
    for (int i = 0; i < 20; ++i) {
        w.doc->validateToolbarItem(ZKMoveToolbarItemIdentifier, nullptr);
        validate(w, "copyToOtherPane:");
    }
    // The loop makes forty validations, twenty each for the toolbar and the menu. They may add one
    // computation at most, for a selection whose facts had not been asked for yet; both kinds of
    // validation share the cached answer.
    EXPECT_LE(cache->computations(), before + 1);
    w.select(b, {folder.abs("a.txt")});
    w.doc->validateToolbarItem(ZKMoveToolbarItemIdentifier, nullptr);
    // Compared with the count from before the loop: the selection has changed since, so the kept
    // facts no longer apply and at least one new computation must have been made.
    EXPECT_GT(cache->computations(), before) << "a new selection is looked at again";

    // The home folder among the selection: Move is disabled, Copy is not.
    w.show(parent);
    w.select(b, {home});
    EXPECT_TRUE(w.doc->validateToolbarItem(ZKCopyToolbarItemIdentifier, nullptr));
    EXPECT_FALSE(w.doc->validateToolbarItem(ZKMoveToolbarItemIdentifier, nullptr));

    // Another window in front: every item of this one is disabled.
    Window other;
    other.window->activateWindow();
    // The selection in the first window is unchanged. Its items go off because another window is
    // now the main one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QOBrowserWindow::mainBrowserWindow() == other.window; }));
    for (const QString &id : {ZKViewToolbarItemIdentifier, ZKCopyToolbarItemIdentifier, ZKActionToolbarItemIdentifier})
        EXPECT_FALSE(w.doc->validateToolbarItem(id, nullptr)) << id.toStdString();
}

TEST_F(WindowCommands, LargeSelectionsAreLookedAtOffTheMainThread)
{
    TestDir big;
    // Ten more than the threshold, so the selection is sure to go to the worker. Taken from the
    // constant, the number stays right if the threshold changes.
    const int n = int(ZKSelectionFactsCache::kBackgroundThreshold) + 10;
    for (int i = 0; i < n; ++i)
        big.file(QStringLiteral("f%1.zip").arg(i), "PK");
    Window w(big.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QOBrowserWindow::mainBrowserWindow() == w.window; }));
    ZKFileDescList all;
    for (int i = 0; i < n; ++i)
        all << ZKFileDesc::descNoResolve(big.abs(QStringLiteral("f%1.zip").arg(i)));
    w.doc->browser()->selectDescs(all, false, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.doc->browser()->numItemsSelected() == n; }, 10000));

    ZKSelectionFactsCache *cache = w.doc->selectionFactsCache();
    bool arrived = false;
    // Connected before the facts are first asked for, because that question starts the work and
    // the answer could otherwise come before anyone listens.
    QObject::connect(cache, &ZKSelectionFactsCache::factsReady, [&] { arrived = true; });
    // Until the worker answers the facts are not ready and the commands that need them are off.
    const ZKSelectionFacts first = w.doc->selectionFacts(w.doc->browser());
    // The first answer already gives the number of items, which needs no look at the files. What
    // depends on the files is still open, so Decompress stays off although each file is an
    // archive.
    EXPECT_FALSE(first.ready);
    EXPECT_EQ(first.count, n);
    EXPECT_FALSE(w.doc->validateToolbarItem(ZKDecompressToolbarItemIdentifier, nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] { return arrived; }, 10000));
    // Asking again after the signal gives the finished facts, and from here on Decompress is
    // enabled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.doc->selectionFacts(w.doc->browser()).ready; }, 10000));
    const ZKSelectionFacts facts = w.doc->selectionFacts(w.doc->browser());
    EXPECT_TRUE(facts.ready);
    EXPECT_TRUE(facts.allExpandable);
    EXPECT_TRUE(w.doc->validateToolbarItem(ZKDecompressToolbarItemIdentifier, nullptr));
}

TEST_F(WindowCommands, CombiningWindowsKeepsBothPanesTabsAndAsksNothing)
{
    const QString one = folder.dir("one"), two = folder.dir("two"), three = folder.dir("three"), four = folder.dir("four");
    Window target(one);
    Window dual(two);
    // The left pane now has tabs for "two" and "three". The right pane gets one for "four" below
    // in addition to the tab it opened with, so the window holds at least four.
    dual.doc->activeTabs()->addBrowser(ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(three)), 0, {}));
    dual.twoPanes(false);
    QOBrowserViewController *second = dual.c()->rightBrowserViewController();
    second->tabbedBrowserViewMgr()->addBrowser(
        ZKBrowserTabSpec::spec(ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(four)), 0, {}));
    // The focus goes back to the left pane, so the tab for "four" is in the pane that is not
    // active. If combining took the active pane's tabs only, that tab would be lost.
    dual.focus(dual.c()->leftBrowserViewController());
    Window single(three);
    const qsizetype before = target.doc->activeTabs()->numberOfTabs();
    const qsizetype dualTabs = dual.doc->container()->numberOfTabsTotal();
    ASSERT_GE(dualTabs, 4);

    Item combine("changeTabOptions:", kZKCombineWindowsTag);
    EXPECT_TRUE(target.doc->validateMenuItem(&combine.action));
    target.doc->tabCommands()->changeTabOptions(&combine.action);
    // Runs deletions that the emptied windows may have put off. The wait below then sees the
    // pointers to both windows become null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dual.window && !single.window; }));
    EXPECT_TRUE(alerts.isEmpty()) << "no question about the several tabs";
    // The target keeps its own tabs and gains those of both panes and the one of the single
    // window. Starting from one tab, with four in the window with two panes, that makes 1 + 4 + 1
    // = 6.
    EXPECT_EQ(target.doc->activeTabs()->numberOfTabs(), before + dualTabs + 1);
    QStringList paths;
    for (const ZKBrowserTabModelPtr &m : target.doc->activeTabs()->browserTabModels(nullptr))
        paths << m->path();
    EXPECT_TRUE(paths.contains(four)) << "the second pane's tab came along: " << paths.join(',').toStdString();
    // The tabs that came along are placed after the target's own, so its folder is still the
    // first.
    EXPECT_EQ(paths.first(), one);

    // Alone now: combining is disabled, and a sender that is not a menu item does nothing.
    EXPECT_FALSE(target.doc->validateMenuItem(&combine.action));
    // A null sender has no tag to choose an option by. The call must simply return.
    target.doc->tabCommands()->changeTabOptions(nullptr);
}

TEST_F(WindowCommands, AnswersForTheFileMenuAndTheSummary)
{
    Window w(folder.path());
    // Lookups: 0 and unknown identifiers answer the current browser in one pane.
    for (quint16 id : {0, 1, 2, 9})
        EXPECT_EQ(w.doc->browserWithID(id), w.doc->CBM_currentBrowser()) << id;
    EXPECT_EQ(w.doc->currentParentDirectory(), folder.path());
    w.select(w.doc->browser(), {folder.abs("sub")});
    // Selecting the subfolder changes nothing: the answer is the folder being shown, not the
    // selected item.
    EXPECT_EQ(w.doc->currentParentDirectory(), folder.path());

    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    w.doc->activeTabs()->addBrowser();
    // The query travels as the sender, and the handler writes its answer into it. One tab was
    // there and one was added, so it comes back with two.
    ZKCloseTabQuery query;
    w.doc->tabCommands()->supportsCloseTabMenuItemMessage(&query);
    EXPECT_EQ(query.numTabs(), 2);

    Window other(folder.path());
    other.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other.window));
    // A new query, since the first one already holds a number. The window still has its two tabs,
    // so the number stays unset only because another window is key.
    ZKCloseTabQuery notKey;
    w.doc->tabCommands()->supportsCloseTabMenuItemMessage(&notKey);
    EXPECT_FALSE(notKey.hasNumTabs()) << "only the key window answers";

    // The summary: the active pane's tab paths, and one pane's rectangle twice.
    const QVariantMap info = w.doc->documentInfo();
    EXPECT_EQ(info.value(QStringLiteral("tabs")).toStringList().value(0), folder.path());
    EXPECT_EQ(info.value(QStringLiteral("browserRect")), info.value(QStringLiteral("dualBrowserRect")));
    // Two missing values would also have compared equal above, so the rectangle is checked to be a
    // real one.
    EXPECT_FALSE(info.value(QStringLiteral("browserRect")).toRect().isEmpty());

}

TEST_F(WindowCommands, SearchFieldFiltersTheListingAndShowsItsFilterAgain)
{
    Window w(folder.path());
    Browser *b = w.doc->browser();
    // The names are sorted, so the comparisons do not depend on how the browser orders its list.
    const auto names = [b] {
        QStringList out;
        for (const ZKFileServerItemPtr &item : b->visibleItems())
            out << item->desc()->name();
        out.sort();
        return out;
    };
    struct Case {
        int mode;
        const char *text;
        QStringList shown;
    };
    // Letter case does not matter, and an extension may be typed with or without its dot: ".TXT"
    // finds a.txt. Each row follows on the last without a reset, so a filter has to replace the
    // one before it: after "zip" has left b.zip alone, ".TXT" must bring a.txt back.
    const Case cases[] = {
        {kZKSearchModeFilterExtension, "zip", {"b.zip"}},
        {kZKSearchModeFilterExtension, ".TXT", {"a.txt"}},
        {kZKSearchModeFilterName, "A.", {"a.txt"}},
        {kZKSearchModeFilterName, "", {"a.txt", "b.zip", "sub"}},
        {kZKSearchModeFilterKind, "folder", {"sub"}},
    };
    QLineEdit field;
    for (const Case &c : cases) {
        // The mode travels with the field as a property, and the command reads both mode and text
        // from its sender.
        field.setProperty(kZKSearchModeProperty, c.mode);
        field.setText(QString::fromLatin1(c.text));
        // Sent along the responder chain from the window, which also shows that the document
        // carries the command. The calls further down go to the command object directly.
        EXPECT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("searchText:"), &field, w.window));
        EXPECT_TRUE(QTest::qWaitFor([&] { return names() == c.shown; }, 10000)) << c.text << ": " << names().join(',').toStdString();
    }

    // The field shows the browser's filter again, mode and text.
    field.setProperty(kZKSearchModeProperty, kZKSearchModeFilterExtension);
    field.setText(QStringLiteral("zip"));
    w.doc->toolbarSearchCommands()->searchText(&field);
    QLineEdit shown;
    // This second field starts out empty, so the mode and text found in it can only have come from
    // the browser.
    w.doc->toolbarSearchCommands()->updateBrowserSearchField(&shown);
    EXPECT_EQ(shown.text(), QStringLiteral("zip"));
    EXPECT_EQ(shown.property(kZKSearchModeProperty).toInt(), int(kZKSearchModeFilterExtension));

    // A sender that is no search field does nothing.
    const ZKFileServerRequestPtr before = b->serverRequest();
    QAction notAField;
    w.doc->toolbarSearchCommands()->searchText(&notAField);
    // The same request object is still in place, so the call did not even cause a reload.
    EXPECT_EQ(b->serverRequest(), before);
}

TEST_F(WindowCommands, SearchModesListWhatTheirFoldersHoldAndAnEmptyTextGoesBack)
{
    // Three names with "report" at different depths, one with a capital letter and no extension. A
    // search that finds all three has gone into subfolders and ignored letter case.
    folder.file("sub/report-1.txt", "x");
    folder.file("sub/deeper/Report-2", "x");
    folder.file("other/report-3", "x");
    Window w(folder.path());
    Browser *b = w.doc->browser();
    const auto shown = [b] {
        QStringList out;
        for (const ZKFileServerItemPtr &item : b->visibleItems())
            out << item->desc()->name();
        out.sort();
        return out;
    };
    const auto paths = [](const ZKFileDescList &l) {
        QStringList out;
        for (const auto &d : l)
            out << d->path();
        return out;
    };
    using C = ZKToolbarSearchCommands;
    // Which folders each mode searches, from a plain folder.
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeHome, b)), QStringList{QDir::homePath()});
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeFindHome, b)), QStringList{QDir::homePath()});
    // Only the first folder is compared, since more may follow it. If the list were empty,
    // value(0) would give an empty string and the check would fail without a crash.
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeComputer, b)).value(0), QStringLiteral("/"));
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeFindComputer, b)).value(0), QStringLiteral("/"));
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeFindSelection, b)), QStringList{folder.path()}) << "nothing selected";
    // A file is no folder to search in, so the folder being shown is used, as it is with nothing
    // selected.
    w.select(b, {folder.abs("a.txt")});
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeSelection, b)), QStringList{folder.path()}) << "only a file selected";
    w.select(b, {folder.abs("sub"), folder.abs("other")});
    EXPECT_EQ(paths(C::foldersToSearch(kZKSearchModeFindSelection, b)),
              (QStringList{folder.abs("other"), folder.abs("sub")})) << "two folders selected, in the list's order";

    // A search by name of the selected folders lists what it finds in the browser.
    QLineEdit field;
    field.setProperty(kZKSearchModeProperty, kZKSearchModeFindSelection);
    field.setText(QStringLiteral("report"));
    w.doc->toolbarSearchCommands()->searchText(&field);
    ASSERT_TRUE(b->serverRequest()->isSearch());
    EXPECT_EQ(b->serverRequest()->type(), int(ZKFileServerRequest::Find));
    // "Report-2" comes first because the plain string sort puts capital letters before small ones.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"Report-2", "report-1.txt", "report-3"}; }, 10000))
        << shown().join(',').toStdString();
    // In a search, the selection mode searches its folders again (now by name and text).
    b->selectDescs({}, false, false);
    field.setProperty(kZKSearchModeProperty, kZKSearchModeSelection);
    field.setText(QStringLiteral("report-1"));
    w.doc->toolbarSearchCommands()->searchText(&field);
    EXPECT_EQ(b->serverRequest()->type(), int(ZKFileServerRequest::Spotlight));
    EXPECT_EQ(paths(b->serverRequest()->searchLocations()), (QStringList{folder.abs("other"), folder.abs("sub")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown() == QStringList{"report-1.txt"}; }, 10000)) << shown().join(',').toStdString();

    // An empty text leaves the search for its first folder; in a plain folder it changes nothing.
    field.setText(QString());
    // The last search looked in "other" and "sub", in that order, so leaving it shows "other". The
    // text is still empty in the second call, but the browser is then in a plain folder and keeps
    // the very same request.
    w.doc->toolbarSearchCommands()->searchText(&field);
    ASSERT_FALSE(b->serverRequest()->isSearch());
    EXPECT_EQ(b->serverRequest()->directory()->path(), folder.abs("other"));
    const ZKFileServerRequestPtr plain = b->serverRequest();
    w.doc->toolbarSearchCommands()->searchText(&field);
    EXPECT_EQ(b->serverRequest(), plain);
}

TEST_F(WindowCommands, SearchesAreTitledByWhatTheyLookFor)
{
    const ZKFileDescList here{ZKFileDesc::descNoResolve(folder.path())};
    const auto find = ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(QStringLiteral("x"), here));
    const auto meta = ZKFileServerRequest::requestWithSpotlight(
        ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("y z"), here, true));
    // This predicate comes with a name of its own, "Red". The titles expected below show that name
    // and not the query text.
    const auto tag = ZKFileServerRequest::requestWithSpotlight(ZKSpotlightPredicate::spotlightPredicateWithPredicate(
        QStringLiteral("_kMDItemUserTags IN[cd] \"Red\""), here, QStringLiteral("Red")));
    // One request and the three titles made from it: for the tab, for the history menu and for the
    // window. They differ in wording: the history menu says "Find:" for all three searches, while
    // the tab and the window tell them apart.
    struct Case { ZKFileServerRequestPtr request; QString tab, history, window; };
    const Case cases[] = {
        {find, QStringLiteral("Find: \"x\""), QStringLiteral("Find: \"x\""), QStringLiteral("Search for \"x\"")},
        {meta, QStringLiteral("Spotlight: \"y z\""), QStringLiteral("Find: \"y z\""), QStringLiteral("Spotlight for \"y z\"")},
        {tag, QStringLiteral("Spotlight: \"Red\""), QStringLiteral("Find: \"Red\""), QStringLiteral("Spotlight for \"Red\"")},
    };
    Window w(folder.path());
    for (const Case &c : cases) {
        // A request that could not be made would be null, and the title functions below should not
        // be handed one.
        ASSERT_TRUE(c.request);
        EXPECT_EQ(ZKTabbedBrowserViewMgr::titleForRequest(c.request), c.tab);
        EXPECT_EQ(ZKRecentListRequestManager::menuTitle(c.request), c.history);
        w.doc->browser()->setServerRequest(c.request);
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.window->windowTitle() == c.window; }, 10000))
            << w.window->windowTitle().toStdString();
    }
}

TEST_F(WindowCommands, PrintingTheFocusedViewOrTheCurrentBrowser)
{
    Window w(folder.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    // The focus is moved to the window and then taken from whatever child still holds it, so that
    // no view is left as first responder and the fallback is what gets tested.
    w.window->setFocus();
    if (QWidget *focus = w.window->focusWidget())
        focus->clearFocus();
    EXPECT_EQ(w.doc->viewToPrint(), w.doc->browser()->responderView()) << "no first responder: the current browser's view";

    // The view goes onto a page (a PDF file stands in for the printer).
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.abs("out.pdf"));
    ASSERT_TRUE(ZKFileBrowserDocument::printView(w.doc->viewToPrint(), &printer));
    EXPECT_GT(QFileInfo(folder.abs("out.pdf")).size(), 0);

    // The print dialog is a sheet of the window.
    QPointer<QPrintDialog> dialog = w.doc->printDocument();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->parentWidget(), w.window.data());
    // Rejecting closes the dialog, which deletes itself later and not at once. The deferred
    // deletion is run by hand, and the QPointer then shows that no dialog is left behind on the
    // window.
    dialog->reject();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

namespace {
// Whether the window's chain enables a command now, as the main menu asks it (from the focus).
bool chainEnables(const char *action, QObject *item = nullptr)
{
    // The sender used when the caller gives none. It carries the action's name as a menu item
    // would, and it lives only as long as this call.
    QAction own;
    ZKSetMenuItemAction(&own, QString::fromLatin1(action));
    return ZKResponderChain::validate(QString::fromLatin1(action), item ? item : &own, nullptr);
}
} // namespace

TEST_F(WindowCommands, WithTheKeyboardInTheMenuBarCommandsStillMeanTheViewItWasIn)
{
    Window w(folder.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    Browser *b = w.doc->browser();
    w.select(b, {folder.abs("a.txt")});
    QWidget *view = b->responderView();
    view->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view->hasFocus(); }));

    // Alt+F opens the File menu from the keyboard; Escape leaves the keyboard in the menu bar.
    QMenuBar *bar = w.window->menuBar();
    // The ampersand makes F the menu's shortcut letter, which is what the Alt+F below relies on.
    QMenu *file = bar->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Rename"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }));
    QTest::keyClick(w.window, Qt::Key_F, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return file->isVisible(); }));
    QTest::keyClick(file, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !file->isVisible(); }));
    // The rest of the test means something only if the keyboard really is in the menu bar. The
    // first responder must still be the view, so the chain starts there and not at the bar.
    ASSERT_EQ(QApplication::focusWidget(), bar);
    EXPECT_EQ(ZKResponderChain::firstResponder(w.window), view);

    // Each answer is what the command does in the view with a.txt selected.
    struct Case {
        const char *action;
        bool enabled;
    };
    // Decompress is off because a.txt is no archive, Close Tab because there is one tab, and Put
    // Back because the file is not in a trash. The others act on the selected file or on the view
    // itself.
    const Case cases[] = {
        {"moveToTrashAction:", true}, {"renameAction:", true},  {"duplicateAction:", true}, {"copy:", true},
        {"selectAll:", true},         {"showListView:", true},  {"decompress:", false},     {"closeTab:", false},
        {"putBackAction:", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(chainEnables(c.action), c.enabled) << c.action;

    // And they are carried out there: Select All selects every item of the view.
    QAction selectAll;
    ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("selectAll:"), &selectAll, nullptr));
    // The three items are a.txt, b.zip and "sub", where one was selected before.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->numItemsSelected() == 3; }));
    bar->clear();
}

TEST_F(WindowCommands, SelectAllAndPutBackAreEnabledWhenTheyWork)
{
    // A freedesktop trash of the test's own: an item in its "files" folder has its ".trashinfo".
    folder.file("Trash/files/old.txt", "o");
    // The record that says where old.txt came from. The file "stray.txt" gets none, so there is no
    // place to put it back to.
    folder.file("Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/tmp/old.txt\nDeletionDate=2026-01-01T10:00:00\n");
    folder.file("Trash/files/stray.txt", "s");
    // A separate folder for the start, because the fixture's own folder is never empty.
    TestDir empty;
    Window w(empty.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    Browser *b = w.doc->browser();
    b->responderView()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b->responderView()->hasFocus(); }));
    EXPECT_FALSE(chainEnables("selectAll:")) << "an empty folder";

    w.show(folder.path());
    EXPECT_TRUE(chainEnables("selectAll:"));
    QAction selectAll;
    ZKResponderChain::tryToPerform(QStringLiteral("selectAll:"), &selectAll, nullptr);
    // Four items this time: the fixture's three and the "Trash" folder made above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return b->numItemsSelected() == 4; }));
    EXPECT_FALSE(chainEnables("putBackAction:")) << "nothing selected is in a trash";

    w.show(folder.abs("Trash/files"));
    struct Case {
        QStringList selection;
        bool putBack;
    };
    // Put Back is enabled as soon as one selected item has a record. The stray file alone does not
    // qualify, but it does not stand in the way of old.txt in the last row.
    const Case cases[] = {
        {{folder.abs("Trash/files/old.txt")}, true},
        {{folder.abs("Trash/files/stray.txt")}, false},
        {{folder.abs("Trash/files/stray.txt"), folder.abs("Trash/files/old.txt")}, true},
    };
    for (const Case &c : cases) {
        w.select(b, c.selection);
        EXPECT_EQ(chainEnables("putBackAction:"), c.putBack) << c.selection.join(',').toStdString();
    }
}

TEST_F(WindowCommands, TheToolbarsViewStyleControlSwitchesTheStyleAndShowsIt)
{
    // List browsers stand in for the icon and column views.
    for (ZKBrowserViewStyle style : {ZKBrowserViewStyleIcon, ZKBrowserViewStyleColumn})
        ZKBrowserTabViewItem::registerBrowserFactory(style, [](quint16 id) { return std::make_unique<ListBrowser>(id); });
    // The factories are registered for the whole process, so they are removed by a destructor,
    // which also runs when an assertion leaves the test early. The object is declared before the
    // window and so outlives it, and the factories stay while the window exists.
    struct Unregister {
        ~Unregister()
        {
            for (ZKBrowserViewStyle style : {ZKBrowserViewStyleIcon, ZKBrowserViewStyleColumn})
                ZKBrowserTabViewItem::registerBrowserFactory(style, nullptr);
        }
    } unregister;
    Window w(folder.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QOBrowserWindow::mainBrowserWindow() == w.window; }));
    ZKToolbarItem *item = w.doc->toolbarController()->toolbar()->itemWithIdentifier(ZKViewToolbarItemIdentifier);
    ASSERT_TRUE(item);
    auto *control = qobject_cast<ZKBrowserViewButton *>(item->view());
    ASSERT_TRUE(control);
    // The segments can be clicked only once the control is on screen and has its final size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return control->isVisible(); }));
    w.doc->browser()->responderView()->setFocus();

    // A click on a segment (icons, list, columns) shows that style.
    for (int style : {2, 4, 1}) {
        // The style numbers do not follow the order of the segments: icons are 2 in segment 0,
        // list is 1 in segment 1 and columns are 4 in segment 2. The window opens as a list, so
        // starting with icons and ending with list makes each click, and the step after the loop,
        // a real change.
        const int segment = style == 2 ? 0 : style == 1 ? 1 : 2;
        QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center());
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.doc->browserStyle() == style; })) << style;
    }
    // A style chosen elsewhere (View > as Icons) shows in the control.
    ZKResponderChain::tryToPerform(QStringLiteral("showIconsView:"), nullptr, w.window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.doc->browserStyle() == 2; }));
    // The control is waited for separately, since it may take up the new style a little later than
    // the browser does.
    EXPECT_TRUE(QTest::qWaitFor([&] { return control->state() == 2; }));
}

TEST_F(WindowCommands, EditPathAnswersTheSameForTheMenuAndForAnyOtherSender)
{
    Window w(folder.path());
    for (bool shown : {true, false}) {
        w.doc->browserOptions()->setShowPathNavigator(shown);
        QCoreApplication::processEvents();
        // (No path bar is installed in these windows: the menu's rule answers no.)
        const bool menu = validate(w, "editPath:").enabled;
        // The sender is null here and a menu item above. The two answers are compared with each
        // other and not with a fixed value, so the test holds whatever the rule for the path bar
        // says.
        EXPECT_EQ(ZKResponderChain::validate(QStringLiteral("editPath:"), nullptr, w.window), menu) << shown;
    }
}

TEST_F(WindowCommands, SearchInWindowPutsTheKeyboardInTheToolbarsSearchField)
{
    // Called before the window is made, so that the search field is known by the time the window
    // sets up its toolbar.
    ZKBrowserSearchField::addSearchTextField();
    Window w(folder.path());
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    ZKToolbar *toolbar = w.doc->toolbarController()->toolbar();
    // The arrangement other tests saved may lack the search field: it goes first then.
    if (!toolbar->itemWithIdentifier(ZKSearchToolbarItemIdentifier))
        toolbar->insertItemWithItemIdentifier(ZKSearchToolbarItemIdentifier, 0);
    // Looked up after the insertion, so the item is found whether the saved arrangement had it or
    // it was added just now.
    ZKToolbarItem *search = toolbar->itemWithIdentifier(ZKSearchToolbarItemIdentifier);
    ASSERT_TRUE(search && search->hasView());
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->view()->isVisible(); }));
    // The keyboard starts in the listing. If it is in the search field at the end, the command has
    // moved it there.
    w.doc->browser()->responderView()->setFocus();
    ASSERT_TRUE(chainEnables("findInBrowser:"));
    ASSERT_TRUE(ZKResponderChain::tryToPerform(QStringLiteral("findInBrowser:"), nullptr, nullptr));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        // The item's view may be a container around the actual line edit, so the focus counts when
        // it is on the view or on anything inside it.
        QWidget *focus = QApplication::focusWidget();
        return focus && (focus == search->view() || search->view()->isAncestorOf(focus));
    }));
}
