// The trash can on the screen (Window > Show Desktop Trash Can), as a person meets it: where it
// stands and how the window manager keeps it (below the other windows on every workspace, above
// them while it floats), how it moves and keeps its place, the count of what other programs
// trash, drops from a browser and from another program, a volume dragged over it, a click, and
// its menu. Its state is read from the test interface ("trashCan"), its window-manager states
// with xprop, as another program sees them.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <iostream>

using namespace e2e;

namespace {
inline QString dragSource()
{
    return QStringLiteral(E2E_SOURCE_DIR "/gtk-drag.py");
}
} // namespace

class TrashCan : public SandboxSession {
protected:
    QJsonObject state() { return crawler.state(); }
    QJsonObject can() { return state().value(QStringLiteral("trashCan")).toObject(); }
    QRect canValue(const char *key) { return MenuCrawler::rect(can().value(QLatin1String(key))); }
    QString trash(const QString &rel = {}) const { return s.path(QStringLiteral(".local/share/Trash") + rel); }

    // Window > Show (or Hide) Desktop Trash Can, as its key equivalent would choose it.
    ::testing::AssertionResult toggleCan(bool shown)
    {
        if (!crawler.perform(QStringLiteral("showTrashAction:"), 0))
            return ::testing::AssertionFailure() << "Show Desktop Trash Can refused; " << s.report();
        if (!waitFor([&] { return can().isEmpty() != shown; }))
            return ::testing::AssertionFailure() << "the can is " << (shown ? "not shown" : "still shown") << "; " << s.report();
        return ::testing::AssertionSuccess();
    }
    // The window manager's view of the can's window: xprop's line for the property.
    QString xprop(const QString &property)
    {
        QByteArray out;
        s.run({QStringLiteral("xprop"), QStringLiteral("-id"), can().value(QStringLiteral("id")).toString(), property}, &out);
        return QString::fromUtf8(out).trimmed();
    }
    // A drag with the first button from one point to another, in steps, as a hand makes it.
    bool drag(QPoint from, QPoint to, const std::function<bool()> &overTarget = {})
    {
        auto n = [](int v) { return QString::number(v); };
        if (!s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}))
            return false;
        const QPoint mid = (from + to) / 2;
        for (const QPoint &p : {from + QPoint(8, 8), from + QPoint(20, 20), mid, to - QPoint(6, 6), to})
            if (!s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")}))
                return false;
        s.xdotool({QStringLiteral("mousemove"), n(to.x() + 1), n(to.y()), QStringLiteral("sleep"), QStringLiteral("0.15")});
        sawOverTarget = !overTarget || waitFor(overTarget, 5s);
        return s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
    }
    // Whether the last drag() saw its condition while over its target.
    bool sawOverTarget = false;
    // The menu of a right click on the can, open and taking input.
    QJsonObject openCanMenu()
    {
        crawler.click(canValue("canRect").center(), 3);
        return crawler.waitForActiveMenu();
    }
    static QJsonObject item(const QJsonObject &menu, const QString &action, int tag = 0)
    {
        for (const QJsonValue &v : menu.value(QStringLiteral("items")).toArray()) {
            const QJsonObject i = v.toObject();
            if (i.value(QStringLiteral("action")).toString() == action && (tag == 0 || i.value(QStringLiteral("tag")).toInt() == tag))
                return i;
        }
        return {};
    }
    // Clicks an item of an open menu, as a person chooses it; the menus close.
    bool choose(const QJsonObject &menu, const QString &action, int tag = 0)
    {
        const QRect r = MenuCrawler::rect(item(menu, action, tag).value(QStringLiteral("rect")));
        return r.isValid() && crawler.click(r.center());
    }
    // Starts the GTK drag source (gtk-drag.py) on one URI; its window's place on the screen
    // (invalid when it did not show).
    QRect startDragSource(const QString &itemUri, Helper *helper)
    {
        *helper = s.spawn({QStringLiteral("/usr/bin/python3"), dragSource(), itemUri}, QStringLiteral("gtk-drag"));
        QString found;
        if (!waitFor([&] {
                found.clear();
                s.xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("e2e drag source")},
                          &found);
                return !found.trimmed().isEmpty();
            }))
            return {};
        return s.windowGeometry(found.trimmed().split(QLatin1Char('\n')).first().toULongLong());
    }
    // The trash's items, by the names of their records.
    QStringList trashRecords() const { return QDir(trash(QStringLiteral("/info"))).entryList({QStringLiteral("*.trashinfo")}, QDir::Files); }

    MenuCrawler crawler{s, QStringLiteral("trash can")};
};

TEST_F(TrashCan, StandsAtTheBottomRightBelowOtherWindowsOnEveryWorkspaceAndFloatsAbove)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleCan(true));
    // 150 points left of the work area's right edge, on its bottom, 124 × 124 for the size 64.
    const QSize screen = SessionOptions().screen;
    EXPECT_EQ(canValue("rect"), QRect(screen.width() - 150, screen.height() - 124, 124, 124)) << s.report();
    EXPECT_EQ(can().value(QStringLiteral("iconSize")).toDouble(), 64.0);
    EXPECT_EQ(can().value(QStringLiteral("count")).toInt(), 0);

    EXPECT_TRUE(waitFor([&] { return xprop(QStringLiteral("_NET_WM_STATE")).contains(QLatin1String("_NET_WM_STATE_BELOW")); }))
        << xprop(QStringLiteral("_NET_WM_STATE")).toStdString();
    const QString states = xprop(QStringLiteral("_NET_WM_STATE"));
    EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_SKIP_TASKBAR"))) << states.toStdString();
    EXPECT_TRUE(states.contains(QLatin1String("_NET_WM_STATE_SKIP_PAGER"))) << states.toStdString();
    EXPECT_FALSE(states.contains(QLatin1String("_NET_WM_STATE_ABOVE"))) << states.toStdString();
    // On every workspace.
    EXPECT_TRUE(waitFor([&] { return xprop(QStringLiteral("_NET_WM_DESKTOP")).endsWith(QLatin1String("= 4294967295")); }))
        << xprop(QStringLiteral("_NET_WM_DESKTOP")).toStdString();

    // Look at it: a screenshot beside the test's output.
    const QString shot = s.screenshot(QStringLiteral("trash-can"));
    ASSERT_FALSE(shot.isEmpty());
    const QString kept = QDir::currentPath() + QStringLiteral("/trash-can") + shot.mid(shot.lastIndexOf(QLatin1Char('.')));
    QFile::remove(kept);
    EXPECT_TRUE(QFile::copy(shot, kept));
    RecordProperty("screenshot", kept.toStdString());
    std::cout << "screenshot of the can: " << kept.toStdString() << "\n";

    // Float Above Windows, from its menu: above, and checked there.
    QJsonObject menu = openCanMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    EXPECT_FALSE(item(menu, QStringLiteral("floatTrashAction:")).value(QStringLiteral("checked")).toBool());
    ASSERT_TRUE(choose(menu, QStringLiteral("floatTrashAction:")));
    EXPECT_TRUE(waitFor([&] {
        const QString now = xprop(QStringLiteral("_NET_WM_STATE"));
        return now.contains(QLatin1String("_NET_WM_STATE_ABOVE")) && !now.contains(QLatin1String("_NET_WM_STATE_BELOW"));
    })) << xprop(QStringLiteral("_NET_WM_STATE")).toStdString();
    EXPECT_TRUE(can().value(QStringLiteral("floating")).toBool());
    menu = openCanMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    EXPECT_TRUE(item(menu, QStringLiteral("floatTrashAction:")).value(QStringLiteral("checked")).toBool());
    crawler.closeMenus(true);
    EXPECT_TRUE(s.alive());
}

TEST_F(TrashCan, DraggedItMovesWithoutOpeningAndKeepsItsPlaceAcrossHidingAndStarts)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleCan(true));
    const QRect before = canValue("rect");
    const qsizetype windows = s.browserWindows().size();
    // Dragging the can moves the window; the press on the can opens nothing.
    ASSERT_TRUE(drag(canValue("canRect").center(), canValue("canRect").center() - QPoint(300, 200)));
    QRect moved;
    ASSERT_TRUE(waitFor([&] {
        moved = canValue("rect");
        return moved.isValid() && moved.topLeft() != before.topLeft();
    })) << s.report();
    EXPECT_EQ(s.browserWindows().size(), windows);
    // A second move within the second; the place the can keeps is the last one.
    ASSERT_TRUE(s.xdotool({QStringLiteral("windowmove"), can().value(QStringLiteral("id")).toString(), QStringLiteral("200"),
                           QStringLiteral("300")}));
    ASSERT_TRUE(waitFor([&] { return canValue("rect").topLeft() == QPoint(200, 300); })) << s.report();

    ASSERT_TRUE(toggleCan(false));
    ASSERT_TRUE(toggleCan(true));
    EXPECT_EQ(canValue("rect"), QRect(200, 300, 124, 124)) << s.report();

    // The next start shows it again, in its place.
    s.stop();
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitFor([&] { return !can().isEmpty(); })) << s.report();
    EXPECT_EQ(canValue("rect"), QRect(200, 300, 124, 124)) << s.report();
}

TEST_F(TrashCan, CountsWhatAnotherProgramTrashesAndEmptyingClearsIt)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleCan(true));
    const QString first = s.file(QStringLiteral("elsewhere/first.txt"), "1\n");
    ASSERT_EQ(s.run({QStringLiteral("gio"), QStringLiteral("trash"), first}), 0);
    EXPECT_TRUE(waitFor([&] { return can().value(QStringLiteral("count")).toInt() == 1; })) << s.report();
    EXPECT_EQ(can().value(QStringLiteral("badgeCharacters")).toInt(), 3);
    const int narrow = canValue("badgeRect").width();
    EXPECT_GT(narrow, 0);

    QStringList more{QStringLiteral("trash")};
    for (int i = 0; i < 1233; ++i)
        more << s.file(QStringLiteral("elsewhere/many/%1.txt").arg(i), "x");
    ASSERT_EQ(s.run(QStringList{QStringLiteral("gio")} + more, nullptr, 120s), 0);
    EXPECT_TRUE(waitFor([&] { return can().value(QStringLiteral("count")).toInt() == 1234; })) << can().value(QStringLiteral("count")).toInt();
    // Room for five characters.
    EXPECT_EQ(can().value(QStringLiteral("badgeCharacters")).toInt(), 5);
    EXPECT_GT(canValue("badgeRect").width(), narrow);

    // Empty Trash from its menu asks first; the badge goes.
    const QJsonObject menu = openCanMenu();
    ASSERT_FALSE(item(menu, QStringLiteral("emptyTrashAction:")).isEmpty()) << s.report();
    const qsizetype shown = state().value(QStringLiteral("windows")).toArray().size();
    ASSERT_TRUE(choose(menu, QStringLiteral("emptyTrashAction:")));
    ASSERT_TRUE(waitFor([&] { return state().value(QStringLiteral("windows")).toArray().size() > shown; })) << "no question; " << s.report();
    EXPECT_EQ(trashRecords().size(), 1234);   // nothing emptied before the answer
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    EXPECT_TRUE(waitFor([&] { return can().value(QStringLiteral("count")).toInt() == 0; }, 60s)) << s.report();
    EXPECT_TRUE(canValue("badgeRect").isEmpty());
    EXPECT_TRUE(trashRecords().isEmpty());
}

TEST_F(TrashCan, TakesDropsFromABrowserAndAsACopyFromAnotherProgram)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleCan(true));
    // From the browser's list (after the double-click time, so that the press is no second click).
    const QPoint row = s.itemPoint(text);
    ASSERT_FALSE(row.isNull()) << s.report();
    ASSERT_TRUE(s.xdotool({QStringLiteral("sleep"), QStringLiteral("0.8")}));
    ASSERT_TRUE(drag(row, canValue("canRect").center(), [&] { return can().value(QStringLiteral("highlighted")).toBool(); })) << s.report();
    EXPECT_TRUE(sawOverTarget) << "the can was not highlighted under the drag";
    EXPECT_TRUE(waitFor([&] { return !QFile::exists(text); })) << s.report();
    EXPECT_TRUE(QFile::exists(trash(QStringLiteral("/files/a.txt"))));
    EXPECT_TRUE(QFile::exists(trash(QStringLiteral("/info/a.txt.trashinfo"))));

    // From another program, offering copy and move: it is told "copy" (it keeps its file until we
    // took it) and the file lands in the trash all the same.
    const QString other = s.file(QStringLiteral("elsewhere/other.txt"), "other\n");
    Helper source;
    const QRect handle = startDragSource(uri(other), &source);
    ASSERT_TRUE(handle.isValid()) << "the drag source did not show";
    auto output = [&] {
        QFile f(source.stdoutPath);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    };
    ASSERT_TRUE(waitFor([&] { return output().contains(QLatin1String("ready")); })) << "the drag source did not start";
    ASSERT_TRUE(drag(handle.center(), canValue("canRect").center(), [&] { return can().value(QStringLiteral("highlighted")).toBool(); }))
        << s.report();
    EXPECT_TRUE(sawOverTarget) << "the can was not highlighted under the drag";
    EXPECT_TRUE(waitFor([&] { return output().contains(QLatin1String("action ")); })) << output().toStdString();
    EXPECT_TRUE(output().contains(QLatin1String("action copy"))) << output().toStdString();
    EXPECT_FALSE(output().contains(QLatin1String("delete"))) << output().toStdString();
    EXPECT_TRUE(waitFor([&] { return QFile::exists(trash(QStringLiteral("/info/other.txt.trashinfo"))); })) << s.report();
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(TrashCan, AVolumeShowsEjectAClickOpensTheTrashAndTheMenuHasItsChecks)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(toggleCan(true));
    // A mount point dragged over the can turns it into Eject; taken back to where it came from and
    // let go there, the can is back (no volume of the machine is ever dropped by a test).
    Helper source;
    const QRect handle = startDragSource(uri(QStringLiteral("/proc")), &source);
    ASSERT_TRUE(handle.isValid()) << "the drag source did not show";
    auto n = [](int v) { return QString::number(v); };
    const QPoint from = handle.center(), to = canValue("canRect").center();
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), n(from.x()), n(from.y()), QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (const QPoint &p : {from + QPoint(10, 10), from + QPoint(25, 25), (from + to) / 2, to - QPoint(5, 5), to})
        ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")}));
    const bool ejectShown = waitFor([&] { return can().value(QStringLiteral("eject")).toBool(); }, 5s);
    for (const QPoint &p : {(from + to) / 2, from + QPoint(4, 4), from})
        s.xdotool({QStringLiteral("mousemove"), n(p.x()), n(p.y()), QStringLiteral("sleep"), QStringLiteral("0.15")});
    ASSERT_TRUE(s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(ejectShown) << s.report();
    EXPECT_TRUE(waitFor([&] { return !can().value(QStringLiteral("eject")).toBool(); })) << s.report();

    // A click opens the trash in a new window.
    ASSERT_TRUE(QDir().mkpath(trash(QStringLiteral("/files"))) && QDir().mkpath(trash(QStringLiteral("/info"))));
    const qsizetype windows = s.browserWindows().size();
    ASSERT_TRUE(s.click(canValue("canRect").center()));
    ASSERT_TRUE(waitFor([&] { return s.browserWindows().size() == windows + 1; })) << s.report();
    EXPECT_TRUE(s.waitForTarget(trash(QStringLiteral("/files")), s.browserWindows().first()));

    // The menu: the trash's entries, Float Above Windows, the sizes with the current one checked,
    // Hide Desktop Trash Can.
    QJsonObject menu = openCanMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    EXPECT_FALSE(item(menu, QStringLiteral("emptyTrashAction:")).isEmpty());
    EXPECT_FALSE(item(menu, QStringLiteral("floatTrashAction:")).isEmpty());
    EXPECT_EQ(item(menu, QStringLiteral("showTrashAction:")).value(QStringLiteral("title")).toString(), QStringLiteral("Hide Desktop Trash Can"));
    EXPECT_TRUE(item(menu, QStringLiteral("secureEmptyTrashAction:")).isEmpty());
    QJsonObject sizes;
    for (const QJsonValue &v : menu.value(QStringLiteral("items")).toArray())
        if (v.toObject().value(QStringLiteral("submenu")).toBool()) {
            crawler.click(MenuCrawler::rect(v.toObject().value(QStringLiteral("rect"))).center());
            sizes = crawler.waitForActiveMenu(menu);
        }
    ASSERT_FALSE(sizes.isEmpty()) << s.report();
    for (int size : {32, 48, 64, 96, 128})
        EXPECT_EQ(item(sizes, QStringLiteral("trashSizeAction:"), size).value(QStringLiteral("checked")).toBool(), size == 64) << size;
    // 96: the window grows about its bottom-left corner.
    const QRect before = canValue("rect");
    ASSERT_TRUE(choose(sizes, QStringLiteral("trashSizeAction:"), 96));
    ASSERT_TRUE(waitFor([&] { return can().value(QStringLiteral("iconSize")).toDouble() == 96.0; })) << s.report();
    // (The window manager keeps it on the screen: at the right edge it moves left.)
    const int right = SessionOptions().screen.width();
    EXPECT_EQ(canValue("rect"), QRect(std::min(before.x(), right - 156), before.bottom() + 1 - 156, 156, 156));

    // Hide Desktop Trash Can, from its menu.
    menu = openCanMenu();
    ASSERT_FALSE(menu.isEmpty()) << s.report();
    ASSERT_TRUE(choose(menu, QStringLiteral("showTrashAction:")));
    EXPECT_TRUE(waitFor([&] { return can().isEmpty(); })) << s.report();
    EXPECT_TRUE(s.alive());
}

// Each size of the primary screen has its own place: a screen of another size shows the can at its
// default place (or at the one kept for that size), and back on the first size it stands where it
// stood there.
TEST(TrashCanScreens, EachPrimaryScreenSizeKeepsItsOwnPlace)
{
    const QString settings = QStringLiteral(".config/Ombrix/com.velnor.Ombrix.plist");
    qputenv("OMBRIX_TEST_INTERFACE", "1");
    struct Run {
        E2ESession s;
        MenuCrawler c{s, QStringLiteral("trash can")};
        explicit Run(QSize screen) : s(SessionOptions{screen}) {}
        QRect canRect() { return MenuCrawler::rect(c.state().value(QStringLiteral("trashCan")).toObject().value(QStringLiteral("rect"))); }
        QString canId() { return c.state().value(QStringLiteral("trashCan")).toObject().value(QStringLiteral("id")).toString(); }
        // Moves the can and waits until its place is written.
        ::testing::AssertionResult moveTo(QPoint to)
        {
            if (!s.xdotool({QStringLiteral("windowmove"), canId(), QString::number(to.x()), QString::number(to.y())}))
                return ::testing::AssertionFailure() << "xdotool failed";
            if (!waitFor([&] { return canRect().topLeft() == to; }))
                return ::testing::AssertionFailure() << "not moved; " << s.report();
            s.stop();   // the place is written at quit at the latest
            return ::testing::AssertionSuccess();
        }
    };
    Run first(QSize(1400, 1000));
    if (!first.s.missingTool().isEmpty())
        GTEST_SKIP() << first.s.error().toStdString();
    ASSERT_TRUE(first.s.ready()) << first.s.error().toStdString();
    const QString home = first.s.dir(QStringLiteral("sandbox"));
    ASSERT_TRUE(first.s.launch({home}));
    ASSERT_TRUE(first.c.perform(QStringLiteral("showTrashAction:"), 0));
    ASSERT_TRUE(waitFor([&] { return first.canRect().isValid(); })) << first.s.report();
    ASSERT_TRUE(first.moveTo(QPoint(200, 300)));

    // Another screen size: the default place of that screen.
    Run second(QSize(1000, 800));
    ASSERT_TRUE(second.s.ready()) << second.s.error().toStdString();
    second.s.file(settings, first.s.read(settings));
    ASSERT_TRUE(second.s.launch({second.s.dir(QStringLiteral("sandbox"))}));
    ASSERT_TRUE(waitFor([&] { return second.canRect().isValid(); })) << second.s.report();
    EXPECT_EQ(second.canRect(), QRect(1000 - 150, 800 - 124, 124, 124));
    ASSERT_TRUE(second.moveTo(QPoint(100, 120)));

    // Back on the first size, with what both wrote: its own place.
    first.s.file(settings, second.s.read(settings));
    ASSERT_TRUE(first.s.launch({home}));
    ASSERT_TRUE(waitFor([&] { return first.canRect().isValid(); })) << first.s.report();
    EXPECT_EQ(first.canRect(), QRect(200, 300, 124, 124));
    qunsetenv("OMBRIX_TEST_INTERFACE");
}
