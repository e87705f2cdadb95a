// The preview module as a person meets it: the sidebar pane switched to the preview through its
// title menu follows the browser's selection (a text file's text, a folder's facts, nothing), and
// a file selected in the column view gets a preview column showing it.

#include "MenuCrawler.h"
#include "SandboxSession.h"

#include <QJsonArray>

using namespace e2e;

class PreviewPane : public SandboxSession {
protected:
    QJsonObject paneTitled(const QString &title)
    {
        MenuCrawler crawler(s, QStringLiteral("panes"));
        for (const QJsonValue &v : crawler.state().value(QStringLiteral("modulePanes")).toArray())
            if (v.toObject().value(QStringLiteral("title")).toString() == title)
                return v.toObject();
        return {};
    }
    // What the shelf's preview pane shows now ({} without one).
    QJsonObject shelfPreview() { return paneTitled(QStringLiteral("Peekpane")).value(QStringLiteral("preview")).toObject(); }
    QJsonArray columnPreviews() { return state().value(QStringLiteral("columnPreviews")).toArray(); }
    ::testing::AssertionResult waitForShelfPreview(const QString &page, const QString &text = {})
    {
        QJsonObject last;
        if (waitFor([&] {
                last = shelfPreview();
                return last.value(QStringLiteral("page")).toString() == page
                       && (text.isNull() || last.value(QStringLiteral("text")).toString() == text);
            }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "preview pane: " << QJsonDocument(last).toJson().toStdString() << s.report();
    }
};

TEST_F(PreviewPane, ASidebarPaneSwitchedToThePreviewFollowsTheSelection)
{
    ASSERT_TRUE(launchOnSandbox());
    QJsonObject sidebar;
    ASSERT_TRUE(waitFor([&] {
        sidebar = paneTitled(QStringLiteral("Navrail"));
        return sidebar.contains(QStringLiteral("titleRect"));
    })) << s.report();
    MenuCrawler crawler(s, QStringLiteral("panes"));
    ASSERT_TRUE(s.click(MenuCrawler::centre(sidebar.value(QStringLiteral("titleRect")))));
    const QJsonObject item = menuItemTitled(crawler.waitForActiveMenu(), QStringLiteral("Peekpane"));
    ASSERT_FALSE(item.isEmpty()) << "no preview module in the pane's title menu; " << s.report();
    ASSERT_TRUE(s.click(MenuCrawler::centre(item.value(QStringLiteral("rect")))));
    ASSERT_TRUE(waitForShelfPreview(QStringLiteral("QOPreviewEmptyView")));

    // A text file clicked in the list: its text.
    const QPoint onText = s.itemPoint(text);
    ASSERT_FALSE(onText.isNull()) << s.report();
    ASSERT_TRUE(s.click(onText));
    EXPECT_TRUE(waitForShelfPreview(QStringLiteral("QOTextPreView"), QStringLiteral("alpha text\n")));
    // A folder: its facts; then nothing: the empty state.
    ASSERT_TRUE(s.setSelection({alpha}));
    EXPECT_TRUE(waitForShelfPreview(QStringLiteral("QOQuickLookView")));
    // A click on the empty space below the rows selects nothing.
    const QRect window = s.bounds();
    ASSERT_TRUE(s.click(QPoint(window.x() + int(window.width() * 0.7), window.bottom() - 60)));
    EXPECT_TRUE(waitForShelfPreview(QStringLiteral("QOPreviewEmptyView")));
    EXPECT_TRUE(s.alive());
}

TEST_F(PreviewPane, AFileSelectedInTheColumnViewGetsItsPreviewColumn)
{
    ASSERT_TRUE(launchOnSandbox());
    ASSERT_TRUE(s.key(QStringLiteral("ctrl+3")));
    ASSERT_TRUE(waitFor([&] { return s.currentView() == QStringLiteral("column view"); })) << s.report();
    EXPECT_TRUE(columnPreviews().isEmpty());
    ASSERT_TRUE(s.setSelection({text}));
    QJsonArray shown;
    EXPECT_TRUE(waitFor([&] {
        shown = columnPreviews();
        return shown.size() == 1 && shown.at(0).toObject().value(QStringLiteral("text")).toString() == QStringLiteral("alpha text\n");
    })) << QJsonDocument(shown).toJson().toStdString() << s.report();
    const QRect column = MenuCrawler::rect(shown.at(0).toObject().value(QStringLiteral("rect")));
    EXPECT_GT(column.width(), 50);
    EXPECT_GT(column.height(), 50);
    EXPECT_TRUE(s.alive());
}
