// The module panes of a window's shelves as a person meets them: a new window's drop-stack pane
// says "Not installed" beside the sidebar; the sidebar's title menu switches it to the terminal module,
// which then runs its shell in the pane; the close button takes the pane away, and the window's
// next start shows the shelf as it was left.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QJsonArray>

using namespace e2e;

namespace {
const QString kTerminal = QStringLiteral("com.velnor.Ombrix.Shellpane");
}

class ModulePanes : public SandboxSession {
protected:
    explicit ModulePanes(SessionOptions options = {}) : SandboxSession(options) {}

    // The left shelf's panes as the program reports them.
    QList<QJsonObject> leftPanes() { return panes(QStringLiteral("left")); }
    QList<QJsonObject> panes(const QString &shelf)
    {
        MenuCrawler crawler(s, QStringLiteral("panes"));
        QList<QJsonObject> out;
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray())
            if (v.toObject().value(QStringLiteral("shelf")).toString() == shelf)
                out << v.toObject();
        return out;
    }
    // Switches the sidebar pane of a new window to the terminal through its title menu.
    ::testing::AssertionResult sidebarToTerminal()
    {
        const QJsonObject sidebar = paneTitled(QStringLiteral("Navrail"));
        if (!sidebar.contains(QStringLiteral("titleRect")))
            return ::testing::AssertionFailure() << "no header on the sidebar pane; " << s.report();
        MenuCrawler crawler(s, QStringLiteral("panes"));
        if (!s.click(MenuCrawler::centre(sidebar.value(QStringLiteral("titleRect")))))
            return ::testing::AssertionFailure() << "no click";
        const QJsonObject terminal = menuItemTitled(crawler.waitForActiveMenu(), QStringLiteral("Shellpane"));
        if (terminal.isEmpty())
            return ::testing::AssertionFailure() << "no terminal in the module menu; " << s.report();
        if (!s.click(MenuCrawler::centre(terminal.value(QStringLiteral("rect")))))
            return ::testing::AssertionFailure() << "no click";
        return waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Shellpane")});
    }
    QStringList titles()
    {
        QStringList out;
        for (const QJsonObject &p : leftPanes())
            out << QStringLiteral("%1%2").arg(p.value(QStringLiteral("title")).toString(),
                                              p.value(QStringLiteral("installed")).toBool() ? QString() : QStringLiteral(" (not installed)"));
        return out;
    }
    QJsonObject paneTitled(const QString &title)
    {
        for (const QJsonObject &p : leftPanes())
            if (p.value(QStringLiteral("title")).toString() == title)
                return p;
        return {};
    }
    ::testing::AssertionResult waitForTitles(const QStringList &expected)
    {
        QStringList last;
        if (waitFor([&] {
                last = titles();
                return last == expected;
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "left shelf: " << last.join(QStringLiteral(", ")).toStdString() << "; " << s.report();
    }
};

TEST_F(ModulePanes, SwitchingAPaneToTheTerminalAndClosingIt)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail")}));

    // The sidebar pane's title menu lists the installed modules; the terminal is one of them.
    const QJsonObject sidebar = paneTitled(QStringLiteral("Navrail"));
    ASSERT_TRUE(sidebarToTerminal());
    const QJsonObject shell = paneTitled(QStringLiteral("Shellpane"));
    EXPECT_EQ(shell.value(QStringLiteral("bundle")).toString(), kTerminal);
    // The pane keeps its record: the same identifier as before.
    EXPECT_EQ(shell.value(QStringLiteral("identifier")), sidebar.value(QStringLiteral("identifier")));
    EXPECT_TRUE(s.alive());

    // The close button shows while the pointer is over the header; a click takes the pane away.
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(MenuCrawler::centre(shell.value(QStringLiteral("headerRect"))).x()),
                           QString::number(MenuCrawler::centre(shell.value(QStringLiteral("headerRect"))).y())}));
    ASSERT_TRUE(s.click(MenuCrawler::centre(shell.value(QStringLiteral("closeRect")))));
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)")}));
    EXPECT_TRUE(s.alive());

    // The layout was saved: the next start shows the shelf as it was left.
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+q")));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() >= 2; })) << "no question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.waitForExit()) << s.report();
    ASSERT_TRUE(launchOnSandbox());
    EXPECT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)")}));
}

// A real drag of the terminal pane's header to the window's right edge: the right shelf opens and
// takes the pane, which keeps its record and its shell.
TEST_F(ModulePanes, DraggingTheTerminalToTheRightShelf)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail")}));
    ASSERT_TRUE(sidebarToTerminal());
    const QJsonObject shell = paneTitled(QStringLiteral("Shellpane"));
    const QRect header = MenuCrawler::rect(shell.value(QStringLiteral("headerRect")));
    const QRect window = s.bounds();
    ASSERT_FALSE(header.isEmpty());
    // Grabbed beside the title, then moved in steps (the drag starts beyond 15 px) to the right edge.
    const QPoint grab(header.left() + 24, header.center().y());
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(grab.x()), QString::number(grab.y())}));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    const QPoint drop(window.right() - 30, window.center().y());
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = grab + (drop - grab) * step / 12;
        ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        waitFor([] { return false; }, 60ms);
    }
    // The right shelf opens under the drag.
    EXPECT_TRUE(waitFor([&] {
        const QList<QJsonObject> open = panes(QStringLiteral("right"));
        return !open.isEmpty() && MenuCrawler::rect(open.first().value(QStringLiteral("rect"))).width() > 0;
    })) << s.report();
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(drop.x() - 10), QString::number(drop.y())}));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    QList<QJsonObject> right;
    EXPECT_TRUE(waitFor([&] {
        right = panes(QStringLiteral("right"));
        return right.size() == 1 && right.first().value(QStringLiteral("title")).toString() == QStringLiteral("Shellpane");
    })) << s.report();
    EXPECT_EQ(right.value(0).value(QStringLiteral("identifier")), shell.value(QStringLiteral("identifier")));
    EXPECT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)")}));
    EXPECT_TRUE(s.alive());
}

// The modules shelf as on a first start: it opens by itself with its help; a module dragged from it
// onto a shelf pane makes a pane of that module; once the help is acknowledged the next start
// opens no shelf, and Window > Modules Shelf shows it without the help.
class ModulesShelf : public ModulePanes {
protected:
    ModulesShelf() : ModulePanes(withShelfAtLaunch()) {}
    static SessionOptions withShelfAtLaunch()
    {
        SessionOptions options;
        options.modulesShelfAtLaunch = true;
        return options;
    }
    QJsonObject shelf()
    {
        MenuCrawler crawler(s, QStringLiteral("shelf"));
        return crawler.state().value(QStringLiteral("modulesShelf")).toObject();
    }
};

TEST_F(ModulesShelf, TheHelpUntilGotItAndADragIntoAShelf)
{
    ASSERT_TRUE(launchOnSandbox());
    QJsonObject window;
    ASSERT_TRUE(waitFor([&] {
        window = shelf();
        return window.contains(QStringLiteral("gotItRect"));
    })) << "no modules shelf with its help; " << s.report();
    // The window manager places the new window: its place is read once it stays.
    QJsonObject before;
    ASSERT_TRUE(waitFor([&] {
        before = window;
        waitFor([] { return false; }, 200ms);
        window = shelf();
        return window == before;
    })) << s.report();
    QJsonObject terminal;
    for (const QJsonValue &item : window.value(QStringLiteral("items")).toArray())
        if (item.toObject().value(QStringLiteral("title")).toString() == QStringLiteral("Shellpane"))
            terminal = item.toObject();
    ASSERT_FALSE(terminal.isEmpty()) << "the shelf lists no terminal module";
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail")}));

    // Dragged onto the right edge of the sidebar pane: a terminal pane beside it.
    const QRect sidebar = MenuCrawler::rect(paneTitled(QStringLiteral("Navrail")).value(QStringLiteral("rect")));
    const QPoint from = MenuCrawler::centre(terminal.value(QStringLiteral("rect")));
    const QPoint to(sidebar.right() - 8, sidebar.center().y());
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y())}));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())}));
        waitFor([] { return false; }, 60ms);
    }
    ASSERT_TRUE(s.xdotool({QStringLiteral("mousemove"), QString::number(to.x() + 2), QString::number(to.y())}));
    ASSERT_TRUE(s.xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    EXPECT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail"), QStringLiteral("Shellpane")}));

    // Got It: the help goes, and the next start opens no shelf.
    window = shelf();
    ASSERT_TRUE(s.click(MenuCrawler::centre(window.value(QStringLiteral("gotItRect")))));
    ASSERT_TRUE(waitFor([&] { return !shelf().contains(QStringLiteral("gotItRect")); })) << s.report();
    const qsizetype shown = s.programWindows().size();
    // File > Quit (the terminal pane may hold the keyboard, and takes Ctrl+Q for itself).
    MenuCrawler quit(s, QStringLiteral("quit"));
    ASSERT_TRUE(quit.perform(QStringLiteral("terminateAction:"), 0));
    ASSERT_TRUE(waitFor([&] { return !s.running() || s.programWindows().size() > shown; })) << "no question; " << s.report();
    ASSERT_TRUE(s.key(QStringLiteral("Return")));
    ASSERT_TRUE(s.waitForExit()) << s.report();
    ASSERT_TRUE(launchOnSandbox());
    // The shelf that opened by itself came a second after launch: two seconds show none.
    EXPECT_FALSE(waitFor([&] { return !shelf().isEmpty(); }, 2500ms)) << "the shelf opened again";
    // The terminal pane came back with the window.
    EXPECT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail"), QStringLiteral("Shellpane")}));
    // Window > Modules Shelf shows it, without the help.
    MenuCrawler crawler(s, QStringLiteral("shelf"));
    ASSERT_TRUE(crawler.perform(QStringLiteral("showModulesShelf:"), 0));
    ASSERT_TRUE(waitFor([&] { return !shelf().isEmpty(); })) << s.report();
    EXPECT_FALSE(shelf().contains(QStringLiteral("gotItRect")));
}
