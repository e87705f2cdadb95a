#pragma once
// The tab bar of a pane: one button per tab, drawn by us, asking its owner (the delegate of its
// ZKTabBarDelegateMgr) for the items and, through each item's delegate, for titles, tool tips,
// menus and drops.
//
// - A tab shows its title elided to its width, its tool tip, and a close button while the tab is
//   removable. A click on a tab selects it; a mouse-down anywhere on the bar activates the pane; a
//   double click on the empty bar asks for a new tab; a middle click on a tab closes it.
// - Dragging a tab along the bar moves it (tabBar_reorder). Dragged out of the bar it becomes a
//   drag carrying the tab's description in a private type of this process; dropped on another
//   bar it opens there and leaves its old bar (unless it was that bar's last tab) without being
//   recorded as a closed tab; dropped outside every window of the program it asks for a new window
//   ("newWindowFromTabDropAction:" up the responder chain, the sender's data {"dragObject",
//   "image", "startRect"}). "ZKTabBarDragEventNotification" is posted as every tab drag starts and
//   ends (user info {"started": bool}).
// - Files dragged over a tab are validated and dropped on the tab's folder by its delegate; held
//   over a tab for kSpringLoadInterval they select it (spring-loading). Files dropped on the bar
//   away from the tabs open as new tabs.
// - The bar draws itself dimmed while its pane is not the window's current browser
//   (tabBar_buttonBarDrawInactive).
// Main thread only.

#include "ZKTabBarDelegateMgr.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QAction;
class QDrag;
class QMenu;
class QMimeData;

inline const QString ZKTabBarDragEventNotification = QStringLiteral("ZKTabBarDragEventNotification");
// User info of "ZKTabBarDragEventNotification": true as a tab drag starts, false as it ends.
inline const QString kZKTabBarDragEventStartedKey = QStringLiteral("started");
// Posted to learn the names of the tab sets: whoever keeps tab sets appends their names, in order,
// to the QStringList the user info's "kZKTabBarNamesMutableArrayKey" points at.
inline const QString kZKTabBarNamesNotificationName = QStringLiteral("kZKTabBarNamesNotificationName");
inline const QString kZKTabBarNamesMutableArrayKey = QStringLiteral("kZKTabBarNamesMutableArrayKey");
// The private drag type of a tab (meaningful only inside this process).
inline const QString kZKTabBarTabMimeType = QStringLiteral("application/x-ombrix-tab");

class ZKTabBarContainer : public QWidget {
    Q_OBJECT
public:
    // The tab commands of a menu, appended to `menu`; each item carries the action
    // "changeTabOptions:" and a tag: 1 New Tab (with addNewTab), 2 save the tabs as a set, 3 edit
    // the sets, 4 open a set (its index is the item's data), 5 combine the other windows into this
    // one (with addCombine). With tabSetsOnly only the sets' items. The caller sends the items'
    // actions. Returns the items added (separators included).
    static QList<QAction *> appendTabMenuItems(QMenu *menu, bool addNewTab, bool addCombine, bool tabSetsOnly, bool smallFont);
    static constexpr int kTabBarHeight = 26;
    static constexpr int kMaxTabWidth = 220;
    static constexpr int kCloseButtonSize = 14;
    static constexpr int kSpringLoadInterval = 700;   // ms a file drag rests on a tab before it opens

    explicit ZKTabBarContainer(ZKTabBarDelegateMgr *delegateMgr, QWidget *parent = nullptr);
    ~ZKTabBarContainer() override;

    ZKTabBarDelegateMgr *delegateMgr() const { return m_delegateMgr; }
    // Asks the delegate for the items again and repaints.
    void reloadTabBar();
    const QList<ZKTabBarItemPtr> &items() const { return m_items; }
    qsizetype selectedIndex() const;
    QString titleAt(qsizetype index) const;
    // Geometry, for drawing and for tests.
    QRect tabRect(qsizetype index) const;
    QRect closeButtonRect(qsizetype index) const;
    // The tab under a point, or -1.
    qsizetype tabAt(const QPoint &pos) const;
    // Where a tab dropped at `pos` goes: 0 … number of tabs.
    qsizetype insertIndexAt(const QPoint &pos) const;
    bool drawsInactive() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The tab's description carried by a tab drag of this process, or an invalid value (a drag of
    // another process, or one whose bar has gone).
    static QVariant dragObjectForMimeData(const QMimeData *data);

protected:
    // Runs the drag (the system's drag loop); tests take the drag over here.
    virtual Qt::DropAction beginDraggingSession(QDrag *drag);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool event(QEvent *event) override;

public:
    struct TabDrag;

private:
    ZKTabBarItemDelegateProtocol *itemDelegate(qsizetype index) const;
    bool isRemovable(qsizetype index) const;
    void startTabDrag(qsizetype index);
    // Whether a drag is over the bar's file-drop area: a tab's folder or the empty bar.
    void handleFileDragMove(QDropEvent *event);
    void springLoad();

    QPointer<ZKTabBarDelegateMgr> m_delegateMgr;
    QList<ZKTabBarItemPtr> m_items;
    QStringList m_titles;
    qsizetype m_selected = -1;
    // A press on a tab: where, on which tab, whether on its close button, whether it is moving.
    QPoint m_pressPos;
    qsizetype m_pressedTab = -1;
    bool m_pressOnClose = false;
    bool m_movingTab = false;
    qsizetype m_dropIndicator = -1;
    QTimer m_springTimer;
    qsizetype m_springTab = -1;
};
