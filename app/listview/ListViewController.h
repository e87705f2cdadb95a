#pragma once
// The controller of the list style: a browser view controller over a ListView and its item model.
//
// It updates the rows for each delivered listing, lists the children of a folder when the person
// expands it (the lazy outline tree, ListViewControllerTree.cpp), forwards the selection to the
// browser's model, sorts by the clicked column and answers the view about its cells and rows
// (ListViewControllerCells.cpp). The rest it hands to collaborators it owns:
// - ListColumnsController: the columns in step with the list options (which are shown, their order
//   and widths, the layout string) and the room lent to the name column;
// - ListAppearance: the look from the options (grid, rows, colours, row height, the cells' look);
// - ListCellEditor: the rating and tags cells' editing (the tags editor's delegate);
// - ListExpansionRecorder: the expansions the person makes, saved per folder in batches.
// Commands do not come here: the list view sends them to the browser's actions.
// Main thread only.

#include "ListAppearance.h"
#include "ListCellEditor.h"
#include "ListColumnsController.h"
#include "ListControllerParams.h"
#include "ListExpansionRecorder.h"
#include "ListOutlineModel.h"
#include "ZKBrowserViewController.h"
#include "ZKBrowserViewMenus.h"
#include "ZKCachedSelection.h"
#include "ZKFileOutlineView.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKListCellSet.h"
#include "ZKListingNodeIndex.h"
#include "ZKPerform.h"

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QSet>
#include <optional>

class ListView;
class QWidget;
class ZKBrowserContextualMenu;
class ZKMenuCommandMgrDelegate;

class ListViewController : public ZKBrowserViewController,
                           public ZKFileOutlineViewDelegate,
                           public ZKOutlineTreeNodeMgrDelegateProtocol,
                           public ListControllerParamsController,
                           public ZKBrowserContextualMenuProtocol {
    Q_OBJECT
public:
    explicit ListViewController(quint16 browserID, QObject *parent = nullptr);
    ~ListViewController() override;

    ListView *listView() const { return m_view; }
    // The right-click menu of the list (filled each time it opens).
    ZKBrowserContextualMenu *contextualMenu() const { return m_menus->contextualMenu(); }
    // ZKBrowserContextualMenuProtocol: the browser's model as query delegate, the list as target.
    ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *menu, QWidget **outTarget) override;
    ListOutlineModel *outlineModel() const { return m_model; }
    ZKFileServerItemPtr itemAtRow(qint64 row) const;

    // ---- Collaborators ----
    ListColumnsController &columns() { return m_columns; }
    const ListColumnsController &columns() const { return m_columns; }
    ListAppearance &appearance() { return m_appearance; }
    const ListAppearance &appearance() const { return m_appearance; }
    ListCellEditor &cellEditor() { return m_cellEditor; }

    // ---- ZKBrowserViewController ----
    int viewOptionsStyle() const override { return ZKBrowserViewStyleList; }
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    ZKFileServerItemList visibleItems() const override;
    qsizetype numVisibleItemsIgnoringGroups(bool ignoreGroups) const override;
    ZKFileDescList selectedDescs(bool resolveAliases) const override;
    // Rows selected at the top level only go as their row runs over the shared top-level nodes;
    // any other selection is listed now.
    ZKSelectionHandOver selectionHandOver() const override;
    // The top-level rows' shared node array while no folder shows its rows inside the list;
    // otherwise the list made row by row.
    ZKVisibleItems sharedVisibleItems() const override;
    ZKFileServerItemList selectedItems() const override;
    ZKFileServerItemPtr firstSelectedItem() const override;
    // The item of the row just below the last selected row; null past the end or with no selection.
    ZKFileServerItemPtr afterSelectionItem() const override;
    // The frame of the name cell of the row and (when asked) its icon and text rectangles, in
    // global coordinates; empty rectangles for no row.
    QRect rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override;
    // The selected names and icons as one image; `imageRect` receives where it stands on the screen.
    QPixmap imageForSelection(QRect *imageRect) const override;
    qsizetype numItemsSelected() const override;
    void deselectAll() override;
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection) override;
    void scrollToSelection() override;
    // The last row, the first, the row above the selection or the row below it; a list has nothing
    // beside its rows (Right and Left).
    void scrollTo(ZKScrollTarget target, bool select, bool extendSelection) override;
    // The scroll position comes back as it was, except that a selected row that was on screen is
    // shown where it was on the screen again, wherever the refresh moved it to (a renamed item
    // sorted elsewhere, rows added above it).
    void restoreViewVisibleRectWithRect(const QRect &rect) override;
    QVariant saveAdditionalState() const override;
    bool restoreAdditionalState(const QVariant &state) override;
    void syncUISortSettings(const ZKSortDescriptors &descriptors) override;
    QVariant saveSelectionState() const override;
    bool restoreSelectionState(const QVariant &state) override;

    // ---- Options and colours (ListAppearance does the looks, ListColumnsController the columns) ----
    void handleViewOptionsNotification(const ZKNotification *notification) override;
    void handleDefaultColorOptionsChanged() override;
    // The list view's; collapsing nothing selects the folder that lists the selected row.
    bool expandSelection(bool withChildren) override;
    bool contractSelection(bool withChildren) override;
    bool renameSelection() override;

    // ---- Outline tree (ListViewControllerTree.cpp) ----
    // The tree of rows, made on first use.
    ZKOutlineTreeNodeMgr *nodeMgr();
    // Expands the folder at the visible row; its children are listed when first needed. With
    // `expandChildren` its loaded descendants expand too and its sub-folders follow as their
    // listings arrive, within the tree's budget. `userEvent`: the person asked, so the expansion is
    // remembered for the folder.
    void expandRow(qint64 row, bool expandChildren = false, bool userEvent = true);
    void collapseRow(qint64 row, bool userEvent = true);
    // The next folder whose children are asked for starts an expand-with-children cascade.
    void enableExpandChildrenMode();
    bool restoringExpandedNodes() const;
    // Records that the person expanded or collapsed the item in the folder; saved in a batch.
    void saveDirectoryViewState(const ZKFileDescPtr &item, const ZKFileDescPtr &parentDirectory, bool expand);
    // Whether an expansion batch waits to be saved.
    bool expansionSavePending() const { return m_expansions.isPending(); }
    // Recursive expansion stops this many levels down.
    static constexpr int kMaxExpandDepth = 20;

    // ---- ZKOutlineTreeNodeMgrDelegateProtocol ----
    ZKFileServerItemList nodeMgr_listForNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_expandNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, bool expandChildren) override;
    void nodeMgr_reloadNode(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, bool reloadChildren) override;
    void nodeMgr_willChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_didChangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) override;
    void nodeMgr_didInsertChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node, int first, int last) override;
    void nodeMgr_didRemoveChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_willRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    void nodeMgr_didRearrangeChildren(ZKOutlineTreeNodeMgr *mgr, ZKOutlineTreeNode *node) override;
    bool dataMgr_prepareForRootChanges(const ZKFileServerRequestPtr &request, const ZKListChanges &changes) override;
    void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation,
                                  const ZKSavedState &savedState) override;
    void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) override;

    // ---- Cells, rows, header (ListViewControllerCells.cpp) ----
    // The outline's sort descriptors: the sort first, then the arrangement when there is one.
    const ZKSortDescriptors &outlineSortDescriptors() const { return m_outlineSortDescriptors; }
    // A click on the header of a column: that column's sort goes first, as a table view orders its
    // descriptors (a click on the column sorted first turns its order round).
    void headerClickedOnColumn(const QString &identifier);
    // The outline's descriptors were changed by a header click; `old` are those before it.
    void sortDescriptorsDidChange(const ZKSortDescriptors &old);
    // The outline's descriptors (the sort first) for the listing's (the arrangement first).
    static ZKSortDescriptors outlineDescriptorsForServer(const ZKSortDescriptors &descriptors);
    // The outline's descriptors after a click on the header of the column with the identifier.
    static ZKSortDescriptors outlineDescriptorsAfterClick(const ZKSortDescriptors &outline, const QString &identifier);
    // The listing's descriptors after a header click changed the outline's from `old` to
    // `outline`: the clicked sort with the arrangement kept.
    static ZKSortDescriptors serverDescriptorsAfterHeaderChange(const ZKSortDescriptors &old,
                                                                const ZKSortDescriptors &outline);

    // ---- The list reloads once a day has passed (relative dates) ----
    void reloadOnDayChangeNotification();

    // ---- ListControllerParamsController ----
    std::shared_ptr<ZKListViewOptionsModel> listViewOptionsModel() const override;
    void switchToDirectoryViewOptions() override { ZKBrowserViewController::switchToDirectoryViewOptions(); }

    // ---- ZKFileOutlineViewDelegate ----
    ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) override;
    int heightOfRowByItem(ZKFileOutlineView *view, const QModelIndex &index) override;
    QString toolTipForCell(ZKFileOutlineView *view, int column, const QModelIndex &index, const QPointF &point) override;
    bool shouldEditTableColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void setObjectValue(ZKFileOutlineView *view, const QVariant &value, int column, const QModelIndex &index) override;
    bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) override;
    void tableHelper_sendSelectionChangedNotification() override;
    ZKFileDescList tableHelper_selection(bool resolveAliases) override { return selectedDescs(resolveAliases); }
    void tableHelper_performDraggedOperation(quint64 operation) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation) override;

private:
    std::unique_ptr<ZKBrowserViewMenus> m_menus;
    // ---- Outline tree ----
    // Expands the row and, below it, the rows whose children are loaded, down to kMaxExpandDepth.
    void expandLoadedRows(const QModelIndex &index, int level);
    void expandIndex(const QModelIndex &index);
    void viewExpansionChanged(const QModelIndex &index, bool expanded);
    // A folder the server holds already is listed by nobody: its update is replayed.
    void scheduleListUpdate(const ZKFileServerRequestPtr &request);
    // A selection of many runs is set aside as its rows' nodes while the rows change in place,
    // and selected again after, the rows that went left out (the selection's change reported).
    // Left in the selection model, each run is two persistent indexes that the item model moves
    // one by one at every insertion or removal above them. Nothing is set aside (an empty
    // answer) when few runs lie at or below the first row the change touches.
    std::vector<ZKOutlineTreeNodePtr> setSelectionAside(qsizetype firstChangedRow);
    void selectSetAside(std::vector<ZKOutlineTreeNodePtr> nodes);

    std::unique_ptr<ZKOutlineTreeNodeMgr> m_nodeMgr;
    bool m_silentExpansion = false;
    // The rows of the update being delivered changed in place: the view kept its selection and
    // its scroll position itself, so the saved ones are not applied again.
    bool m_rowsKeptInPlace = false;
    // The selection lost rows in that update.
    bool m_selectionLostRows = false;
    QList<ZKFileServerRequestPtr> m_pendingListUpdates;

    // ---- Selection across a reload ----
    bool findSelectionRows(const QList<QList<ZKFileDescPtr>> &paths, const ZKFileServerItemList &items, bool check,
                           const ZKListingNodeIndexPtr &nodes, QList<qint64> &rows, bool &exact) const;

    void headerClicked(int logicalIndex);

    QPointer<ListView> m_view;
    // The selected item on screen before a refresh, and how far below the top of the rows shown.
    struct ScreenAnchor {
        ZKFileDescPtr item;
        double top = 0;
    };
    std::optional<ScreenAnchor> m_pendingAnchor;
    // The selected items for the selected rows, kept until the next turn of the event loop: the
    // menus and commands of one event ask for them many times.
    mutable ZKCachedSelection<ZKFileServerItemList, QList<qint64>> m_cachedSelection;
    ListOutlineModel *m_model = nullptr;
    ZKListCellSet m_cells;
    ZKSortDescriptors m_outlineSortDescriptors;
    ListColumnsController m_columns{*this};
    ListAppearance m_appearance{*this};
    ListCellEditor m_cellEditor{*this};
    ListExpansionRecorder m_expansions{this, browserID()};
};
