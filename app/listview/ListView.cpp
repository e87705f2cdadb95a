#include "ListView.h"

#include "ListViewController.h"
#include "ZKDragDropUtils.h"

#include <QKeyEvent>
#include <QMouseEvent>

ListView::ListView(ListViewController *controller, QWidget *parent) : ZKOutlineView(parent), m_controller(controller)
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);   // the listing sorts; header clicks ask it to
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setIndentation(kIndentationPerLevel);
}

ZKFileDescPtr ListView::dropDescForRow(qint64 row) const
{
    if (row >= 0)
        if (ZKFileServerItemPtr item = m_controller->itemAtRow(row); item && item->hasChildren())
            return item->desc();
    return nullptr;
}

ZKDragOperation ListView::dropInfoIsValidOnIndex(const ZKDragInfoPtr &info, qint64 row)
{
    const ZKFileDescPtr desc = dropDescForRow(row);
    if (row >= 0 && !desc)
        return ZKDragOperationNone;
    return m_controller->browserModel()->validateDrop(info, desc);
}

bool ListView::canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &info)
{
    const ZKFileDescPtr desc = dropDescForRow(row);
    return desc && m_controller->browserModel()->validateSpringLoad(info, desc);
}

void ListView::springLoadFolderAtRow(qint64 row)
{
    if (const ZKFileDescPtr desc = dropDescForRow(row))
        m_controller->browserModel()->springLoadFolder(desc);
}

void ListView::doAcceptDrop(const ZKDragInfoPtr &info, QDropEvent *event)
{
    const qint64 row = dragTargetIndex();
    ZKFileDescPtr desc = dropDescForRow(row);
    if (!desc)
        desc = m_controller->browserModel()->containingDirectory();
    const ZKDropResult result = m_controller->browserModel()->acceptDrop(info, desc);
    ZKDragDropUtils::concludeDrop(event, result.operation);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (m_controller->keyDownEvent(event))
        return;
    ZKOutlineView::keyPressEvent(event);
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        // A middle click opens the row under the pointer as a double click would.
        const qint64 row = rowAtPoint(event->position());
        if (row >= 0) {
            selectRowIndexes({row}, false);
            m_controller->browserModel()->sendDoubleClick();
        }
        return;
    }
    ZKOutlineView::mousePressEvent(event);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A double click on a row opens it; the base's handling would run a second press through
    // the helper while it still holds the first (it re-enters mousePressEvent), so it only sees
    // the clicks that open nothing.
    const qint64 row = event->button() == Qt::LeftButton ? rowAtPoint(event->position()) : -1;
    if (row < 0) {
        ZKOutlineView::mouseDoubleClickEvent(event);
        return;
    }
    if (!isRowSelected(row))
        selectRowIndexes({row}, event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier));
    event->accept();
    m_controller->browserModel()->sendDoubleClick();
}
