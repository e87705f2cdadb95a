/*
 * Ties the find window's result list to an outline widget. reloadData() hands the list to the node
 * manager, whose will and did notices come back here, keep the row caches in step and go on to the
 * model that the view draws from. Settings arrive through viewOptionsChanged(), which brings
 * sorting, columns, row height and colours up to date, while header clicks, moves and resizes
 * travel back into the sort descriptors and the stored layout. Two flags mark header changes made
 * by the code, so that they are not taken for the user's. setupViews() creates the view, model and
 * node manager; until then those pointers are null, which many methods test for.
 */
#include "ZKOutlineFindResultsView.h"

#include "ListView.h"
#include "ListViewController.h"
#include "ZKDragDropUtils.h"
#include "ZKFileServer.h"
#include "ZKFindOutlineView.h"
#include "ZKListViewOptionsModel.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"

#include <QEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QVBoxLayout>
#include <algorithm>

namespace {
// An empty string means "has no key": a null item, a group header or an item without a desc. The
// row look-up leaves such rows out.
QString keyOf(const ZKFileServerItemPtr &item)
{
    return item && !item->isGroupHeader() && item->desc() ? item->desc()->dictionaryKey() : QString();
}
} // namespace

ZKOutlineFindResultsView::ZKOutlineFindResultsView(QWidget *parent) : ZKFindResultView(parent) {}

// The view is a child widget, deleted by the QWidget base only after this class's members are
// gone. The delegate links and the model's plain pointer to the node manager are therefore cut
// here, while both ends still exist.
ZKOutlineFindResultsView::~ZKOutlineFindResultsView()
{
    if (m_view)
        m_view->clearDelegate();
    if (m_model)
        m_model->setNodeMgr(nullptr);
    if (m_nodeMgr)
        m_nodeMgr->clearDelegate();
}

// Made on first use, so the column catalogue can be asked for at any time, including from the
// middle of setupViews().
ListControllerParams *ZKOutlineFindResultsView::listViewParams()
{
    if (!m_params)
        m_params = ListControllerParams::paramsWithController(this);
    return m_params.get();
}

// Null when the current options are of another kind than list options, so callers test the result.
// The cast only removes const in order to call viewOptionsModel().
std::shared_ptr<ZKListViewOptionsModel> ZKOutlineFindResultsView::listViewOptionsModel() const
{
    return std::dynamic_pointer_cast<ZKListViewOptionsModel>(
        const_cast<ZKOutlineFindResultsView *>(this)->viewOptionsModel());
}

void ZKOutlineFindResultsView::setupViews()
{
    m_nodeMgr = ZKOutlineTreeNodeMgr::nodeMgr(this, kFindBrowserID);
    m_model = new ListOutlineModel(this);
    m_model->setColumnIdentifiers({QStringLiteral("name")});
    m_model->setExpandable(false);
    // The model gets a plain pointer; ownership stays with m_nodeMgr.
    m_model->setNodeMgr(m_nodeMgr.get());

    m_view = new ZKFindOutlineView(this, this);
    m_view->setModel(m_model);
    m_view->setDelegate(this);
    m_view->setContextMenu(contextualMenu());
    m_view->setIndentation(0);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);

    QHeaderView *header = m_view->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(ListControllerParams::kMinColumnWidth);
    header->setMaximumSectionSize(ListControllerParams::kMaxColumnWidth);
    // Section 0 is "name", the only column so far. Its width is set before sectionResized is
    // connected below, so this starting width is not written into the stored layout.
    header->resizeSection(0, listViewParams()->columnSpec(0).width);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(header, &QWidget::customContextMenuRequested, this, [this, header](const QPoint &pos) {
        listViewParams()->headerContextualMenu()->popup(header->mapToGlobal(pos));
    });
    connect(header, &QHeaderView::sectionClicked, this, &ZKOutlineFindResultsView::headerClicked);
    connect(header, &QHeaderView::sectionMoved, this, &ZKOutlineFindResultsView::columnsChanged);
    connect(header, &QHeaderView::sectionResized, this, &ZKOutlineFindResultsView::columnsChanged);
    connect(m_view, &ZKFileOutlineView::doubleAction, this, [this](qint64) { doubleClickAction(); });

    // Other rows, other results for the same row numbers.
    const auto rowsChanged = [this] { m_cachedSelection.clearCache(); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);

    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    // These keys live in the user defaults, not in the view options. Each change is wrapped in a
    // notification whose object is this view, which is what makes viewOptionsChanged() go on to
    // applyColors().
    for (const QString &key : {kUseSystemColorsKey, QStringLiteral("QOLabelsDisplayMode"),
                               QStringLiteral("QOLabelColors")}) {
        defaults.observeKey(this, key, [this, key](const QVariant &) {
            const ZKNotification n{key, this, {}};
            viewOptionsChanged(&n);
        });
    }
    // Null stands for "everything may have changed" and does the full first set-up. It needs
    // m_view and m_model, so it comes after both are made.
    viewOptionsChanged(nullptr);
    defaultColorsChanged();
}

void ZKOutlineFindResultsView::changeEvent(QEvent *event)
{
    ZKFindResultView::changeEvent(event);
    // Palette changes can arrive before setupViews() has run, hence the test of m_view.
    // applyColors() sets the palette of m_view and not of this widget, so it does not lead back
    // here.
    if (event->type() == QEvent::PaletteChange && m_view) {
        const ZKNotification n{QStringLiteral("effectiveAppearance"), this, {}};
        viewOptionsChanged(&n);
    }
}

ZKFileServerItemPtr ZKOutlineFindResultsView::itemAtRow(qint64 row) const
{
    return m_view ? m_model->itemForIndex(m_view->indexAtRow(row)) : nullptr;
}

// ---- Rows ----

void ZKOutlineFindResultsView::reloadData()
{
    ZKFileServer *server = fileServer();
    if (!m_nodeMgr || !server || !findUIAccess())
        return;
    const ZKFileServerItemList items = findUIAccess()->findList();
    const ZKFileServerRequestPtr request = server->serverRequestAtIndex(0);
    // Without a request the rows are replaced even if the manager's root request is null as well;
    // changesForRequest() is therefore only asked about a request that exists and is already on
    // show.
    if (!request || request != m_nodeMgr->rootRequest()) {
        m_nodeMgr->setRootList(items, request);
        return;
    }
    m_nodeMgr->setList(items, request, server->changesForRequest(request));
}

// Passes the manager's own root request along, so the rows on show are refreshed without changing
// which search they belong to.
void ZKOutlineFindResultsView::itemsNeedRefresh(const ZKFileServerItemList &items)
{
    if (m_nodeMgr)
        m_nodeMgr->reloadNodesWithItems(items, m_nodeMgr->rootRequest());
}

void ZKOutlineFindResultsView::ensureGroupCount() const
{
    if (m_groupRowsValid || !m_nodeMgr)
        return;
    // Starts from zero because invalidateRowIndex() clears only the flag and leaves the old number
    // standing.
    m_groupRows = 0;
    for (const ZKOutlineTreeNodePtr &node : *m_nodeMgr->rootChildren())
        m_groupRows += node->item() && node->item()->isGroupHeader();
    m_groupRowsValid = true;
}

// Maps keys to nodes rather than to row numbers: rows inserted or removed above a result shift its
// number, but the node stays the same and indexOfResult() asks it for its current position. If two
// rows share a key, the later one holds the entry.
void ZKOutlineFindResultsView::ensureRowIndex() const
{
    if (m_rowIndexValid || !m_nodeMgr)
        return;
    m_rowByKey.clear();
    const auto &rows = *m_nodeMgr->rootChildren();
    m_rowByKey.reserve(qsizetype(rows.size()));
    for (const ZKOutlineTreeNodePtr &node : rows)
        if (const QString key = keyOf(node->item()); !key.isEmpty())
            m_rowByKey.insert(key, node.get());
    m_rowIndexValid = true;
}

// Besides marking both caches stale, this empties the hash at once, so no plain node pointers are
// kept while the manager replaces its nodes.
void ZKOutlineFindResultsView::invalidateRowIndex()
{
    m_rowIndexValid = m_groupRowsValid = false;
    m_rowByKey.clear();
}

// Adjusts the caches for the inclusive range first to last, with sign +1 for rows added and -1 for
// rows leaving. It reads the rows from the tree, so it has to run after an insertion but before a
// removal.
void ZKOutlineFindResultsView::noteRows(int first, int last, int sign)
{
    // With neither cache built there is nothing to adjust; the next ensure call reads all the rows
    // anyway.
    if (!m_rowIndexValid && !m_groupRowsValid)
        return;
    const auto &rows = *m_nodeMgr->rootChildren();
    for (int r = qMax(0, first); r <= last && r < int(rows.size()); ++r) {
        const ZKOutlineTreeNode *node = rows[size_t(r)].get();
        const ZKFileServerItemPtr &item = node->item();
        if (item && item->isGroupHeader()) {
            // This may run while only the key look-up is valid. The number is then meaningless but
            // harmless, since ensureGroupCount() resets it before counting.
            m_groupRows += sign;
            continue;
        }
        if (!m_rowIndexValid)
            continue;
        const QString key = keyOf(item);
        if (key.isEmpty())
            continue;
        // A leaving row takes the entry away only if the entry is its own. If rows A and B share a
        // key and B was entered last, removing A leaves the entry pointing to B.
        if (sign > 0)
            m_rowByKey.insert(key, node);
        else if (m_rowByKey.value(key) == node)
            m_rowByKey.remove(key);
    }
}

// All rows less the headers: 40 rows with 3 group headers give 37. The flag is not read.
qsizetype ZKOutlineFindResultsView::numberOfItemsIgnoringGroups(bool) const
{
    if (!m_nodeMgr)
        return 0;
    ensureGroupCount();
    return qsizetype(m_nodeMgr->rootChildren()->size()) - m_groupRows;
}

qsizetype ZKOutlineFindResultsView::indexOfResult(const ZKFileDescPtr &desc) const
{
    if (!desc || !m_nodeMgr || m_nodeMgr->rootChildren()->empty())
        return -1;
    ensureRowIndex();
    const ZKOutlineTreeNode *node = m_rowByKey.value(desc->dictionaryKey());
    // The node is checked against the tree before it is asked for its position; a key that is not
    // found and a node no longer in the tree both give -1.
    return node && m_nodeMgr->isNodeInTree(node) ? node->indexInParent() : -1;
}

void ZKOutlineFindResultsView::nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, bool reloadChildren)
{
    m_model->reloadNode(node, reloadChildren);
}

void ZKOutlineFindResultsView::nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    // Dropped here and again in the did-notice, because a query between the two would rebuild the
    // caches from rows that are still changing.
    invalidateRowIndex();
    m_model->willChangeChildren(node);
}

void ZKOutlineFindResultsView::nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    invalidateRowIndex();
    m_model->didChangeChildren(node);
}

void ZKOutlineFindResultsView::nodeMgr_willInsertChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, int first,
                                                          int last)
{
    // The did-notice carries no range, so it is remembered here. A null node means the top level,
    // the only level whose rows the caches cover; for another node -1 marks "nothing to note".
    m_insertFirst = node ? -1 : first;
    m_insertLast = node ? -1 : last;
    m_model->willInsertChildren(node, first, last);
}

void ZKOutlineFindResultsView::nodeMgr_didInsertChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didInsertChildren(node);
    // The new rows are noted now and not in the will-notice, as noteRows() looks them up in the
    // tree by position.
    if (!node && m_insertFirst >= 0)
        noteRows(m_insertFirst, m_insertLast, +1);
    m_insertFirst = m_insertLast = -1;
}

void ZKOutlineFindResultsView::nodeMgr_willRemoveChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node, int first,
                                                          int last)
{
    // Noted before the removal, while the leaving rows can still be read for their keys and header
    // state.
    if (!node)
        noteRows(first, last, -1);
    m_model->willRemoveChildren(node, first, last);
}

void ZKOutlineFindResultsView::nodeMgr_didRemoveChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    m_model->didRemoveChildren(node);
}

void ZKOutlineFindResultsView::nodeMgr_willRearrangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    // Rearranged rows are not followed one by one: both caches are dropped and built again when
    // next asked for.
    invalidateRowIndex();
    m_model->willRearrangeChildren(node);
}

void ZKOutlineFindResultsView::nodeMgr_didRearrangeChildren(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *node)
{
    invalidateRowIndex();
    m_model->didRearrangeChildren(node);
}

// ---- Selection ----

ZKFileServerItemList ZKOutlineFindResultsView::selectedItems() const
{
    if (!m_view)
        return {};
    // The selected row numbers are the cache's key: the items are looked up again only when these
    // numbers differ or the cache has been cleared.
    const QList<qint64> rows = m_view->selectedRowIndexes();
    if (const auto cached = m_cachedSelection.selection(rows))
        return *cached;
    ZKFileServerItemList items;
    items.reserve(rows.size());
    for (qint64 row : rows)
        if (ZKFileServerItemPtr item = itemAtRow(row); item && !item->isGroupHeader())
            items.append(item);
    m_cachedSelection.setSelection(items, rows);
    return items;
}

// Plain row numbers, with no filter for group headers, unlike selectedItems(). Positions in the
// two lists need not match if a header row is among the selected ones.
QList<qsizetype> ZKOutlineFindResultsView::selectedIndexes() const
{
    QList<qsizetype> out;
    if (m_view)
        for (qint64 row : m_view->selectedRowIndexes())
            out.append(qsizetype(row));
    return out;
}

qsizetype ZKOutlineFindResultsView::numberOfSelectedItems() const
{
    return m_view ? qsizetype(m_view->numberOfSelectedRows()) : 0;
}

void ZKOutlineFindResultsView::deselectAll()
{
    if (m_view)
        m_view->clearSelection();
}

// An index out of range or an empty name cell gives an empty rectangle and leaves iconRect and
// textRect untouched. Either pointer may be null.
QRect ZKOutlineFindResultsView::screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    if (!m_view || index < 0 || index >= m_view->numberOfRows())
        return {};
    QRect icon, text;
    const QRect frame = m_view->screenRectOfNameCell(index, &icon, &text);
    if (frame.isEmpty())
        return {};
    if (iconRect)
        *iconRect = icon;
    if (textRect)
        *textRect = text;
    return frame;
}

void ZKOutlineFindResultsView::tableHelper_sendSelectionChangedNotification()
{
    if (findUIAccess())
        findUIAccess()->handleSelectionChanged();
}

ZKFileDescList ZKOutlineFindResultsView::tableHelper_selection(bool resolveAliases)
{
    return findUIAccess() ? findUIAccess()->selectedDescs(resolveAliases) : ZKFileDescList();
}

bool ZKOutlineFindResultsView::tableHelper_shouldTrackIconButton()
{
    return ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("doubleClickWhenClickingIcon"));
}

void ZKOutlineFindResultsView::tableHelper_performIconButtonClick() { doubleClickAction(); }

void ZKOutlineFindResultsView::tableHelper_performActionButtonClick()
{
    if (findUIAccess())
        findUIAccess()->actionButtonClick();
}

void ZKOutlineFindResultsView::tableHelper_performDraggedOperation(quint64 operation)
{
    // An operation with the move or the delete bit set is reported as a move; any other value,
    // zero included, counts as a copy.
    selectionDragEnded(operation & (ZKDragOperationMove | ZKDragOperationDelete) ? Qt::MoveAction : Qt::CopyAction);
}

void ZKOutlineFindResultsView::doubleClickAction()
{
    if (findUIAccess())
        findUIAccess()->doubleClick();
}

bool ZKOutlineFindResultsView::writeItems(ZKFileOutlineView *, const QModelIndexList &indexes, QMimeData *data)
{
    ZKFileDescList descs;
    for (const QModelIndex &i : indexes)
        if (ZKFileServerItemPtr item = m_model->itemForIndex(i); item && !item->isGroupHeader() && item->desc())
            descs.append(item->desc());
    // With only group headers among the rows, descs is empty and the answer is false before
    // anything is written to data.
    return !descs.isEmpty() && ZKDragDropUtils::writeDragDescs(descs, data);
}

// ---- Keys ----

void ZKOutlineFindResultsView::key_selectVisibleIndex(qsizetype index, bool extendSelection)
{
    if (!m_view || index < 0 || index >= m_view->numberOfRows())
        return;
    ZKFileServerItemPtr item = itemAtRow(index);
    if (item && item->isGroupHeader())
        ++index;
    // Tested again because stepping past a header can leave the table: with 10 rows and a header
    // at index 9, index becomes 10 and nothing is selected.
    if (index >= m_view->numberOfRows())
        return;
    m_view->selectRowIndexes({qint64(index)}, extendSelection);
}

void ZKOutlineFindResultsView::key_scrollToSelection()
{
    if (m_view)
        m_view->scrollToSelection();
}

ZKFileServerItemList ZKOutlineFindResultsView::key_visibleItems()
{
    return findUIAccess() ? findUIAccess()->findList() : ZKFileServerItemList();
}

// ---- Cells ----

ZKListCellSet::Look ZKOutlineFindResultsView::cellLook() const
{
    ZKListCellSet::Look look;
    const auto options = const_cast<ZKOutlineFindResultsView *>(this)->viewOptionsModel();
    if (!options)
        return look;
    ZKFileServer *server = fileServer();
    look.iconSize = int(options->iconSize());
    look.font = options->font();
    // The server's settings take precedence for the text colour; defaultColorsChanged() writes the
    // default colour there. The options' own colour serves only while there is no server.
    look.textColor = server ? server->serverSettings()->textColor() : options->textColor();
    look.groupTextColor = options->useDefaultColors() ? ZKViewOptions::colorSetForController(this).groupTextColor
                                                      : options->groupTextColor();
    look.showText = options->showText();
    look.shadowed = options->shadowed();
    look.actionButtonStyle = options->showOpenButton() ? ZKFileTableCell::HotspotButton : ZKFileTableCell::NoActionButton;
    if (const auto list = listViewOptionsModel())
        look.useRelativeDates = list->useRelativeDates();
    if (server)
        look.settings = server->serverSettings();
    return look;
}

ZKCell *ZKOutlineFindResultsView::dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index)
{
    return m_cells.dataCell(view, column, column < 0 ? m_model->itemForIndex(index) : nullptr);
}

void ZKOutlineFindResultsView::willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index)
{
    ZKListCellSet::Look look = cellLook();
    // Copied before the column's alignment is set, so the look for group rows keeps the default
    // alignment whichever column is being drawn.
    const ZKListCellSet::Look groupLook = look;
    if (column >= 0) {
        const ZKColumnSpec *spec = listViewParams()->columnSpecWithID(view->columnIdentifier(column));
        look.alignment = spec ? spec->alignment : ZKTextAlignmentLeft;
    }
    ZKListCellSet::prepareRow(view, cell, column, index, m_model->itemForIndex(index), groupLook, look);
}

int ZKOutlineFindResultsView::heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index)
{
    const ZKFileServerItemPtr item = m_model->itemForIndex(index);
    double height = view->rowHeight();
    if (item && item->isGroupHeader())
        height *= kGroupRowHeightFactor;
    return qRound(height);
}

QString ZKOutlineFindResultsView::toolTipForCell(ZKFileOutlineView *view, int, const QModelIndex &index, const QPointF &)
{
    return ZKListCellSet::nameToolTip(view, index, m_model->itemForIndex(index));
}

// ---- Columns ----

bool ZKOutlineFindResultsView::resetColumn(const QString &identifier)
{
    // The name column is never added or removed here, so the table keeps at least that one column.
    if (!m_view || identifier == QLatin1String("name"))
        return false;
    const bool wanted = listViewParams()->columns().contains(identifier);
    const int present = logicalColumnFor(identifier);
    // The old value is put back at the end instead of false, so a caller that has already set the
    // flag keeps it. While it is set, columnsChanged() ignores the signals from the resize below;
    // otherwise a half-built set of columns would be stored as the layout.
    const bool was = m_applyingColumns;
    m_applyingColumns = true;
    bool changed = false;
    if (wanted && present < 0) {
        // An identifier that the catalogue does not know adds no column, and the answer stays
        // false.
        if (const ZKColumnSpec *spec = listViewParams()->columnSpecWithID(identifier)) {
            m_model->insertColumnIdentifier(m_model->columnCount(), identifier);
            m_view->header()->resizeSection(m_model->columnCount() - 1, spec->width);
            changed = true;
        }
    } else if (!wanted && present >= 0) {
        m_model->removeColumnIdentifier(present);
        changed = true;
    }
    m_applyingColumns = was;
    return changed;
}

void ZKOutlineFindResultsView::resetColumnsWithPrefs()
{
    bool changed = false;
    // resetColumn() stands to the left of the || so that it runs for every identifier; the other
    // way round, the first change would stop the rest from being handled.
    for (const QString &identifier : ListControllerParams::resetOrder())
        changed = resetColumn(identifier) || changed;
    // Follows the adding and removing, because a layout entry can only be applied to a column that
    // is present.
    rearrangeAndResizeColumns();
    if (changed && m_view)
        m_view->sizeLastColumnToFit();
}

void ZKOutlineFindResultsView::rearrangeAndResizeColumns()
{
    const auto options = listViewOptionsModel();
    if (!m_view || !options)
        return;
    const QString layout = options->columnLayout();
    if (layout.isEmpty())
        return;
    QHeaderView *header = m_view->header();
    const bool was = m_applyingColumns;
    // moveSection() and resizeSection() emit the signals that columnsChanged() listens to. Without
    // the flag, the first move would overwrite the stored layout while it is still being applied.
    m_applyingColumns = true;
    int position = 0;
    const int columns = header->count();
    // Example with name, A and B shown in that order and the layout "A:100/x/name:250": A moves to
    // position 0, x is unusable but uses up position 1, and name moves to position 2. The result
    // is A, B, name.
    for (const QString &entry : layout.split(QLatin1Char('/'))) {
        const QStringList parts = entry.split(QLatin1Char(':'));
        const int logical = parts.size() == 2 && !parts[0].isEmpty() ? logicalColumnFor(parts[0]) : -1;
        if (logical >= 0) {
            const int visual = header->visualIndex(logical);
            if (visual != position)
                header->moveSection(visual, position);
            bool ok = false;
            // An entry whose width is not a number has still moved its column; only the size is
            // left as it was.
            const qint64 width = parts[1].toLongLong(&ok);
            if (ok) {
                // Clamped as a 64-bit number before the conversion to int, so a huge stored width
                // ends at the maximum instead of being cut to some other value.
                const int clamped = int(std::clamp<qint64>(width, ListControllerParams::kMinColumnWidth,
                                                           ListControllerParams::kMaxColumnWidth));
                if (header->sectionSize(logical) != clamped)
                    header->resizeSection(logical, clamped);
            }
        }
        // Counts unusable entries too, and stops once every position has been used, so surplus
        // entries never move a section past the end.
        if (++position >= columns)
            break;
    }
    m_applyingColumns = was;
}

QStringList ZKOutlineFindResultsView::shownColumns() const
{
    QStringList out;
    if (!m_view)
        return out;
    const QHeaderView *header = m_view->header();
    for (int visual = 0; visual < header->count(); ++visual)
        out.append(m_model->columnIdentifiers().value(header->logicalIndex(visual)));
    return out;
}

QString ZKOutlineFindResultsView::columnLayoutString() const
{
    if (!m_view)
        return {};
    QList<ZKColumnLayoutEntry> columns;
    const QHeaderView *header = m_view->header();
    // Goes by visual position, so the string lists the columns from left to right as
    // rearrangeAndResizeColumns() reads them, whatever their logical order in the model.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        columns.append({m_model->columnIdentifiers().value(logical), header->sectionSize(logical)});
    }
    return ::columnLayoutString(columns);
}

void ZKOutlineFindResultsView::columnsChanged()
{
    if (m_applyingColumns)
        return;
    if (const auto options = listViewOptionsModel()) {
        const QString layout = columnLayoutString();
        // Written only when the string differs, so a signal that leaves order and widths as stored
        // does not touch the options.
        if (options->columnLayout() != layout)
            options->setColumnLayout(layout);
    }
}

void ZKOutlineFindResultsView::resetTableLineHeight()
{
    const auto options = viewOptionsModel();
    if (!options || !m_view)
        return;
    const int height = ListAppearance::rowHeightForOptions(*options);
    if (height != m_view->rowHeight())
        m_view->setRowHeight(height);
}

// ---- Sorting ----

void ZKOutlineFindResultsView::syncUISortSettings(const ZKSortDescriptors &descriptors)
{
    if (!m_view)
        return;
    // While this is set, headerClickedOnColumn() does nothing, so showing a sort in the header
    // cannot start another one.
    m_syncingSortSettings = true;
    m_outlineSortDescriptors = ListViewController::outlineDescriptorsForServer(descriptors);
    const int column = m_model->columnForIdentifier(m_outlineSortDescriptors.first().key());
    {
        // setSortIndicator() would otherwise emit sortIndicatorChanged; the header still shows the
        // new arrow with its signals blocked.
        QSignalBlocker block(m_view->header());
        m_view->header()->setSortIndicator(column, m_outlineSortDescriptors.first().ascending ? Qt::AscendingOrder
                                                                                               : Qt::DescendingOrder);
    }
    m_syncingSortSettings = false;
}

void ZKOutlineFindResultsView::headerClicked(int logicalIndex)
{
    // value() gives an empty string for an index outside the list, which headerClickedOnColumn()
    // ignores.
    headerClickedOnColumn(m_model->columnIdentifiers().value(logicalIndex));
}

void ZKOutlineFindResultsView::headerClickedOnColumn(const QString &identifier)
{
    if (identifier.isEmpty() || m_syncingSortSettings)
        return;
    // The descriptors from before the click are kept because the server's new order is worked out
    // from both the old and the new header descriptors.
    const ZKSortDescriptors old = m_outlineSortDescriptors;
    m_outlineSortDescriptors = ListViewController::outlineDescriptorsAfterClick(old, identifier);
    {
        QSignalBlocker block(m_view->header());
        m_view->header()->setSortIndicator(m_model->columnForIdentifier(identifier),
                                           m_outlineSortDescriptors.first().ascending ? Qt::AscendingOrder
                                                                                      : Qt::DescendingOrder);
    }
    // Passes false for syncUI, as the indicator and m_outlineSortDescriptors have already been set
    // above.
    updateToSortDescriptors(ListViewController::serverDescriptorsAfterHeaderChange(old, m_outlineSortDescriptors), false);
}

void ZKOutlineFindResultsView::updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI)
{
    // The sort is applied in either case; syncUI only decides whether the header is brought into
    // line, which a caller that has done so itself leaves out.
    applySortDescriptors(descriptors);
    if (syncUI)
        syncUISortSettings(descriptors);
}

// ---- Options ----

void ZKOutlineFindResultsView::viewOptionsChanged(const ZKNotification *n)
{
    const auto options = viewOptionsModel();
    if (!m_view || !options)
        return;
    // A null notification counts as naming every key, so the full update also passes the size and
    // date settings on to the server.
    auto names = [n](const QStringList &keys) { return !n || n->containsAnyKey(keys); };
    if (applyListingOptions(n)) {
        syncUISortSettings(serverSortDescriptors());
        // The header's descriptors hold the sort first and then the arrangement, so two or more
        // mean grouped results. One descriptor gives indentation 0 and equal row heights; two give
        // 20 and taller header rows.
        const bool arranged = m_outlineSortDescriptors.size() >= 2;
        m_view->setIndentation(arranged ? kArrangedIndentation : 0);
        m_view->setUsesVariableRowHeights(arranged);
    }
    int grid = ZKOutlineView::GridNone;
    if (options->showVerticalGrid())
        grid |= ZKOutlineView::GridVertical;
    if (options->showHorizontalGrid())
        grid |= ZKOutlineView::GridHorizontal;
    m_view->setGridStyleMask(grid);
    resetColumnsWithPrefs();
    resetTableLineHeight();
    m_view->setAlternatingRowColors(options->showRowSeparators());
    if (m_view->font() != options->font())
        m_view->setFont(options->font());
    if (ZKFileServer *server = fileServer(); server) {
        if (const auto list = listViewOptionsModel()) {
            if (names({QStringLiteral("calculateAllSizes")}))
                server->serverSettings()->setCalculateFolderSizes(list->calculateAllSizes());
            if (names({QStringLiteral("useRelativeDates")}))
                server->serverSettings()->setUseRelativeDates(list->useRelativeDates());
        }
    }
    // Notifications made by this view itself, for the observed defaults and for palette changes,
    // carry it as their object and reach applyColors() whatever their key.
    if (!n || n->object == this
        || n->containsAnyKey({QStringLiteral("gridColor"), QStringLiteral("alternatingRowColor"),
                              QStringLiteral("backgroundColor"), QStringLiteral("useDefaultColors")}))
        applyColors(n);
    m_view->viewport()->update();
}

void ZKOutlineFindResultsView::applyColors(const ZKNotification *n)
{
    const auto options = viewOptionsModel();
    // Left invalid unless a branch below fills them in; an invalid background or alternating
    // colour is not put into the palette.
    QColor background, alternating, grid;
    if (usesSystemColors()) {
        // The palette's own colours, taken when the person turns them on.
        if (!(n && n->name == kUseSystemColorsKey))
            return;
    } else if (options->useDefaultColors()) {
        const ZKViewColorSet set = ZKViewOptions::colorSetForController(this);
        background = set.backgroundColor;
        alternating = set.alternatingRowColor;
        grid = set.gridColor;
    } else {
        background = options->backgroundColor();
        alternating = options->alternatingRowColor();
        grid = options->gridColor();
    }
    // Starts from a fresh palette, not from the view's current one, so colours set earlier do not
    // linger: a role not set below falls back to the inherited colour.
    QPalette palette;
    if (background.isValid())
        palette.setColor(QPalette::Base, background);
    if (alternating.isValid())
        palette.setColor(QPalette::AlternateBase, alternating);
    m_view->setPalette(palette);
    m_view->setGridColor(grid);
}

void ZKOutlineFindResultsView::defaultColorsChanged()
{
    const auto options = viewOptionsModel();
    if (!options || !options->useDefaultColors() || !m_view)
        return;
    // Stored in the server's settings because cellLook() takes the text colour from there. This
    // happens with system colours on as well; only the background and grid colours depend on that
    // switch.
    if (ZKFileServer *server = fileServer())
        server->serverSettings()->setTextColor(ZKViewOptions::colorSetForController(this).textColor);
    if (!usesSystemColors())
        applyColors(nullptr);
    m_view->viewport()->update();
}
