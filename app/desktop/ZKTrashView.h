#pragma once
// The trash can: the empty or full trash icon, centred, with the number of waiting items on a
// badge, and "Trash" under it; while a drag holding a volume is over it, the eject icon and
// "Eject" instead.
//
// - A click on the can (no drag between press and release) shows the trash folder in a browser
//   (in a new window when revealTrashInNewWindow is set); a beep when there is none.
// - Dragging with the button down moves the window (past the drag slop); a moved can never opens.
// - Files dropped on it go to the trash (ZKDropHandler::dropInTrash; items already in a trash are
//   refused), dropped volumes are ejected, never trashed. A drop from another program is answered
//   as a copy (ZKDragDropUtils::concludeDrop), so that the program keeps its files until we have
//   trashed them.
// - A right click opens its menu: Empty Trash and the trash menu's other entries, then (when
//   hideTrashCanMenuItem is set, as in the floating can) Float Above Windows, Icon Size and Hide
//   Desktop Trash Can. The items send their actions up the responder chain, which checks and
//   carries them out.
// - The badge follows "QOTrashStatusChanged" (QOTrashManager::trashItemCount).

#include "ZKDragDropUtils.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <memory>

class QMenu;
class ZKStringImager;

class ZKTrashView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultIconSize = 32.0;

    explicit ZKTrashView(QWidget *parent = nullptr);
    ~ZKTrashView() override;

    double iconSize() const { return m_iconSize; }
    void setIconSize(double size);
    void setTextAttributes(const QFont &font, const QColor &color, bool shadowed);

    bool hideTrashCanMenuItem() const { return m_hideTrashCanMenuItem; }
    void setHideTrashCanMenuItem(bool hide) { m_hideTrashCanMenuItem = hide; }
    bool revealTrashInNewWindow() const { return m_revealTrashInNewWindow; }
    void setRevealTrashInNewWindow(bool newWindow) { m_revealTrashInNewWindow = newWindow; }

    // What is drawn, for the tests and the test interface.
    bool isHighlighted() const { return m_hilight; }
    bool showsEject() const { return m_eject; }
    // Where the can is, in view coordinates.
    QRectF canRect() const;
    // The count on the badge (0: no badge), the characters its pill has room for and where it is.
    qsizetype badgeCount() const;
    static int badgeCharacters(qsizetype count);
    QRectF badgeRect() const;
    // The label's place: below the can to the bottom of the view.
    QRectF textBounds() const;

    // The menu of a right click (its owner deletes it).
    QMenu *contextualMenu(QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    QPixmap canImage() const;
    QPixmap ejectImage() const;
    void drawBadge(QPainter *p, qsizetype count) const;
    ZKStringImager &label();
    void clearDrag();
    void reveal();

    double m_iconSize = kDefaultIconSize;
    bool m_hilight = false;
    bool m_eject = false;
    bool m_drawDragDropFrame = false;
    bool m_mouseWasDragged = false;
    bool m_pressedOnCan = false;
    QPointF m_pressPosition;
    bool m_hideTrashCanMenuItem = false;
    bool m_revealTrashInNewWindow = false;
    QFont m_font;
    QColor m_textColor;
    bool m_shadowed = false;
    std::unique_ptr<ZKStringImager> m_trashText;
    std::unique_ptr<ZKStringImager> m_ejectText;
};
