#pragma once
// The base of every list-style file view: a list body (ZKListBodyView) over a model of listed items whose rows are
// drawn by cells (ZKCell) that the view's delegate prepares, with
//   - the file-row selection highlight: the selection colour of a focused or an unfocused view,
//     with a darker 1-point strip at the bottom of each selected row;
//   - mouse handling through its ZKFileOutlineHelper (icon, name and button hits, drags of the
//     selection, rubber bands), the band drawn over the rows;
//   - keys: Up and Down wrap around the ends of the list (with "kArrowKeysLoopAround"), Ctrl or
//     Shift with Right and Left expand and collapse every selected folder, and Up or Down with
//     several rows selected selects the row before the first or after the last (wrapping);
//   - the flag that tells the cells when they are drawn into a drag image.
//
// Rows. Like the table views the browsers were designed on, the view numbers its visible rows
// from 0 at the top (a folder's children follow it while it is expanded); all row numbers below
// are such numbers. Columns are numbered in their visual order. Rows have one height
// (rowHeight()), so a list of 100,000 rows costs no per-row layout; only while rows of several
// heights are asked for (setUsesVariableRowHeights) does the delegate answer each row's height,
// and the view keeps the rows' tops, found again after each change of the rows.
//
// The delegate (not owned; the owner clears it before it goes) supplies the cells, prepares them
// for each row, sizes rows, answers tool tips, writes dragged items and edited values and hears
// the helper's reports. A click on an editable rating cell sets the rating; a cell whose column
// the model lets edit (a tags cell) is edited in place by a token editor. Main thread only.

#include "ZKFileOutlineHelper.h"
#include "ZKListBodyView.h"

#include <QStyledItemDelegate>
#include <memory>
#include <vector>

class ZKCell;
class ZKFileOutlineView;

class ZKFileOutlineViewDelegate : public ZKFileOutlineHelperProtocol {
public:
    // The data cell of a (visual) column for the row of `index`, null for none. Column -1 asks
    // for a cell drawn across the whole row (a group heading); null draws the columns.
    virtual ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) = 0;
    // Prepares the cell for the row of `index` (its highlight is already set).
    virtual void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) = 0;
    // Writes the items of a drag; false writes nothing and starts no drag.
    virtual bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) { return false; }
    // The height of the row of `index`; asked only while the view has rows of several heights.
    virtual int heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index);
    // The tool tip for the cell of `column` in the row of `index` under `point`; empty for none.
    virtual QString toolTipForCell(ZKFileOutlineView *view, int column, const QModelIndex &index, const QPointF &point)
    {
        return {};
    }
    // Whether the cell may be edited in place, asked just before its editor opens.
    virtual bool shouldEditTableColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) { return false; }
    // A value edited in a cell: the rating clicked, the tokens of a tags editor.
    virtual void setObjectValue(ZKFileOutlineView *view, const QVariant &value, int column, const QModelIndex &index) {}
};

inline const QString kArrowKeysLoopAround = QStringLiteral("kArrowKeysLoopAround");

class ZKFileOutlineView : public ZKListBodyView {
    Q_OBJECT
public:
    static constexpr int kDefaultRowHeight = 18;

    explicit ZKFileOutlineView(QWidget *parent = nullptr);
    ~ZKFileOutlineView() override;

    ZKFileOutlineHelper *helper() const { return m_helper.get(); }
    ZKFileOutlineViewDelegate *delegate() const { return m_delegate; }
    virtual void setDelegate(ZKFileOutlineViewDelegate *delegate);
    void clearDelegate() { setDelegate(nullptr); }

    void setModel(QAbstractItemModel *model) override;
    void setSelectionModel(QItemSelectionModel *selectionModel) override;

    int rowHeight() const { return m_rowHeight; }
    void setRowHeight(int height);
    // Rows of several heights (the delegate's heightOfRowByItem), or all of rowHeight().
    bool usesVariableRowHeights() const { return m_variableRowHeights; }
    void setUsesVariableRowHeights(bool variable);
    // The heights of the rows may have changed: they are asked again.
    void noteHeightOfRowsChanged();
    int heightOfRow(qint64 row) const;   // 0 for no row
    // The height of the row of `index` as the delegate answers it (rowHeight() for fixed rows).
    int heightOfRowForIndex(const QModelIndex &index) const;

    // ---- Rows and columns ----
    qint64 numberOfRows() const;
    QModelIndex indexAtRow(qint64 row, int column = 0) const;
    qint64 rowForIndex(const QModelIndex &index) const;   // -1 for a row not shown
    int levelForRow(qint64 row) const;                    // 0 at the top level, -1 for no row
    qint64 rowAtPoint(const QPointF &point) const;        // -1 for none
    QRectF rectOfRow(qint64 row) const;                   // across the viewport
    QList<qint64> rowsInRect(const QRectF &rect) const;
    int numberOfColumns() const;
    int columnAtPoint(const QPointF &point) const;        // -1 for none
    QList<int> columnIndexesInRect(const QRectF &rect) const;
    int logicalColumn(int column) const;
    QString columnIdentifier(int column) const;
    QRectF rectOfColumn(int column) const;
    // The frame of a cell: the column's width and the row's height; in the tree column the
    // indentation and the disclosure triangle are left out.
    QRectF frameOfCellAtColumn(int column, qint64 row) const;
    // The visual column that holds the disclosure triangles.
    int outlineTableColumn() const;
    // The frame of the name cell of the row and (when asked) its icon and text rectangles, in
    // global coordinates; empty rectangles for no row.
    QRect screenRectOfNameCell(qint64 row, QRect *iconRect, QRect *textRect) const;

    // ---- Selection (row numbers) ----
    QList<qint64> selectedRowIndexes() const;   // ascending
    ZKIndexSet selectedRowSet() const;
    qint64 numberOfSelectedRows() const;
    bool isRowSelected(qint64 row) const;
    void selectRowIndexes(const QList<qint64> &rows, bool extend);
    void deselectRow(qint64 row);
    // Replaces the selection without the selection model's signal, the caller reporting the
    // change: for one that sets a selection of many scattered rows aside while the rows change
    // and selects it again afterwards. `rootRuns`, when given, are the new selection's rows as
    // ascending runs (first, last) of the root's rows, apart and not touching: while only the
    // root's rows are shown they are the selected runs, not worked out again from the ranges.
    void replaceSelectionQuietly(const QItemSelection &selection,
                                 const std::vector<std::pair<qint64, qint64>> *rootRuns = nullptr);
    // Replaces the selection with `runs` of the root's rows (ascending (first, last), apart and not
    // touching) as replaceSelectionQuietly() does. Many runs while only the root's rows are shown
    // are the view's selection at once and go to the selection model on the next turn (see
    // selectRootRunsOnNextTurn()).
    void replaceSelectionWithRootRunsQuietly(std::vector<std::pair<qint64, qint64>> runs);
    // Empties the selection model of a selection of many runs of the root's rows now, the runs
    // staying the view's selection and going back to the selection model later (after
    // kHeldSelectionFillMs, or at once when read): for a change of the rows coming on a later
    // turn, which then finds the selection model empty and sets the selection aside at no cost.
    // The selection model's records of the runs are freed in this turn instead of in the change's.
    // Answers whether it did (not for few runs, rows shown below the root, or a selection already
    // waiting for the selection model).
    bool emptySelectionModelAhead();
    // Runs from this many on go to the selection model on a later turn.
    static constexpr size_t kManyRootRuns = 64;
    // How long a selection emptied ahead waits for the change before going back by itself.
    static constexpr int kHeldSelectionFillMs = 50;
    // The selected rows as ascending runs (first, last), apart and not touching.
    const std::vector<std::pair<qint64, qint64>> &selectedRuns() const;
    // The selected rows that are (at least partly) visible.
    QList<qint64> visibleSelectedRowIndexes() const;
    QRectF rectOfSelectedRows() const;
    void scrollRowToVisible(qint64 row);

    // ---- Cells ----
    // The column's cell prepared by the delegate for the row, with the row's highlight; null
    // without a delegate or a cell.
    ZKCell *preparedCellAtColumn(int column, qint64 row) const;
    // Draws the cells of `rows` in `columns` into an image of their frames' union (the cells know
    // they draw for a drag image); `origin` receives the image's top-left in viewport coordinates.
    QPixmap dragImageForRows(const QList<qint64> &rows, const QList<int> &columns, QPointF *origin = nullptr);

    // ---- Selection highlight ----
    QColor highlightColor() const;        // C
    QColor highlightStripColor() const;   // C2: C with 0.7 of its alpha
    void highlightRow(QPainter *painter, const QRectF &rowRect) const;

    // ---- Keys ----
    // Up on the first row or Down on the last, with one row selected, no Shift and
    // "kArrowKeysLoopAround" on: the row at the other end. With `outResult` the target is stored
    // there and the caller selects; without, the target is selected and scrolled to. Answers
    // whether it handled the key. Works on any item view of a flat list too.
    static bool handledLoopAroundKeyDown(const QKeyEvent *event, QAbstractItemView *view, qint64 *outResult);

    // The system's look-up gesture on the row under `point`: selects it and asks for its preview.
    void quickLookWithEvent(const QPointF &point, bool optionKey);

    // A click at `point` released on the cell of `index`: an editable rating cell takes the rating
    // under the point and the delegate writes it. Answers whether the click set a value.
    bool trackMouseInCell(const QPointF &point, const QModelIndex &index);
    // Measuring columns' widths (a column sized to fit): only then do cells report their width.
    bool isMeasuringColumnWidth() const { return m_measuringColumnWidth; }
    int sizeHintForColumn(int column) const override;
    using QAbstractItemView::edit;   // edit(index) opens the cell's editor

    // Columns are never stretched to the view's width.
    void sizeLastColumnToFit() {}

    // ---- For the helper: the view's own mouse handling, bypassing the helper ----
    // A double click in a row's cells becomes the double action (doubleAction).
    void superMouseDown(QMouseEvent *event);
    void superMouseDragged(QMouseEvent *event);
    void superMouseUp(QMouseEvent *event);
    // Begins a drag session from this view and answers the action it ended with (a seam: tests
    // end it at once).
    virtual Qt::DropAction beginDraggingSession(QDrag *drag);
    // Content coordinates (scroll offsets added) of a viewport point, and back.
    QPointF contentPoint(const QPointF &viewportPoint) const;
    QPointF viewportPoint(const QPointF &contentPoint) const;

Q_SIGNALS:
    // The row under a look-up gesture was selected; show or hide its preview.
    void quickLookToggled(bool optionKey);
    // A double click on a row reached the view's own handling (superMouseDown): open what is
    // selected. Double clicks outside the rows send nothing.
    void doubleAction(qint64 row);

protected:
    double contentTopOfVisibleRow(qint64 row) const override { return topOfRow(row); }
    qint64 visibleRowAtContentY(double y) const override { return rowAtContentY(y); }
    int heightOfVisibleRow(qint64 row) const override { return heightOfRow(row); }
    void visibleRowsChanged() override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // Background of one row: alternating colour and grid (the outline view base adds the grid).
    virtual void drawRowBackground(QPainter *painter, const QRectF &rowRect, qint64 row) const;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;
    // Selected rows are highlighted across the viewport, beyond the last column: a change of the
    // selection repaints them as wide.
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    virtual void rightMouseDown(QMouseEvent *event);
    bool viewportEvent(QEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;

private:
    void invalidateRows();
    void ensureRowTops() const;
    double topOfRow(qint64 row) const;
    qint64 rowAtContentY(double y) const;   // -1 above the first row or below the last
    double totalRowsHeight() const;
    // The selected rows as ascending runs (first, last), worked out from the selection model once
    // for each change: its own answer for one row walks every selected range, for every column,
    // and a page of a list with thousands of scattered rows selected asks it for each row. The
    // runs are dropped whenever the selection or the rows change (the selection model's signal,
    // selectRowIndexes() and deselectRow() even with that signal blocked, rows inserted, removed,
    // moved, expanded or collapsed, a reset); see selectedRuns().
    void invalidateSelectedRuns() { m_selectedRunsValid = false; }
    // Empties the selection model without its signal and keeps `runs` of the root's rows as the
    // selection, handed to the selection model after `laterMs` (selectRootRunsOnNextTurn()).
    void holdRootRunsAside(std::vector<std::pair<qint64, qint64>> runs, int laterMs);
    // The logical column of the disclosure triangles, and the indentation a row has there.
    int outlineLogicalColumn() const;
    double indentationOfRow(qint64 row) const;
    void drawCells(QPainter *painter, const QRectF &rowRect, qint64 row, const QModelIndex &index, bool selected) const;
    // The disclosure triangles and tree lines in `rect`, the row's indentation, drawn by the
    // style as the tree view draws them (its own drawing asks the selection model once more
    // for every row).
    void drawDisclosure(QPainter *painter, const QRect &rect, const QModelIndex &index, qint64 row, bool selected) const;

    std::unique_ptr<ZKFileOutlineHelper> m_helper;
    ZKFileOutlineViewDelegate *m_delegate = nullptr;
    int m_rowHeight = kDefaultRowHeight;
    bool m_variableRowHeights = false;
    mutable bool m_rowTopsValid = false;
    mutable QList<qint64> m_rowTops;      // with variable heights: the top of each row, then the end
    bool m_measuringColumnWidth = false;
    bool m_doubleClickSincePress = false; // a delayed edit after a double click is dropped
    mutable std::vector<std::pair<qint64, qint64>> m_selectedRuns;
    mutable bool m_selectedRunsValid = false;
    // While a paint runs: the row under the pointer, for the disclosure triangles.
    qint64 m_paintHoverRow = -1;
    QList<QMetaObject::Connection> m_modelConnections;
};

// Answers the row height for every index, sizes a column to its cells' widths, answers tool tips,
// hands clicks to the cells and opens the token editor of a tags cell; the rows themselves are
// drawn by the view.
class ZKOutlineCellDelegate : public QStyledItemDelegate {
public:
    explicit ZKOutlineCellDelegate(ZKFileOutlineView *view);
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    ZKFileOutlineView *m_view;
};
