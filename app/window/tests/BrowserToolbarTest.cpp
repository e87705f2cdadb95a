// The browser window's toolbar over real folders: the default items of a new user, one
// arrangement shared by every window (open, new, and after a restart), a stored arrangement that is
// not usable, the palette (no path items), the context menu, the display modes, custom items
// chosen in a panel, the bars following a hidden toolbar, and drops on folder, application, trash
// and read-only items checked on disk.

#include "ActiveToolbarItem.h"
#include "OpenDocument.h"
#include "ZKShelvesController.h"
#include "TestDir.h"
#include "UnseenToolbarItems.h"
#include "ZKBrowserToolbarController.h"
#include "ZKBrowserOptionsModelMgr.h"
#include "ZKFileBrowsersManager.h"
#include "ZKFileLauncher.h"
#include "ZKToolbarSearchCommands.h"
#include "ZKToolbarItem.h"
#include "ZKUserDefaults.h"

#include <QFileDialog>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QUuid>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>

namespace {
// Opens real browser windows and drives their toolbars through the document's controllers, then
// compares item identifiers, the stored defaults entry and files on disk. Each Window appends new
// document options before its document opens, and reaches the bar through that document. The
// arrangement lives under one key in the standard defaults and is shared by the windows, so the
// fixture clears that key around every test. A value that a window is to read at opening has to be
// stored before the Window is created. Drops are told apart by their results: a copied file, an
// entry in the recording back end, or no change.
struct Window : OpenDocument {
    Window() : OpenDocument((fresh(), true)) {}
    // Static because the base class's constructor argument calls it, before any member of Window
    // exists. The comma expression there throws away the result and passes true, so the options
    // are already appended when OpenDocument starts.
    static bool fresh()
    {
        // A random identifier per call keeps two windows of one test from appending the same one.
        ZKFileBrowsersManager::sharedInstance().appendDocumentOptions(
            {ZKBrowserOptionsModel::create(), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()});
        return true;
    }
    ZKToolbar *bar() const { return doc->toolbarController()->toolbar(); }
};

// Asked from the toolbar class, so clearing, storing and reading back in these tests use the same
// entry as the toolbar.
const QString kKey = ZKToolbar::configurationKey(kZKBrowserToolbarIdentifier);

class BrowserToolbar : public ::testing::Test {
protected:
    // An entry left by an interrupted run would make the first window read an old arrangement
    // instead of the defaults.
    void SetUp() override { ZKUserDefaults::standardUserDefaults().removeObjectForKey(kKey); }
    void TearDown() override
    {
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kKey);
        // Qt does not run deleteLater() deletions in a plain pass over posted events, and no event
        // loop follows the test. They are sent by type here, so that nothing of one test lives on
        // into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Takes the launcher's place so that no program starts. Launches are kept for comparison, the
// other requests do nothing, and the queries give empty or false answers.
struct RecordingBackEnd : ZKLaunchBackEnd {
    QList<QPair<QStringList, QString>> launched;
    // Keeps one entry per call, with the paths in the order given, so a test can tell one launch
    // of two files from two launches.
    void launchDescs(const ZKFileDescList &descs, const QString &application, quint32) override
    {
        QStringList paths;
        for (const ZKFileDescPtr &d : descs)
            paths << d->path();
        launched.append({paths, application});
    }
    void runProgram(const ZKFileDescPtr &) override {}
    void runProgramAsRoot(const ZKFileDescPtr &) override {}
    void showURL(const QUrl &) override {}
    void mountVolume(const QUrl &) override {}
    void expandArchives(const ZKFileDescList &) override {}
    void runSavedSearches(const ZKFileDescList &, QWidget *, const ZKRevealParametersPtr &) override {}
    QUrl locationURL(const ZKFileDescPtr &) override { return {}; }
    QString defaultApplication(const ZKFileDescPtr &, QStringList *) override { return {}; }
    QString defaultApplicationForType(const QString &) override { return {}; }
    bool isInApplicationFolders(const ZKFileDescPtr &) override { return false; }
};
} // namespace

TEST_F(BrowserToolbar, NewUserGetsTheDefaultsAndOneArrangementIsSharedEverywhere)
{
    Window first;
    EXPECT_TRUE(first.doc->toolbarController()->builtFromDefaults());
    EXPECT_EQ(first.bar()->itemIdentifiers(), ZKBrowserToolbarController::defaultItemIdentifiers());
    // The comparison above takes both sides from the same default list and would still hold if an
    // item were lost from it. The number catches that.
    EXPECT_EQ(first.bar()->itemIdentifiers().size(), 14);
    EXPECT_EQ(first.bar()->displayMode(), ZKToolbar::DisplayModeIconOnly);
    // The window's own controls are items of the bar.
    EXPECT_NE(first.bar()->itemWithIdentifier(ZKBackToolbarItemIdentifier), nullptr);
    EXPECT_NE(first.doc->shelves()->shelvesControl(), nullptr);

    // Rearranged in one window: the other open window follows at once.
    Window second;
    first.bar()->removeItemAtIndex(1);
    first.bar()->insertItemWithItemIdentifier(ZKNewFolderToolbarItemIdentifier, 0);
    first.bar()->setDisplayMode(ZKToolbar::DisplayModeLabelOnly);
    // Taken after all three changes. The second window, the third window and the file are all
    // measured against this one list.
    const QStringList arranged = first.bar()->itemIdentifiers();
    EXPECT_EQ(arranged.first(), ZKNewFolderToolbarItemIdentifier);
    // No events are processed since the changes, so the other window must have followed within the
    // calls themselves.
    EXPECT_EQ(second.bar()->itemIdentifiers(), arranged);
    EXPECT_EQ(second.bar()->displayMode(), ZKToolbar::DisplayModeLabelOnly);
    // Text only: every item shows its menu form, which carries the identifier.
    for (QAction *a : second.bar()->actions())
        if (a->property(kZKToolbarItemIdentifierProperty).toString() == ZKNewFolderToolbarItemIdentifier)
            EXPECT_EQ(a->data().toString(), ZKNewFolderToolbarItemIdentifier);

    // A new window, and the stored arrangement read back as at the next start.
    Window third;
    // The changes made in the first window were stored, so a window opened now finds an
    // arrangement and does not fall back to the defaults.
    EXPECT_FALSE(third.doc->toolbarController()->builtFromDefaults());
    EXPECT_EQ(third.bar()->itemIdentifiers(), arranged);
    // The file is read by a second object below, so the values must be written out first.
    ASSERT_TRUE(ZKUserDefaults::standardUserDefaults().synchronize());
    // A separate object over the same file sees what was written, not what the shared object holds
    // in memory.
    ZKUserDefaults reread(ZKUserDefaults::standardFilePath());
    EXPECT_EQ(reread.dictionaryForKey(kKey).value(QStringLiteral("TB Item Identifiers")).toStringList(), arranged);
}

TEST_F(BrowserToolbar, EveryRearrangementLeavesEveryItemShownInEveryWindow)
{
    TestDir d;
    const QString folder = d.dir("Folder");
    Window first, second;
    for (Window *w : {&first, &second})
        w->window->resize(2400, 600);
    // Checked before the first step, so that a failure later belongs to the step it names. An
    // empty string means that no item is unseen.
    ASSERT_EQ(unseenToolbarItems(first.bar()), "");
    // A bar without items would pass the check above without showing anything.
    ASSERT_FALSE(first.bar()->items().isEmpty());
    ZKToolbar *bar = first.bar();
    struct Step { const char *what; std::function<void()> change; };
    // The steps run in this order, and each starts from the bar the last one left. Removals look
    // up the index by identifier because positions shift: the folder goes in at 1, and moving item
    // 0 past it brings it to 0.
    const Step steps[] = {
        {"a path item added", [&] { bar->insertItemWithItemIdentifier(folder, 1); }},
        {"an item moved", [&] { bar->moveItem(0, 3); }},
        {"an item removed", [&] { bar->removeItemAtIndex(bar->itemIdentifiers().indexOf(ZKViewToolbarItemIdentifier)); }},
        {"the path item removed", [&] { bar->removeItemAtIndex(bar->itemIdentifiers().indexOf(folder)); }},
        {"text only", [&] { bar->setDisplayMode(ZKToolbar::DisplayModeLabelOnly); }},
        {"icons again", [&] { bar->setDisplayMode(ZKToolbar::DisplayModeIconOnly); }},
        {"the default set", [&] { bar->setItemIdentifiers({}); }},
    };
    for (const Step &step : steps) {
        step.change();
        // The changes are made on the first window's bar, so the comparison of identifiers matters
        // for the second, while the check for unseen items matters for both.
        for (Window *w : {&first, &second}) {
            EXPECT_EQ(w->bar()->itemIdentifiers(), bar->itemIdentifiers()) << step.what;
            EXPECT_EQ(unseenToolbarItems(w->bar()), "") << step.what << (w == &first ? " (this window)" : " (the other window)");
        }
    }
}

TEST_F(BrowserToolbar, UnusableStoredArrangementsAndVanishedPaths)
{
    TestDir d;
    const QString folder = d.dir("Shown");
    const QString gone = d.dir("Gone");
    struct Case {
        const char *what;
        QVariant stored;
        QStringList expected;
    };
    const QStringList defaults = ZKBrowserToolbarController::defaultItemIdentifiers();
    // The first three values give no usable list of strings and lead to the whole default set. In
    // the last, one unknown name is dropped and the remaining four keep their order.
    const Case cases[] = {
        {"not a dictionary", QStringLiteral("junk"), defaults},
        {"not a list", QVariantMap{{QStringLiteral("TB Item Identifiers"), 7}}, defaults},
        {"not strings", QVariantMap{{QStringLiteral("TB Item Identifiers"), QVariantList{1, 2}}}, defaults},
        {"unknown dropped",
         QVariantMap{{QStringLiteral("TB Item Identifiers"),
                      QStringList{ZKViewToolbarItemIdentifier, QStringLiteral("No Such Item"), ZKToolbarSpaceItemIdentifier, gone, folder}}},
         QStringList{ZKViewToolbarItemIdentifier, ZKToolbarSpaceItemIdentifier, gone, folder}},
    };
    // Removed before any window opens, so the stored path names a folder that has already vanished
    // when the bar is built.
    QDir(gone).removeRecursively();
    for (const Case &c : cases) {
        // Must come before the Window, which takes up the arrangement when it opens. The window
        // ends with each round, so the next value meets a new one.
        ZKUserDefaults::standardUserDefaults().setObject(kKey, c.stored);
        Window w;
        EXPECT_EQ(w.bar()->itemIdentifiers(), c.expected) << c.what;
    }
    // The vanished path keeps its place but shows nothing; the folder shows.
    Window w;
    // This window reads the last case's value, still in the defaults. Without the unknown name the
    // list is view 0, space 1, vanished path 2, folder 3. Were the name kept, the path would be at
    // 3.
    int index = -1;
    EXPECT_EQ(w.bar()->itemWithIdentifier(gone, &index), nullptr);
    EXPECT_EQ(index, 2);
    EXPECT_NE(w.bar()->itemWithIdentifier(folder), nullptr);
}

TEST_F(BrowserToolbar, PaletteAndContextMenu)
{
    TestDir d;
    Window w;
    // Puts a path item in the bar, so the check for paths below has something that could wrongly
    // turn up in the palette.
    w.bar()->insertItemWithItemIdentifier(d.dir("Placed"), 0);
    w.bar()->runCustomizationPalette();
    auto *palette = w.bar()->customizationPalette();
    ASSERT_NE(palette, nullptr);
    auto *list = palette->findChild<QListWidget *>(QStringLiteral("paletteItems"));
    ASSERT_NE(list, nullptr);
    QStringList offered;
    for (int i = 0; i < list->count(); ++i)
        offered << list->item(i)->data(Qt::UserRole).toString();
    for (const QString &id : {ZKViewToolbarItemIdentifier, ZKBackToolbarItemIdentifier, QOShelfsToolbarItemIdentifier,
                              ZKToolbarSeparatorItemIdentifier, ZKToolbarSpaceItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier})
        EXPECT_TRUE(offered.contains(id)) << id.toStdString();
    // A path item's identifier is its absolute path, so a leading slash tells it from the built-in
    // items.
    for (const QString &id : offered)
        EXPECT_FALSE(id.startsWith(QLatin1Char('/'))) << id.toStdString();
    EXPECT_NE(palette->findChild<QListWidget *>(QStringLiteral("paletteDefaultSet")), nullptr);
    palette->close();

    // The caller owns the menu, and the unique_ptr deletes it at the end of the test.
    std::unique_ptr<QMenu> menu(w.bar()->makeContextMenu(nullptr));
    QStringList titles;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            titles << a->text();
    EXPECT_EQ(titles, QStringList({"Icon Only", "Text Only", "Customize Toolbar…", "Add Custom Items…", "Hide Toolbar"}));
    // Hide Toolbar is the last of the titles compared above, so it is triggered by position.
    menu->actions().constLast()->trigger();
    // isVisibleTo() asks whether the bar would show if the window did, so the answer does not
    // depend on the window being on screen.
    EXPECT_FALSE(w.bar()->isVisibleTo(w.window));
}

TEST_F(BrowserToolbar, DropsOnFolderApplicationTrashAndReadOnlyItems)
{
    TestDir d;
    const QString target = d.dir("Target");
    const QString ro = d.dir("ReadOnly");
    // A read-only mount refuses writes even from root, whom permission bits would not stop, and
    // mounting needs root in the first place.
    ASSERT_EQ(::mount("tmpfs", ro.toLocal8Bit().constData(), "tmpfs", MS_RDONLY, "size=64k"), 0) << "needs root";
    // Unmounts on every way out, including the return of a failed ASSERT. It is declared after the
    // TestDir and so runs before that is destroyed. MNT_DETACH takes the mount out of the tree
    // even while something still uses it.
    struct Unmount {
        QByteArray p;
        ~Unmount() { ::umount2(p.constData(), MNT_DETACH); }
    } unmount{ro.toLocal8Bit()};
    const QString dropped = d.file("drag/a.txt", "a");
    const QString app = d.file("apps/viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nExec=true %F\n");
    RecordingBackEnd backEnd;
    ZKFileLauncher::sharedInstance().setBackEnd(&backEnd);

    Window w;
    // Each path goes in at 0 and pushes the earlier ones right, so with the trash item added next
    // the bar starts with trash, application, read-only folder, target.
    for (const QString &p : {target, ro, app})
        w.bar()->insertItemWithItemIdentifier(p, 0);
    w.bar()->insertItemWithItemIdentifier(ZKTrashToolbarItemIdentifier, 0);
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo({ZKFileDesc::descNoResolve(dropped)}, ZKDragOperationCopy);
    // Looks the button up again at each use, and gives null for a missing item or one of another
    // class. That is why the drops are preceded by an ASSERT.
    auto buttonOf = [&](const QString &id) {
        auto *item = qobject_cast<ActiveToolbarItem *>(w.bar()->itemWithIdentifier(id));
        return item ? item->button() : nullptr;
    };

    // The read-only volume takes nothing.
    ASSERT_NE(buttonOf(ro), nullptr);
    // Dropped before the target folder, so a wrong copy has the whole of the wait below to appear
    // before its absence is checked.
    buttonOf(ro)->performDrop(info);
    // The folder gets a copy.
    ASSERT_NE(buttonOf(target), nullptr);
    buttonOf(target)->performDrop(info);
    // The copy runs in the background, so the disk is polled for up to 20 seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return d.exists("Target/a.txt"); }, 20000));
    // The source is still there, so the file was copied and not moved.
    EXPECT_TRUE(d.exists("drag/a.txt"));
    EXPECT_FALSE(d.exists("ReadOnly/a.txt"));
    // The application opens the dropped items.
    ASSERT_NE(buttonOf(app), nullptr);
    buttonOf(app)->performDrop(info);
    // Launching is recorded within the drop, so no wait is needed. The exact count also shows that
    // neither folder drop launched anything, and it guards first() below against an empty list.
    ASSERT_EQ(backEnd.launched.size(), 1);
    EXPECT_EQ(backEnd.launched.first().first, QStringList({dropped}));
    // The trash item's own drop action does nothing.
    w.doc->toolbarController()->trashDropAction(nullptr);
    EXPECT_TRUE(d.exists("drag/a.txt"));

    // A dropped path replaces the item it lands on, and a path shows once.
    auto *targetButton = buttonOf(target);
    const ZKDragInfoPtr appDrag = ZKDragInfo::dragInfo({ZKFileDesc::descNoResolve(app)}, ZKDragOperationCopy);
    // The application is already in the bar, so dropping it on the target must take the target's
    // place and give up its old one: it counts once and the target is gone.
    w.doc->toolbarController()->customDropAction(targetButton, appDrag);
    EXPECT_EQ(w.bar()->itemIdentifiers().count(app), 1);
    EXPECT_FALSE(w.bar()->itemIdentifiers().contains(target));

    // The launcher is shared by the whole process and the back end is a local object, so its
    // address is taken out before the test returns.
    ZKFileLauncher::sharedInstance().setBackEnd(nullptr);
}

TEST_F(BrowserToolbar, CustomItemsGoAfterTheOthersOnceEachInTheOrderChosen)
{
    TestDir d;
    const QString a = d.dir("A"), b = d.file("b.txt"), c = d.dir("C"), gone = d.dir("Gone");
    QDir(gone).removeRecursively();
    Window w;
    // The later lists are built on this one, so the test does not depend on which default items
    // there are.
    const QStringList before = w.bar()->itemIdentifiers();

    std::unique_ptr<QMenu> menu(w.bar()->makeContextMenu(nullptr));
    QAction *add = nullptr;
    for (QAction *action : menu->actions())
        if (action->text() == QStringLiteral("Add Custom Items…"))
            add = action;
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->isEnabled());

    // Chosen twice, vanished, relative, repeated within one choice: each path once, in order.
    EXPECT_EQ(w.doc->toolbarSearchCommands()->addCustomToolbarItemPaths({a, b}), 2);
    // Of the five paths, the first is already in the bar, the second has vanished, the third is
    // relative and the last repeats the fourth, which leaves one to add.
    EXPECT_EQ(w.doc->toolbarSearchCommands()->addCustomToolbarItemPaths({a, gone, QStringLiteral("relative/C"), c, c}), 1);
    EXPECT_EQ(w.bar()->itemIdentifiers(), before + QStringList({a, b, c}));

    // The panel takes a folder as it stands (it does not go into it) and adds it at the end.
    const QString e = d.dir("E");
    // Gives the folder content, so that a panel going into it would have something else to choose.
    d.file("E/inside.txt");
    // The panel deletes itself after it is closed. The QPointer then turns null, which is how the
    // test sees it go.
    QPointer<QFileDialog> panel = w.doc->toolbarSearchCommands()->addCustomToolbarItems();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFiles);
    panel->selectFile(e);
    // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the file
    // dialog's own version still runs.
    static_cast<QDialog *>(panel.data())->accept();   // the Add button
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(panel);
    EXPECT_EQ(w.bar()->itemIdentifiers(), before + QStringList({a, b, c, e}));

    // Cancelled: nothing changes.
    panel = w.doc->toolbarSearchCommands()->addCustomToolbarItems();
    ASSERT_TRUE(panel);
    // The folder exists and is chosen, so cancelling is the one reason for it not to be added.
    panel->selectFile(d.dir("F"));
    panel->reject();
    EXPECT_EQ(w.bar()->itemIdentifiers(), before + QStringList({a, b, c, e}));
}

TEST_F(BrowserToolbar, HidingTheToolbarWithAltTakesTheBarsAlong)
{
    Window w;
    ZKBrowserOptionsModelMgr &mgr = ZKBrowserOptionsModelMgr::sharedInstance();
    // The manager is shared by the process, so its defaults are kept here and put back at the end.
    const ZKBrowserOptionsModelPtr savedDefaults = mgr.defaultOptionsModel();
    // The defaults (no, yes, yes) differ from the window's own bars set below (yes, yes, no), so
    // the last step shows which of the two the bars came back from.
    const ZKBrowserOptionsModelPtr defaults = ZKBrowserOptionsModel::create();
    defaults->setShowBookmarksBar(false);
    defaults->setShowStatusBar(true);
    defaults->setShowPathNavigator(true);
    mgr.setDefaultOptionsModel(defaults);
    ZKBrowserOptionsModel &options = *w.doc->browserOptions();
    const auto bars = [&] {
        return QList<bool>{options.showBookmarksBar(), options.showStatusBar(), options.showPathNavigator()};
    };
    options.setShowBookmarksBar(true);
    options.setShowStatusBar(true);
    options.setShowPathNavigator(false);

    struct Step { bool hidden; Qt::KeyboardModifiers modifiers; QList<bool> expected; const char *what; };
    // The state carries over from step to step. After the third step all bars are off, the fourth
    // leaves them so, and the fifth brings back no, yes, yes from the defaults and not the yes,
    // yes, no from before.
    const Step steps[] = {
        {true, Qt::NoModifier, {true, true, false}, "hidden without Alt: the bars stay"},
        {true, Qt::ShiftModifier | Qt::ControlModifier, {true, true, false}, "other keys: the bars stay"},
        {true, Qt::AltModifier, {false, false, false}, "hidden with Alt: every bar goes"},
        {false, Qt::NoModifier, {false, false, false}, "shown without Alt: no bar comes"},
        {false, Qt::AltModifier, {false, true, true}, "shown with Alt: the bars the defaults show"},
    };
    for (const Step &step : steps) {
        // Called directly with the modifiers as values, so no key has to be held and the real
        // toolbar is not touched.
        w.doc->toolbarSearchCommands()->toolbarWasHidden(step.hidden, step.modifiers);
        EXPECT_EQ(bars(), step.expected) << step.what;
    }
    mgr.setDefaultOptionsModel(savedDefaults);
}

// A button goes where the window's menu commands go: to the focused browser (here the Size
// Browser button, whose command only a browser carries), not only to the window and its document.
TEST_F(BrowserToolbar, AButtonSendsItsCommandToTheWindowsFocusedBrowser)
{
    Window w;
    // The command goes to the focused browser, and a window has to be active for one of its
    // widgets to have the focus.
    QApplication::setActiveWindow(w.window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    ZKToolbarItem *item = w.bar()->itemWithIdentifier(ZKSizeBrowserToolbarItemIdentifier);
    ASSERT_TRUE(item && item->view());
    // A click on a disabled or hidden button would be lost, so the test waits until it can be
    // taken.
    ASSERT_TRUE(QTest::qWaitFor([&] { return item->view()->isEnabled() && item->view()->isVisible(); }, 5000));
    // Finds the result by its window title among the visible top-level windows, since the click
    // hands back no object.
    const auto sizeBrowsers = [] {
        QList<QWidget *> out;
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->isVisible() && top->windowTitle().startsWith(QStringLiteral("Size Browser")))
                out << top;
        return out;
    };
    // With none open beforehand, one found later must come from the click.
    ASSERT_TRUE(sizeBrowsers().isEmpty());
    QTest::mouseClick(item->view(), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !sizeBrowsers().isEmpty(); }, 5000));
    // These windows do not belong to the test's Window, so they are closed here and not left to
    // later tests.
    for (QWidget *browser : sizeBrowsers())
        browser->close();
}
