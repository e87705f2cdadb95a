#pragma once
// The body of the list-style file views: an item view over a tree model that shows the rows of the
// root and, below each expanded folder, the rows of that folder, under a header of columns.
//
// It keeps no record per row. The visible rows are worked out from the expanded folders alone:
// for each expanded folder whose ancestors are expanded too, its model row and the number of
// visible rows below it, children sorted by row with the running sums of their sizes. A visible
// row number is turned into (parent, row) and back by binary searches down that small tree
// (O(log n) per level), and any insertion, removal or layout change costs a rebuild of it (a few
// calls per expanded folder), never a walk of the rows. A list with no folder expanded is a flat
// row array: row n is the model's row n.
//
// Rows are placed by three hooks the subclass may answer (contentTopOfVisibleRow,
// visibleRowAtContentY, heightOfVisibleRow); here every row is uniformRowHeight() high.
// visibleRowsChanged() tells the subclass that the mapping changed (rows inserted, removed,
// rearranged, expanded, collapsed, a reset).
//
// It offers what the views built on it call of a tree view: the header, expanded/collapsed with
// their signals, disclosure triangles that toggle on a click (Plus, Minus, Left and Right with the
// current row), indentation, the column geometry, rows above and below, scrolling to a row (the
// collapsed folders above it expand), and a selection of whole rows made of one range per run of
// rows under one parent. Main thread only.

#include <QAbstractItemView>
#include <QBasicTimer>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <vector>

class QHeaderView;

class ZKListBodyView : public QAbstractItemView {
    Q_OBJECT
public:
    explicit ZKListBodyView(QWidget *parent = nullptr);
    ~ZKListBodyView() override;

    QHeaderView *header() const { return m_header; }

    void setModel(QAbstractItemModel *model) override;
    void setRootIndex(const QModelIndex &index) override;
    void reset() override;
    void doItemsLayout() override;
    void selectAll() override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    // ---- A selection put in the selection model on the next turn ----
    // A selection of many runs made again in one turn costs the selection model a record per
    // range end, made (and freed again at the next change) in that turn. Such a selection of the
    // root's rows may be handed over here instead: the selection model, empty, takes the runs on
    // the next turn of the event loop, or at once when anything may read it before that (the
    // view's input handling, the functions below, a change of the model, the root or the shown
    // rows). Until then the subclass answers for the selection from the runs it keeps itself.
    //
    // Runs are ascending (first, last) model rows of the root, apart and not touching; the root is
    // the model's top. The selection model is filled with whole rows, without its signal and
    // without touching the current index: it is the same selection.
    // `laterMs`: not before this long (for a caller expecting to replace the selection on a
    // coming turn anyway).
    void selectRootRunsOnNextTurn(std::vector<std::pair<qint64, qint64>> runs, int laterMs = 0);
    bool hasSelectionForNextTurn() const { return !m_runsForNextTurn.empty(); }
    // Puts a selection handed over for the next turn in the selection model now.
    void fillPendingSelection();
    // Forgets a selection handed over for the next turn (for a caller about to replace the
    // selection as a whole).
    void dropPendingSelection();
    // The item view's selection model, filled first (fillPendingSelection()). Callers holding the
    // view as a QAbstractItemView get the item view's own, which does not fill it: go through
    // this class.
    QItemSelectionModel *selectionModel() const;
    // Hides the item view's own, for the same reason.
    void clearSelection();

    QRect visualRect(const QModelIndex &index) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint &point) const override;
    int sizeHintForColumn(int column) const override;

    // ---- The tree ----
    bool isExpanded(const QModelIndex &index) const;
    void setExpanded(const QModelIndex &index, bool expanded);
    QModelIndex indexAbove(const QModelIndex &index) const;
    QModelIndex indexBelow(const QModelIndex &index) const;
    int indentation() const { return m_indentation; }
    void setIndentation(int indentation);
    bool rootIsDecorated() const { return m_rootDecorated; }
    void setRootIsDecorated(bool decorated);
    // The logical column holding the tree: always the first.
    int treePosition() const { return 0; }
    bool itemsExpandable() const { return m_itemsExpandable; }
    void setItemsExpandable(bool enable) { m_itemsExpandable = enable; }
    bool expandsOnDoubleClick() const { return m_expandsOnDoubleClick; }
    void setExpandsOnDoubleClick(bool enable) { m_expandsOnDoubleClick = enable; }
    bool allColumnsShowFocus() const { return m_allColumnsShowFocus; }
    void setAllColumnsShowFocus(bool enable) { m_allColumnsShowFocus = enable; }
    // Rows all have uniformRowHeight() unless the subclass places them itself.
    bool uniformRowHeights() const { return m_uniformRowHeights; }
    void setUniformRowHeights(bool uniform) { m_uniformRowHeights = uniform; }
    int uniformRowHeight() const;
    bool isSortingEnabled() const { return m_sortingEnabled; }
    // Header clicks sort the model (and show the indicator) while on.
    void setSortingEnabled(bool enable);

    // ---- Columns (logical) ----
    int columnViewportPosition(int column) const;
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    int columnAt(int x) const;
    bool isColumnHidden(int column) const;
    void setColumnHidden(int column, bool hide);

    // ---- Visible rows ----
    qint64 visibleRowCount() const;
    // No expanded folder shows rows: visible row n is the root's row n.
    bool showsRootRowsOnly() const;
    // The first column's index of a visible row (invalid for none); `level` receives its depth
    // below the root.
    QModelIndex indexAtVisibleRow(qint64 row, int *level = nullptr) const;
    // The visible row of an index (any column), -1 when a folder above it is collapsed or it is
    // not under the root.
    qint64 visibleRowOfIndex(const QModelIndex &index, int *level = nullptr) const;
    // Calls fn(parent, firstModelRow, lastModelRow) for the runs of rows under one parent that
    // make up the visible rows first..last, in visual order.
    template <typename Fn> void forEachRunOfVisibleRows(qint64 first, qint64 last, Fn &&fn) const;
    // The selection of whole rows (all columns) for the visible rows first..last.
    QItemSelection selectionForVisibleRows(qint64 first, qint64 last) const;

public Q_SLOTS:
    void expand(const QModelIndex &index);
    void collapse(const QModelIndex &index);
    void resizeColumnToContents(int column);

Q_SIGNALS:
    void expanded(const QModelIndex &index);
    void collapsed(const QModelIndex &index);

protected:
    // Row placement in content coordinates (the scroll offsets not applied).
    virtual double contentTopOfVisibleRow(qint64 row) const;
    virtual qint64 visibleRowAtContentY(double y) const;   // -1 above the first row or below the last
    virtual int heightOfVisibleRow(qint64 row) const;
    virtual void visibleRowsChanged() {}
    // Draws one row; option.rect spans the columns, from the left edge of the content.
    virtual void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const;
    // The rectangle of the disclosure triangle of a visible row (viewport coordinates), empty for
    // a row without one.
    QRect disclosureRect(qint64 row, const QModelIndex &index, int level) const;
    // The row whose disclosure triangle is under the point, -1 for none.
    qint64 disclosureRowAt(const QPoint &point) const;
    // Whether the row shows a triangle: a folder the model says has children.
    bool hasVisibleChildren(const QModelIndex &index) const;

    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex &index) const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QModelIndexList selectedIndexes() const override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index, const QEvent *event = nullptr) const override;
    // Input that the item view's own handling answers by reading the selection model directly
    // fills it first.
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // An expanded folder whose rows are shown: its model row, the visible rows below it, and its
    // shown expanded children sorted by row, with before[k] the rows below children 0..k-1 (the
    // last entry is the sum over all of them).
    struct Shown {
        QModelIndex index;
        int row = -1;
        qint64 size = 0;
        std::vector<int> children;
        std::vector<qint64> before;
    };
    void invalidateMap();
    void ensureMap() const;
    // Rows of `node` from visual row `base`, visiting first..last.
    template <typename Fn> void runsOfNode(int node, qint64 base, qint64 first, qint64 last, Fn &fn) const;
    // The visual offset of model row `row` among the rows of `node` (rows of expanded children
    // before it counted), and the child at that row (-1 for none).
    qint64 offsetInNode(const Shown &node, int row, int *child) const;
    void updateScrollRanges();
    void rowsStructureChanged();
    void toggleExpanded(const QModelIndex &index);
    QRect rowRectInViewport(qint64 row) const;

    QHeaderView *m_header;
    mutable QSet<QPersistentModelIndex> m_expanded;
    mutable std::vector<Shown> m_shown;   // [0] is the root
    mutable bool m_mapValid = false;
    int m_indentation = 20;
    bool m_rootDecorated = true;
    bool m_itemsExpandable = true;
    bool m_expandsOnDoubleClick = true;
    bool m_allColumnsShowFocus = false;
    bool m_uniformRowHeights = false;
    bool m_sortingEnabled = false;
    QList<QMetaObject::Connection> m_bodyConnections;
    // Made before the item view's own selection model hears of a change of the model.
    QList<QMetaObject::Connection> m_fillConnections;
    std::vector<std::pair<qint64, qint64>> m_runsForNextTurn;   // empty: none waiting
    QBasicTimer m_fillTimer;
};

template <typename Fn> void ZKListBodyView::forEachRunOfVisibleRows(qint64 first, qint64 last, Fn &&fn) const
{
    const qint64 count = visibleRowCount();
    first = qMax<qint64>(0, first);
    last = qMin(last, count - 1);
    if (first > last)
        return;
    runsOfNode(0, 0, first, last, fn);
}

template <typename Fn> void ZKListBodyView::runsOfNode(int n, qint64 base, qint64 first, qint64 last, Fn &fn) const
{
    const Shown &node = m_shown[size_t(n)];
    const int rows = model()->rowCount(node.index);
    qint64 pos = base;
    int modelRow = 0;
    const auto emitRows = [&](int from, int to) {   // model rows from..to at visual rows pos..
        const qint64 a = qMax(first, pos), b = qMin(last, pos + (to - from));
        if (a <= b)
            fn(node.index, int(from + (a - pos)), int(from + (b - pos)));
    };
    for (size_t k = 0; k < node.children.size() && pos <= last; ++k) {
        const Shown &child = m_shown[size_t(node.children[k])];
        emitRows(modelRow, child.row);
        const qint64 below = pos + (child.row - modelRow) + 1;
        if (child.size > 0 && below <= last && below + child.size - 1 >= first)
            runsOfNode(node.children[k], below, first, last, fn);
        pos = below + child.size;
        modelRow = child.row + 1;
    }
    if (pos <= last && modelRow < rows)
        emitRows(modelRow, rows - 1);
}
