#include "ListView.h"

#include "BrowserActions.h"
#include "ListViewController.h"
#include "ListViewOutlineViewDelegate.h"
#include "ZKBrowserViewController.h"
#include "ZKClickState.h"
#include "ZKDragDropUtils.h"
#include "ZKFileServerItemSearch.h"
#include "ZKPerform.h"
#include "ZKStringImager.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

ListView::ListView(ListViewController *controller, QWidget *parent)
    : ZKOutlineView(parent),
      m_controller(controller),
      m_delegateFilter(std::make_unique<ListViewOutlineViewDelegate>(this)),
      m_renamer(ZKRenamer::renamer(this))
{
    setAcceptDrops(true);
    setDragEnabled(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(false);   // the listing sorts; header clicks ask it to
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setIndentation(kIndentationPerLevel);
    setAttribute(Qt::WA_MacShowFocusRect, false);   // no focus ring
    connect(this, &ZKFileOutlineView::doubleAction, this, [this](qint64 row) {
        // A double click with Ctrl toggles the row's selection on each press; the row it opens
        // (in a new window) is selected all the same.
        if (row >= 0 && !isRowSelected(row))
            selectRowIndexes({row}, true);
        doubleClickAction();
    });
    m_autoExpandTimer = new QTimer(this);
    m_autoExpandTimer->setSingleShot(true);
    m_autoExpandTimer->setInterval(int(kAutoExpandDelay * 1000));
    connect(m_autoExpandTimer, &QTimer::timeout, this, [this] { autoExpandTimerFired(); });
}

ListView::~ListView()
{
    ZKFileOutlineView::setDelegate(nullptr);
    m_renamer->clearDelegate();
}

void ListView::setDelegate(ZKFileOutlineViewDelegate *delegate)
{
    m_delegateFilter->setTarget(delegate);
    ZKFileOutlineView::setDelegate(delegate ? m_delegateFilter.get() : nullptr);
}

ZKFileServerItemList ListView::visibleItems() const
{
    return m_controller ? m_controller->visibleItems() : ZKFileServerItemList();
}

BrowserActions *ListView::browserActions() const
{
    return m_controller ? m_controller->browserActions() : nullptr;
}

// ---- Mouse --------------------------------------------------------------------------------------

void ListView::noteMouseDown(quint64 eventNumber)
{
    m_mouseDownNumber = qint64(eventNumber);
    if (m_focusedByComingMouseDown) {
        m_focusedByComingMouseDown = false;
        m_firstResponderEventNumber = m_mouseDownNumber;
    }
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    anyMouseDown(event, false);
}

void ListView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt reports the second press of a double click this way: the same rules as any press.
    anyMouseDown(event, true);
}

void ListView::anyMouseDown(QMouseEvent *event, bool doubleClick)
{
    const auto inherited = [&] {
        if (doubleClick)
            ZKOutlineView::mouseDoubleClickEvent(event);
        else
            ZKOutlineView::mousePressEvent(event);
    };
    if (helper()->isHandingOver()) {
        // The view's own handling of an event the helper passed on; not a new mouse-down.
        inherited();
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        otherMouseDown(event);
        return;
    }
    if (event->button() == Qt::RightButton)
        noteMouseDown(ZKClickState::clickState(event, viewport())->eventNumber());
    if (event->button() != Qt::LeftButton || mouseDown(event))
        inherited();
    m_mouseDownNumber = -1;
}

bool ListView::mouseDown(QMouseEvent *event)
{
    const ZKClickStatePtr click = ZKClickState::clickState(event, viewport());
    noteMouseDown(click->eventNumber());
    // A rename waiting for its delay (the first click of a double click) ends here.
    m_renamer->endRename(true);

    const ZKFileOutlineHelper::Hit hit = helper()->findClickedItem(event->position());
    // A group row takes no clicks, wherever in the row.
    const qint64 row = rowAtPoint(event->position());
    const ZKFileServerItemPtr item = row >= 0 && m_controller ? m_controller->itemAtRow(row) : nullptr;
    if (item && item->isGroupHeader()) {
        event->accept();
        return false;
    }

    QWidget *win = window();
    const bool renameByClick = !click->isContextualMenuClickInView(viewport()) && hit.text && click->isSingleClick()
                               && win && win->isActiveWindow() && hasFocus()
                               && m_firstResponderEventNumber != qint64(click->eventNumber())
                               && hit.column == helper()->nameColumnIndex();
    if (renameByClick) {
        if (click->optionKey())
            renameRow(hit.row, false);
        else if (click->commandKey() || click->controlKey())
            ;   // never
        else if (isRowSelected(hit.row) && numberOfSelectedRows() == 1)
            renameRow(hit.row, true);
    }
    if (m_renamer->isRenaming()) {
        event->accept();
        return false;
    }
    return true;
}

void ListView::otherMouseDown(QMouseEvent *event)
{
    // The view's own handling of the middle button never runs.
    event->accept();
    const ZKFileOutlineHelper::Hit hit = helper()->findClickedItem(event->position());
    if (hit.row < 0 || !(hit.icon || hit.text) || !m_controller)
        return;
    const ZKFileServerItemPtr item = m_controller->itemAtRow(hit.row);
    if (!item || item->isGroupHeader())
        return;
    const ZKFileDescPtr folder = item->resolvedDesc();
    if (!folder || !folder->isDirectory())
        return;
    // The window opens the folder in a new tab; nothing happens when nobody takes the command.
    QAction sender;
    sender.setData(QVariant::fromValue(folder));
    ZKResponderChain::tryToPerform(kCreateNewTabAction, &sender, this);
}

void ListView::doubleClickAction()
{
    if (m_ignoreDoubleClickInTableHeader || !m_controller)
        return;
    m_controller->browserModel()->sendDoubleClick();
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (m_controller && m_controller->keyDownEvent(event))
        return;
    ZKOutlineView::keyPressEvent(event);
}

void ListView::contextMenuEvent(QContextMenuEvent *event)
{
    // Only for a right click, and never on a group row.
    if (!m_menu || event->reason() != QContextMenuEvent::Mouse) {
        event->ignore();
        return;
    }
    const qint64 row = rowAtPoint(event->pos());
    if (row >= 0 && m_controller)
        if (const ZKFileServerItemPtr item = m_controller->itemAtRow(row); item && item->isGroupHeader())
            return;
    event->accept();
    m_menu->popup(event->globalPos());
}

// ---- Focus --------------------------------------------------------------------------------------

void ListView::focusInEvent(QFocusEvent *event)
{
    ZKOutlineView::focusInEvent(event);
    // The window coming to the front, or a menu closing, gives the focus back to the widget that
    // had it: that widget did not become first responder anew.
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        becomeFirstResponder(event->reason());
}

void ListView::focusOutEvent(QFocusEvent *event)
{
    ZKOutlineView::focusOutEvent(event);
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // The rename editor taking the keyboard is part of the view's own rename.
    if (m_renamer->ownsWidget(QApplication::focusWidget()))
        return;
    resignFirstResponder();
}

void ListView::becomeFirstResponder(Qt::FocusReason reason)
{
    if (m_controller)
        m_controller->viewBecomesFirstResponder();
    m_focusedByComingMouseDown = false;
    if (reason != Qt::MouseFocusReason) {
        m_firstResponderEventNumber = -1;
    } else if (m_mouseDownNumber >= 0) {
        m_firstResponderEventNumber = m_mouseDownNumber;
    } else {
        // Qt focuses a widget before it delivers the press that focused it: the press coming
        // now is that mouse-down. Should none come (a click on the header), the mark goes.
        m_firstResponderEventNumber = -1;
        m_focusedByComingMouseDown = true;
        ZKPerform::nextTurn(this, [this] { m_focusedByComingMouseDown = false; });
    }
}

void ListView::resignFirstResponder()
{
    m_renamer->endRename(true);
    if (m_controller)
        m_controller->viewResignsFirstResponder();
}

// ---- Renaming -----------------------------------------------------------------------------------

bool ListView::renameSelection()
{
    const QList<qint64> rows = selectedRowIndexes();
    if (rows.isEmpty())
        return false;
    // The row selected last: the current row when it is selected.
    qint64 row = rowForIndex(currentIndex());
    if (row < 0 || !isRowSelected(row))
        row = rows.last();
    scrollRowToVisible(row);
    renameRow(row, false);
    return true;
}

void ListView::renameRow(qint64 row, bool delay)
{
    const ZKFileServerItemPtr item = m_controller ? m_controller->itemAtRow(row) : nullptr;
    const ZKFileDescPtr desc = item && !item->isGroupHeader() ? item->desc() : nullptr;
    if (!desc || desc->isReadOnly())
        return;
    // The editor shows the name as the row does: the list's font and the item's styles.
    const ZKTextAttributes attributes = m_controller->appearance().nameTextAttributes(*item);
    m_renamer->rename(item, row, desc->displayNameForRename(), !(desc->isFile() || desc->isPackage()), window(),
                      attributes, false, delay);
}

qint64 ListView::rowOfRename(const ZKRenamerItem &item, const ZKRenamerContext &context) const
{
    if (!context || !m_controller)
        return -1;
    if (!item || m_controller->itemAtRow(*context) == item)
        return *context;
    // The list changed since the rename began: the item's row now.
    const qint64 n = numberOfRows();
    for (qint64 r = 0; r < n; ++r)
        if (m_controller->itemAtRow(r) == item)
            return r;
    return -1;
}

QRect ListView::screenRectForRenamedText(bool minimal)
{
    const qint64 row = rowOfRename(m_renamer->item(), m_renamer->context());
    const int column = helper()->nameColumnIndex();
    if (row < 0 || column < 0)
        return {};
    QRectF text;
    helper()->rectsForRow(row, column, nullptr, &text, minimal);
    if (text.isEmpty())
        return {};
    if (!minimal) {
        // The editor stays within the round ends of a name drawn on a label plate.
        if (auto *cell = dynamic_cast<ZKFileTableCell *>(preparedCellAtColumn(column, row)); cell && cell->textImage()) {
            const qreal caps = cell->textImage()->endcapWidth();
            text.adjust(caps, 0, -caps, 0);
        }
    }
    const QRect r = text.toAlignedRect();
    return QRect(viewport()->mapToGlobal(r.topLeft()), r.size());
}

QRect ListView::renamerDelegate_screenRectForText()
{
    return screenRectForRenamedText(true);
}

QRect ListView::renamerDelegate_screenRectForEditor()
{
    return screenRectForRenamedText(false);
}

void ListView::renamerDelegate_renameDidEnd()
{
    if (m_controller)
        m_controller->renameDidEnd();
    viewport()->update();
}

void ListView::renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context,
                                          const QString &newName)
{
    if (!m_controller || !item)
        return;
    const qint64 row = rowOfRename(item, context);
    auto listed = std::static_pointer_cast<ZKFileServerItem>(std::const_pointer_cast<void>(item));
    m_controller->browserModel()->renameItem(listed, newName);
    if (row >= 0)
        viewport()->update(rectOfRow(row).toAlignedRect());
}

std::optional<ZKFileRep> ListView::renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                       const ZKRenamerContext &context)
{
    const qint64 row = rowOfRename(item, context);
    const qint64 n = numberOfRows();
    if (row < 0 || n == 0 || !m_controller)
        return std::nullopt;
    // Round the ends: after the last row comes the first, before the first the last.
    const qint64 next = backwards ? (row == 0 ? n - 1 : row - 1) : (row >= n - 1 ? 0 : row + 1);
    const ZKFileServerItemPtr nextItem = m_controller->itemAtRow(next);
    if (!nextItem || nextItem->isGroupHeader() || !nextItem->desc())
        return std::nullopt;
    return ZKFileRep::rep(nextItem->desc());
}

void ListView::renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &, const ZKRenamerContext &)
{
    if (!m_controller)
        return;
    const qsizetype index = ZKFileServerItemSearch::search(m_controller->visibleItems())->indexWithFileRep(next);
    if (index == ZKFileServerItemSearch::kNotFound)
        return;
    scrollRowToVisible(index);
    renameRow(index, false);
}

// ---- Expanding ----------------------------------------------------------------------------------

void ListView::expandItem(qint64 row, bool expandChildren, bool userEvent)
{
    // How deep an expansion with children goes is the controller's (expandRow).
    if (m_ignoreExpandItem || !m_controller)
        return;
    m_controller->expandRow(row, expandChildren, userEvent);
}

void ListView::collapseItem(qint64 row, bool collapseChildren)
{
    if (!m_controller)
        return;
    const QPersistentModelIndex index = indexAtRow(row);
    if (!index.isValid())
        return;
    if (collapseChildren) {
        // The folders inside first, the deepest first, so that they are closed when it opens again.
        QList<QPersistentModelIndex> inner;
        QList<QModelIndex> pending{index};
        while (!pending.isEmpty()) {
            const QModelIndex parent = pending.takeLast();
            for (int r = 0, n = model()->rowCount(parent); r < n; ++r) {
                const QModelIndex child = model()->index(r, 0, parent);
                if (isExpanded(child)) {
                    inner.append(child);
                    pending.append(child);
                }
            }
        }
        for (auto it = inner.crbegin(); it != inner.crend(); ++it)
            if (it->isValid())
                collapse(*it);
    }
    m_controller->collapseRow(rowForIndex(index), true);
}

QList<QPersistentModelIndex> ListView::persistentSelection() const
{
    QList<QPersistentModelIndex> out;
    for (qint64 r : selectedRowIndexes())
        out.append(indexAtRow(r));
    return out;
}

QList<qint64> ListView::rowsOf(const QList<QPersistentModelIndex> &indexes) const
{
    QList<qint64> rows;
    for (const QPersistentModelIndex &index : indexes)
        if (const qint64 r = rowForIndex(index); r >= 0)
            rows.append(r);
    return rows;
}

bool ListView::expandSelection(bool withChildren)
{
    const QList<QPersistentModelIndex> selected = persistentSelection();
    bool expandedAny = false;
    for (const QPersistentModelIndex &index : selected) {
        const qint64 row = rowForIndex(index);
        const ZKFileServerItemPtr item = row >= 0 ? m_controller->itemAtRow(row) : nullptr;
        if (!item || item->isGroupHeader() || !item->hasChildren() || isExpanded(index))
            continue;
        expandItem(row, withChildren, true);
        expandedAny = expandedAny || !m_ignoreExpandItem;
    }
    selectRowIndexes(rowsOf(selected), false);
    return expandedAny;
}

bool ListView::contractSelection(bool withChildren)
{
    const QList<QPersistentModelIndex> selected = persistentSelection();
    bool collapsedAny = false;
    for (auto it = selected.crbegin(); it != selected.crend(); ++it) {
        const qint64 row = rowForIndex(*it);
        if (row < 0 || !isExpanded(*it))
            continue;
        collapseItem(row, withChildren);
        collapsedAny = true;
    }
    selectRowIndexes(rowsOf(selected), false);
    return collapsedAny;
}

// ---- Drops --------------------------------------------------------------------------------------

qint64 ListView::dropIndexUnderMouse(const QPointF &point)
{
    const ZKFileOutlineHelper::Hit hit = helper()->findClickedItem(point);
    return hit.row >= 0 && (hit.icon || hit.text) ? hit.row : -1;
}

ZKDragOperation ListView::dropInfoIsValidOnIndex(const ZKDragInfoPtr &info, qint64 row)
{
    if (!m_controller)
        return ZKDragOperationNone;
    BrowserModel *model = m_controller->browserModel();
    if (row < 0 || row >= numberOfRows())
        return model->validateDrop(info, nullptr);   // on the folder shown
    const ZKFileServerItemPtr item = m_controller->itemAtRow(row);
    if (!item || item->isGroupHeader() || !item->desc())
        return ZKDragOperationNone;
    // Nothing drops on itself.
    if (info && info->hasFileData() && info->containsDesc(item->desc()))
        return ZKDragOperationNone;
    return model->validateDrop(info, item->desc());
}

bool ListView::canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &info)
{
    const ZKFileServerItemPtr item = m_controller ? m_controller->itemAtRow(row) : nullptr;
    if (!item || item->isGroupHeader() || !item->desc())
        return false;
    return m_controller->browserModel()->validateSpringLoad(info, item->desc());
}

void ListView::springLoadFolderAtRow(qint64 row)
{
    if (const ZKFileServerItemPtr item = m_controller ? m_controller->itemAtRow(row) : nullptr)
        m_controller->browserModel()->springLoadFolder(item->resolvedDesc());
}

void ListView::doAcceptDrop(const ZKDragInfoPtr &info, QDropEvent *event)
{
    if (!m_controller) {
        ZKDragDropUtils::concludeDrop(event, ZKDragOperationNone);
        return;
    }
    // On an item's icon or name: the item when it takes the drop, else the folder that lists it
    // when that is an expanded folder; anywhere else the folder shown (no folder here).
    ZKFileDescPtr folder;
    const ZKFileOutlineHelper::Hit hit = event ? helper()->findClickedItem(event->position()) : ZKFileOutlineHelper::Hit{};
    if (hit.row >= 0 && (hit.icon || hit.text)) {
        const ZKFileServerItemPtr item = m_controller->itemAtRow(hit.row);
        const ZKFileDescPtr desc = item && !item->isGroupHeader() ? item->desc() : nullptr;
        if (desc && dropInfoIsValidOnIndex(info, hit.row) != ZKDragOperationNone)
            folder = desc;
        else if (desc && levelForRow(hit.row) > 0)
            folder = desc->parentDesc();
    }
    const ZKDropResult result = m_controller->browserModel()->acceptDrop(info, folder);
    ZKDragDropUtils::concludeDrop(event, result.operation);
}

ZKDragOperation ListView::draggingEntered(const ZKDragInfoPtr &info)
{
    return ZKDragDropUtils::decodeDragFlags(ZKOutlineView::draggingEntered(info));
}

ZKDragOperation ListView::draggingUpdated(const ZKDragInfoPtr &info, const QPointF &point, const QPointF &globalPoint)
{
    const ZKDragOperation op = ZKDragDropUtils::decodeDragFlags(ZKOutlineView::draggingUpdated(info, point, globalPoint));
    followDragForAutoExpand(point);
    return op;
}

bool ListView::performDragOperation(const ZKDragInfoPtr &info, QDropEvent *event)
{
    m_autoExpandTimer->stop();
    m_ignoreExpandItem = true;
    const bool performed = ZKOutlineView::performDragOperation(info, event);
    m_ignoreExpandItem = false;
    endAutoExpand(performed);
    return performed;
}

void ListView::draggingExited()
{
    ZKOutlineView::draggingExited();
    endAutoExpand(false);
}

// ---- Folders that open under a drag -------------------------------------------------------------

QModelIndex ListView::disclosureUnderPoint(const QPointF &point) const
{
    const qint64 row = rowAtPoint(point);
    const ZKFileServerItemPtr item = row >= 0 && m_controller ? m_controller->itemAtRow(row) : nullptr;
    if (!item || item->isGroupHeader() || !item->hasChildren())
        return {};
    const QModelIndex index = indexAtRow(row);
    if (isExpanded(index))
        return {};
    // The triangle sits in the last step of the indentation, just before the name cell.
    const QRectF frame = frameOfCellAtColumn(outlineTableColumn(), row);
    const QRectF triangle(frame.x() - indentation(), frame.y(), indentation(), frame.height());
    return triangle.contains(point) ? index : QModelIndex();
}

void ListView::followDragForAutoExpand(const QPointF &point)
{
    const QModelIndex index = disclosureUnderPoint(point);
    if (!index.isValid()) {
        m_autoExpandTimer->stop();
        m_autoExpandCandidate = QPersistentModelIndex();
        return;
    }
    if (index == m_autoExpandCandidate && m_autoExpandTimer->isActive())
        return;
    m_autoExpandCandidate = index;
    m_autoExpandTimer->start();
}

void ListView::autoExpandTimerFired()
{
    const QPersistentModelIndex index = m_autoExpandCandidate;
    m_autoExpandCandidate = QPersistentModelIndex();
    const qint64 row = rowForIndex(index);
    if (row < 0 || isExpanded(index))
        return;
    // Not the person's choice: not remembered for the folder.
    expandItem(row, false, false);
    if (isExpanded(index))
        m_autoExpanded.append(index);
}

QList<qint64> ListView::autoExpandedRows() const
{
    return rowsOf(m_autoExpanded);
}

void ListView::endAutoExpand(bool deposited)
{
    m_autoExpandTimer->stop();
    m_autoExpandCandidate = QPersistentModelIndex();
    const QList<QPersistentModelIndex> opened = std::exchange(m_autoExpanded, {});
    if (!shouldCollapseAutoExpandedItemsForDeposited(deposited) || !m_controller)
        return;
    // The last opened first: inner folders before the folders that hold them.
    for (auto it = opened.crbegin(); it != opened.crend(); ++it)
        if (const qint64 row = rowForIndex(*it); row >= 0)
            m_controller->collapseRow(row, false);
}
