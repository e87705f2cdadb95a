// The self-filling submenus: Home built once from the XDG folders, Computer rebuilt on volume
// changes only, Open With over applications of the test's own (the default checked, "None",
// a stale result dropped), Owner and Group with the test's own user, Labels through the label
// picker, and the placeholders found by tag.

#include "DynamicMenuManager.h"
#include "ZKApplicationsMgr.h"
#include "ZKDesktopEntry.h"
#include "QOTagColorViewController.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileMetadata.h"
#include "ZKLaunchServices.h"
#include "ZKLazyMenus.h"
#include "ZKMainMenu.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKUsersAndGroups.h"
#include "ZKVolume.h"
#include "TestDir.h"

#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenuBar>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Writes each separator as "-", so a single list comparison checks the titles, their order and
// where the separators stand.
QStringList titles(const QMenu &menu)
{
    QStringList out;
    for (QAction *a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Creates the parent folders first and overwrites an existing file. The ASSERT returns from this
// helper only, so after a failed open the calling test still runs on, without the file.
void writeFile(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

// Selections the menus are asked about, given by the test.
struct GivenSelection {
    // The lambda holds this object's address, so the object must stay where it was built for as
    // long as a menu may ask. The source is shared by all selection menus: a second GivenSelection
    // replaces the first.
    explicit GivenSelection(ZKFileDescPtr d) : desc(std::move(d))
    {
        ZKSelectionLazyMenu::setSelectionSource([this] { return desc; });
    }
    // Puts in an empty source, so no later menu calls a lambda whose object is gone. It does not
    // bring back an earlier GivenSelection.
    ~GivenSelection() { ZKSelectionLazyMenu::setSelectionSource({}); }
    ZKFileDescPtr desc;
};

} // namespace

TEST(HomeMenu, TheModelListsTheUserFoldersThatExistInOrder)
{
    const QString home = QDir::homePath();
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    // Documents moved, Music switched off (the home folder itself), Pictures missing.
    writeFile(configHome + QStringLiteral("/user-dirs.dirs"),
              "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\nXDG_MUSIC_DIR=\"$HOME/\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    // Papers is made instead of Documents because the file above moves that folder. Downloads,
    // Videos and Public are not named in the file and are found under their usual names.
    for (const char *d : {"Papers", "Desktop", "Downloads", "Videos", "Public"})
        QDir().mkpath(home + u'/' + QLatin1String(d));
    // The trash folder has to exist too, or its row would be missing from the expected list.
    QDir().mkpath(QString::fromUtf8(ZKDefaultDirectory::trash()->path().toUtf8()));
    // Filled by buildModel with the shortcuts, keyed by folder path rather than by title.
    QHash<QString, QKeySequence> keys;
    const ZKMenuPtr model = ZKHomeLazyMenu::buildModel(&keys);
    QStringList shown;
    for (const ZKMenuItem &item : model->items())
        shown << item.title;
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Home"), QStringLiteral("Documents"), QStringLiteral("Desktop"), QStringLiteral("Downloads"),
                                  QStringLiteral("Videos"), QStringLiteral("Data Folder"), QStringLiteral("Public"), QStringLiteral("Trash")}));
    // The title stays "Documents" while the item leads to Papers: titles name the role, paths come
    // from the user's settings.
    EXPECT_EQ(model->items().value(1).desc->path(), home + QStringLiteral("/Papers"));
    EXPECT_EQ(keys.value(home), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
    EXPECT_EQ(keys.value(home + QStringLiteral("/Downloads")), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L));
    // Removed so that later tests sharing this configuration folder do not get the moved Documents
    // folder.
    QFile::remove(configHome + QStringLiteral("/user-dirs.dirs"));
}

TEST(HomeMenu, FillsOnceAtTheFirstOpeningAfterItsModelCame)
{
    ZKHomeLazyMenu menu(QStringLiteral("menuItemAction:"));
    // Its own worker may have finished already; start from a menu without a model.
    menu.setModel(nullptr);
    // An opening without a model adds nothing and does not use up the single build: the count
    // below is still 1 after two further openings.
    menu.menuNeedsUpdate();
    EXPECT_TRUE(menu.actions().isEmpty());
    auto model = ZKMenu::menuWithTitle(QString());
    model->addItem(ZKMenuItem{QStringLiteral("Home"), ZKDefaultDirectory::home(), {}, nullptr});
    // The second argument gives keys by path. The entry for the home path becomes the shortcut of
    // the item whose descriptor has that path.
    menu.setModel(model, {{QDir::homePath(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)}});
    menu.menuNeedsUpdate();
    // The second opening with a model must not append another Home row, which the title list would
    // show at once.
    menu.menuNeedsUpdate();
    EXPECT_EQ(titles(menu), QStringList{QStringLiteral("Home")});
    EXPECT_EQ(menu.buildCount(), 1);
    // The action name given to the menu's constructor is carried by each row it builds, while the
    // row's data holds the descriptor to open.
    EXPECT_EQ(ZKMenuItemAction(menu.actions().first()), QStringLiteral("menuItemAction:"));
    EXPECT_EQ(menu.actions().first()->data().value<ZKFileDescPtr>()->path(), QDir::homePath());
    EXPECT_EQ(menu.actions().first()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H));
}

TEST(ComputerMenu, RebuildsOnlyAfterTheVolumeMonitorReportsAChange)
{
    ZKComputerLazyMenu menu(QStringLiteral("menuItemAction:"));
    menu.menuNeedsUpdate();
    // Nothing has changed since the first opening, so the volumes are not listed again and the
    // count stays at 1.
    menu.menuNeedsUpdate();
    EXPECT_EQ(menu.buildCount(), 1);
    // Only the first two rows are compared, since the volumes below them differ from one machine
    // to the next.
    EXPECT_EQ(titles(menu).mid(0, 2), (QStringList{QStringLiteral("Computer"), QStringLiteral("-")}));
    EXPECT_TRUE(menu.actions().first()->data().value<ZKFileDescPtr>()->isComputer());
    // The signal is sent by hand with empty lists, so no volume has to come or go. One report
    // allows one more build, however many openings follow: the count goes from 1 to 2, not 3.
    Q_EMIT ZKVolumeMonitor::sharedInstance()->volumesChanged({}, {});
    menu.menuNeedsUpdate();
    menu.menuNeedsUpdate();
    EXPECT_EQ(menu.buildCount(), 2);
}

namespace {
// Applications of the test's own under XDG_DATA_DIRS, with a mimeapps.list choosing the default.
struct ApplicationsFixture {
    ApplicationsFixture()
    {
        // Kept before the variable is overwritten, so the destructor can put it back.
        m_dataDirs = qgetenv("XDG_DATA_DIRS");
        // The system's MIME database stays visible; its applications do not.
        dir.dir(QStringLiteral("share"));
        QFile::link(QStringLiteral("/usr/share/mime"), dir.abs(QStringLiteral("share/mime")));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(dir.path() + QStringLiteral("/share")));
        const QString apps = dir.path() + QStringLiteral("/share/applications/");
        // Alpha and Beta both open plain text and both are valid. The default chosen below is
        // Beta, so a menu that merely checked the first name in the alphabet would fail.
        writeFile(apps + QStringLiteral("alpha-editor.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Alpha Editor\nExec=true %f\nMimeType=text/plain;\n");
        writeFile(apps + QStringLiteral("beta-viewer.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Beta Viewer\nExec=true %f\nMimeType=text/plain;\n");
        // This entry and the next two each have one reason to be left out: no Exec line,
        // Hidden=true, and a TryExec program that does not exist. All three claim text/plain, so
        // the MIME type alone would let them in.
        writeFile(apps + QStringLiteral("no-exec.desktop"), "[Desktop Entry]\nType=Application\nName=No Exec\nMimeType=text/plain;\n");
        writeFile(apps + QStringLiteral("hidden.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=true %f\nMimeType=text/plain;\n");
        writeFile(apps + QStringLiteral("missing-program.desktop"),
                  "[Desktop Entry]\nType=Application\nName=Missing\nTryExec=/nonexistent/program\nExec=/nonexistent/program %f\n"
                  "MimeType=text/plain;\n");
        writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\ntext/plain=beta-viewer.desktop\n");
        // Has to come after the entries, the default and the environment are in place, so that
        // applications looked up earlier in the process are not used in their stead.
        ZKLaunchServices::invalidate();
        text = dir.file(QStringLiteral("notes.txt"), "hello");
        // The length is given because the data starts with a zero byte: without it QByteArray
        // would stop there and the file would be empty.
        unknown = dir.file(QStringLiteral("blob.zzqqunknown"), QByteArray("\x00\x01\x02", 3));
    }
    // Runs before the members are destroyed, so the environment no longer names the test folder
    // when dir goes. If the variable was unset before, it comes back empty, which the XDG base
    // directory specification treats the same way.
    ~ApplicationsFixture()
    {
        QFile::remove(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/mimeapps.list"));
        qputenv("XDG_DATA_DIRS", m_dataDirs);
        ZKLaunchServices::invalidate();
    }
    TestDir dir;
    QString text, unknown;
    QByteArray m_dataDirs;
};

// Skips the rows that stand at the top whatever is selected, leaving those that depend on the
// item.
QStringList applicationTitles(const QMenu &menu)
{
    return titles(menu).mid(ZKOpenWithLazyMenu::kFixedItems);
}
} // namespace

TEST(OpenWithMenu, ListsTheApplicationsThatOpenTheItemWithTheDefaultChecked)
{
    ApplicationsFixture f;
    // The worker's part: broken entries are left out.
    const QVariantMap work = ZKOpenWithLazyMenu::openWithWork(ZKFileDesc::descNoResolve(f.text));
    const ZKMenuPtr model = work.value(QStringLiteral("menu")).value<ZKMenuPtr>();
    ASSERT_TRUE(model);
    QStringList names;
    for (const ZKMenuItem &item : model->items())
        names << item.title;
    // Sorted because only the set of applications matters here, not the order the worker gives
    // them in.
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alpha Editor"), QStringLiteral("Beta Viewer")}));

    GivenSelection selection(ZKFileDesc::descNoResolve(f.text));
    ZKOpenWithLazyMenu menu(QStringLiteral("openInApplicationAction:"));
    menu.menuNeedsUpdate();
    // The fixed rows are there as soon as the menu opens, before the search for applications has
    // answered.
    EXPECT_EQ(titles(menu).mid(0, 3), (QStringList{QStringLiteral("Applications"), QStringLiteral("Running"), QStringLiteral("Open with...")}));
    // qWaitFor keeps the event loop running, which lets the worker's result reach the menu. The
    // search gets up to ten seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return applicationTitles(menu).size() >= 5; }, 10000));
    // Stays null if no row is checked, and the ASSERT below then ends the test before the pointer
    // is used.
    QAction *checked = nullptr;
    for (QAction *a : menu.actions())
        if (a->isChecked())
            checked = a;
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->text(), QStringLiteral("Beta Viewer"));
    EXPECT_EQ(checked->property("ZKTextColor").value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(ZKMenuItemAction(checked), QStringLiteral("openInApplicationAction:"));

    // The same unchanged item opened again: nothing is rebuilt.
    const int builds = menu.buildCount();
    menu.menuNeedsUpdate();
    EXPECT_EQ(menu.buildCount(), builds);
}

TEST(OpenWithMenu, AnItemNothingOpensShowsNoneAndAStaleResultIsDropped)
{
    ApplicationsFixture f;
    GivenSelection selection(ZKFileDesc::descNoResolve(f.unknown));
    ZKOpenWithLazyMenu menu(QStringLiteral("openInApplicationAction:"));
    menu.menuNeedsUpdate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(menu).contains(QStringLiteral("None")); }, 10000));
    QAction *none = menu.actions().last();
    // "None" is there to inform and must not be choosable, as there is no application behind it.
    EXPECT_FALSE(none->isEnabled());

    // A result for an older request than the newest is not shown.
    const QVariantMap older = ZKOpenWithLazyMenu::openWithWork(ZKFileDesc::descNoResolve(f.text));
    menu.buildOpenWithAsync(ZKFileDesc::descNoResolve(f.unknown));
    // Each request has a number of its own, and the menu takes only a result carrying the newest
    // one.
    const quint64 newest = menu.threadID();
    QVariantMap stale = older;
    stale.insert(QStringLiteral("id"), newest - 1);
    // No events are processed from here to the end of the test, so a result still queued by the
    // worker cannot disturb the counts.
    const qsizetype before = menu.actions().size();
    menu.openWithResult(stale);
    EXPECT_EQ(menu.actions().size(), before);
    // The same content with the current number is accepted and the menu grows. This shows that the
    // number, not the content, caused the first one to be dropped.
    QVariantMap current = older;
    current.insert(QStringLiteral("id"), newest);
    menu.openWithResult(current);
    EXPECT_GT(menu.actions().size(), before);
}

TEST(UsersAndGroups, LoginDefsAndThePersonAccounts)
{
    TestDir dir;
    // The values are set off by a tab and a space in one line and by a single space in others. The
    // comment and the unrelated MAIL_DIR must be passed over.
    const QString defs = dir.file(QStringLiteral("login.defs"), "# comment\nUID_MIN\t 2000\nUID_MAX 3000\nGID_MIN 500\nMAIL_DIR /var/mail\n");
    const ZKUsersAndGroups::LoginDefs read = ZKUsersAndGroups::loginDefs(defs);
    EXPECT_EQ(read.uids.min, 2000u);
    EXPECT_EQ(read.uids.max, 3000u);
    EXPECT_EQ(read.gids.min, 500u);
    EXPECT_EQ(read.gids.max, 60000u);   // not in the file
    // A file that cannot be read gives the default ranges instead of an error.
    EXPECT_EQ(ZKUsersAndGroups::loginDefs(dir.path() + QStringLiteral("/missing")).uids.min, 1000u);

    // Ids on both sides of the usual limits: 1 and 101 lie below 1000, ada sits exactly on it, and
    // 65534 lies above 60000.
    const QList<ZKAccount> accounts = {{0, QStringLiteral("root"), {}},          {1, QStringLiteral("daemon"), {}},
                                       {101, QStringLiteral("messagebus"), {}}, {1000, QStringLiteral("ada"), {}},
                                       {2500, QStringLiteral("bob"), {}},       {65534, QStringLiteral("nobody"), {}}};
    // Root is listed in each case although 0 is outside the ranges. With 1000 to 60000 ada stays,
    // as the lower limit is included; with 2000 to 3000 she drops out and bob, 2500, remains.
    // Keeping 101 brings messagebus back, in its place in the list.
    const struct {
        ZKUsersAndGroups::Range range;
        QList<quint32> keep;
        QStringList shown;
    } cases[] = {
        {{1000, 60000}, {}, {QStringLiteral("root"), QStringLiteral("ada"), QStringLiteral("bob")}},
        {{2000, 3000}, {}, {QStringLiteral("root"), QStringLiteral("bob")}},
        {{1000, 60000}, {101}, {QStringLiteral("root"), QStringLiteral("messagebus"), QStringLiteral("ada"), QStringLiteral("bob")}},
    };
    for (const auto &k : cases) {
        QStringList shown;
        for (const ZKAccount &a : ZKUsersAndGroups::personAccounts(accounts, k.range, k.keep))
            shown << a.name;
        EXPECT_EQ(shown, k.shown);
    }
}

TEST(OwnerAndGroupMenus, ListTheTestsOwnUserAndGroupAndCheckTheSelections)
{
    TestDir dir;
    // The test creates the file itself, so its owner is the process's effective user. Its group is
    // the effective group, unless the folder has the setgid bit.
    GivenSelection selection(ZKFileDesc::descNoResolve(dir.file(QStringLiteral("mine.txt"), "x")));
    for (ZKAccountLazyMenu::Kind kind : {ZKAccountLazyMenu::Owner, ZKAccountLazyMenu::Group}) {
        ZKAccountLazyMenu menu(kind);
        menu.menuNeedsUpdate();   // starts the read off the main thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return menu.isLoaded(); }, 20000));
        // Widened to a signed 64-bit number to match the tags, so that large unsigned ids do not
        // turn negative.
        const qint64 own = kind == ZKAccountLazyMenu::Owner ? qint64(::geteuid()) : qint64(::getegid());
        QAction *checked = nullptr;
        // Kept apart from checked: one tells that the account is offered at all, the other that
        // the selection's account is the one marked.
        bool listed = false;
        for (QAction *a : menu.actions()) {
            listed = listed || ZKMenuItemTag(a) == own;
            if (a->isChecked())
                checked = a;
        }
        EXPECT_TRUE(listed);
        ASSERT_TRUE(checked);
        EXPECT_EQ(ZKMenuItemTag(checked), own);
        EXPECT_EQ(ZKMenuItemAction(checked), kind == ZKAccountLazyMenu::Owner ? QStringLiteral("ownerAction:") : QStringLiteral("groupAction:"));
    }
}

TEST(LabelsMenu, ThePickerShowsTheItemsLabelAndAClickSendsTheLabelChosen)
{
    TestDir dir;
    const QString path = dir.file(QStringLiteral("tagged.txt"), "x");
    // Index 2 in the list of names is label 3 in the picker, as labels count from 1 and 0 means no
    // label. "plain" is an ordinary tag, which the picker must leave out.
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(path), {QOTags::labelNames().value(2), QStringLiteral("plain")}));
    GivenSelection selection(ZKFileDesc::descNoResolve(path));

    // Who receives the command: the application's delegate, at the end of an active window's chain.
    ZKResponder recorder;
    QList<QVariant> sent;
    // The label is read inside the handler because the action carries it only while the command is
    // being sent. Once the click is over the data is empty again, as checked below.
    recorder.registerAction(QStringLiteral("labelAction:"), [&](QObject *sender) {
        if (auto *item = qobject_cast<QAction *>(sender))
            sent << item->data();
    });
    ZKResponderChain::setApplicationDelegate(&recorder);
    QWidget window;
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    ZKLabelLazyMenu menu;
    menu.menuNeedsUpdate();
    ASSERT_TRUE(menu.picker());
    // The menu has a single action, which stands for the whole picker; the swatches are not rows
    // of their own.
    EXPECT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.picker()->labels(), QList<int>{3});

    // One click: the swatch hit, the label the command must carry, and the labels the picker shows
    // afterwards.
    struct Click { int swatch; QVariant sent; QList<int> shown; const char *what; };
    // The clicks run on the same picker, each starting from what the last one left, so their order
    // matters: label 3 becomes 5, a second click on 5 clears it and sends 0, and then 1 is set
    // from nothing.
    const Click clicks[] = {
        {5, 5, {5}, "another swatch: that label"},
        {5, 0, {}, "its own label's swatch: no label"},
        {1, 1, {1}, "a swatch of an item without a label"},
    };
    for (const Click &c : clicks) {
        sent.clear();
        menu.picker()->clickLabel(c.swatch);
        // Comparing the whole list also makes sure that each click sends exactly one command.
        EXPECT_EQ(sent, QList<QVariant>{c.sent}) << c.what;
        EXPECT_EQ(menu.picker()->labels(), c.shown) << c.what;
        EXPECT_FALSE(menu.actions().constFirst()->data().isValid()) << c.what;
    }
    // The chain holds a plain pointer to a local object, so it is cleared before the recorder goes
    // out of scope.
    ZKResponderChain::setApplicationDelegate(nullptr);

    // Opened again for an item without labels: no swatch is on.
    GivenSelection plain(ZKFileDesc::descNoResolve(dir.file(QStringLiteral("plain.txt"), "y")));
    menu.menuNeedsUpdate();
    EXPECT_TRUE(menu.picker()->labels().isEmpty());
}

TEST(DynamicMenuManager, FindsItsPlaceholdersByTagAndSkipsMissingOnes)
{
    // A small menu description of the test's own. The manager goes by the tags, so these have to
    // agree with the ones it looks for.
    QList<ZKMainMenu::Item> items = {
        {QStringLiteral("Go"), QStringLiteral("Home"), QStringLiteral("menuItemAction:"), 110, {}},
        {QStringLiteral("Go"), QStringLiteral("Computer"), QStringLiteral("menuItemAction:"), 111, {}},
        {QStringLiteral("File"), QStringLiteral("Open With"), QStringLiteral("openInApplicationAction:"), 227, {}},
        {QStringLiteral("Edit"), QStringLiteral("Owner"), QStringLiteral("ownerAction:"), 440, {}},
        {QStringLiteral("Edit"), QStringLiteral("Group"), QStringLiteral("groupAction:"), 441, {}},
        {QStringLiteral("File"), QStringLiteral("Labels"), QStringLiteral("labelAction:"), 3323, {}},
        {QStringLiteral("Tools"), QStringLiteral("Class Dump"), QString(), 3333, {}},
        {QStringLiteral("Tools"), QStringLiteral("Symbol Table"), QString(), 4444, {}},
    };
    ZKMainMenu menu(items);
    DynamicMenuManager manager(menu);
    // The cast also gives null when the placeholder has no submenu, so each check covers both that
    // one was attached and that it is of the right type.
    EXPECT_TRUE(dynamic_cast<ZKHomeLazyMenu *>(menu.itemWithTag(110)->menu()));
    EXPECT_TRUE(dynamic_cast<ZKComputerLazyMenu *>(menu.itemWithTag(111)->menu()));
    EXPECT_TRUE(dynamic_cast<ZKOpenWithLazyMenu *>(menu.itemWithTag(227)->menu()));
    EXPECT_TRUE(dynamic_cast<ZKAccountLazyMenu *>(menu.itemWithTag(440)->menu()));
    EXPECT_TRUE(dynamic_cast<ZKAccountLazyMenu *>(menu.itemWithTag(441)->menu()));
    EXPECT_TRUE(dynamic_cast<ZKLabelLazyMenu *>(menu.itemWithTag(3323)->menu()));
    // This placeholder is hidden, whereas the next one stays and gets a submenu with a single row.
    EXPECT_FALSE(menu.itemWithTag(3333)->isVisible());
    EXPECT_EQ(titles(*menu.itemWithTag(4444)->menu()), QStringList{QStringLiteral("Selected Items")});
    // The Home placeholder itself carries the home folder, besides having a submenu.
    EXPECT_EQ(menu.itemWithTag(110)->data().value<ZKFileDescPtr>()->path(), QDir::homePath());
    EXPECT_EQ(menu.itemWithTag(228), nullptr);   // no placeholder: skipped
}

TEST(DynamicMenuManager, CompressWithFormatAndCopyPathActOnTheSelectionOfTheFrontWindow)
{
    ZKMainMenu menu(ZKMainMenu::standardItems());
    DynamicMenuManager manager(menu);
    QAction *compress = menu.itemWithTag(ZKMainMenu::kCompressTag);
    QAction *copyPath = menu.itemWithTag(ZKMainMenu::kCopyPathTag);
    ASSERT_TRUE(compress && compress->menu());
    ASSERT_TRUE(copyPath && copyPath->menu());
    EXPECT_EQ(compress->text(), QStringLiteral("Compress with Format"));
    EXPECT_EQ(titles(*copyPath->menu()), (QStringList{QStringLiteral("UNIX"), QStringLiteral("HFS"), QStringLiteral("Windows"),
                                                      QStringLiteral("Terminal"), QStringLiteral("URL"), QStringLiteral("Name")}));

    // A window whose view answers the commands while something is selected, as a browser's does.
    struct View : QWidget, ZKResponder {
        // The only thing the validators below look at, so the test can switch both commands on and
        // off with it.
        bool selection = false;
        QStringList performed;
        View()
        {
            for (const char *action : {"compress:", "copyUnixPathAction:"})
                registerAction(QString::fromLatin1(action), [this, action](QObject *sender) {
                    // Notes the tag along with the command, since the tag is how rows sharing a
                    // command are told apart.
                    performed << QStringLiteral("%1 %2").arg(QLatin1String(action)).arg(ZKMenuItemTag(qobject_cast<QAction *>(sender)));
                }, [this](QObject *) { return selection; });
        }
    } view;
    view.setFocusPolicy(Qt::StrongFocus);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.setFocus();
    // value(0) gives null for an empty submenu, which the ASSERT below catches before the actions
    // are used.
    QAction *zip = compress->menu()->actions().value(0);
    QAction *unix = copyPath->menu()->actions().value(0);
    ASSERT_TRUE(zip && unix);
    EXPECT_EQ(ZKMenuItemAction(zip), QStringLiteral("compress:"));
    EXPECT_FALSE(ZKMainMenu::validateItem(zip)) << "nothing selected";
    EXPECT_FALSE(ZKMainMenu::validateItem(unix)) << "nothing selected";
    view.selection = true;
    // Nothing but the flag has changed since the checks above, so the answer must be worked out at
    // each call and not remembered.
    EXPECT_TRUE(ZKMainMenu::validateItem(zip));
    EXPECT_TRUE(ZKMainMenu::validateItem(unix));
    zip->trigger();
    unix->trigger();
    // The first format row has tag 1 and the first path row tag 0, and both reach the view through
    // the sender.
    EXPECT_EQ(view.performed, (QStringList{QStringLiteral("compress: 1"), QStringLiteral("copyUnixPathAction: 0")}));
}

TEST(HomeMenu, ItsKeysWorkBeforeItWasEverOpenedAndTellTheyAreKeystrokes)
{
    QMainWindow window;
    ZKMainMenu menu(ZKMainMenu::standardItems());
    DynamicMenuManager manager(menu);
    // A shortcut works only while its action belongs to something in the window, so the menu has
    // to be in this window's menu bar before the key is pressed.
    menu.installInto(window.menuBar());
    auto *home = dynamic_cast<ZKHomeLazyMenu *>(menu.itemWithTag(ZKMainMenu::kHomeTag)->menu());
    ASSERT_TRUE(home);
    // Its worker finishes; the menu is never opened.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !home->actions().isEmpty(); }));
    QAction *homeItem = nullptr;
    for (QAction *a : home->actions())
        if (a->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H))
            homeItem = a;
    ASSERT_TRUE(homeItem);
    EXPECT_EQ(homeItem->data().value<ZKFileDescPtr>()->path(), QDir::homePath());

    // The keystroke reaches the application's menu command with the item marked as a keystroke's.
    struct Delegate : ZKResponder {
        QList<bool> byKey;
        Delegate()
        {
            // The mark is read while the command runs, which is when a receiver would ask for it.
            registerAction(QStringLiteral("menuItemAction:"), [this](QObject *sender) { byKey << ZKMenuItemIsKeyEquivalent(sender); });
        }
    } delegate;
    ZKResponderChain::setApplicationDelegate(&delegate);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Goes through Qt's shortcut handling, unlike the direct trigger that follows. The same item
    // is thus chosen once by key and once without, giving true and then false.
    QTest::keyClick(&window, Qt::Key_H, Qt::ControlModifier | Qt::ShiftModifier);
    homeItem->trigger();
    ZKResponderChain::setApplicationDelegate(nullptr);
    EXPECT_EQ(delegate.byKey, (QList<bool>{true, false}));
}

// Go > Computer's key works although the submenu was never opened (nor its volumes read).
TEST(ComputerMenu, ItsKeyWorksBeforeItWasEverOpened)
{
    QMainWindow window;
    ZKMainMenu menu(ZKMainMenu::standardItems());
    DynamicMenuManager manager(menu);
    menu.installInto(window.menuBar());
    auto *computer = dynamic_cast<ZKComputerLazyMenu *>(menu.itemWithTag(ZKMainMenu::kComputerTag)->menu());
    ASSERT_TRUE(computer);
    // No build has taken place, so the item that answers the key must have been put there
    // beforehand.
    EXPECT_EQ(computer->buildCount(), 0);
    struct Delegate : ZKResponder {
        QList<ZKFileDescPtr> chosen;
        Delegate()
        {
            registerAction(QStringLiteral("menuItemAction:"), [this](QObject *sender) {
                auto *item = qobject_cast<QAction *>(sender);
                // A sender that is not an action is noted as null, so the ASSERT below reports it
                // rather than the entry going missing.
                chosen << (item ? item->data().value<ZKFileDescPtr>() : nullptr);
            });
        }
    } delegate;
    ZKResponderChain::setApplicationDelegate(&delegate);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(&window, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    ZKResponderChain::setApplicationDelegate(nullptr);
    ASSERT_EQ(delegate.chosen.size(), 1);
    ASSERT_TRUE(delegate.chosen.first());
    EXPECT_TRUE(delegate.chosen.first()->isComputer());
    // Opening it adds the volumes below the Computer item, which stays.
    computer->menuNeedsUpdate();
    EXPECT_EQ(computer->buildCount(), 1);
    // The separator directly after Computer shows that the build did not add a second Computer
    // row.
    EXPECT_EQ(titles(*computer).mid(0, 2), (QStringList{QStringLiteral("Computer"), QStringLiteral("-")}));
}

TEST(OpenWithMenu, TheApplicationsSubmenuOpensWithWhatIsKnownWhenItOpens)
{
    ApplicationsFixture f;
    GivenSelection selection(ZKFileDesc::descNoResolve(f.text));
    ZKOpenWithLazyMenu menu(QStringLiteral("openInApplicationAction:"));
    menu.menuNeedsUpdate();
    QMenu *applications = menu.actions().value(0)->menu();
    ASSERT_TRUE(applications);
    // What the application search knows at each opening: its applications by category, or (before
    // it has found any) a disabled line saying so; never an empty menu, which would not open.
    for (int opening = 0; opening < 2; ++opening) {
        // Read just before the signal with no events processed in between, so the test and the
        // menu see the same state of the search.
        const QMap<QString, ZKDesktopEntryList> known = ZKApplicationsMgr::sharedInstance().applicationsByCategory();
        // Sent by hand to fill the submenu without putting a popup on the screen.
        Q_EMIT applications->aboutToShow();
        ASSERT_FALSE(applications->isEmpty()) << opening;
        if (known.isEmpty()) {
            EXPECT_EQ(titles(*applications), QStringList{QStringLiteral("No Applications")}) << opening;
            EXPECT_FALSE(applications->actions().first()->isEnabled());
        } else {
            EXPECT_EQ(applications->actions().size(), known.size()) << "one submenu per category; opening " << opening;
        }
    }
}
