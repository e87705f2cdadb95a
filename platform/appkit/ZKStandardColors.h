#pragma once
// The system's standard colours, read from the widget's palette so that they follow the desktop's
// theme and its dark or light appearance.
//
// - Selection: a control that is the focus in the active window shows its selection in the
//   palette's active Highlight / HighlightedText; otherwise (with requireFirstResponder, when it
//   does not have the focus; or when its window is not active) in the inactive ones.
// - Dimmed text: a disabled control's text is the Disabled group's, unless ignoreDimmed.
// - Backgrounds: Base and AlternateBase of the control's palette.
// - Dark appearance: the window colour is darker than mid-grey.
// Main thread.

#include <QColor>
#include <QPalette>

class QWidget;

class ZKStandardColors {
public:
    static QColor highlightColorForControl(const QWidget *control, bool requireFirstResponder);
    static QColor textColorForControl(const QWidget *control, bool requireFirstResponder, bool ignoreDimmed = false);
    static QColor controlBackgroundColor(const QWidget *control);
    static QColor alternatingRowColor(const QWidget *control);
    static bool isDarkAppearance(const QPalette &palette);
    static bool isDarkAppearance(const QWidget *control);

    // The palette group the selection of `control` is drawn in (see above).
    static QPalette::ColorGroup selectionColorGroup(const QWidget *control, bool requireFirstResponder);
};
