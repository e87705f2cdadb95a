/*
 * Shows a tree of equally high rows without keeping a record for each row. ensureMap() builds
 * nodes for the root and the expanded folders in view only, and from their sums visible row
 * numbers are turned into model indexes and back; painting, hit tests, scrolling and key moves all
 * go through these two conversions. Whatever changes the rows must call invalidateMap(), and the
 * next question rebuilds the map. A selection given as runs of root rows may wait for a timer, so
 * each path that reads or changes the selection, or renumbers the rows, calls
 * fillPendingSelection() first.
 */
#include "ZKListBodyView.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <limits>

ZKListBodyView::ZKListBodyView(QWidget *parent) : QAbstractItemView(parent), m_header(new QHeaderView(Qt::Horizontal, this))
{
    m_header->setSectionsMovable(true);
    m_header->setStretchLastSection(true);
    m_header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The first column holds the tree.
    m_header->setFirstSectionMovable(false);
    m_header->setSectionsClickable(true);
    // The width and order of the columns decide the sideways scroll range and the rectangle of
    // every cell, so both the geometry and the picture are renewed.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(m_header, &QHeaderView::sectionResized, this, relayout);
    connect(m_header, &QHeaderView::sectionMoved, this, relayout);
    connect(m_header, &QHeaderView::sectionCountChanged, this, relayout);
    connect(m_header, &QHeaderView::geometriesChanged, this, [this] { updateGeometries(); });
    connect(m_header, &QHeaderView::sectionHandleDoubleClicked, this, &ZKListBodyView::resizeColumnToContents);
    setSelectionBehavior(SelectRows);
}

ZKListBodyView::~ZKListBodyView() = default;

void ZKListBodyView::setModel(QAbstractItemModel *model)
{
    // The waiting runs are row numbers of the old model, so they go in while it is still set.
    fillPendingSelection();
    for (const auto &c : m_bodyConnections)
        disconnect(c);
    m_bodyConnections.clear();
    for (const auto &c : m_fillConnections)
        disconnect(c);
    m_fillConnections.clear();
    // The expanded folders belong to the old model and mean nothing in the next one.
    m_expanded.clear();
    invalidateMap();
    if (model) {
        // A selection waiting for the next turn goes in before the rows it names change: connected
        // ahead of the selection model the item view makes (it splits, moves or keeps its ranges
        // as the rows change, and must find these among them).
        const auto fill = [this] { fillPendingSelection(); };
        m_fillConnections << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, fill)
                          << connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, fill)
                          << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, fill)
                          << connect(model, &QAbstractItemModel::columnsAboutToBeInserted, this, fill)
                          << connect(model, &QAbstractItemModel::columnsAboutToBeRemoved, this, fill)
                          << connect(model, &QAbstractItemModel::columnsAboutToBeMoved, this, fill)
                          << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, fill)
                          << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, fill);
    }
    QAbstractItemView::setModel(model);
    m_header->setModel(model);
    if (model) {
        const auto changed = [this] { rowsStructureChanged(); };
        // Until a change is over the map answers for the rows as they were: it is worked out again
        // before and after each.
        const auto before = [this] { invalidateMap(); };
        // These are connected after the base class has made its own connections, so for a shared
        // signal the base class acts first. rowsInserted() and rowsAboutToBeRemoved() are missing
        // here because the base class already calls them as virtual slots, and a reset arrives
        // through reset().
        m_bodyConnections << connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, before)
                          << connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, before)
                          << connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this, before)
                          << connect(model, &QAbstractItemModel::modelAboutToBeReset, this, before)
                          << connect(model, &QAbstractItemModel::rowsRemoved, this, changed)
                          << connect(model, &QAbstractItemModel::rowsMoved, this, changed)
                          << connect(model, &QAbstractItemModel::layoutChanged, this, changed)
                          << connect(model, &QAbstractItemModel::columnsInserted, this, changed)
                          << connect(model, &QAbstractItemModel::columnsRemoved, this, changed);
    }
    updateGeometries();
}

void ZKListBodyView::setRootIndex(const QModelIndex &index)
{
    // The waiting runs count the rows of the present root; after the change the same numbers would
    // name other rows.
    fillPendingSelection();
    QAbstractItemView::setRootIndex(index);
    m_header->setRootIndex(index);
    rowsStructureChanged();
}

void ZKListBodyView::reset()
{
    fillPendingSelection();
    // Persistent indexes do not survive a model reset, so no folder can stay expanded across one.
    m_expanded.clear();
    invalidateMap();
    QAbstractItemView::reset();
    updateScrollRanges();
}

void ZKListBodyView::doItemsLayout()
{
    invalidateMap();
    QAbstractItemView::doItemsLayout();
    updateGeometries();
    viewport()->update();
}

void ZKListBodyView::selectAll()
{
    if (!selectionModel() || selectionMode() == SingleSelection || selectionMode() == NoSelection)
        return;
    // One call with whole ranges, so the cost follows the number of runs and not the number of
    // rows.
    selectionModel()->select(selectionForVisibleRows(0, visibleRowCount() - 1), QItemSelectionModel::ClearAndSelect);
}

// ---- The map of visible rows ----------------------------------------------------------------------

void ZKListBodyView::invalidateMap()
{
    // The runs waiting for the next turn are rows as they are now.
    fillPendingSelection();
    // Only marks the map as stale. The work is done by ensureMap() at the next question, so
    // several changes in a row cost one rebuild.
    m_mapValid = false;
    m_shown.clear();
    visibleRowsChanged();
}

void ZKListBodyView::rowsStructureChanged()
{
    invalidateMap();
    updateScrollRanges();
    viewport()->update();
}

// Builds the nodes in three passes: find the expanded folders that are in view, number them with
// parents before children, then sum the sizes from the last node to the first. Example: the root
// has 5 rows and row 1 is expanded with 3 children. The root's node then has size 5 + 3 = 8 and
// `before` {0, 3}, and the child's node has size 3.
void ZKListBodyView::ensureMap() const
{
    if (m_mapValid)
        return;
    m_mapValid = true;
    m_shown.clear();
    const QModelIndex root = rootIndex();
    // Node 0 is the root. It has no row of its own, hence -1, and it exists even without a model,
    // so m_shown.front() can be used after every ensureMap().
    m_shown.push_back({root, -1, 0, {}, {}});
    const QAbstractItemModel *m = model();
    if (!m) {
        m_shown.front().before.push_back(0);
        return;
    }
    // The expanded folders still in the model, then those whose every ancestor up to the root is
    // expanded too, parents before children.
    QSet<QModelIndex> open;
    // A folder that was removed from the model leaves an invalid persistent index behind, and it
    // is dropped here. The plain copies in `open` are good for this pass only, as they do not
    // follow later changes of the model.
    for (auto it = m_expanded.begin(); it != m_expanded.end();) {
        if (!it->isValid()) {
            it = m_expanded.erase(it);
            continue;
        }
        open.insert(QModelIndex(*it));
        ++it;
    }
    struct Candidate { QModelIndex index; int depth; };
    std::vector<Candidate> shown;
    for (const QModelIndex &i : std::as_const(open)) {
        int depth = 0;
        QModelIndex p = i.parent();
        bool visible = true;
        // Climbs towards the root and counts the steps. Meeting a folder that is not expanded, or
        // running out of parents before the root is met, means that the folder is not in view. It
        // stays in m_expanded all the same, so it shows open again once its ancestors are.
        while (p != root) {
            if (!p.isValid() || !open.contains(p)) {
                visible = false;
                break;
            }
            p = p.parent();
            ++depth;
        }
        if (visible)
            shown.push_back({i, depth});
    }
    // Sorting by depth makes sure that a folder's parent already has its number when the folder
    // looks it up in nodeOf.
    std::sort(shown.begin(), shown.end(), [](const Candidate &a, const Candidate &b) { return a.depth < b.depth; });
    QHash<QModelIndex, int> nodeOf;
    nodeOf.insert(root, 0);
    for (const Candidate &c : shown) {
        const int parent = nodeOf.value(c.index.parent(), -1);
        if (parent < 0)
            continue;
        const int n = int(m_shown.size());
        m_shown.push_back({c.index, c.index.row(), 0, {}, {}});
        // The parent is reached by number after the push, because growing the container may move
        // the nodes and leave an earlier reference dangling.
        m_shown[size_t(parent)].children.push_back(n);
        nodeOf.insert(c.index, n);
    }
    // Children come after their parents: sizes are summed from the end.
    for (size_t n = m_shown.size(); n-- > 0;) {
        // A node's children have higher numbers than the node itself, so their sizes are final by
        // the time they are added up here.
        Shown &node = m_shown[n];
        std::sort(node.children.begin(), node.children.end(),
                  [this](int a, int b) { return m_shown[size_t(a)].row < m_shown[size_t(b)].row; });
        node.before.assign(node.children.size() + 1, 0);
        qint64 sum = 0;
        for (size_t k = 0; k < node.children.size(); ++k) {
            // before[k] counts the rows shown inside the children ahead of child k. The children's
            // own rows are left out, since rowCount() of the node counts them already. The extra
            // last entry is the sum over all children, for rows after the last expanded one.
            node.before[k] = sum;
            sum += m_shown[size_t(node.children[k])].size;
        }
        node.before.back() = sum;
        node.size = m->rowCount(node.index) + sum;
    }
}

qint64 ZKListBodyView::visibleRowCount() const
{
    if (!model())
        return 0;
    ensureMap();
    return m_shown.front().size;
}

bool ZKListBodyView::showsRootRowsOnly() const
{
    ensureMap();
    // Only the root's node is left, so nothing in view is expanded and a visible row number equals
    // the row in the model.
    return m_shown.size() == 1;
}

// Gives the position of `row` among the visible rows inside `node`: its own number plus everything
// shown inside expanded siblings ahead of it. With 5 root rows and row 1 expanded to 3 children,
// row 1 stays at 1 and row 3 moves to 3 + 3 = 6. `child` receives the node of the row itself, or
// -1 when it is not an expanded folder in view.
qint64 ZKListBodyView::offsetInNode(const Shown &node, int row, int *child) const
{
    // Children before `row`, found by their rows.
    const auto it = std::lower_bound(node.children.begin(), node.children.end(), row,
                                     [this](int n, int r) { return m_shown[size_t(n)].row < r; });
    const size_t k = size_t(it - node.children.begin());
    if (child)
        *child = (it != node.children.end() && m_shown[size_t(*it)].row == row) ? *it : -1;
    return row + node.before[k];
}

// Goes down from the root's node, with `v` counted from the first row inside the current node.
// Each step finds the nearest expanded child by a binary search and then either answers or enters
// that child. A row out of range gives an invalid index and level -1. The answer is in column 0,
// so callers that need another column ask for its sibling.
QModelIndex ZKListBodyView::indexAtVisibleRow(qint64 row, int *level) const
{
    if (level)
        *level = -1;
    if (row < 0 || row >= visibleRowCount())
        return {};
    const QAbstractItemModel *m = model();
    int n = 0, depth = 0;
    qint64 v = row;
    while (true) {
        const Shown &node = m_shown[size_t(n)];
        // The last expanded child whose own row is at or before v.
        size_t lo = 0, hi = node.children.size();
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            if (m_shown[size_t(node.children[mid])].row + node.before[mid] <= v)
                lo = mid + 1;
            else
                hi = mid;
        }
        // No expanded folder lies at or before v, so nothing has shifted the rows and v is the row
        // in the model.
        if (lo == 0) {
            if (level)
                *level = depth;
            return m->index(int(v), 0, node.index);
        }
        const size_t k = lo - 1;
        const Shown &child = m_shown[size_t(node.children[k])];
        const qint64 pos = child.row + node.before[k];
        if (v == pos) {
            if (level)
                *level = depth;
            return child.index;
        }
        if (v <= pos + child.size) {
            // v falls inside the child: take off the rows up to and including the folder's own.
            // With row 1 expanded to 3 children, visible row 3 becomes 3 - (1 + 1) = 1, the second
            // child.
            v -= pos + 1;
            n = node.children[k];
            ++depth;
            continue;
        }
        if (level)
            *level = depth;
        // v lies behind everything the child shows, so the rows shown inside all expanded children
        // so far are taken off. In the same example visible row 6 becomes 6 - 3 = root row 3.
        return m->index(int(v - node.before[k + 1]), 0, node.index);
    }
}

// The reverse of indexAtVisibleRow(): collects the ancestors from the index up to the root, then
// walks them back down and adds up the offsets. The answer is -1 for an index of another model,
// one outside the root and one inside a collapsed folder; `level` is -1 then too. The column plays
// no part.
qint64 ZKListBodyView::visibleRowOfIndex(const QModelIndex &index, int *level) const
{
    if (level)
        *level = -1;
    if (!index.isValid() || index.model() != model())
        return -1;
    ensureMap();
    const QModelIndex root = rootIndex();
    QModelIndex chain[64];
    QList<QModelIndex> longChain;
    int depth = 0;
    for (QModelIndex i = index.siblingAtColumn(0); i != root; i = i.parent()) {
        if (!i.isValid())
            return -1;
        // The first 64 levels fit in an array on the stack, so ordinary depths need no allocation;
        // deeper ones spill into the list.
        if (depth < 64)
            chain[depth] = i;
        else
            longChain.append(i);
        ++depth;
    }
    const auto at = [&](int k) { return k < 64 ? chain[k] : longChain[k - 64]; };
    qint64 row = 0;
    int n = 0;
    // The chain runs from the index upwards, so its last entry is the row directly under the root
    // and the walk starts there.
    for (int k = depth - 1; k >= 0; --k) {
        const QModelIndex i = at(k);
        int child = -1;
        row += offsetInNode(m_shown[size_t(n)], i.row(), &child);
        if (k > 0) {
            if (child < 0)
                return -1;   // a folder above is collapsed
            n = child;
            // Steps over the folder's own row to the first row inside it. For the second child of
            // an expanded root row 1 the sum is 1 + 1 + 1 = 3.
            row += 1;
        }
    }
    if (level)
        *level = depth - 1;
    return row;
}

QItemSelection ZKListBodyView::selectionForVisibleRows(qint64 first, qint64 last) const
{
    QItemSelection selection;
    const QAbstractItemModel *m = model();
    if (!m)
        return selection;
    forEachRunOfVisibleRows(first, last, [&](const QModelIndex &parent, int top, int bottom) {
        const int lastColumn = qMax(0, m->columnCount(parent) - 1);
        // A selection range must stay under one parent, so each run of siblings gets a range of
        // its own, spanning all columns.
        selection.append(QItemSelectionRange(m->index(top, 0, parent), m->index(bottom, lastColumn, parent)));
    });
    return selection;
}

// ---- Expanding ------------------------------------------------------------------------------------

bool ZKListBodyView::isExpanded(const QModelIndex &index) const
{
    // The check for an empty set spares making a persistent index, which would have to be
    // registered with the model, for each question in a flat list.
    if (!index.isValid() || m_expanded.isEmpty())
        return false;
    return m_expanded.contains(QPersistentModelIndex(index.siblingAtColumn(0)));
}

void ZKListBodyView::setExpanded(const QModelIndex &index, bool expand)
{
    if (expand)
        this->expand(index);
    else
        collapse(index);
}

void ZKListBodyView::expand(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != model())
        return;
    const QModelIndex i = index.siblingAtColumn(0);
    // A folder is kept out only by this flag and not for having no children at the moment, since
    // they may be fetched or added later.
    if ((i.flags() & Qt::ItemNeverHasChildren) || isExpanded(i))
        return;
    // The folder is entered before its children are fetched, so rows that arrive during
    // fetchMore() are already counted as visible when the map is built again.
    m_expanded.insert(QPersistentModelIndex(i));
    if (model()->canFetchMore(i))
        model()->fetchMore(i);
    rowsStructureChanged();
    // Sent last, so that listeners who ask for rows get the numbers after the change.
    Q_EMIT expanded(i);
}

void ZKListBodyView::collapse(const QModelIndex &index)
{
    if (!index.isValid() || index.model() != model())
        return;
    const QModelIndex i = index.siblingAtColumn(0);
    // Only this folder leaves the set. Expanded folders inside it stay there and show expanded
    // again when it is reopened. A folder that was not expanded sends no signal.
    if (!m_expanded.remove(QPersistentModelIndex(i)))
        return;
    rowsStructureChanged();
    Q_EMIT collapsed(i);
}

void ZKListBodyView::toggleExpanded(const QModelIndex &index)
{
    if (isExpanded(index))
        collapse(index);
    else
        expand(index);
}

bool ZKListBodyView::hasVisibleChildren(const QModelIndex &index) const
{
    return index.isValid() && model()->hasChildren(index.siblingAtColumn(0));
}

QModelIndex ZKListBodyView::indexAbove(const QModelIndex &index) const
{
    const qint64 row = visibleRowOfIndex(index);
    // Both the first row and an index that is not in view (-1) have nothing above them.
    return row > 0 ? indexAtVisibleRow(row - 1).siblingAtColumn(index.column()) : QModelIndex();
}

QModelIndex ZKListBodyView::indexBelow(const QModelIndex &index) const
{
    const qint64 row = visibleRowOfIndex(index);
    // Behind the last row indexAtVisibleRow() answers an invalid index, and so does its sibling.
    return row >= 0 ? indexAtVisibleRow(row + 1).siblingAtColumn(index.column()) : QModelIndex();
}

void ZKListBodyView::setIndentation(int indentation)
{
    if (indentation == m_indentation)
        return;
    m_indentation = qMax(0, indentation);
    viewport()->update();
}

void ZKListBodyView::setRootIsDecorated(bool decorated)
{
    if (decorated == m_rootDecorated)
        return;
    m_rootDecorated = decorated;
    viewport()->update();
}

void ZKListBodyView::setSortingEnabled(bool enable)
{
    m_header->setSortIndicatorShown(enable);
    m_header->setSectionsClickable(enable);
    // The header is set up on every call, but the signal is connected only when the state changes;
    // a second connection would sort twice for each click.
    if (enable == m_sortingEnabled)
        return;
    m_sortingEnabled = enable;
    if (enable) {
        connect(m_header, &QHeaderView::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
            if (m_sortingEnabled && model())
                model()->sort(column, order);
        });
        // Sorts at once by the column and order the header shows already, so the rows agree with
        // the indicator.
        if (model())
            model()->sort(m_header->sortIndicatorSection(), m_header->sortIndicatorOrder());
    } else {
        // This drops every connection from the signal to this view, so another one made for a
        // different purpose would go as well.
        disconnect(m_header, &QHeaderView::sortIndicatorChanged, this, nullptr);
    }
}

int ZKListBodyView::uniformRowHeight() const
{
    // All rows share this height, and the conversions between rows and positions rest on that. It
    // is at least 1 because visibleRowAtContentY() divides by it.
    return qMax(fontMetrics().height() + 2, 1);
}

// ---- Columns --------------------------------------------------------------------------------------

int ZKListBodyView::columnViewportPosition(int column) const
{
    return m_header->sectionViewportPosition(column);
}

int ZKListBodyView::columnWidth(int column) const
{
    return m_header->sectionSize(column);
}

void ZKListBodyView::setColumnWidth(int column, int width)
{
    m_header->resizeSection(column, width);
}

int ZKListBodyView::columnAt(int x) const
{
    return m_header->logicalIndexAt(x);
}

bool ZKListBodyView::isColumnHidden(int column) const
{
    return m_header->isSectionHidden(column);
}

void ZKListBodyView::setColumnHidden(int column, bool hide)
{
    m_header->setSectionHidden(column, hide);
}

void ZKListBodyView::resizeColumnToContents(int column)
{
    if (column < 0 || column >= m_header->count())
        return;
    const int contents = sizeHintForColumn(column);
    const int title = m_header->isHidden() ? 0 : m_header->sectionSizeHint(column);
    // The hint is -1 when there is nothing to measure; the title's width, or 0 without a header,
    // then decides.
    m_header->resizeSection(column, qMax(contents, title));
}

int ZKListBodyView::sizeHintForColumn(int column) const
{
    const QAbstractItemModel *m = model();
    if (!m || column < 0)
        return -1;
    // The rows on screen and those just below them: a column sized to fit looks at what is shown.
    constexpr qint64 kMeasuredRows = 1000;
    const qint64 count = visibleRowCount();
    qint64 first = visibleRowAtContentY(verticalOffset());
    if (first < 0)
        first = 0;
    // With 5000 rows and row 2000 at the top of the viewport, rows 2000 to 2999 are measured.
    // Without rows `last` is -1, the loop does not run and the answer stays -1.
    const qint64 last = qMin(count - 1, first + kMeasuredRows - 1);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    int width = -1;
    for (qint64 r = first; r <= last; ++r) {
        int level = 0;
        const QModelIndex index = indexAtVisibleRow(r, &level).siblingAtColumn(column);
        if (!index.isValid())
            continue;
        int w = itemDelegateForIndex(index)->sizeHint(option, index).width();
        // The tree column's text starts behind the indentation, so this has to match what
        // visualRect() takes off the cell.
        if (column == treePosition())
            w += (level + (m_rootDecorated ? 1 : 0)) * m_indentation;
        width = qMax(width, w);
    }
    return width;
}

// ---- Geometry -------------------------------------------------------------------------------------

double ZKListBodyView::contentTopOfVisibleRow(qint64 row) const
{
    // Worked out in double, as the product can exceed an int in a long list. The row may equal the
    // number of rows; the answer is then the height of the whole content.
    return double(row) * uniformRowHeight();
}

// Answers -1 above the first row, below the last one and for an empty list. With rows 20 high, y =
// 45 is in row 2.
qint64 ZKListBodyView::visibleRowAtContentY(double y) const
{
    const qint64 n = visibleRowCount();
    if (y < 0 || n == 0)
        return -1;
    const qint64 row = qint64(std::floor(y / uniformRowHeight()));
    return row < n ? row : -1;
}

int ZKListBodyView::heightOfVisibleRow(qint64 row) const
{
    return row >= 0 && row < visibleRowCount() ? uniformRowHeight() : 0;
}

int ZKListBodyView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ZKListBodyView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

bool ZKListBodyView::isIndexHidden(const QModelIndex &index) const
{
    // Only columns can be hidden. A row in a collapsed folder is not reported here; it is
    // recognised by visibleRowOfIndex() answering -1.
    return m_header->isSectionHidden(index.column());
}

QRect ZKListBodyView::rowRectInViewport(qint64 row) const
{
    const int top = int(std::lround(contentTopOfVisibleRow(row) - verticalOffset()));
    return QRect(0, top, viewport()->width(), heightOfVisibleRow(row));
}

// The cell's rectangle in the viewport, not cut off at its edges, and an empty one for a hidden
// column or a row in a collapsed folder. In the tree column the indentation is left out: at level
// 1 with a decorated root and an indentation of 20, the cell starts 40 further right and is 40
// narrower.
QRect ZKListBodyView::visualRect(const QModelIndex &index) const
{
    int level = 0;
    const qint64 row = visibleRowOfIndex(index, &level);
    if (row < 0 || isIndexHidden(index))
        return {};
    int x = columnViewportPosition(index.column());
    int w = columnWidth(index.column());
    if (index.column() == treePosition()) {
        const int indent = (level + (m_rootDecorated ? 1 : 0)) * m_indentation;
        x += indent;
        w -= indent;
    }
    const int top = int(std::lround(contentTopOfVisibleRow(row) - verticalOffset()));
    return QRect(x, top, w, heightOfVisibleRow(row));
}

void ZKListBodyView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.model() != model())
        return;
    // A row inside collapsed folders is shown by expanding them.
    if (m_itemsExpandable && state() == NoState)
        for (QModelIndex p = index.parent(); p.isValid() && p != rootIndex(); p = p.parent())
            if (!isExpanded(p))
                expand(p);
    // Asked only after the ancestors are expanded. When they may not be, because expanding is
    // switched off or the view is busy, the row stays out of view and nothing is scrolled.
    const qint64 row = visibleRowOfIndex(index);
    if (row < 0)
        return;
    // A scroll bar clamps its value to its range, so the range has to include the newly shown rows
    // before the value is set.
    updateScrollRanges();
    QScrollBar *vsb = verticalScrollBar();
    const double top = contentTopOfVisibleRow(row);
    const int height = heightOfVisibleRow(row);
    const int viewportHeight = viewport()->height();
    const int offset = vsb->value();
    switch (hint) {
    case PositionAtTop:
        vsb->setValue(int(top));
        break;
    case PositionAtBottom:
        vsb->setValue(int(top + height - viewportHeight));
        break;
    case PositionAtCenter:
        vsb->setValue(int(top - (viewportHeight - height) / 2));
        break;
    // Scrolls by the least amount: up to the row's top edge or down to its bottom edge, and not at
    // all for a row that is fully in view.
    case EnsureVisible:
        if (top < offset)
            vsb->setValue(int(top));
        else if (top + height > offset + viewportHeight)
            vsb->setValue(int(std::ceil(top + height - viewportHeight)));
        break;
    }
    // Sideways: the cell's column.
    const int column = index.column();
    if (column < 0 || m_header->isSectionHidden(column))
        return;
    QScrollBar *hsb = horizontalScrollBar();
    const int viewportWidth = viewport()->width();
    const int position = m_header->sectionPosition(column);
    const int width = m_header->sectionSize(column);
    if (hint == PositionAtCenter) {
        hsb->setValue(position - (viewportWidth - width) / 2);
    } else if (position - hsb->value() < 0 || width > viewportWidth) {
        hsb->setValue(position);
    } else if (position - hsb->value() + width > viewportWidth) {
        hsb->setValue(position - viewportWidth + width);
    }
}

QModelIndex ZKListBodyView::indexAt(const QPoint &point) const
{
    // The point is in the viewport; adding the scroll offset turns it into a position in the
    // content. An invalid index is answered below the last row and beside the last column.
    const qint64 row = visibleRowAtContentY(point.y() + verticalOffset());
    if (row < 0)
        return {};
    const int column = columnAt(point.x());
    if (column < 0)
        return {};
    return indexAtVisibleRow(row).siblingAtColumn(column);
}

void ZKListBodyView::updateScrollRanges()
{
    QScrollBar *vsb = verticalScrollBar();
    const int viewportHeight = viewport()->height();
    const qint64 count = visibleRowCount();
    const double total = contentTopOfVisibleRow(count);
    vsb->setSingleStep(qMax(1, count > 0 ? heightOfVisibleRow(0) : uniformRowHeight()));
    vsb->setPageStep(qMax(1, viewportHeight));
    // Scrolling is by pixels: 100 rows of 20 in a viewport of 500 give a range of 0 to 1500. The
    // bounds keep short content at 0 and very long content within an int.
    vsb->setRange(0, int(qBound<double>(0, std::ceil(total) - viewportHeight, std::numeric_limits<int>::max())));
    QScrollBar *hsb = horizontalScrollBar();
    const int viewportWidth = viewport()->width();
    hsb->setSingleStep(qMax(1, viewportWidth / 20));
    hsb->setPageStep(qMax(1, viewportWidth));
    hsb->setRange(0, qMax(0, m_header->length() - viewportWidth));
}

void ZKListBodyView::updateGeometries()
{
    if (m_header->isHidden()) {
        setViewportMargins(0, 0, 0, 0);
    } else {
        // The margin makes room above the viewport and the header is placed into it. The
        // viewport's geometry has to be read after the margins are set, as they move it.
        const int height = qMax(m_header->minimumHeight(), m_header->sizeHint().height());
        setViewportMargins(0, height, 0, 0);
        const QRect vg = viewport()->geometry();
        m_header->setGeometry(vg.left(), vg.top() - height, vg.width(), height);
        // updateGeometries() is a protected slot of the header and so is called by name.
        QMetaObject::invokeMethod(m_header, "updateGeometries");
    }
    updateScrollRanges();
    // Done after the ranges are set, because a smaller range may have changed the scroll value.
    m_header->setOffset(horizontalScrollBar()->value());
    QAbstractItemView::updateGeometries();
}

void ZKListBodyView::scrollContentsBy(int dx, int dy)
{
    // The header is a widget of its own and keeps its own offset; without this the titles would
    // stay behind when the columns scroll sideways.
    if (dx)
        m_header->setOffset(horizontalScrollBar()->value());
    QAbstractItemView::scrollContentsBy(dx, dy);
}

QSize ZKListBodyView::viewportSizeHint() const
{
    const double total = contentTopOfVisibleRow(visibleRowCount());
    // Half the range of an int leaves callers room to add margins without an overflow.
    return QSize(m_header->length(), int(qMin<double>(total, std::numeric_limits<int>::max() / 2)));
}

// ---- Selection ------------------------------------------------------------------------------------

void ZKListBodyView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    // Takes a rectangle in the viewport and selects the whole rows it touches; its left and right
    // edges do not matter. When neither edge meets a row, the selection is cleared if the command
    // asks for it and otherwise left alone.
    if (!selectionModel() || rect.isNull())
        return;
    const qint64 count = visibleRowCount();
    const int top = qMin(rect.top(), rect.bottom()), bottom = qMax(rect.top(), rect.bottom());
    qint64 first = visibleRowAtContentY(top + verticalOffset());
    qint64 last = visibleRowAtContentY(bottom + verticalOffset());
    if (first < 0 && last < 0) {
        if (command & QItemSelectionModel::Clear)
            selectionModel()->clear();
        return;
    }
    // At least one edge met a row from here on. A missing first row means the rectangle begins
    // above the content, and a missing last row that it ends below it, so each is moved to the
    // nearest end.
    if (first < 0)
        first = 0;
    if (last < 0)
        last = count - 1;
    if (first > last)
        return;
    selectionModel()->select(selectionForVisibleRows(first, last), command);
}

QModelIndexList ZKListBodyView::selectedIndexes() const
{
    // The base class reads its selection model directly and not through selectionModel() of this
    // class, so the waiting runs must be in before it is called.
    const_cast<ZKListBodyView *>(this)->fillPendingSelection();
    return QAbstractItemView::selectedIndexes();
}

QItemSelectionModel::SelectionFlags ZKListBodyView::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // The item view asks before it changes the selection in every way (setCurrentIndex() too),
    // and answers a Ctrl-click from the selection model.
    const_cast<ZKListBodyView *>(this)->fillPendingSelection();
    return QAbstractItemView::selectionCommand(index, event);
}

void ZKListBodyView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    // The waiting runs go to the selection model that is being replaced.
    fillPendingSelection();
    QAbstractItemView::setSelectionModel(selectionModel);
}

QItemSelectionModel *ZKListBodyView::selectionModel() const
{
    const_cast<ZKListBodyView *>(this)->fillPendingSelection();
    return QAbstractItemView::selectionModel();
}

void ZKListBodyView::clearSelection()
{
    fillPendingSelection();
    QAbstractItemView::clearSelection();
}

void ZKListBodyView::selectRootRunsOnNextTurn(std::vector<std::pair<qint64, qint64>> runs, int laterMs)
{
    // New runs replace any still waiting, which are thrown away and not selected first. An empty
    // list therefore just cancels.
    dropPendingSelection();
    if (runs.empty())
        return;
    // Each pair is the first and last row under the root, both included. They are checked against
    // the model only when they are filled in.
    m_runsForNextTurn = std::move(runs);
    m_fillTimer.start(qMax(0, laterMs), this);
}

void ZKListBodyView::dropPendingSelection()
{
    m_runsForNextTurn.clear();
    m_fillTimer.stop();
}

void ZKListBodyView::fillPendingSelection()
{
    if (m_runsForNextTurn.empty())
        return;
    // The runs are taken out and the timer stopped before anything else happens, so a call that
    // comes back here finds nothing to do. Without a model or a selection model the runs are lost.
    const std::vector<std::pair<qint64, qint64>> runs = std::move(m_runsForNextTurn);
    dropPendingSelection();
    QItemSelectionModel *selection = QAbstractItemView::selectionModel();
    const QAbstractItemModel *m = model();
    if (!selection || !m)
        return;
    const QModelIndex root = rootIndex();
    const int rows = m->rowCount(root);
    const int lastColumn = qMax(0, m->columnCount(root) - 1);
    QItemSelection ranges;
    ranges.reserve(qsizetype(runs.size()));
    // A run that does not fit is left out whole and not shortened: with 10 rows, {8, 12} selects
    // nothing.
    for (const auto &[first, last] : runs)
        if (first >= 0 && first <= last && last < rows)
            ranges.append(QItemSelectionRange(m->index(int(first), 0, root), m->index(int(last), lastColumn, root)));
    // No widening to rows: the ranges span whole rows already (the selection model would merge
    // them one by one). Anything selected meanwhile stays.
    const QSignalBlocker block(selection);
    // With its signals blocked the selection model does not send selectionChanged, so neither this
    // view nor other listeners hear of these ranges.
    selection->select(ranges, QItemSelectionModel::Select);
}

bool ZKListBodyView::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::InputMethodQuery:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::ContextMenu:
    case QEvent::Timer:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // These events may lead to reading or changing the selection, so the runs go in before the
        // base class handles them. Other events leave the runs waiting.
        fillPendingSelection();
        break;
    default:
        break;
    }
    return QAbstractItemView::event(event);
}

bool ZKListBodyView::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        // Mouse, drag and touch events over the rows reach the viewport and arrive here, not in
        // event().
        fillPendingSelection();
        break;
    default:
        break;
    }
    return QAbstractItemView::viewportEvent(event);
}

void ZKListBodyView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_fillTimer.timerId()) {
        fillPendingSelection();
        return;
    }
    QAbstractItemView::timerEvent(event);
}

QRegion ZKListBodyView::visualRegionForSelection(const QItemSelection &selection) const
{
    // Whole rows, across the viewport; only what is on screen counts.
    QRegion region;
    const QRect visible = viewport()->rect();
    const int width = visible.width();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid())
            continue;
        // The rectangle reaches from the first to the last row of the range and so also covers
        // what is shown inside expanded folders between them. A range in a collapsed folder has no
        // visible rows and adds nothing.
        const qint64 first = visibleRowOfIndex(range.topLeft());
        const qint64 last = visibleRowOfIndex(range.bottomRight());
        if (first < 0 || last < 0)
            continue;
        const int top = int(std::lround(contentTopOfVisibleRow(first) - verticalOffset()));
        const int bottom = int(std::lround(contentTopOfVisibleRow(last) - verticalOffset())) + heightOfVisibleRow(last);
        const QRect r = QRect(0, top, width, bottom - top).intersected(visible);
        if (!r.isEmpty())
            region += r;
    }
    return region;
}

void ZKListBodyView::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QAbstractItemView::currentChanged(current, previous);
    // The whole width of the old and the new row is painted again, not just the two cells. An
    // invalid index, or one in a collapsed folder, has no row and is passed over.
    for (const QModelIndex &i : {previous, current}) {
        const qint64 row = visibleRowOfIndex(i);
        if (row >= 0)
            viewport()->update(rowRectInViewport(row));
    }
}

// ---- Model changes --------------------------------------------------------------------------------

void ZKListBodyView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // The base class comes first; the map is then marked stale and the scroll range is worked out
    // for the new number of rows.
    QAbstractItemView::rowsInserted(parent, start, end);
    rowsStructureChanged();
}

void ZKListBodyView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    // The rows still exist at this point, so the waiting runs name the right ones and the
    // selection model can adjust them when the rows go.
    fillPendingSelection();
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
    // Worked out again for the rows as they still are, and once they are gone (rowsRemoved).
    invalidateMap();
}

// ---- Painting -------------------------------------------------------------------------------------

void ZKListBodyView::drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    for (int c = 0; c < m_header->count(); ++c) {
        // Goes through the columns in the order they are shown, as the user may have moved them,
        // and translates each place to the model's column.
        const int logical = m_header->logicalIndex(c);
        if (m_header->isSectionHidden(logical))
            continue;
        const QModelIndex cell = index.siblingAtColumn(logical);
        opt.rect = visualRect(cell);
        itemDelegateForIndex(cell)->paint(painter, opt, cell);
    }
}

void ZKListBodyView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    const QRect area = event->rect();
    const qint64 count = visibleRowCount();
    const int offset = verticalOffset();
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // Painting starts at the row under the top of the damaged area and stops at the first row
    // below it, so the cost depends on the rows on screen and not on the length of the list. If
    // the area lies wholly below the last row, `row` is -1 and no row is drawn.
    qint64 row = visibleRowAtContentY(area.top() + offset);
    if (row < 0 && area.top() + offset < 0)
        row = 0;
    int y = area.top();
    if (row >= 0) {
        for (; row < count; ++row) {
            const int top = int(std::lround(contentTopOfVisibleRow(row) - offset));
            if (top > area.bottom())
                break;
            const int height = heightOfVisibleRow(row);
            const QModelIndex index = indexAtVisibleRow(row);
            option.rect = QRect(-horizontalOffset(), top, m_header->length(), height);
            option.state.setFlag(QStyle::State_Selected, false);
            drawRow(&painter, option, index);
            y = top + height;
        }
    }
    // Below the rows: the alternating colours carried on.
    if (alternatingRowColors() && y <= area.bottom()) {
        const int height = uniformRowHeight();
        QStyleOptionViewItem empty;
        initViewItemOption(&empty);
        for (qint64 r = count; y <= area.bottom(); ++r, y += height) {
            empty.rect = QRect(0, y, viewport()->width(), height);
            empty.features.setFlag(QStyleOptionViewItem::Alternate, r & 1);
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &empty, &painter, this);
        }
    }
}

// ---- Mouse and keys -------------------------------------------------------------------------------

QRect ZKListBodyView::disclosureRect(qint64 row, const QModelIndex &index, int level) const
{
    if (row < 0 || !index.isValid())
        return {};
    if (!m_rootDecorated && index.parent() == rootIndex())
        return {};
    if (!hasVisibleChildren(index))
        return {};
    const int indent = (level + (m_rootDecorated ? 1 : 0)) * m_indentation;
    const int position = columnViewportPosition(treePosition());
    // The triangle takes up the last step of the indentation, right before the cell. At level 1
    // with a decorated root and an indentation of 20 it covers 20 to 40, and visualRect() starts
    // the cell at 40.
    const QRect rect(position + indent - m_indentation, int(std::lround(contentTopOfVisibleRow(row) - verticalOffset())),
                     m_indentation, heightOfVisibleRow(row));
    QStyleOption opt;
    opt.initFrom(this);
    opt.rect = rect;
    return style()->subElementRect(QStyle::SE_TreeViewDisclosureItem, &opt, this);
}

qint64 ZKListBodyView::disclosureRowAt(const QPoint &point) const
{
    if (columnAt(point.x()) != treePosition())
        return -1;
    const qint64 row = visibleRowAtContentY(point.y() + verticalOffset());
    if (row < 0)
        return -1;
    int level = 0;
    const QModelIndex index = indexAtVisibleRow(row, &level);
    // A row without a triangle has an empty rectangle, which contains no point, so it ends up at
    // -1 as well.
    return disclosureRect(row, index, level).contains(point) ? row : -1;
}

void ZKListBodyView::mousePressEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    const qint64 row = disclosureRowAt(p);
    if (row < 0) {
        QAbstractItemView::mousePressEvent(event);
        return;
    }
    // A press on a triangle does not reach the base class, so it neither selects the row nor
    // starts a drag.
    if (m_itemsExpandable && (state() == NoState || state() == EditingState) && viewport()->rect().contains(p))
        toggleExpanded(indexAtVisibleRow(row));
}

void ZKListBodyView::mouseReleaseEvent(QMouseEvent *event)
{
    if (disclosureRowAt(event->position().toPoint()) < 0) {
        QAbstractItemView::mouseReleaseEvent(event);
        return;
    }
    // The base class does not see this release, so a drag or a drag selection that ends over a
    // triangle has to be ended here.
    if (state() == DragSelectingState || state() == DraggingState)
        setState(NoState);
}

void ZKListBodyView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    // A double click on a triangle is dropped here: its first press has already toggled the
    // folder, and acting again would undo that.
    if (state() != NoState || !viewport()->rect().contains(p) || disclosureRowAt(p) >= 0)
        return;
    // Kept as a persistent index because the base class announces the double click, and a listener
    // may change the model before the index is used again below.
    const QPersistentModelIndex index = indexAt(p);
    QAbstractItemView::mouseDoubleClickEvent(event);
    // The state is asked once more, as the double click may have opened an editor; the folder is
    // then left as it is.
    if (index.isValid() && m_itemsExpandable && m_expandsOnDoubleClick && state() == NoState && hasVisibleChildren(index))
        toggleExpanded(index);
}

void ZKListBodyView::keyPressEvent(QKeyEvent *event)
{
    const QModelIndex current = currentIndex();
    if (current.isValid() && model() && m_itemsExpandable) {
        switch (event->key()) {
        case Qt::Key_Plus:
            expand(current);
            break;
        case Qt::Key_Minus:
            collapse(current);
            break;
        default:
            break;
        }
    }
    // Plus and minus are passed on too, so the base class still sees every key.
    QAbstractItemView::keyPressEvent(event);
}

// Answers the index the cursor should move to; answering the current one leaves it in place. Each
// move looks for an enabled row and keeps the column, or takes the first one shown when there is
// no current index. Left and right may expand, collapse or scroll instead of moving.
QModelIndex ZKListBodyView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers)
{
    const qint64 count = visibleRowCount();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    const int column = current.isValid() ? current.column() : m_header->logicalIndex(0);
    const auto enabled = [this](qint64 r) { return bool(indexAtVisibleRow(r).flags() & Qt::ItemIsEnabled); };
    // The nearest enabled row from `r` going by `step`, `fallback` when there is none.
    const auto nearest = [&](qint64 r, int step, qint64 fallback) {
        for (; r >= 0 && r < count; r += step)
            if (enabled(r))
                return r;
        return fallback;
    };
    const auto at = [&](qint64 r) { return indexAtVisibleRow(r).siblingAtColumn(qMax(0, column)); };
    const qint64 vi = visibleRowOfIndex(current);
    // There is no current row, or it is inside a collapsed folder: start at the first enabled row,
    // or at row 0 if none is enabled.
    if (vi < 0)
        return at(nearest(0, 1, 0));
    const int viewportHeight = viewport()->height();
    switch (cursorAction) {
    case MoveNext:
    case MoveDown:
        return at(nearest(vi + 1, 1, vi));
    case MovePrevious:
    case MoveUp:
        return at(nearest(vi - 1, -1, vi));
    case MovePageUp: {
        qint64 r = visibleRowAtContentY(contentTopOfVisibleRow(vi) - viewportHeight);
        if (r < 0)
            r = 0;
        // Looks onwards in the direction of the move first, then back towards where it came from,
        // and stays put if both find nothing.
        return at(nearest(r, -1, nearest(r, 1, vi)));
    }
    case MovePageDown: {
        // One viewport further down: from row 3, with rows 20 high and a viewport of 100, the
        // position is 60 + 100 = 160, which is row 8. Past the end it becomes the last row.
        qint64 r = visibleRowAtContentY(contentTopOfVisibleRow(vi) + viewportHeight);
        if (r < 0)
            r = count - 1;
        return at(nearest(r, 1, nearest(r, -1, vi)));
    }
    case MoveHome:
        return at(nearest(0, 1, vi));
    case MoveEnd:
        return at(nearest(count - 1, -1, vi));
    case MoveLeft:
    case MoveRight: {
        // In a right-to-left layout the two keys change places, so that `left` means towards the
        // parent in both.
        const bool left = (cursorAction == MoveLeft) != isRightToLeft();
        const QModelIndex first = current.siblingAtColumn(0);
        const bool descend = style()->styleHint(QStyle::SH_ItemView_ArrowKeysNavigateIntoChildren, nullptr, this);
        if (left) {
            // Left first closes an open folder; on a closed one it goes to the parent if the style
            // wants that, and otherwise it scrolls sideways.
            if (isExpanded(first) && m_itemsExpandable && hasVisibleChildren(first)) {
                collapse(first);
            } else if (descend && first.parent().isValid() && first.parent() != rootIndex()) {
                return first.parent().siblingAtColumn(current.column());
            } else {
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() - horizontalScrollBar()->singleStep());
            }
        } else {
            if (!isExpanded(first) && m_itemsExpandable && hasVisibleChildren(first)) {
                expand(first);
            } else if (descend) {
                const QModelIndex below = indexAtVisibleRow(vi + 1);
                // The row below an expanded folder is its first child, unless the folder shows
                // none; the parent is compared so that the cursor does not slip to a sibling.
                if (below.parent() == first)
                    return below.siblingAtColumn(current.column());
            } else {
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() + horizontalScrollBar()->singleStep());
            }
        }
        return current;
    }
    }
    return current;
}
