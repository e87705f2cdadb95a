#pragma once
// The toolbar's pop-up button for one item identifier (34 x 25, an arrowed image): a press opens
// the identifier's menu. Menus come from makers registered by identifier (the menus of other
// parts of the program register theirs, as the Share menu does); the pop-up builds the Documents,
// Applications and tab-set menus itself and takes the action, path, Arrange and Sort menus of the
// menus layer. An identifier without a menu gives a pop-up without one (logged), and its item
// validates disabled.

#include <QHash>
#include <QMenu>
#include <QPointer>
#include <QToolButton>
#include <functional>

class ZKToolbarItem;

class ZKSimpleToolbarPopUp : public QToolButton {
    Q_OBJECT
public:
    // Makes the menu of a pop-up; the pop-up owns the menu.
    using MenuMaker = std::function<QMenu *(QWidget *parent)>;
    static void setMenuMaker(const QString &identifier, MenuMaker maker);
    static bool hasMenu(const QString &identifier);
    // A new pop-up for the identifier with its own menu (null when it has none).
    static ZKSimpleToolbarPopUp *button(const QString &identifier, ZKToolbarItem *item = nullptr);
    // A new menu for the identifier (the caller owns it), or null: the pop-up's menu and the menu
    // form's submenu are made by this.
    static QMenu *makeMenu(const QString &identifier, QWidget *parent = nullptr);
    QString buttonID() const { return m_buttonID; }

private:
    ZKSimpleToolbarPopUp(const QString &identifier, ZKToolbarItem *item);
    static QHash<QString, MenuMaker> &makers();
    QString m_buttonID;
};
