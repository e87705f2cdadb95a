#pragma once
// The menu layer over QMenu: alternates, key equivalents validated at the keystroke, and helpers.
//
// Alternates. An alternate item stands right after its partner and takes the partner's place
// while its modifier (Alt or Meta) is held in the open menu; otherwise it stays hidden. Both key
// equivalents work whether the menu is open or not: a hidden item's key equivalent is carried
// by a twin action of the menu (Qt drops the shortcuts of hidden actions).
//
// Key equivalents. An item with an action keeps its QAction enabled while its menu is closed, so
// that its shortcut reaches the item's handler at the keystroke; the handler validates the item
// then and acts only when it validates, else it beeps (ZKMenuExtensions::performKeyEquivalent). While the
// menu is open its items show what validation answered when it opened.
//
// Set up a menu with ZKMenuExtensions::install(menu, validator, performer) once. Main thread only.

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <functional>

class QAction;
class QMenu;

namespace ZKMenuExtensions {

using Validator = std::function<bool(QAction *item)>;   // enabled now; may set the state and title
using Performer = std::function<bool(QAction *item)>;   // carries out the item; false when nobody took it

// Validates the menu's items when it opens (and puts alternates in place for the held
// modifiers), re-enables them for their key equivalents when it closes. Submenus installed too.
void install(QMenu *menu, Validator validate, Performer perform);
// Validates every item of the menus and their submenus now.
void updateAll(const QList<QMenu *> &menus);
void updateMenu(QMenu *menu);

// Makes `item` the alternate of the item before it, shown while `modifier` (Qt::AltModifier or
// Qt::MetaModifier) is held; false turns it back into a plain item.
void setAlternate(QAction *item, bool alternate, Qt::KeyboardModifier modifier = Qt::AltModifier);
bool isAlternate(const QAction *item);
Qt::KeyboardModifier alternateModifier(const QAction *item);
// The item an alternate stands in for (the nearest plain item before it), or null.
QAction *partnerOf(QAction *alternate);
// Shows each alternate of the menu in place of its partner while its modifier is among
// `modifiers`, the partners otherwise.
void applyModifiers(QMenu *menu, Qt::KeyboardModifiers modifiers);

// Sets an item's key equivalent (empty: none), alternates included.
void setKeyEquivalent(QAction *item, const QKeySequence &key);
QKeySequence keyEquivalent(const QAction *item);
// What a keystroke on the item does: validates it, then performs it, or beeps when it is
// disabled or nobody takes it. Answers whether it acted.
bool performKeyEquivalent(QAction *item);

// A main-menu placeholder: an item that other code finds by tag and gives a submenu or an
// action. It shows disabled until it has one of them.
bool isPlaceholder(const QAction *item);
void setPlaceholder(QAction *item);

// Removes leading, trailing and doubled separators (hidden items do not separate anything).
void cleanSeparators(QMenu *menu);
// Removes (and deletes, when the menu owns them) every item after `index`.
void removeAllItemsAfterIndex(QMenu *menu, int index);
// Appends copies of the items of `from` to `to` (title, icon, tag, action, represented object,
// key equivalent, state, alternate flag; submenus copied deeply). The copies belong to `to`.
void copyMenuItems(const QMenu *from, QMenu *to);

} // namespace ZKMenuExtensions

// What "supportsCloseTabMenuItemMessage:" carries up the front window's responder chain: a browser
// window's document that is the key window's sets the number of tabs of its active pane.
class ZKCloseTabQuery : public QObject {
public:
    static inline const char *const kAction = "supportsCloseTabMenuItemMessage:";
    bool hasNumTabs() const { return m_numTabs >= 0; }
    qsizetype numTabs() const { return m_numTabs; }
    void setNumTabs(qsizetype n) { m_numTabs = n; }

private:
    qsizetype m_numTabs = -1;
};
