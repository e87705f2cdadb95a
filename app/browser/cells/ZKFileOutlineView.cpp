/*
 * Draws and hit-tests an outline whose cells come from a delegate, and answers questions about
 * rows, columns, frames and selection by number. Rows count the shown rows from 0 and columns are
 * positions on screen, so both are mapped to model indexes on the way in. Two caches carry the
 * work: the tops of rows of varying height and the sorted runs of selected rows, each rebuilt on
 * demand once a change marks it stale. Mouse events go to the helper, which returns what it leaves
 * to Qt through the superMouse methods. The cell delegate at the end serves sizes, tool tips and
 * editors from the same cells.
 */
#include "ZKFileOutlineView.h"

#include "ZKCell.h"
#include "ZKFileOutlineModel.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKStandardColors.h"
#include "ZKTokenFieldEditor.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {
// The darker strip at the bottom of a selected row.
constexpr double kHighlightStripHeight = 1.0;
// Multiplies the highlight's own alpha rather than replacing it: a highlight at 0.5 gives a strip
// at 0.35.
constexpr double kHighlightStripAlpha = 0.7;
} // namespace

ZKFileOutlineView::ZKFileOutlineView(QWidget *parent)
    : ZKListBodyView(parent), m_helper(std::make_unique<ZKFileOutlineHelper>(this))
{
    setUniformRowHeights(true);
    // Whole-row selection is a premise of the run cache: the runs record rows without columns, and
    // selectionChanged() asks column 0 alone whether a row may be selected.
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(false);               // the helper starts drags
    setExpandsOnDoubleClick(false);      // a double click opens; the list decides
    setAllColumnsShowFocus(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new ZKOutlineCellDelegate(this));
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(true);
    // The helper is the context object, so the connection ends with it and the lambda cannot run
    // on a helper that is gone.
    connect(header(), &QHeaderView::sectionMoved, m_helper.get(), [this] { m_helper->columnDidMove(); });
}

ZKFileOutlineView::~ZKFileOutlineView()
{
    // The helper is a member and outlives this body by a little; clearing its view pointer first
    // keeps it from reaching into a view that is half destroyed.
    m_helper->setOutlineViewToNil();
}

void ZKFileOutlineView::setDelegate(ZKFileOutlineViewDelegate *delegate)
{
    m_delegate = delegate;
    viewport()->update();
}

void ZKFileOutlineView::setModel(QAbstractItemModel *model)
{
    // The old model may live on after it is replaced, so its connections are cut by hand;
    // otherwise its later resets would still reach this view.
    for (const auto &c : m_modelConnections)
        disconnect(c);
    m_modelConnections.clear();
    ZKListBodyView::setModel(model);
    invalidateRows();
    m_helper->resetColumnIndexes();
    if (!model)
        return;
    // A column added or removed before the name column moves it, like a column moved by hand.
    const auto columns = [this] { m_helper->resetColumnIndexes(); };
    // Header data is watched as well because a column's identifier is read from it: a changed
    // identifier can make another column the name column.
    m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, columns)
                       << connect(model, &QAbstractItemModel::columnsInserted, this, columns)
                       << connect(model, &QAbstractItemModel::columnsRemoved, this, columns)
                       << connect(model, &QAbstractItemModel::columnsMoved, this, columns)
                       << connect(model, &QAbstractItemModel::headerDataChanged, this, columns);
}

int ZKFileOutlineViewDelegate::heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &)
{
    // A delegate that does not override this gives each row the view's common height, so turning
    // on variable heights alone changes nothing on screen.
    return view->rowHeight();
}

void ZKFileOutlineView::setSelectionModel(QItemSelectionModel *selectionModel)
{
    ZKListBodyView::setSelectionModel(selectionModel);
    invalidateSelectedRuns();
}

void ZKFileOutlineView::setRowHeight(int height)
{
    // At least 1, because rowAtContentY() and rowsInRect() divide by this height.
    m_rowHeight = qMax(1, height);
    noteHeightOfRowsChanged();
}

void ZKFileOutlineView::setUsesVariableRowHeights(bool variable)
{
    if (variable == m_variableRowHeights)
        return;
    m_variableRowHeights = variable;
    // Fixed heights let the tree lay out without asking each row; variable ones are asked.
    setUniformRowHeights(!variable);
    noteHeightOfRowsChanged();
}

void ZKFileOutlineView::noteHeightOfRowsChanged()
{
    // The tops are dropped before the geometry is updated, so that whatever asks for a row's
    // position during the update gets the new heights.
    m_rowTopsValid = false;
    m_rowTops.clear();
    // The scroll range follows the rows' heights.
    updateGeometries();
    viewport()->update();
}

int ZKFileOutlineView::heightOfRowForIndex(const QModelIndex &index) const
{
    // Both ensureRowTops() and the cell delegate's sizeHint() take their heights from here, which
    // keeps this view's row arithmetic in step with Qt's own layout. The delegate is asked with
    // the column 0 index whichever column came in, so one row cannot get two heights, and its
    // answer is raised to at least 1.
    if (!m_variableRowHeights || !m_delegate || !index.isValid())
        return m_rowHeight;
    return qMax(1, m_delegate->heightOfRowByItem(const_cast<ZKFileOutlineView *>(this), index.siblingAtColumn(0)));
}

int ZKFileOutlineView::heightOfRow(qint64 row) const
{
    if (row < 0 || row >= numberOfRows())
        return 0;
    if (!m_variableRowHeights)
        return m_rowHeight;
    // The height is the distance to the next top, which also works for the last row because the
    // table has one entry more than there are rows.
    ensureRowTops();
    return int(m_rowTops[row + 1] - m_rowTops[row]);
}

void ZKFileOutlineView::ensureRowTops() const
{
    if (!m_variableRowHeights || m_rowTopsValid)
        return;
    // Entry r is the sum of the heights above row r, and the extra last entry is the total.
    // Heights of 20, 30 and 20 give 0, 20, 50 and 70. The tops therefore rise strictly, each
    // height being at least 1, and the binary searches in rowAtContentY() and rowsInRect() depend
    // on that.
    const qint64 n = numberOfRows();
    m_rowTops.resize(n + 1);
    qint64 y = 0;
    for (qint64 r = 0; r < n; ++r) {
        m_rowTops[r] = y;
        y += heightOfRowForIndex(indexAtRow(r));
    }
    m_rowTops[n] = y;
    m_rowTopsValid = true;
}

double ZKFileOutlineView::topOfRow(qint64 row) const
{
    if (!m_variableRowHeights)
        return double(row) * m_rowHeight;
    ensureRowTops();
    // A row beyond the table gets the total height, and an empty table gives 0. totalRowsHeight()
    // uses this by asking for the top of the row just after the last.
    return double(m_rowTops.value(row, m_rowTops.isEmpty() ? 0 : m_rowTops.last()));
}

double ZKFileOutlineView::totalRowsHeight() const
{
    return topOfRow(numberOfRows());
}

qint64 ZKFileOutlineView::rowAtContentY(double y) const
{
    // Takes y in content coordinates, that is with the scroll offset already added, and answers -1
    // above the first row and below the last. With tops 0, 20, 50 and 70, y = 49.5 is floored to
    // 49; the first top beyond it is entry 2, so the row is 1. A y of exactly 50 belongs to row 2,
    // because a top edge is part of its row.
    const qint64 n = numberOfRows();
    if (y < 0 || n == 0)
        return -1;
    if (!m_variableRowHeights) {
        const qint64 row = qint64(std::floor(y / m_rowHeight));
        return row < n ? row : -1;
    }
    ensureRowTops();
    if (y >= double(m_rowTops[n]))
        return -1;
    // The last row whose top is at or above y.
    const auto it = std::upper_bound(m_rowTops.cbegin(), m_rowTops.cbegin() + n, qint64(std::floor(y)));
    return qint64(it - m_rowTops.cbegin()) - 1;
}

// ---- Rows ---------------------------------------------------------------------------------------

void ZKFileOutlineView::invalidateRows()
{
    // Both caches are keyed by row number, so rows that appear, vanish or move make them stale
    // together. They are only marked here; the work waits until somebody asks.
    m_rowTopsValid = false;
    m_selectedRunsValid = false;
}

void ZKFileOutlineView::visibleRowsChanged()
{
    invalidateRows();
}

qint64 ZKFileOutlineView::numberOfRows() const
{
    return visibleRowCount();
}

QModelIndex ZKFileOutlineView::indexAtRow(qint64 row, int column) const
{
    // indexAtVisibleRow() is taken to answer for column 0, so a sibling is looked up just for the
    // other columns. The column here is the model's, not the position on screen.
    const QModelIndex i = indexAtVisibleRow(row);
    return column == 0 || !i.isValid() ? i : i.siblingAtColumn(column);
}

qint64 ZKFileOutlineView::rowForIndex(const QModelIndex &index) const
{
    return visibleRowOfIndex(index);
}

int ZKFileOutlineView::levelForRow(qint64 row) const
{
    int level = -1;
    indexAtVisibleRow(row, &level);
    return level;
}

qint64 ZKFileOutlineView::rowAtPoint(const QPointF &point) const
{
    return rowAtContentY(point.y() + verticalOffset());
}

QRectF ZKFileOutlineView::rectOfRow(qint64 row) const
{
    if (row < 0 || row >= numberOfRows())
        return {};
    // The row reaches the right edge of the viewport or of the last column, whichever is further.
    // With a viewport of 500, columns 800 long and a scroll offset of 100, the right edge is at
    // max(500, 700) = 700, and the rectangle runs from -100 with a width of 800.
    const double width = qMax(viewport()->width(), header()->length() - horizontalOffset());
    return QRectF(-horizontalOffset(), topOfRow(row) - verticalOffset(), width + horizontalOffset(), heightOfRow(row));
}

QList<qint64> ZKFileOutlineView::rowsInRect(const QRectF &rect) const
{
    QList<qint64> out;
    // A rectangle with neither width nor height touches nothing; one that lacks just one of them
    // still counts.
    const qint64 n = numberOfRows();
    if (n == 0 || rect.isNull())
        return out;
    const double top = rect.top() + verticalOffset(), bottom = rect.bottom() + verticalOffset();
    qint64 first, last;
    if (!m_variableRowHeights) {
        // The bottom edge is exclusive. With rows 20 high, a rectangle from 15 to 40 gives first =
        // 0 and last = ceil(2) - 1 = 1, so row 2, which begins at 40, is left out. Clamping to the
        // rows there are makes first larger than last for a rectangle below them, and the loop
        // then adds nothing.
        first = qMax<qint64>(0, qint64(std::floor(top / m_rowHeight)));
        last = qMin<qint64>(n - 1, qint64(std::ceil(bottom / m_rowHeight)) - 1);
    } else {
        ensureRowTops();
        if (top >= double(m_rowTops[n]))
            return out;
        // The row holding the top edge, to the last row that begins above the bottom edge.
        first = top < 0 ? 0 : rowAtContentY(top);
        const auto end = std::lower_bound(m_rowTops.cbegin(), m_rowTops.cbegin() + n, qint64(std::ceil(bottom)));
        last = qMin<qint64>(n - 1, qint64(end - m_rowTops.cbegin()) - 1);
    }
    // Without height the exclusive bottom edge would lose a row: at 40, with rows 20 high, first
    // is 2 but last comes out as 1. The row holding the line is taken instead.
    if (bottom == top)
        last = qMin<qint64>(n - 1, first);
    for (qint64 r = first; r <= last; ++r)
        out.append(r);
    return out;
}

int ZKFileOutlineView::numberOfColumns() const
{
    return header()->count();
}

int ZKFileOutlineView::logicalColumn(int column) const
{
    // The column numbers of this class are visual positions, which change when the user moves a
    // column; the model knows logical ones. Calls to the model go through this mapping or the
    // header's, and a position outside the header answers -1.
    if (column < 0 || column >= header()->count())
        return -1;
    return header()->logicalIndex(column);
}

QString ZKFileOutlineView::columnIdentifier(int column) const
{
    const int logical = logicalColumn(column);
    if (logical < 0 || !model())
        return {};
    return model()->headerData(logical, Qt::Horizontal, ZKOutlineColumnIdentifierRole).toString();
}

QRectF ZKFileOutlineView::rectOfColumn(int column) const
{
    const int logical = logicalColumn(column);
    if (logical < 0 || header()->isSectionHidden(logical))
        return {};
    // The x is in viewport coordinates and already includes the horizontal scroll, while y starts
    // at 0 and is not scrolled. frameOfCellAtColumn() therefore takes just the horizontal extent
    // from here and the vertical one from rectOfRow().
    return QRectF(header()->sectionViewportPosition(logical), 0, header()->sectionSize(logical),
                  qMax<double>(viewport()->height(), totalRowsHeight()));
}

int ZKFileOutlineView::columnAtPoint(const QPointF &point) const
{
    const int logical = header()->logicalIndexAt(int(std::floor(point.x())));
    return logical < 0 ? -1 : header()->visualIndex(logical);
}

QList<int> ZKFileOutlineView::columnIndexesInRect(const QRectF &rect) const
{
    QList<int> out;
    for (int c = 0; c < header()->count(); ++c) {
        const QRectF r = rectOfColumn(c);
        if (r.isNull())
            continue;
        // Edges that merely touch do not count as overlap. A rectangle of zero width is treated as
        // 1 wide, so a vertical line on a column's left edge still finds that column. Hidden
        // columns have a null rectangle and were skipped above.
        if (r.left() < rect.right() + (rect.width() == 0 ? 1 : 0) && rect.left() < r.right())
            out.append(c);
    }
    return out;
}

int ZKFileOutlineView::outlineTableColumn() const
{
    return header()->visualIndex(outlineLogicalColumn());
}

int ZKFileOutlineView::outlineLogicalColumn() const
{
    // A negative tree position is Qt's default and stands for the tree in logical column 0,
    // wherever that column has been moved.
    return treePosition() < 0 ? 0 : treePosition();
}

double ZKFileOutlineView::indentationOfRow(qint64 row) const
{
    // With decorated roots a top-level row is already indented one step, to make room for its
    // triangle. At 20 per step, level 2 gives 60 with decoration and 40 without.
    return double(levelForRow(row) + (rootIsDecorated() ? 1 : 0)) * indentation();
}

QRectF ZKFileOutlineView::frameOfCellAtColumn(int column, qint64 row) const
{
    const QRectF rowRect = rectOfRow(row);
    const QRectF col = rectOfColumn(column);
    if (rowRect.isNull() || col.isNull())
        return {};
    QRectF f(col.x(), rowRect.y(), col.width(), rowRect.height());
    if (column == outlineTableColumn()) {
        const double indent = indentationOfRow(row);
        // Moving the left edge leaves the right edge where it is, so the cell shrinks by the
        // indentation. The limit keeps a deeply nested row in a narrow column at zero width
        // instead of a negative one.
        f.setX(qMin(f.x() + indent, f.x() + f.width()));
    }
    return f;
}

// ---- Selection ----------------------------------------------------------------------------------

const std::vector<std::pair<qint64, qint64>> &ZKFileOutlineView::selectedRuns() const
{
    // Turns the selection model's ranges, which are per parent folder, into runs of shown rows
    // that are sorted and neither overlap nor touch. isRowSelected() needs that order for its
    // binary search, and numberOfSelectedRows() needs the absence of overlap to count each row
    // once. The reference stays current until the next invalidation, so it should not be kept
    // across a change of selection or rows.
    if (m_selectedRunsValid)
        return m_selectedRuns;
    m_selectedRunsValid = true;
    m_selectedRuns.clear();
    if (!selectionModel() || !selectionModel()->hasSelection())
        return m_selectedRuns;
    const bool flat = showsRootRowsOnly();
    const QModelIndex root = rootIndex();
    for (const QItemSelectionRange &range : selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        if (flat) {
            // Row n is the model's row n; rows of folders not shown are not rows.
            if (range.parent() == root)
                m_selectedRuns.emplace_back(range.top(), range.bottom());
            continue;
        }
        const QModelIndex top = QModelIndex(range.topLeft()).siblingAtColumn(0);
        const qint64 first = rowForIndex(top);
        // A range of model rows 3 to 5 shown at rows 10 to 12 spans 2 in both countings and is
        // taken as one run. If row 4 were an expanded folder with four shown children, the last
        // row would be 16, the spans would differ, and the rows are looked up one by one below.
        const qint64 last = first < 0 ? -1 : rowForIndex(top.siblingAtRow(range.bottom()));
        // With no expanded folder inside it a range is one run of rows; rows of folders not shown
        // are not rows.
        if (first >= 0 && last - first == range.bottom() - range.top()) {
            m_selectedRuns.emplace_back(first, last);
            continue;
        }
        // When the folder itself has no row, none of its children can have one, so a large range
        // inside a collapsed folder is passed over without looking up each row.
        if (first < 0 && range.parent() != root && rowForIndex(range.parent()) < 0)
            continue;
        for (int r = range.top(); r <= range.bottom(); ++r)
            if (const qint64 row = rowForIndex(top.siblingAtRow(r)); row >= 0)
                m_selectedRuns.emplace_back(row, row);
    }
    std::sort(m_selectedRuns.begin(), m_selectedRuns.end());
    // Overlapping and touching runs become one.
    size_t out = 0;
    // Merges in place: out counts the finished runs and cannot overtake k, so no unread run is
    // overwritten. From (2,4), (5,7), (6,6) and (9,9) come (2,7) and (9,9). The larger end is kept
    // because a run may lie wholly inside the one before it.
    for (size_t k = 0; k < m_selectedRuns.size(); ++k) {
        if (out > 0 && m_selectedRuns[k].first <= m_selectedRuns[out - 1].second + 1)
            m_selectedRuns[out - 1].second = qMax(m_selectedRuns[out - 1].second, m_selectedRuns[k].second);
        else
            m_selectedRuns[out++] = m_selectedRuns[k];
    }
    m_selectedRuns.resize(out);
    return m_selectedRuns;
}

QList<qint64> ZKFileOutlineView::selectedRowIndexes() const
{
    QList<qint64> out;
    for (const auto &[first, last] : selectedRuns())
        for (qint64 r = first; r <= last; ++r)
            out.append(r);
    return out;
}

ZKIndexSet ZKFileOutlineView::selectedRowSet() const
{
    const QList<qint64> rows = selectedRowIndexes();
    return ZKIndexSet(rows.begin(), rows.end());
}

qint64 ZKFileOutlineView::numberOfSelectedRows() const
{
    qint64 n = 0;
    for (const auto &[first, last] : selectedRuns())
        n += last - first + 1;
    return n;
}

bool ZKFileOutlineView::isRowSelected(qint64 row) const
{
    // Rows are selected whole (the view selects rows), so a range that holds a row selects it.
    const auto &runs = selectedRuns();
    // Finds the first run that begins after the row; if any run holds the row, it is the one
    // before that. With runs (2,7) and (9,9), row 8 lands on (9,9), and the run before it ends at
    // 7, so row 8 is not selected.
    auto it = std::upper_bound(runs.begin(), runs.end(), row,
                               [](qint64 r, const std::pair<qint64, qint64> &run) { return r < run.first; });
    return it != runs.begin() && std::prev(it)->second >= row;
}

void ZKFileOutlineView::selectRowIndexes(const QList<qint64> &rows, bool extend)
{
    if (!selectionModel())
        return;
    // Sorting and removing duplicates first lets a single pass find the runs: a row joins the
    // current run when it follows the previous one directly under the same parent. Rows 3, 1, 2, 2
    // become one range, 1 to 3.
    QList<qint64> sorted = rows;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    QItemSelection selection;
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    // Runs of rows under one parent become one range.
    QModelIndex runStart, runEnd;
    const auto flush = [&] {
        if (runStart.isValid())
            selection.append(QItemSelectionRange(runStart, runEnd.siblingAtColumn(qMax(0, lastColumn))));
        runStart = runEnd = QModelIndex();
    };
    for (qint64 r : sorted) {
        const QModelIndex i = indexAtRow(r);
        // A row that cannot be selected is left out, and the gap it leaves also ends the run,
        // because the next row no longer follows runEnd directly.
        if (!i.isValid() || !(model()->flags(i) & Qt::ItemIsSelectable))
            continue;
        if (runEnd.isValid() && i.parent() == runEnd.parent() && i.row() == runEnd.row() + 1) {
            runEnd = i;
            continue;
        }
        flush();
        runStart = runEnd = i;
    }
    flush();
    // The ranges span whole rows already. Asking the selection model to widen them to rows as
    // well would merge them one by one, in time quadratic in their number (seconds for 10,000
    // scattered rows).
    QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::Select;
    if (!extend)
        flags |= QItemSelectionModel::Clear;
    selectionModel()->select(selection, flags);
    invalidateSelectedRuns();
    // The last row asked for becomes the current one, from which keyboard movement goes on.
    // NoUpdate keeps this step from altering the selection just made.
    if (!sorted.isEmpty())
        selectionModel()->setCurrentIndex(indexAtRow(sorted.last()), QItemSelectionModel::NoUpdate);
}

void ZKFileOutlineView::deselectRow(qint64 row)
{
    const QModelIndex i = indexAtRow(row);
    if (i.isValid() && selectionModel())
        selectionModel()->select(i, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // Done here as well as in selectionChanged(), which does not run when the selection model has
    // nothing to report.
    invalidateSelectedRuns();
}

void ZKFileOutlineView::replaceSelectionQuietly(const QItemSelection &selection,
                                                const std::vector<std::pair<qint64, qint64>> *rootRuns)
{
    // A selection waiting for the next turn is replaced as well.
    dropPendingSelection();
    QItemSelectionModel *held = QAbstractItemView::selectionModel();
    if (!held)
        return;
    {
        // No widening to rows: the ranges are whole rows already (see selectRowIndexes()).
        const QSignalBlocker block(held);
        held->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Working the runs out again asks the model for the parent of every range, twice.
    if (rootRuns && !rootIndex().isValid() && showsRootRowsOnly()) {
        m_selectedRuns = *rootRuns;
        m_selectedRunsValid = true;
    } else {
        invalidateSelectedRuns();
    }
    viewport()->update();
}

void ZKFileOutlineView::replaceSelectionWithRootRunsQuietly(std::vector<std::pair<qint64, qint64>> runs)
{
    // Fewer runs cost the selection model little to take now.
    QItemSelectionModel *selection = QAbstractItemView::selectionModel();
    if (!selection || !model())
        return;
    // Takes one of two ways. Few runs, or a layout that is not flat, become ranges in the
    // selection model at once. From kManyRootRuns upwards in a flat list the runs are put in the
    // cache, so the view can draw them right away, and the selection model receives them later.
    if (runs.size() < kManyRootRuns || rootIndex().isValid() || !showsRootRowsOnly()) {
        QItemSelection ranges;
        ranges.reserve(qsizetype(runs.size()));
        const int lastColumn = qMax(0, model()->columnCount() - 1);
        for (const auto &[first, last] : runs)
            ranges.append(QItemSelectionRange(model()->index(int(first), 0), model()->index(int(last), lastColumn)));
        replaceSelectionQuietly(ranges, &runs);
        return;
    }
    holdRootRunsAside(std::move(runs), 0);
    viewport()->update();
}

bool ZKFileOutlineView::emptySelectionModelAhead()
{
    // Does ahead of time the costly part of replacing a large selection, emptying the model, while
    // the view goes on showing the same rows from its cache. Answers false and changes nothing
    // when a selection is already waiting, the list is not flat, or there are too few runs to be
    // worth it.
    if (!QAbstractItemView::selectionModel() || !model() || hasSelectionForNextTurn() || rootIndex().isValid()
        || !showsRootRowsOnly())
        return false;
    std::vector<std::pair<qint64, qint64>> runs = selectedRuns();
    if (runs.size() < kManyRootRuns)
        return false;
    // The same selection: nothing to paint.
    holdRootRunsAside(std::move(runs), kHeldSelectionFillMs);
    return true;
}

void ZKFileOutlineView::holdRootRunsAside(std::vector<std::pair<qint64, qint64>> runs, int laterMs)
{
    // Until the delayed fill, the selection model is empty and the cache alone knows what is
    // selected. An older waiting selection is dropped first, or it would be filled in on top of
    // this one. The signals are blocked so that the emptying is not reported as a change and does
    // not invalidate the cache.
    dropPendingSelection();
    QItemSelectionModel *held = QAbstractItemView::selectionModel();
    {
        const QSignalBlocker block(held);
        held->select(QItemSelection(), QItemSelectionModel::ClearAndSelect);
    }
    // Copied before the runs are moved into the waiting selection below, because both places need
    // them.
    m_selectedRuns = runs;
    m_selectedRunsValid = true;
    selectRootRunsOnNextTurn(std::move(runs), laterMs);
}

QList<qint64> ZKFileOutlineView::visibleSelectedRowIndexes() const
{
    QList<qint64> out;
    for (qint64 r : rowsInRect(QRectF(viewport()->rect())))
        if (isRowSelected(r))
            out.append(r);
    return out;
}

QRectF ZKFileOutlineView::rectOfSelectedRows() const
{
    const auto &runs = selectedRuns();
    if (runs.empty())
        return {};
    // The runs are sorted, so the first and the last one bound all the others; unselected rows in
    // between are covered too.
    return rectOfRow(runs.front().first).united(rectOfRow(runs.back().second));
}

void ZKFileOutlineView::scrollRowToVisible(qint64 row)
{
    const QModelIndex i = indexAtRow(row);
    if (i.isValid())
        scrollTo(i);
}

// ---- Cells --------------------------------------------------------------------------------------

ZKCell *ZKFileOutlineView::preparedCellAtColumn(int column, qint64 row) const
{
    if (!m_delegate)
        return nullptr;
    // Column -1, which stands for a heading across the whole row, maps to the model's column 0,
    // while the delegate still receives -1.
    const QModelIndex index = indexAtRow(row, qMax(0, logicalColumn(column)));
    if (!index.isValid())
        return nullptr;
    auto *self = const_cast<ZKFileOutlineView *>(this);
    ZKCell *cell = m_delegate->dataCellForColumn(self, column, index);
    if (!cell)
        return nullptr;
    // Set before willDisplayCell(), so the delegate can take the highlight into account or change
    // it. The cell remains the delegate's; callers use it at once and do not delete it.
    cell->setHighlighted(isRowSelected(row));
    m_delegate->willDisplayCell(self, cell, column, index);
    return cell;
}

QPixmap ZKFileOutlineView::dragImageForRows(const QList<qint64> &rows, const QList<int> &columns, QPointF *origin)
{
    // The union covers gaps as well, so selected rows that lie far apart give a tall image with
    // transparent space between them. Cells in hidden columns have a null frame and add nothing.
    QRectF bounds;
    for (qint64 r : rows)
        for (int c : columns)
            bounds = bounds.united(frameOfCellAtColumn(c, r));
    if (bounds.isEmpty())
        return {};
    const qreal dpr = devicePixelRatioF();
    // The pixmap is allocated in device pixels but painted in logical ones: bounds of 100 by 20 on
    // a screen with ratio 2 give 200 by 40 pixels. Moving the origin by the bounds' corner lets
    // the cells be drawn at their ordinary viewport frames.
    QPixmap pm((bounds.size() * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    // Marks the time during which cells are drawn for an image and not for the screen. It has to
    // be cleared again before returning, or later painting would still be taken for a drag image.
    m_helper->setDrawCellsForDragImage(true);
    {
        QPainter p(&pm);
        p.translate(-bounds.topLeft());
        for (qint64 r : rows) {
            for (int c : columns) {
                ZKCell *cell = preparedCellAtColumn(c, r);
                if (!cell)
                    continue;
                // A drag image shows the items, not the selection.
                cell->setHighlighted(false);
                cell->drawWithFrame(&p, frameOfCellAtColumn(c, r), this);
            }
        }
    }
    m_helper->setDrawCellsForDragImage(false);
    // The origin is in viewport coordinates, like the frames it comes from.
    if (origin)
        *origin = bounds.topLeft();
    return pm;
}

// ---- Drawing ------------------------------------------------------------------------------------

QColor ZKFileOutlineView::highlightColor() const
{
    return ZKStandardColors::highlightColorForControl(this, true);
}

QColor ZKFileOutlineView::highlightStripColor() const
{
    QColor c = highlightColor();
    c.setAlphaF(float(c.alphaF() * kHighlightStripAlpha));
    return c;
}

void ZKFileOutlineView::highlightRow(QPainter *p, const QRectF &rowRect) const
{
    // The two rectangles meet without overlapping. The strip is translucent, and laid over the
    // highlight it would blend with that instead of with the background.
    const QRectF rest(rowRect.x(), rowRect.y(), rowRect.width(), rowRect.height() - kHighlightStripHeight);
    const QRectF strip(rowRect.x(), rowRect.bottom() - kHighlightStripHeight, rowRect.width(), kHighlightStripHeight);
    p->fillRect(rest, highlightColor());
    p->fillRect(strip, highlightStripColor());
}

void ZKFileOutlineView::drawRowBackground(QPainter *p, const QRectF &rowRect, qint64 row) const
{
    if (alternatingRowColors() && (row & 1))
        p->fillRect(rowRect, ZKStandardColors::alternatingRowColor(this));
}

void ZKFileOutlineView::drawRow(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The row number is found from the vertical middle of the rectangle, which lies well inside
    // the row. Position 0 will do for x, since rowAtPoint() looks at y alone.
    const qint64 row = rowAtPoint(QPointF(0, option.rect.center().y()));
    // To the viewport's right edge, however far the rows are scrolled sideways.
    const double width = qMax<double>(option.rect.width(), viewport()->width() - option.rect.x());
    const QRectF rowRect(option.rect.x(), option.rect.y(), width, heightOfRow(row));
    const bool selected = isRowSelected(row);
    // The order matters: the alternating background goes first, the highlight covers it, and the
    // cells are drawn on top.
    drawRowBackground(p, rowRect, row);
    if (selected)
        highlightRow(p, rowRect);
    drawCells(p, rowRect, row, index, selected);
}

void ZKFileOutlineView::drawCells(QPainter *p, const QRectF &rowRect, qint64 row, const QModelIndex &index,
                                  bool selected) const
{
    auto *self = const_cast<ZKFileOutlineView *>(this);
    if (!m_delegate)
        return;
    const QModelIndex first = index.siblingAtColumn(0);
    // A heading drawn across the row.
    if (ZKCell *wide = m_delegate->dataCellForColumn(self, -1, first)) {
        wide->setHighlighted(selected);
        m_delegate->willDisplayCell(self, wide, -1, first);
        QRectF f = rowRect;
        f.setX(frameOfCellAtColumn(outlineTableColumn(), row).x());
        wide->drawWithFrame(p, f, self);
        return;
    }
    const QRect clip = p->clipBoundingRect().toAlignedRect();
    const int count = header()->count();
    for (int c = 0; c < count; ++c) {
        const int logical = header()->logicalIndex(c);
        if (header()->isSectionHidden(logical))
            continue;
        const double x = header()->sectionViewportPosition(logical), w = header()->sectionSize(logical);
        // Columns outside the area being painted are skipped before the delegate is asked for a
        // cell, which is where most of the cost of a wide list would be. The 1 is added because
        // QRect's right() is the last pixel inside, not the edge after it.
        if (!clip.isNull() && (x + w < clip.left() || x > clip.right() + 1))
            continue;
        QRectF frame(x, rowRect.y(), w, rowRect.height());
        if (logical == outlineLogicalColumn()) {
            const double indent = indentationOfRow(row);
            if (indent > 0) {
                // The branch area is cut off at the column's width and clipped, so deep
                // indentation does not spill into the next column. In a column 200 wide at x =
                // 100, an indentation of 40 leaves the cell 140 to 300.
                const QRect branches(int(x), int(rowRect.y()), int(qMin(indent, w)), int(rowRect.height()));
                p->save();
                p->setClipRect(branches, Qt::IntersectClip);
                drawDisclosure(p, branches, first, row, selected);
                p->restore();
            }
            frame.setX(qMin(x + indent, x + w));
        }
        const QModelIndex cellIndex = first.siblingAtColumn(logical);
        ZKCell *cell = m_delegate->dataCellForColumn(self, c, cellIndex);
        if (!cell)
            continue;
        cell->setHighlighted(selected);
        m_delegate->willDisplayCell(self, cell, c, cellIndex);
        // Each cell is clipped to its frame and the painter is restored afterwards, so neither
        // long content nor changed pens and clips reach the next cell.
        p->save();
        p->setClipRect(frame, Qt::IntersectClip);
        cell->drawWithFrame(p, frame, self);
        p->restore();
    }
}

void ZKFileOutlineView::drawDisclosure(QPainter *p, const QRect &rect, const QModelIndex &index, qint64 row,
                                       bool selected) const
{
    const QAbstractItemModel *m = model();
    const int indent = indentation();
    // The outermost level that has a branch column: 0 when top-level items are decorated, 1 when
    // they are not and so have no triangle.
    const int outer = rootIsDecorated() ? 0 : 1;
    int level = levelForRow(row);
    // Starts one step beyond the right edge, because each branch moves left before it is drawn.
    // With steps of 20, decorated roots and level 2, the area is 60 wide: the row's own triangle
    // is at 40, and the lines of its ancestors follow at 20 and 0.
    QRect primitive(rect.right() + 1, rect.top(), indent, rect.height());
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    QStyle::State extra = QStyle::State_None;
    if (isEnabled())
        extra |= QStyle::State_Enabled;
    if (hasFocus())
        extra |= QStyle::State_Active;
    if (selected)
        extra |= QStyle::State_Selected;
    const QPoint oldOrigin = p->brushOrigin();
    // Moves patterned brushes along with the scrolled content, so that branch lines drawn with one
    // join up from row to row. The painter's own origin is put back at the end.
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        p->setBrushOrigin(QPoint(0, verticalOffset()));
    if (alternatingRowColors())
        opt.features.setFlag(QStyleOptionViewItem::Alternate, row & 1);
    const bool hover = row == m_paintHoverRow && opt.showDecorationSelected;
    QModelIndex current = index.parent();
    QModelIndex ancestor = current.parent();
    if (level >= outer) {
        // The innermost branch: the item's own triangle.
        primitive.moveLeft(primitive.left() - indent);
        opt.rect = primitive;
        const bool more = index.row() < m->rowCount(current) - 1;
        opt.state = QStyle::State_Item | extra | (more ? QStyle::State_Sibling : QStyle::State_None);
        if (m->hasChildren(index))
            opt.state |= QStyle::State_Children;
        if (isExpanded(index))
            opt.state |= QStyle::State_Open;
        opt.state.setFlag(QStyle::State_MouseOver, hover);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, p, this);
    }
    // Then level by level outwards: the lines of the folders that have more items below.
    for (--level; level >= outer; --level) {
        primitive.moveLeft(primitive.left() - indent);
        opt.rect = primitive;
        opt.state = extra;
        // At this step current is an ancestor of the row and ancestor is that one's parent. The
        // line goes on downwards when current is not the last child; below a last child the space
        // stays blank.
        if (m->rowCount(ancestor) - 1 > current.row())
            opt.state |= QStyle::State_Sibling;
        opt.state.setFlag(QStyle::State_MouseOver, hover);
        style()->drawPrimitive(QStyle::PE_IndicatorBranch, &opt, p, this);
        current = ancestor;
        ancestor = current.parent();
    }
    p->setBrushOrigin(oldOrigin);
}

void ZKFileOutlineView::paintEvent(QPaintEvent *event)
{
    // Worked out once per paint and read by drawDisclosure() for each row; -1 matches no row, so
    // nothing appears hovered when the mouse is elsewhere.
    m_paintHoverRow = -1;
    if (viewport()->underMouse() && selectionBehavior() == QAbstractItemView::SelectRows)
        m_paintHoverRow = rowAtPoint(viewport()->mapFromGlobal(QCursor::pos()));
    ZKListBodyView::paintEvent(event);
    // Drawn after the rows so that the band lies over them.
    if (m_helper->rubberband()) {
        QPainter p(viewport());
        m_helper->drawSelectionRect(&p, false, QRectF(event->rect()));
        m_helper->drawSelectionRect(&p, true, QRectF(event->rect()));
    }
}

// ---- Mouse --------------------------------------------------------------------------------------

void ZKFileOutlineView::mousePressEvent(QMouseEvent *event)
{
    if (m_helper->isHandingOver()) {
        // The view's own handling of an event the helper passed on sends a press of its own.
        ZKListBodyView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton) {
        rightMouseDown(event);
        return;
    }
    // An event the helper does not take is marked ignored, which lets Qt offer it to the parent
    // widget.
    if (!m_helper->handleMouseDownEvent(event))
        event->ignore();
}

void ZKFileOutlineView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (m_helper->isHandingOver()) {
        ZKListBodyView::mouseDoubleClickEvent(event);
        return;
    }
    if (event->button() == Qt::RightButton)
        return;
    if (!m_helper->handleMouseDownEvent(event))
        event->ignore();
}

void ZKFileOutlineView::mouseMoveEvent(QMouseEvent *event)
{
    // The answer is not needed: a move meant for Qt's own handling comes back through
    // superMouseDragged().
    m_helper->handleMouseDraggedEvent(event);
}

void ZKFileOutlineView::mouseReleaseEvent(QMouseEvent *event)
{
    // A right press went straight to Qt in rightMouseDown(), so its release has to follow, or Qt
    // would be left with a press that does not end.
    if (!m_helper->handleMouseUpEvent(event) && event->button() == Qt::RightButton)
        ZKListBodyView::mouseReleaseEvent(event);
}

void ZKFileOutlineView::rightMouseDown(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    ZKListBodyView::mousePressEvent(event);
}

void ZKFileOutlineView::superMouseDown(QMouseEvent *event)
{
    if (event->type() != QEvent::MouseButtonDblClick) {
        ZKListBodyView::mousePressEvent(event);
        return;
    }
    // A double click in a row's cells is the row's double action, whether or not Qt saw the
    // first click (its own handling would take the second click for a first one then). In the
    // indentation and on the disclosure triangle it is Qt's.
    const QPointF p = event->position();
    // Buttons other than the left get row -1 and so fall through to Qt. The frame test does the
    // rest: the outline column's frame begins after the indentation, so a point on the triangle is
    // in the row and column but not in the frame.
    const qint64 row = event->button() == Qt::LeftButton ? rowAtPoint(p) : -1;
    const int column = row >= 0 ? columnAtPoint(p) : -1;
    if (column < 0 || !frameOfCellAtColumn(column, row).contains(p)) {
        ZKListBodyView::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    Q_EMIT doubleAction(row);
}

void ZKFileOutlineView::superMouseDragged(QMouseEvent *event)
{
    ZKListBodyView::mouseMoveEvent(event);
}

void ZKFileOutlineView::superMouseUp(QMouseEvent *event)
{
    ZKListBodyView::mouseReleaseEvent(event);
}

Qt::DropAction ZKFileOutlineView::beginDraggingSession(QDrag *drag)
{
    // exec() returns when the drag is over, with the action the target chose, so code after this
    // call runs after the drop or the cancellation.
    return drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
}

QPointF ZKFileOutlineView::contentPoint(const QPointF &p) const
{
    // Content coordinates stay with the rows while the view scrolls. Scrolled down by 300, the
    // viewport point y = 10 is content y = 310, and viewportPoint() undoes exactly this.
    return p + QPointF(horizontalOffset(), verticalOffset());
}

QPointF ZKFileOutlineView::viewportPoint(const QPointF &p) const
{
    return p - QPointF(horizontalOffset(), verticalOffset());
}

void ZKFileOutlineView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    // Changed by a holder of the selection model itself: a selection waiting for the next turn
    // joins it first, the runs are worked out from the model.
    fillPendingSelection();
    invalidateSelectedRuns();
    // Rows the model does not let select (group headings) never join the selection, however it
    // was asked for (a click, keys, a band, select-all).
    QItemSelection refused;
    if (const QAbstractItemModel *m = model()) {
        for (const QItemSelectionRange &range : selected) {
            const QModelIndex parent = range.parent();
            for (int r = range.top(); r <= range.bottom(); ++r) {
                const QModelIndex i = m->index(r, 0, parent);
                if (!(m->flags(i) & Qt::ItemIsSelectable))
                    refused.select(i, i);
            }
        }
    }
    if (!refused.isEmpty()) {
        // The deselection reports the change (once); this one only redraws.
        selectionModel()->select(refused, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        ZKListBodyView::selectionChanged(selected, deselected);
        return;
    }
    ZKListBodyView::selectionChanged(selected, deselected);
    m_helper->selectionChanged();
}

QRegion ZKFileOutlineView::visualRegionForSelection(const QItemSelection &selection) const
{
    const int width = viewport()->width();
    QRegion rows;
    // drawRow() paints the highlight to the viewport's edge, beyond the last column. Qt's region
    // covers just the cells, so without widening it the part to their right would keep the old
    // highlight after a change.
    for (const QRect &r : ZKListBodyView::visualRegionForSelection(selection))
        rows += QRect(0, r.y(), width, r.height());
    return rows;
}

void ZKFileOutlineView::quickLookWithEvent(const QPointF &point, bool optionKey)
{
    const qint64 row = rowAtPoint(point);
    if (row < 0)
        return;
    activateWindow();
    setFocus(Qt::OtherFocusReason);
    const QList<qint64> selected = selectedRowIndexes();
    // A selection that is already exactly this row is left alone, which spares the listeners a
    // change that is none.
    if (selected.size() != 1 || selected.first() != row)
        selectRowIndexes({row}, false);
    Q_EMIT quickLookToggled(optionKey);
}

// ---- Clicks in cells, editing ---------------------------------------------------------------------

bool ZKFileOutlineView::trackMouseInCell(const QPointF &point, const QModelIndex &index)
{
    const qint64 row = rowForIndex(index);
    // Column and row are turned back into this view's numbering, and a hidden row or a missing
    // delegate ends it here. Answering false leaves the click to be handled as usual.
    const int column = index.isValid() ? header()->visualIndex(index.column()) : -1;
    if (!m_delegate || row < 0 || column < 0)
        return false;
    auto *rating = dynamic_cast<ZKLevelIndicatorCell *>(preparedCellAtColumn(column, row));
    // The order counts: preparedCellAtColumn() loads the row's value, trackMouse() changes it in
    // the cell, and intValue() then reads the new value for the delegate to store. The repaint
    // shows what was stored.
    if (!rating || !rating->isEditable() || !rating->trackMouse(point, frameOfCellAtColumn(column, row)))
        return false;
    m_delegate->setObjectValue(this, rating->intValue(), column, index);
    viewport()->update(rectOfRow(row).toAlignedRect());
    return true;
}

int ZKFileOutlineView::sizeHintForColumn(int column) const
{
    auto *self = const_cast<ZKFileOutlineView *>(this);
    // Tells the cell delegate's sizeHint() that a width is wanted this time, not just a height.
    // The previous value is put back instead of false, so a nested call does not end the outer
    // measurement early.
    const bool was = m_measuringColumnWidth;
    self->m_measuringColumnWidth = true;
    const int width = ZKListBodyView::sizeHintForColumn(column);
    self->m_measuringColumnWidth = was;
    return width;
}

bool ZKFileOutlineView::viewportEvent(QEvent *event)
{
    // The second click of a double click opens items: the edit a first click on a selected cell
    // put off must not open after it.
    if (event->type() == QEvent::MouseButtonPress)
        m_doubleClickSincePress = false;
    else if (event->type() == QEvent::MouseButtonDblClick)
        m_doubleClickSincePress = true;
    return ZKListBodyView::viewportEvent(event);
}

bool ZKFileOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // The put-off edit of a click on a selected cell comes back without an event.
    if (m_doubleClickSincePress && trigger == AllEditTriggers && !event)
        return false;
    return ZKListBodyView::edit(index, trigger, event);
}

// ---- Keys ---------------------------------------------------------------------------------------

bool ZKFileOutlineView::handledLoopAroundKeyDown(const QKeyEvent *event, QAbstractItemView *view, qint64 *outResult)
{
    // Handles Up on the first row and Down on the last one when the preference is set and exactly
    // one row is selected; otherwise it answers false and the key goes its normal way. In a list
    // of 10 rows, Up on row 0 leads to row 9 and Down on row 9 to row 0. Shift is left out because
    // it extends the selection.
    if (!view || !view->model() || !view->selectionModel())
        return false;
    const int key = event->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(kArrowKeysLoopAround))
        return false;
    if (event->modifiers() & Qt::ShiftModifier)
        return false;
    auto *outline = qobject_cast<ZKFileOutlineView *>(view);
    qint64 count = 0, selected = -1;
    if (outline) {
        count = outline->numberOfRows();
        // Counted from the selected runs: a key press never lists thousands of selected rows here.
        if (outline->numberOfSelectedRows() != 1)
            return false;
        // Listing the rows is cheap here: the count above has shown that there is just one.
        selected = outline->selectedRowIndexes().first();
    } else {
        count = view->model()->rowCount(view->rootIndex());
        const QModelIndexList rows = view->selectionModel()->selectedRows();
        if (rows.size() != 1)
            return false;
        selected = rows.first().row();
    }
    qint64 target = -1;
    if (key == Qt::Key_Up && selected == 0)
        target = count - 1;
    else if (key == Qt::Key_Down && selected == count - 1)
        target = 0;
    if (target < 0)
        return false;
    // A caller that passes outResult wants to know the target row and selects it itself, so
    // nothing is changed here.
    if (outResult) {
        *outResult = target;
        return true;
    }
    if (outline) {
        outline->selectRowIndexes({target}, false);
        outline->scrollRowToVisible(target);
    } else {
        const QModelIndex i = view->model()->index(int(target), 0, view->rootIndex());
        view->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->scrollTo(i);
    }
    return true;
}

void ZKFileOutlineView::keyPressEvent(QKeyEvent *event)
{
    // Goes before the general handling so that a single selected row at either end can loop.
    if (handledLoopAroundKeyDown(event, this, nullptr))
        return;
    const QList<qint64> selected = selectedRowIndexes();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const int key = event->key();
    if (!selected.isEmpty() && key != 0) {
        // Ctrl or Shift with Left or Right collapses or expands all selected items. Other keys
        // with these modifiers reach the base class at the end, so extending a selection works as
        // usual.
        if (mods & (Qt::ControlModifier | Qt::ShiftModifier)) {
            if (key == Qt::Key_Right || key == Qt::Key_Left) {
                // The items selected when the key was pressed, whatever rows they move to.
                QList<QPersistentModelIndex> items;
                // Expanding one item shifts the row numbers of those below it, so persistent
                // indexes are collected before the first change; plain row numbers would soon
                // point at other items.
                for (qint64 r : selected)
                    items.append(QPersistentModelIndex(indexAtRow(r)));
                for (const QPersistentModelIndex &i : items) {
                    if (key == Qt::Key_Right)
                        expand(i);
                    else
                        collapse(i);
                }
                return;
            }
        } else if (selected.size() > 1 && !(mods & Qt::AltModifier) && (key == Qt::Key_Down || key == Qt::Key_Up)) {
            const qint64 last = numberOfRows() - 1;
            qint64 target;
            // With several rows selected an arrow key goes to the single row just outside them.
            // With rows 3 and 5 selected, Down selects 6 and Up selects 2. At the ends it wraps to
            // the other side, and the preference for looping is not consulted here.
            if (key == Qt::Key_Down)
                target = selected.last() >= last ? 0 : selected.last() + 1;
            else
                target = selected.first() == 0 ? last : selected.first() - 1;
            selectRowIndexes({target}, false);
            scrollRowToVisible(target);
            return;
        }
    }
    ZKListBodyView::keyPressEvent(event);
}

// ---- Cell delegate ------------------------------------------------------------------------------

ZKOutlineCellDelegate::ZKOutlineCellDelegate(ZKFileOutlineView *view) : QStyledItemDelegate(view), m_view(view) {}

QSize ZKOutlineCellDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Laying out the rows asks only heights: a list arranged in groups asks every row.
    const int height = m_view->heightOfRowForIndex(index);
    if (!m_view->isMeasuringColumnWidth())
        return QSize(0, height);
    int width = 0;
    // Sizing a column to fit asks every row: only name cells know their width.
    if (m_view->delegate() && index.isValid()) {
        // The cell is filled by willDisplayCell() before it is measured, since its width depends
        // on the row's content.
        const int column = m_view->header()->visualIndex(index.column());
        if (ZKCell *cell = m_view->delegate()->dataCellForColumn(m_view, column, index)) {
            m_view->delegate()->willDisplayCell(m_view, cell, column, index);
            if (auto *name = dynamic_cast<ZKFileTableCell *>(cell))
                width = int(std::ceil(name->cellSizeForBounds(QRectF(0, 0, 0, m_view->rowHeight())).width()));
        }
    }
    // Cells that gave no width, which includes every cell that is not a name cell, fall back to
    // Qt's own hint from the model's data.
    if (width == 0)
        width = QStyledItemDelegate::sizeHint(option, index).width();
    return QSize(width, height);
}

bool ZKOutlineCellDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *, const QStyleOptionViewItem &,
                                      const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    QString tip;
    if (m_view->delegate() && index.isValid())
        tip = m_view->delegate()->toolTipForCell(m_view, m_view->header()->visualIndex(index.column()), index,
                                                 QPointF(event->pos()));
    // An empty tip hides the one still showing from another cell. The event counts as handled
    // either way, so Qt does not add a tip of its own. The cell's rectangle limits the tip: it
    // goes away when the mouse leaves that area.
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), tip, m_view->viewport(), m_view->visualRect(index));
    return true;
}

bool ZKOutlineCellDelegate::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &,
                                        const QModelIndex &index)
{
    // A click, released where it was pressed, goes to the cell (a rating takes the star clicked).
    if (event->type() != QEvent::MouseButtonRelease)
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    // Clicks with Shift, Ctrl or Meta are for the selection, so they must not change a rating on
    // the way.
    if (mouse->button() != Qt::LeftButton
        || (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return m_view->trackMouseInCell(mouse->position(), index);
}

QWidget *ZKOutlineCellDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    ZKFileOutlineViewDelegate *delegate = m_view->delegate();
    const int column = m_view->header()->visualIndex(index.column());
    const qint64 row = m_view->rowForIndex(index);
    if (!delegate || column < 0 || row < 0)
        return nullptr;
    // Only token cells are edited here; names are renamed by the list's own editor.
    auto *tokens = dynamic_cast<ZKTokenFieldCell *>(m_view->preparedCellAtColumn(column, row));
    if (!tokens || !delegate->shouldEditTableColumn(m_view, column, index))
        return nullptr;
    auto *editor = new ZKTokenFieldEditor(*tokens, parent);
    // The editor belongs to its parent widget and may be gone when the signal arrives, so the
    // lambda holds a guarded pointer. Committing comes before closing, because closing lets the
    // view dispose of the editor and the tokens in it.
    QPointer<QWidget> guard(editor);
    QObject::connect(editor, &ZKTokenFieldEditor::editingFinished, this, [this, guard] {
        if (!guard)
            return;
        Q_EMIT const_cast<ZKOutlineCellDelegate *>(this)->commitData(guard);
        Q_EMIT const_cast<ZKOutlineCellDelegate *>(this)->closeEditor(guard, QAbstractItemDelegate::NoHint);
    });
    return editor;
}

void ZKOutlineCellDelegate::setEditorData(QWidget *, const QModelIndex &) const
{
    // The editor starts from the cell it was made from, prepared for the row.
}

void ZKOutlineCellDelegate::setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const
{
    auto *tokens = qobject_cast<ZKTokenFieldEditor *>(editor);
    if (!tokens || !m_view->delegate())
        return;
    // Has to come before tokens() is read, so that the delegate receives the result of this last
    // pass over the text.
    tokens->tokenizeText();
    m_view->delegate()->setObjectValue(m_view, tokens->tokens(), m_view->header()->visualIndex(index.column()), index);
}

void ZKOutlineCellDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    const qint64 row = m_view->rowForIndex(index);
    // The frame is computed by the view and not taken from the style option, so the editor covers
    // exactly the area in which the cell is drawn.
    const QRectF frame = m_view->frameOfCellAtColumn(m_view->header()->visualIndex(index.column()), row);
    editor->setGeometry(frame.toAlignedRect());
}

QRect ZKFileOutlineView::screenRectOfNameCell(qint64 row, QRect *iconRect, QRect *textRect) const
{
    // Both results are emptied first, so they hold no stale values when there is no name column or
    // no such row.
    if (iconRect)
        *iconRect = QRect();
    if (textRect)
        *textRect = QRect();
    const int column = m_helper->nameColumnIndex();
    const QRectF frame = column >= 0 ? frameOfCellAtColumn(column, row) : QRectF();
    if (frame.isEmpty())
        return {};
    const auto toScreen = [this](const QRectF &r) {
        const QRect aligned = r.toAlignedRect();
        // Just the corner is mapped and the size is kept. An empty rectangle stays empty instead
        // of becoming a point somewhere on the screen.
        return r.isEmpty() ? QRect() : QRect(viewport()->mapToGlobal(aligned.topLeft()), aligned.size());
    };
    if (iconRect || textRect) {
        QRectF icon, text;
        m_helper->rectsForRow(row, column, &icon, &text, false);
        if (iconRect)
            *iconRect = toScreen(icon);
        if (textRect)
            *textRect = toScreen(text);
    }
    return toScreen(frame);
}
