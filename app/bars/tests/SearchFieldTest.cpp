// The browser search field: sending at every keystroke in the filter modes and on Return
// otherwise, Tab, recents, the modes of two windows, and following the window's browser.

#include "ZKBrowserSearchField.h"
#include "ZKBrowserToolbarItemCache.h"
#include "ZKResponder.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKUserDefaults.h"

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Records what the field sends: the mode and the text at each "searchText:".
struct SearchRecorder : ZKResponder {
    QList<std::pair<int, QString>> sent;
    SearchRecorder()
    {
        registerAction(QStringLiteral("searchText:"), [this](QObject *sender) {
            auto *field = qobject_cast<QLineEdit *>(sender);
            sent.append({field->property(kZKSearchModeProperty).toInt(), field->text()});
        });
    }
};

struct SearchField : ::testing::Test {
    SearchRecorder recorder;
    void SetUp() override
    {
        ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKBrowserSearchFieldModeKey);
        ZKResponderChain::setApplicationDelegate(&recorder);
    }
    void TearDown() override { ZKResponderChain::setApplicationDelegate(nullptr); }
};
} // namespace

TEST_F(SearchField, FiltersAtEveryKeystrokeSearchesOnReturn)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new ZKBrowserSearchField;
    auto *after = new QLineEdit;
    layout->addWidget(field);
    layout->addWidget(after);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    EXPECT_EQ(field->mode(), 54);
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Filter by Name"));

    QTest::keyClicks(field, QStringLiteral("ab"));
    ASSERT_EQ(recorder.sent.size(), 2);
    EXPECT_EQ(recorder.sent.last(), std::make_pair(54, QStringLiteral("ab")));

    // Another mode: the old filter is cleared, then the same text is sent in the new mode.
    recorder.sent.clear();
    field->searchFieldMenuItemAction(56);
    EXPECT_EQ(recorder.sent, (QList<std::pair<int, QString>>{{54, QString()}, {56, QStringLiteral("ab")}}));
    // The item of the current mode, and the system's search window (not offered), do nothing.
    recorder.sent.clear();
    field->searchFieldMenuItemAction(56);
    field->searchFieldMenuItemAction(100);
    EXPECT_TRUE(recorder.sent.isEmpty());
    EXPECT_EQ(field->mode(), 56);
    // A search mode takes the filter away and searches for the text at once.
    for (int mode : {50, 1}) {
        recorder.sent.clear();
        const int was = field->mode();
        field->searchFieldMenuItemAction(mode);
        EXPECT_EQ(recorder.sent, (QList<std::pair<int, QString>>{{was, QString()}, {mode, QStringLiteral("ab")}})) << mode;
        EXPECT_EQ(field->mode(), mode);
    }

    // A search mode sends only on Return, and keeps the search as a recent.
    field->setMode(50);
    field->clear();
    recorder.sent.clear();
    QTest::keyClicks(field, QStringLiteral("report"));
    EXPECT_TRUE(recorder.sent.isEmpty());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(recorder.sent, (QList<std::pair<int, QString>>{{50, QStringLiteral("report")}}));
    EXPECT_EQ(field->recentSearches(), QStringList{QStringLiteral("report")});
    field->clearRecents();
    EXPECT_TRUE(field->recentSearches().isEmpty());

    // Tab moves the focus on; Shift+Tab comes back.
    QTest::keyClick(field, Qt::Key_Tab);
    EXPECT_TRUE(after->hasFocus());
    QTest::keyClick(after, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(SearchField, TwoWindowsKeepTheirOwnModes)
{
    QWidget one, two;
    auto *first = new ZKBrowserSearchField(&one);
    auto *second = new ZKBrowserSearchField(&two);
    first->searchFieldMenuItemAction(55);
    EXPECT_EQ(first->mode(), 55);
    EXPECT_EQ(second->mode(), 54);
    // A field made afterwards starts in the last mode chosen.
    QWidget three;
    EXPECT_EQ((new ZKBrowserSearchField(&three))->mode(), 55);
    // A stored mode that cannot be used gives the default.
    ZKUserDefaults::standardUserDefaults().setInteger(kZKBrowserSearchFieldModeKey, 100);
    EXPECT_EQ(ZKBrowserSearchField::storedMode(), 54);

    // The window's browser has an extension filter: the field of that window shows it, the other
    // window's field is not touched.
    second->setText(QStringLiteral("keep"));
    ZKBrowserSearchField::notifySearchFieldToSync(56, QStringLiteral("zip"), &one);
    EXPECT_EQ(first->mode(), 56);
    EXPECT_EQ(first->text(), QStringLiteral("zip"));
    EXPECT_EQ(second->mode(), 54);
    EXPECT_EQ(second->text(), QStringLiteral("keep"));
    // A browser without a filter clears the text of a filter mode and keeps this field's own
    // filter mode, whatever another window chose meanwhile.
    first->setMode(55);
    second->searchFieldMenuItemAction(56);
    EXPECT_EQ(ZKBrowserSearchField::storedMode(), 56);
    ZKBrowserSearchField::notifySearchFieldToSync(0, QString(), &one);
    EXPECT_EQ(first->mode(), 55);
    EXPECT_TRUE(first->text().isEmpty());
    // A search typed in a search mode stays.
    first->setMode(50);
    first->setText(QStringLiteral("query"));
    ZKBrowserSearchField::notifySearchFieldToSync(0, QString(), &one);
    EXPECT_EQ(first->mode(), 50);
    EXPECT_EQ(first->text(), QStringLiteral("query"));
}

TEST_F(SearchField, TheToolbarItemMakesAFieldPerCopy)
{
    ZKBrowserSearchField::addSearchTextField();
    ZKBrowserToolbarItemCache &cache = ZKBrowserToolbarItemCache::sharedInstance();
    EXPECT_TRUE(cache.allKeys().contains(ZKSearchToolbarItemIdentifier));
    std::unique_ptr<ZKToolbarItem> a(cache.itemForIdentifier(ZKSearchToolbarItemIdentifier, nullptr, nullptr));
    std::unique_ptr<ZKToolbarItem> b(cache.itemForIdentifier(ZKSearchToolbarItemIdentifier, nullptr, nullptr));
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(qobject_cast<ZKBrowserSearchField *>(a->view()));
    EXPECT_NE(a->view(), b->view());
}
