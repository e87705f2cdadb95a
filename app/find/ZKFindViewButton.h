#pragma once
// The find window's "as Icons" / "as List" control: two segments tagged with the results' view
// types (ZKFindResultsView::kIconViewType, kListViewType), the icons' first and selected at
// first, with the theme's "view-list-icons" and "view-list-details" images. A click sends
// "findWindowViewTypeAction:" up the responder chain; the window switches its results to the tag
// of the selected segment.
// Main thread only.

#include "ZKSegmentedControl.h"

class ZKFindViewButton : public ZKSegmentedControl {
    Q_OBJECT
public:
    static constexpr double kSegmentWidth = ZKSegmentedCell::segmentedCellSegmentWidth()
                                            - ZKSegmentedCell::segmentWidthAdjustment();
    static inline const QString kAction = QStringLiteral("findWindowViewTypeAction:");

    explicit ZKFindViewButton(QWidget *parent = nullptr);

    // The view type of a segment (0 for none), and the segment of a view type (-1 for none).
    static int tagForSegment(int segment);
    static int segmentForTag(int tag);
    // The view type of the selected segment.
    int selectedTag() const { return tagForSegment(selectedSegment()); }
    void selectTag(int tag);
};
