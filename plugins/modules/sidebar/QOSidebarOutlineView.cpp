/*
 * Turns pointer positions during a drag into drop places, asks the controller what a place would
 * do, and paints the answer over the rows. Enter and move events take the same path:
 * proposedPlace, then validateDrop, which may change the place, then showPlace with the result.
 * The enter, move and drop handlers do not call QTreeView's, so the model's own drop handling
 * plays no part. Beside this, a drag from elsewhere that rests on a row runs through timed stages
 * until the row is opened.
 */
#include "QOSidebarOutlineView.h"

#include "QOSidebarMainViewController.h"
#include "ZKSpringLoadedHelper.h"

#include <QCursor>
#include <QDrag>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QPainter>

QOSidebarOutlineView::QOSidebarOutlineView(QOSidebarMainViewController *controller, QWidget *parent)
    : QTreeView(parent)
    , m_controller(controller)
{
    setDragEnabled(true);
    setAcceptDrops(true);
    // The built-in indicator stays off because paintEvent draws the place the controller settled
    // on, which can differ from the row under the pointer.
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    m_springLoaded = new ZKSpringLoadedHelper(this);
    // The timer carries the stages on while the pointer rests and no move events arrive.
    connect(m_springLoaded, &ZKSpringLoadedHelper::stageTimerFired, this, &QOSidebarOutlineView::springStage);
}

void QOSidebarOutlineView::springLoad(const QModelIndex &row, const QPoint &globalPos)
{
    m_lastDragPos = globalPos;
    const bool opens = row.isValid() && m_controller->springLoadable(row)
                       && m_springLoaded->isSpringLoadedMousePositionValid(QPointF(globalPos));
    if (!opens) {
        m_springRow = QPersistentModelIndex();
        m_springLoaded->end();
        return;
    }
    // Only a new row starts the stages anew; moves within the same row must not restart the wait.
    if (m_springRow != row) {
        m_springRow = row;
        m_springLoaded->start();
    }
    springStage();
}

void QOSidebarOutlineView::springStage()
{
    // The persistent index turns invalid when a rebuild removes the row, so a timer that fires
    // late opens nothing.
    if (!m_springRow.isValid())
        return;
    if (m_springLoaded->performSpringLoadedStageForTime() == 4) {
        // The row is copied and the spring state cleared before springOpen, so a call that arrives
        // while the place opens finds nothing pending and cannot open it twice.
        const QModelIndex row = m_springRow;
        m_springRow = QPersistentModelIndex();
        m_springLoaded->end();
        m_springLoaded->recordSpringLoadedMousePosition(QPointF(m_lastDragPos));
        m_controller->springOpen(row);
    }
}

QOSidebarDropPlace QOSidebarOutlineView::proposedPlace(const QPoint &pos) const
{
    const QModelIndex at = indexAt(pos);
    // Below the last row the place is the gap after the last group.
    if (!at.isValid())
        return {QModelIndex(), int(model()->rowCount())};
    const QRect r = visualRect(at);
    // An entry row has three zones. With its top at 100 and a height of 20, quarter is 5: y 100 to
    // 104 is the gap before the row, 105 to 114 the row itself, 115 to 119 the gap after it. The
    // lower bound of 1 leaves even a very flat row an edge zone.
    const int quarter = std::max(1, r.height() / 4);
    if (!at.parent().isValid()) {
        // A group row: its lower part above its first row, when open, is the gap before it.
        if (isExpanded(at) && pos.y() > r.bottom() - quarter)
            return {at, 0};
        return {at, -1};
    }
    if (pos.y() < r.top() + quarter)
        return {at.parent(), at.row()};
    if (pos.y() > r.bottom() - quarter)
        return {at.parent(), at.row() + 1};
    return {at, -1};
}

void QOSidebarOutlineView::startDrag(Qt::DropActions)
{
    const QModelIndex index = currentIndex().isValid() ? currentIndex() : indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    QMimeData *data = m_controller->dragData(index);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    drag->setPixmap(viewport()->grab(visualRect(index)));
    // Copied before exec, because the drag owns the mime data and may have deleted it by the time
    // exec returns.
    const QByteArray payload = data->data(kQOSidebarItemMimeType);
    // Blocks until the drag is over, so a drop on this view has already been handled when
    // dragEnded is called.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    showPlace({}, false);
    m_controller->dragEnded(payload, QCursor::pos());
}

namespace {
// Files taken as favourites or devices are only named, never moved: a source that cannot link
// is told of a copy, which leaves its files where they are.
Qt::DropAction offered(Qt::DropAction action, const QDropEvent *event)
{
    if (action == Qt::LinkAction && !(event->possibleActions() & Qt::LinkAction))
        return Qt::CopyAction;
    return action;
}
} // namespace

void QOSidebarOutlineView::dragEnterEvent(QDragEnterEvent *event)
{
    QOSidebarDropPlace place = proposedPlace(event->position().toPoint());
    const Qt::DropAction action = offered(m_controller->validateDrop(event->mimeData(), event->source() == this, place, event->possibleActions(), event->modifiers()), event);
    event->setDropAction(action);
    event->setAccepted(true);  // the place may change as it moves
    showPlace(place, action != Qt::IgnoreAction);
}

void QOSidebarOutlineView::dragMoveEvent(QDragMoveEvent *event)
{
    QOSidebarDropPlace place = proposedPlace(event->position().toPoint());
    // A drag of the sidebar's own rows passes over folders without springing them open.
    if (event->source() != this)
        springLoad(indexAt(event->position().toPoint()), mapToGlobal(event->position().toPoint()));
    const Qt::DropAction action = offered(m_controller->validateDrop(event->mimeData(), event->source() == this, place, event->possibleActions(), event->modifiers()), event);
    if (action == Qt::IgnoreAction) {
        event->ignore();
    } else {
        event->setDropAction(action);
        event->accept();
    }
    showPlace(place, action != Qt::IgnoreAction);
}

void QOSidebarOutlineView::dragLeaveEvent(QDragLeaveEvent *event)
{
    springLoad({}, {});
    m_springLoaded->forgetSpringLoadedMousePosition();
    showPlace({}, false);
    QTreeView::dragLeaveEvent(event);
}

void QOSidebarOutlineView::dropEvent(QDropEvent *event)
{
    QOSidebarDropPlace place = proposedPlace(event->position().toPoint());
    const bool fromHere = event->source() == this;
    // Asked again and not remembered from the last move, since the modifiers or the rows may have
    // changed in between.
    const Qt::DropAction action = offered(m_controller->validateDrop(event->mimeData(), fromHere, place, event->possibleActions(), event->modifiers()), event);
    springLoad({}, {});
    m_springLoaded->forgetSpringLoadedMousePosition();
    // The indicator goes before acceptDrop, which may change the rows its rectangle was measured
    // from.
    showPlace({}, false);
    if (action == Qt::IgnoreAction || !m_controller->acceptDrop(event->mimeData(), fromHere, place, event->possibleActions(), event->modifiers())) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void QOSidebarOutlineView::showPlace(const QOSidebarDropPlace &place, bool shown)
{
    QRect indicator;
    bool gap = false;
    if (shown) {
        if (place.child < 0) {
            indicator = visualRect(place.parent);
        } else {
            gap = true;
            const int rows = model()->rowCount(place.parent);
            QRect r;
            // The line is 2 high and straddles the row's edge: before a row whose top is 100 it
            // covers y 99 and 100, after a last row whose bottom is 119 it covers 119 and 120. A
            // group without rows gets it under its own row, an empty top level at the foot of the
            // viewport.
            if (place.child < rows)
                r = visualRect(model()->index(place.child, 0, place.parent)), indicator = QRect(r.left(), r.top() - 1, r.width(), 2);
            else if (rows > 0)
                r = visualRect(model()->index(rows - 1, 0, place.parent)), indicator = QRect(r.left(), r.bottom(), r.width(), 2);
            else if (place.parent.isValid())
                r = visualRect(place.parent), indicator = QRect(r.left(), r.bottom(), r.width(), 2);
            else
                indicator = QRect(0, viewport()->height() - 2, viewport()->width(), 2);
        }
    }
    // Move events arrive far more often than the place changes, so the viewport is repainted only
    // for a new rectangle or kind of marker.
    if (indicator == m_indicator && gap == m_indicatorIsGap)
        return;
    m_indicator = indicator;
    m_indicatorIsGap = gap;
    viewport()->update();
}

void QOSidebarOutlineView::paintEvent(QPaintEvent *event)
{
    QTreeView::paintEvent(event);
    if (m_indicator.isNull())
        return;
    QPainter p(viewport());
    const QColor colour = palette().color(QPalette::Highlight);
    if (m_indicatorIsGap) {
        p.fillRect(m_indicator, colour);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour, 2));
        // Pulled in by 1 because the 2-wide pen is centred on its path and would otherwise spill
        // over the row's edges.
        p.drawRoundedRect(QRectF(m_indicator).adjusted(1, 1, -1, -1), 4, 4);
    }
}
