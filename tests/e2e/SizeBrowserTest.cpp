// The size browser as a person meets it: Window > Size Browser (and the toolbar's Size Browser
// item) on the folder shown opens a window whose columns list where the space goes, largest first,
// and Move to Trash frees an item with its share. Read back through the test interface
// ("sizeBrowsers") and the files.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;

class SizeBrowser : public SandboxSession {
protected:
    QJsonArray browsers() { return crawler.state().value(QStringLiteral("sizeBrowsers")).toArray(); }
    QJsonObject front() { return browsers().first().toObject(); }
    QJsonArray column(int i) { return front().value(QStringLiteral("columns")).toArray().at(i).toArray(); }
    QStringList names(const QJsonArray &rows)
    {
        QStringList out;
        for (const QJsonValue &r : rows)
            out << r.toObject().value(QStringLiteral("name")).toString();
        return out;
    }
    QJsonObject row(const QString &name)
    {
        for (const QJsonValue &r : column(0))
            if (r.toObject().value(QStringLiteral("name")).toString() == name)
                return r.toObject();
        return {};
    }
    QJsonObject toolbarItem(const QString &identifier)
    {
        for (const QJsonValue &v : front().value(QStringLiteral("toolbar")).toArray())
            if (v.toObject().value(QStringLiteral("identifier")).toString() == identifier)
                return v.toObject();
        return {};
    }
    // The Window menu opened with a click on its title, then a click on the item with that action.
    ::testing::AssertionResult chooseFromWindowMenu(const QString &action)
    {
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("menuBar")).toArray())
            if (v.toObject().value(QStringLiteral("title")).toString() == QLatin1String("Window")) {
                crawler.click(MenuCrawler::centre(v.toObject().value(QStringLiteral("rect"))));
                const QJsonObject menu = crawler.waitForActiveMenu();
                for (const QJsonValue &i : menu.value(QStringLiteral("items")).toArray())
                    if (i.toObject().value(QStringLiteral("action")).toString() == action) {
                        if (!i.toObject().value(QStringLiteral("enabled")).toBool())
                            return ::testing::AssertionFailure() << action.toStdString() << " is disabled";
                        crawler.click(MenuCrawler::centre(i.toObject().value(QStringLiteral("rect"))));
                        return ::testing::AssertionSuccess();
                    }
                return ::testing::AssertionFailure() << "no " << action.toStdString() << " in the Window menu; " << s.report();
            }
        return ::testing::AssertionFailure() << "no Window menu; " << s.report();
    }
    MenuCrawler crawler{s, QStringLiteral("size browser")};
};

TEST_F(SizeBrowser, WindowMenuOpensItOnTheFolderShownLargestFirstAndMoveToTrashFreesAnItem)
{
    s.file(QStringLiteral("sandbox/beta/big.bin"), QByteArray(300000, 'b'));
    s.file(QStringLiteral("sandbox/alpha/inner/mid.bin"), QByteArray(60000, 'm'));
    s.file(QStringLiteral("sandbox/.hidden-cache"), QByteArray(20000, 'h'));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(chooseFromWindowMenu(QStringLiteral("sizeBrowserAction:")));
    ASSERT_TRUE(waitFor([&] { return browsers().size() == 1 && front().value(QStringLiteral("done")).toBool(); }, 20s))
        << s.report();
    EXPECT_EQ(front().value(QStringLiteral("title")).toString(), QStringLiteral("Size Browser: \"sandbox\""));
    // Largest first; hidden items count.
    EXPECT_EQ(names(column(0)), (QStringList{"beta", "alpha", ".hidden-cache", "a.txt"}));
    EXPECT_EQ(row(QStringLiteral("beta")).value(QStringLiteral("size")).toString(), QStringLiteral("300 KB"));
    s.screenshot(QStringLiteral("size-browser"));

    // A click on the row selects it and opens its column; Move to Trash takes it away.
    crawler.click(MenuCrawler::centre(row(QStringLiteral("beta")).value(QStringLiteral("rect"))));
    ASSERT_TRUE(waitFor([&] { return row(QStringLiteral("beta")).value(QStringLiteral("selected")).toBool(); })) << s.report();
    EXPECT_EQ(names(column(1)), QStringList{"big.bin"});
    const QJsonObject trash = toolbarItem(QStringLiteral("Move to Trash"));
    ASSERT_TRUE(trash.value(QStringLiteral("enabled")).toBool()) << s.report();
    crawler.click(MenuCrawler::centre(trash.value(QStringLiteral("rect"))));
    ASSERT_TRUE(waitFor([&] { return !names(column(0)).contains(QStringLiteral("beta")); })) << s.report();
    EXPECT_EQ(names(column(0)), (QStringList{"alpha", ".hidden-cache", "a.txt"}));
    EXPECT_TRUE(waitFor([&] { return s.exists(QStringLiteral(".local/share/Trash/files/beta/big.bin")); }));
    EXPECT_FALSE(s.exists(QStringLiteral("sandbox/beta")));
    EXPECT_TRUE(s.alive());
}

// The toolbar's Size Browser button on two selected folders: one window each; the command again
// brings those windows back rather than opening more.
TEST_F(SizeBrowser, OneWindowPerSelectedFolderAndNoMoreWhenAskedAgain)
{
    s.file(QStringLiteral("sandbox/alpha/inner/deep.bin"), QByteArray(5000, 'd'));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.setSelection({alpha, beta}));
    QJsonObject button;
    ASSERT_TRUE(waitFor([&] {
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("toolbar")).toArray())
            if (v.toObject().value(QStringLiteral("identifier")).toString() == QLatin1String("Size Browser")) {
                button = v.toObject();
                return button.value(QStringLiteral("enabled")).toBool();
            }
        return false;
    })) << "no enabled Size Browser item; " << s.report();
    const auto titles = [&] {
        QStringList out;
        for (const QJsonValue &b : browsers())
            out << b.toObject().value(QStringLiteral("title")).toString();
        out.sort();
        return out;
    };
    const QStringList expected{QStringLiteral("Size Browser: \"alpha\""), QStringLiteral("Size Browser: \"beta\"")};
    // The toolbar's button, clicked.
    ASSERT_TRUE(s.click(MenuCrawler::centre(button.value(QStringLiteral("rect"))))) << s.report();
    ASSERT_TRUE(waitFor([&] { return titles() == expected; })) << titles().join(',').toStdString() << "; " << s.report();
    ASSERT_TRUE(s.activate(s.programWindows().value(0)));
    crawler.perform(QStringLiteral("sizeBrowserAction:"), 0);
    EXPECT_EQ(titles(), expected);
    EXPECT_TRUE(s.alive());
}
