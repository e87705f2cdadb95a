/*
 * A two-segment switch between icons and list, whose segments are numbered from 0 while the tags
 * are the results area's view types. The two static functions translate between them, and
 * tagForSegment alone holds the mapping.
 */
#include "ZKFindViewButton.h"

#include "ZKFindResultsView.h"
#include "ZKLocalizedString.h"

ZKFindViewButton::ZKFindViewButton(QWidget *parent) : ZKSegmentedControl(parent)
{
    setObjectName(QStringLiteral("findViewButton"));
    setSegmentCount(2);
    setAction(kAction);
    setImage(viewStyleImage(QStringLiteral("view-list-icons"), ViewPictogram::Icons), 0);
    setImage(viewStyleImage(QStringLiteral("view-list-details"), ViewPictogram::List), 1);
    const QString table = QStringLiteral("menuBar");
    setToolTip(ZKLocalizedString(QStringLiteral("as Icons"), table), 0);
    setToolTip(ZKLocalizedString(QStringLiteral("as List"), table), 1);
    for (int i = 0; i < 2; ++i)
        setWidth(kSegmentWidth, i);
    // Only a starting state; selectTag brings the button in line with the form shown.
    setSelected(true, 0);
}

int ZKFindViewButton::tagForSegment(int segment)
{
    switch (segment) {
    case 0:
        return ZKFindResultsView::kIconViewType;
    case 1:
        return ZKFindResultsView::kListViewType;
    default:
        return 0;
    }
}

int ZKFindViewButton::segmentForTag(int tag)
{
    // Searches through tagForSegment: tag 2 gives segment 1, while 0 matches neither and gives -1,
    // which leaves selectTag without effect.
    for (int segment = 0; segment < 2; ++segment)
        if (tagForSegment(segment) == tag)
            return segment;
    return -1;
}

void ZKFindViewButton::selectTag(int tag)
{
    if (const int segment = segmentForTag(tag); segment >= 0)
        setSelected(true, segment);
}
