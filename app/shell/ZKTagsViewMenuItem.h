#pragma once
// The main menu's label picker: an item without a title, right after "Tags and Rating…", whose
// action is tagsViewAction: and whose widget shows the colour swatches over the front browser's
// selection. Each time its menu opens, the item is validated through the active window's chain
// (disabled without a browser that answers or over an empty selection) and gets a new picker
// from the menu command manager, showing the labels the selection has now (read on a worker).
// A swatch switched on or off sends tagsViewAction: up the active window's chain with the picker
// as sender, which changes the selected items' labels, and closes the menu. Main thread only.

#include "QOTagColorViewController.h"
#include "ZKFileDesc.h"
#include "ZKSelectionHandOver.h"

#include <QPointer>
#include <QWidgetAction>
#include <functional>

class QMenu;

class ZKTagsViewMenuItem : public QWidgetAction {
    Q_OBJECT
public:
    // The items whose labels the picker shows (the front browser's selection, listed on a worker).
    using SelectionSource = std::function<ZKSelectionHandOver()>;

    // Inserts the item into `after`'s menu right after it (once; the item already there is
    // answered); null when `after` is in no menu.
    static ZKTagsViewMenuItem *install(QAction *after, SelectionSource selection);
    // The picker shown since the menu last opened (null before, or once another menu made its own).
    QOTagColorViewController *picker() const { return m_picker; }
    // What the menu's opening does: validate, then a new picker over the selection.
    void refresh();

private:
    ZKTagsViewMenuItem(QMenu *menu, SelectionSource selection);
    SelectionSource m_selection;
    QWidget *m_host = nullptr;
    QPointer<QOTagColorViewController> m_picker;
};
