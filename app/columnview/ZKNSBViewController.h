#pragma once
// The controller of the column style: a browser view controller over a ZKNSBView, the node tree
// and a ZKNSBViewDataMgr, and its own implementation object (the selection and geometry answers
// are read from the columns). It prepares the cells, fits column widths (coalesced to the next
// turn; a column of 2000 rows or more keeps its width), keeps the widths the person sets per pane
// when autoresize is off, walks a requested path down the columns by node identity, and follows the
// active column with the displayed request. Main thread only.

#include "QOColumnViewController.h"
#include "ZKBrowserViewController.h"
#include "ZKBrowserViewMenus.h"
#include "ZKNSBNode.h"
#include "ZKNSBView.h"
#include "ZKNSBViewDataMgr.h"

#include <QPointer>
#include <QSet>
#include <optional>

class ZKColumnViewOptionsModel;
class QMenu;

class ZKNSBViewController : public ZKBrowserViewController,
                            public ZKBrowserViewControllerImplementationProtocol,
                            public ZKNSBNodeMgrDelegateProtocol,
                            public ZKNSBViewDataMgrDelegateProtocol,
                            public ZKNSBViewDelegate,
                            public ZKBrowserContextualMenuProtocol {
    Q_OBJECT
public:
    // A path walk waits this long, this many times, for a level still listing.
    static constexpr int kSetPathAttempts = 20;
    static constexpr int kSetPathInterval = 50;   // ms
    static constexpr int kDisplayedRequestDelay = 100;   // ms

    explicit ZKNSBViewController(quint16 browserID, QObject *parent = nullptr);
    ~ZKNSBViewController() override;

    ZKNSBView *nsbView() const { return m_view; }
    ZKNSBViewDataMgr *nsbDataMgr() const { return static_cast<ZKNSBViewDataMgr *>(dataMgr()); }
    ZKNSBNodeMgr *nodeMgr() const { return m_nodeMgr.get(); }
    const ZKNSBNodePtr &rootNode() const { return m_rootNode; }
    std::shared_ptr<ZKColumnViewOptionsModel> columnViewOptionsModel() const;
    // The user-defaults key of this pane's column widths (empty while autoresize is on).
    QString columnsAutosaveName() const;
    // The sort menu of the titles (a new one each time; the caller owns it).
    QMenu *sortingPopUpMenu();
    // The right-click menu of the columns (filled each time it opens).
    ZKBrowserContextualMenu *contextualMenu() const { return m_menus->contextualMenu(); }
    // ZKBrowserContextualMenuProtocol: the browser's model as query delegate, the columns as target.
    ZKMenuCommandMgrDelegate *contextualMenuHelper(ZKBrowserContextualMenu *menu, QWidget **outTarget) override;
    // The preview column for a selected file in the column: none while the column options hide
    // it or neither the preview nor the info module is installed. Made on first need with this
    // pane's browser identifier and its window's module host and options, then kept.
    QOColumnViewController *previewViewControllerForLeafItem(const ZKNSBNodePtr &leaf, int column);
    QOColumnViewController *previewController() const { return m_previewController.get(); }
    // Whether a path walk is under way.
    bool isSettingPath() const { return !m_pendingPath.isEmpty(); }

    // ---- ZKBrowserViewController ----
    int viewOptionsStyle() const override { return ZKBrowserViewStyleColumn; }
    ZKFileServerItemList visibleItems() const override;
    qsizetype numVisibleItemsIgnoringGroups(bool ignoreGroups) const override;
    // The active column's folder, its item count and its selected rows.
    ZKFileDescPtr currentContainingDirectory() const override;
    quint64 numberOfVisibleItemsForDisplay(quint64 *numSelected) const override;
    void restoreViewVisibleRectWithRect(const QRect &rect) override;
    void syncUISortSettings(const ZKSortDescriptors &) override;
    void handleViewOptionsNotification(const ZKNotification *notification) override;
    void handleDefaultColorOptionsChanged() override;
    void scrollTo(ZKScrollTarget target, bool select, bool extendSelection) override;

    // ---- ZKBrowserViewControllerImplementationProtocol ----
    QWidget *imp_containingView() const override;
    QWidget *imp_responderView() const override;
    QRect imp_rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const override;
    ZKFileDescList imp_selectedDescs(bool resolveAliases) const override;
    // The column's item list and selected row runs, read on the taker's thread.
    ZKSelectionHandOver imp_selectionHandOver() const override;
    ZKFileDescPtr imp_firstSelectedDesc(bool resolveAliases) const override;
    ZKFileServerItemList imp_selectedItems() const override;
    ZKFileServerItemPtr imp_firstSelectedItem() const override;
    ZKFileServerItemPtr imp_afterSelectionItem() const override;
    void imp_deselectAll() override;
    void imp_deselectAllInRoot() override;
    qsizetype imp_numItemsSelected() const override;
    void imp_selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection) override;
    void imp_scrollToSelection() override;
    QPixmap imp_imageForSelection(QRect *imageRect) const override;
    bool imp_renameSelection() override;
    bool imp_treatPackagesAsFolderOnDoubleClick() const override { return false; }
    ZKFileDescPtr imp_actionTargetDirectory() const override;
    ZKFileDescPtr imp_actionTargetInSelectedDirectory() const override;
    ZKFileServerRequestPtr imp_rootServerRequest() const override;
    ZKFileServerItemPtr imp_itemWithDesc(const ZKFileDescPtr &desc) const override;
    QRect imp_screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const override;

    // ---- ZKNSBNodeMgrDelegateProtocol ----
    ZKFileServerItemList nsbNodeMgr_listForNode(ZKNSBNodeMgr *mgr, const ZKNSBNode &node) override;
    QSet<quint64> nsbNodeMgr_nodesForColumns(ZKNSBNodeMgr *mgr) override;
    void nsbNodeMgr_reloadColumn(ZKNSBNodeMgr *mgr, int column) override;
    void nsbNodeMgr_reloadNodeIndexes(ZKNSBNodeMgr *mgr, const QList<qsizetype> &rows, int column) override;
    void nsbNodeMgr_updatedActiveNodes(ZKNSBNodeMgr *mgr, const ZKNSBNodeList &nodes) override;

    // ---- Typed names, Tab and Shift+Tab ----
    // They pick among the rows of the column that has the keyboard (where the last folder was
    // picked), not among those of the column that folder opened; without a focused column, the
    // active one.
    ZKFileServerItemList key_visibleItems() override;
    qsizetype key_numVisibleItems() override;
    void key_selectVisibleIndex(qsizetype index, bool extendSelection) override;
    ZKFileServerRequestPtr key_serverRequest() override;

    // ---- Data manager ----
    ZKSavedState dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                           bool rootIsNewLocation) override;
    void dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation,
                                  const ZKSavedState &savedState) override;
    void dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request) override;
    ZKFileServerRequestPtr dataMgr_rootRequest() override;
    bool dataMgr_selectColumnWithServerRequest(const ZKFileServerRequestPtr &request) override;
    ZKFileServerRequestPtr dataMgr_columnServerRequestForFiltering() override;

    // ---- ZKNSBViewDelegate ----
    ZKNSBNodePtr nsbView_rootItem() override { return m_rootNode; }
    void nsbView_willDisplayCell(ZKNSBViewCell &cell, const ZKNSBNode &node, qsizetype row, int column) override;
    std::shared_ptr<ZKStringImager> nsbView_textImageForNode(const ZKNSBNode &node) override;
    int nsbView_rowHeight() override;
    QString nsbView_titleOfColumn(int column) override;
    void nsbView_columnLoaded(int column, qsizetype numberOfRows) override;
    void nsbView_browserSelectionChanged() override;
    void nsbView_browserDoubleClick() override;
    void nsbView_didChangeLastColumn(int oldColumn, int newColumn) override;
    bool nsbView_keyDown(QKeyEvent *event) override { return keyDownEvent(event); }
    bool nsbView_sortAscending() override { return key_sortAscending(); }
    void nsbView_titleContextualMenu(const QPoint &globalPos) override;
    void nsbView_flipSortDirection() override;
    void nsbView_columnWidthChangedByUser(int column, int width) override;
    bool nsbView_shouldStretchWindowForUserColumnResize() override;
    ZKResponder *nsbView_commandHandler() override;
    void nsbView_renameItem(const ZKFileServerItemPtr &item, const QString &name) override;
    void nsbView_renameDidEnd() override { renameDidEnd(); }
    ZKDragOperation nsbView_validateDrop(const ZKDragInfoPtr &info, qsizetype row, int column) override;
    bool nsbView_validateSpringLoad(const ZKDragInfoPtr &info, qsizetype row, int column) override;
    ZKDropResult nsbView_acceptDrop(const ZKDragInfoPtr &info, qsizetype row, int column) override;
    void nsbView_dragStarted() override;
    void nsbView_dragEnded(Qt::DropAction action) override;
    QWidget *nsbView_previewWidgetForLeaf(const ZKNSBNodePtr &leaf, int column) override;
    bool dataMgr_shouldUpdate() override { return !m_view || !m_view->isRenaming(); }

    // Queues the column for a width fit on the next turn (only with autoresize on).
    void resizeColumnToFit(int column);
    bool widthFitPending() const { return m_resizeAfterDelay.has_value(); }

private:
    void resizeColumnToFitAfterDelay();
    void synchronizeAutoresizeColumnsState();
    void synchronizeColumnHeadersState();
    void updateDisplayedServerRequestAfterDelay();
    // One step of a path walk: selects each level found, in turn; stops at a level still listing.
    bool advancePendingPath();
    void pendingPathRetry();
    ZKFileServerRequestPtr activeRequest() const;
    // The column typed names go to, and its parent node (-1 and null without columns).
    int keyColumn(ZKNSBNodePtr *parent) const;
    bool treatPackagesAsFolders() const;

    QPointer<QWidget> m_container;
    QPointer<ZKNSBView> m_view;
    std::unique_ptr<ZKBrowserViewMenus> m_menus;
    std::unique_ptr<ZKNSBNodeMgr> m_nodeMgr;
    ZKNSBNodePtr m_rootNode;
    std::optional<QSet<int>> m_resizeAfterDelay;
    bool m_sentUpdateDisplayedServerRequest = false;
    int m_cellIconHeight = 0;
    ZKFileDescList m_pendingPath;
    int m_setPathCounter = 0;
    bool m_pathRetryPending = false;
    // The request shown when a drag from the columns began, until it ends.
    ZKFileServerRequestPtr m_serverRequestBeforeDrag;
    std::unique_ptr<QOColumnViewController> m_previewController;
};
