#include "ZKBrowserViewButton.h"

#include "ZKLocalizedString.h"
#include "ZKToolbarImageCache.h"

#include <QIcon>

namespace {
QImage segmentImage(const QString &themeName, const QString &standIn)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName).pixmap(16, 16).toImage();
    return ZKToolbarImageCache::standInImage(standIn, 16);
}
}

ZKBrowserViewButton::ZKBrowserViewButton(QWidget *parent) : ZKSegmentedControl(parent)
{
    setSegmentCount(3);
    setTrackingMode(TrackingMode::SelectOne);
    const double width = ZKSegmentedCell::segmentedCellSegmentWidth() - ZKSegmentedCell::segmentWidthAdjustment();
    const struct { const char *theme, *standIn, *tip; } segments[] = {
        {"view-list-icons", "Icons", "as Icons"},
        {"view-list-details", "List", "as List"},
        {"view-list-tree", "Columns", "as Columns"},
    };
    for (int i = 0; i < 3; ++i) {
        setImage(segmentImage(QLatin1String(segments[i].theme), QLatin1String(segments[i].standIn)), i);
        setToolTip(ZKLocalizedString(QLatin1String(segments[i].tip), QStringLiteral("menuBar")), i);
        setWidth(width, i);
    }
    setAction(QStringLiteral("changeViewStyle:"));
}

int ZKBrowserViewButton::state() const
{
    switch (selectedSegment()) {
    case 0: return 2;
    case 1: return 1;
    case 2: return 4;
    default: return 0;
    }
}

void ZKBrowserViewButton::setState(int viewStyle)
{
    int segment = -1;
    switch (viewStyle) {
    case 1: segment = 1; break;
    case 2: segment = 0; break;
    case 4: segment = 2; break;
    default: return;
    }
    setSelected(true, segment);
}
