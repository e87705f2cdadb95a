/*
 * Stands between the outline view and another delegate, the target: calls from the view are passed
 * on, with steps for renaming, dragging and clicking added around some of them. Without a target,
 * the calls that return a value answer null, empty or false, except the row height. What concerns
 * the shown folder is asked of the list view's controller, looked up on each call and allowed to
 * be missing. The list view itself and its renamer are used unchecked, so both must exist whenever
 * the view calls. A drag's start and end share one piece of state, the request saved between them.
 */
#include "ListViewOutlineViewDelegate.h"

#include "ListView.h"
#include "ListViewController.h"
#include "ZKBrowserViewController.h"
#include "ZKFileTableCell.h"
#include "ZKListViewOptionsModel.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKUserDefaults.h"

ZKCell *ListViewOutlineViewDelegate::dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index)
{
    return m_target ? m_target->dataCellForColumn(view, column, index) : nullptr;
}

int ListViewOutlineViewDelegate::heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index)
{
    // A row needs a height even with no target, so the base class supplies it.
    return m_target ? m_target->heightOfRowByItem(view, index) : ZKFileOutlineViewDelegate::heightOfRowByItem(view, index);
}

QString ListViewOutlineViewDelegate::toolTipForCell(ZKFileOutlineView *view, int column, const QModelIndex &index,
                                                    const QPointF &point)
{
    return m_target ? m_target->toolTipForCell(view, column, index, point) : QString();
}

bool ListViewOutlineViewDelegate::shouldEditTableColumn(ZKFileOutlineView *view, int column, const QModelIndex &index)
{
    return m_target && m_target->shouldEditTableColumn(view, column, index);
}

void ListViewOutlineViewDelegate::setObjectValue(ZKFileOutlineView *view, const QVariant &value, int column,
                                                 const QModelIndex &index)
{
    if (m_target)
        m_target->setObjectValue(view, value, column, index);
}

void ListViewOutlineViewDelegate::willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column,
                                                  const QModelIndex &index)
{
    // The target prepares the cell first, so that turning the text off below has the last word.
    if (m_target)
        m_target->willDisplayCell(view, cell, column, index);
    // The old name is not drawn under the rename editor.
    ZKRenamer *renamer = m_listView->renamer();
    if (!renamer->isRenaming() || column != view->outlineTableColumn())
        return;
    auto *nameCell = dynamic_cast<ZKFileTableCell *>(cell);
    ListViewController *controller = m_listView->viewController();
    // The row is matched by its item, not by a remembered row number, so the right cell is found
    // after rows have moved. Requiring a renamed item keeps a row without an item from matching a
    // null one.
    if (nameCell && controller && renamer->item()
        && controller->itemAtRow(view->rowForIndex(index)) == renamer->item())
        nameCell->setDisableTextDrawing(true);
}

bool ListViewOutlineViewDelegate::writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data)
{
    // Ended before the items are written, and even when no target is there to write them.
    m_listView->renamer()->endRename(true);
    return m_target && m_target->writeItems(view, indexes, data);
}

void ListViewOutlineViewDelegate::tableHelper_sendSelectionChangedNotification()
{
    if (m_target)
        m_target->tableHelper_sendSelectionChangedNotification();
}

void ListViewOutlineViewDelegate::tableHelper_performActionButtonClick()
{
    // The open button opens like a double click.
    if (ListViewController *controller = m_listView->viewController())
        controller->browserModel()->sendDoubleClick();
}

void ListViewOutlineViewDelegate::tableHelper_performIconButtonClick()
{
    if (ListViewController *controller = m_listView->viewController())
        controller->browserModel()->sendDoubleClick();
}

void ListViewOutlineViewDelegate::tableHelper_dragStarted()
{
    ListViewController *controller = m_listView->viewController();
    // Saved before the target hears of the drag, so nothing it does can alter what is remembered.
    m_savedServerRequest = controller ? controller->serverRequest() : nullptr;
    if (m_target)
        m_target->tableHelper_dragStarted();
}

void ListViewOutlineViewDelegate::tableHelper_dragEnded()
{
    // Taken out of the member before the target is called: the early returns below leave nothing
    // behind for the next drag. With folder A saved and B shown at the end, A's directory is
    // revealed; with A still shown, nothing happens.
    const ZKFileServerRequestPtr saved = std::move(m_savedServerRequest);
    m_savedServerRequest.reset();
    if (m_target)
        m_target->tableHelper_dragEnded();
    ListViewController *controller = m_listView->viewController();
    // An end without a saved start stops here too.
    if (!controller || !saved || saved->isNull() || !saved->directory())
        return;
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(kRestoreLocationAfterDrag))
        return;
    // A folder sprang open under the drag: the browser goes back where the drag began, as any
    // request for this browser of the window would take it.
    if (controller->serverRequest() == saved)
        return;
    ZKRevealer::revealItem(saved->directory(),
                           ZKRevealParameters::params(true, {{QStringLiteral("browserID"), controller->browserID()}}),
                           m_listView->window());
}

void ListViewOutlineViewDelegate::tableHelper_performDraggedOperation(quint64 operation)
{
    if (m_target)
        m_target->tableHelper_performDraggedOperation(operation);
}

ZKFileDescList ListViewOutlineViewDelegate::tableHelper_selection(bool resolveAliases)
{
    ListViewController *controller = m_listView->viewController();
    return controller ? controller->selectedDescs(resolveAliases) : ZKFileDescList();
}

bool ListViewOutlineViewDelegate::tableHelper_shouldTrackActionButton()
{
    ListViewController *controller = m_listView->viewController();
    const auto options = controller ? controller->listViewOptionsModel() : nullptr;
    // No controller or no options means no tracking.
    return options && options->showOpenButton();
}

bool ListViewOutlineViewDelegate::tableHelper_shouldTrackIconButton()
{
    // Read at each call, so a changed default counts from the next one.
    return ZKUserDefaults::standardUserDefaults().boolForKey(kDoubleClickWhenClickingIcon);
}
