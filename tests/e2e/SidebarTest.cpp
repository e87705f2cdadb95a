// The sidebar in a new window's left shelf, as a person meets it: the places and the folders the
// GTK file managers list, a click that shows a place in the browser (and the row that follows the
// browser), and File > Add to Sidebar, which the GTK file managers see too.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QFileInfo>
#include <QJsonArray>

using namespace e2e;

class Sidebar : public SandboxSession {
protected:
    // The rows of the front window's sidebar as shown.
    QList<QJsonObject> rows()
    {
        MenuCrawler crawler(s, QStringLiteral("sidebar"));
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray()) {
            const QJsonObject pane = v.toObject();
            if (pane.value(QStringLiteral("bundle")).toString() == QLatin1String("com.velnor.Ombrix.Navrail")
                && pane.value(QStringLiteral("installed")).toBool()) {
                QList<QJsonObject> out;
                for (const QJsonValue &r : pane.value(QStringLiteral("rows")).toArray())
                    out << r.toObject();
                return out;
            }
        }
        return {};
    }
    QJsonObject row(const QString &title)
    {
        for (const QJsonObject &r : rows())
            if (r.value(QStringLiteral("title")).toString() == title && !r.value(QStringLiteral("group")).toBool())
                return r;
        return {};
    }
    QStringList titles()
    {
        QStringList out;
        for (const QJsonObject &r : rows())
            out << r.value(QStringLiteral("title")).toString();
        return out;
    }
    ::testing::AssertionResult waitForRow(const QString &title)
    {
        if (waitFor([&] { return !row(title).isEmpty(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no row " << title.toStdString() << " among " << titles().join(QStringLiteral(", ")).toStdString()
                                             << "; " << s.report();
    }
};

TEST_F(Sidebar, AClickOnAFavouriteShowsItAndTheRowFollowsTheBrowser)
{
    // A folder another file manager bookmarked is among the favourites of a new window.
    s.file(QStringLiteral(".config/gtk-3.0/bookmarks"), uri(beta).toUtf8() + " beta\n");
    s.dir(QStringLiteral("Documents"));
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QStringLiteral("beta")));
    ASSERT_TRUE(waitForRow(QStringLiteral("Documents")));
    EXPECT_TRUE(titles().contains(QStringLiteral("Devices"))) << titles().join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("beta")).value(QStringLiteral("rect")))));
    ASSERT_TRUE(s.waitForTarget(beta));
    EXPECT_TRUE(waitFor([&] { return row(QStringLiteral("beta")).value(QStringLiteral("selected")).toBool(); })) << s.report();

    // The browser going elsewhere moves the highlight: to the row of that folder, or off.
    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("Documents")).value(QStringLiteral("rect")))));
    ASSERT_TRUE(s.waitForTarget(s.path(QStringLiteral("Documents"))));
    EXPECT_TRUE(waitFor([&] { return row(QStringLiteral("Documents")).value(QStringLiteral("selected")).toBool(); })) << s.report();
    ASSERT_TRUE(showFolder(alpha));
    EXPECT_TRUE(waitFor([&] {
        for (const QJsonObject &r : rows())
            if (r.value(QStringLiteral("selected")).toBool())
                return false;
        return true;
    })) << s.report();
    EXPECT_TRUE(s.alive());
}

TEST_F(Sidebar, AddToSidebarListsTheFolderHereAndForTheGtkFileManagers)
{
    s.file(QStringLiteral(".config/gtk-3.0/bookmarks"), "sftp://server/srv Server\n");
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(waitForRow(QFileInfo(s.home()).fileName()));
    // Only folders the file managers can open are listed: not the server.
    EXPECT_TRUE(row(QStringLiteral("Server")).isEmpty());
    ASSERT_TRUE(selectOnly(alpha));
    // File > Add to Sidebar, clicked in the menu bar's File menu.
    MenuCrawler crawler(s, QStringLiteral("add-to-sidebar"));
    ASSERT_TRUE(s.key(QStringLiteral("alt+f")));
    const QJsonObject item = menuItemTitled(crawler.waitForActiveMenu(), QStringLiteral("Add to Sidebar"));
    ASSERT_FALSE(item.isEmpty()) << s.report();
    EXPECT_TRUE(item.value(QStringLiteral("enabled")).toBool());
    ASSERT_TRUE(s.click(MenuCrawler::centre(item.value(QStringLiteral("rect")))));
    ASSERT_TRUE(waitForRow(QStringLiteral("alpha")));
    // The GTK file keeps its line and gains the folder's.
    EXPECT_TRUE(waitFor([&] { return s.read(QStringLiteral(".config/gtk-3.0/bookmarks")) == "sftp://server/srv Server\n" + uri(alpha).toUtf8() + " alpha\n"; }))
        << s.read(QStringLiteral(".config/gtk-3.0/bookmarks")).constData();
    // A click on the new row shows the folder.
    ASSERT_TRUE(showFolder(beta));
    ASSERT_TRUE(s.click(MenuCrawler::centre(row(QStringLiteral("alpha")).value(QStringLiteral("rect")))));
    EXPECT_TRUE(s.waitForTarget(alpha));
}
