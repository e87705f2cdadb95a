#include "ZKBrowserViewButton.h"

#include "BrowserViewProtocol.h"
#include "ZKLocalizedString.h"

#include <QIcon>
#include <QPainter>

namespace {
// Without a theme icon: a drawn pictogram of the style (a grid, rows, columns) on a clear ground,
// so the control's template drawing keeps its shape.
QImage drawnImage(int style)
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QColor ink(40, 40, 40);
    switch (style) {
    case 0:   // icons: four squares
        for (int x : {2, 9})
            for (int y : {2, 9})
                p.fillRect(x, y, 5, 5, ink);
        break;
    case 1:   // list: a bullet and a line per row
        for (int y : {2, 7, 12}) {
            p.fillRect(1, y, 2, 2, ink);
            p.fillRect(5, y, 10, 2, ink);
        }
        break;
    default:  // columns: three framed columns
        p.setPen(QPen(ink, 1));
        p.drawRect(1, 2, 13, 11);
        p.drawLine(5, 2, 5, 13);
        p.drawLine(10, 2, 10, 13);
        break;
    }
    return image;
}

QImage segmentImage(const QString &themeName, int style)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName).pixmap(16, 16).toImage();
    return drawnImage(style);
}
}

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
    for (int i = 0; i < 3; ++i) {
        setImage(segmentImage(QLatin1String(segments[i].theme), i), i);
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
    default: return;
    }
    setSelected(true, segment);
}
