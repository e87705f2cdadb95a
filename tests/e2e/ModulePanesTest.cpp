// The module panes of a window's shelves as a person meets them: a new window's drop-stack and
// sidebar panes say "Not installed"; the title menu of one switches it to the terminal module,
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
    // The left shelf's panes as the program reports them.
    QList<QJsonObject> leftPanes()
    {
        MenuCrawler crawler(s, QStringLiteral("panes"));
        QList<QJsonObject> out;
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray())
            if (v.toObject().value(QStringLiteral("shelf")).toString() == QStringLiteral("left"))
                out << v.toObject();
        return out;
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
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Navrail (not installed)")}));

    // The sidebar pane's title menu lists the installed modules; the terminal is one of them.
    const QJsonObject sidebar = paneTitled(QStringLiteral("Navrail"));
    ASSERT_TRUE(sidebar.contains(QStringLiteral("titleRect"))) << "no header on the sidebar pane";
    MenuCrawler crawler(s, QStringLiteral("panes"));
    ASSERT_TRUE(s.click(MenuCrawler::centre(sidebar.value(QStringLiteral("titleRect")))));
    const QJsonObject menu = crawler.waitForActiveMenu();
    const QJsonObject terminal = menuItemTitled(menu, QStringLiteral("Shellpane"));
    ASSERT_FALSE(terminal.isEmpty()) << "no terminal in the module menu; " << s.report();
    ASSERT_TRUE(s.click(MenuCrawler::centre(terminal.value(QStringLiteral("rect")))));
    ASSERT_TRUE(waitForTitles({QStringLiteral("Holdshelf (not installed)"), QStringLiteral("Shellpane")}));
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
