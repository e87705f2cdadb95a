#pragma once
// The shelves control of a browser window's toolbar: four segments that show and hide the left,
// right, bottom and top shelves, each selected and deselected on its own. The control sends no
// action of its own; the toolbar item that carries it gives it "toggleShelf:", which reaches the
// window through the responder chain, and the window keeps segment n selected while shelf n is
// shown.
//
// Segments, in order: left, right, bottom, top, with the tool tips "Left Shelf", "Right Shelf",
// "Bottom Shelf", "Top Shelf" (table "menuBar") and the shelf images 0, 1, 3, 2 (the image set
// numbers the sides left, right, top, bottom). Each is ZKSegmentedCell's segment width less its
// adjustment wide (24); the control is 4 x 28 by 25. Main thread only.

#include "ZKSegmentedControl.h"

class QAction;

// The identifier of the shelves toolbar item; its localized form titles the menu form.
inline const QString kQOShelfsToolbarItemIdentifier = QStringLiteral("Shelves");

class QOShelfsToggleButton : public ZKSegmentedControl {
    Q_OBJECT
public:
    static constexpr int kShelfCount = 4;
    static constexpr const char *kToggleShelfAction = "toggleShelf:";

    explicit QOShelfsToggleButton(QWidget *parent = nullptr);

    // The window sets the segments' states through its toolbar validation; nothing to do here.
    void updateState() {}
    void handleAction() {}

    // The menu form for the toolbar's text-only and overflow presentations: an item titled with
    // the localized toolbar item identifier, carrying the identifier as its represented object,
    // with no action and no shortcut, and a submenu of one item per shelf in segment order, tagged
    // 0 to 3 and sending "toggleShelf:" up the responder chain. The caller owns the item (and
    // through it the submenu).
    QAction *toolbarMenuItem(QObject *parent = nullptr) const;

    // The title and tool tip of segment (and tag) `shelf`.
    static QString shelfTitle(int shelf);

    // Adds the shelves item to the browser toolbar's catalogue (once; later calls do nothing).
    static void registerToolbarItem();

private:
    void commonInit();
};
