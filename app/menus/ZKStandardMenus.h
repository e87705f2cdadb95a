#pragma once
// The Arrange and Sort menus that the main menu, the toolbars, the list view's sort menu and the
// view-options panel show. Each item carries a code (its represented object) and sends one of
// four actions to the given target, or up the responder chain without one:
//   arrangeByAction: / sortByAction:            the code of a field (below)
//   arrangeAscendingAction: / sortAscendingAction:  true ascending, false descending
// The fields are listed by their titles in natural order (ZKNaturalSort; QCollator does not sort
// under C.UTF-8). Main thread only.
//
// ZKMenuBarTrashMenu fills the main menu's Trash submenu (placeholder tag 3000) from
// QOTrashMenuManager and rebuilds it only when that service's build number changed.

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

class ZKStandardMenus {
public:
    enum ArrangeCode {
        kArrangeNone = 0, kArrangeName = 1, kArrangeLabel = 7, kArrangeAccess = 9, kArrangeOwner = 10, kArrangeGroup = 11,
        kArrangeExtension = 12, kArrangeApplication = 15, kArrangeRating = 19, kArrangeSize = 22, kArrangeDateModified = 23,
        kArrangeDateCreated = 24, kArrangeDateLastOpened = 25, kArrangeDateAdded = 26, kArrangeKind = 27,
    };
    enum SortCode {
        kSortName = 1, kSortDateModified = 2, kSortDateCreated = 3, kSortSize = 4, kSortKind = 5, kSortVersion = 6,
        kSortLabel = 7, kSortPath = 8, kSortAccess = 9, kSortOwner = 10, kSortGroup = 11, kSortExtension = 12,
        kSortParent = 13, kSortInfo = 14, kSortApplication = 15, kSortComments = 17, kSortTags = 18, kSortRating = 19,
        kSortDateAdded = 20, kSortDateLastOpened = 21,
    };

    // Direction headers and items, then field headers and items (indented). New menus, owned by
    // the caller.
    static QMenu *arrangeMenu(QWidget *target);
    static QMenu *sortMenu(QWidget *target);
    static QMenu *arrangeByMenu(QWidget *target);
    static QMenu *sortByMenu(QWidget *target);
    static QMenu *arrangeAscendingMenu(QWidget *target);
    static QMenu *sortAscendingMenu(QWidget *target);
    // Gives the main menu's Arrange By (243) and Sort By (241) placeholders their menus.
    static void installInto(QAction *arrangePlaceholder, QAction *sortPlaceholder);
};

class ZKMenuBarTrashMenu : public QObject {
    Q_OBJECT
public:
    // Makes the one instance (later calls do nothing) for the item tagged 3000.
    static void install(QAction *trashPlaceholder);
    static ZKMenuBarTrashMenu *instance();
    explicit ZKMenuBarTrashMenu(QAction *trashPlaceholder, QObject *parent = nullptr);
    ~ZKMenuBarTrashMenu() override;

    QMenu *trashMenu() const { return m_menu; }
    quint64 menuBuildID() const { return m_menuBuildID; }
    // What opening does: rebuild when the service's number changed or the menu is empty.
    void menuNeedsUpdate();
    int rebuildCount() const { return m_rebuilds; }

private:
    QPointer<QMenu> m_menu;
    quint64 m_menuBuildID = 0;
    int m_rebuilds = 0;
};
