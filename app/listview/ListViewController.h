#pragma once

#include "ZKListCellSet.h"
// The controller of the list style: a browser view controller over a ListView and its item model.
//
// It updates the rows for each delivered listing, lists the children of a folder when the person
// expands it (the lazy outline tree), forwards the selection to the browser's model, sorts by the
// clicked column, prepares the cells of each row, and keeps the columns in step with the list
// options: the optional columns shown, their order and their widths (the layout string). The
// column work lives in ListViewControllerColumns.cpp, the cells' answers (group headings, row
// heights, tool tips, edited ratings and tags, header clicks) in ListViewControllerCells.cpp and
// the options' look (grid, rows, colours, row height) in ListViewControllerOptions.cpp.
// Main thread only.

#include "ListControllerParams.h"
#include "ListOutlineModel.h"
#include "ZKBrowserViewController.h"
#include "ZKCachedSelection.h"
#include "ZKFileOutlineView.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKTokenFieldCell.h"
#include "ZKFileRep.h"
#include "ZKPerform.h"
#include "ZKListingNodeIndex.h"

#include <QSet>

#include <QHash>
#include "ZKBrowserViewMenus.h"

#include <QPersistentModelIndex>
#include <QPointer>
#include <optional>

class ListView;
class QWidget;
class ZKBrowserContextualMenu;
class ZKMenuCommandMgrDelegate;

class ListViewController : public ZKBrowserViewController,
                           public ZKFileOutlineViewDelegate,
                           public ZKOutlineTreeNodeMgrDelegateProtocol,
                           public ZKTokenFieldCellDelegate,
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

    // ---- Options and colours (ListViewControllerOptions.cpp) ----
    void handleViewOptionsNotification(const ZKNotification *notification) override;
    void handleDefaultColorOptionsChanged() override;
    // Row height: 2 points more than the larger of the bold font's line height and the icon size.
    void resetTableLineHeight();
    // The look the cells are prepared with, from the options in force.
    const ZKListCellSet::Look &cellLook() const { return m_look; }
    // The cells' look with the settings the rows were listed with.
    ZKListCellSet::Look displayLook() const;
    // How an item's name is drawn in the name column (the rename editor takes the same).
    ZKTextAttributes nameTextAttributes(const ZKFileServerItem &item) const;
    // The user-defaults keys whose changes come to handleViewOptionsNotification, named by the key;
    // a change of the application's palette comes as "effectiveAppearance".
    static const QStringList &observedDefaultsKeys();
    static inline const QString kEffectiveAppearance = QStringLiteral("effectiveAppearance");
    static inline const QString kQOUseSystemColors = QStringLiteral("QOUseSystemColors");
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
    bool expansionSavePending() const { return m_expansionSavePending; }
    // Recursive expansion stops this many levels down.
    static constexpr int kMaxExpandDepth = 20;
    // Expansions and collapses are written together this long after the first of a batch (seconds).
    static constexpr double kExpansionSaveDelay = 0.5;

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

    // ---- Columns (ListViewControllerColumns.cpp) ----
    ListControllerParams *params();
    const ZKColumnSpec *columnSpecWithID(const QString &identifier) { return params()->columnSpecWithID(identifier); }
    void resetColumnsWithPrefs();
    bool resetColumn(const QString &identifier);
    void rearrangeAndResizeColumns();
    QString columnLayoutString() const;
    void updateColumnLayout();
    // Gives a shown column another header title; nothing for a column that is not shown.
    void setColumnHeader(const QString &identifier, const QString &title);
    // The identifiers of the columns in their visual order.
    QStringList shownColumns() const;
    // A column's width as stored in the layout (the name column's without the room it is lent).
    int columnWidth(const QString &identifier) const;
    // The width the list needs to show its shown columns whole (the name column without the room
    // it was lent), with its frame and vertical scroll bar.
    int preferredWidth() const;
    // The width a column is added with: the catalogue's, or more where typical values of the
    // column (dates, sizes, kinds) need more in the list's font.
    int defaultColumnWidth(const ZKColumnSpec &spec) const;
    // When the columns leave part of the view empty, the name column takes that room (and gives
    // it back when the view shrinks or another column grows); the layout keeps its own width.
    void fitNameColumn();

    // ---- Cells, rows, header (ListViewControllerCells.cpp) ----
    // A group heading is this much taller than the list's rows.
    static constexpr double kGroupRowHeightFactor = 1.7;
    // Whether the listing is arranged into groups (no disclosure triangles then).
    bool isArrangedInGroups() const;
    // The outline's sort descriptors: the sort first, then the arrangement when there is one.
    const ZKSortDescriptors &outlineSortDescriptors() const { return m_outlineSortDescriptors; }
    // A click on the header of a column: that column's sort goes first, as a table view orders its
    // descriptors (a click on the column sorted first turns its order round).
    void headerClickedOnColumn(const QString &identifier);
    // The outline's descriptors were changed by a header click; `old` are those before it.
    void sortDescriptorsDidChange(const ZKSortDescriptors &old);

    // ---- Editing the rating and tags cells (ListViewControllerEditing.cpp) ----
    // Writes an edited value: "rating" and "tags" only; the row shows it at once, the file follows.
    void setObjectValue(const ZKFileServerItemPtr &item, const QString &columnIdentifier, const QVariant &value);
    // The tags of the item whose tags cell is being edited.
    void beginEditingTags(const ZKFileServerItemPtr &item);
    const QStringList &tokens() const { return m_tokens; }
    // The tag string for typed text: a tag being edited, a label, a known tag, else the text.
    QString representedObjectForEditingString(const QString &text) const;
    static QString displayStringForRepresentedObject(const QString &tag);
    // The names of the known tags that begin with the text, ignoring case, sorted.
    QStringList completionsForSubstring(const QString &substring) const;
    // The tokens to add as given (an empty answer: the cell's value is replaced after this event).
    QStringList shouldAddObjects(ZKTokenFieldCell *cell, const QStringList &tokens, int index) override;
    void setTagDraggedSource(ZKTokenFieldCell *cell) { m_tagDraggedSource = cell; }
    void updateTokens(ZKTokenFieldCell *cell, const QStringList &tokens);
    // Reads the known tags again (they change with the tag groups).
    void reloadAllTags() const;

    // ---- The list reloads once a day has passed (relative dates) ----
    void reloadOnDayChangeNotification();

    // ---- ListControllerParamsController ----
    std::shared_ptr<ZKListViewOptionsModel> listViewOptionsModel() const override;
    void switchToDirectoryViewOptions() override { ZKBrowserViewController::switchToDirectoryViewOptions(); }

    // ---- ZKTokenFieldCellDelegate (the tags cell being edited) ----
    QString representedObjectForEditingString(ZKTokenFieldCell *, const QString &text) override
    {
        return representedObjectForEditingString(text);
    }
    QStringList completionsForSubstring(ZKTokenFieldCell *, const QString &substring, int) override
    {
        return completionsForSubstring(substring);
    }
    bool writeRepresentedObjects(ZKTokenFieldCell *cell, const QStringList &) override
    {
        setTagDraggedSource(cell);
        return true;
    }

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
    void doSaveDirectoryViewStateAfterDelay();
    // Whether the pending batch records expansions in the folder or below it.
    bool batchTouchesFolder(const ZKFileDescPtr &folder) const;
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
    QHash<QString, QList<ZKFileRep>> m_expandAdd, m_expandRemove;
    bool m_expansionSavePending = false;
    ZKPerformHandle m_expansionSave;
    QList<ZKFileServerRequestPtr> m_pendingListUpdates;

    // ---- Selection across a reload ----
    bool findSelectionRows(const QList<QList<ZKFileDescPtr>> &paths, const ZKFileServerItemList &items, bool check,
                           const ZKListingNodeIndexPtr &nodes, QList<qint64> &rows, bool &exact) const;

    // ---- Editing ----
    QStringList m_tokens;
    mutable QStringList m_allTags;          // tag strings: name, optionally "\n" and the colour number
    mutable QStringList m_allTagsStrings;   // their names
    ZKTokenFieldCell *m_tagDraggedSource = nullptr;
    mutable bool m_allTagsValid = false;

    void headerClicked(int logicalIndex);
    void observeAppearance();
    void applyColors(const ZKNotification *notification);
    void setListColors(const QColor &background, const QColor &alternatingRow, const QColor &grid);
    void updateCellLook();
    void applyArrangement();
    void headerMenuRequested(const QPoint &pos);
    void columnsChanged();
    void columnResized(int logical, int oldSize, int newSize);
    // The view's width less that of every other shown column.
    int roomForColumn(int logical) const;
    int logicalColumnFor(const QString &identifier) const;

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
    std::unique_ptr<ListControllerParams> m_params;
    bool m_applyingColumns = false;
    int m_nameSpare = 0;        // room lent to the name column beyond its own width
    bool m_fittingName = false;
    ZKListCellSet m_cells;
    ZKListCellSet::Look m_look;
    ZKSortDescriptors m_outlineSortDescriptors;
};
