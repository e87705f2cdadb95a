/*
 * Sets up the three segments and translates between segment index and view-style constant in both
 * directions, because the constants do not follow the order of the segments.
 */
#include "ZKBrowserViewButton.h"

#include "BrowserViewProtocol.h"
#include "ZKLocalizedString.h"

ZKBrowserViewButton::ZKBrowserViewButton(QWidget *parent) : ZKSegmentedControl(parent)
{
    setSegmentCount(3);
    setTrackingMode(TrackingMode::SelectOne);
    const double width = ZKSegmentedCell::segmentedCellSegmentWidth() - ZKSegmentedCell::segmentWidthAdjustment();
    const struct { const char *theme, *tip; } segments[] = {
        {"view-list-icons", "as Icons"},
        {"view-list-details", "as List"},
        {"view-list-tree", "as Columns"},
    };
    // The index serves as segment number and as ViewPictogram value, so the table, that
    // enumeration and both switches below must keep the same order.
    for (int i = 0; i < 3; ++i) {
        setImage(viewStyleImage(QLatin1String(segments[i].theme), ViewPictogram(i)), i);
        setToolTip(ZKLocalizedString(QLatin1String(segments[i].tip), QStringLiteral("menuBar")), i);
        setWidth(width, i);
    }
    setAction(QStringLiteral("changeViewStyle:"));
}

int ZKBrowserViewButton::state() const
{
    switch (selectedSegment()) {
    case 0: return ZKBrowserViewStyleIcon;
    case 1: return ZKBrowserViewStyleList;
    case 2: return ZKBrowserViewStyleColumn;
    default: return ZKBrowserViewStyleNone;
    }
}

void ZKBrowserViewButton::setState(int viewStyle)
{
    int segment = -1;
    switch (viewStyle) {
    case ZKBrowserViewStyleList: segment = 1; break;
    case ZKBrowserViewStyleIcon: segment = 0; break;
    case ZKBrowserViewStyleColumn: segment = 2; break;
    // Leaves at once, since segment is still -1 here and must not reach setSelected; the segment
    // chosen before stays selected.
    default: return;
    }
    setSelected(true, segment);
}
