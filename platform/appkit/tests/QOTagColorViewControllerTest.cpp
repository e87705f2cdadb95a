// The label picker: what a click does in each mode, what labelsChanged/labelsEdited carry, the
// disabled switches, and a real click on a swatch inside an open menu.

#include "QOTagColorViewController.h"
#include "ZKLabelColorMgr.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QWidgetAction>
#include <gtest/gtest.h>

TEST(QOTagColorViewController, ClicksInEachMode)
{
    struct Case {
        int mode;
        QList<int> start;
        QList<int> clicks;
        QList<int> expected;
        int edits;   // labelsEdited signals
    };
    const QList<int> order = ZKLabelColorMgr::sharedInstance()->labelOrder();
    const int first = order.at(0), second = order.at(1), last = order.at(6);
    const QList<Case> cases = {
        {QOTagColorViewController::kMenuMode, {}, {first}, {first}, 1},
        {QOTagColorViewController::kMenuMode, {first}, {first}, {}, 1},
        // toggled on in any order, kept in label order
        {QOTagColorViewController::kMenuMode, {}, {last, first}, {first, last}, 2},
        {QOTagColorViewController::kSelectionMode, {second}, {first, second}, {first}, 2},
        // one colour: a click replaces, clicking the same again changes nothing
        {QOTagColorViewController::kColorMode, {first}, {second, second}, {second}, 1},
        // numbers outside 1–7 are no labels
        {QOTagColorViewController::kMenuMode, {}, {0, 8, -1}, {}, 0},
    };
    for (const Case &c : cases) {
        QOTagColorViewController picker(c.mode);
        picker.setLabels(c.start);
        QSignalSpy edits(&picker, &QOTagColorViewController::labelsEdited);
        for (int label : c.clicks)
            picker.clickLabel(label);
        EXPECT_EQ(picker.labels(), c.expected) << "mode " << c.mode;
        EXPECT_EQ(edits.count(), c.edits) << "mode " << c.mode;
    }
}

TEST(QOTagColorViewController, ChangesCarryNewAndOldListsAndSwitchesStopClicks)
{
    const QList<int> order = ZKLabelColorMgr::sharedInstance()->labelOrder();
    QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
    QSignalSpy changes(&picker, &QOTagColorViewController::labelsChanged);
    picker.setLabels({order.at(2), order.at(2), 99, order.at(0)});
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).value<QList<int>>(), (QList<int>{order.at(0), order.at(2)}));
    EXPECT_TRUE(changes.at(0).at(1).value<QList<int>>().isEmpty());
    picker.setLabels({order.at(2), order.at(0)});   // the same set: no change
    EXPECT_EQ(changes.count(), 1);

    picker.setEnabled(false);
    picker.clickLabel(order.at(4));
    picker.setEnabled(true);
    picker.setEnabled2(false);
    picker.clickLabel(order.at(4));
    EXPECT_EQ(changes.count(), 1);
    picker.setEnabled2(true);
    picker.clickLabel(order.at(4));
    ASSERT_EQ(changes.count(), 2);
    const QList<int> now = changes.at(1).at(0).value<QList<int>>(), before = changes.at(1).at(1).value<QList<int>>();
    EXPECT_EQ(QOTagColorViewController::addedLabels(before, now), QList<int>{order.at(4)});
    EXPECT_TRUE(QOTagColorViewController::addedLabels(now, before).isEmpty());
}

TEST(QOTagColorViewController, ClickOnASwatchInAMenu)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Open"));
    QOTagColorViewController picker(QOTagColorViewController::kMenuMode);
    QWidgetAction *item = picker.makeMenuAction(&menu);
    menu.addAction(item);
    QSignalSpy edits(&picker, &QOTagColorViewController::labelsEdited);
    menu.popup(QPoint(50, 50));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    QWidget *view = picker.view();
    ASSERT_TRUE(view->isVisible());
    // The first swatch sits at the left of the row, vertically centred.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(6 + 20 + 8, view->height() / 2));
    ASSERT_EQ(edits.count(), 1);
    EXPECT_EQ(picker.labels(), QList<int>{ZKLabelColorMgr::sharedInstance()->labelOrder().at(0)});
    menu.close();
}
