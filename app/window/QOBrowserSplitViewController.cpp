#include "QOBrowserSplitViewController.h"

#include <cmath>

QOBrowserSplitViewController::QOBrowserSplitViewController(QObject *parent) : QOSplitViewController(parent)
{
    connect(splitView(), &QOSplitView::didResizeSubviews, this, &QOBrowserSplitViewController::subviewsResized);
}

double QOBrowserSplitViewController::constrainSplitPosition(QOSplitView *view, double proposed, int)
{
    if (!m_snapsDividerToCenter || view->items().size() != 2)
        return proposed;
    const double extent = view->isVertical() ? view->width() : view->height();
    if (extent <= kSnapMinimumExtent)
        return proposed;
    const double center = extent / 2 - view->dividerThickness() / 2.0;
    return std::fabs(proposed - center) < kSnapDistance ? center : proposed;
}

// Opens a collapsed pane whose divider the user drags away from its edge. The bounds are those of
// the two items beside the divider: the leading one from the items before, the trailing one from
// the split's extent less the items after.
void QOBrowserSplitViewController::subviewsResized(const QOSplitViewResize &report)
{
    QOSplitView *view = splitView();
    if (!view || !report.userResize || report.dividerIndex < 0)
        return;
    const auto items = view->items();
    const int d = report.dividerIndex;
    if (d + 1 >= items.size())
        return;
    const bool vertical = view->isVertical();
    auto extentOf = [vertical](const QOSplitViewItemPtr &item) {
        const QWidget *w = item->view();
        return w ? double(vertical ? w->width() : w->height()) : 0.0;
    };
    const double m = vertical ? view->currentEventLocation().x() : view->currentEventLocation().y();
    const double t = view->dividerThickness();
    double leading = 0;
    for (int i = 0; i < d; ++i)
        leading += extentOf(items.at(i)) + t;
    double trailing = vertical ? view->width() : view->height();
    for (int i = int(items.size()) - 1; i >= d + 2; --i)
        trailing -= extentOf(items.at(i)) + t;

    if (m > leading + items.at(d)->minimumThickness() + kReopenSlack && items.at(d)->isCollapsed())
        items.at(d)->setCollapsed(false);
    if (m < trailing - items.at(d + 1)->minimumThickness() - kReopenSlack && items.at(d + 1)->isCollapsed())
        items.at(d + 1)->setCollapsed(false);
}
