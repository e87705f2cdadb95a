#pragma once
// The Desktop sub-pane: the spacing of the desktop's icon grid ("desktopGridFraction", a share of
// the icon size). The desktop's other options are kept by the desktop itself (its options model)
// and changed from the desktop's View Options.

#include <QWidget>

class ZKDesktopPrefsView : public QWidget {
    Q_OBJECT
public:
    explicit ZKDesktopPrefsView(QWidget *parent = nullptr);
};
