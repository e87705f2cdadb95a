/*
 * Decides what a mouse press in a file outline view becomes: a click, a file drag, a rubber band
 * or a button press. handleMouseDownEvent finds what was hit, keeps a copy of the press and
 * records the open choice in m_pending. Moves and the release then act on that value, and a press
 * that never became a drag is replayed to the view as an ordinary click. The rubber band lives in
 * content coordinates, while cell rectangles and mouse points are in viewport coordinates, so the
 * methods convert between the two. Buttons, drags and selection notices are reported to the view's
 * delegate.
 */
#include "ZKFileOutlineHelper.h"

#include "ZKBaseCell.h"
#include "ZKDragDropUtils.h"
#include "ZKFileOutlineView.h"
#include "ZKFileTableCell.h"
#include "ZKPerform.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <cmath>

namespace {
// How far one autoscroll step moves while the pointer rests outside the view.
constexpr int kAutoscrollStep = 12;
} // namespace

ZKFileOutlineHelper::ZKFileOutlineHelper(ZKFileOutlineView *outlineView) : m_view(outlineView)
{
    resetColumnIndexes();
}

ZKFileOutlineHelper::~ZKFileOutlineHelper()
{
    // The pointer is compared before it is used: a destroyed cell has already removed itself from
    // trackedCell(), so this test fails for it.
    if (m_trackingButton && ZKBaseCell::trackedCell() == m_trackingButton)
        m_trackingButton->cancelTracking();
    m_rubberband.reset();
}

ZKFileOutlineHelperProtocol *ZKFileOutlineHelper::delegate() const
{
    return m_view ? m_view->delegate() : nullptr;
}

// ---- Geometry -----------------------------------------------------------------------------------

void ZKFileOutlineHelper::rectForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect) const
{
    rectsForRow(row, column, iconRect, textRect, true, nullptr);
}

void ZKFileOutlineHelper::rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect,
                                      QRectF *actionButtonRect) const
{
    rectsForRow(row, column, iconRect, textRect, true, actionButtonRect);
}

void ZKFileOutlineHelper::rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect,
                                      bool minimalTextRect) const
{
    rectsForRow(row, column, iconRect, textRect, minimalTextRect, nullptr);
}

// The overloads above all end here. Each output may be null, and those given are emptied first, so
// a missing view or a column without a file cell yields empty rectangles that callers can test
// with isEmpty().
void ZKFileOutlineHelper::rectsForRow(qint64 row, int column, QRectF *iconRect, QRectF *textRect, bool minimalTextRect,
                                      QRectF *actionButtonRect) const
{
    for (QRectF *r : {iconRect, textRect, actionButtonRect})
        if (r)
            *r = QRectF();
    if (!m_view)
        return;
    // One cell object serves all rows of its column, so the rectangles are read at once, before
    // another row is prepared in it.
    auto *cell = dynamic_cast<ZKFileTableCell *>(m_view->preparedCellAtColumn(column, row));
    if (!cell)
        return;
    const QRectF F = m_view->frameOfCellAtColumn(column, row);
    if (iconRect)
        *iconRect = cell->imageRectForBounds(F);
    if (textRect)
        *textRect = minimalTextRect ? cell->minimumTitleRectForBounds(F) : cell->titleRectForBounds(F);
    if (actionButtonRect)
        *actionButtonRect = cell->actionButtonRectForBounds(F);
}

QList<qint64> ZKFileOutlineHelper::positionsIntersectingRect(const QRectF &rect) const
{
    QList<qint64> out;
    if (!m_view)
        return out;
    QRectF r = rect;
    // QRectF::intersects() is false for a rectangle without width or height, so a band drawn
    // straight down, say 0 by 40, is tested as 1 by 40.
    if (r.width() == 0)
        r.setWidth(1);
    if (r.height() == 0)
        r.setHeight(1);
    const QList<int> columns = m_view->columnIndexesInRect(r);
    for (qint64 row : m_view->rowsInRect(r)) {
        for (int column : columns) {
            QRectF icon, text;
            rectsForRow(row, column, &icon, &text, true, nullptr);
            // Only the icon and the text itself count, so a band over the blank part of a cell
            // does not take the row. The break below keeps a row from being added once per column.
            if ((!icon.isEmpty() && icon.intersects(r)) || (!text.isEmpty() && text.intersects(r))) {
                out.append(row);
                break;
            }
        }
    }
    return out;
}

ZKFileOutlineHelper::Hit ZKFileOutlineHelper::findClickedItem(const QPointF &point) const
{
    Hit hit;
    if (!m_view)
        return hit;
    const int column = m_view->columnAtPoint(point);
    const qint64 row = m_view->rowAtPoint(point);
    if (column < 0 || row < 0)
        return hit;
    // A point can be in the row and column yet outside the cell's frame; it then counts as empty
    // area.
    if (!m_view->frameOfCellAtColumn(column, row).contains(point))
        return hit;
    QRectF icon, text, button;
    rectsForRow(row, column, &icon, &text, true, &button);
    if (!icon.isEmpty()) {
        // The gap between the icon and the name belongs to the name.
        const double gap = std::floor(text.x() - (icon.x() + icon.width()));
        // setX() moves the left edge and keeps the right one. With an icon from x 20 to 36 and
        // text at 40.5, the gap is floor(4.5) = 4 and the text now starts at 36.5.
        text.setX(text.x() - gap);
    }
    if (!icon.isEmpty() && icon.contains(point))
        hit.icon = true;
    else if (!button.isEmpty() && button.contains(point))
        hit.actionButton = true;
    else if (!text.isEmpty() && text.contains(point))
        hit.text = true;
    // Set even when no part was hit: a valid row with all three flags off means the blank part of
    // a cell.
    hit.row = row;
    hit.column = column;
    return hit;
}

// ---- Selection ----------------------------------------------------------------------------------

void ZKFileOutlineHelper::toggleSelections(const ZKIndexSet &selection, const ZKIndexSet &newSelection)
{
    if (!m_view)
        return;
    // The toggled result is handed over as the whole new selection, not as rows to add.
    const ZKIndexSet rows = ZKRubberbandSelector::toggledSelection(selection, newSelection);
    m_view->selectRowIndexes(QList<qint64>(rows.begin(), rows.end()), false);
}

void ZKFileOutlineHelper::toggleSelections(const ZKIndexSet &newSelection)
{
    if (m_view)
        toggleSelections(m_view->selectedRowSet(), newSelection);
}

// ---- Mouse --------------------------------------------------------------------------------------

namespace {
// Marks the time an event spends in the view's own handling.
struct HandingOver {
    // A depth rather than a flag, so that the end of a nested hand-over does not end the outer
    // one. While it is above zero, handleMouseDownEvent declines presses, and a press replayed to
    // the view is not caught here a second time.
    int &depth;
    explicit HandingOver(int &d) : depth(d) { ++depth; }
    ~HandingOver() { --depth; }
};
} // namespace

void ZKFileOutlineHelper::superMouseDown(QMouseEvent *event)
{
    QPointer<ZKFileOutlineView> view = m_view;
    if (!view)
        return;
    // The press may be the one this helper holds: it stays held (and valid) until the view is done.
    const HandingOver mark(m_handingOver);
    view->superMouseDown(event);
}

void ZKFileOutlineHelper::superMouseDragged(QMouseEvent *event)
{
    if (!m_view)
        return;
    const HandingOver mark(m_handingOver);
    m_view->superMouseDragged(event);
}

void ZKFileOutlineHelper::superMouseUp(QMouseEvent *event)
{
    if (!m_view)
        return;
    const HandingOver mark(m_handingOver);
    m_view->superMouseUp(event);
}

// Returns false when the view should handle the press itself, true when it was taken here. A true
// result with m_pending left at None means the press is swallowed, and its moves and release are
// then declined.
bool ZKFileOutlineHelper::handleMouseDownEvent(QMouseEvent *event)
{
    if (!m_view || m_handingOver)
        return false;
    m_pending = Pending::None;
    m_press.reset();
    const ZKClickStatePtr click = ZKClickState::clickState(event, m_view->viewport());
    if (click->isContextualMenuClickInView(m_view->viewport()))
        return true;
    if (click->isSingleClick() && !m_view->hasFocus())
        m_view->setFocus(Qt::MouseFocusReason);

    m_clickState = click;
    // Qt's event lasts only for its delivery, but the press may have to be replayed at the
    // release, so a copy is kept.
    m_press.reset(event->clone());
    const Hit hit = findClickedItem(event->position());
    m_pressRow = hit.row;
    m_pressColumn = hit.column;

    if (hit.row < 0) {
        // Outside every cell: a drag makes a rubber band, a click is the view's.
        m_pending = Pending::EmptyArea;
        return true;
    }
    if (hit.icon) {
        if (shouldTrackIconButton() && click->isSingleClick())
            m_pending = Pending::IconButton;
        else
            handleClick(click, hit.row, hit.column);
        return true;
    }
    if (hit.text) {
        handleClick(click, hit.row, hit.column);
        return true;
    }
    if (hit.actionButton) {
        if (!shouldTrackActionButton() || !click->isSingleClick())
            return true;
        // An unselected row becomes the selection before its button acts; a row already in a
        // larger selection leaves that selection whole.
        if (!m_view->isRowSelected(hit.row))
            m_view->selectRowIndexes({hit.row}, false);
        auto *cell = dynamic_cast<ZKFileTableCell *>(m_view->preparedCellAtColumn(hit.column, hit.row));
        if (!cell)
            return true;
        // The cell keeps this callback for the length of the press, so it holds a guarded pointer
        // instead of the helper itself.
        QPointer<ZKFileOutlineHelper> self(this);
        m_trackingButton = cell->trackActionButton(m_view->frameOfCellAtColumn(hit.column, hit.row), m_view, [self] {
            if (self)
                self->fileTableActionButtonAction();
        });
        if (m_trackingButton)
            m_pending = Pending::ActionButton;
        return true;
    }
    // Elsewhere in the cell.
    if (!dynamic_cast<ZKFileTableCell *>(m_view->preparedCellAtColumn(hit.column, hit.row))) {
        if (click->isSingleClick()) {
            // Other columns have nothing to decide, so the view gets the press now, and
            // ViewHasPress sends it the moves and the release too.
            superMouseDown(event);
            m_pending = Pending::ViewHasPress;
        }
        return true;
    }
    m_pending = Pending::NameCell;
    return true;
}

void ZKFileOutlineHelper::handleClick(const ZKClickStatePtr &clickState, qint64 row, int column)
{
    if (!m_view || !m_press)
        return;
    // The view's own click changes the selection, so it has to wait: handed over now, a press on
    // one of five selected rows could reduce the selection before a drag of all five begins.
    if (clickState->isSingleClick() || clickState->shiftKey()) {
        // A drag or a click: decided by the next move or the release.
        m_pending = Pending::Click;
        return;
    }
    if (!clickState->isDoubleClick())
        return;   // a triple click
    if (clickState->commandKey() && m_view->isRowSelected(row))
        m_view->deselectRow(row);
    // The double action may open the item and take the view away with this helper.
    QPointer<ZKFileOutlineHelper> self(this);
    superMouseDown(m_press.get());
    if (self)
        m_pending = Pending::ViewHasPress;
}

bool ZKFileOutlineHelper::handleMouseDraggedEvent(QMouseEvent *event)
{
    if (!m_view)
        return false;
    const QPointF p = event->position();
    // True only while a press is held, which is why the cases below may use m_press without
    // testing it.
    const bool dragged = m_press && ZKDragDropUtils::isDragDistance(m_press->position(), p);
    switch (m_pending) {
    case Pending::None:
        return false;
    case Pending::ViewHasPress:
        superMouseDragged(event);
        return true;
    case Pending::ActionButton:
        if (m_trackingButton)
            m_trackingButton->continueTracking(p);
        return true;
    case Pending::Rubberband:
        updateRubberband(p);
        return true;
    case Pending::Click:
    case Pending::IconButton:
        if (dragged) {
            // Cleared before the drag starts, so that a move or release arriving during or after
            // the session is not taken as part of this press.
            m_pending = Pending::None;
            performDragOnRow(m_pressRow, *m_clickState);
        }
        return true;
    case Pending::NameCell:
        if (dragged) {
            // From the blank part of a name cell, a selected row is dragged like its icon would
            // be, while an unselected one starts a rubber band.
            if (m_view->isRowSelected(m_pressRow)) {
                m_pending = Pending::None;
                performDragOnRow(m_pressRow, *m_clickState);
            } else {
                performRubberbandDrag(m_press->position(), *m_clickState);
                // The band starts at the press, not at the current point, so this first update
                // makes it cover the distance already moved.
                updateRubberband(p);
            }
        }
        return true;
    case Pending::EmptyArea:
        if (dragged) {
            performRubberbandDrag(m_press->position(), *m_clickState);
            updateRubberband(p);
        }
        return true;
    }
    return false;
}

bool ZKFileOutlineHelper::handleMouseUpEvent(QMouseEvent *event)
{
    if (!m_view)
        return false;
    const Pending pending = m_pending;
    // Cleared before any handler runs, so a call back into this helper finds no press pending.
    m_pending = Pending::None;
    switch (pending) {
    case Pending::None:
        return false;
    case Pending::ViewHasPress:
        superMouseUp(event);
        break;
    case Pending::ActionButton:
        if (m_trackingButton)
            m_trackingButton->endTracking(event->position());
        // endTracking() runs the button's action if the release was inside; either way the press
        // is over and the cell is forgotten.
        m_trackingButton = nullptr;
        break;
    case Pending::Rubberband:
        if (m_rubberband) {
            m_rubberband->stop();
            m_rubberband.reset();
        }
        // Repaints the whole viewport to remove the band's last outline.
        m_view->viewport()->update();
        break;
    case Pending::IconButton: {
        // Reached only if the pointer never went the drag distance, since a drag would have set
        // m_pending to None.
        if (!m_view->isRowSelected(m_pressRow))
            m_view->selectRowIndexes({m_pressRow}, false);
        ZKPerform::nextTurn(this, [this] { fileTableIconButtonAction(); });
        break;
    }
    case Pending::Click:
    case Pending::NameCell:
    case Pending::EmptyArea:
        // Not a drag after all: the view's own click (it selects).
        if (m_press) {
            QPointer<ZKFileOutlineView> view = m_view;
            // The view has seen nothing of this click yet, so it gets the kept press first and
            // then the release, if it still exists by then.
            superMouseDown(m_press.get());
            if (view)
                superMouseUp(event);
        }
        break;
    }
    m_press.reset();
    return true;
}

void ZKFileOutlineHelper::performRubberbandDrag(const QPointF &startPoint, const ZKClickState &clickState)
{
    if (!m_view)
        return;
    // The start is stored in content coordinates so that it stays with its rows: pressed at
    // viewport y 50 with the content offset at 200 it is 250, and once the offset is 212 it shows
    // at 38. m_lastBandPoint stays in viewport coordinates for autoscroll().
    m_rubberband = ZKRubberbandSelector::rubberbandWithView(m_view->viewport(), clickState,
                                                            m_view->contentPoint(startPoint), m_view->selectedRowSet());
    m_pending = Pending::Rubberband;
    m_lastBandPoint = startPoint;
    connect(m_rubberband.get(), &ZKRubberbandSelector::autoscrollTimerFired, this, [this] { autoscroll(); });
    m_rubberband->start();
}

void ZKFileOutlineHelper::updateRubberband(const QPointF &viewportPoint)
{
    if (!m_rubberband || !m_view)
        return;
    m_lastBandPoint = viewportPoint;
    // Copied before the point moves, because both the old and the new band area need repainting.
    // The two extra pixels around each take in the outline.
    const QRectF old = m_rubberband->rect();
    m_rubberband->updateMousePoint(m_view->contentPoint(viewportPoint));
    if (!m_rubberband->pointChanged())
        return;
    m_rubberband->setDidSelectWhileDragging(true);
    const QPointF offset = m_view->contentPoint(QPointF(0, 0));
    QWidget *vp = m_view->viewport();
    if (!old.isEmpty())
        vp->update(old.translated(-offset).toAlignedRect().adjusted(-2, -2, 2, 2));
    vp->update(m_rubberband->rect().translated(-offset).toAlignedRect().adjusted(-2, -2, 2, 2));
    // The band is turned back into viewport coordinates, where the cell frames are.
    const QList<qint64> under = positionsIntersectingRect(m_rubberband->selectionRect().translated(-offset));
    const ZKIndexSet underSet(under.begin(), under.end());
    // Each move passes all rows under the band, so toggling starts from the band's own selection.
    // Starting from the view's current one would flip the same rows back on the next move.
    if (m_rubberband->togglesSelection())
        toggleSelections(m_rubberband->selection(), underSet);
    else
        m_view->selectRowIndexes(under, false);
}

// Runs on the band's timer, so scrolling goes on while the pointer rests above or below the
// viewport. With a viewport 300 high, an offset of 200 and the pointer at y 310, the band ends at
// content y 510; one step down makes the offset 212 and the end 522. Qt limits setValue() to the
// scroll bar's range, so it stops at either end.
void ZKFileOutlineHelper::autoscroll()
{
    if (!m_view || !m_rubberband)
        return;
    const QRect vp = m_view->viewport()->rect();
    QScrollBar *v = m_view->verticalScrollBar();
    if (m_lastBandPoint.y() < vp.top())
        v->setValue(v->value() - kAutoscrollStep);
    else if (m_lastBandPoint.y() > vp.bottom())
        v->setValue(v->value() + kAutoscrollStep);
    updateRubberband(m_lastBandPoint);
}

void ZKFileOutlineHelper::drawSelectionRect(QPainter *painter, bool grayFill, const QRectF &rect) const
{
    if (!m_rubberband || !m_view)
        return;
    painter->save();
    // The two shifts cancel out: with the offset at 200, a viewport rectangle at y 40 becomes 240
    // for the band, which is in content coordinates, and is painted at 40 again.
    painter->translate(-m_view->contentPoint(QPointF(0, 0)));
    m_rubberband->drawInRect(painter, rect.translated(m_view->contentPoint(QPointF(0, 0))), grayFill);
    painter->restore();
}

// ---- Name column, buttons, notices --------------------------------------------------------------

int ZKFileOutlineHelper::nameColumnIndex() const
{
    // A found index is returned without another look, so it holds only while the columns keep
    // their places or until the cache is reset. A failed search is repeated on each call, so a
    // name column added later is found.
    if (m_nameColumnIndex == kUnknown || m_nameColumnIndex == -1) {
        m_nameColumnIndex = -1;
        if (m_view) {
            for (int c = 0; c < m_view->numberOfColumns(); ++c) {
                if (m_view->columnIdentifier(c) == QLatin1String("name")) {
                    m_nameColumnIndex = c;
                    break;
                }
            }
        }
    }
    return m_nameColumnIndex;
}

bool ZKFileOutlineHelper::shouldTrackActionButton() const
{
    ZKFileOutlineHelperProtocol *d = delegate();
    return d && d->tableHelper_shouldTrackActionButton();
}

bool ZKFileOutlineHelper::shouldTrackIconButton() const
{
    ZKFileOutlineHelperProtocol *d = delegate();
    // Without a delegate the answer is no, and a press on the icon is then an ordinary click.
    return d && d->tableHelper_shouldTrackIconButton();
}

void ZKFileOutlineHelper::fileTableActionButtonAction()
{
    if (ZKFileOutlineHelperProtocol *d = delegate())
        d->tableHelper_performActionButtonClick();
}

void ZKFileOutlineHelper::fileTableIconButtonAction()
{
    if (ZKFileOutlineHelperProtocol *d = delegate())
        d->tableHelper_performIconButtonClick();
}

void ZKFileOutlineHelper::selectionChanged()
{
    if (!m_view)
        return;
    if (ZKFileOutlineHelperProtocol *d = delegate())
        d->tableHelper_sendSelectionChangedNotification();
}

// ---- Drags --------------------------------------------------------------------------------------

bool ZKFileOutlineHelper::writeSelectionToDragPasteboard(const QList<qint64> &rows, QMimeData *data) const
{
    if (!m_view || !m_view->delegate())
        return false;
    QModelIndexList items;
    for (qint64 r : rows) {
        // Rows that no longer have an index are skipped; if none remain the answer is false and
        // the caller starts no drag.
        const QModelIndex i = m_view->indexAtRow(r);
        if (i.isValid())
            items.append(i);
    }
    return !items.isEmpty() && m_view->delegate()->writeItems(m_view, items, data);
}

void ZKFileOutlineHelper::performDragOnRow(qint64 row, const ZKClickState &clickState)
{
    if (!m_view)
        return;
    QPointer<ZKFileOutlineView> view = m_view;
    QList<qint64> dragged, imaged;
    // A selected row brings the whole selection along, but only its visible rows are drawn in the
    // image. An unselected row is dragged alone and the selection stays as it is.
    if (view->isRowSelected(row)) {
        dragged = view->selectedRowIndexes();
        imaged = view->visibleSelectedRowIndexes();
    } else {
        dragged = imaged = {row};
    }
    if (dragged.isEmpty())
        return;
    // Owned here until setMimeData() takes it over, so giving up before that frees it.
    auto data = std::make_unique<QMimeData>();
    if (!writeSelectionToDragPasteboard(dragged, data.get()))
        return;
    QPointF origin;
    const QPixmap image = view->dragImageForRows(imaged, {view->outlineTableColumn()}, &origin);
    auto *drag = new QDrag(view);
    drag->setMimeData(data.release());
    if (!image.isNull()) {
        drag->setPixmap(image);
        // Keeps the image under the pointer where it was picked up: a press at 120,85 with the
        // image's origin at 100,80 gives the hot spot 20,5.
        drag->setHotSpot((clickState.mousePointForView(view->viewport()) - origin).toPoint());
    }
    ZKFileOutlineHelperProtocol *d = delegate();
    if (d)
        d->tableHelper_dragStarted();
    const Qt::DropAction action = view->beginDraggingSession(drag);
    // The session returns only with its drop action, and the view may have gone in the meantime.
    // The delegate is also asked for again instead of reusing the pointer from before.
    if (!view)
        return;
    if ((d = delegate())) {
        d->tableHelper_dragEnded();
        d->tableHelper_performDraggedOperation(ZKDragDropUtils::operationForDropAction(action));
    }
}

QPixmap ZKFileOutlineHelper::imageForSelection(QPoint *outPoint)
{
    if (!m_view)
        return {};
    const int nameColumn = nameColumnIndex();
    if (nameColumn < 0 || nameColumn >= m_view->numberOfColumns())
        return {};
    QRectF R = m_view->rectOfSelectedRows().intersected(QRectF(m_view->viewport()->rect()));
    // A selection with no visible part still gives a 1 by 1 transparent image rather than a null
    // pixmap.
    if (R.width() == 0)
        R.setWidth(1);
    if (R.height() == 0)
        R.setHeight(1);
    const qreal dpr = m_view->devicePixelRatioF();
    // The pixmap is sized in device pixels and then given the ratio, so painting stays in view
    // units: 200 by 60 at ratio 2 makes 400 by 120 pixels.
    QPixmap pm((R.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    m_drawCellsForDragImage = true;
    {
        // The inner block ends the painter before the pixmap is returned. Moving the origin to R's
        // corner lets the cells use their normal viewport frames.
        QPainter p(&pm);
        p.translate(-R.topLeft());
        // R lies within the viewport: only the visible selected rows can reach it.
        for (qint64 row : m_view->visibleSelectedRowIndexes()) {
            const QRectF frame = m_view->frameOfCellAtColumn(nameColumn, row);
            if (!frame.intersects(R))
                continue;
            ZKCell *cell = m_view->preparedCellAtColumn(nameColumn, row);
            if (!cell)
                continue;
            // The shared cell may still carry the highlight of a selected row, which the image
            // should not show.
            cell->setHighlighted(false);
            cell->drawWithFrame(&p, frame, m_view);
        }
    }
    m_drawCellsForDragImage = false;
    // The bottom left corner of the imaged area, in screen coordinates.
    if (outPoint)
        *outPoint = m_view->viewport()->mapToGlobal(R.bottomLeft()).toPoint();
    return pm;
}
