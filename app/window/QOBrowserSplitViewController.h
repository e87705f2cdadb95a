#pragma once
// The two-pane split of a browser window. Its divider never hides, so a pane dragged shut can be
// dragged open again: while the user drags the divider of a collapsed pane more than that pane's
// minimum thickness plus 5 pixels away from its edge, the pane opens and follows the pointer.
// With snapsDividerToCenter, a two-pane split wider (or taller) than 100 pixels pulls a dragged
// divider to its centre when it comes within 20 pixels of it. Main thread only.

#include "QOSplitViewController.h"

class QOBrowserSplitViewController : public QOSplitViewController {
    Q_OBJECT
public:
    static constexpr double kSnapDistance = 20;        // to either side of the centre
    static constexpr double kSnapMinimumExtent = 100;  // smaller splits never snap
    static constexpr double kReopenSlack = 5;          // beyond the minimum thickness

    explicit QOBrowserSplitViewController(QObject *parent = nullptr);

    bool snapsDividerToCenter() const { return m_snapsDividerToCenter; }
    void setSnapsDividerToCenter(bool snaps) { m_snapsDividerToCenter = snaps; }

    double constrainSplitPosition(QOSplitView *splitView, double proposed, int dividerIndex) override;
    bool shouldHideDividerAtIndex(QOSplitView *splitView, int dividerIndex) override { return false; }

private:
    void subviewsResized(const QOSplitViewResize &report);

    bool m_snapsDividerToCenter = false;
};
