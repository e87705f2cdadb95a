#pragma once
// The list form of the find window's results: a one-level table of the found items under column
// headers, with group header rows when the results are arranged, over the file lists' own outline
// view, cells and column catalogue.
//
// Rows. The view keeps no list of its own: its rows are the controller's result list (read through
// the access object), made into flat rows by a ZKOutlineTreeNodeMgr. A delivery of the same search
// inserts and removes rows in place (what the file server's changesForRequest says), so the
// selection and the scroll position stay while results stream in; only a new search replaces the
// rows. The rows' count of group headers and a look-up from each result's file key to its row are
// kept in step with the rows changed in place, so counting the results and finding the row of a
// file cost no pass over the rows.
//
// Columns. "name" always, each of the other nineteen of ListControllerParams while its flag in
// the options is on, newly shown ones at the right end; then the layout string ("id:width/…") of
// the options orders and sizes them: each entry, usable or not, takes up the next position, and
// an entry that names a shown column with one colon moves that column there and gives it its width
// (within ListControllerParams' bounds). Moving or resizing a column writes the layout back.
//
// Rows are 2 points higher than the larger of the options' bold line and icon size; group headers
// 1.7 times that, drawn across the row, never selectable.
// Main thread only.

#include "ListAppearance.h"
#include "ListControllerParams.h"
#include "ListOutlineModel.h"
#include "ZKCachedSelection.h"
#include "ZKFileOutlineView.h"
#include "ZKFindResultView.h"
#include "ZKListCellSet.h"
#include "ZKOutlineTreeNodeMgr.h"

#include <QHash>

class ZKFindOutlineView;
class ZKListViewOptionsModel;

class ZKOutlineFindResultsView : public ZKFindResultView,
                                 public ZKFileOutlineViewDelegate,
                                 public ZKOutlineTreeNodeMgrDelegateProtocol,
                                 public ListControllerParamsController {
    Q_OBJECT
public:
    // A group header row is as much taller than the others as in a browser's list.
    static constexpr double kGroupRowHeightFactor = ListAppearance::kGroupRowHeightFactor;
    // Indentation of the rows while the results are arranged into groups.
    static constexpr int kArrangedIndentation = 20;

    explicit ZKOutlineFindResultsView(QWidget *parent = nullptr);
    ~ZKOutlineFindResultsView() override;

    ZKFindOutlineView *outlineView() const { return m_view; }
    ListOutlineModel *outlineModel() const { return m_model; }
    ListControllerParams *listViewParams();
    ZKFileServerItemPtr itemAtRow(qint64 row) const;

    // ---- ZKFindResultView ----
    int viewOptionsStyle() const override { return 1; }
    // Group headers left out whatever the flag.
    qsizetype numberOfItemsIgnoringGroups(bool ignoreGroups) const override;
    qsizetype indexOfResult(const ZKFileDescPtr &desc) const override;
    // The selected rows' results in row order; nil (empty) for none. Kept until the next turn.
    ZKFileServerItemList selectedItems() const override;
    QList<qsizetype> selectedIndexes() const override;
    qsizetype numberOfSelectedItems() const override;
    void deselectAll() override;
    // The result list read again: in place for the search shown, new rows for a new one.
    void reloadData() override;
    void itemsNeedRefresh(const ZKFileServerItemList &items) override;
    QRect screenRectForIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override;
    void updateToSortDescriptors(const ZKSortDescriptors &descriptors, bool syncUI) override;
    void viewOptionsChanged(const ZKNotification *n) override;
    void defaultColorsChanged() override;

    // ---- Sorting ----
    // The header's indicators for descriptors in the file server's order.
    void syncUISortSettings(const ZKSortDescriptors &descriptors);
    bool syncingSortSettings() const { return m_syncingSortSettings; }
    // The header's descriptors (the sort first, then the arrangement).
    const ZKSortDescriptors &outlineSortDescriptors() const { return m_outlineSortDescriptors; }
    // A click on the header of the column with the identifier.
    void headerClickedOnColumn(const QString &identifier);

    // ---- Columns ----
    // Adds or removes one optional column as its flag says; answers whether it did.
    bool resetColumn(const QString &identifier);
    void resetColumnsWithPrefs();
    void rearrangeAndResizeColumns();
    QString columnLayoutString() const;
    // The identifiers of the columns in display order.
    QStringList shownColumns() const;
    void resetTableLineHeight();

    // ---- Opening ----
    void doubleClickAction();

    // ---- ZKBrowserKeyEventHandlerDelegate ----
    // A group header's index selects the row below it.
    void key_selectVisibleIndex(qsizetype index, bool extendSelection) override;
    void key_scrollToSelection() override;
    // The result list itself (shared, not copied).
    ZKFileServerItemList key_visibleItems() override;

    // ---- ListControllerParamsController ----
    std::shared_ptr<ZKListViewOptionsModel> listViewOptionsModel() const override;
    void switchToDirectoryViewOptions() override { ZKFindResultView::switchToDirectoryViewOptions(); }
    QWidget *responderView() const override { return nullptr; }

    // ---- ZKFileOutlineViewDelegate ----
    ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) override;
    int heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index) override;
    QString toolTipForCell(ZKFileOutlineView *view, int column, const QModelIndex &index, const QPointF &point) override;
    bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) override;
    void tableHelper_sendSelectionChangedNotification() override;
    ZKFileDescList tableHelper_selection(bool resolveAliases) override;
    bool tableHelper_shouldTrackIconButton() override;
    void tableHelper_performIconButtonClick() override;
    bool tableHelper_shouldTrackActionButton() override { return true; }
    void tableHelper_performActionButtonClick() override;
    // A drag of the rows: see selectionDragEnded().
    void tableHelper_dragStarted() override { selectionDragBegan(); }
    void tableHelper_performDraggedOperation(quint64 operation) override;

    // ---- ZKOutlineTreeNodeMgrDelegateProtocol (flat rows: no children) ----
    ZKFileServerItemList nodeMgr_listForNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *) override { return {}; }
    void nodeMgr_expandNode(ZKOutlineTreeNodeMgr *, ZKOutlineTreeNode *, bool) override {}
    void nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, bool reloadChildren) override;
    void nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) override;
    void nodeMgr_didInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) override;
    void nodeMgr_didRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_didRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;

protected:
    void setupViews() override;
    void changeEvent(QEvent *event) override;

private:
    void headerClicked(int logicalIndex);
    void columnsChanged();
    int logicalColumnFor(const QString &identifier) const { return m_model->columnForIdentifier(identifier); }
    ZKListCellSet::Look cellLook() const;
    void applyColors(const ZKNotification *n);
    // The rows' count of group headers and the look-up from file keys to rows, each made from the
    // rows when first asked after they were replaced or rearranged, else kept in step with rows
    // inserted and removed. The count is asked at every delivery (the status bar), the look-up only
    // when results are taken off: the count's pass reads no file keys.
    void ensureGroupCount() const;
    void ensureRowIndex() const;
    void invalidateRowIndex();
    void noteRows(int first, int last, int sign);

    ZKFindOutlineView *m_view = nullptr;
    ListOutlineModel *m_model = nullptr;
    std::unique_ptr<ZKOutlineTreeNodeMgr> m_nodeMgr;
    std::unique_ptr<ListControllerParams> m_params;
    ZKListCellSet m_cells;
    ZKSortDescriptors m_outlineSortDescriptors;
    bool m_syncingSortSettings = false;
    bool m_applyingColumns = false;
    // The selected results for the selected rows, until the next turn of the event loop.
    mutable ZKCachedSelection<ZKFileServerItemList, QList<qint64>> m_cachedSelection;
    // Rows being inserted (from the will-notice to the did-notice).
    int m_insertFirst = -1, m_insertLast = -1;
    mutable bool m_rowIndexValid = false;
    mutable bool m_groupRowsValid = false;
    mutable qsizetype m_groupRows = 0;
    mutable QHash<QString, const ZKOutlineTreeNode *> m_rowByKey;
};
