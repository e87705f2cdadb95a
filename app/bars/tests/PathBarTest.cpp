// The path bar on real trees in real windows: the build decisions (nothing, selection only, new
// components), clicks, a rename on disk, the component menu, completion of typed paths and refused typed paths.

#include "HeldWatchSetUp.h"
#include "OpenDocument.h"
#include "TestDir.h"
#include "ZKBrowserPathBar.h"
#include "ZKBrowserRevealer.h"
#include "ZKCombiView.h"
#include "ZKPaneBars.h"
#include "ZKPathBarDelegate.h"
#include "QOBrowserContainerViewController.h"
#include "QOBarSlot.h"
#include "ZKSimpleAlert.h"
#include "ZKMenuCommandMgr.h"
#include "ZKTerminalMgr.h"
#include "ZKUserDefaults.h"
#include "ZKFileServerRequest.h"
#include "ZKFileWatcher.h"

#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QMenu>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QString folderShownBy(Browser *browser)
{
    const ZKFileServerRequestPtr r = browser ? browser->serverRequest() : nullptr;
    return r && r->directory() ? r->directory()->path() : QString();
}

QStringList paths(const ZKFileDescList &descs)
{
    QStringList out;
    for (const ZKFileDescPtr &d : descs)
        out << (d->isComputer() ? QStringLiteral("<computer>") : d->path());
    return out;
}

// The components a build over `previous` (selected index `selected`) gives for `folder`.
ZKPathBarThread build(const QString &folder, const ZKFileDescList &previous, quint64 selected)
{
    ZKPathBarThread job;
    job.desc = ZKFileDesc::descNoResolve(folder);
    job.previousPathBarComponents = previous;
    job.previousSelectedIndex = selected;
    job.rebuildIfNeeded();
    return job;
}

QStringList expectedComponents(const QString &folder)
{
    QStringList out{QStringLiteral("<computer>"), QStringLiteral("/")};
    QString p;
    for (const QString &part : folder.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out << (p += QLatin1Char('/') + part);
    return out;
}

} // namespace

TEST(PathBarBuild, GoingUpMovesTheSelectionGoingDeeperRebuilds)
{
    TestDir d;
    d.dir(QStringLiteral("a/b/c/d"));
    const QString c = d.abs(QStringLiteral("a/b/c"));

    const ZKPathBarThread first = build(c, {}, ZKPathBarThread::kNoSelection);
    ASSERT_EQ(first.result, ZKPathBarThread::Rebuilt);
    EXPECT_EQ(paths(first.pathBarComponents), expectedComponents(c));
    EXPECT_EQ(first.selectedIndex, quint64(first.pathBarComponents.size() - 1));
    EXPECT_EQ(first.displayNames.last(), QStringLiteral("c"));

    struct Case {
        const char *folder;
        int result;
        qsizetype selectedFromEnd;   // index counted from the last component of the first build
    };
    const Case cases[] = {
        {"a", ZKPathBarThread::SelectionChanged, 2},   // up: the deeper components stay
        {"a/b/c", ZKPathBarThread::NothingChanged, 0}, // the folder selected already
        {"a/b", ZKPathBarThread::SelectionChanged, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.folder);
        const ZKPathBarThread job = build(d.abs(QString::fromLatin1(k.folder)), first.pathBarComponents, first.selectedIndex);
        EXPECT_EQ(job.result, k.result);
        EXPECT_EQ(job.selectedIndex, quint64(first.pathBarComponents.size() - 1 - k.selectedFromEnd));
    }
    // Deeper than the shown components: built anew, ending in d.
    const ZKPathBarThread deeper = build(d.abs(QStringLiteral("a/b/c/d")), first.pathBarComponents, first.selectedIndex);
    EXPECT_EQ(deeper.result, ZKPathBarThread::Rebuilt);
    EXPECT_EQ(paths(deeper.pathBarComponents), expectedComponents(d.abs(QStringLiteral("a/b/c/d"))));

    // A shown component that vanished forces a rebuild even when the folder is shown already.
    ASSERT_TRUE(QDir(d.abs(QStringLiteral("a/b/c"))).rename(QStringLiteral("d"), QStringLiteral("e")));
    const ZKPathBarThread afterRename = build(d.abs(QStringLiteral("a")), deeper.pathBarComponents, 3);
    EXPECT_EQ(afterRename.result, ZKPathBarThread::Rebuilt);
    EXPECT_EQ(paths(afterRename.pathBarComponents), expectedComponents(d.abs(QStringLiteral("a"))));
}

// The folder shown for each kind of request: a listing shows its folder whatever is selected; a
// list of found items the folder of its first selected item, else the first folder searched.
TEST(PathBarBuild, TheFolderShownForEachKindOfRequest)
{
    const auto desc = [](const char *path) { return ZKFileDesc::descNoResolve(QString::fromLatin1(path)); };
    const ZKFileDescList searched{desc("/srv/one"), desc("/srv/two")};
    const auto find = ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(QStringLiteral("x"), searched));
    const auto content = ZKFileServerRequest::requestWithSpotlight(
        ZKSpotlightPredicate::spotlightPredicateWithString(QStringLiteral("x"), searched, true));
    const auto listing = ZKFileServerRequest::requestWithDirectory(desc("/srv/listed"));
    struct Case {
        const char *what;
        ZKFileServerRequestPtr request;
        ZKFileDescPtr selected;
        QString shown;   // empty: none
    };
    const Case cases[] = {
        {"listing", listing, nullptr, QStringLiteral("/srv/listed")},
        {"listing with a selection", listing, desc("/elsewhere/item"), QStringLiteral("/srv/listed")},
        {"found items, one selected", find, desc("/srv/two/deep/item.txt"), QStringLiteral("/srv/two/deep")},
        {"found items, none selected", find, nullptr, QStringLiteral("/srv/one")},
        {"found by content, one selected", content, desc("/srv/one/a"), QStringLiteral("/srv/one")},
        {"found by content, none selected", content, nullptr, QStringLiteral("/srv/one")},
        {"the root selected among found items", find, desc("/"), QString()},
        {"a request that lists nothing", ZKFileServerRequest::nullRequest(), desc("/srv/one/a"), QString()},
        {"no request", nullptr, nullptr, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const ZKFileDescPtr shown = ZKPathBarDelegate::folderToShow(c.request, c.selected);
        EXPECT_EQ(shown ? shown->path() : QString(), c.shown);
    }
}

TEST(PathBarCompletion, FoldersOnlyAnyCaseInListingOrder)
{
    TestDir d;
    for (const char *name : {"Apps", "maps", "Utility", "UTILS", "zeta"})
        d.dir(QStringLiteral("root/") + QString::fromLatin1(name));
    d.file(QStringLiteral("root/apple.txt"), "x");
    d.link(QStringLiteral("root/applink"), d.abs(QStringLiteral("root/zeta")));
    d.link(QStringLiteral("root/apfile"), d.abs(QStringLiteral("root/apple.txt")));
    const QString root = d.abs(QStringLiteral("root"));

    // The listing order is the folder's own (no sorting).
    QStringList listed;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext())
        listed << it.next();

    QStringList p, n;
    ZKPathBarDelegate::listSubfolders(root.toUtf8(), &p, &n);
    EXPECT_EQ(p, listed);   // the links to a folder count, the file and the link to a file do not

    struct Case {
        const char *typed;
        QStringList names;   // expected, as a set; the order is checked against the listing
    };
    const Case cases[] = {
        {"/", {"Apps", "maps", "Utility", "UTILS", "zeta", "applink"}},
        {"/ap", {"Apps", "maps", "applink"}},
        {"/UTIL", {"Utility", "UTILS"}},
        {"/nothing", {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.typed);
        QString folder, fragment;
        ZKPathBarDelegate::splitTypedPath(root + QString::fromLatin1(k.typed), &folder, &fragment);
        EXPECT_EQ(folder, root + QLatin1Char('/'));
        const QStringList answer = ZKPathBarDelegate::filterCompletions(p, n, fragment);
        QStringList expected;
        for (const QString &path : listed)
            if (k.names.contains(QFileInfo(path).fileName()))
                expected << path;
        EXPECT_EQ(answer, expected);
    }
}

TEST(PathBarCompletion, ListsOnAWorkerAndOncePerFolder)
{
    TestDir d;
    d.dir(QStringLiteral("one/alpha"));
    d.dir(QStringLiteral("two/beta"));
    ZKPathBarDelegate delegate(1);
    auto ask = [&](const QString &typed) {
        std::optional<QStringList> got;
        delegate.pathBar_completedPathsForPath(typed, [&](const QStringList &paths) { got = paths; });
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
        return got.value_or(QStringList{});
    };
    const QString one = d.abs(QStringLiteral("one/"));
    EXPECT_EQ(ask(one), QStringList{d.abs(QStringLiteral("one/alpha"))});
    // A folder made after the first completion there is not offered while the user types there…
    d.dir(QStringLiteral("one/alpine"));
    EXPECT_EQ(ask(one + QStringLiteral("al")), QStringList{d.abs(QStringLiteral("one/alpha"))});
    // …until a completion in another folder came in between.
    EXPECT_EQ(ask(d.abs(QStringLiteral("two/"))), QStringList{d.abs(QStringLiteral("two/beta"))});
    EXPECT_EQ(ask(one + QStringLiteral("alp")).size(), 2);
    // A relative path completes to nothing.
    EXPECT_TRUE(ask(QStringLiteral("one/al")).isEmpty());
}

// Keystrokes in the same folder answer from the first listing, narrowing the last answer while
// letters are added: every answer is the one a fresh look through the whole listing gives, through
// backspaces, a change of letter case and a fragment that is no longer an extension of the last.
TEST(PathBarCompletion, LaterKeystrokesAnswerAsTheWholeListingWould)
{
    TestDir d;
    for (const char *name : {"Alpha", "alpine", "ALPS", "beta", "Albatross", "gamma-alp", "Straße"})
        d.dir(QStringLiteral("root/") + QString::fromUtf8(name));
    const QString root = d.abs(QStringLiteral("root/"));
    QStringList p, n;
    ZKPathBarDelegate::listSubfolders(root.toUtf8(), &p, &n);
    ZKPathBarDelegate delegate(1);
    const char *const typed[] = {"", "a", "al", "ALP", "alpi", "alp", "al", "lp", "lph", "x", "", "STRA", "straß", "STRASSE"};
    for (const char *t : typed) {
        const QString fragment = QString::fromUtf8(t);
        SCOPED_TRACE(fragment.toStdString());
        std::optional<QStringList> got;
        delegate.pathBar_completedPathsForPath(root + fragment, [&](const QStringList &paths) { got = paths; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 5000));
        EXPECT_EQ(*got, ZKPathBarDelegate::filterCompletions(p, n, fragment));
    }
}

struct PathBarWindow : ::testing::Test {
    TestDir d;
    QList<ZKSimpleAlert::Alert> alerts;
    std::unique_ptr<OpenDocument> document;

    void SetUp() override
    {
        ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
        ZKFileBrowserDocument::installTabHandlers();
        ZKSimpleAlert::setPresenter([this](const ZKSimpleAlert::Alert &a) { alerts << a; });
        ZKPaneBars::install();
        d.dir(QStringLiteral("a/b/c/d"));
        d.file(QStringLiteral("a/b/file.txt"), "x");
    }
    void TearDown() override
    {
        document.reset();
        ZKPaneBars::uninstall();
        ZKSimpleAlert::setPresenter({});
        ZKRevealer::setSharedInstance(nullptr);
    }
    ZKFileBrowserDocument *show(const QString &folder)
    {
        if (!document)
            document = std::make_unique<OpenDocument>(true);
        ZKFileBrowserDocument *doc = document->doc;
        doc->showFolder(ZKFileDesc::descNoResolve(d.abs(folder)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(doc->browser()) == d.abs(folder); }, 10000));
        return doc;
    }
    ZKBrowserPathBar *bar() const
    {
        return qobject_cast<ZKBrowserPathBar *>(document->doc->container()->activeBrowserViewController()->pathBarSlot()->bar());
    }
    // Waits until the bar's selected item names `folder`.
    bool selects(const QString &folder)
    {
        return QTest::qWaitFor([&] {
            ZKPathBarItem *s = bar()->selectedItem();
            return s && s->desc()->path() == d.abs(folder);
        }, 10000);
    }
};

TEST_F(PathBarWindow, FollowsThePaneAndClicksGoThere)
{
    show(QStringLiteral("a/b/c"));
    ASSERT_TRUE(bar());
    ASSERT_TRUE(selects(QStringLiteral("a/b/c")));
    EXPECT_EQ(paths(bar()->pathBarDelegate()->pathBarComponents()), expectedComponents(d.abs(QStringLiteral("a/b/c"))));
    const int builds = bar()->pathBarDelegate()->rebuildCount();

    // Up: the deeper components stay, only the selection moves.
    show(QStringLiteral("a"));
    ASSERT_TRUE(selects(QStringLiteral("a")));
    EXPECT_EQ(bar()->items().last()->desc()->path(), d.abs(QStringLiteral("a/b/c")));
    EXPECT_EQ(bar()->pathBarDelegate()->rebuildCount(), builds);

    // A click on b shows b with c selected in it.
    const qsizetype bIndex = bar()->items().size() - 2;
    const QRect bRect = bar()->itemRects().at(bIndex);
    QTest::mouseClick(bar(), Qt::LeftButton, {}, bRect.center());
    Browser *browser = document->doc->browser();
    ASSERT_TRUE(QTest::qWaitFor([&] { return folderShownBy(browser) == d.abs(QStringLiteral("a/b")); }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([&] {
        const ZKFileDescList s = document->doc->browser()->selectedDescs(false);
        return s.size() == 1 && s.first()->name() == QStringLiteral("c");
    }, 10000));
    ASSERT_TRUE(selects(QStringLiteral("a/b")));

    // Deeper than c: a new list ending in d.
    show(QStringLiteral("a/b/c/d"));
    ASSERT_TRUE(selects(QStringLiteral("a/b/c/d")));
    EXPECT_EQ(bar()->items().size(), expectedComponents(d.abs(QStringLiteral("a/b/c/d"))).size());
}

TEST_F(PathBarWindow, AShownComponentRenamedElsewhereRebuildsTheBar)
{
    show(QStringLiteral("a/b/c"));
    ASSERT_TRUE(selects(QStringLiteral("a/b/c")));
    show(QStringLiteral("a"));
    ASSERT_TRUE(selects(QStringLiteral("a")));
    ASSERT_EQ(bar()->items().last()->desc()->name(), QStringLiteral("c"));
    // The components' watches are set up in the background.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ZKFileWatcher::sharedInstance().hasKernelWatch(d.abs(QStringLiteral("a/b")).toUtf8()); }, 10000));
    ASSERT_EQ(QProcess::execute(QStringLiteral("mv"), {d.abs(QStringLiteral("a/b/c")), d.abs(QStringLiteral("a/b/renamed"))}), 0);
    // Within the coalescing time and the watcher's own, the bar ends at the folder shown.
    EXPECT_TRUE(QTest::qWaitFor([&] { return bar()->items().last()->desc()->path() == d.abs(QStringLiteral("a")); },
                                ZKPathBarDelegate::kRefreshDelayMsec + 3000));
}

// The kernel call that watches a's entries does not come back until released, as on a mount that
// stopped answering: the bar is built and follows the pane all the same, and the watch is there
// once the call returns.
TEST_F(PathBarWindow, AComponentWhoseWatchIsHeldUpHoldsUpNothing)
{
    const QByteArray a = d.abs(QStringLiteral("a")).toUtf8();
    const auto held = HeldWatchSetUp::install(a);
    const auto restore = qScopeGuard([&] { held->uninstall(); });
    show(QStringLiteral("a/b/c"));
    ASSERT_TRUE(selects(QStringLiteral("a/b/c")));
    ASSERT_TRUE(held->waitEntered());
    show(QStringLiteral("a/b/c/d"));
    ASSERT_TRUE(selects(QStringLiteral("a/b/c/d")));
    EXPECT_EQ(bar()->items().size(), expectedComponents(d.abs(QStringLiteral("a/b/c/d"))).size());
    EXPECT_FALSE(ZKFileWatcher::sharedInstance().hasKernelWatch(a));
    held->release();
    EXPECT_TRUE(QTest::qWaitFor([&] { return ZKFileWatcher::sharedInstance().hasKernelWatch(a); }, 10000));
}

// A pane that shows a list of found items (no engine fills it here): the bar shows the first
// folder searched, and goes back to following the folder when the pane lists one again.
TEST_F(PathBarWindow, AListOfFoundItemsShowsTheFirstFolderSearched)
{
    ZKFileBrowserDocument *doc = show(QStringLiteral("a/b/c/d"));
    ASSERT_TRUE(selects(QStringLiteral("a/b/c/d")));
    const auto find = ZKFileServerRequest::requestWithFind(ZKFindFileParam::findByNameParam(
        QStringLiteral("file"), {ZKFileDesc::descNoResolve(d.abs(QStringLiteral("a/b"))), ZKFileDesc::descNoResolve(d.abs(QStringLiteral("a")))}));
    doc->browser()->setServerRequest(find);
    ASSERT_TRUE(QTest::qWaitFor([&] { return doc->browser()->serverRequest() == find; }, 10000));
    EXPECT_TRUE(selects(QStringLiteral("a/b")));
    show(QStringLiteral("a/b/c"));
    EXPECT_TRUE(selects(QStringLiteral("a/b/c")));
}

TEST_F(PathBarWindow, TypedPathsThatNameNoFolderAreRefusedAndNothingMoves)
{
    show(QStringLiteral("a"));
    ASSERT_TRUE(selects(QStringLiteral("a")));
    ZKPathBarDelegate *delegate = bar()->pathBarDelegate();
    const QString cases[] = {
        QStringLiteral("a/b"),                                    // relative
        d.abs(QStringLiteral("a/b")) + QChar(0) + QStringLiteral("x"),   // NUL
        QLatin1Char('/') + QString(10000, QLatin1Char('x')),      // far too long
        d.abs(QStringLiteral("a/b/file.txt")),                    // not a folder
        d.abs(QStringLiteral("a/missing")),
        d.abs(QStringLiteral("a/")) + QChar(0xD800),              // no valid UTF-8 for it
    };
    for (const QString &typed : cases) {
        SCOPED_TRACE(typed.left(80).toStdString());
        alerts.clear();
        std::optional<bool> shown;
        delegate->pathBar_revealPath(typed, [&](bool s) { shown = s; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return shown.has_value(); }, 5000));
        EXPECT_FALSE(*shown);
        ASSERT_EQ(alerts.size(), 1);
        EXPECT_EQ(alerts[0].message, QStringLiteral("Error setting folder"));
        EXPECT_EQ(folderShownBy(document->doc->browser()), d.abs(QStringLiteral("a")));
    }
    // A folder typed into the bar's editor is shown and the editor closes.
    bar()->startEditing();
    ASSERT_TRUE(bar()->isEditing());
    bar()->editor()->setText(d.abs(QStringLiteral("a/b/c")));
    QTest::keyClick(bar()->editor(), Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return folderShownBy(document->doc->browser()) == d.abs(QStringLiteral("a/b/c")); }, 10000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !bar()->isEditing(); }, 5000));
}

namespace {
QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *a : menu->actions()) {
        if (a->text() == title)
            return a;
        if (a->menu())
            if (QAction *inner = menuItem(a->menu(), title))
                return inner;
    }
    return nullptr;
}
} // namespace

TEST_F(PathBarWindow, TheComponentMenuActsOnTheClickedComponent)
{
    d.dir(QStringLiteral("a/b c'd/e"));
    show(QStringLiteral("a/b c'd/e"));
    ASSERT_TRUE(selects(QStringLiteral("a/b c'd/e")));
    const QString component = d.abs(QStringLiteral("a/b c'd"));
    ZKPathBarItem *item = bar()->items().at(bar()->items().size() - 2).get();
    ASSERT_EQ(item->desc()->path(), component);
    std::unique_ptr<QMenu> menu(bar()->pathBarDelegate()->buttonItemContextualMenu(item));
    ASSERT_TRUE(menu);

    // The copy forms put the component's own path on the clipboard, not the shown folder's.
    const struct {
        const char *title;
        QString clipboard;
    } copies[] = {
        {"UNIX", component},
        {"Name", QStringLiteral("b c'd")},
        {"Terminal", d.abs(QStringLiteral("a/")) + QStringLiteral("b\\ c\\'d")},
    };
    for (const auto &c : copies) {
        SCOPED_TRACE(c.title);
        QGuiApplication::clipboard()->clear();
        QAction *a = menuItem(menu.get(), QString::fromLatin1(c.title));
        ASSERT_TRUE(a);
        EXPECT_TRUE(ZKMenuCommandMgr::validateItem(a));
        EXPECT_TRUE(ZKMenuCommandMgr::performItem(a));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboard);
    }

    // Open in Terminal hands the component to the terminal manager.
    const QString terminal = d.file(QStringLiteral("bin/foot"), "#!/bin/sh\n");
    ::chmod(QFile::encodeName(terminal).constData(), 0755);
    ZKUserDefaults::standardUserDefaults().setObject(kTerminalApplicationPathKey, terminal);
    QList<QByteArray> started;
    ZKTerminalMgr::sharedInstance().setStarterForTesting([&](const QList<QByteArray> &, const QByteArray &dir, QString *) {
        started << dir;
        return true;
    });
    QAction *open = menuItem(menu.get(), QStringLiteral("Open in Terminal"));
    ASSERT_TRUE(open);
    EXPECT_TRUE(ZKMenuCommandMgr::validateItem(open));
    EXPECT_TRUE(ZKMenuCommandMgr::performItem(open));
    ZKTerminalMgr::sharedInstance().setStarterForTesting({});
    EXPECT_EQ(started, QList<QByteArray>{QFile::encodeName(component)});
    EXPECT_TRUE(menuItem(menu.get(), QStringLiteral("Reveal in File Manager")));

    // The computer component has no path: the path commands show disabled.
    std::unique_ptr<QMenu> computerMenu(bar()->pathBarDelegate()->buttonItemContextualMenu(bar()->items().first().get()));
    ASSERT_TRUE(computerMenu);
    for (const char *title : {"Open in Terminal", "UNIX", "Name", "Reveal in File Manager"}) {
        QAction *a = menuItem(computerMenu.get(), QString::fromLatin1(title));
        ASSERT_TRUE(a) << title;
        EXPECT_FALSE(ZKMenuCommandMgr::validateItem(a)) << title;
    }
}
