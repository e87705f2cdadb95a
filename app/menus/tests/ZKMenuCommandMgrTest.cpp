// Menus built over real folders: empty space in writable and read-only folders, two items,
// symbolic links, volumes, archives, the Alt folder list, the find, tab-bar and path-bar menus,
// the tag picker's one message, and the contextual menu's late worker results.

#include "QOTagColorViewController.h"
#include "ProbemenuFixture.h"
#include "ZKPluginManager.h"
#include "QOTrash.h"
#include "TestDir.h"
#include "Unprivileged.h"
#include "ZKBrowserContextualMenu.h"
#include "ZKContextualMenuItemMgr.h"
#include "ZKIconImager.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuCommandMgrDelegate.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Builds menus over real files in a temporary folder and compares them, flattened to lists of
// strings, with what each selection should offer. Selection stands in for the browser and answers
// the menu manager's questions from plain fields, while Target records the actions that menu items
// send. The later tests let a contextual menu wait for its worker's result and plug in a share
// menu and menu plug-ins. The manager, the icon cache, the share menu maker and the plug-in
// manager are shared by the whole process, so a test that installs something there takes it out
// again.
struct Selection : ZKMenuCommandMgrDelegate {
    ZKFileDescList descs;
    // The folder that was clicked in when descs is empty; the empty-space menu depends on whether
    // it can be written to.
    ZKFileDescPtr folder;
    // Answers both the volume and the ejectable question, so a plain folder can play a volume
    // without anything being mounted.
    bool volume = false;
    bool desktop = false;
    qsizetype menuCommandMgr_numItemsSelected() const override { return descs.size(); }
    // value(0) gives a null pointer for an empty selection, where first() would not be allowed.
    ZKFileDescPtr menuCommandMgr_firstSelectedDesc(bool) const override { return descs.value(0); }
    ZKFileDescList menuCommandMgr_selectedDescs(bool) const override { return descs; }
    bool menuCommandMgr_onlyAliasSelected() const override
    {
        // all_of is true for an empty list, so without the first test an empty selection would
        // count as all links.
        return !descs.isEmpty() && std::all_of(descs.cbegin(), descs.cend(), [](const auto &d) { return d->isAlias(); });
    }
    bool menuCommandMgr_onlyNoAliasSelected() const override
    {
        // True for an empty selection as well. For a link together with a file both this and the
        // alias question are false, which is how such a selection gets neither link command.
        return std::none_of(descs.cbegin(), descs.cend(), [](const auto &d) { return d->isAlias(); });
    }
    bool menuCommandMgr_isPackageSelected(bool) const override { return false; }
    bool menuCommandMgr_isDirectorySelected(bool) const override
    {
        return std::any_of(descs.cbegin(), descs.cend(), [](const auto &d) { return d->isDirectory(); });
    }
    bool menuCommandMgr_isVolumeSelected() const override { return volume; }
    bool menuCommandMgr_onlyEjectableSelected() const override { return volume; }
    bool menuCommandMgr_isImageOrMediaSelected() const override { return false; }
    bool menuCommandMgr_showInvisibles() const override { return false; }
    bool menuCommandMgr_treatPackagesAsFolders() const override { return false; }
    ZKFileDescPtr menuCommandMgr_containingDirectory() const override { return folder; }
    bool menuCommandMgr_isDesktop() const override { return desktop; }
};

// Describes each top-level item by one string: "-" for a separator, else its action, else its
// title. Items without an action of their own, such as "Open with", therefore show up by title;
// the contents of submenus are not listed.
QStringList actions(const QMenu *menu)
{
    QStringList out;
    for (QAction *a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : (ZKMenuItemAction(a).isEmpty() ? a->text() : ZKMenuItemAction(a)));
    return out;
}

// Describes the link itself and not the file it points to, which the link cases need for isAlias()
// to be true.
ZKFileDescPtr desc(const QString &path) { return ZKFileDesc::descNoResolve(path); }

// A view that takes every action and records it.
struct Target : QWidget, ZKResponder {
    QStringList performed;
    bool respondsToAction(const QString &) const override { return true; }
    bool performAction(const QString &action, QObject *) override
    {
        // Every call is kept, in order, so comparing the whole list also catches an action that
        // was sent twice.
        performed.append(action);
        return true;
    }
};

} // namespace

TEST(ZKMenuCommandMgr, EmptySpaceOffersNewItemsOnlyWhereTheyCanBeMade)
{
    TestDir t;
    t.dir("rw");
    t.dir("ro");
    // Without write permission nothing can be created in the folder, though it can still be listed
    // and entered.
    t.setMode("ro", 0555);
    ::chmod(QFile::encodeName(t.path()).constData(), 0755);   // the unprivileged user reaches it
    auto &mgr = ZKMenuCommandMgr::sharedInstance();
    // The commands that do not need a writable folder. The writable menu is expected to be exactly
    // this list with three creating commands and a separator in front.
    const QStringList tail = {QStringLiteral("showGetInfoPanelAction:"), QStringLiteral("terminalAction:"),
                              QStringLiteral("showViewOptionsAction:"), QStringLiteral("-"), QStringLiteral("newTextFileAction:")};
    // descs stays empty, which is what makes the manager build the empty-space menu for the
    // folder.
    Selection writable;
    writable.folder = desc(t.abs("rw"));
    std::unique_ptr<QMenu> menu(mgr.contextualMenu(&writable, nullptr, false, false));
    EXPECT_EQ(actions(menu.get()), QStringList({QStringLiteral("newFolderAction:"), QStringLiteral("newFileAction:"),
                                                QStringLiteral("paste:"), QStringLiteral("-")}) + tail);
    Selection onDesktop = writable;
    onDesktop.desktop = true;
    // Passing a menu as the last argument refills that menu instead of making a new one.
    mgr.contextualMenu(&onDesktop, nullptr, false, false, menu.get());
    EXPECT_TRUE(actions(menu.get()).contains(QStringLiteral("showDesktopSystemPreferencePanel:")));
    const QString ro = t.abs("ro");
    // Root is not held back by mode 0555, so as root the folder would look writable and the menu
    // would offer the creating commands.
    runAsUnprivileged([&] {
        Selection readOnly;
        // The description is made inside the call, so anything it reads from disk is read with the
        // reduced rights.
        readOnly.folder = desc(ro);
        std::unique_ptr<QMenu> m(ZKMenuCommandMgr::sharedInstance().contextualMenu(&readOnly, nullptr, false, false));
        EXPECT_EQ(actions(m.get()), tail);
    });
}

TEST(ZKMenuCommandMgr, SelectionsGetTheirCommands)
{
    TestDir t;
    t.dir("a");
    t.dir("b");
    t.file("one.txt", "1");
    t.file("two.txt", "2");
    t.file("pack.zip", "PK");
    t.link("link", t.abs("one.txt"));
    auto &mgr = ZKMenuCommandMgr::sharedInstance();
    // present and absent name only the items that matter for a case; the rest of the menu is not
    // compared.
    struct Case {
        const char *what;
        QStringList items;
        bool volume;
        QStringList present, absent;
    };
    // Comparing takes two items of the same sort, syncing takes two folders. The archive holds
    // just the two bytes "PK", so its menu has to be chosen without unpacking anything.
    const QList<Case> cases = {
        {"two folders", {"a", "b"}, false, {"compareItemsAction:", "syncFoldersAction:", "openInTabAction:"}, {}},
        {"a folder and a file", {"a", "one.txt"}, false, {}, {"compareItemsAction:", "syncFoldersAction:"}},
        {"two files", {"one.txt", "two.txt"}, false, {"compareItemsAction:", "Open with"}, {"syncFoldersAction:", "openInTabAction:"}},
        {"a link with a file", {"link", "one.txt"}, false, {}, {"makeSymbolicLinkAction:", "showOriginalAction:"}},
        {"only a link", {"link"}, false, {"showOriginalAction:"}, {"makeSymbolicLinkAction:"}},
        {"a volume", {"a"}, true, {"ejectAction:"}, {"Open with", "Always Open with"}},
        {"an archive", {"pack.zip"}, false, {"decompress:"}, {"compress:", "Compress with Format"}},
        {"a file", {"one.txt"}, false, {"compress:", "Compress with Format", "makeSymbolicLinkAction:", "openInTextEditAction:"}, {"decompress:", "ejectAction:"}},
    };
    for (const Case &c : cases) {
        Selection s;
        for (const QString &name : c.items)
            s.descs.append(desc(t.abs(name)));
        s.volume = c.volume;
        std::unique_ptr<QMenu> menu(mgr.contextualMenu(&s, nullptr, false, false));
        const QStringList got = actions(menu.get());
        for (const QString &p : c.present)
            EXPECT_TRUE(got.contains(p)) << c.what << ": " << p.toStdString();
        for (const QString &a : c.absent)
            EXPECT_FALSE(got.contains(a)) << c.what << ": " << a.toStdString();
        // the cloud items are built (they are taken out by the menus that open)
        EXPECT_TRUE(got.contains(QStringLiteral("copyDropboxLink:"))) << c.what;
        // no separator first, last or doubled
        EXPECT_NE(got.first(), QStringLiteral("-"));
        EXPECT_NE(got.last(), QStringLiteral("-"));
        // Joining turns two separators in a row into "-,-": the items a, -, -, b become "a,-,-,b".
        EXPECT_FALSE(got.join(QLatin1Char(',')).contains(QStringLiteral("-,-"))) << c.what;
        EXPECT_FALSE(got.contains(QStringLiteral("showInFinderAction:")));
    }
}

// The third argument of contextualMenu() is the Alt state. With one folder selected it replaces
// the commands by a list of the folder's entries.
TEST(ZKMenuCommandMgr, AltListsTheFirstFortyEntriesByName)
{
    TestDir t;
    for (int i = 0; i < 100; ++i)
        t.file(QStringLiteral("big/f%1").arg(i), "x");
    t.file("big/.hidden", "h");
    t.dir("big/sub");
    t.file("small/b", "b");
    t.file("small/a10", "a");
    t.file("small/a9", "a");
    Selection s;
    s.descs = {desc(t.abs("big"))};
    std::unique_ptr<QMenu> menu(ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, nullptr, true, false));
    // The folder holds 101 visible entries, so the list has to be cut to reach this size.
    ASSERT_EQ(menu->actions().size(), ZKMenuCommandMgr::kMaxDirectoryEntries);
    QStringList titles;
    for (QAction *a : menu->actions())
        titles.append(a->text());
    // Selection reports that invisible items are not shown, and the list has to respect that.
    EXPECT_FALSE(titles.contains(QStringLiteral(".hidden")));
    s.descs = {desc(t.abs("small"))};
    ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, nullptr, true, false, menu.get());
    // Exactly three items also shows that refilling a menu first removes the entries it had
    // before.
    EXPECT_EQ(actions(menu.get()), QStringList({"menuItemAction:", "menuItemAction:", "menuItemAction:"}));
    QStringList names;
    for (QAction *a : menu->actions())
        names.append(a->text());
    // Plain character order would put "a10" before "a9", because '1' sorts before '9'.
    EXPECT_EQ(names, QStringList({"a9", "a10", "b"}));   // natural order
    // Each entry carries the description of its file as its data, from which its path can be read.
    EXPECT_EQ(menu->actions().first()->data().value<ZKFileDescPtr>()->path(), t.abs("small/a9"));
    // A file with Alt held shows its commands.
    s.descs = {desc(t.abs("small/b"))};
    ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, nullptr, true, false, menu.get());
    EXPECT_TRUE(actions(menu.get()).contains(QStringLiteral("renameAction:")));
    // A folder entry is a submenu that lists its own entries when it opens.
    s.descs = {desc(t.abs("big"))};
    ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, nullptr, true, false, menu.get());
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1String("sub")) {
            ASSERT_NE(a->menu(), nullptr);
            Q_EMIT a->menu()->aboutToShow();
            EXPECT_EQ(a->menu()->actions().size(), 1);   // "No Items"
        }
}

TEST(ZKMenuCommandMgr, FolderListIconsAreTheViewsIconsMadeWhenFirstPainted)
{
    TestDir t;
    t.file("list/a.txt", "a");
    t.dir("list/folder");
    // Each kind of item gets its own colour from the icons the views draw with.
    ZKIconImageCache &cache = ZKIconImageCache::sharedInstance();
    // An icon left over from an earlier test would be served from the cache, and the source below
    // would not be asked.
    cache.clear();
    int asked = 0;
    // Stands in for the real icon drawing and counts its calls. The solid colour tells from a
    // single pixel which kind of item was asked for.
    cache.setSource([&](const ZKFileServerItem &item, int size) {
        ++asked;
        QPixmap pm(size, size);
        pm.fill(item.desc() && item.desc()->isDirectory() ? Qt::red : Qt::blue);
        return pm;
    });
    Selection s;
    s.descs = {desc(t.abs("list"))};
    std::unique_ptr<QMenu> menu(ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, nullptr, true, false));
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(asked, 0) << "nothing is drawn before the menu paints";
    const struct {
        QString name;
        QColor colour;
    } expected[] = {{QStringLiteral("a.txt"), Qt::blue}, {QStringLiteral("folder"), Qt::red}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.name.toStdString());
        // The list is in name order, so "a.txt" comes before "folder"; folders are not put first.
        QAction *a = menu->actions().at(e.name == QLatin1String("a.txt") ? 0 : 1);
        ASSERT_EQ(a->text(), e.name);
        // Asking the icon for a pixmap is what a painting menu does, and it is here that the
        // source gets called.
        const QImage image = a->icon().pixmap(16, 16).toImage();
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(QColor(image.pixel(8, 8)), e.colour);
    }
    // One request for each of the two items: building the menu made none, and each pixmap above
    // made one.
    EXPECT_EQ(asked, 2);
    // The source holds a reference to the local counter, so it must be gone before this function
    // returns. The clear() after it drops the coloured icons, which later tests would otherwise
    // get.
    cache.setSource({});
    cache.clear();
}

TEST(ZKMenuCommandMgr, ButtonBarAndFindMenus)
{
    TestDir t;
    t.dir("folder");
    auto &mgr = ZKMenuCommandMgr::sharedInstance();
    std::unique_ptr<QMenu> tab(mgr.tabBarMenu(desc(t.abs("folder")), nullptr, {}));
    std::unique_ptr<QMenu> path(mgr.pathNavigatorMenu(desc(t.abs("folder")), nullptr, {}));
    EXPECT_FALSE(actions(tab.get()).contains(QStringLiteral("openInTabAction:")));
    EXPECT_EQ(actions(path.get()).first(), QStringLiteral("openInTabAction:"));
    // The path bar's menu is the tab bar's menu with "open in tab" in front, so a command added to
    // one is expected in the other.
    EXPECT_EQ(actions(path.get()).mid(1), actions(tab.get()));
    EXPECT_TRUE(actions(tab.get()).contains(QStringLiteral("Copy Path")));
    // Find results with nothing selected: every item disabled, even after validation.
    std::unique_ptr<QMenu> find(mgr.findContextualMenu({}));
    EXPECT_FALSE(actions(find.get()).contains(QStringLiteral("Open with")));
    // Opening a menu validates its items, which could enable some of them again. The signal is
    // sent by hand because the menu is not really shown.
    Q_EMIT find->aboutToShow();
    for (QAction *a : find->actions())
        EXPECT_FALSE(a->isEnabled() && !a->isSeparator()) << a->text().toStdString();
}

TEST(ZKMenuCommandMgr, ItemsSendToTheirTargetAndTheTagPickerSendsOneMessage)
{
    TestDir t;
    t.file("one.txt", "1");
    Target target;
    Selection s;
    s.descs = {desc(t.abs("one.txt"))};
    std::unique_ptr<QMenu> menu(ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, &target, false, false));
    for (QAction *a : menu->actions())
        if (ZKMenuItemAction(a) == QLatin1String("renameAction:"))
            a->trigger();
    // Comparing with a list of one shows that a single trigger reaches the target once.
    EXPECT_EQ(target.performed, QStringList{QStringLiteral("renameAction:")});
    // The picker belongs to the shared manager and sends to the target of the menu built last, so
    // it must be used after contextualMenu() above.
    QOTagColorViewController *picker = ZKMenuCommandMgr::sharedInstance().tagsViewController();
    ASSERT_NE(picker, nullptr);
    // Drops the rename from before, so that the next comparison sees only what the picker sends.
    target.performed.clear();
    picker->clickLabel(3);
    EXPECT_EQ(target.performed, QStringList{QStringLiteral("tagsViewAction:")});
    // The one message carries both sides of the change: the labels before the click and after it.
    // The file had none, so "old" is empty and "new" holds just 3.
    const QVariantMap change = picker->representedObject().toMap();
    EXPECT_EQ(change.value(QStringLiteral("new")).value<QList<int>>(), QList<int>{3});
    EXPECT_TRUE(change.value(QStringLiteral("old")).value<QList<int>>().isEmpty());
    // A target that went away: its items do nothing.
    auto gone = std::make_unique<Target>();
    // The item has to be built and found while its target is still alive; only then is the target
    // destroyed under it.
    ZKMenuCommandMgr::sharedInstance().contextualMenu(&s, gone.get(), false, false, menu.get());
    QAction *rename = nullptr;
    for (QAction *a : menu->actions())
        if (ZKMenuItemAction(a) == QLatin1String("renameAction:"))
            rename = a;
    ASSERT_NE(rename, nullptr);
    gone.reset();
    EXPECT_FALSE(ZKMenuCommandMgr::validateItem(rename));
    // Returning false shows that the item noticed its target was gone instead of calling into a
    // destroyed widget.
    EXPECT_FALSE(ZKMenuCommandMgr::performItem(rename));
}

namespace {
// Hands the contextual menu its delegate and, through the out pointer, the widget that receives
// its actions. Both are members, so the view has to stay alive while the menu can still ask for
// them.
struct View : ZKBrowserContextualMenuProtocol {
    Selection selection;
    Target target;
    ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *, QWidget **out) override
    {
        if (out)
            *out = &target;
        return &selection;
    }
};
} // namespace

TEST(ZKBrowserContextualMenu, PutBackComesLateAndOnlyForTheCurrentFill)
{
    TestDir t;
    t.file("doc.txt", "d");
    QOTrash trash;
    // Really moves the file to the trash, since Put Back is offered only for an item that lies
    // there.
    const QOTrash::TrashResult r = trash.trash(QFile::encodeName(t.abs("doc.txt")));
    ASSERT_EQ(r.error, 0);
    View view;
    view.selection.descs = {desc(QFile::decodeName(r.trashedPath))};
    ZKBrowserContextualMenu *menu = ZKBrowserContextualMenu::menu(&view);
    // Arguments of the signal as read below: first the build number of the fill, then whether Put
    // Back was inserted.
    QSignalSpy applied(menu, &ZKBrowserContextualMenu::delayedItemsApplied);
    // Filled twice before the first result arrives: only the second fill's result is applied.
    menu->fill(false);
    const quint64 first = menu->buildID();
    // Follows the first fill without returning to the event loop. Each fill takes a new build
    // number, by which a result that belongs to an older fill is told apart and dropped.
    menu->fill(false);
    const quint64 second = menu->buildID();
    EXPECT_NE(first, second);
    ASSERT_TRUE(applied.wait(5000));
    // wait() returns at the first signal. This extra time lets a late result of the first fill
    // show itself, which would raise the count to 2.
    QTest::qWait(100);
    ASSERT_EQ(applied.count(), 1);
    EXPECT_EQ(applied.at(0).at(0).toULongLong(), second);
    EXPECT_TRUE(applied.at(0).at(1).toBool());
    const QStringList got = actions(menu->qmenu());
    const qsizetype at = got.indexOf(QStringLiteral("putBackAction:"));
    // Greater than 0, and not just found, because the next check looks at the item before it.
    ASSERT_GT(at, 0);
    EXPECT_EQ(got.at(at - 1), QStringLiteral("-"));   // right after the first separator
    EXPECT_EQ(got.at(at + 1), QStringLiteral("-"));
    // Put Back brings a separator of its own: a, -, b becomes a, -, putBackAction:, -, b.
    EXPECT_EQ(got.indexOf(QStringLiteral("-")), at - 1);
    EXPECT_FALSE(got.contains(QStringLiteral("copyDropboxLink:")));   // no cloud account
    // Put Back goes to the view.
    for (QAction *a : menu->qmenu()->actions())
        if (ZKMenuItemAction(a) == QLatin1String("putBackAction:"))
            a->trigger();
    EXPECT_EQ(view.target.performed, QStringList{QStringLiteral("putBackAction:")});
    // Closed before the worker finished: nothing is inserted.
    menu->fill(false);
    // Closing is imitated by its signal alone, sent before the event loop runs again.
    Q_EMIT menu->qmenu()->aboutToHide();
    QTest::qWait(300);
    // Still the one signal from before, so a result that comes after closing is dropped without
    // being announced.
    EXPECT_EQ(applied.count(), 1);
    EXPECT_FALSE(actions(menu->qmenu()).contains(QStringLiteral("putBackAction:")));
    // An item outside the trash gets none.
    t.file("plain.txt", "p");
    view.selection.descs = {desc(t.abs("plain.txt"))};
    menu->fill(false);
    ASSERT_TRUE(applied.wait(5000));
    // The signal also comes when there is nothing to insert, so waiting for it works for both
    // outcomes; only the flag differs.
    EXPECT_FALSE(applied.last().at(1).toBool());
    // The menu is deleted by hand while the view is still alive, after being cut loose from it.
    menu->clearDelegate();
    delete menu;
}

TEST(ZKMenuCommandMgr, ShareOpensTheSharingServicesMenuOrShowsDisabled)
{
    TestDir dir;
    Selection selection;
    selection.descs = {ZKFileDesc::descNoResolve(dir.file(QStringLiteral("a.txt"), "a"))};
    const QString share = ZKContextualMenuItemMgr::identifierForConstant(21);
    ZKMenuCommandMgr &mgr = ZKMenuCommandMgr::sharedInstance();
    // Owner of the actions made below. It is declared outside the inner block, so they last until
    // the end of the test.
    QObject parent;
    {
        const QList<QAction *> items = mgr.menuItemsForIdentifier(share, &selection, selection.descs.first(), nullptr, &parent);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(items.first()->text(), QStringLiteral("Share"));
        EXPECT_FALSE(items.first()->isEnabled()) << "no sharing service";
        // Validation must agree with the built state, or opening the menu would enable an entry
        // that has nothing to offer.
        EXPECT_FALSE(ZKMenuCommandMgr::validateItem(items.first()));
    }
    ZKMenuCommandMgr::setShareMenuMaker([] {
        auto *menu = new QMenu;
        menu->addAction(QStringLiteral("Mail"));
        return menu;
    });
    const QList<QAction *> items = mgr.menuItemsForIdentifier(share, &selection, selection.descs.first(), nullptr, &parent);
    // The maker has already run for the items above, so it can go now. Doing this before the first
    // ASSERT keeps a failure from leaving it installed for other tests.
    ZKMenuCommandMgr::setShareMenuMaker({});
    ASSERT_EQ(items.size(), 1);
    ASSERT_TRUE(items.first()->menu());
    EXPECT_TRUE(items.first()->isEnabled());
    // The one item is the "Mail" entry of the maker's menu, so that menu is used as it is, with
    // nothing added.
    EXPECT_EQ(actions(items.first()->menu()).size(), 1);
}

// A contextual-menu entry that names no built-in command is a menu plug-in's: its contextual item
// while it is loaded and shows in context menus, nothing otherwise.
TEST(ZKMenuCommandMgr, APluginsEntryIsItsContextualItemWhileItIsLoaded)
{
    TestDir dir;
    Selection selection;
    selection.descs = {ZKFileDesc::descNoResolve(dir.file(QStringLiteral("a.txt"), "a"))};
    ZKMenuCommandMgr &mgr = ZKMenuCommandMgr::sharedInstance();
    QObject parent;
    const auto entry = [&](const QString &identifier) {
        return mgr.menuItemsForIdentifier(identifier, &selection, selection.descs.first(), nullptr, &parent);
    };
    // 0 means that no built-in command has this identifier, which is what sends the lookup on to
    // the plug-ins.
    EXPECT_EQ(ZKContextualMenuItemMgr::constantIDFromIdentifier(QStringLiteral("t.checksum")), 0u);
    EXPECT_TRUE(entry(QStringLiteral("t.checksum")).isEmpty()) << "no plug-ins yet";

    ProbemenuBundles bundles;
    bundles.install(QStringLiteral("sum"), QStringLiteral("t.checksum"), QStringLiteral("Checksum"));
    // Loaded like the other one but with its contextual-menu flag off, so it must be left out for
    // that reason and not because it is missing.
    bundles.install(QStringLiteral("quiet"), QStringLiteral("t.quiet"), QStringLiteral("Quiet"),
                    {{QStringLiteral("ZKPluginBundleInfoKey_displayInContextualMenu"), false}});
    // Makes the bundles known to the whole process. The same identifier that gave nothing above
    // now gives an item.
    ZKPluginManager::install(std::make_unique<ZKPluginManager>(bundles.specs()));
    const QList<QAction *> items = entry(QStringLiteral("t.checksum"));
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->text(), QStringLiteral("Checksum"));
    // The caller's parent owns the item, as it does for the built-in entries.
    EXPECT_EQ(items.first()->parent(), &parent);
    EXPECT_TRUE(entry(QStringLiteral("t.quiet")).isEmpty());
    EXPECT_TRUE(entry(QStringLiteral("t.nothing")).isEmpty());
    items.first()->trigger();
    // The exact list shows that the plug-in was made once, asked once for its item and triggered
    // once, in that order.
    EXPECT_EQ(bundles.calls(QStringLiteral("sum")), (QStringList{"plugin", "contextualMenuItem", "triggered "}));
    // Later tests start without plug-ins again, the state the first check of this test relies on.
    ZKPluginManager::install(nullptr);
}
