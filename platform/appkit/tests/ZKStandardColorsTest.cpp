// Standard colours from the palette, and the whole-view drop indicator.

#include "ZKDragDropIndicatorClient.h"
#include "ZKStandardColors.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

TEST(ZKStandardColors, SelectionColoursFollowFocusAndActivity)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *control = new QLineEdit(&window);
    auto *other = new QLineEdit(&window);
    layout->addWidget(control);
    layout->addWidget(other);
    QPalette pal = window.palette();
    // Each group and role gets its own colour, so a lookup in the wrong group shows up as a wrong
    // colour.
    pal.setColor(QPalette::Active, QPalette::Highlight, Qt::red);
    pal.setColor(QPalette::Inactive, QPalette::Highlight, Qt::blue);
    pal.setColor(QPalette::Active, QPalette::HighlightedText, Qt::white);
    pal.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::gray);
    pal.setColor(QPalette::Disabled, QPalette::HighlightedText, Qt::darkGray);
    // Without a group, setColor fills Active, Inactive and Disabled alike.
    pal.setColor(QPalette::Base, Qt::yellow);
    pal.setColor(QPalette::AlternateBase, Qt::cyan);
    // The line edits have no palette of their own and inherit this one from the window.
    window.setPalette(pal);
    window.show();
    QApplication::setActiveWindow(&window);
    // Focus and the Active colours both depend on the window being active, so nothing below would
    // mean much without it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    control->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return bool(control->hasFocus()); }, 5000));

    EXPECT_EQ(ZKStandardColors::highlightColorForControl(control, true), QColor(Qt::red));
    EXPECT_EQ(ZKStandardColors::textColorForControl(control, true), QColor(Qt::white));
    // With true the focus counts: other lacks it and gets the Inactive colour, although its window
    // is active.
    EXPECT_EQ(ZKStandardColors::highlightColorForControl(other, true), QColor(Qt::blue));
    EXPECT_EQ(ZKStandardColors::textColorForControl(other, true), QColor(Qt::gray));
    // With false the focus is left out, and the active window alone gives red.
    EXPECT_EQ(ZKStandardColors::highlightColorForControl(other, false), QColor(Qt::red));

    other->setEnabled(false);
    EXPECT_EQ(ZKStandardColors::textColorForControl(other, false), QColor(Qt::darkGray));
    // The third argument overrides the disabled state, so the text is white again and not dark
    // grey.
    EXPECT_EQ(ZKStandardColors::textColorForControl(other, false, true), QColor(Qt::white));

    EXPECT_EQ(ZKStandardColors::controlBackgroundColor(control), QColor(Qt::yellow));
    EXPECT_EQ(ZKStandardColors::alternatingRowColor(control), QColor(Qt::cyan));

    QPalette dark;
    // Only the Window colour differs between the two checks, so it alone decides the answer.
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    EXPECT_TRUE(ZKStandardColors::isDarkAppearance(dark));
    dark.setColor(QPalette::Window, QColor(235, 235, 235));
    EXPECT_FALSE(ZKStandardColors::isDarkAppearance(dark));
}

namespace {
// Keeps its rectangle in view coordinates and hands it out in global ones, as the client places
// the frame in the window.
struct IndicatorView : QWidget, ZKDragDropIndicatorClientDelegate {
    QRect local{20, 30, 100, 80};
    QRect dragDropIndicatorRect() const override { return QRect(mapToGlobal(local.topLeft()), local.size()); }
    // The qualified name matters: a plain window() would call this override again without end.
    QWidget *window() const override { return QWidget::window(); }
};
}  // namespace

TEST(ZKDragDropIndicatorClient, FramesTheDelegatesRectangleWhileOn)
{
    QWidget window;
    window.resize(400, 300);
    auto *view = new IndicatorView;
    // From here the window owns the view and deletes it.
    view->setParent(&window);
    view->setGeometry(10, 10, 300, 200);
    window.show();
    auto client = ZKDragDropIndicatorClient::clientWithDelegate(view);
    EXPECT_FALSE(client->drawDragDropIndicator());
    // The indicator widget is not created until drawing is first turned on.
    EXPECT_EQ(client->indicatorWidget(), nullptr);

    client->setDrawDragDropIndicator(true);
    ASSERT_TRUE(client->indicatorWidget());
    EXPECT_TRUE(client->indicatorWidget()->isVisible());
    // The view sits at (10, 10) and local starts at (20, 30), which gives (30, 40).
    EXPECT_EQ(client->indicatorWidget()->geometry(), QRect(30, 40, 100, 80));   // in the window
    // The frame lies over the view, so mouse events must pass through it.
    EXPECT_TRUE(client->indicatorWidget()->testAttribute(Qt::WA_TransparentForMouseEvents));

    view->local = QRect(0, 0, 50, 50);   // the view scrolled or shrank
    client->update();
    EXPECT_EQ(client->indicatorWidget()->geometry(), QRect(10, 10, 50, 50));

    client->setDrawDragDropIndicator(false);
    // Turning it off hides the widget but keeps it, so the pointer is still valid here.
    EXPECT_FALSE(client->indicatorWidget()->isVisible());

    client->setDrawDragDropIndicator(true);
    // Cleared while drawing is on, to check that this also resets the flag and hides the frame.
    client->clearDelegate();
    EXPECT_FALSE(client->drawDragDropIndicator());
    EXPECT_FALSE(client->indicatorWidget()->isVisible());
    client->setDrawDragDropIndicator(true);   // without a delegate there is nothing to frame
    EXPECT_FALSE(client->drawDragDropIndicator());
}
