#pragma once
// The toolbar's view-style control: three segments, icons, list and columns (84 x 25). state()
// is the style shown (1 list, 2 icons, 4 columns, 0 none); setState selects a style's segment and
// ignores any other value. A click sends "changeViewStyle:" up the responder chain.

#include "ZKSegmentedControl.h"

class ZKBrowserViewButton : public ZKSegmentedControl {
    Q_OBJECT
public:
    explicit ZKBrowserViewButton(QWidget *parent = nullptr);
    int state() const;
    void setState(int viewStyle);
};
