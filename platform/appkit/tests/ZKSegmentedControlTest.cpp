// The segmented control: segment geometry from the cell sizes, clicks under both tracking modes,
// the action sent up the responder chain, and segments that never answer the keyboard.

#include "ZKResponder.h"
#include "ZKSegmentedControl.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Being both the parent widget and a responder, it can receive the actions its control sends up
// the chain.
struct Window : QWidget, ZKResponder {
    ZKSegmentedControl *control = new ZKSegmentedControl(this);
    QList<int> performed;   // segment selected-states seen by the action, as bit masks

    Window()
    {
        control->setSegmentCount(3);
        for (int i = 0; i < 3; ++i)
            control->setWidth(24, i);
        // Sized only after the segments have their widths, because sizeHint depends on them: three
        // times 24 + 4 gives 84 pixels, which fits the 200-pixel window.
        control->resize(control->sizeHint());
        resize(200, 60);
        show();
        QApplication::setActiveWindow(this);
        // EXPECT and not ASSERT: a fatal gtest assertion returns from the function, which does not
        // compile in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(this));
    }
    void click(int segment) { QTest::mouseClick(control, Qt::LeftButton, {}, control->segmentRect(segment).center()); }
    QList<bool> states() const { return {control->isSelected(0), control->isSelected(1), control->isSelected(2)}; }
};

} // namespace

TEST(ZKSegmentedControl, SegmentsTakeTheirWidthPlusTheCellAdjustment)
{
    EXPECT_EQ(ZKSegmentedCell::segmentedCellSegmentWidth(), 28);
    EXPECT_EQ(ZKSegmentedCell::segmentWidthAdjustment(), 4);
    EXPECT_EQ(ZKSegmentedCell::segmentedCellButtonHeight(), 25);

    ZKSegmentedControl control;
    control.setSegmentCount(3);
    control.setWidth(24, 0);
    control.setWidth(40, 1);
    control.setWidth(24, 2);
    control.resize(control.sizeHint());
    // Each width gains the 4-pixel adjustment, so 24 becomes 28 and 40 becomes 44, for a total of
    // 100.
    EXPECT_EQ(control.sizeHint(), QSize(28 + 44 + 28, 25));
    EXPECT_EQ(control.segmentRect(0), QRect(0, 0, 28, 25));
    EXPECT_EQ(control.segmentRect(1), QRect(28, 0, 44, 25));
    EXPECT_EQ(control.segmentRect(2), QRect(72, 0, 28, 25));
    // Segment 1 starts at 28 and is 44 wide, so 71 is its last pixel and 72 belongs to segment 2.
    // The segments end at 99, so 100 hits none.
    EXPECT_EQ(control.segmentAt({71, 10}), 1);
    EXPECT_EQ(control.segmentAt({72, 10}), 2);
    EXPECT_EQ(control.segmentAt({100, 10}), -1);
    // Valid indexes are 0 to 2; one past the end gives a null rectangle.
    EXPECT_TRUE(control.segmentRect(3).isNull());
}

TEST(ZKSegmentedControl, ClicksSelectUnderEitherTrackingMode)
{
    Window w;
    QSignalSpy activated(w.control, &ZKSegmentedControl::activated);

    // Select any: each segment goes on and off by itself.
    w.control->setTrackingMode(ZKSegmentedControl::TrackingMode::SelectAny);
    w.click(0);
    w.click(2);
    EXPECT_EQ(w.states(), (QList<bool>{true, false, true}));
    w.click(0);
    EXPECT_EQ(w.states(), (QList<bool>{false, false, true}));
    // Segment 0 was clicked last but is now off, so the answer is the segment still selected.
    EXPECT_EQ(w.control->selectedSegment(), 2);
    ASSERT_EQ(activated.count(), 3);
    // The signal carries the index of the clicked segment, also when the click turned it off.
    EXPECT_EQ(activated.at(2).at(0).toInt(), 0);

    // Select one: a click takes the selection from the others; clicking it again keeps it.
    w.control->setTrackingMode(ZKSegmentedControl::TrackingMode::SelectOne);
    // Segment 2 is still on from the other mode, so this click must also clear it.
    w.click(1);
    EXPECT_EQ(w.states(), (QList<bool>{false, true, false}));
    w.click(1);
    EXPECT_EQ(w.states(), (QList<bool>{false, true, false}));
    EXPECT_EQ(w.control->selectedSegment(), 1);

    // A press that is released over another segment selects nothing.
    QTest::mousePress(w.control, Qt::LeftButton, {}, w.control->segmentRect(0).center());
    QTest::mouseRelease(w.control, Qt::LeftButton, {}, w.control->segmentRect(2).center());
    EXPECT_EQ(w.states(), (QList<bool>{false, true, false}));
    // Three clicks under SelectAny and two under SelectOne. The repeated click on segment 1 counts
    // although it changed no state, and the press released elsewhere adds nothing.
    EXPECT_EQ(activated.count(), 5);
}

TEST(ZKSegmentedControl, AClickSendsItsActionUpTheResponderChain)
{
    Window w;
    w.control->setTrackingMode(ZKSegmentedControl::TrackingMode::SelectAny);
    w.registerAction(QStringLiteral("toggleShelf:"), [&](QObject *sender) {
        auto *control = qobject_cast<ZKSegmentedControl *>(sender);
        // ASSERT leaves only this lambda; with a wrong sender performed stays empty and the
        // comparison at the end fails too.
        ASSERT_EQ(control, w.control);
        // One bit per segment: 1, 2 and 4 for segments 0, 1 and 2.
        w.performed << (control->isSelected(0) ? 1 : 0) + (control->isSelected(1) ? 2 : 0) + (control->isSelected(2) ? 4 : 0);
    });
    // The click still selects segment 1. The next one, on segment 2, therefore reports 2 + 4 = 6,
    // and the last turns segment 1 off and reports 4.
    w.click(1);   // no action yet: nothing is sent
    w.control->setAction(QStringLiteral("toggleShelf:"));
    w.click(2);
    w.click(1);
    EXPECT_EQ(w.performed, (QList<int>{2 | 4, 4}));   // the action reads the states after the click
}

TEST(ZKSegmentedControl, SegmentsNeverAnswerTheKeyboard)
{
    Window w;
    w.control->setTrackingMode(ZKSegmentedControl::TrackingMode::SelectAny);
    // In Qt button texts an ampersand marks a mnemonic, so these labels would normally answer
    // Alt+L, Alt+R and Alt+O, the first three keys below.
    w.control->setLabel(QStringLiteral("&Left"), 0);
    w.control->setLabel(QStringLiteral("&Right"), 1);
    w.control->setLabel(QStringLiteral("B&ottom"), 2);
    QSignalSpy activated(w.control, &ZKSegmentedControl::activated);

    const QList<QPair<int, Qt::KeyboardModifiers>> keys = {
        {Qt::Key_L, Qt::AltModifier}, {Qt::Key_R, Qt::AltModifier}, {Qt::Key_O, Qt::AltModifier},
        {Qt::Key_L, Qt::NoModifier},  {Qt::Key_Space, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}};
    // Each key goes to the window and also straight to the control, which without focus would not
    // otherwise be handed it.
    for (const auto &[key, mods] : keys) {
        QTest::keyClick(&w, Qt::Key(key), mods);
        QTest::keyClick(w.control, Qt::Key(key), mods);
    }
    EXPECT_EQ(activated.count(), 0);
    EXPECT_EQ(w.states(), (QList<bool>{false, false, false}));
    EXPECT_EQ(w.control->focusPolicy(), Qt::NoFocus);
}
