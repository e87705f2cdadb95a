#include "ListViewController.h"

#include "ZKMenuCommandMgr.h"
#include <QGuiApplication>

#include "ZKFileServerAttributes.h"
#include "ZKDayChangedNotification.h"
#include "ZKDragDropUtils.h"
#include "QOTagsGroup.h"
#include "ZKNotificationCenter.h"
#include "ZKFileServer.h"
#include "ZKFileAttrs.h"
#include "ZKFileServerItemSearch.h"
#include "ZKFolderListing.h"
#include "ZKIconImager.h"
#include "ZKListIconBaseViewDataMgr.h"
#include "ListView.h"
#include "ZKListViewOptionsModel.h"
#include "ZKFileMetadata.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <cmath>

namespace {
bool sameNode(const ZKFileDescPtr &saved, const ZKFileDescPtr &shown);
} // namespace

ListViewController::ListViewController(quint16 browserID, QObject *parent) : ZKBrowserViewController(browserID, parent)
{
    m_view = new ListView(this);
    // Owned by the controller: the tree reports to it until the controller goes, view or not.
    m_model = new ListOutlineModel(this);
    m_model->setColumnIdentifiers({QStringLiteral("name")});
    m_model->setNodeMgr(nodeMgr());
    m_view->setModel(m_model);
    m_view->setDelegate(this);
    // A click on the tags of a selected row edits them (other cells open no editor).
    m_view->setEditTriggers(QAbstractItemView::SelectedClicked);
    m_cells.tagsCell.setDelegate(&m_cellEditor);
    m_view->header()->resizeSection(0, m_columns.params()->columnSpec(0).width);

    QHeaderView *header = m_view->header();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(ListControllerParams::kMinColumnWidth);
    header->setMaximumSectionSize(ListControllerParams::kMaxColumnWidth);
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    // Other rows, other items for the same row numbers.
    const auto rowsChanged = [this] { m_cachedSelection.clearCache(); };
    connect(m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::rowsMoved, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(m_view, &ZKListBodyView::expanded, this, rowsChanged);
    connect(m_view, &ZKListBodyView::collapsed, this, rowsChanged);
    connect(m_view, &ZKListBodyView::expanded, this, [this](const QModelIndex &i) { viewExpansionChanged(i, true); });
    connect(m_view, &ZKListBodyView::collapsed, this, [this](const QModelIndex &i) { viewExpansionChanged(i, false); });
    connect(header, &QHeaderView::sectionClicked, this, &ListViewController::headerClicked);
    connect(header, &QHeaderView::sectionMoved, this, [this] { m_columns.columnsChanged(); });
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int oldSize, int newSize) {
        m_columns.columnResized(logical, oldSize, newSize);
        m_columns.columnsChanged();
    });
    connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) { m_columns.headerMenuRequested(pos); });
    // The name column follows the view's width (ListColumnsController::fitNameColumn).
    m_view->viewport()->installEventFilter(this);

    // The right-click menu, and the action menu's items for this browser.
    m_menus = std::make_unique<ZKBrowserViewMenus>(this, this, m_view);
    m_view->setMenu(m_menus->qmenu());

    setDataMgr(ZKListIconBaseViewDataMgr::dataMgr(this));
    initWithPreferences();
    m_columns.resetColumnsWithPrefs();
    m_appearance.observeDefaults();
    // A new palette (a light or dark theme) is the application's new appearance.
    m_view->installEventFilter(this);

    // The known tags follow the tag groups (read when first needed, again after each change;
    // read once, they would go stale).
    auto &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, kQOTagGroupChangedNotification, nullptr, [this](const ZKNotification &) { m_cellEditor.invalidateAllTags(); });
    ZKDayChangedNotification &day = ZKDayChangedNotification::sharedInstance();
    center.addObserver(this, ZKDayChangedNotificationName, &day,
                       [this](const ZKNotification &) { reloadOnDayChangeNotification(); });
}

ZKMenuCommandMgrDelegate *ListViewController::contextualMenuHelper(ZKBrowserContextualMenu *, QWidget **outTarget)
{
    return m_menus->helper(outTarget);
}

ListViewController::~ListViewController()
{
    m_menus.reset();
    if (m_nodeMgr)
        m_nodeMgr->clearDelegate();
    if (m_view) {
        m_view->clearDelegate();
        delete m_view.data();
    }
}

QWidget *ListViewController::containingView() const { return m_view; }
QWidget *ListViewController::responderView() const { return m_view; }

ZKFileServerItemPtr ListViewController::itemAtRow(qint64 row) const
{
    return m_model->itemForIndex(m_view->indexAtRow(row));
}

ZKFileServerItemList ListViewController::visibleItems() const
{
    ZKFileServerItemList out;
    const qint64 n = m_view->numberOfRows();
    out.reserve(n);
    for (qint64 r = 0; r < n; ++r)
        out << itemAtRow(r);
    return out;
}

qsizetype ListViewController::numVisibleItemsIgnoringGroups(bool ignoreGroups) const
{
    const qint64 n = m_view->numberOfRows();
    // Only a listing arranged into groups has group rows; counting them reads every item.
    if (!ignoreGroups || !dataMgr()
        || ZKFileServer::arrangeOrderForSortDescriptors(dataMgr()->serverSettings()->sortDescriptors()) == 0)
        return n;
    qsizetype count = 0;
    for (qint64 r = 0; r < n; ++r)
        if (const auto item = itemAtRow(r); item && !item->isGroupHeader())
            ++count;
    return count;
}

ZKFileServerItemList ListViewController::selectedItems() const
{
    const QList<qint64> rows = m_view->selectedRowIndexes();
    if (const auto cached = m_cachedSelection.selection(rows))
        return *cached;
    ZKFileServerItemList out;
    for (qint64 r : rows)
        if (auto item = itemAtRow(r); item && !item->isGroupHeader())
            out << item;
    m_cachedSelection.setSelection(out, rows);
    return out;
}

ZKFileServerItemPtr ListViewController::firstSelectedItem() const
{
    const ZKFileServerItemList items = selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

ZKFileServerItemPtr ListViewController::afterSelectionItem() const
{
    const QList<qint64> rows = m_view->selectedRowIndexes();
    return rows.isEmpty() ? nullptr : itemAtRow(rows.last() + 1);
}

QRect ListViewController::rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    return m_view->screenRectOfNameCell(index, iconRect, textRect);
}

QPixmap ListViewController::imageForSelection(QRect *imageRect) const
{
    QPoint bottomLeft;
    const QPixmap image = m_view->numberOfSelectedRows() > 0 ? m_view->helper()->imageForSelection(&bottomLeft) : QPixmap();
    if (imageRect) {
        const QSize size = image.isNull() ? QSize() : (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
        // The helper gives the image's lower edge (the bottom of its last row).
        *imageRect = image.isNull() ? QRect() : QRect(QPoint(bottomLeft.x(), bottomLeft.y() - size.height()), size);
    }
    return image;
}

ZKFileDescList ListViewController::selectedDescs(bool resolveAliases) const
{
    ZKFileDescList out;
    for (const auto &item : selectedItems())
        out << (resolveAliases && item->resolvedDesc() ? item->resolvedDesc() : item->desc());
    return out;
}

ZKSelectionHandOver ListViewController::selectionHandOver() const
{
    const QItemSelectionModel *selection = m_view->selectionModel();
    if (!selection || !selection->hasSelection())
        return {};
    const auto listNow = [this] { return ZKSelectionHandOver::of(selectedDescs(false)); };
    ZKOutlineTreeNodeMgr *mgr = m_model->nodeMgr();
    if (!mgr || m_view->rootIndex().isValid())
        return listNow();
    // One group per folder row that holds selected rows or, deeper down, rows that hold some: the
    // children array the model shows now (the tree copies an array before changing it while it is
    // held), the selected runs among them, and the rows to descend into. The work here is per run
    // and per level of the tree, never per selected row.
    struct Group {
        ZKOutlineTreeNodeArray children;
        ZKSelectionHandOver::Runs runs;
        std::vector<std::pair<qsizetype, size_t>> descend;   // (row, group of that row's children)
    };
    auto groups = std::make_shared<std::vector<Group>>();
    QHash<const ZKOutlineTreeNode *, size_t> groupOf;
    // The group of `node`'s children (null: the top level), made with its ancestors' on first use;
    // npos when the rows the model shows are not those of the tree.
    constexpr size_t npos = size_t(-1);
    const auto groupFor = [&](const ZKOutlineTreeNode *node, const QModelIndex &index) -> size_t {
        if (const auto found = groupOf.constFind(node); found != groupOf.cend())
            return *found;
        const ZKOutlineTreeNodeArray &children = node ? node->fetchedChildren() : mgr->rootChildren();
        if (!children || qsizetype(children->size()) != m_model->rowCount(index))
            return npos;
        const size_t made = groups->size();
        groups->push_back({children, {}, {}});
        groupOf.insert(node, made);
        // Up to the top: each ancestor descends into the row that leads here.
        for (const ZKOutlineTreeNode *child = node; child;) {
            const ZKOutlineTreeNode *parent = child->parent();
            const size_t childGroup = groupOf.value(child);
            const bool known = groupOf.contains(parent);
            if (!known) {
                const ZKOutlineTreeNodeArray &siblings = parent ? parent->fetchedChildren() : mgr->rootChildren();
                if (!siblings)
                    return npos;
                groupOf.insert(parent, groups->size());
                groups->push_back({siblings, {}, {}});
            }
            Group &up = (*groups)[groupOf.value(parent)];
            const int row = child->indexInParent();
            if (row < 0 || size_t(row) >= up.children->size() || (*up.children)[size_t(row)].get() != child)
                return npos;
            up.descend.emplace_back(row, childGroup);
            if (known)
                break;
            child = parent;
        }
        return made;
    };
    for (const QItemSelectionRange &range : selection->selection()) {
        const QModelIndex parent = range.parent();
        const ZKOutlineTreeNode *node = parent.isValid() ? m_model->nodeForIndex(parent) : nullptr;
        if (parent.isValid() && !node)
            return listNow();
        const size_t g = groupFor(node, parent);
        if (g == npos || range.top() < 0 || size_t(range.bottom()) >= (*groups)[g].children->size())
            return listNow();
        (*groups)[g].runs.emplace_back(range.top(), range.bottom());
    }
    qsizetype count = 0;
    for (Group &g : *groups) {
        count += ZKSelectionHandOver::mergeRuns(g.runs);
        std::sort(g.descend.begin(), g.descend.end());
    }
    const auto top = groupOf.constFind(nullptr);
    if (count == 0 || top == groupOf.cend())
        return listNow();
    // Listed in the view's order: a row, then the selected rows below it, then the next row.
    return ZKSelectionHandOver::later(count, [groups, count, top = *top] {
        ZKFileDescList out;
        out.reserve(count);
        const auto list = [&](const auto &self, size_t at) -> void {
            const Group &g = (*groups)[at];
            auto down = g.descend.cbegin();
            const auto descendBefore = [&](qsizetype row) {
                for (; down != g.descend.cend() && down->first < row; ++down)
                    self(self, down->second);
            };
            for (const auto &[first, last] : g.runs)
                for (qsizetype r = first; r <= last; ++r) {
                    descendBefore(r);
                    if (const ZKFileServerItemPtr &item = (*g.children)[size_t(r)]->item(); item && !item->isGroupHeader())
                        out << item->desc();
                }
            descendBefore(qsizetype(g.children->size()));
        };
        list(list, top);
        return out;
    });
}

ZKVisibleItems ListViewController::sharedVisibleItems() const
{
    ZKOutlineTreeNodeMgr *mgr = m_model->nodeMgr();
    // The array the model shows now; the tree copies it before changing it while it is held.
    ZKOutlineTreeNodeArray nodes = mgr ? mgr->rootChildren() : nullptr;
    // Rows inside expanded folders are not in it.
    if (!nodes || qsizetype(nodes->size()) != m_model->rowCount() || qint64(nodes->size()) != m_view->numberOfRows())
        return visibleItems();
    return ZKVisibleItems::rows(std::move(nodes), [](const ZKOutlineTreeNodePtr &node) -> const ZKFileServerItemPtr & { return node->item(); });
}

qsizetype ListViewController::numItemsSelected() const { return m_view->numberOfSelectedRows(); }

void ListViewController::deselectAll() { m_view->clearSelection(); }

void ListViewController::selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    QList<qint64> rows;
    rows.reserve(indexes.size());
    for (qsizetype i : indexes)
        rows << qint64(i);
    // The view makes the last row current without touching the selection (the item view's own
    // setCurrentIndex() would select that row alone again).
    m_view->selectRowIndexes(rows, extendSelection);
}

void ListViewController::scrollToSelection() { m_view->scrollToSelection(); }

void ListViewController::scrollTo(ZKScrollTarget target, bool select, bool extendSelection)
{
    switch (target) {
    case ZKScrollTarget::Last:
        m_view->moveToEnd(select, extendSelection);
        return;
    case ZKScrollTarget::First:
        m_view->moveToBeginning(select, extendSelection);
        return;
    case ZKScrollTarget::Previous:
    case ZKScrollTarget::Next: {
        const std::optional<qsizetype> row =
            ZKScrollTargetIndex(target, m_view->numberOfRows(), m_view->selectedRowIndexes());
        if (!row)
            return;
        if (select)
            m_view->selectRowIndexes({*row}, extendSelection);
        m_view->scrollRowToVisible(*row);
        return;
    }
    case ZKScrollTarget::Right:
    case ZKScrollTarget::Left:
        return;
    }
}

void ListViewController::restoreViewVisibleRectWithRect(const QRect &rect)
{
    const std::optional<ScreenAnchor> anchor = std::exchange(m_pendingAnchor, std::nullopt);
    // A selected row that was on screen comes back where it was shown, even when a rename sorted
    // it elsewhere; otherwise the saved position holds.
    const auto anchoredPosition = [&](int fallback) {
        const QList<qint64> rows = m_view->selectedRowIndexes();
        const auto item = (!anchor || rows.isEmpty()) ? nullptr : itemAtRow(rows.first());
        if (!item || !sameNode(anchor->item, item->desc()))
            return fallback;
        return int(std::lround(m_view->rectOfRow(rows.first()).top() + m_view->verticalScrollBar()->value() - anchor->top));
    };
    if (m_rowsKeptInPlace) {
        // The rows changed in place and those on screen kept their place.
        m_view->verticalScrollBar()->setValue(anchoredPosition(m_view->verticalScrollBar()->value()));
        return;
    }

    // The rows were just rebuilt and the tree lays them out later: until it has, the scroll range
    // is that of no rows and the position would be cut to the top.
    m_view->doItemsLayout();
    m_view->horizontalScrollBar()->setValue(rect.x());
    m_view->verticalScrollBar()->setValue(anchoredPosition(rect.y()));
}

QVariant ListViewController::saveAdditionalState() const
{
    const QList<qint64> rows = m_view->visibleSelectedRowIndexes();
    const auto item = rows.isEmpty() ? nullptr : itemAtRow(rows.first());
    if (!item || !item->desc() || m_view->selectedRuns().front().first != rows.first())
        return {};
    return QVariantMap{{QStringLiteral("item"), QVariant::fromValue(item->desc())},
                       {QStringLiteral("top"), m_view->rectOfRow(rows.first()).top()}};
}

bool ListViewController::restoreAdditionalState(const QVariant &state)
{
    m_pendingAnchor.reset();
    const QVariantMap anchor = state.toMap();
    if (const auto item = anchor.value(QStringLiteral("item")).value<ZKFileDescPtr>())
        m_pendingAnchor = ScreenAnchor{item, anchor.value(QStringLiteral("top")).toDouble()};
    return true;
}

// ---- The selection across a reload ----
//
// A selected row is looked for again by its selection path: the descriptor of its item, then
// those of the folders that hold it, up to the top level. A descriptor keeps the node it was listed
// with (a new node under the name gets a new one), so saving copies pointers and works nothing out;
// restoring finds the items again by node (by shown name when the node is gone) through a search
// over the visible rows, so a selection of many items in a big folder costs a few hash look-ups
// per item.

using SelectionPath = QList<ZKFileDescPtr>;
using SelectionPaths = QList<SelectionPath>;

// What is saved before every delivery, and used only when the rows were not kept in place: a
// top-level row keeps its node (its path, the item's descriptor, is made when needed), a row
// inside an expanded folder its whole path at once (the folders' rows may be gone by then).
// Keeping a top-level node copies a handle out of the top-level array: the nodes of a folder share
// one owner, so neither the node nor its item is read, which for thousands of selected rows in a
// big folder is most of what saving used to cost.
struct SavedSelectionRow {
    ZKOutlineTreeNodePtr node;
    SelectionPath path;
};
using SavedSelection = QList<SavedSelectionRow>;
Q_DECLARE_METATYPE(SavedSelection)

namespace {

// The saved rows' selection paths, top-level rows' made now.
SelectionPaths selectionPathsOf(const SavedSelection &saved)
{
    SelectionPaths paths;
    paths.reserve(saved.size());
    for (const SavedSelectionRow &row : saved) {
        const ZKFileServerItem *item = row.node ? row.node->item().get() : nullptr;
        if (!row.path.isEmpty())
            paths.append(row.path);
        else if (item && item->desc() && !item->isGroupHeader())
            paths.append(SelectionPath{item->desc()});
    }
    return paths;
}

// The node a descriptor was listed with; invalid when unknown or unreadable (never read here).
ZKNodeID listedNode(const ZKFileDescPtr &desc)
{
    const auto a = desc ? desc->attrsIfLoaded() : nullptr;
    return a && a->error == 0 ? a->node : ZKNodeID();
}

bool sameNode(const ZKFileDescPtr &saved, const ZKFileDescPtr &shown)
{
    const ZKNodeID node = listedNode(saved);
    return node.isValid() && node == listedNode(shown);
}

// Whether the path names the row of `index`: its item by node (or, unless `skipFirst`, by shown
// name, which sets *matchedByName), then each folder above it by node, ending at the top level.
bool selectionPathMatches(const ZKFileOutlineBaseModel *model, const SelectionPath &path, const QModelIndex &index,
                          bool skipFirst, bool *matchedByName)
{
    if (matchedByName)
        *matchedByName = false;
    const auto item = model->itemForIndex(index);
    if (path.isEmpty() || !item || !item->desc())
        return false;
    if (!skipFirst && !sameNode(path.first(), item->desc())) {
        if (!path.first() || path.first()->displayName() != item->desc()->displayName())
            return false;
        if (matchedByName)
            *matchedByName = true;
    }
    QModelIndex ancestor = index.parent();
    for (qsizetype i = 1; i < path.size(); ++i, ancestor = ancestor.parent()) {
        const auto folder = ancestor.isValid() ? model->itemForIndex(ancestor) : nullptr;
        if (!folder || !sameNode(path[i], folder->desc()))
            return false;
    }
    return !ancestor.isValid();
}

} // namespace

// The rows of the paths among `items` (the rows' items in row order, `nodes` the root listing's
// node index when known); `exact` goes false for a path not found or found by name. With
// `check`, false as soon as a row found shows another item than `items` holds for it.
bool ListViewController::findSelectionRows(const QList<QList<ZKFileDescPtr>> &paths, const ZKFileServerItemList &items,
                                           bool check, const ZKListingNodeIndexPtr &nodes, QList<qint64> &rows,
                                           bool &exact) const
{
    const auto search = ZKFileServerItemSearch::search(items, false, nodes);
    QList<ZKNodeID> wanted;
    wanted.reserve(paths.size());
    for (const SelectionPath &path : paths)
        wanted.append(path.isEmpty() ? ZKNodeID() : listedNode(path.first()));
    const QList<qsizetype> byNode = search->indexesWithNodes(wanted);
    rows.reserve(paths.size());
    for (qsizetype k = 0; k < paths.size(); ++k) {
        const SelectionPath &path = paths[k];
        qsizetype row = byNode[k];
        bool byName = false;
        if (row == ZKFileServerItemSearch::kNotFound && !path.isEmpty() && path.first()) {
            row = search->indexWithDisplayName(path.first()->displayName());
            byName = row != ZKFileServerItemSearch::kNotFound;
        }
        if (row == ZKFileServerItemSearch::kNotFound) {
            exact = false;
            continue;
        }
        const QModelIndex index = m_view->indexAtRow(row);
        if (check && m_model->itemForIndex(index) != items.at(row))
            return false;
        if (!selectionPathMatches(m_model, path, index, true, nullptr)) {
            exact = false;
            continue;
        }
        exact = exact && !byName;
        rows.append(row);
    }
    return true;
}

QVariant ListViewController::saveSelectionState() const
{
    const QList<qint64> rows = m_view->selectedRowIndexes();
    if (rows.isEmpty())
        return {};
    SavedSelection saved;
    saved.reserve(rows.size());
    const ZKOutlineTreeNodeArray &top = m_nodeMgr ? m_nodeMgr->rootChildren() : ZKOutlineTreeNodeArray();
    for (qint64 row : rows) {
        const QModelIndex index = m_view->indexAtRow(row);
        if (m_view->levelForRow(row) == 0 && top && size_t(index.row()) < top->size()) {
            const ZKOutlineTreeNodePtr &node = (*top)[size_t(index.row())];
            if (node.get() == m_model->nodeForIndex(index)) {
                saved.append(SavedSelectionRow{node, {}});
                continue;
            }
        }
        SelectionPath path;
        for (QModelIndex i = index; i.isValid(); i = i.parent())
            if (const auto item = m_model->itemForIndex(i); item && item->desc() && !item->isGroupHeader())
                path.append(item->desc());
        if (!path.isEmpty())
            saved.append(SavedSelectionRow{nullptr, path});
    }
    return QVariant::fromValue(saved);
}

bool ListViewController::restoreSelectionState(const QVariant &state)
{
    if (!state.isValid())
        return true;
    if (state.metaType() != QMetaType::fromType<SavedSelection>())
        return false;
    const SavedSelection saved = state.value<SavedSelection>();
    if (saved.isEmpty())
        return true;
    // Rows changed in place keep their selection. When selected rows went, the saved selection is
    // looked for again: a renamed item comes back as a new row of the same node.
    if (m_rowsKeptInPlace && !m_selectionLostRows)
        return true;
    const SelectionPaths paths = selectionPathsOf(saved);
    if (paths.isEmpty())
        return true;
    // The one selected row is the one asked for: it stays.
    const QList<qint64> selected = m_view->selectedRowIndexes();
    if (selected.size() == 1 && paths.size() == 1) {
        const QModelIndex index = m_view->indexAtRow(selected.first());
        const auto item = m_model->itemForIndex(index);
        bool byName = false;
        if (item && !item->isGroupHeader() && selectionPathMatches(m_model, paths.first(), index, false, &byName))
            return !byName;
    }
    // Without expanded folders the rows are the root listing's own list, shared rather than
    // gathered row by row (which reads every item); each row found in it is checked against the
    // row shown, and the rows are gathered after all when one differs.
    ZKFileServerItemList items;
    const ZKFileServerRequestPtr request = serverRequest();
    if (request && dataMgr()) {
        items = dataMgr()->listForRequest(request);
        if (items.size() != m_view->numberOfRows())
            items.clear();
    }
    const ZKFileDescPtr folder = request ? request->directory() : nullptr;
    const auto listing = folder ? ZKFolderListing::existingListingFor(folder) : nullptr;
    const ZKListingSnapshotPtr snapshot = listing ? listing->snapshot() : nullptr;
    QList<qint64> rows;
    bool exact = true;
    if (items.isEmpty() || !findSelectionRows(paths, items, true, snapshot ? snapshot->nodes : nullptr, rows, exact)) {
        rows.clear();
        exact = true;
        findSelectionRows(paths, visibleItems(), false, snapshot ? snapshot->nodes : nullptr, rows, exact);
    }
    QSignalBlocker block(m_view->selectionModel());
    m_view->selectRowIndexes(rows, false);
    m_view->viewport()->update();
    return exact;
}

bool ListViewController::writeItems(ZKFileOutlineView *, const QModelIndexList &indexes, QMimeData *data)
{
    ZKFileDescList descs;
    for (const QModelIndex &i : indexes)
        if (ZKFileServerItemPtr item = m_model->itemForIndex(i); item && !item->isGroupHeader())
            descs.append(item->desc());
    return !descs.isEmpty() && ZKDragDropUtils::writeDragDescs(descs, data);
}

void ListViewController::tableHelper_sendSelectionChangedNotification()
{
    browserModel()->selectionChanged();
}

void ListViewController::tableHelper_performDraggedOperation(quint64 operation)
{
    browserModel()->draggedOperation(ZKDragOperation(operation));
}

// ---- Expanding and renaming through the view ----

bool ListViewController::expandSelection(bool withChildren)
{
    return m_view->expandSelection(withChildren);
}

bool ListViewController::contractSelection(bool withChildren)
{
    if (m_view->contractSelection(withChildren))
        return true;
    const QList<qint64> rows = m_view->selectedRowIndexes();
    if (!rows.isEmpty())
        if (const qint64 parent = m_view->parentRowForRow(rows.last()); parent >= 0) {
            m_view->selectRowIndexes({parent}, false);
            m_view->scrollRowToVisible(parent);
        }
    return true;
}

bool ListViewController::renameSelection()
{
    return m_view->renameSelection();
}

// ---- Options ----------------------------------------------------------------------------------

std::shared_ptr<ZKListViewOptionsModel> ListViewController::listViewOptionsModel() const
{
    return std::dynamic_pointer_cast<ZKListViewOptionsModel>(viewOptionsModel());
}

bool ListViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (m_view && watched == m_view->viewport() && event->type() == QEvent::Resize)
        m_columns.fitNameColumn();
    if (watched == m_view && event->type() == QEvent::ApplicationPaletteChange) {
        const ZKNotification n{ListAppearance::kEffectiveAppearance, this, {}};
        handleViewOptionsNotification(&n);
        // The default colours of the texts follow the palette too.
        handleDefaultColorOptionsChanged();
    }
    return ZKBrowserViewController::eventFilter(watched, event);
}

void ListViewController::handleViewOptionsNotification(const ZKNotification *n)
{
    ZKBrowserViewController::handleViewOptionsNotification(n);
    const auto options = viewOptionsModel();
    if (!m_view || !options)
        return;
    m_appearance.applyGrid();
    if (!m_columns.isApplyingColumns()) {
        const QStringList before = m_columns.shownColumns();
        m_columns.resetColumnsWithPrefs();
        // Columns turned on or off while the folder is shown (the header menu, the options): the
        // layout keeps them where they now stand, so that the order the person made them in
        // comes back, not the order in which the options list them.
        if (n && m_columns.shownColumns() != before)
            m_columns.updateColumnLayout();
    }
    m_appearance.resetTableLineHeight();
    m_view->setAlternatingRowColors(options->showRowSeparators());

    auto names = [n](const QString &key) { return !n || n->containsKey(key); };
    if (const auto list = listViewOptionsModel(); list && dataMgr()) {
        const ZKFileServerSettingsPtr settings = dataMgr()->serverSettings();
        if (names(QStringLiteral("calculateAllSizes")))
            settings->setCalculateFolderSizes(list->calculateAllSizes());
        if (names(QStringLiteral("useRelativeDates")))
            settings->setUseRelativeDates(list->useRelativeDates());
    }
    if (!n || n->object == this
        || n->containsAnyKey({QStringLiteral("gridColor"), QStringLiteral("alternatingRowColor"),
                              QStringLiteral("backgroundColor"), QStringLiteral("useDefaultColors")}))
        m_appearance.applyColors(n);
    m_appearance.applyArrangement();
    m_appearance.updateCellLook();
    m_view->viewport()->update();
}

void ListViewController::handleDefaultColorOptionsChanged()
{
    ZKBrowserViewController::handleDefaultColorOptionsChanged();
    const auto options = viewOptionsModel();
    if (!m_view || !options)
        return;
    m_appearance.applyDefaultColors();
    m_appearance.updateCellLook();
    m_view->viewport()->update();
}

void ListViewController::reloadOnDayChangeNotification()
{
    // Relative dates ("Today", "Yesterday") change at midnight: list the folder again.
    if (const ZKFileServerRequestPtr request = serverRequest(); request && request->directory())
        dataMgr()->reloadRequest(request);
}
