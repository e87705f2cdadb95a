// The main menu's label picker over the front browser's selection, with the real command handler
// and real files: disabled without a browser that answers or over an empty selection, showing
// the labels the selection has when the menu opens, and a colour switched on changing the labels
// of the selected items.

#include "QOTagColorViewController.h"
#include "StandInSelectionBrowser.h"
#include "TestDir.h"
#include "ZKFileMetadata.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKSharedActionDelegate.h"
#include "ZKSharedActionHandler.h"
#include "ZKTagsViewMenuItem.h"

#include <QAction>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

namespace {

class TagsMenuBrowser : public StandInSelectionBrowser {
public:
    TagsMenuBrowser() : StandInSelectionBrowser(QStringLiteral("TagsViewMenuItemTest")) {}
};

// A browser window: its document answers the forwarded commands through the shared handler.
struct TagsMenuWindow {
    QMainWindow widget;
    TagsMenuBrowser browser;
    ZKResponder document;
    ZKSharedActionHandler handler{&browser};
    TagsMenuWindow()
    {
        handler.registerForwardedActions(document);
        ZKResponderChain::setWindowDocument(&widget, &document);
        widget.resize(300, 200);
    }
    ~TagsMenuWindow() { ZKResponderChain::setWindowDocument(&widget, nullptr); }
};

QList<int> labelsOf(const QStringList &names)
{
    QList<int> out;
    for (const QString &name : names)
        out << QOTags::labelNames().indexOf(name) + 1;
    std::sort(out.begin(), out.end());
    return out;
}

QList<int> sortedLabels(QList<int> l)
{
    std::sort(l.begin(), l.end());
    return l;
}

QStringList sortedTags(QStringList l)
{
    std::sort(l.begin(), l.end());
    return l;
}

} // namespace

TEST(TagsViewMenuItem, ShowsTheFrontSelectionsLabelsAndChangesThem)
{
    TestDir t;
    const QString a = t.file("a.txt", "a"), b = t.file("b.txt", "b"), c = t.file("c.txt", "c");
    const QString red = QOTags::labelNames().at(5), green = QOTags::labelNames().at(1);
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(a), {red, QStringLiteral("keep")}));
    ASSERT_TRUE(QOTags::setTags(QFile::encodeName(b), {red, green}));

    TagsMenuWindow window;
    window.browser.folder = ZKFileDesc::descNoResolve(t.path());
    QMenu menu;
    QAction *tags = menu.addAction(QStringLiteral("Tags and Rating…"));
    menu.addAction(QStringLiteral("after"));
    ZKTagsViewMenuItem *item = ZKTagsViewMenuItem::install(tags, [&] { return ZKSelectionHandOver::of(window.browser.selection); });
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(ZKTagsViewMenuItem::install(tags, {}), item);   // once
    ASSERT_EQ(menu.actions().size(), 3);
    EXPECT_EQ(menu.actions().at(1), item);
    EXPECT_TRUE(item->text().isEmpty());
    EXPECT_EQ(ZKMenuItemAction(item), QStringLiteral("tagsViewAction:"));

    // No front window, then a front window with nothing selected: disabled.
    window.browser.selection = {ZKFileDesc::descNoResolve(a)};
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    window.widget.show();
    window.widget.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.widget));
    window.browser.selection.clear();
    Q_EMIT menu.aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    ASSERT_NE(item->picker(), nullptr);
    EXPECT_FALSE(item->picker()->isEnabled());

    // Opened over a selection: the labels the items have in common, read when the menu opens.
    struct Case {
        const char *what;
        QStringList selected;
        QList<int> shown;
    };
    const Case cases[] = {
        {"one item", {a}, labelsOf({red})},
        {"two items: their common labels", {a, b}, labelsOf({red})},
        {"an item without labels", {c}, {}},
        {"the other item alone", {b}, labelsOf({red, green})},
    };
    QPointer<QOTagColorViewController> before;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        window.browser.selection.clear();
        for (const QString &path : k.selected)
            window.browser.selection << ZKFileDesc::descNoResolve(path);
        Q_EMIT menu.aboutToShow();
        EXPECT_TRUE(item->isEnabled());
        QOTagColorViewController *picker = item->picker();
        ASSERT_NE(picker, nullptr);
        EXPECT_NE(picker, before.data());
        EXPECT_TRUE(picker->isEnabled());
        if (!k.shown.isEmpty())
            EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->labels().isEmpty(); }, 10000));
        QTest::qWait(20);
        EXPECT_EQ(sortedLabels(picker->labels()), k.shown);
        // One picker shown at a time.
        EXPECT_EQ(item->defaultWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size(), 1);
        before = picker;
    }

    // Green switched on over a and b: both gain it, each keeps its other tags.
    window.browser.selection = {ZKFileDesc::descNoResolve(a), ZKFileDesc::descNoResolve(b)};
    Q_EMIT menu.aboutToShow();
    QOTagColorViewController *picker = item->picker();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->labels().isEmpty(); }, 10000));
    bool written = false;
    const ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(
        QStringLiteral("TagsViewMenuItemTest"), nullptr, [&](const ZKNotification &) { written = true; });
    picker->clickLabel(labelsOf({green}).first());
    ASSERT_TRUE(QTest::qWaitFor([&] { return written; }, 30000));
    EXPECT_EQ(sortedTags(QOTags::tags(QFile::encodeName(a))), sortedTags({red, green, QStringLiteral("keep")}));
    EXPECT_EQ(sortedTags(QOTags::tags(QFile::encodeName(b))), sortedTags({red, green}));
    EXPECT_TRUE(QOTags::tags(QFile::encodeName(c)).isEmpty());
}
