#pragma once
// The column browser: a horizontally scrolling row of columns, each a light list over the
// children of one node (ZKNSBNode), with a title band above and a resize grip at its right edge.
// Column 0 shows the root node's children; a column opens to the right of one whose selection is
// exactly one folder. The last column is the active one unless it lists nothing but a file's
// preview. Right opens the selected folder and selects its first row, Left returns to the parent
// column; Up and Down wrap at the ends when "kArrowKeysLoopAround" is on.
//
// Every event of a column's list goes first to the table hooks (virtual, answering whether the
// event was handled). The delegate (the column view controller) supplies the nodes, prepares the
// cells and hears of selection changes, double clicks and keys. Main thread only.

#include "ZKCachedSelection.h"
#include "ZKSelectionHandOver.h"
#include "ZKDragInfo.h"
#include "ZKDropHandler.h"
#include "ZKNSBNode.h"
#include "ZKNSBViewCell.h"
#include "ZKRenamer.h"
#include "ZKResponder.h"

#include <QAbstractListModel>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class QContextMenuEvent;
class QDrag;
class QMenu;
class QDragMoveEvent;
class QDropEvent;
class QKeyEvent;
class QMouseEvent;
class ZKSpringLoadedHelper;
class ZKNSBView;
class ZKNSBColumnList;

using ZKIndexPath = QList<qsizetype>;

// Posted by a column browser's title strip on a right click; object: the browser; user info:
// {"globalPos": the click's point on the screen}. The browser whose strip it was shows the sort menu.
inline const QString kRightClickOnBrowserTitleViewNotification = QStringLiteral("kRightClickOnBrowserTitleViewNotification");

class ZKNSBViewDelegate {
public:
    virtual ~ZKNSBViewDelegate() = default;
    virtual ZKNSBNodePtr nsbView_rootItem() = 0;
    // Fills the cell for the node's row.
    virtual void nsbView_willDisplayCell(ZKNSBViewCell &cell, const ZKNSBNode &node, qsizetype row, int column) = 0;
    // The text image of the node's row alone (what a width fit measures).
    virtual std::shared_ptr<ZKStringImager> nsbView_textImageForNode(const ZKNSBNode &node) = 0;
    virtual int nsbView_rowHeight() = 0;
    virtual QString nsbView_titleOfColumn(int column) = 0;
    // A column got new rows (counted): the controller may queue it for a width fit.
    virtual void nsbView_columnLoaded(int column, qsizetype numberOfRows) = 0;
    virtual void nsbView_browserSelectionChanged() = 0;
    virtual void nsbView_browserDoubleClick() = 0;
    // The last column changed: another number of columns, or another folder in the active one.
    virtual void nsbView_didChangeLastColumn(int oldColumn, int newColumn) = 0;
    // The controller's keys first; true when it took the key.
    virtual bool nsbView_keyDown(QKeyEvent *event) = 0;
    // The sort indicator of the active column's title: ascending?
    virtual bool nsbView_sortAscending() = 0;
    // A right click or a click on the indicator square of the titles.
    virtual void nsbView_titleContextualMenu(const QPoint &globalPos) = 0;
    // A second click on the active column's title.
    virtual void nsbView_flipSortDirection() = 0;
    virtual void nsbView_columnWidthChangedByUser(int column, int width) = 0;
    // Whether the window may grow while the person widens a column past the browser's width.
    virtual bool nsbView_shouldStretchWindowForUserColumnResize() = 0;
    // The browser's command handler: commands the view does not take itself go there.
    virtual ZKResponder *nsbView_commandHandler() = 0;
    // The person renamed the item in place / the editor closed.
    virtual void nsbView_renameItem(const ZKFileServerItemPtr &item, const QString &name) = 0;
    virtual void nsbView_renameDidEnd() = 0;
    // ---- Drags: `row` -1 stands for the column's own folder ----
    // The operation a drop on the row (its item) or into the column would perform; none refuses.
    virtual ZKDragOperation nsbView_validateDrop(const ZKDragInfoPtr &info, qsizetype row, int column) = 0;
    // Whether a drag resting on the row may open its folder.
    virtual bool nsbView_validateSpringLoad(const ZKDragInfoPtr &info, qsizetype row, int column) = 0;
    // Carries the drop out: what really started.
    virtual ZKDropResult nsbView_acceptDrop(const ZKDragInfoPtr &info, qsizetype row, int column) = 0;
    // A drag of selected rows begins / ended with what its destination reported.
    virtual void nsbView_dragStarted() = 0;
    virtual void nsbView_dragEnded(Qt::DropAction action) = 0;
    // What the preview column shows for a selected file in the column (the browser shows it as
    // given; it does not own it), or nullptr for no preview column.
    virtual QWidget *nsbView_previewWidgetForLeaf(const ZKNSBNodePtr &leaf, int column) { return nullptr; }
};

// The rows of one column: a snapshot of its parent node's children. Rows are read from the items;
// a row's node is made only when asked for (nodeAt).
class ZKNSBColumnModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ZKNSBColumnModel(QObject *parent = nullptr) : QAbstractListModel(parent), m_rows(ZKNSBRows::empty()) {}
    void setRows(ZKNSBRowsPtr rows);
    const ZKNSBRows &rows() const { return *m_rows; }
    ZKNSBNodePtr nodeAt(qsizetype row) const { return m_rows->at(row); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows->size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction; }
    void rowsChanged(const QList<qsizetype> &rows);

private:
    ZKNSBRowsPtr m_rows;
};

class ZKNSBView : public QScrollArea, public ZKResponder, public ZKRenamerDelegate, public ZKRenamerView {
    Q_OBJECT
public:
    static constexpr int kDefaultColumnWidth = 220;
    static constexpr int kMinColumnWidth = 80;
    static constexpr int kGripWidth = 5;
    // Rows counted for a width fit; a longer column keeps its width.
    static constexpr qsizetype kMaxRowsToFit = 2000;
    // The width of the preview column.
    static constexpr int kPreviewColumnWidth = 240;

    explicit ZKNSBView(ZKNSBViewDelegate *delegate, QWidget *parent = nullptr);
    ~ZKNSBView() override;
    void clearDelegate() { m_delegate = nullptr; }
    ZKNSBViewDelegate *delegate() const { return m_delegate; }

    // ---- Columns ----
    void loadColumnZero();
    // The column's rows from its parent's current children; the selection is kept by node
    // identity, and the columns to the right close when their folder is gone.
    void reloadColumn(int column);
    void reloadRows(const QList<qsizetype> &rows, int column);
    void reloadAllColumns();
    int numberOfColumns() const { return int(m_columns.size()); }
    int lastColumn() const { return numberOfColumns() - 1; }
    // The last column is made `column`; those to its right close.
    void setLastColumn(int column);
    // The active column and its parent node (-1 and null without columns).
    int activeColumn(ZKNSBNodePtr *parent = nullptr) const;
    // Makes `column` active: its selection is emptied and the columns right of it close.
    void activateColumn(int column);
    ZKNSBNodePtr parentForItemsInColumn(int column) const;
    ZKNSBNodePtr nodeAtRow(qsizetype row, int column) const;   // row -1: the column's parent
    qsizetype numberOfRowsInColumn(int column) const;
    ZKNSBColumnList *tableInColumn(int column) const;
    // The index path of the column's parent: the selected row of every column before it.
    ZKIndexPath indexPathForColumn(int column) const;

    // ---- Selection ----
    QList<qsizetype> selectedRowsInColumn(int column) const;
    // The deepest column with a selected row; -1 when nothing is selected.
    int columnWithSelection() const;
    int selectedColumn() const { return columnWithSelection(); }
    QList<ZKIndexPath> selectionIndexPaths() const;
    ZKIndexPath selectionIndexPath() const;
    // Built once per turn of the event loop for the same selection.
    ZKNSBNodeList selectedNodes() const;
    // The items of the column with the selection (shared) and its selected rows as runs; no items
    // when nothing is selected.
    ZKFileServerItemList selectedRowRuns(ZKSelectionHandOver::Runs *runs) const;
    ZKNSBNodePtr afterSelectionNode() const;
    // Selects the rows of the column (not extending: only those); opens the folder of a single one.
    void selectRowsInColumn(const QList<qsizetype> &rows, int column, bool extend = false);
    void selectRow(qsizetype row, int column) { selectRowsInColumn({row}, column); }
    void deselectAll();
    void deselectAllInRoot();
    void scrollRowToVisible(qsizetype row, int column);
    void scrollColumnToVisible(int column);
    void focusColumn(int column);
    // The column whose list has the keyboard focus; -1 when none has.
    int focusedColumn() const;

    // ---- Geometry ----
    QRect frameOfColumn(int column) const;        // in this view's coordinates
    QRect titleFrameOfColumn(int column) const;
    // The row and column under the point (this view's coordinates); false when none.
    bool getRowColumnForPoint(const QPoint &point, qsizetype *row, int *column) const;
    QRect rectOfRow(qsizetype row, int column) const;   // in this view's coordinates
    void rectsForRow(qsizetype row, int column, QRect *iconRect, QRect *textRect, bool minimal) const;
    int widthOfColumn(int column) const;
    void setWidthOfColumn(int column, int width);
    // The width that shows every name of the column (measured over all its rows), times 1.02.
    int calculateSizeToFitWidthOfColumn(int column) const;
    void sizeColumnToFit(int column);
    // Widths the person set, by column, used for columns opened later (empty: the default).
    void setSavedColumnWidths(const QList<int> &widths) { m_savedWidths = widths; }
    const QList<int> &savedColumnWidths() const { return m_savedWidths; }
    void setTitled(bool titled);
    bool isTitled() const { return m_titled; }
    int titleHeight() const { return m_titled ? m_titleHeight : 0; }
    void setBackgroundColor(const QColor &color);
    // The column after the last one: where the preview of a selected file stands. The widget gets
    // the column's width and keeps the height it fixes; the column scrolls when it is taller.
    void setPreviewWidget(QWidget *widget);
    QWidget *previewWidget() const { return m_preview; }
    // Asks the delegate again for the preview of the last column's selection: one selected file
    // gets the delegate's widget, anything else none.
    void updatePreviewColumn();
    QRect frameOfPreviewColumn() const;
    void refreshTitleView();
    // The right-click menu of the rows and of the empty space (not owned).
    QMenu *menu() const { return m_menu; }
    void setMenu(QMenu *menu) { m_menu = menu; }

    // The cell prepared for a row (the delegate fills it).
    ZKNSBViewCell preparedCell(qsizetype row, int column) const;

    // ---- Drags ----
    // How far from a row's top or bottom edge a drop counts as between rows: into the column's folder.
    static constexpr int kDropGapMargin = 3;
    // The rows drawn for a drag, as they stand in the column; `topLeft`: their corner in this view.
    QPixmap dragImageForRows(const QList<qsizetype> &rows, int column, QPoint *topLeft) const;
    // The drag of the column's selected rows, started at the point of the column list's viewport.
    void performDrag(ZKNSBColumnList *table, int column, const QPoint &pressPoint);
    // Runs a drag (the default shows it with QDrag::exec); tests replace it. Answers the action the
    // drag ended with.
    using DragRunner = std::function<Qt::DropAction(QDrag *drag, Qt::DropActions actions)>;
    void setDragRunner(DragRunner runner) { m_dragRunner = std::move(runner); }
    // The row a drag over the browser would drop on (-1: the column's folder) and its column (-1: none).
    qsizetype dropRow() const { return m_dropRow; }
    int dropColumn() const { return m_dropColumn; }
    // While a folder row is about to spring open its highlight blinks: off now.
    bool dropFlashOff() const { return m_dropFlash; }
    ZKSpringLoadedHelper *springLoadedHelper() const { return m_springLoaded.get(); }

    // ---- Hooks of the column lists: true handles the event and skips the list's own handling ----
    virtual bool table_handleMouseDown(QMouseEvent *event, ZKNSBColumnList *table, int column);
    virtual bool table_handleKeyDown(QKeyEvent *event, ZKNSBColumnList *table, int column);
    virtual bool table_handleBecomeFirstResponder(ZKNSBColumnList *table, int column);
    // A drag entered or moved over the column / left it / was dropped on it.
    virtual bool table_handleDraggingUpdated(QDragMoveEvent *event, ZKNSBColumnList *table, int column);
    virtual bool table_handleDraggingExited(ZKNSBColumnList *table, int column);
    virtual bool table_handleConcludeDragOperation(QDropEvent *event, ZKNSBColumnList *table, int column);
    // Whether the window should grow while the person widens a column: during a drag of a grip
    // with the left button, the delegate decides.
    virtual bool shouldStretchWindowIfNecessaryForUserColumnResize() const;
    virtual void drawEmptyColumnsInRect(class QPainter *painter, const QRect &rect);

    // ---- Renaming in place ----
    // Nothing for a group row or an item that cannot be renamed; `delay`: after the double-click time.
    void renameNode(const ZKNSBNodePtr &node, bool delay);
    bool isRenaming() const { return m_renamer->isRenaming(); }
    ZKRenamer *renamer() const override { return m_renamer.get(); }
    void renamerDelegate_renameDidStart() override;
    void renamerDelegate_renameDidEnd() override;
    QRect renamerDelegate_screenRectForText() override { return screenRectForRenamedText(true); }
    QRect renamerDelegate_screenRectForEditor() override { return screenRectForRenamedText(false); }
    void renamerDelegate_renameItem(const ZKRenamerItem &item, const ZKRenamerContext &context, const QString &newName) override;
    // Tab: the row after the renamed one in its column (Shift: before it), round the ends, headings
    // passed over; the next item is then found again by its identity, wherever sorting put it.
    std::optional<ZKFileRep> renamerDelegate_prepareToRenameNext(bool backwards, const ZKRenamerItem &item,
                                                                 const ZKRenamerContext &context) override;
    void renamerDelegate_renameNext(const ZKFileRep &next, const ZKRenamerItem &item, const ZKRenamerContext &context) override;

    // ---- Commands: handed to the browser's command handler ----
    bool respondsToAction(const QString &action) const override;
    bool performAction(const QString &action, QObject *sender) override;
    bool validateAction(const QString &action, QObject *item) const override;

Q_SIGNALS:
    void lastColumnChanged(int oldColumn, int newColumn);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    friend class ZKNSBColumnList;
    friend class ZKNSBColumnFrame;
    struct Column;
    void addColumn(const ZKNSBNodePtr &parent);
    void closeColumnsAfter(int column);
    void columnSelectionChanged(int column);
    void layoutColumns();
    void notifySelectionChanged();
    void titleClicked(int column, const QPoint &pos, Qt::MouseButton button, const QPoint &globalPos);
    void columnResizedByUser(int column, int width);
    // A grip drag of the person: begins / set the column's width (the window may grow).
    void columnResizeStarted();
    void columnResizingByUser(int column, int width);
    int columnsWidth() const;
    int columnOfList(const ZKNSBColumnList *list) const;
    // The node being renamed, found again by identity when its column was rebuilt; its row and column.
    // `item`: the renamer's item when given, else the one it is renaming now.
    ZKNSBNodePtr renamedNode(qsizetype *row, int *column, const void *item = nullptr) const;
    QRect screenRectForRenamedText(bool minimal) const;
    // The row under a point of the column list's viewport that a drop would go to; -1: the column.
    qsizetype dropRowAtPoint(ZKNSBColumnList *table, const QPoint &point) const;
    void setDropTarget(int column, qsizetype row);
    void springStageFired();
    // Pops the menu up for a right click in a column's list (`table`) or beside the columns.
    void showContextualMenu(QContextMenuEvent *event, ZKNSBColumnList *table);

    ZKNSBViewDelegate *m_delegate;
    QWidget *m_content;
    std::vector<std::unique_ptr<Column>> m_columns;
    QList<int> m_savedWidths;
    QPointer<QWidget> m_preview;
    QPointer<QScrollArea> m_previewSlot;
    QPointer<QMenu> m_menu;
    QColor m_background;
    bool m_titled = true;
    int m_titleHeight = 19;
    bool m_settingSelection = false;
    bool m_columnsFitBeforeResize = false;
    bool m_selectionNoticePending = false;
    int m_reportedLastColumn = -1;
    std::weak_ptr<ZKNSBNode> m_reportedActiveParent;
    std::unique_ptr<ZKRenamer> m_renamer;
    // The column list that became focused with the last click: that click never renames.
    QPointer<ZKNSBColumnList> m_focusedByClick;
    mutable ZKCachedSelection<ZKNSBNodeList, QList<ZKIndexPath>> m_cachedSelection;
    // Drags over the columns.
    std::unique_ptr<ZKSpringLoadedHelper> m_springLoaded;
    std::unique_ptr<ZKDragInfoCache> m_dragInfoCache;
    int m_dropColumn = -1;
    qsizetype m_dropRow = -1;
    bool m_dropFlash = false;
    QPoint m_lastDragGlobalPoint;
    DragRunner m_dragRunner;
    // The node whose name the editor covers.
    std::weak_ptr<ZKNSBNode> m_nodeBeingRenamed;
    bool m_dragging = false;
    QList<QPointer<QWidget>> m_framesAfterDrag;
};

// The list of one column.
class ZKNSBColumnList : public QListView {
    Q_OBJECT
public:
    ZKNSBColumnList(ZKNSBView *browser, QWidget *parent);
    ZKNSBView *browser() const { return m_browser; }
    ZKNSBColumnModel *columnModel() const { return m_model; }
    void setRows(const ZKNSBRowsPtr &rows);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    ZKNSBView *m_browser;
    ZKNSBColumnModel *m_model;
    QPoint m_pressPoint;
};
