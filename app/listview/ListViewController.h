#pragma once

#include "ZKListCellSet.h"
// The controller of the list style: a browser view controller over a ListView and its item model.
//
// It rebuilds the rows for each delivered listing, lists the children of a folder when the person
// expands it (the lazy outline tree), forwards the selection to the browser's model, sorts by the
// clicked column, prepares the cells of each row, and keeps the columns in step with the list
// options: the optional columns shown, their order and their widths (the layout string). The
// column work lives in ListViewControllerColumns.cpp. Main thread only.

#include "ListControllerParams.h"
#include "ZKBrowserViewController.h"
#include "ZKFileOutlineView.h"
#include "ZKFileTableCell.h"
#include "ZKLevelIndicatorCell.h"
#include "ZKTokenFieldCell.h"
#include "ZKFileRep.h"
#include "ZKListingNodeIndex.h"

#include <QSet>

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>

class ZKFileOutlineModel;
class ListView;
class QWidget;

class ListViewController : public ZKBrowserViewController,
                           public ZKFileOutlineViewDelegate,
                           public ListControllerParamsController {
    Q_OBJECT
public:
    explicit ListViewController(quint16 browserID, QObject *parent = nullptr);
    ~ListViewController() override;

    ListView *listView() const { return m_view; }
    ZKFileOutlineModel *outlineModel() const { return m_model; }
    ZKFileServerItemPtr itemAtRow(qint64 row) const;

    // ---- ZKBrowserViewController ----
    int viewOptionsStyle() const override { return ZKBrowserViewStyleList; }
    QWidget *containingView() const override;
    QWidget *responderView() const override;
    ZKFileServerItemList visibleItems() const override;
    qsizetype numVisibleItemsIgnoringGroups(bool ignoreGroups) const override;
    ZKFileDescList selectedDescs(bool resolveAliases) const override;
    ZKFileServerItemList selectedItems() const override;
    qsizetype numItemsSelected() const override;
    void deselectAll() override;
    void selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection) override;
    void scrollToSelection() override;
    void scrollTo(int target, bool select, bool extendSelection) override;
    void restoreViewVisibleRectWithRect(const QRect &rect) override;
    void syncUISortSettings(const ZKSortDescriptors &descriptors) override;
    QVariant saveSelectionState() const override;
    bool restoreSelectionState(const QVariant &state) override;
    void handleViewOptionsNotification(const ZKNotification *notification) override;

    // ---- Outline tree (ListViewControllerTree.cpp) ----
    // Expands the folder at the visible row; its children are listed when first needed. With
    // `expandChildren` its sub-folders follow as their listings arrive, within a budget.
    // `userEvent`: the person asked, so the expansion is remembered for the folder.
    void expandRow(qint64 row, bool expandChildren = false, bool userEvent = true);
    void collapseRow(qint64 row, bool userEvent = true);
    bool restoringExpandedNodes() const { return m_restoringExpandedNodes; }
    // Whether an expansion batch waits to be saved.
    bool expansionSavePending() const { return m_expansionSavePending; }
    // Recursive expansion stops this many levels down.
    static constexpr int kMaxExpandDepth = 20;
    // At most this many sub-folders are opened by one expand-with-children cascade step.
    static constexpr int kExpandChildrenBudget = 10;
    // Expansions and collapses are written together this long after the first of a batch (seconds).
    static constexpr double kExpansionSaveDelay = 0.5;

    // ---- Columns (ListViewControllerColumns.cpp) ----
    ListControllerParams *params();
    const ZKColumnSpec *columnSpecWithID(const QString &identifier) { return params()->columnSpecWithID(identifier); }
    void resetColumnsWithPrefs();
    bool resetColumn(const QString &identifier);
    void rearrangeAndResizeColumns();
    QString columnLayoutString() const;
    void updateColumnLayout();
    // The identifiers of the columns in their visual order.
    QStringList shownColumns() const;
    int columnWidth(const QString &identifier) const;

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
    QStringList shouldAddObjects(ZKTokenFieldCell *cell, const QStringList &tokens, int index);
    void setTagDraggedSource(ZKTokenFieldCell *cell) { m_tagDraggedSource = cell; }
    void updateTokens(ZKTokenFieldCell *cell, const QStringList &tokens);
    // Reads the known tags again (they change with the tag groups).
    void reloadAllTags() const;

    // ---- The list reloads once a day has passed (relative dates) ----
    void reloadOnDayChangeNotification();

    // ---- ListControllerParamsController ----
    std::shared_ptr<ZKListViewOptionsModel> listViewOptionsModel() const override;
    void switchToDirectoryViewOptions() override { ZKBrowserViewController::switchToDirectoryViewOptions(); }

    // ---- ZKFileOutlineViewDelegate ----
    ZKCell *dataCellForColumn(ZKFileOutlineView *view, int column, const QModelIndex &index) override;
    void willDisplayCell(ZKFileOutlineView *view, ZKCell *cell, int column, const QModelIndex &index) override;
    bool writeItems(ZKFileOutlineView *view, const QModelIndexList &indexes, QMimeData *data) override;
    void tableHelper_sendSelectionChangedNotification() override;
    ZKFileDescList tableHelper_selection(bool resolveAliases) override { return selectedDescs(resolveAliases); }
    void tableHelper_performDraggedOperation(quint64 operation) override;

protected:
    void reloadViewForRequest(const ZKFileServerRequestPtr &request, bool isRootRequest, bool rootIsNewLocation) override;

private:
    // ---- Outline tree ----
    using RepSet = QSet<ZKFileRep>;
    RepSet storedExpansions(const ZKFileDescPtr &folder) const;
    // Expands the rows under `parent` that the stored expansions name, and on down.
    void expandStoredNodes(const QModelIndex &parent, RepSet stored, QList<ZKFileDescPtr> aliases, int depth);
    void childrenArrived(const QModelIndex &folder);
    void runExpandChildrenCascade(const QModelIndex &folder, int counter);
    void recordExpansion(const QModelIndex &index, bool expanded);
    void viewExpansionChanged(const QModelIndex &index, bool expanded);
    void saveExpansionBatch();
    ZKFileDescPtr folderListing(const QModelIndex &index) const;

    bool m_restoringExpandedNodes = false;
    bool m_silentExpansion = false;
    QHash<const ZKFileServerItem *, int> m_cascade;   // folders waiting for children to expand
    QHash<QString, QList<ZKFileRep>> m_expandAdd, m_expandRemove;
    bool m_expansionSavePending = false;

    // ---- Selection across a reload ----
    bool findSelectionRows(const QList<QList<ZKFileDescPtr>> &paths, const ZKFileServerItemList &items, bool check,
                           const ZKListingNodeIndexPtr &nodes, QList<qint64> &rows, bool &exact) const;

    // ---- Editing ----
    QStringList m_tokens;
    mutable QStringList m_allTags;          // tag strings: name, optionally "\n" and the colour number
    mutable QStringList m_allTagsStrings;   // their names
    ZKTokenFieldCell *m_tagDraggedSource = nullptr;
    mutable bool m_allTagsValid = false;

    ZKFileServerItemList childrenForFolder(const ZKFileServerItemPtr &folder);
    void headerClicked(int logicalIndex);
    void headerMenuRequested(const QPoint &pos);
    void columnsChanged();
    int logicalColumnFor(const QString &identifier) const;

    QPointer<ListView> m_view;
    ZKFileOutlineModel *m_model = nullptr;
    std::unique_ptr<ListControllerParams> m_params;
    // The folders whose listing was asked for by an expansion, by the listing's request.
    struct Expansion {
        ZKFileServerRequestPtr request;
        std::weak_ptr<ZKFileServerItem> folder;
    };
    QList<Expansion> m_expandingFolders;
    bool m_applyingColumns = false;
    ZKListCellSet m_cells;
};
