// The find window's results as a person meets them, opened through the test interface until the
// find window shows them (ShowFindResults): a search's results listed under column headers, a
// click on a header sorting them, the "as Icons" segment showing them as icons and back, and a
// double click opening a found folder in a browser. Read back through the
// test interface ("findResults") and the scripting interface.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace e2e;

class FindResults : public SandboxSession {
protected:
    QJsonObject front()
    {
        const QJsonArray all = crawler.state().value(QStringLiteral("findResults")).toArray();
        return all.isEmpty() ? QJsonObject() : all.first().toObject();
    }
    QStringList names()
    {
        QStringList out;
        for (const QJsonValue &r : front().value(QStringLiteral("rows")).toArray())
            out << r.toObject().value(QStringLiteral("name")).toString();
        return out;
    }
    QJsonObject row(const QString &name)
    {
        for (const QJsonValue &r : front().value(QStringLiteral("rows")).toArray())
            if (r.toObject().value(QStringLiteral("name")).toString() == name)
                return r.toObject();
        return {};
    }
    QRect headerRect(const QString &identifier)
    {
        for (const QJsonValue &h : front().value(QStringLiteral("header")).toArray())
            if (h.toObject().value(QStringLiteral("identifier")).toString() == identifier)
                return MenuCrawler::rect(h.toObject().value(QStringLiteral("rect")));
        return {};
    }
    QRect segmentRect(int tag)
    {
        for (const QJsonValue &v : front().value(QStringLiteral("segments")).toArray())
            if (v.toObject().value(QStringLiteral("tag")).toInt() == tag)
                return MenuCrawler::rect(v.toObject().value(QStringLiteral("rect")));
        return {};
    }
    ::testing::AssertionResult showResults(const QString &folder, const QString &name)
    {
        const QDBusMessage reply = s.call(kAppPath, kTestInterface, QStringLiteral("ShowFindResults"), {folder, name});
        if (reply.type() != QDBusMessage::ReplyMessage || !reply.arguments().value(0).toBool())
            return ::testing::AssertionFailure() << "ShowFindResults failed: " << reply.errorMessage().toStdString();
        return ::testing::AssertionSuccess();
    }
    MenuCrawler crawler{s, QStringLiteral("find results")};
};

TEST_F(FindResults, AListOfResultsSortsByTheClickedHeaderShowsAsIconsAndOpensAFolder)
{
    s.file(QStringLiteral("sandbox/alpha/hit-small.txt"), QByteArray(10, 's'));
    s.file(QStringLiteral("sandbox/beta/hit-large.txt"), QByteArray(40000, 'l'));
    s.dir(QStringLiteral("sandbox/beta/hit-folder"));
    s.file(QStringLiteral("sandbox/miss.txt"), "m");
    ASSERT_TRUE(launchOnSandbox());
    const int browsersBefore = s.browserWindows().size();
    ASSERT_TRUE(showResults(sandbox, QStringLiteral("hit")));
    ASSERT_TRUE(waitFor([&] { return !front().value(QStringLiteral("searching")).toBool() && names().size() == 3; }, 20s))
        << names().join(',').toStdString() << s.report();
    EXPECT_EQ(front().value(QStringLiteral("viewType")).toInt(), 2) << "the list when nothing is stored";
    EXPECT_EQ(names(), (QStringList{"hit-folder", "hit-large.txt", "hit-small.txt"}));
    EXPECT_EQ(front().value(QStringLiteral("count")).toInt(), 3);

    // A click on the Size header sorts by size, another turns the order round.
    const QRect size = headerRect(QStringLiteral("size"));
    ASSERT_FALSE(size.isEmpty()) << s.report();
    ASSERT_TRUE(s.click(size.center()));
    ASSERT_TRUE(waitFor([&] { return names().indexOf("hit-small.txt") < names().indexOf("hit-large.txt"); }))
        << names().join(',').toStdString();
    // (Away from the first click, or the two would make a double click.)
    ASSERT_TRUE(s.click(headerRect(QStringLiteral("size")).center() - QPoint(20, 0)));
    ASSERT_TRUE(waitFor([&] { return names().indexOf("hit-large.txt") < names().indexOf("hit-small.txt"); }))
        << names().join(',').toStdString();
    s.screenshot(QStringLiteral("find-results-list"));

    // The as Icons segment shows the same results as icons; back as a list they keep the sort
    // chosen in the header (the find window's own options).
    ASSERT_TRUE(s.click(segmentRect(1).center()));
    ASSERT_TRUE(waitFor([&] { return front().value(QStringLiteral("viewType")).toInt() == 1 && names().size() == 3; }))
        << s.report();
    s.screenshot(QStringLiteral("find-results-icons"));
    ASSERT_TRUE(s.click(segmentRect(2).center()));
    ASSERT_TRUE(waitFor([&] { return front().value(QStringLiteral("viewType")).toInt() == 2 && names().size() == 3; }));
    EXPECT_LT(names().indexOf("hit-large.txt"), names().indexOf("hit-small.txt")) << names().join(',').toStdString();

    // A double click on the found folder opens it in a browser.
    const QRect folderRow = MenuCrawler::rect(row(QStringLiteral("hit-folder")).value(QStringLiteral("rect")));
    ASSERT_FALSE(folderRow.isEmpty());
    ASSERT_TRUE(s.click(QPoint(folderRow.left() + 60, folderRow.center().y()), 1, 2));
    ASSERT_TRUE(waitFor([&] {
        for (const QString &w : s.browserWindows())
            if (s.target(w) == s.path(QStringLiteral("sandbox/beta/hit-folder")))
                return true;
        return false;
    })) << s.report();
    EXPECT_GE(s.browserWindows().size(), browsersBefore);
    ASSERT_TRUE(s.alive());
}
