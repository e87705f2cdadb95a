#pragma once
// What a mouse-down in a file list means, and the geometry of its name cells.
//
// Every ZKFileOutlineView owns one helper. A press on a row's icon, on its name, on the action
// button of its name cell, elsewhere in a name cell or outside every cell becomes a click, an icon
// or button click, a drag of the selection, a rubber band, or the view's ordinary handling. Qt
// delivers the press, the moves and the release one by one, so the helper keeps the press pending
// until it knows what it is:
//   - a press that may become a drag waits: moving beyond the drag slop (5 points) makes it a drag
//     or a rubber band; releasing before makes it a click, handed to the view's own handling then;
//   - a double click, and a press in a column without name cells, go to the view at once.
// While the helper hands an event to the view's own handling, that handling may send the view
// another press (Qt's double-click handling does so when it did not see the first press): such a
// press is the view's alone and never starts a new one here (isHandingOver), so the press the
// helper holds stays valid until the handling returns.
// The helper also answers where the icon, name and button of a row's name cell are, which rows a
// rectangle touches, draws the rubber band, starts drags as their source, makes the image of the
// selected names, and tells the view's delegate (ZKFileOutlineHelperProtocol) of selection changes,
// button clicks and drags. Coordinates are the view's viewport coordinates unless said otherwise.
// Main thread only.

#include "ZKClickState.h"
#include "ZKFileDesc.h"
#include "ZKRubberbandSelector.h"

#include <QMouseEvent>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <memory>

class ZKFileOutlineView;
class ZKBaseCell;
class QDrag;
class QPainter;

// Told by the helper; adopted by the delegate of the outline view.
class ZKFileOutlineHelperProtocol {
public:
    virtual ~ZKFileOutlineHelperProtocol() = default;
    virtual void tableHelper_sendSelectionChangedNotification() {}
    virtual void tableHelper_performActionButtonClick() {}
    virtual void tableHelper_performIconButtonClick() {}
    // Just before a drag begins, and as soon as beginning it has returned.
    virtual void tableHelper_dragStarted() {}
    virtual void tableHelper_dragEnded() {}
    // The drag ended with this operation (a ZKDragOperation mask).
    virtual void tableHelper_performDraggedOperation(quint64 operation) {}
    // Not sent by the helper: the selected items, for those who hold a view.
    virtual ZKFileDescList tableHelper_selection(bool) { return {}; }
    virtual bool tableHelper_shouldTrackActionButton() { return false; }
    virtual bool tableHelper_shouldTrackIconButton() { return false; }
};

class ZKFileOutlineHelper : public QObject {
    Q_OBJECT
public:
    explicit ZKFileOutlineHelper(ZKFileOutlineView *outlineView);
    ~ZKFileOutlineHelper() override;

    ZKFileOutlineView *outlineView() const { return m_view; }
    void setOutlineView(ZKFileOutlineView *view) { m_view = view; }
    void setOutlineViewToNil() { m_view = nullptr; }

    // ---- Geometry of name cells (zero rectangles for a cell that is not a name cell) ----
    void rectForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect) const;
    void rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect, QRectF *actionButtonRect) const;
    void rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect, bool minimalTextRect) const;
    void rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect, bool minimalTextRect,
                     QRectF *actionButtonRect) const;
    // The rows whose icon or name text `rect` touches (a zero width or height counts as 1), in order.
    QList<qint64> positionsIntersectingRect(const QRectF &rect) const;

    struct Hit {
        qint64 row = -1;
        int column = -1;
        bool icon = false;
        bool text = false;
        bool actionButton = false;
    };
    // What lies at `point`: row and column -1 outside every cell frame; at most one flag is set
    // (the gap between the icon and the name counts as the name).
    Hit findClickedItem(const QPointF &point) const;

    // ---- Selection ----
    // Selects exactly the rows in one set and not the other.
    void toggleSelections(const ZKIndexSet &selection, const ZKIndexSet &newSelection);
    void toggleSelections(const ZKIndexSet &newSelection);

    // ---- Mouse (the view hands its events over; each answers whether it took the event) ----
    bool handleMouseDownEvent(QMouseEvent *event);
    bool handleMouseDraggedEvent(QMouseEvent *event);
    bool handleMouseUpEvent(QMouseEvent *event);
    // Whether an event is being handed to the view's own handling right now.
    bool isHandingOver() const { return m_handingOver > 0; }
    // A click on a row (single or with Shift: a drag or the view's click; double: the view's).
    void handleClick(const ZKClickStatePtr &clickState, qint64 row, int column);
    // Starts a rubber band at `startPoint` (viewport coordinates) for the click.
    void performRubberbandDrag(const QPointF &startPoint, const ZKClickState &clickState);
    ZKRubberbandSelector *rubberband() const { return m_rubberband.get(); }
    // Draws the band (in viewport coordinates) while one is active.
    void drawSelectionRect(QPainter *painter, bool grayFill, const QRectF &rect) const;

    // ---- Name column ----
    // The (visual) index of the first column whose identifier is "name", -1 when there is none;
    // looked up while not known and kept until the columns change.
    int nameColumnIndex() const;
    void resetColumnIndexes() { m_nameColumnIndex = kUnknown; }

    bool drawCellsForDragImage() const { return m_drawCellsForDragImage; }
    void setDrawCellsForDragImage(bool b) { m_drawCellsForDragImage = b; }

    bool shouldTrackActionButton() const;
    bool shouldTrackIconButton() const;
    void fileTableActionButtonAction();
    void fileTableIconButtonAction();
    void selectionChanged();
    void columnDidMove() { resetColumnIndexes(); }

    // ---- Drags ----
    // Writes the items of the rows to `data` through the delegate; false when nothing was written.
    bool writeSelectionToDragPasteboard(const QList<qint64> &rows, QMimeData *data) const;
    // Drags the row (or every selected row, when it is selected) from the click.
    void performDragOnRow(qint64 row, const ZKClickState &clickState);
    // The image of the selected name cells (null without a name column); `outPoint` receives its
    // lower-left corner in global coordinates.
    QPixmap imageForSelection(QPoint *outPoint = nullptr);

private:
    static constexpr int kUnknown = -2;
    enum class Pending { None, EmptyArea, Click, NameCell, IconButton, ActionButton, ViewHasPress, Rubberband };

    void superMouseDown(QMouseEvent *event);
    void superMouseDragged(QMouseEvent *event);
    void superMouseUp(QMouseEvent *event);
    void autoscroll();
    void updateRubberband(const QPointF &viewportPoint);
    ZKFileOutlineHelperProtocol *delegate() const;

    QPointer<ZKFileOutlineView> m_view;
    std::unique_ptr<ZKRubberbandSelector> m_rubberband;
    QPointF m_lastBandPoint;   // viewport coordinates
    bool m_drawCellsForDragImage = false;
    mutable int m_nameColumnIndex = kUnknown;

    Pending m_pending = Pending::None;
    std::unique_ptr<QMouseEvent> m_press;
    ZKClickStatePtr m_clickState;
    qint64 m_pressRow = -1;
    int m_pressColumn = -1;
    ZKBaseCell *m_trackingButton = nullptr;
    int m_handingOver = 0;
};
