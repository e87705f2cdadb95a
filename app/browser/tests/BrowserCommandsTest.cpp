// The browser's commands that sort, show, select, open and inspect, and the Debug menu's, over
// real folders in a real window; and the rules that enable, tick and title the browser's menu
// items, with locked items, the home folder and volumes among the selection.

#include "ActionsTestWindow.h"
#include "ProbemenuFixture.h"
#include "ZKPluginManager.h"
#include "QOFileOperationRuns.h"
#include "QOOperationRunner.h"
#include "RecordingRevealer.h"
#include "TestDir.h"
#include "ZKCommandHandler.h"
#include "ZKCommonViewOptionsModel.h"
#include "ZKDocumentController.h"
#include "ZKTextDocumentWindow.h"
#include "ZKFileServerAttributes.h"
#include "ZKMenuItem.h"
#include "ZKSizeBrowserController.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QDir>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The immutable attribute ("locked"); root may set it.
bool setImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

struct BrowserCommandsTest : ::testing::Test {
    TestDir d;
    QList<ZKSimpleAlert::Alert> alerts;
    QStringList locked;

    void SetUp() override
    {
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        QOFileOperationRuns::setRunner(std::make_shared<QOThreadRunner>());
    }
    void TearDown() override
    {
        for (const QString &p : std::as_const(locked))
            setImmutable(p, false);
        ZKSimpleAlert::setPresenter({});
        BrowserActions::setOpenPanel({});
        BrowserActions::setBatchRenamer({});
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKDiffToolPath);
        ZKCommandHandler::opendiffToolPath(true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QOFileOperationRuns::setRunner(nullptr);
    }
    void lock(const QString &path)
    {
        ASSERT_TRUE(setImmutable(path, true)) << "cannot lock " << path.toStdString();
        locked << path;
    }
    // A menu item as the menus make them: an action, a represented object, a tag.
    static std::unique_ptr<QAction> item(const char *action, const QVariant &object = {}, qint64 tag = 0)
    {
        auto a = std::make_unique<QAction>(QStringLiteral("item"));
        ZKSetMenuItemAction(a.get(), QString::fromLatin1(action));
        a->setData(object);
        if (tag)
            ZKSetMenuItemTag(a.get(), tag);
        return a;
    }
    struct Answer {
        bool enabled;
        bool ticked;
        QString title;
    };
    static Answer ask(ActionsWindow &w, QAction *a)
    {
        const bool enabled = w.actions()->validateAction(ZKMenuItemAction(a), a);
        return {enabled, a->isChecked(), a->text()};
    }
};

} // namespace

// Sorting has two levels, each with an order and a direction; a command changes one of the four.
TEST_F(BrowserCommandsTest, ArrangeAndSortOnTwoLevels)
{
    d.file("f/a.txt", "1");
    d.file("f/b.log", "22");
    ActionsWindow w(d.abs("f"));
    ZKBrowserViewController *c = w.model()->viewController();
    const int sortOrder = c->key_sortOrder();

    // Arrange by Kind (the menu's 27): only the arrange order changes; without a represented
    // object nothing does.
    w.perform("arrangeByAction:", item("arrangeByAction:", 27).get());
    EXPECT_EQ(c->key_arrangeOrder(), int(ZKAttributeKind));
    EXPECT_EQ(c->key_sortOrder(), sortOrder);
    w.perform("arrangeByAction:", item("arrangeByAction:").get());
    EXPECT_EQ(c->key_arrangeOrder(), int(ZKAttributeKind));

    // A sender naming no direction turns it round: twice gives the first direction back.
    const bool arrangeAscending = c->key_arrangeAscending();
    QObject plain;
    w.perform("arrangeAscendingAction:", &plain);
    EXPECT_EQ(c->key_arrangeAscending(), !arrangeAscending);
    w.perform("arrangeAscendingAction:", &plain);
    EXPECT_EQ(c->key_arrangeAscending(), arrangeAscending);

    // Sort by Size inside the arrangement; "Sort Descending" chosen twice stays descending.
    w.perform("sortByAction:", item("sortByAction:", 4).get());
    EXPECT_EQ(c->key_sortOrder(), 4);
    EXPECT_EQ(c->key_arrangeOrder(), int(ZKAttributeKind));
    for (int i = 0; i < 2; ++i) {
        w.perform("sortAscendingAction:", item("sortAscendingAction:", false).get());
        EXPECT_FALSE(c->key_sortAscending());
    }
    EXPECT_EQ(c->key_arrangeAscending(), arrangeAscending);

    // Ticks follow the listing's order.
    struct Tick {
        const char *action;
        QVariant object;
        bool enabled, ticked;
    } ticks[] = {
        {"arrangeByAction:", 27, true, true},
        {"arrangeByAction:", int(ZKAttributeKind), true, true},   // the same grouping by its attribute
        {"arrangeByAction:", 0, true, false},
        {"arrangeByAction:", 1, true, false},
        {"sortByAction:", 4, true, true},
        {"sortByAction:", 1, true, false},
        {"sortAscendingAction:", false, true, true},
        {"sortAscendingAction:", true, true, false},
        {"sortAscendingAction:", {}, true, false},   // no number: ticked when ascending
        {"arrangeAscendingAction:", arrangeAscending, true, true},
        {"arrangeAscendingAction:", !arrangeAscending, true, false},
    };
    for (const Tick &t : ticks) {
        auto a = item(t.action, t.object);
        const Answer got = ask(w, a.get());
        EXPECT_EQ(got.enabled, t.enabled) << t.action << " " << t.object.toString().toStdString();
        EXPECT_EQ(got.ticked, t.ticked) << t.action << " " << t.object.toString().toStdString();
    }

    // Without an arrangement its direction items are off and unticked.
    w.perform("arrangeByAction:", item("arrangeByAction:", 0).get());
    EXPECT_EQ(c->key_arrangeOrder(), 0);
    EXPECT_EQ(c->key_sortOrder(), 4);
    for (const QVariant &object : {QVariant(true), QVariant(false), QVariant()}) {
        auto a = item("arrangeAscendingAction:", object);
        a->setCheckable(true);
        a->setChecked(true);
        const Answer got = ask(w, a.get());
        EXPECT_FALSE(got.enabled);
        EXPECT_FALSE(got.ticked);
    }
}

// Show hidden files gives the shown folder options of its own; other folders keep the defaults.
TEST_F(BrowserCommandsTest, ShowHiddenFilesBelongsToTheFolder)
{
    d.file("one/.secret");
    d.file("one/plain");
    d.file("two/.other");
    d.file("two/visible");
    ActionsWindow w(d.abs("two"));
    w.show(d.abs("one"));
    ASSERT_TRUE(waitFor([&] { return w.listed() == QStringList{"plain"}; }));
    auto toggle = item("showInvisiblesAction:");
    EXPECT_TRUE(ask(w, toggle.get()).enabled);
    EXPECT_FALSE(ask(w, toggle.get()).ticked);

    w.perform("showInvisiblesAction:", toggle.get());
    EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList({".secret", "plain"}); })) << w.listed().join(',').toStdString();
    EXPECT_TRUE(ask(w, toggle.get()).ticked);

    w.show(d.abs("two"));
    EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList{"visible"}; })) << w.listed().join(',').toStdString();
    EXPECT_FALSE(ask(w, toggle.get()).ticked);
    w.show(d.abs("one"));
    EXPECT_TRUE(waitFor([&] { return w.listed() == QStringList({".secret", "plain"}); })) << w.listed().join(',').toStdString();
}

TEST_F(BrowserCommandsTest, InvertSelectionSelectsExactlyTheOthers)
{
    for (const char *name : {"f/a", "f/b", "f/c", "f/d"})
        d.file(QString::fromLatin1(name));
    ActionsWindow w(d.abs("f"));
    ASSERT_TRUE(waitFor([&] { return w.listed().size() == 4; }));
    struct Case {
        QStringList before, after;
    } cases[] = {
        {{}, {"a", "b", "c", "d"}},
        {{"a", "b", "c", "d"}, {}},
        {{"b"}, {"a", "c", "d"}},
        {{"a", "d"}, {"b", "c"}},
    };
    for (const Case &c : cases) {
        if (c.before.isEmpty())
            w.browser()->selectDescs({}, false, false);
        else
            w.select(c.before);
        ASSERT_EQ(w.selected(), c.before);
        w.perform("invertSelection:");
        EXPECT_EQ(w.selected(), c.after) << c.before.join(',').toStdString();
    }
}

// The rules of the browser's menu items: what each enables, ticks and calls itself.
TEST_F(BrowserCommandsTest, MenuItemRules)
{
    d.file("f/plain.txt");
    d.file("f/other.txt");
    d.file("f/frozen.txt");
    d.dir("f/sub");
    d.link("f/link", "plain.txt");
    lock(d.abs("f/frozen.txt"));
    const QString diffTool = d.file("bin/difftool", "#!/bin/sh\n");
    d.setMode("bin/difftool", 0755);
    ZKUserDefaults::standardUserDefaults().setObject(kZKDiffToolPath, diffTool);
    ZKCommandHandler::opendiffToolPath(true);
    ActionsWindow w(d.abs("f"));

    struct Case {
        QStringList selection;
        const char *action;
        QVariant object;
        bool enabled;
        const char *title;   // null: the title is left alone
    } cases[] = {
        // Rename: one item by name, others by the batch renamer; locked items refuse.
        {{"plain.txt"}, "renameAction:", {}, true, "Rename..."},
        {{"frozen.txt"}, "renameAction:", {}, false, "Rename..."},
        {{"plain.txt", "other.txt"}, "renameAction:", {}, true, "Batch Rename..."},
        {{"plain.txt", "frozen.txt"}, "renameAction:", {}, false, "Batch Rename..."},
        {{}, "renameAction:", {}, true, "Batch Rename..."},
        // New folder with the selection, titled with the count.
        {{"plain.txt"}, "newFolderWithSelectionAction:", {}, true, "New Folder with Selection (1 Item)…"},
        {{"plain.txt", "other.txt", "sub"}, "newFolderWithSelectionAction:", {}, true, "New Folder with Selection (3 Items)…"},
        {{"plain.txt", "frozen.txt"}, "newFolderWithSelectionAction:", {}, false, "New Folder with Selection…"},
        {{}, "newFolderWithSelectionAction:", {}, false, "New Folder with Selection…"},
        {{"frozen.txt"}, "changeExtensionAction:", {}, false, nullptr},
        {{"plain.txt"}, "changeExtensionAction:", {}, true, nullptr},
        // Links: not of links; Show Original only for them.
        {{"plain.txt"}, "makeSymbolicLinkAction:", {}, true, nullptr},
        {{"link"}, "makeSymbolicLinkAction:", {}, false, nullptr},
        {{"link"}, "showOriginalAction:", {}, true, nullptr},
        {{"plain.txt"}, "showOriginalAction:", {}, false, nullptr},
        // Open in Tab needs a folder among the items.
        {{"sub", "plain.txt"}, "openInTabAction:", {}, true, nullptr},
        {{"plain.txt"}, "openInTabAction:", {}, false, nullptr},
        // Compare: exactly two items and a tool.
        {{"plain.txt", "other.txt"}, "compareItemsAction:", {}, true, nullptr},
        {{"plain.txt"}, "compareItemsAction:", {}, false, nullptr},
        {{"plain.txt", "other.txt", "sub"}, "compareItemsAction:", {}, false, nullptr},
        // Not ejectable: a plain folder, items that are no volume.
        {{"plain.txt"}, "ejectAction:", {}, false, "Eject"},
        {{}, "ejectAction:", {}, false, "Eject"},
        // Opening as root is for launchers only.
        {{"plain.txt"}, "openAsRoot:", {}, false, nullptr},
        {{}, "parentDirectoryAction:", {}, true, nullptr},
        {{}, "openDocument:", {}, true, nullptr},
        // An item tagged 217 needs a selection whatever its action.
        {{}, "reloadAction:", {}, true, nullptr},
        {{"plain.txt"}, "renameUnitTestAction:", {}, false, nullptr},
        {{"sub"}, "showSubversionDirectories:", {}, true, nullptr},
        {{"plain.txt"}, "showSubversionDirectories:", {}, false, nullptr},
    };
    BrowserActions::setBatchRenamer([](const ZKFileDescList &) {});
    for (const Case &c : cases) {
        if (c.selection.isEmpty())
            w.browser()->selectDescs({}, false, false);
        else
            w.select(c.selection);
        auto a = item(c.action, c.object);
        const Answer got = ask(w, a.get());
        const std::string what = std::string(c.action) + " [" + c.selection.join(',').toStdString() + "]";
        EXPECT_EQ(got.enabled, c.enabled) << what;
        if (c.title)
            EXPECT_EQ(got.title, QString::fromUtf8(c.title)) << what;
    }
    // Without a batch renamer several items, or none, cannot be renamed.
    BrowserActions::setBatchRenamer({});
    w.browser()->selectDescs({}, false, false);
    EXPECT_FALSE(ask(w, item("renameAction:").get()).enabled);
    // The tag 217 rule.
    EXPECT_FALSE(ask(w, item("reloadAction:", {}, BrowserActions::kSelectionItemTag).get()).enabled);
    w.select({"plain.txt"});
    EXPECT_TRUE(ask(w, item("reloadAction:", {}, BrowserActions::kSelectionItemTag).get()).enabled);
    // A diff tool that is gone: compare is off.
    ZKUserDefaults::standardUserDefaults().setObject(kZKDiffToolPath, d.abs("bin/missing"));
    ZKCommandHandler::opendiffToolPath(true);
    w.select({"plain.txt", "other.txt"});
    if (ZKCommandHandler::opendiffToolPath(false).isEmpty())
        EXPECT_FALSE(ask(w, item("compareItemsAction:").get()).enabled);
}

// The home folder and volumes: never renamed, moved into a new folder or ejected when they
// cannot be.
TEST_F(BrowserCommandsTest, HomeFolderAndVolumeRules)
{
    const QString home = QDir::homePath();
    const QString parent = QFileInfo(home).absolutePath();
    ActionsWindow w(parent);
    w.select({QFileInfo(home).fileName()});
    BrowserActions::setBatchRenamer([](const ZKFileDescList &) {});
    EXPECT_FALSE(ask(w, item("renameAction:").get()).enabled);
    EXPECT_FALSE(ask(w, item("newFolderWithSelectionAction:").get()).enabled);
    EXPECT_FALSE(ask(w, item("changeExtensionAction:").get()).enabled);

    // "/proc" is a volume that cannot be ejected: the item is off and plainly titled, with the
    // volume selected and with the volume shown.
    w.show(QStringLiteral("/"));
    w.select({QStringLiteral("proc")});
    ASSERT_TRUE(w.browser()->selectedDescs(false).first()->isVolume());
    Answer got = ask(w, item("ejectAction:").get());
    EXPECT_FALSE(got.enabled);
    EXPECT_EQ(got.title, QStringLiteral("Eject"));
    w.show(QStringLiteral("/proc"));
    got = ask(w, item("ejectAction:").get());
    EXPECT_FALSE(got.enabled);
    EXPECT_EQ(got.title, QStringLiteral("Eject"));
}

// Open with nothing selected asks for files; Show Original shows where a link points, and says so
// when it points nowhere.
TEST_F(BrowserCommandsTest, OpenAskForFilesAndShowOriginal)
{
    d.file("f/target/deep.txt");
    d.dir("f/target/sub");
    d.link("f/to-deep", "target/deep.txt");
    d.link("f/to-sub", "target/sub");
    d.link("f/dangling", "nothing-here");
    ActionsWindow w(d.abs("f"));
    int asked = 0;
    BrowserActions::setOpenPanel([&](QWidget *, std::function<void(const QStringList &)> done) {
        ++asked;
        done({});
    });
    w.browser()->selectDescs({}, false, false);
    w.perform("openDocument:");
    EXPECT_EQ(asked, 1);

    w.select({"dangling"});
    w.perform("showOriginalAction:");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first().message, QStringLiteral("Could not resolve alias."));
    EXPECT_EQ(alerts.first().subMessage, QStringLiteral("The original file may have been moved or deleted."));

    // Each original in its folder: the first in this browser, the others each in a new window.
    const auto revealer = std::make_shared<RecordingRevealer>();
    ZKRevealer::setSharedInstance(revealer);
    w.select({"to-deep", "to-sub"});
    w.perform("showOriginalAction:");
    ZKRevealer::setSharedInstance(nullptr);
    QStringList paths = revealer->selectedPaths();
    paths.sort();
    EXPECT_EQ(paths, QStringList({d.abs("f/target/deep.txt"), d.abs("f/target/sub")}));
    ASSERT_EQ(revealer->selected.size(), 2);
    EXPECT_EQ(revealer->selected[0].behavior, ZKRevealBehaviorThisBrowser);
    EXPECT_TRUE(revealer->selected[0].inAWindow);
    EXPECT_EQ(revealer->selected[1].behavior, ZKRevealBehaviorNewWindow);
    EXPECT_FALSE(revealer->selected[1].inAWindow);
    EXPECT_EQ(alerts.size(), 1);
}

// The Debug menu: the Subversion folders are listed, and deleted only after a yes; the rename
// test renames the entries of its folder by a time stamp and a counter.
TEST_F(BrowserCommandsTest, DeveloperCommands)
{
    d.file("f/work/.svn/entries");
    d.file("f/work/lib/.svn/entries");
    d.file("f/work/lib/code.c");
    d.file("f/rename-test-folder/x");
    d.file("f/rename-test-folder/y");
    ActionsWindow w(d.abs("f"));
    w.select({"work"});
    w.perform("showSubversionDirectories:");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().subMessage.contains(d.abs("f/work/.svn")));
    EXPECT_TRUE(alerts.first().subMessage.contains(d.abs("f/work/lib/.svn")));

    alerts.clear();
    w.perform("deleteSubversionDirectories:");
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().subMessage.contains(d.abs("f/work/lib/.svn")));
    alerts.first().finish(0, false);   // Cancel
    QTest::qWait(100);
    EXPECT_TRUE(d.exists("f/work/.svn/entries"));
    alerts.first().finish(1, false);   // Delete
    EXPECT_TRUE(waitFor([&] { return !d.exists("f/work/.svn") && !d.exists("f/work/lib/.svn"); }));
    EXPECT_TRUE(d.exists("f/work/lib/code.c"));

    w.select({"rename-test-folder"});
    w.perform("renameUnitTestAction:");
    const QRegularExpression renamed(QStringLiteral("^\\d+\\.\\d{6}-[12]$"));
    EXPECT_TRUE(waitFor([&] {
        const QStringList names = QDir(d.abs("f/rename-test-folder")).entryList(QDir::Files);
        return names.size() == 2 && renamed.match(names[0]).hasMatch() && renamed.match(names[1]).hasMatch();
    })) << QDir(d.abs("f/rename-test-folder")).entryList(QDir::Files).join(',').toStdString();
}

// Debug > Show Size Calculator: each selected folder's folders with their totals, largest first,
// in a text document of their own.
TEST_F(BrowserCommandsTest, TheSizeCalculatorListsEachFoldersTotals)
{
    d.file("f/tree/big/x", QByteArray(3000, 'x'));
    d.file("f/tree/big/deep/y", QByteArray(1000, 'y'));
    d.file("f/tree/small/z", QByteArray(10, 'z'));
    ActionsWindow w(d.abs("f"));
    w.select({"tree"});
    w.perform("showSizeCalculator:");
    ZKDocumentController &documents = ZKDocumentController::sharedDocumentController();
    ASSERT_TRUE(waitFor([&] { return !documents.documentWindows().isEmpty(); }));
    const QString text = documents.documentWindows().last()->textView()->toPlainText();
    documents.closeAllDiscarding();
    // Folders count their own entries' sizes too: compare the order and the files' bytes only.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << text.toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("  ") + d.abs("f/tree"))) << text.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("  ")) && lines[1].endsWith(QStringLiteral("  big"))) << text.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("    ")) && lines[2].endsWith(QStringLiteral("  deep"))) << text.toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("  small"))) << text.toStdString();
    const auto bytes = [](const QString &line) { return line.trimmed().section(QLatin1Char(' '), 0, 0).toLongLong(); };
    EXPECT_GE(bytes(lines[0]), 4010);
    EXPECT_GE(bytes(lines[1]), 4000);
    EXPECT_GE(bytes(lines[2]), 1000);
    EXPECT_GE(bytes(lines[3]), 10);
    EXPECT_LT(bytes(lines[3]), bytes(lines[1]));
}

// One size browser window per selected folder; asking again brings the same windows forward.
TEST_F(BrowserCommandsTest, SizeBrowserOpensOneWindowPerSelectedFolder)
{
    d.file("f/one/a", "aaa");
    d.file("f/two/b", "b");
    d.file("f/plain.txt");
    ActionsWindow w(d.abs("f"));
    w.select({"one", "two", "plain.txt"});
    w.perform("sizeBrowserAction:");
    w.perform("sizeBrowserAction:");
    QStringList titles;
    for (ZKSizeBrowserController *c : ZKSizeBrowserController::openBrowsers())
        titles << c->windowTitle();
    titles.sort();
    EXPECT_EQ(titles, (QStringList{"Size Browser: \"one\"", "Size Browser: \"two\""}));
    for (ZKSizeBrowserController *c : ZKSizeBrowserController::openBrowsers())
        c->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The toolbar items the browser decides, asked through the window as the toolbar asks.
TEST_F(BrowserCommandsTest, ToolbarItemRules)
{
    d.file("f/plain.txt");
    d.file("f/frozen.txt");
    d.dir("f/sub");
    lock(d.abs("f/frozen.txt"));
    ActionsWindow w(d.abs("f"));
    QAction showHidden;
    showHidden.setProperty(kZKToolbarItemIdentifierProperty, ZKShowInvisiblesToolbarItemIdentifier);
    struct Case {
        QStringList selection;
        QString identifier;
        bool enabled;
    } cases[] = {
        {{}, ZKRenameToolbarItemIdentifier, false},
        {{"plain.txt"}, ZKRenameToolbarItemIdentifier, true},
        {{"frozen.txt"}, ZKRenameToolbarItemIdentifier, false},
        {{}, ZKOpenToolbarItemIdentifier, false},
        {{"plain.txt"}, ZKOpenToolbarItemIdentifier, true},
        {{}, ZKNewFolderToolbarItemIdentifier, true},
        {{}, ZKNewFileToolbarItemIdentifier, true},
        {{}, ZKEjectToolbarItemIdentifier, false},
        {{"plain.txt"}, ZKEjectToolbarItemIdentifier, false},
        {{"plain.txt"}, ZKConvertImageToolbarItemIdentifier, false},
        {{"plain.txt"}, ZKSizeBrowserToolbarItemIdentifier, false},   // no folder in the selection
        {{"sub"}, ZKSizeBrowserToolbarItemIdentifier, true},
        {{}, ZKSizeBrowserToolbarItemIdentifier, true},                // the folder shown
        {{}, ZKShowInvisiblesToolbarItemIdentifier, true},
        {{}, ZKReloadToolbarItemIdentifier, true},
    };
    for (const Case &c : cases) {
        if (c.selection.isEmpty())
            w.browser()->selectDescs({}, false, false);
        else
            w.select(c.selection);
        EXPECT_EQ(w.actions()->validateToolbarItem(c.identifier, &showHidden), c.enabled)
            << c.identifier.toStdString() << " [" << c.selection.join(',').toStdString() << "]";
    }
    // Show Hidden Files shows the folder's setting.
    EXPECT_FALSE(showHidden.isChecked());
    w.perform("showInvisiblesAction:");
    w.actions()->validateToolbarItem(ZKShowInvisiblesToolbarItemIdentifier, &showHidden);
    EXPECT_TRUE(showHidden.isChecked());
    // The window asks the browser for the items it does not decide itself.
    w.select({"plain.txt"});
    EXPECT_TRUE(w.doc->validateToolbarItem(ZKRenameToolbarItemIdentifier, nullptr));
    w.select({"frozen.txt"});
    EXPECT_FALSE(w.doc->validateToolbarItem(ZKRenameToolbarItemIdentifier, nullptr));
}

// Rename of several items and Burn belong to menu plug-ins: disabled until a plug-in of their
// identifier is loaded, then they hand it the selection (the home folder left out of a rename),
// Burn with the window it may attach a sheet to.
TEST_F(BrowserCommandsTest, SeveralItemsGoToTheBatchRenameAndBurnPluginsWhileTheyAreLoaded)
{
    d.file("f/a.txt", "1");
    d.file("f/b.txt", "2");
    ActionsWindow w(d.abs("f"));
    w.select({"a.txt", "b.txt"});
    EXPECT_FALSE(ask(w, item("renameAction:").get()).enabled);
    EXPECT_FALSE(ask(w, item("burnAction:").get()).enabled);

    ProbemenuBundles bundles;
    bundles.install(QStringLiteral("rename"), ZKPluginManager::kBatchRenameID, QStringLiteral("Rename"));
    bundles.install(QStringLiteral("burn"), ZKPluginManager::kDiscwriterID, QStringLiteral("Burn"));
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(bundles.specs()));
    EXPECT_TRUE(ask(w, item("renameAction:").get()).enabled);
    EXPECT_TRUE(ask(w, item("burnAction:").get()).enabled);
    w.perform("renameAction:", item("renameAction:").get());
    w.perform("burnAction:", item("burnAction:").get());
    const QString both = d.abs("f/a.txt") + '|' + d.abs("f/b.txt");
    EXPECT_EQ(bundles.calls(QStringLiteral("rename")).filter("processItems"), QStringList{"processItems " + both + " [null]"});
    const QStringList burnt = bundles.calls(QStringLiteral("burn")).filter("processItems");
    ASSERT_EQ(burnt.size(), 1);
    EXPECT_TRUE(burnt.first().startsWith("processItems " + both + " [{\"window\":")) << burnt.first().toStdString();
    EXPECT_TRUE(alerts.isEmpty());
    ZKPluginManager::install(nullptr);
}
