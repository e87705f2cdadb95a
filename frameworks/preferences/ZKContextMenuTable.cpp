/*
 * Replaces the list widget's own drag and drop with one where the delegate owns the data. A press
 * records the row, and a move past the drag distance calls dragRow, which asks the delegate for
 * the data, runs the drag and reports its end. On the receiving side the enter and move handlers
 * ask the delegate whether the data is welcome, and dropEvent turns the position into a gap and
 * hands over the drop. Items are not moved, added or removed here; the delegate refills the table.
 */
#include "ZKContextMenuTable.h"

#include <QApplication>
#include <QDrag>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMimeData>

ZKContextMenuTable::ZKContextMenuTable(ZKContextMenuTableDelegate *delegate, bool acceptsDrops, QWidget *parent)
    : QListWidget(parent), m_delegate(delegate), m_acceptsDrops(acceptsDrops)
{
    setDragEnabled(true);
    setAcceptDrops(acceptsDrops);
    viewport()->setAcceptDrops(acceptsDrops);
    setDropIndicatorShown(true);
    setDragDropOverwriteMode(false);
    setDragDropMode(acceptsDrops ? QAbstractItemView::DragDrop : QAbstractItemView::DragOnly);
}

// The upper half of a row means the gap before it, the lower half the gap after. For row 2
// covering y 40 to 59, a drop at 45 gives 2 and one at 55 gives 3. A position on no row gives the
// end, which is 0 in an empty list.
int ZKContextMenuTable::dropRowAt(QPoint pos) const
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return count();
    return pos.y() < visualRect(index).center().y() ? index.row() : index.row() + 1;
}

// Sends drags begun by the base class through dragRow as well, which also bypasses the base
// class's removal of rows after a move.
void ZKContextMenuTable::startDrag(Qt::DropActions)
{
    dragRow(currentRow());
}

void ZKContextMenuTable::mousePressEvent(QMouseEvent *event)
{
    m_pressPos = event->position().toPoint();
    // A press beside the rows yields -1 too, as an invalid index has that row, and then no drag
    // starts.
    m_pressRow = event->button() == Qt::LeftButton ? indexAt(m_pressPos).row() : -1;
    QListWidget::mousePressEvent(event);
}

void ZKContextMenuTable::mouseMoveEvent(QMouseEvent *event)
{
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0
        && (event->position().toPoint() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int row = m_pressRow;
        // Cleared first because dragRow doesn't return until the drag is over, and move events
        // arriving meanwhile must not start a second one.
        m_pressRow = -1;
        dragRow(row);
        return;
    }
    QListWidget::mouseMoveEvent(event);
}

void ZKContextMenuTable::dragRow(int row)
{
    QMimeData *data = row >= 0 ? m_delegate->tableView_writeRow(this, row) : nullptr;
    if (!data)
        return;
    // The token lets dropEvent recognise a drag from this very table, and so tell a move from a
    // copy, even when the event names no source.
    data->setData(kSourceType, m_token);
    auto *drag = new QDrag(this);
    // The drag owns the data from here on, so the delegate's last look at it has to come before
    // the drag is deleted.
    drag->setMimeData(data);
    if (QListWidgetItem *item = this->item(row))
        drag->setPixmap(viewport()->grab(visualItemRect(item)));
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction);
    const QObject *target = drag->target();
    // No target at all counts as outside, and so does a widget belonging to another window.
    const bool outside = !target || !target->isWidgetType() || static_cast<const QWidget *>(target)->window() != window();
    m_delegate->tableView_draggingEnded(this, data, action, outside);
    drag->deleteLater();
}

void ZKContextMenuTable::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_acceptsDrops && m_delegate->tableView_validateDrop(this, event->mimeData())) {
        // The base handler isn't called here, so the dragging state that the drop line depends on
        // is set by hand; dropEvent ends it.
        setState(DraggingState);
        event->setDropAction(Qt::MoveAction);
        event->accept();
        return;
    }
    event->ignore();
}

void ZKContextMenuTable::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_acceptsDrops || !m_delegate->tableView_validateDrop(this, event->mimeData())) {
        event->ignore();
        return;
    }
    // The base class draws the line between the rows; the drop is ours to judge.
    QListWidget::dragMoveEvent(event);
    // Set after the base call so that this answer replaces whatever the base class decided about
    // the event.
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ZKContextMenuTable::dropEvent(QDropEvent *event)
{
    setState(NoState);
    viewport()->update();
    if (!m_acceptsDrops) {
        event->ignore();
        return;
    }
    const QMimeData *data = event->mimeData();
    const bool fromSelf = event->source() == this || (data && data->data(kSourceType) == m_token);
    if (m_delegate->tableView_acceptDrop(this, data, dropRowAt(event->position().toPoint()), fromSelf)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ZKContextMenuTable::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) {
        m_delegate->tableView_keyDown(this);
        return;
    }
    QListWidget::keyPressEvent(event);
}
