/*
 * Turns Qt's drag events into a drop target row, folders that open under a resting pointer and
 * scrolling near the edges, and paints grid lines over the row backgrounds. Enter and move events
 * go through draggingUpdated(), which asks the subclass hooks about the row, keeps
 * m_dragTargetIndex up to date and returns the operation that becomes the event's drop action. It
 * also stores the drag info and positions, since the spring-loading and scrolling timers repeat
 * the same update without a new event. Leaving and dropping must therefore reset that stored info
 * and stop the scrolling, or a timer would go on with a finished drag.
 */
#include "ZKOutlineView.h"

#include "ZKViewColorSetMgr.h"

#include <QDragEnterEvent>
#include <QHeaderView>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <cmath>

ZKOutlineView::ZKOutlineView(QWidget *parent)
    : ZKFileOutlineView(parent),
      m_springLoaded(new ZKSpringLoadedHelper(this)),
      m_dragInfoCache(ZKDragInfoCache::cache()),
      m_gridColor(ZKViewColorSetMgr::sharedInstance().defaultSet().gridColor),
      m_dragAutoscrollTimer(new QTimer(this))
{
    m_dragAutoscrollTimer->setInterval(kDragAutoscrollInterval);
    connect(m_dragAutoscrollTimer, &QTimer::timeout, this, [this] { dragAutoscrollStep(); });
    setIndentation(kIndentationPerLevel);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    // Qt's own drop marker stays off, because the name cell draws the target here.
    setDropIndicatorShown(false);
    m_indicator = ZKDragDropIndicatorClient::clientWithDelegate(this);
    connect(m_springLoaded, &ZKSpringLoadedHelper::stageTimerFired, this, [this] { springStageTimerFired(); });
}

ZKOutlineView::~ZKOutlineView()
{
    // The client is a member and outlives this body, so it has to let go of the view before the
    // view's parts are destroyed.
    m_indicator->clearDelegate();
}

QRect ZKOutlineView::dragDropIndicatorRect() const
{
    const QRect visible = viewport()->rect();
    return QRect(viewport()->mapToGlobal(visible.topLeft()), visible.size());
}

void ZKOutlineView::scrollToSelection()
{
    // The first entry is taken as the topmost row. The two moves below also count on
    // selectedRowIndexes() being in ascending order.
    const QList<qint64> rows = selectedRowIndexes();
    if (!rows.isEmpty())
        scrollRowToVisible(rows.first());
}

void ZKOutlineView::moveToBeginning(bool select, bool extendSelection)
{
    if (numberOfRows() == 0)
        return;
    if (select) {
        QList<qint64> rows{0};
        const QList<qint64> selected = selectedRowIndexes();
        // With row 3 as the first selected one, extending gives 0, 1, 2, 3. If row 0 is already
        // selected there is no gap to fill.
        if (extendSelection && !selected.isEmpty() && selected.first() != 0)
            for (qint64 r = 1; r <= selected.first(); ++r)
                rows.append(r);
        selectRowIndexes(rows, extendSelection);
    }
    scrollRowToVisible(0);
}

void ZKOutlineView::moveToEnd(bool select, bool extendSelection)
{
    const qint64 last = numberOfRows() - 1;
    if (last < 0)
        return;
    if (select) {
        QList<qint64> rows{last};
        const QList<qint64> selected = selectedRowIndexes();
        // Fills the gap from the last selected row down: with 10 rows and row 6 selected last, the
        // list is 9, 6, 7, 8. The order does not follow the rows, so selectRowIndexes() must not
        // be given a meaning for it.
        if (extendSelection && !selected.isEmpty() && selected.last() < last)
            for (qint64 r = selected.last(); r < last; ++r)
                rows.append(r);
        selectRowIndexes(rows, extendSelection);
    }
    scrollRowToVisible(last);
}

// ---- Grid ---------------------------------------------------------------------------------------

void ZKOutlineView::setGridStyleMask(int mask)
{
    m_gridStyleMask = mask;
    viewport()->update();
}

void ZKOutlineView::setGridColor(const QColor &c)
{
    m_gridColor = c;
    viewport()->update();
}

QList<double> ZKOutlineView::verticalGridLines(const QRectF &clip) const
{
    QList<double> xs;
    if (!(m_gridStyleMask & GridVertical))
        return xs;
    const int lastColumn = numberOfColumns() - 1;
    for (int c : columnIndexesInRect(clip)) {
        if (c == lastColumn)
            continue;
        const QRectF r = rectOfColumn(c);
        // Rounds the column's right edge to a whole point and steps back half, onto the centre of
        // the last pixel inside. Edges at 100 and 100.4 both give 99.5, while 100.6 gives 100.5.
        xs.append(std::floor(r.x() + r.width() + 0.5) - 0.5);
    }
    return xs;
}

void ZKOutlineView::drawGridInClipRect(QPainter *p, const QRectF &clip) const
{
    if (m_gridStyleMask == GridNone)
        return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    const QColor color = m_gridColor.isValid() ? m_gridColor : palette().color(QPalette::Mid);
    p->setPen(QPen(color, 1.0));
    // Qt's pixel centres are half a point in; the lines' x already ends in .5.
    for (double x : verticalGridLines(clip))
        p->drawLine(QPointF(x, clip.y() - 0.5), QPointF(x, clip.y() - 0.5 + clip.height()));
    if (m_gridStyleMask & GridHorizontal) {
        const QRectF visible(viewport()->rect());
        for (qint64 row : rowsInRect(clip.intersected(visible))) {
            const QRectF r = rectOfRow(row);
            // A filled strip inside the row's bottom edge: a row at y 40 and 20 high gets its line
            // from 59 to 60, leaving the next row's area alone.
            p->fillRect(QRectF(r.x(), r.y() + r.height() - 1.0, r.width(), 1.0), color);
        }
    }
    p->restore();
}

void ZKOutlineView::drawRowBackground(QPainter *p, const QRectF &rowRect, qint64 row) const
{
    // The base class paints first; the other way round its background would cover the lines.
    ZKFileOutlineView::drawRowBackground(p, rowRect, row);
    drawGridInClipRect(p, rowRect);
}

// ---- Drag tracking ------------------------------------------------------------------------------

ZKDragOperation ZKOutlineView::draggingEntered(const ZKDragInfoPtr &info)
{
    return ZKDragDropUtils::decodeDragFlags(info ? info->draggingSourceOperationMask() : ZKDragOperationNone);
}

ZKDragOperation ZKOutlineView::draggingUpdated(const ZKDragInfoPtr &info, const QPointF &point, const QPointF &globalPoint)
{
    m_lastDragInfo = info;
    m_lastDragPoint = point;
    m_lastDragGlobalPoint = globalPoint;
    // performSpringLoadedFolder() records the pointer position just before it opens a folder.
    // Where the helper does not accept the position, the drag counts as over no row, and only the
    // view's own folder is asked.
    const qint64 R = m_springLoaded->isSpringLoadedMousePositionValid(globalPoint) ? dropIndexUnderMouse(point) : -1;
    ZKDragOperation op = ZKDragOperationNone;
    bool spring = false;
    if (R != -1) {
        op = dropInfoIsValidOnIndex(info, R);
        spring = op != ZKDragOperationNone || canSpringLoadRowIndex(R, info);
        if (spring) {
            // Staying on the target moves the spring-loading on, while a new row starts it afresh.
            // A row that can only spring open is targeted too, though the operation returned for
            // it is none.
            if (R == m_dragTargetIndex)
                performSpringLoadedFolder();
            else
                setDragSelection(R);
        }
        // For a row that takes neither a drop nor a spring, the folder above it is tried. The
        // target is set only when it changes, as setting it again would restart the helper at each
        // move. The folder found this way is highlighted but not opened, because the stages
        // advance only for the row under the pointer.
        if (op == ZKDragOperationNone && !spring && levelForRow(R) > 0) {
            const qint64 Q = parentRowForRow(R);
            if (Q != -1) {
                op = dropInfoIsValidOnIndex(info, Q);
                if (op != ZKDragOperationNone && Q != m_dragTargetIndex)
                    setDragSelection(Q);
            }
        }
    }
    if (op == ZKDragOperationNone && !spring) {
        clearDragSelection();
        op = dropInfoIsValidOnIndex(info, -1);
    }
    // The whole-view frame, once on, stays until the drag leaves or ends.
    if (!m_indicator->drawDragDropIndicator())
        m_indicator->setDrawDragDropIndicator(dropInfoIsValidOnIndex(info, -1) != ZKDragOperationNone);
    return ZKDragDropUtils::decodeDragFlags(op);
}

void ZKOutlineView::draggingExited()
{
    m_indicator->setDrawDragDropIndicator(false);
    clearDragSelection();
    m_lastDragInfo.reset();
}

void ZKOutlineView::concludeDragOperation()
{
    // The class name makes this call non-virtual, so a subclass's draggingExited() does not run at
    // the end of a drop.
    ZKOutlineView::draggingExited();
}

bool ZKOutlineView::performDragOperation(const ZKDragInfoPtr &info, QDropEvent *event)
{
    // A source that deletes its originals after a drop reported as done would lose them: the
    // answer is what the drop really did.
    if (!event)
        return false;
    // The event is set to refused beforehand, so a doAcceptDrop() that leaves it untouched reads
    // as nothing done, not as the action proposed during the drag.
    event->setDropAction(Qt::IgnoreAction);
    event->ignore();
    doAcceptDrop(info, event);
    return event->isAccepted() && event->dropAction() != Qt::IgnoreAction;
}

void ZKOutlineView::doAcceptDrop(const ZKDragInfoPtr &, QDropEvent *event)
{
    if (event)
        ZKDragDropUtils::concludeDrop(event, ZKDragOperationNone);
}

void ZKOutlineView::setDragSelection(qint64 row)
{
    // Must come first: it wipes the old row's highlight and ends the helper, which would undo a
    // start() made earlier.
    clearDragSelection();
    m_dragTargetIndex = row;
    m_drawDragTargetIndexSelected = false;
    m_springLoaded->start();
    redrawDragDropHighlightOnRow(row);
}

void ZKOutlineView::clearDragSelection()
{
    const qint64 previous = m_dragTargetIndex;
    // The index is reset before the redraw, because the repaint happens at once and the name cell
    // compares its row with dragTargetIndex(). Done the other way round, the old highlight would
    // be painted again.
    m_dragTargetIndex = -1;
    redrawDragDropHighlightOnRow(previous);
    m_springLoaded->end();
}

void ZKOutlineView::setInvertDragSelection(bool flag)
{
    m_drawDragTargetIndexSelected = flag;
    redrawDragDropHighlightOnRow(m_dragTargetIndex);
}

void ZKOutlineView::performSpringLoadedFolder()
{
    const int stage = m_springLoaded->performSpringLoadedStageForTime();
    if (stage == 3) {
        setInvertDragSelection(true);
    } else if (stage == 4) {
        // The row is saved because clearing the target sets the index to -1. The hook runs last,
        // when the target is gone and the position recorded, since opening a folder can change
        // what lies under the pointer.
        const qint64 row = m_dragTargetIndex;
        clearDragSelection();
        m_springLoaded->recordSpringLoadedMousePosition(m_lastDragGlobalPoint);
        springLoadFolderAtRow(row);
    }
}

void ZKOutlineView::redrawDragDropHighlightOnRow(qint64 row)
{
    if (row == -1)
        return;
    const QRectF r = rectOfRow(row);
    if (r.isNull())
        return;
    // At once, so the highlight follows the drag without waiting for the event loop.
    viewport()->repaint(r.toAlignedRect());
}

qint64 ZKOutlineView::parentRowForRow(qint64 row) const
{
    if (row == -1)
        return -1;
    const int level = levelForRow(row);
    if (level <= 0)
        return -1;
    // Walks up to the nearest row of a lower level. With levels 0, 1, 2, 2 the parent of row 3 is
    // row 1: row 2 is only a sibling. The cost grows with the number of rows in between.
    for (qint64 r = row - 1; r >= 0; --r)
        if (levelForRow(r) < level)
            return r;
    return -1;
}

// A stage that passes after the drag has ended finds m_lastDragInfo reset and does nothing.
void ZKOutlineView::springStageTimerFired()
{
    // The pointer rests over the target: Qt sends no drag events, so run the update again.
    if (m_lastDragInfo && m_dragTargetIndex != -1)
        draggingUpdated(m_lastDragInfo, m_lastDragPoint, m_lastDragGlobalPoint);
}

// ---- Qt drag events -----------------------------------------------------------------------------

Qt::DropAction ZKOutlineView::proposedActionForOperation(const QDropEvent *event, ZKDragOperation op)
{
    switch (op) {
    // Into the trash another program's files go as a copy, as the drop then says.
    case ZKDragOperationDelete: return ZKDragDropUtils::dropActionForEvent(event, op);
    case ZKDragOperationCopy: return Qt::CopyAction;
    case ZKDragOperationLink: return Qt::LinkAction;
    case ZKDragOperationNone: return Qt::IgnoreAction;
    // Any operation without a case of its own is proposed as a move.
    default: return Qt::MoveAction;
    }
}

void ZKOutlineView::answerDragMove(QDragMoveEvent *event, ZKDragOperation op)
{
    const Qt::DropAction action = proposedActionForOperation(event, op);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void ZKOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    const ZKDragInfoPtr info = m_dragInfoCache->update(event);
    // The result is not used; the call gives overrides their notice of the enter, and the update
    // below decides the action.
    draggingEntered(info);
    const QPointF p = event->position();
    const Qt::DropAction action = proposedActionForOperation(event, draggingUpdated(info, p, viewport()->mapToGlobal(p)));
    // The enter is always taken so that the moves follow; each move then says whether it drops.
    if (action != Qt::IgnoreAction)
        event->setDropAction(action);
    event->accept();
}

void ZKOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    const ZKDragInfoPtr info = m_dragInfoCache->update(event);
    const QPointF p = event->position();
    // The update comes before the scrolling, whose timer repeats it with the info and points
    // stored there.
    answerDragMove(event, draggingUpdated(info, p, viewport()->mapToGlobal(p)));
    followDragForAutoscroll(p);
}

void ZKOutlineView::followDragForAutoscroll(const QPointF &point)
{
    // The item view's own scrolling under a drag works from a position it keeps for drags it
    // follows itself; this view follows its drags here, so it scrolls here too.
    int direction = 0;
    const QRect area = viewport()->rect();
    const int margin = autoScrollMargin();
    const QScrollBar *bar = verticalScrollBar();
    // With a viewport 300 high and a margin of 16, the bands are y below 16 and y above 283, as
    // bottom() is 299. A bar already at its end gives no direction, so the timer does not run for
    // nothing.
    if (hasAutoScroll() && area.contains(point.toPoint())) {
        if (point.y() - area.top() < margin && bar->value() > bar->minimum())
            direction = -1;
        else if (area.bottom() - point.y() < margin && bar->value() < bar->maximum())
            direction = 1;
    }
    m_dragAutoscrollDirection = direction;
    // A running timer is left alone: start() would begin its interval again, and steady pointer
    // moves could then hold off the next step indefinitely.
    if (direction == 0)
        m_dragAutoscrollTimer->stop();
    else if (!m_dragAutoscrollTimer->isActive())
        m_dragAutoscrollTimer->start();
}

void ZKOutlineView::stopDragAutoscroll()
{
    m_dragAutoscrollDirection = 0;
    m_dragAutoscrollTimer->stop();
}

void ZKOutlineView::dragAutoscrollStep()
{
    QScrollBar *bar = verticalScrollBar();
    const int before = bar->value();
    bar->setValue(before + m_dragAutoscrollDirection * qMax(1, rowHeight()));
    // setValue() keeps the value within the bar's range, so an unchanged value means the end is
    // reached. The qMax above keeps a row height of 0 from looking like that.
    if (bar->value() == before) {
        stopDragAutoscroll();
        return;
    }
    // Other rows are under the resting pointer now.
    if (m_lastDragInfo)
        draggingUpdated(m_lastDragInfo, m_lastDragPoint, m_lastDragGlobalPoint);
}

void ZKOutlineView::dragLeaveEvent(QDragLeaveEvent *)
{
    stopDragAutoscroll();
    draggingExited();
    m_dragInfoCache->clear();
}

void ZKOutlineView::dropEvent(QDropEvent *event)
{
    stopDragAutoscroll();
    const ZKDragInfoPtr info = m_dragInfoCache->update(event);
    // The drop runs while the target is still set, so doAcceptDrop() can read dragTargetIndex();
    // concluding the drag then clears it.
    if (prepareForDragOperation())
        performDragOperation(info, event);
    concludeDragOperation();
    m_dragInfoCache->clear();
    // Forgotten so that the next drag is not judged by the place where a folder sprang open in
    // this one.
    m_springLoaded->forgetSpringLoadedMousePosition();
}

void ZKOutlineView::keyPressEvent(QKeyEvent *event)
{
    if (handledLoopAroundKeyDown(event, this, nullptr))
        return;
    // Option with Up or Down goes to the first or the last row (Shift extends the selection).
    const Qt::KeyboardModifiers mods = event->modifiers();
    // With Control held as well, the key goes on to the base class.
    if ((mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) &&
        (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        const bool extend = mods & Qt::ShiftModifier;
        if (event->key() == Qt::Key_Up)
            moveToBeginning(true, extend);
        else
            moveToEnd(true, extend);
        return;
    }
    ZKFileOutlineView::keyPressEvent(event);
}
