#pragma once
// The toolbar's back and forward control: two segments (24 wide, 25 high) with the theme's
// "go-previous" and "go-next" icons, tool tips "Back" and "Forward". A quick click on a segment
// sends "goBackForwardPath:" up the responder chain with the control as sender (selectedSegment()
// tells which); a press held kHoldMsec opens that segment's history menu instead, filled from
// "buildBackForwardMenu" of the window's document (see setMenuBuilder). Both segments start
// disabled; toolbar validation enables them. Main thread only.

#include "ZKSegmentedControl.h"

#include <functional>

class QMenu;
class QTimer;

class ZKBackForwardButton : public ZKSegmentedControl {
    Q_OBJECT
public:
    static constexpr int kHoldMsec = 200;
    static constexpr double kSegmentWidth = ZKSegmentedCell::segmentedCellSegmentWidth() - ZKSegmentedCell::segmentWidthAdjustment();

    explicit ZKBackForwardButton(QWidget *parent = nullptr);

    void setBackButtonEnabled(bool enabled) { setEnabled(enabled, 0); }
    void setForwardButtonEnabled(bool enabled) { setEnabled(enabled, 1); }
    // The segment of the click being sent (-1 otherwise).
    int clickedSegment() const { return m_clicked; }

    // What fills a segment's menu: called with true for back, false for forward; answers a new
    // menu (owned by the caller) or null. By default the window's document is asked through the
    // responder chain ("buildBackForwardMenu:").
    using MenuBuilder = std::function<QMenu *(QWidget *button, bool back)>;
    static void setMenuBuilder(MenuBuilder builder);
    // The menu shown on a press and hold, or null.
    QMenu *shownMenu() const { return m_menu; }
    // The press-and-hold timer (tests trigger it instead of waiting).
    QTimer *holdTimer() const { return m_holdTimer; }

Q_SIGNALS:
    void menuShown(QMenu *menu);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void openMenu();

    QTimer *m_holdTimer = nullptr;
    QMenu *m_menu = nullptr;
    int m_clicked = -1;
};
