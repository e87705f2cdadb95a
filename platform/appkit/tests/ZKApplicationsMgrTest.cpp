/*
 * Builds small trees of .desktop files in a temporary directory, points the XDG variables at them
 * and checks what the application manager makes of them. One case drives the shared manager's
 * index: it changes files, names the changed paths to noteChangedPaths, then spins the event loop
 * until the update count or isUpdating tells that the search is over. The other checks the Open
 * With menu's order and the build number of the running applications menu. The fixture sets the
 * environment before a case first touches the shared manager, because the search follows those
 * variables.
 */
#include "ZKApplicationsMgr.h"

#include "ZKApplicationTypeInfoMgr.h"
#include "ZKNotificationCenter.h"
#include "ZKRunningAppManager.h"
#include "TestDir.h"
#include "Unprivileged.h"

#include <QFile>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sorted, so that the comparisons don't depend on the order in which the index lists its entries.
QStringList sortedIds(const ZKDesktopEntryList &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << e->desktopId();
    out.sort();
    return out;
}

class AppsFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // By the XDG rules the data home comes before the data directories, so an entry under
        // data/ takes precedence over one with the same ID under sys/.
        qputenv("XDG_DATA_HOME", QFile::encodeName(d.dir(QStringLiteral("data"))));
        qputenv("XDG_DATA_DIRS", QFile::encodeName(d.dir(QStringLiteral("sys"))));
        d.dir(QStringLiteral("data/applications"));
        d.dir(QStringLiteral("sys/applications/vendor"));
        // With XDG_DATA_DIRS replaced, /usr/share is no longer searched. The link puts the
        // system's MIME database back on the search path, which the type and extension checks rely
        // on.
        QFile::link(QStringLiteral("/usr/share/mime"), d.abs(QStringLiteral("sys/mime")));
        // Desktop entries can be shown or hidden by desktop name; unset, the result does not
        // depend on the session that runs the tests.
        qunsetenv("XDG_CURRENT_DESKTOP");
    }
    // `extra` is appended after Exec, so its lines still belong to the [Desktop Entry] group.
    void app(const QString &rel, const QByteArray &name, const QByteArray &extra = {})
    {
        d.file(rel, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=sh %F\n" + extra);
    }
    TestDir d;
};

} // namespace

TEST_F(AppsFixture, IndexFollowsAddRenameAndDelete)
{
    // The shared manager's first search and the MIME database Qt keeps for the whole process are
    // both made here for the first time only in a process of the case's own.
    runInFreshProcess([&] {
        app(QStringLiteral("sys/applications/a.desktop"), "Alpha", "Categories=Utility;\nMimeType=text/plain;\n");
        // The subfolder becomes part of the ID: vendor/b.desktop is expected as vendor-b.desktop.
        app(QStringLiteral("sys/applications/vendor/b.desktop"), "Beta", "Categories=Graphics;Viewer;\n");
        app(QStringLiteral("sys/applications/hidden.desktop"), "Hidden", "NoDisplay=true\n");
        app(QStringLiteral("sys/applications/shadowed.desktop"), "Shadowed");
        // Same ID as the entry above but in the data home, and Hidden: it removes the application
        // altogether, unlike NoDisplay, which keeps hidden.desktop in the index and only out of
        // the menu.
        app(QStringLiteral("data/applications/shadowed.desktop"), "Shadowed", "Hidden=true\n");
        // %z is no field code of the desktop entry format, and the next entry is a link rather
        // than an application; neither may appear in the index.
        d.file(QStringLiteral("sys/applications/broken.desktop"), "[Desktop Entry]\nType=Application\nName=x\nExec=sh %z\n");
        d.file(QStringLiteral("sys/applications/link.desktop"), "[Desktop Entry]\nType=Link\nName=l\nURL=https://e.org/\n");

        // The clock: no first-search delay, coalescing short.
        ZKApplicationsMgr::setDelays(0, 0.2);
        auto &mgr = ZKApplicationsMgr::sharedInstance();
        // Counts up through the whole case: 1 for the first search, 2 for the burst, 3 for the
        // last deletion. Each wait asks for the exact number, so a surplus update fails a later
        // check.
        int updates = 0;
        ZKObservation obs = ZKNotificationCenter::defaultCenter().addObserver(kApplicationManagerUpdated, &mgr,
                                                                               [&](const ZKNotification &) { ++updates; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 10000));
        EXPECT_EQ(sortedIds(mgr.installedEntries()), (QStringList{QStringLiteral("a.desktop"), QStringLiteral("hidden.desktop"), QStringLiteral("vendor-b.desktop")}));
        EXPECT_EQ(ZKApplicationTypeInfoMgr::sharedInstance().allTypes(), QSet<QString>{QStringLiteral("text/plain")});
        EXPECT_TRUE(ZKApplicationTypeInfoMgr::sharedInstance().allExtensions().contains(QStringLiteral("txt")));

        // The Applications menu: listed entries only, by main category.
        const auto byCategory = mgr.applicationsByCategory();
        // Beta also names Viewer, yet gets no second key: only its main category counts.
        EXPECT_EQ(byCategory.keys(), (QStringList{QStringLiteral("Graphics"), QStringLiteral("Utility")}));
        QMenu menu;
        QStringList chosen;
        mgr.fillApplicationsMenu(&menu, [&](const ZKMenuItem &i) { chosen << i.title; }, true);
        ASSERT_EQ(menu.actions().size(), 2);
        EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("Graphics"));
        menu.actions()[1]->menu()->actions().value(0)->trigger();
        EXPECT_EQ(chosen, QStringList{QStringLiteral("Alpha")});

        // Add, rename and delete in one burst: one update, after the coalescing delay.
        app(QStringLiteral("data/applications/new.desktop"), "New");
        QFile::rename(d.abs(QStringLiteral("sys/applications/vendor/b.desktop")), d.abs(QStringLiteral("sys/applications/vendor/c.desktop")));
        QFile::remove(d.abs(QStringLiteral("sys/applications/a.desktop")));
        // The rename is reported by its folder alone, so both the vanished b.desktop and the new
        // c.desktop must be found by reading vendor again; the other two changes are named by
        // file.
        mgr.noteChangedPaths({QFile::encodeName(d.abs(QStringLiteral("data/applications/new.desktop"))),
                              QFile::encodeName(d.abs(QStringLiteral("sys/applications/vendor"))),
                              QFile::encodeName(d.abs(QStringLiteral("sys/applications/a.desktop")))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 2; }, 10000));
        EXPECT_EQ(sortedIds(mgr.installedEntries()),
                  (QStringList{QStringLiteral("hidden.desktop"), QStringLiteral("new.desktop"), QStringLiteral("vendor-c.desktop")}));

        // Deleting the only application of a folder drops it too.
        QFile::remove(d.abs(QStringLiteral("data/applications/new.desktop")));
        mgr.noteChangedPaths({QFile::encodeName(d.abs(QStringLiteral("data/applications")))});
        ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 3; }, 10000));
        EXPECT_EQ(sortedIds(mgr.installedEntries()), (QStringList{QStringLiteral("hidden.desktop"), QStringLiteral("vendor-c.desktop")}));

        // A change that changes nothing posts nothing.
        mgr.noteChangedPaths({QFile::encodeName(d.abs(QStringLiteral("sys/applications")))});
        // No notification will come, so the end of isUpdating is the only sign to wait for. It
        // must first be seen true, or the wait below could pass before any work was done.
        EXPECT_TRUE(mgr.isUpdating());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !mgr.isUpdating(); }, 10000));
        EXPECT_EQ(updates, 3);
    });
}

TEST_F(AppsFixture, OpenWithAndRunningMenus)
{
    app(QStringLiteral("sys/applications/z.desktop"), "Zed", "MimeType=text/plain;\n");
    app(QStringLiteral("sys/applications/a.desktop"), "alpha 10", "MimeType=text/plain;\n");
    app(QStringLiteral("sys/applications/b.desktop"), "Alpha 9", "MimeType=text/plain;\n");
    const auto txt = ZKFileDesc::descNoResolve(d.file(QStringLiteral("x.txt"), "x"));
    const auto none = ZKFileDesc::descNoResolve(d.file(QStringLiteral("x.unknown-kind-xyz"), "x"));
    const ZKMenuPtr menu = ZKApplicationsMgr::openWithZKMenuForFile(txt);
    ASSERT_TRUE(menu);
    QStringList titles;
    for (const auto &i : menu->items())
        titles << i.title;
    // Case is ignored and digits compare as numbers. A plain comparison would put Zed before
    // "alpha 10", and one that only ignored case would put 10 before 9.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Alpha 9"), QStringLiteral("alpha 10"), QStringLiteral("Zed")}));
    // No application takes the file, and the answer is a null menu rather than an empty one.
    EXPECT_FALSE(ZKApplicationsMgr::openWithZKMenuForFile(none));

    auto &mgr = ZKApplicationsMgr::sharedInstance();
    // The number goes from 1 to 2 with the first build, stays there while the same menu is handed
    // out again, and goes to 3 when the running applications change. The 1 holds only if nothing
    // built the menu earlier in this process.
    EXPECT_EQ(mgr.runningApplicationsMenuBuildID(), 1u);
    const ZKMenuPtr running = mgr.runningApplicationsVNMenu();
    EXPECT_EQ(mgr.runningApplicationsMenuBuildID(), 2u);
    EXPECT_EQ(mgr.runningApplicationsVNMenu(), running);
    EXPECT_FALSE(running->autoenablesItems());
    ZKNotificationCenter::defaultCenter().post(kZKRunningAppManagerNotification, nullptr);
    EXPECT_EQ(mgr.runningApplicationsMenuBuildID(), 3u);
}
