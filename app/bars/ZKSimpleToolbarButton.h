#pragma once
// The toolbar's image button for one item identifier (34 x 25, image only). A click sends the
// item's action. The show-hidden-files and two-panes buttons are toggles whose state follows the
// item's state (set by validation). The Quick Look button shows the slide show image while Alt is
// held (it follows "ZKFlagsChangedNotification").

#include <QPointer>
#include <QToolButton>

class ZKToolbarItem;

class ZKSimpleToolbarButton : public QToolButton {
    Q_OBJECT
public:
    // A new button for the identifier; with an item, clicks send the item's action.
    static ZKSimpleToolbarButton *button(const QString &identifier, ZKToolbarItem *item = nullptr);
    QString buttonID() const { return m_buttonID; }
    // Sets the image again for the Alt state.
    void updateImage(bool altKeyDown);

private:
    ZKSimpleToolbarButton(const QString &identifier, ZKToolbarItem *item);
    QString m_buttonID;
    QPointer<ZKToolbarItem> m_item;
};
