/*
 * Runs a column browser: it turns the data manager's listings into a tree of nodes, feeds those to
 * the column view and answers the view's questions about cells, widths, drops and selection. A
 * finished listing enters through dataMgr_didUpdateRequest(), which hands it to the node manager;
 * the node manager calls back when a column or single rows must be reloaded, and a column reload
 * also moves a pending walk to a deeper folder onward. Going the other way, the nodes reported as
 * active are turned into the data manager's active requests. Commands work on the view's active
 * column, while the key_ methods prefer the focused one. Width fits, the displayed request and the
 * path retries run from single-shot timers, each guarded so that one at a time is waiting.
 */
#include "ZKNSBViewController.h"

#include "QOPluginHost.h"
#include "ZKResponder.h"

#include "Browser.h"
#include "BrowserActions.h"
#include "ZKBrowserEventHub.h"
#include "ListControllerParams.h"
#include "ZKColumnViewOptionsModel.h"
#include "ZKFileDesc.h"
#include "ZKFileMetadata.h"
#include "ZKDragDropUtils.h"
#include "ZKIconImager.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKStringImager.h"
#include "ZKUserDefaults.h"

#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {
// Used when there are no column view options or their icon size is not positive.
constexpr int kDefaultIconSize = 16;
// A change of one of these defaults is handled like a change of the view options, with a reload of
// all columns.
const QString kObservedKeys[] = {QStringLiteral("QOUseSystemColors"), QStringLiteral("QOLabelsDisplayMode"),
                                 QStringLiteral("QOLabelColors")};

// False when either side is null, so two missing requests do not count as the same place.
bool isLocationEqual(const ZKFileServerRequestPtr &a, const ZKFileServerRequestPtr &b)
{
    return a && b && a->isLocationEqual(b);
}
} // namespace

// The order matters: the menus need the view, and the two synchronize calls at the end do nothing
// useful until m_view exists.
ZKNSBViewController::ZKNSBViewController(quint16 browserID, QObject *parent) : ZKBrowserViewController(browserID, parent)
{
    setImplemenation(this);
    m_nodeMgr = ZKNSBNodeMgr::nodeMgr(this);
    m_container = new QWidget;
    auto *layout = new QVBoxLayout(m_container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The container is the view's parent, so deleting the container in the destructor deletes the
    // view as well.
    m_view = new ZKNSBView(this, m_container);
    layout->addWidget(m_view);
    // The right-click menu, and the action menu's items for this browser.
    m_menus = std::make_unique<ZKBrowserViewMenus>(this, this, m_view);
    m_view->setMenu(m_menus->qmenu());
    setDataMgr(ZKNSBViewDataMgr::dataMgr(this));
    initWithPreferences();
    synchronizeAutoresizeColumnsState();
    synchronizeColumnHeadersState();
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (const QString &key : kObservedKeys) {
        // The new value is ignored because the handler reads the settings afresh. The notification
        // lives on the stack, so its pointer is valid only during the call.
        defaults.observeKey(this, key, [this, key](const QVariant &) {
            const ZKNotification n{key, this, {}};
            handleViewOptionsNotification(&n);
        });
    }
}

// The data manager, the view and the node manager each lose their delegate pointer before the
// widgets go, so that none of them calls back into a controller that is being taken apart.
ZKNSBViewController::~ZKNSBViewController()
{
    if (dataMgr())
        dataMgr()->clearDelegate();
    m_menus.reset();
    // The preview widget belongs to the preview controller, so the view lets go of it before that
    // controller is destroyed.
    if (m_view)
        m_view->setPreviewWidget(nullptr);
    m_previewController.reset();
    if (m_view)
        m_view->clearDelegate();
    m_nodeMgr->clearDelegate();
    m_nodeMgr.reset();
    m_rootNode.reset();
    // If a parent widget has already deleted the container, data() gives null and the delete does
    // nothing.
    delete m_container.data();
}

// Null when there is no options model or it is of another kind; callers must test for that and
// choose their own default.
std::shared_ptr<ZKColumnViewOptionsModel> ZKNSBViewController::columnViewOptionsModel() const
{
    return std::dynamic_pointer_cast<ZKColumnViewOptionsModel>(viewOptionsModel());
}

// ---- Views and options ----

ZKMenuCommandMgrDelegate *ZKNSBViewController::contextualMenuHelper(ZKBrowserContextualMenu *, QWidget **outTarget)
{
    return m_menus->helper(outTarget);
}

QWidget *ZKNSBViewController::imp_containingView() const { return m_container; }
QWidget *ZKNSBViewController::imp_responderView() const { return m_view; }

ZKResponder *ZKNSBViewController::nsbView_commandHandler() { return browserActions(); }

void ZKNSBViewController::nsbView_renameItem(const ZKFileServerItemPtr &item, const QString &name)
{
    browserModel()->renameItem(item, name);
}

// Only the first selected node is renamed, however many are selected. The row is scrolled into
// view first so that the editor opens where it can be seen. False means that nothing was selected.
bool ZKNSBViewController::imp_renameSelection()
{
    const ZKNSBNodeList nodes = m_view ? m_view->selectedNodes() : ZKNSBNodeList();
    if (nodes.isEmpty())
        return false;
    m_view->scrollRowToVisible(nodes.first()->rowIndex(), nodes.first()->columnIndex());
    m_view->renameNode(nodes.first(), false);
    return true;
}

// An empty name means that widths are not stored, because the columns size themselves. Otherwise
// each browser has its own key: browser 2 gets "ZKNSBViewController-autosaveName:2".
QString ZKNSBViewController::columnsAutosaveName() const
{
    const auto options = columnViewOptionsModel();
    if (options && options->autoresizeColumns())
        return {};
    return QStringLiteral("%1-autosaveName:%2").arg(QStringLiteral("ZKNSBViewController")).arg(browserID());
}

void ZKNSBViewController::synchronizeAutoresizeColumnsState()
{
    if (!m_view)
        return;
    const QString name = columnsAutosaveName();
    if (name.isEmpty()) {
        // These calls only queue the fits, which run from the event loop after the saved widths
        // have been cleared below.
        for (int c = 0; c < m_view->numberOfColumns(); ++c)
            resizeColumnToFit(c);
        m_view->setSavedColumnWidths({});
        return;
    }
    // With no stored value the list stays empty, which hands the view the same thing as clearing
    // its saved widths.
    QList<int> widths;
    for (const QVariant &w : ZKUserDefaults::standardUserDefaults().objectForKey(name).toList())
        widths << w.toInt();
    m_view->setSavedColumnWidths(widths);
}

// Without an options model the headers are shown.
void ZKNSBViewController::synchronizeColumnHeadersState()
{
    const auto options = columnViewOptionsModel();
    if (m_view)
        m_view->setTitled(!options || options->showColumnHeaders());
}

// The column and width passed in are not used: the complete list of widths is written each time.
// Nothing is written while the columns size themselves.
void ZKNSBViewController::nsbView_columnWidthChangedByUser(int, int)
{
    const QString name = columnsAutosaveName();
    if (name.isEmpty() || !m_view)
        return;
    QVariantList widths;
    for (int w : m_view->savedColumnWidths())
        widths << w;
    ZKUserDefaults::standardUserDefaults().setObject(name, widths);
}

bool ZKNSBViewController::nsbView_shouldStretchWindowForUserColumnResize()
{
    // The right pane grows to the right; the left pane only when it is alone in its window.
    if (browserID() == 2)
        return true;
    // The left pane counts as alone when browser 2 does not exist, has no containing view or has a
    // hidden one. A missing window delegate gives the same answer.
    const ZKCBMWindowDelegate *windowDelegate = m_view ? ZKCBMWindowDelegate::forWindow(m_view->window()) : nullptr;
    const Browser *right = windowDelegate ? windowDelegate->CBM_browserWithID(2) : nullptr;
    return !right || !right->containingView() || !right->containingView()->isVisible();
}

void ZKNSBViewController::handleViewOptionsNotification(const ZKNotification *notification)
{
    ZKBrowserViewController::handleViewOptionsNotification(notification);
    // Zero makes nsbView_rowHeight() read the icon size again. This has to happen before the
    // reload below, or the rows would be laid out with the old size.
    m_cellIconHeight = 0;
    if (!m_view)
        return;
    synchronizeAutoresizeColumnsState();
    synchronizeColumnHeadersState();
    m_view->reloadAllColumns();
    // "showPreviewColumn" may have changed.
    m_view->updatePreviewColumn();
}

// ---- The preview column ----

QOColumnViewController *ZKNSBViewController::previewViewControllerForLeafItem(const ZKNSBNodePtr &leaf, int column)
{
    // A null result means that the leaf gets no preview column. The controller is made on first
    // use and then kept for later leaves.
    const auto options = columnViewOptionsModel();
    if (!leaf || !options || !options->showPreviewColumn())
        return nullptr;
    if (!m_previewController) {
        // Without the modules there is nothing to show: no empty column.
        const QOPluginLoader &loader = QOPluginLoader::sharedLoader();
        if (!loader.hasModule(kQOPeekpaneBundleIdentifier) && !loader.hasModule(kQOFactsheetBundleIdentifier))
            return nullptr;
        // Without a window document both casts give null, and the preview controller is made
        // without a host and without options.
        ZKResponder *document = m_view ? ZKResponderChain::windowDocument(m_view->window()) : nullptr;
        const auto *hostDelegate = dynamic_cast<QOPluginHostDelegate *>(document);
        const auto *optionsDelegate = dynamic_cast<ZKBrowserOptionsDelegate *>(document);
        m_previewController = std::make_unique<QOColumnViewController>(
            browserID(), hostDelegate ? hostDelegate->pluginHost() : nullptr,
            optionsDelegate ? optionsDelegate->browserOptions() : nullptr);
        // A controller that ended up with no modules is dropped rather than kept, so the next leaf
        // tries again from the start.
        if (!m_previewController->hasModules()) {
            m_previewController.reset();
            return nullptr;
        }
    }
    // The preview stands to the right of the leaf's own column: a leaf in column 2 has its preview
    // fitted as column 3. Nothing is queued unless the columns size themselves.
    resizeColumnToFit(column + 1);
    return m_previewController.get();
}

QWidget *ZKNSBViewController::nsbView_previewWidgetForLeaf(const ZKNSBNodePtr &leaf, int column)
{
    QOColumnViewController *preview = previewViewControllerForLeafItem(leaf, column);
    return preview ? preview->view() : nullptr;
}

void ZKNSBViewController::handleDefaultColorOptionsChanged()
{
    ZKBrowserViewController::handleDefaultColorOptionsChanged();
    if (m_view)
        m_view->reloadAllColumns();
}

void ZKNSBViewController::syncUISortSettings(const ZKSortDescriptors &)
{
    if (m_view)
        m_view->refreshTitleView();
}

// Only the horizontal position is restored; the rectangle's top and size are not used.
void ZKNSBViewController::restoreViewVisibleRectWithRect(const QRect &rect)
{
    if (m_view)
        m_view->horizontalScrollBar()->setValue(rect.left());
}

// ---- Cells ----

int ZKNSBViewController::nsbView_rowHeight()
{
    // Zero stands for "not worked out yet". The size is held between 16 and 32, so an option of 48
    // gives 32 and one of 12 gives 16.
    if (m_cellIconHeight == 0) {
        const auto options = columnViewOptionsModel();
        const int size = options && options->iconSize() > 0 ? int(options->iconSize()) : kDefaultIconSize;
        m_cellIconHeight = std::clamp(size, 16, 32);
    }
    const int text = m_view ? m_view->fontMetrics().height() : 16;
    // The taller of icon and text decides, plus 4 points of room: an icon of 16 with text of 19
    // gives 23, an icon of 32 with the same text gives 36.
    return std::max(m_cellIconHeight, text) + 4;
}

// A group heading shows the attribute the list is grouped by, in bold; other rows show the name. A
// node without an item has no text image.
std::shared_ptr<ZKStringImager> ZKNSBViewController::nsbView_textImageForNode(const ZKNSBNode &node)
{
    const ZKFileServerItemPtr &item = node.item();
    if (!item)
        return nullptr;
    // Held in a local for the whole method because attributesForID() gets only the raw pointer.
    const auto settings = dataMgr() ? dataMgr()->serverSettings() : nullptr;
    const ZKAttributeID id = node.isGroupRow() ? item->groupAttributeID() : ZKAttributeName;
    ZKTextAttributes attributes = item->attributesForID(id, ZKTextAlignmentLeft, settings.get());
    if (node.isGroupRow())
        attributes.font.setBold(true);
    return item->textImageForAttributeID(id, QColor(), {}, false, false, true, 1, ZKTextAlignmentLeft, true, attributes);
}

void ZKNSBViewController::nsbView_willDisplayCell(ZKNSBViewCell &cell, const ZKNSBNode &node, qsizetype row, int)
{
    const ZKFileServerItemPtr &item = node.item();
    if (!item)
        return;
    nsbView_rowHeight();
    // This call also fills m_cellIconHeight, which is zero after an options change and is read
    // below for the icon.
    cell.textHeight = nsbView_rowHeight();
    cell.textImage = nsbView_textImageForNode(node);
    if (node.isGroupRow()) {
        // The group flags are set here but not cleared, so the cell has to arrive with its default
        // values.
        cell.groupCell = true;
        cell.firstGroupCell = row == 0;
        cell.iconHeight = 0;
    } else {
        cell.iconHeight = m_cellIconHeight;
        // Labels come from the item's tags, read off the main thread, never from the file here.
        cell.labels = QOTags::labelsInTags(item->valueForAttributeID(ZKAttributeTags).toStringList());
        cell.iconImager = ZKIconImager::iconImager(item, m_cellIconHeight);
    }
    // While the node is being renamed its name is not drawn, since the editor shows it instead.
    cell.disableTextDrawing = node.beingRenamed();
}

QString ZKNSBViewController::nsbView_titleOfColumn(int column)
{
    // Row -1 stands for the folder whose children fill the column, so the title is that folder's
    // name.
    const ZKNSBNodePtr parent = m_view ? m_view->nodeAtRow(-1, column) : nullptr;
    return parent ? parent->displayName() : QString();
}

// ---- Width fits ----

void ZKNSBViewController::nsbView_columnLoaded(int column, qsizetype numberOfRows)
{
    // Empty columns are not fitted, nor are those with kMaxRowsToFit rows or more, which keeps the
    // cost of measuring names bounded.
    if (numberOfRows > 0 && numberOfRows < ZKNSBView::kMaxRowsToFit)
        resizeColumnToFit(column);
}

// Gathers requests so that a burst costs one pass: calls for columns 0, 1, 1 and 2 before the
// event loop runs start one timer and leave the set {0, 1, 2}. Does nothing unless the columns
// size themselves.
void ZKNSBViewController::resizeColumnToFit(int column)
{
    const auto options = columnViewOptionsModel();
    if (!options || !options->autoresizeColumns())
        return;
    if (!m_resizeAfterDelay) {
        m_resizeAfterDelay.emplace();
        QTimer::singleShot(0, this, [this] { resizeColumnToFitAfterDelay(); });
    }
    m_resizeAfterDelay->insert(column);
}

void ZKNSBViewController::resizeColumnToFitAfterDelay()
{
    if (!m_resizeAfterDelay)
        return;
    const QSet<int> columns = *m_resizeAfterDelay;
    // The set is copied and cleared before any column is sized, so a fit requested during the loop
    // starts a new timer instead of changing the set being walked.
    m_resizeAfterDelay.reset();
    if (m_view)
        for (int column : columns)
            m_view->sizeColumnToFit(column);
}

// ---- Titles and sort menu ----

QMenu *ZKNSBViewController::sortingPopUpMenu()
{
    // The view owns the menu as its parent, so a caller that wants it gone sooner has to arrange
    // that, as nsbView_titleContextualMenu() does.
    auto *menu = new QMenu(m_view);
    QFont font = menu->font();
    font.setPointSizeF(12);
    menu->setFont(font);
    ListControllerParams::appendSortItems(menu, m_view);
    return menu;
}

void ZKNSBViewController::nsbView_titleContextualMenu(const QPoint &globalPos)
{
    QMenu *menu = sortingPopUpMenu();
    // popup() returns while the menu is still open, so it cannot be deleted here; closing it does
    // that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

void ZKNSBViewController::nsbView_flipSortDirection()
{
    // The change of direction goes through the responder chain, starting at the view, and the
    // title is refreshed whether or not anyone handled it.
    ZKResponderChain::tryToPerform(QStringLiteral("sortAscendingAction:"), nullptr, m_view);
    if (m_view)
        m_view->refreshTitleView();
}

// ---- Selection and events of the view ----

void ZKNSBViewController::nsbView_browserSelectionChanged()
{
    browserModel()->selectionChanged();
}

void ZKNSBViewController::nsbView_browserDoubleClick()
{
    browserModel()->sendDoubleClick();
}

// The first change starts the timer and further ones are ignored until it fires; the delay is not
// restarted. The request is looked up only then, so quick moves through several columns report
// just the place reached at that moment.
void ZKNSBViewController::nsbView_didChangeLastColumn(int, int)
{
    if (m_sentUpdateDisplayedServerRequest)
        return;
    m_sentUpdateDisplayedServerRequest = true;
    QTimer::singleShot(kDisplayedRequestDelay, this, [this] { updateDisplayedServerRequestAfterDelay(); });
}

void ZKNSBViewController::updateDisplayedServerRequestAfterDelay()
{
    // Cleared before the work, so that a column change caused by it can start a new timer.
    m_sentUpdateDisplayedServerRequest = false;
    if (const ZKFileServerRequestPtr request = activeRequest(); request && dataMgr())
        dataMgr()->setDisplayedServerRequest(request);
    if (m_view)
        m_view->refreshTitleView();
}

// The request of the folder whose children the active column lists; null without a view or a
// parent node.
ZKFileServerRequestPtr ZKNSBViewController::activeRequest() const
{
    ZKNSBNodePtr parent;
    if (m_view)
        m_view->activeColumn(&parent);
    return parent ? parent->serverRequest() : nullptr;
}

// Picks the column that typing acts on: the focused one, or the active one when the focus is in
// none. The parent pointer must not be null, and it is set to null when there is no view, with -1
// as the result.
int ZKNSBViewController::keyColumn(ZKNSBNodePtr *parent) const
{
    if (!m_view) {
        *parent = nullptr;
        return -1;
    }
    const int focused = m_view->focusedColumn();
    if (focused < 0)
        return m_view->activeColumn(parent);
    *parent = m_view->parentForItemsInColumn(focused);
    return focused;
}

ZKFileServerItemList ZKNSBViewController::key_visibleItems()
{
    ZKNSBNodePtr parent;
    keyColumn(&parent);
    return parent ? parent->childrenAsItems() : ZKFileServerItemList();
}

// Group headings are counted here, so that the number agrees with the indexes into
// key_visibleItems(), which holds them too.
qsizetype ZKNSBViewController::key_numVisibleItems()
{
    ZKNSBNodePtr parent;
    keyColumn(&parent);
    return parent ? parent->numberOfChildrenIgnoringGroups(false) : 0;
}

void ZKNSBViewController::key_selectVisibleIndex(qsizetype index, bool extendSelection)
{
    ZKNSBNodePtr parent;
    const int column = keyColumn(&parent);
    const ZKFileServerItemList items = parent ? parent->childrenAsItems() : ZKFileServerItemList();
    // Getting past this test also proves that m_view exists: without a view keyColumn() yields no
    // parent and the list is empty.
    if (index < 0 || index >= items.size())
        return;
    // A group heading is never selected: the item below it is.
    if (items[index]->isGroupHeader())
        ++index;
    // List indexes serve directly as row numbers. For example, index 3 on a heading selects row 4.
    m_view->selectRowsInColumn({index}, column, extendSelection);
    selectionSetOnKeyMatch(true);
}

ZKFileServerRequestPtr ZKNSBViewController::key_serverRequest()
{
    ZKNSBNodePtr parent;
    keyColumn(&parent);
    return parent ? parent->serverRequest() : nullptr;
}

// ---- Drags and drops ----

bool ZKNSBViewController::treatPackagesAsFolders() const
{
    const auto settings = dataMgr() ? dataMgr()->serverSettings() : nullptr;
    return settings && settings->treatPackagesAsFolders();
}

ZKDragOperation ZKNSBViewController::nsbView_validateDrop(const ZKDragInfoPtr &info, qsizetype row, int column)
{
    if (!m_view || column < 0 || !info)
        return ZKDragOperationNone;
    // On a row its item is the target; between rows the column's folder, whatever its kind.
    const ZKNSBNodePtr node = m_view->nodeAtRow(row, column);
    const ZKFileDescPtr target = !node ? nullptr : row >= 0 ? node->desc() : node->resolvedDesc();
    if (!target)
        return ZKDragOperationNone;
    // Between rows the target is the folder already open in the column, so a package there takes
    // the drop like a folder. On a row the user's setting decides.
    return browserModel()->dropHandler()->validateDrop(info, target, row >= 0 ? treatPackagesAsFolders() : true);
}

// Only a row whose item can open springs: group headings, leaves and the space between rows do
// not.
bool ZKNSBViewController::nsbView_validateSpringLoad(const ZKDragInfoPtr &info, qsizetype row, int column)
{
    const ZKNSBNodePtr node = m_view && row >= 0 ? m_view->nodeAtRow(row, column) : nullptr;
    return node && !node->isGroupRow() && !node->leaf() && node->desc()
           && browserModel()->validateSpringLoad(info, node->desc());
}

ZKDropResult ZKNSBViewController::nsbView_acceptDrop(const ZKDragInfoPtr &info, qsizetype row, int column)
{
    if (!m_view || column < 0 || !info)
        return {};
    const ZKNSBNodePtr node = m_view->nodeAtRow(row, column);
    const ZKFileDescPtr target = node ? node->resolvedDesc() : nullptr;
    if (!target)
        return {};
    // The package flag is chosen as in nsbView_validateDrop(), so that both steps treat a package
    // alike.
    return browserModel()->dropHandler()->acceptDrop(info, target, m_view->window(),
                                                     row >= 0 ? treatPackagesAsFolders() : true);
}

// Kept so that nsbView_dragEnded() can tell whether the drag led the browser elsewhere.
void ZKNSBViewController::nsbView_dragStarted() { m_serverRequestBeforeDrag = serverRequest(); }

void ZKNSBViewController::nsbView_dragEnded(Qt::DropAction action)
{
    // Taken out of the member first, so that none of the early returns below leaves an old request
    // behind for the next drag.
    const ZKFileServerRequestPtr before = std::move(m_serverRequestBeforeDrag);
    m_serverRequestBeforeDrag.reset();
    browserModel()->draggedOperation(ZKDragDropUtils::operationForDropAction(action));
    // A folder sprang open under the drag: the columns go back where the drag began, as any
    // request for this browser of the window would take them.
    if (!before || before->isNull() || !before->directory() || serverRequest() == before
        || !ZKUserDefaults::standardUserDefaults().boolForKey(kRestoreLocationAfterDrag))
        return;
    // Reached only if the location changed during the drag, the old one still has a directory and
    // the default asks for it. The browser ID directs the reveal to this pane.
    ZKRevealer::revealItem(before->directory(),
                           ZKRevealParameters::params(true, {{QStringLiteral("browserID"), browserID()}}),
                           m_view ? m_view->window() : nullptr);
}

// ---- Node tree ----

ZKFileServerItemList ZKNSBViewController::nsbNodeMgr_listForNode(ZKNSBNodeMgr *, const ZKNSBNode &node)
{
    const ZKFileServerRequestPtr request = node.serverRequest();
    return request && dataMgr() ? dataMgr()->listForRequest(request) : ZKFileServerItemList();
}

// The set holds the root and the parent node of each open column. The root is added on its own so
// that it is included even when the view is missing or has no columns.
QSet<quint64> ZKNSBViewController::nsbNodeMgr_nodesForColumns(ZKNSBNodeMgr *)
{
    QSet<quint64> ids;
    if (m_rootNode)
        ids.insert(m_rootNode->uniqueID());
    if (m_view)
        for (int c = 0; c < m_view->numberOfColumns(); ++c)
            if (const ZKNSBNodePtr parent = m_view->parentForItemsInColumn(c))
                ids.insert(parent->uniqueID());
    return ids;
}

void ZKNSBViewController::nsbNodeMgr_reloadColumn(ZKNSBNodeMgr *, int column)
{
    if (!m_view)
        return;
    // The reload comes first because the pending walk looks for its next folder among the rows of
    // the columns.
    m_view->reloadColumn(column);
    if (!m_pendingPath.isEmpty())
        advancePendingPath();
}

void ZKNSBViewController::nsbNodeMgr_reloadNodeIndexes(ZKNSBNodeMgr *, const QList<qsizetype> &rows, int column)
{
    if (m_view)
        m_view->reloadRows(rows, column);
}

void ZKNSBViewController::nsbNodeMgr_updatedActiveNodes(ZKNSBNodeMgr *, const ZKNSBNodeList &nodes)
{
    QList<ZKFileServerRequestPtr> requests;
    // Nodes without a request are left out, so the list can be shorter than the one passed in.
    for (const ZKNSBNodePtr &node : nodes)
        if (const ZKFileServerRequestPtr r = node->serverRequest())
            requests << r;
    if (nsbDataMgr())
        nsbDataMgr()->updateActiveServerRequests(requests);
}

// ---- Data manager ----

ZKSavedState ZKNSBViewController::dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &, bool, bool)
{
    // No state is carried across an update; dataMgr_didUpdateRequest() ignores the argument
    // accordingly.
    return {};
}

void ZKNSBViewController::dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                                   bool rootIsNewLocation, const ZKSavedState &)
{
    flushPendingViewOptionsModel();
    if (isRootRequest && rootIsNewLocation) {
        // A pending walk was laid out from the old root and its levels mean nothing under the new
        // one.
        m_pendingPath.clear();
        m_rootNode = m_nodeMgr->nodeWithRequest(request);
        if (m_view)
            m_view->loadColumnZero();
    }
    // For a new location this must come after the root node is made, so that the list has a node
    // to go to, and before the selection below, which needs the items in the tree.
    m_nodeMgr->setList(dataMgr()->listForRequest(request), request);
    if (const ZKSelectionSpecPtr spec = request ? request->selectionSpec() : nullptr) {
        const ZKFileDescList descs = spec->selection();
        // An optional choice of one folder is not applied: the columns already show the way to it.
        const bool skip = spec->isOptional() && descs.size() == 1 && descs.first() && !descs.first()->isFile()
                          && !descs.first()->isPackage();
        // Cleared even when the selection is skipped, so that a later update of the same request
        // does not apply it again and override what the user has chosen since.
        request->setSelectionSpec(nullptr);
        if (!descs.isEmpty() && !skip)
            browserModel()->selectDescs(descs, false, true);
    }
    browserModel()->listingDidUpdate();
    sendDelayedNumItemsChangedNotification();
    sendDelayedSortOrderChangedNotification();
}

void ZKNSBViewController::dataMgr_itemsNeedRefresh(const ZKFileServerItemList &items, const ZKFileServerRequestPtr &request)
{
    m_nodeMgr->reloadNodesWithItems(items, request);
}

ZKFileServerRequestPtr ZKNSBViewController::dataMgr_rootRequest()
{
    return m_rootNode ? m_rootNode->serverRequest() : nullptr;
}

// Filtering acts on the folder of the active column, not on the root.
ZKFileServerRequestPtr ZKNSBViewController::dataMgr_columnServerRequestForFiltering() { return activeRequest(); }

// Tries three ways in turn: a column already open on the folder, a row of the last column, then a
// walk down from the root. True means that the folder is shown or a walk to it has begun; false
// means that these columns cannot lead there.
bool ZKNSBViewController::dataMgr_selectColumnWithServerRequest(const ZKFileServerRequestPtr &request)
{
    if (!m_view || !m_rootNode || m_view->numberOfColumns() == 0 || !request || !request->directory())
        return false;
    // An open column of that folder becomes the last one.
    for (int c = m_view->lastColumn(); c >= 0; --c) {
        // The search runs from the last column leftwards, so the rightmost match wins.
        const ZKNSBNodePtr parent = m_view->parentForItemsInColumn(c);
        if (parent && isLocationEqual(parent->serverRequest(), request)) {
            // A walk still under way would otherwise select rows again and move the columns away
            // from the one chosen here.
            m_pendingPath.clear();
            m_view->activateColumn(c);
            m_view->scrollColumnToVisible(c);
            return true;
        }
    }
    const auto options = columnViewOptionsModel();
    const bool showInvisibles = options && options->showInvisibles();
    const auto settings = dataMgr()->serverSettings();
    const bool packagesAsFolders = settings && settings->treatPackagesAsFolders();
    // The same test is used for the wanted folder and for each folder on the way, so one invisible
    // folder or unopened package in the middle makes the whole walk fail before it starts.
    const auto passes = [&](const ZKFileDescPtr &d) {
        return d && d->isValid() && (!d->isPackage() || packagesAsFolders) && (!d->isInvisible() || showInvisibles);
    };
    const ZKFileDescPtr wanted = request->directory();
    if (!passes(wanted))
        return false;
    // A folder of the last column opens as the next column.
    const int last = m_view->lastColumn();
    const ZKNSBNodePtr lastParent = m_view->parentForItemsInColumn(last);
    const ZKFileDescPtr parentOfWanted = wanted->parentDesc();
    if (lastParent && !lastParent->leaf() && parentOfWanted && lastParent->desc()
        && lastParent->desc()->isEqualToDesc(parentOfWanted)) {
        // The row is found by file identity rather than by name. A negative result may only mean
        // that the column is still listing, and the walk below then takes over.
        const qsizetype r = lastParent->children().rowWithNodeID(wanted->nodeID());
        if (r >= 0) {
            m_pendingPath.clear();
            m_view->selectRow(r, last);
            m_view->scrollRowToVisible(r, last);
            // Selecting the row is what opens the next column. If the last column is still the
            // same, the folder did not open and the caller is told so.
            if (m_view->lastColumn() != last) {
                m_view->scrollColumnToVisible(m_view->lastColumn());
                return true;
            }
            return false;
        }
    }
    // A folder deeper below the root: walked down level by level, each level found by identity.
    const ZKFileDescPtr root = m_rootNode->desc();
    if (!root)
        return false;
    const QByteArray rootPath = root->nativePath();
    const QByteArray wantedPath = wanted->nativePath();
    const bool rootIsTop = rootPath == "/";
    // The slash after the root keeps siblings out: root "/a/b" accepts "/a/b/c" but not "/a/bc".
    // The root "/" is tested apart, because adding a slash to it would match no normal path.
    if (rootPath.isEmpty() || !(rootIsTop || wantedPath.startsWith(rootPath + '/')) || wantedPath == rootPath)
        return false;
    ZKFileDescList path;
    // For root "/a/b" and wanted "/a/b/c/d" this leaves "c/d", and the loop builds "/a/b/c" and
    // then "/a/b/c/d". For root "/" the prefix starts empty, so that the first step is "/c" and
    // not "//c".
    const QList<QByteArray> components = wantedPath.mid(rootIsTop ? 1 : rootPath.size() + 1).split('/');
    QByteArray reached = rootIsTop ? QByteArray() : rootPath;
    for (const QByteArray &component : components) {
        if (component.isEmpty())
            continue;
        reached += '/' + component;
        const ZKFileDescPtr d = ZKFileDesc::descNoResolve(reached);
        if (!passes(d))
            return false;
        path << d;
    }
    if (path.isEmpty())
        return false;
    // Entry n is the folder to select in column n, whose children then fill column n + 1.
    m_pendingPath = path;
    m_setPathCounter = 0;
    // Folders that are already listed may be walked at once; only the rest needs the timer. The
    // true below therefore does not promise that the folder is reached yet.
    if (!advancePendingPath())
        pendingPathRetry();
    return true;
}

// Each call starts again at column 0, passes over levels that are already right and selects the
// next ones as far as their rows are known. False means that a level is still missing and the path
// is kept for another try. Callers make sure the path is not empty, as an empty one would count as
// reached.
bool ZKNSBViewController::advancePendingPath()
{
    if (!m_view)
        return false;
    for (int level = 0; level < m_pendingPath.size(); ++level) {
        const ZKNSBNodePtr parent = m_view->parentForItemsInColumn(level);
        if (!parent)
            return false;
        const ZKNodeID id = m_pendingPath[level]->nodeID();
        const QList<qsizetype> selected = m_view->selectedRowsInColumn(level);
        const ZKNSBRows &rows = parent->children();
        const ZKFileServerItemPtr selectedItem = selected.size() == 1 ? rows.itemAt(selected.first()) : nullptr;
        // A level is passed over only when the right folder is its single selection and its column
        // of children is open: level 1 needs at least three columns. Selecting it again would
        // disturb the columns to its right.
        if (selectedItem && selectedItem->desc() && selectedItem->desc()->nodeID() == id
            && level + 1 < m_view->numberOfColumns())
            continue;
        const qsizetype found = rows.rowWithNodeID(id);
        if (found < 0)
            return false;   // this level is still listing
        m_view->selectRow(found, level);
        m_view->scrollRowToVisible(found, level);
    }
    // Every level is open: the requested folder is the last column.
    m_pendingPath.clear();
    m_view->scrollColumnToVisible(m_view->lastColumn());
    return true;
}

// Serves as a fallback beside nsbNodeMgr_reloadColumn(), which also advances the path but does not
// count towards the limit on attempts. The flag keeps a second timer from starting when a new path
// is set while one is waiting.
void ZKNSBViewController::pendingPathRetry()
{
    if (m_pathRetryPending || m_pendingPath.isEmpty())
        return;
    m_pathRetryPending = true;
    QTimer::singleShot(kSetPathInterval, this, [this] {
        // Must be cleared before the call at the end, which would otherwise return at once and
        // stop the retries.
        m_pathRetryPending = false;
        // A column reload may have finished the walk, or a new location dropped it, while the
        // timer was waiting.
        if (m_pendingPath.isEmpty())
            return;
        if (advancePendingPath())
            return;
        if (++m_setPathCounter >= kSetPathAttempts) {
            // The bound on waiting: the levels found so far stay open.
            m_pendingPath.clear();
            return;
        }
        pendingPathRetry();
    });
}

// ---- Selection and geometry ----

ZKFileServerItemList ZKNSBViewController::visibleItems() const
{
    // Uses the active column even when another has the focus, unlike key_visibleItems(). Positions
    // in the list match the rows of that column, which imp_screenRectForItemWithDesc() relies on.
    ZKNSBNodePtr parent;
    if (m_view)
        m_view->activeColumn(&parent);
    return parent ? parent->childrenAsItems() : ZKFileServerItemList();
}

qsizetype ZKNSBViewController::numVisibleItemsIgnoringGroups(bool ignoreGroups) const
{
    ZKNSBNodePtr parent;
    if (m_view)
        m_view->activeColumn(&parent);
    return parent ? parent->numberOfChildrenIgnoringGroups(ignoreGroups) : 0;
}

ZKFileDescPtr ZKNSBViewController::currentContainingDirectory() const
{
    const ZKFileServerRequestPtr request = activeRequest();
    return request ? request->directory() : nullptr;
}

quint64 ZKNSBViewController::numberOfVisibleItemsForDisplay(quint64 *numSelected) const
{
    // The pointer may be null when the caller wants only the total. The selected count covers the
    // active column alone, and the total leaves group headings out.
    if (numSelected) {
        const int column = m_view ? m_view->activeColumn() : -1;
        *numSelected = column >= 0 ? quint64(m_view->selectedRowsInColumn(column).size()) : 0;
    }
    return quint64(numVisibleItemsIgnoringGroups(true));
}

ZKFileServerItemList ZKNSBViewController::imp_selectedItems() const
{
    ZKFileServerItemList items;
    if (m_view)
        for (const ZKNSBNodePtr &node : m_view->selectedNodes())
            if (node->item())
                items << node->item();
    return items;
}

ZKFileServerItemPtr ZKNSBViewController::imp_firstSelectedItem() const
{
    const ZKFileServerItemList items = imp_selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

ZKFileDescList ZKNSBViewController::imp_selectedDescs(bool resolveAliases) const
{
    ZKFileDescList descs;
    for (const ZKFileServerItemPtr &item : imp_selectedItems()) {
        ZKFileDescPtr d = item->desc();
        if (resolveAliases && d)
            d = d->descResolveIfAlias();
        // Tested after resolving, so an alias that leads nowhere is dropped and the list can be
        // shorter than the selection.
        if (d)
            descs << d;
    }
    return descs;
}

// Hands over a large selection without building its list now. The rows and runs are moved into the
// function, so the later call needs neither the view nor this controller and gives the selection
// as it was at this moment.
ZKSelectionHandOver ZKNSBViewController::imp_selectionHandOver() const
{
    if (!m_view)
        return {};
    ZKSelectionHandOver::Runs runs;
    ZKFileServerItemList items = m_view->selectedRowRuns(&runs);
    // Taken before the runs are moved into the function below, which also uses the count to
    // reserve room.
    const qsizetype count = ZKSelectionHandOver::mergeRuns(runs);
    if (count == 0)
        return {};
    return ZKSelectionHandOver::later(count, [items = std::move(items), runs = std::move(runs), count] {
        ZKFileDescList out;
        out.reserve(count);
        for (const auto &[first, last] : runs)
            for (qsizetype r = qMax<qsizetype>(first, 0); r <= last && r < items.size(); ++r)
                if (const ZKFileServerItemPtr &item = items.at(r); item && item->desc())
                    out << item->desc();
        return out;
    });
}

ZKFileDescPtr ZKNSBViewController::imp_firstSelectedDesc(bool resolveAliases) const
{
    const ZKFileDescList descs = imp_selectedDescs(resolveAliases);
    return descs.isEmpty() ? nullptr : descs.first();
}

ZKFileServerItemPtr ZKNSBViewController::imp_afterSelectionItem() const
{
    const ZKNSBNodePtr node = m_view ? m_view->afterSelectionNode() : nullptr;
    return node ? node->item() : nullptr;
}

void ZKNSBViewController::imp_deselectAll()
{
    if (m_view)
        m_view->deselectAll();
}

void ZKNSBViewController::imp_deselectAllInRoot()
{
    if (m_view)
        m_view->deselectAllInRoot();
}

qsizetype ZKNSBViewController::imp_numItemsSelected() const { return imp_selectedItems().size(); }

// Acts on the active column, not on the focused one that key_selectVisibleIndex() prefers.
void ZKNSBViewController::imp_selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    if (!m_view)
        return;
    ZKNSBNodePtr parent;
    const int column = m_view->activeColumn(&parent);
    if (!parent || column < 0)
        return;
    m_view->selectRowsInColumn(indexes, column, extendSelection);
}

void ZKNSBViewController::imp_scrollToSelection()
{
    if (!m_view)
        return;
    const int column = m_view->columnWithSelection();
    const QList<qsizetype> rows = m_view->selectedRowsInColumn(column);
    if (!rows.isEmpty())
        m_view->scrollRowToVisible(rows.first(), column);
}

void ZKNSBViewController::scrollTo(ZKScrollTarget target, bool select, bool extendSelection)
{
    if (!m_view)
        return;
    const int column = m_view->activeColumn();
    const std::optional<qsizetype> row =
        ZKScrollTargetIndex(target, m_view->numberOfRowsInColumn(column), m_view->selectedRowsInColumn(column));
    // Without a row to go to, both the selection and the scroll position stay as they are.
    if (!row)
        return;
    if (select)
        m_view->selectRowsInColumn({*row}, column, extendSelection);
    m_view->scrollRowToVisible(*row, column);
}

QRect ZKNSBViewController::imp_rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    // Both results are cleared first, so that the caller finds empty rectangles after an early
    // return or for a part the row does not have.
    if (iconRect)
        *iconRect = QRect();
    if (textRect)
        *textRect = QRect();
    if (!m_view)
        return {};
    const int column = m_view->activeColumn();
    const QRect frame = m_view->rectOfRow(index, column);
    if (frame.isNull())
        return {};
    QRect icon, text;
    m_view->rectsForRow(index, column, &icon, &text, true);
    // The view's rectangles are in its own coordinates and the results in screen coordinates: with
    // the view's corner at (300, 200), a row at (10, 40) is reported at (310, 240).
    const QPoint offset = m_view->mapToGlobal(QPoint(0, 0));
    if (iconRect && !icon.isNull())
        *iconRect = icon.translated(offset);
    if (textRect && !text.isNull())
        *textRect = text.translated(offset);
    return frame.translated(offset);
}

QPixmap ZKNSBViewController::imp_imageForSelection(QRect *imageRect) const
{
    if (imageRect)
        *imageRect = QRect();
    if (!m_view)
        return {};
    const int column = m_view->columnWithSelection();
    QPoint topLeft;
    const QPixmap image = m_view->dragImageForRows(m_view->selectedRowsInColumn(column), column, &topLeft);
    // The size is in logical units, not pixels: an image of 400 by 80 pixels at a device ratio of
    // 2 gives a rectangle of 200 by 40.
    if (!image.isNull() && imageRect)
        *imageRect = QRect(m_view->mapToGlobal(topLeft), image.deviceIndependentSize().toSize());
    return image;
}

ZKFileDescPtr ZKNSBViewController::imp_actionTargetDirectory() const
{
    const ZKFileServerRequestPtr request = activeRequest();
    return request ? request->directory() : nullptr;
}

ZKFileDescPtr ZKNSBViewController::imp_actionTargetInSelectedDirectory() const
{
    // A single selected folder is the target; otherwise the folder of the active column.
    const ZKFileServerItemList items = imp_selectedItems();
    if (items.size() == 1 && !items.first()->leaf() && items.first()->desc())
        return items.first()->desc();
    return imp_actionTargetDirectory();
}

ZKFileServerRequestPtr ZKNSBViewController::imp_rootServerRequest() const
{
    return nsbDataMgr() ? nsbDataMgr()->rootRequest() : nullptr;
}

ZKFileServerItemPtr ZKNSBViewController::imp_itemWithDesc(const ZKFileDescPtr &desc) const
{
    if (!desc)
        return nullptr;
    for (const ZKFileServerItemPtr &item : visibleItems())
        if (item && item->desc() && item->desc()->isEqualToDesc(desc))
            return item;
    ZKNSBNodePtr parent;
    if (m_view)
        m_view->activeColumn(&parent);
    // The folder shown by the active column is not among its own children, so it is checked last.
    if (parent && parent->item() && parent->desc() && parent->desc()->isEqualToDesc(desc))
        return parent->item();
    return nullptr;
}

QRect ZKNSBViewController::imp_screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const
{
    if (iconRect)
        *iconRect = QRect();
    const ZKFileServerItemList items = visibleItems();
    // The position found is passed on as a row number, which works because both methods use the
    // active column. A null desc matches nothing and gives an empty rectangle.
    for (qsizetype i = 0; i < items.size(); ++i)
        if (items[i] && items[i]->desc() && desc && items[i]->desc()->isEqualToDesc(desc))
            return imp_rectForVisibleIndex(i, iconRect, nullptr);
    return {};
}
