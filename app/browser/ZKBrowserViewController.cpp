/*
 * Joins a browser's model to the view that shows its files. Questions about selection and geometry
 * go to m_implemenation when it is set, else to a fallback here; listing and filtering go to
 * m_dataMgr and are skipped while there is none. An update is bracketed by two calls:
 * dataMgr_willUpdateRequest saves the view state, and dataMgr_didUpdateRequest reloads the view,
 * restores that state and tells the model. News of a changed request or item count waits for the
 * next turn of the event loop.
 */
#include "ZKBrowserViewController.h"

#include "BrowserActions.h"
#include "ZKBrowserMessageBanner.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileRep.h"
#include "ZKFileServerItemSearch.h"
#include "ZKFolderListing.h"
#include "ZKPerform.h"
#include "ZKRevealer.h"
#include "ZKUserDefaults.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWidget>

ZKBrowserViewController::ZKBrowserViewController(quint16 browserID, QObject *parent)
    : QObject(parent)
    , m_browserID(browserID)
    , m_mapStore(ZKIconPositionMapStore::mapStore())
{
    m_browserModel = std::make_unique<BrowserModel>(browserID, this);
    // The actions are given a plain pointer to the model, so the model is made first here and
    // destroyed after them in the destructor.
    m_browserActions = std::make_unique<BrowserActions>(m_browserModel.get(), this);
    ZKNotificationCenter &nc = ZKNotificationCenter::defaultCenter();
    nc.addObserver(this, ZKWindowThemeSupportNotification, nullptr, [this](const ZKNotification &) {
        handleDefaultColorOptionsChanged();
    });
    nc.addObserver(this, ZKLabelColorMgrNotification, nullptr, [this](const ZKNotification &) {
        if (QWidget *v = containingView())
            v->update();
    });
    // The order of the smart-sort groups, chosen in the preferences, regroups the shown list at once.
    ZKUserDefaults::standardUserDefaults().observeKey(this, QStringLiteral("smartSortOrderArray"), [this](const QVariant &) {
        // Without a data manager there is no shown list to regroup, so the change is passed over.
        if (!m_dataMgr)
            return;
        const QVariantList order = ZKUserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("smartSortOrderArray"));
        // An empty or unset preference stands for the default order, so the groups always have an
        // order to follow.
        m_dataMgr->serverSettings()->setSmartSortOrderArray(order.isEmpty() ? ZKFileServerSettings::defaultSmartSortOrderArray() : order);
    });
}

// The order of the steps matters. Observers go first, so no notification reaches a half-destroyed
// controller. The key handler and the data manager lose their pointer back to this object before
// they are destroyed. The actions go before the model they point to, and the model is told that
// its controller is gone before it is released itself.
ZKBrowserViewController::~ZKBrowserViewController()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    if (m_viewOptionsModel)
        m_viewOptionsModel->removeObserver(this);
    // From here on a question that comes back during the teardown gets the base's fallback answer.
    m_implemenation = nullptr;
    if (m_keyEventHandler) {
        m_keyEventHandler->clearDelegate();
        m_keyEventHandler.reset();
    }
    if (m_dataMgr) {
        m_dataMgr->clearDelegate();
        m_dataMgr.reset();
    }
    m_browserActions.reset();
    m_browserModel->viewControllerHasBeenDeleted();
    m_browserModel.reset();
    m_mapStore.reset();
    m_viewOptionsModel.reset();
    m_pendingViewOptionsModel.reset();
}

// ---- BrowserViewProtocol --------------------------------------------------------------------------

void ZKBrowserViewController::setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    if (m_dataMgr)
        m_dataMgr->displayServerRequest(request, params);
}

void ZKBrowserViewController::stop()
{
    if (m_dataMgr)
        m_dataMgr->stop();
}

QWidget *ZKBrowserViewController::containingView() const
{
    return m_implemenation ? m_implemenation->imp_containingView() : nullptr;
}

QWidget *ZKBrowserViewController::responderView() const
{
    return m_implemenation ? m_implemenation->imp_responderView() : nullptr;
}

QWidget *ZKBrowserViewController::window() const
{
    // A view not yet placed in a window has no window of its own (Qt answers the view itself).
    QWidget *view = containingView();
    if (!view)
        return nullptr;
    QWidget *w = view->window();
    return (w == view && !view->isWindow()) ? nullptr : w;
}

QWidget *ZKBrowserViewController::sheetWindow() const
{
    QWidget *w = window();
    // A frameless window counts as unfit to carry a sheet, so the answer is null, just as when the
    // view is in no window. Callers must accept null.
    return (w && (w->windowFlags() & Qt::FramelessWindowHint)) ? nullptr : w;
}

// Works for directory listings alone: other kinds of request have no single folder to go up from.
// A folder without a parent also ends the call with no effect. Otherwise the parent is shown in
// the same browser with the folder just left selected in it.
void ZKBrowserViewController::showParentDirectory()
{
    const ZKFileServerRequestPtr request = m_browserModel->serverRequest();
    if (!request || request->type() != ZKFileServerRequest::Directory)
        return;
    const ZKFileDescPtr folder = m_browserModel->containingDirectory();
    if (!folder || !folder->parentDesc())
        return;
    ZKRevealer::showParentAndSelectItem(folder, m_browserID, sheetWindow(), true);
}

// ---- Answered by the implementation object, else by the base ----------------------------------------

QRect ZKBrowserViewController::rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const
{
    if (m_implemenation)
        return m_implemenation->imp_rectForVisibleIndex(index, iconRect, textRect);
    // Both out-parameters are optional. They are emptied as well as the result, so a caller does
    // not go on with rectangles from an earlier call.
    if (iconRect)
        *iconRect = QRect();
    if (textRect)
        *textRect = QRect();
    return QRect();
}

ZKFileDescList ZKBrowserViewController::selectedDescs(bool resolveAliases) const
{
    return m_implemenation ? m_implemenation->imp_selectedDescs(resolveAliases) : ZKFileDescList();
}

ZKSelectionHandOver ZKBrowserViewController::selectionHandOver() const
{
    if (m_implemenation)
        return m_implemenation->imp_selectionHandOver();
    return ZKSelectionHandOver::of(selectedDescs(false));
}

ZKFileDescPtr ZKBrowserViewController::firstSelectedDesc(bool resolveAliases) const
{
    if (m_implemenation)
        return m_implemenation->imp_firstSelectedDesc(resolveAliases);
    // The fallback fetches the whole selection to answer with its first entry, and gives null when
    // nothing is selected.
    const ZKFileDescList descs = selectedDescs(resolveAliases);
    return descs.isEmpty() ? nullptr : descs.first();
}

ZKFileServerItemList ZKBrowserViewController::selectedItems() const
{
    return m_implemenation ? m_implemenation->imp_selectedItems() : ZKFileServerItemList();
}

ZKFileServerItemPtr ZKBrowserViewController::firstSelectedItem() const
{
    return m_implemenation ? m_implemenation->imp_firstSelectedItem() : nullptr;
}

ZKFileServerItemPtr ZKBrowserViewController::afterSelectionItem() const
{
    return m_implemenation ? m_implemenation->imp_afterSelectionItem() : nullptr;
}

void ZKBrowserViewController::deselectAll()
{
    if (m_implemenation)
        m_implemenation->imp_deselectAll();
}

void ZKBrowserViewController::deselectAllInRoot()
{
    if (m_implemenation)
        m_implemenation->imp_deselectAllInRoot();
    else
        deselectAll();
}

qsizetype ZKBrowserViewController::numItemsSelected() const
{
    return m_implemenation ? m_implemenation->imp_numItemsSelected() : 0;
}

void ZKBrowserViewController::selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    if (m_implemenation)
        m_implemenation->imp_selectVisibleIndexes(indexes, extendSelection);
}

void ZKBrowserViewController::scrollToSelection()
{
    if (m_implemenation)
        m_implemenation->imp_scrollToSelection();
}

QPixmap ZKBrowserViewController::imageForSelection(QRect *imageRect) const
{
    return m_implemenation ? m_implemenation->imp_imageForSelection(imageRect) : QPixmap();
}

bool ZKBrowserViewController::renameSelection()
{
    // False without an implementation object; key_renameSelection hands this answer on, so the key
    // then counts as not handled.
    return m_implemenation && m_implemenation->imp_renameSelection();
}

bool ZKBrowserViewController::treatPackagesAsFolderOnDoubleClick() const
{
    if (m_implemenation)
        return m_implemenation->imp_treatPackagesAsFolderOnDoubleClick();
    return treatPackagesAsFolders_SAD();
}

ZKFileDescPtr ZKBrowserViewController::actionTargetDirectory() const
{
    if (m_implemenation)
        return m_implemenation->imp_actionTargetDirectory();
    // With nothing selected the model is asked with a null descriptor, so
    // containingDirectoryOfFile has to cope with null.
    return m_browserModel->containingDirectoryOfFile(firstSelectedDesc(false));
}

ZKFileDescPtr ZKBrowserViewController::actionTargetInSelectedDirectory() const
{
    if (m_implemenation)
        return m_implemenation->imp_actionTargetInSelectedDirectory();
    // A selected folder is itself the target; for anything else the target is the folder around
    // it. A package counts as a folder only while packages are treated as folders, so with that
    // option off a selected package leads to the folder that holds it.
    const ZKFileDescPtr first = firstSelectedDesc(false);
    if (first && first->isDirectory() && (!first->isPackage() || treatPackagesAsFolders_SAD()))
        return first;
    return m_browserModel->containingDirectoryOfFile(first);
}

ZKFileServerRequestPtr ZKBrowserViewController::rootServerRequest() const
{
    return m_implemenation ? m_implemenation->imp_rootServerRequest() : nullptr;
}

ZKFileServerItemPtr ZKBrowserViewController::itemWithDesc(const ZKFileDescPtr &desc) const
{
    if (m_implemenation)
        return m_implemenation->imp_itemWithDesc(desc);
    if (!desc)
        return nullptr;
    // Compares descriptors one by one, so the cost grows with the number of visible items. Items
    // without a descriptor are passed over.
    for (const ZKFileServerItemPtr &item : visibleItems())
        if (item->desc() && item->desc()->isEqualToDesc(desc))
            return item;
    return nullptr;
}

QRect ZKBrowserViewController::screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const
{
    if (m_implemenation)
        return m_implemenation->imp_screenRectForItemWithDesc(desc, iconRect);
    // A null descriptor is treated like one that is not in the list: both end with empty
    // rectangles.
    const qsizetype index = desc ? ZKFileServerItemSearch::search(visibleItems())->indexWithDesc(desc)
                                 : ZKFileServerItemSearch::kNotFound;
    if (index == ZKFileServerItemSearch::kNotFound) {
        if (iconRect)
            *iconRect = QRect();
        return QRect();
    }
    return rectForVisibleIndex(index, iconRect, nullptr);
}

// ---- Requests and listing ----------------------------------------------------------------------------

ZKFileServerRequestPtr ZKBrowserViewController::serverRequest() const
{
    return m_dataMgr ? m_dataMgr->displayedServerRequest() : nullptr;
}

ZKFileServerItemList ZKBrowserViewController::addListRequest(const ZKFileServerRequestPtr &request)
{
    return m_dataMgr ? m_dataMgr->listForRequest(request) : ZKFileServerItemList();
}

void ZKBrowserViewController::removeAllRequests()
{
    if (m_dataMgr)
        m_dataMgr->fileServer()->removeAllRequests();
}

void ZKBrowserViewController::removeItemsFromDisplay(const ZKFileServerItemList &items)
{
    if (m_dataMgr)
        m_dataMgr->removeItems(items);
}

ZKItemFilter ZKBrowserViewController::itemFilter() const
{
    return m_dataMgr ? m_dataMgr->itemFilter() : ZKItemFilter();
}

void ZKBrowserViewController::setItemFilter(ZKItemFilter filter)
{
    if (m_dataMgr)
        m_dataMgr->setItemFilter(std::move(filter));
}

void ZKBrowserViewController::setServerItemFilter(ZKItemFilter filter)
{
    if (m_dataMgr)
        m_dataMgr->setServerItemFilter(std::move(filter));
}

ZKFileDescPtr ZKBrowserViewController::currentContainingDirectory() const
{
    // Asks the model's request here, whereas serverRequest() answers with the one the data manager
    // displays.
    const ZKFileServerRequestPtr request = m_browserModel->serverRequest();
    return request ? request->directory() : nullptr;
}

quint64 ZKBrowserViewController::numberOfVisibleItemsForDisplay(quint64 *numSelected) const
{
    if (numSelected)
        *numSelected = quint64(numItemsSelected());
    return quint64(numVisibleItemsIgnoringGroups(true));
}

// Lets the data manager update the list again; updates held back during a rename would otherwise
// stay off.
void ZKBrowserViewController::renameDidEnd()
{
    if (m_dataMgr)
        m_dataMgr->setDisableUpdates(false);
}

bool ZKBrowserViewController::keyDownEvent(QKeyEvent *event)
{
    // The handler is made at the first key press and takes m_navigationKeysEnabled at that moment.
    // It has no setter for it, so a later change of the flag does not reach an existing handler.
    if (!m_keyEventHandler)
        m_keyEventHandler = ZKBrowserKeyEventHandler::keyHandlerWithDelegate(this, m_navigationKeysEnabled);
    return m_keyEventHandler->keyDownEvent(event);
}

// ---- Browser events ------------------------------------------------------------------------------

void ZKBrowserViewController::sendDelayedServerRequestChangedNotification(const ZKFileServerRequestPtr &request)
{
    // Each call sends its own event; tied to this controller, so none reaches it once it has gone.
    ZKPerform::nextTurn(this, [this, request] { m_browserModel->serverRequestChanged(request); });
}

void ZKBrowserViewController::sendDelayedNumItemsChangedNotification()
{
    // Calls made while a report is waiting are folded into it. If three changes in one turn take
    // the list from 10 items to 12, the count is taken once, in the next turn, and the model hears
    // of 12 once.
    if (m_delayedNumItemsChangedNotificationInProgress)
        return;
    m_delayedNumItemsChangedNotificationInProgress = true;
    ZKPerform::nextTurn(this, [this] { doSendNumItemsChangedNotification(); });
}

void ZKBrowserViewController::doSendNumItemsChangedNotification()
{
    const quint64 count = numberOfVisibleItemsForDisplay(nullptr);
    // The model is told only when the number differs from the last one reported: one item removed
    // and another added in the same turn leaves it unchanged and sends nothing.
    if (count != m_numberOfVisibleItemsForDisplay) {
        m_numberOfVisibleItemsForDisplay = count;
        m_browserModel->totalDisplayedItemsChanged();
    }
    m_delayedNumItemsChangedNotificationInProgress = false;
}

// Despite its name this compares and notifies at once, within the call. It reports a change in any
// of five values: the arrange order, the sort order, their two directions and smart sort.
void ZKBrowserViewController::sendDelayedSortOrderChangedNotification()
{
    if (!m_dataMgr)
        return;
    const ZKFileServerSettingsPtr settings = m_dataMgr->serverSettings();
    const ZKSortDescriptors &descriptors = settings->sortDescriptors();
    const int arrangeOrder = ZKFileServer::arrangeOrderForSortDescriptors(descriptors);
    const int sortOrder = ZKFileServer::sortOrderForSortDescriptors(descriptors);
    const bool arrangeAscending = ZKSortDescriptor::arrangeAscending(descriptors);
    const bool sortAscending = ZKSortDescriptor::sortAscending(descriptors);
    const bool smartSort = settings->smartSort();
    // The first report after creation only records the order.
    if (m_previousSortOrder != 0
        && (arrangeOrder != m_previousArrangeOrder || sortOrder != m_previousSortOrder
            || arrangeAscending != m_previousArrangeDirection || sortAscending != m_previousSortDirection
            || smartSort != m_previousSmartSort))
        m_browserModel->sortOrderChanged();
    // Stored on every call, also when nothing was reported, so the next comparison is with the
    // latest state.
    m_previousArrangeOrder = arrangeOrder;
    m_previousSortOrder = sortOrder;
    m_previousArrangeDirection = arrangeAscending;
    m_previousSortDirection = sortAscending;
    m_previousSmartSort = smartSort;
}

// ---- View state across a reload --------------------------------------------------------------------

QVariantMap ZKBrowserViewController::saveViewState() const
{
    // The scroll rectangle is always stored. The other two entries are left out when their state
    // is invalid, and restoreViewState takes a missing selection entry to mean that nothing was
    // selected.
    QVariantMap state;
    state.insert(ZKViewStateScrollRect, viewVisibleRect());
    const QVariant selection = saveSelectionState();
    if (selection.isValid())
        state.insert(ZKViewStateSelection, selection);
    const QVariant additional = saveAdditionalState();
    if (additional.isValid())
        state.insert(ZKViewStateAdditional, additional);
    return state;
}

QRect ZKBrowserViewController::viewVisibleRect() const
{
    // A scrolling view shows its contents from its scroll bars' values on; the widget's own
    // visible region would be the viewport's place in the window, the same whatever is shown.
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(responderView()))
        return QRect(QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                     area->viewport()->size());
    // A view that does not scroll shows itself from its own origin, so its whole rectangle is the
    // visible part.
    const QWidget *view = responderView();
    return view ? view->rect() : QRect();
}

// Puts back what saveViewState stored. The result tells the caller whether everything came back as
// it was; on false dataMgr_didUpdateRequest announces a changed selection. A null state means
// there is nothing to restore and counts as success.
bool ZKBrowserViewController::restoreViewState(const QVariantMap *state)
{
    if (!state)
        return true;
    bool additionalRestored = true;
    // The additional state goes back first, before the saved selection is looked up among the
    // visible items.
    if (state->contains(ZKViewStateAdditional))
        additionalRestored = restoreAdditionalState(state->value(ZKViewStateAdditional));

    // The model's selection notices are off while the selection is rebuilt, so the steps in
    // between are not announced one by one. No path may return before they are switched on again
    // below.
    m_browserModel->setSelectionNotificationDisabled(true);
    bool selectionRestored;
    if (state->contains(ZKViewStateSelection)) {
        selectionRestored = restoreSelectionState(state->value(ZKViewStateSelection));
    } else if (numItemsSelected() > 0) {
        // Nothing was selected when the state was saved, but something is now: it is cleared, and
        // that counts as a change.
        deselectAll();
        selectionRestored = false;
    } else {
        selectionRestored = true;
    }
    m_browserModel->setSelectionNotificationDisabled(false);

    // Comes last, so that it overrides any scrolling caused by restoring the selection.
    restoreViewVisibleRectWithRect(state->value(ZKViewStateScrollRect).toRect());
    return additionalRestored && selectionRestored;
}

QVariant ZKBrowserViewController::saveSelectionState() const
{
    // Saved as file reps and not as row numbers, because rows may shift in the reload. A rep
    // carries the node and the display name, the two things restoreSelectionState searches by.
    return QVariant::fromValue(ZKFileRep::reps(selectedDescs(false)));
}

// Finds the saved items again in the reloaded list, by node first and by display name for those
// whose node is gone. True means that each saved item was found by its node, or that there was
// nothing to restore. An empty saved list leaves the present selection alone.
bool ZKBrowserViewController::restoreSelectionState(const QVariant &state)
{
    if (!state.isValid())
        return true;
    // A state of another type has to be refused here: value() would turn it into an empty list,
    // which the next test would take for success.
    if (state.metaType() != QMetaType::fromType<QList<ZKFileRep>>())
        return false;
    const QList<ZKFileRep> reps = state.value<QList<ZKFileRep>>();
    if (reps.isEmpty())
        return true;
    // Shortcut for the common case of one item that is still selected, which avoids searching the
    // list. With the same node nothing has changed. With the same name but another node, as when a
    // file was replaced, the selection stays as it is but false makes the caller announce the
    // change.
    if (numItemsSelected() == 1 && reps.size() == 1) {
        const ZKFileDescPtr selected = firstSelectedDesc(false);
        if (selected && reps.first().matchesNodeID(selected))
            return true;
        if (selected && reps.first().matchesDisplayName(selected->displayName()))
            return false;
    }
    // The root folder's listing knows its items' nodes, so only the saved items are looked up.
    const ZKFileServerRequestPtr request = serverRequest();
    const ZKFileDescPtr folder = request ? request->directory() : nullptr;
    const auto listing = folder ? ZKFolderListing::existingListingFor(folder) : nullptr;
    const ZKListingSnapshotPtr snapshot = listing ? listing->snapshot() : nullptr;
    const auto search = ZKFileServerItemSearch::search(visibleItems(), false, snapshot ? snapshot->nodes : nullptr);
    QList<ZKNodeID> nodes;
    nodes.reserve(reps.size());
    for (const ZKFileRep &rep : reps)
        nodes.append(rep.nodeID());
    // The answers are in the order of the reps, so byNode[k] belongs to reps[k].
    const QList<qsizetype> byNode = search->indexesWithNodes(nodes);
    QList<qsizetype> indexes;
    indexes.reserve(reps.size());
    bool exact = true;
    // Say A, B and C were saved, A is found by node at row 4, B has a new node but its name is at
    // row 7, and C is gone. Then byNode is {4, kNotFound, kNotFound}, indexes becomes {4, 7} and
    // exact ends up false.
    for (qsizetype k = 0; k < reps.size(); ++k) {
        if (byNode[k] != ZKFileServerItemSearch::kNotFound) {
            indexes.append(byNode[k]);
            continue;
        }
        exact = false;   // found by name, or not at all
        const qsizetype index = search->indexWithDisplayName(reps[k].displayName());
        if (index != ZKFileServerItemSearch::kNotFound)
            indexes.append(index);
    }
    // Replaces the present selection instead of adding to it.
    selectVisibleIndexes(indexes, false);
    return exact;
}

// ---- The update road of the list, icon and desktop styles -----------------------------------------

ZKSavedState ZKBrowserViewController::dataMgr_willUpdateRequest(const ZKFileServerRequestPtr &, bool, bool)
{
    // The map travels as an opaque value and is unpacked again in dataMgr_didUpdateRequest, so
    // both ends must agree on QVariantMap.
    return saveViewState();
}

// Brings the view in line with a finished update. The steps build on each other: options, reload,
// old selection and scroll position, a selection asked for by the request, and only then the news
// to the model, which thus finds the view settled.
void ZKBrowserViewController::dataMgr_didUpdateRequest(const ZKFileServerRequestPtr &request, bool isRootRequest,
                                                       bool rootIsNewLocation, const ZKSavedState &savedState)
{
    // Options that are waiting take effect before the reload, so that the reload already works
    // with them.
    flushPendingViewOptionsModel();
    reloadViewForRequest(request, isRootRequest, rootIsNewLocation);
    // The saved selection and scroll position belong to the folder that was left, so a new
    // location starts with nothing selected and at the top.
    if (rootIsNewLocation) {
        deselectAll();
        scrollToTop();
    } else {
        // The pointer form of any_cast gives null for an empty or different value instead of
        // throwing, and restoreViewState accepts null.
        const QVariantMap *state = std::any_cast<QVariantMap>(&savedState);
        if (!restoreViewState(state))
            m_browserModel->selectionChanged();
    }
    if (request && request->selectionSpec() && !request->selectionSpec()->selection().isEmpty()) {
        // The list is copied out before the spec is dropped. Dropping it makes the wish good for
        // one update, so a later reload of the same request does not select these items again. As
        // this runs after the restore, the requested selection wins over the saved one.
        const ZKFileDescList descs = request->selectionSpec()->selection();
        request->setSelectionSpec(nullptr);
        m_browserModel->selectDescs(descs, false, true);
    }
    m_browserModel->listingDidUpdate();
    // An error concerns the banner only for the root request; trouble in a subfolder does not put
    // a message over the whole view.
    if (isRootRequest && m_dataMgr)
        showListingError(request, m_dataMgr->fileServer()->errorForRequest(request));
    sendDelayedNumItemsChangedNotification();
    sendDelayedSortOrderChangedNotification();
}

QString ZKBrowserViewController::listingMessage() const
{
    return m_messageBanner ? m_messageBanner->message() : QString();
}

void ZKBrowserViewController::showListingError(const ZKFileServerRequestPtr &request, int error)
{
    const ZKFileDescPtr folder = request ? request->directory() : nullptr;
    // Error 0, or a request without a folder, gives an empty message, which hides a banner left
    // from an earlier failure.
    const QString message = error && folder ? ZKBrowserMessageBanner::messageForListingError(folder->nativePath(), error)
                                            : QString();
    // The banner is made when there is first something to say, so views whose listings succeed do
    // without one. It becomes a child of the view, which deletes it along with itself.
    if (!m_messageBanner) {
        QWidget *view = containingView();
        if (message.isEmpty() || !view)
            return;
        m_messageBanner = new ZKBrowserMessageBanner(view);
    }
    m_messageBanner->setMessage(message);
}

void ZKBrowserViewController::dataMgr_displayedRequestChanged(const ZKFileServerRequestPtr &request)
{
    // This sends one notice per call, while the item count below is folded into a single report
    // per turn.
    sendDelayedServerRequestChangedNotification(request);
    sendDelayedNumItemsChangedNotification();
}

// ---- Answers to the key handler ---------------------------------------------------------------------

void ZKBrowserViewController::key_selectVisibleIndex(qsizetype index, bool extendSelection)
{
    const ZKFileServerItemList items = visibleItems();
    // A group heading is never selected: the item below it is.
    if (index >= 0 && index < items.size() && items[index]->isGroupHeader())
        ++index;
    // With a heading at row 3, a request for row 3 has become one for row 4 by now.
    selectVisibleIndexes({index}, extendSelection);
    selectionSetOnKeyMatch(true);
}

bool ZKBrowserViewController::key_renameSelection()
{
    const ZKFileDescPtr home = ZKDefaultDirectory::home();
    if (numItemsSelected() < 2) {
        const ZKFileDescPtr first = m_browserModel->firstSelectedDesc(false);
        // The home folder is not renamed. The beep tells the user, and true marks the key as
        // handled so that it is not passed on.
        if (first && home && first->isEqualToDesc(home)) {
            QApplication::beep();
            return true;
        }
        return renameSelection();
    }
    // Several items are renamed together by the batch-rename plug-in once the plug-in manager can
    // hand them over; until then the key is not taken.
    return false;
}

int ZKBrowserViewController::key_arrangeOrder()
{
    // The key handler's search cache remembers the sort it was built under and compares it in
    // matches(). Without a data manager the answers are fixed, 0 and ascending, so they do not
    // make a cache look outdated.
    return m_dataMgr ? ZKFileServer::arrangeOrderForSortDescriptors(m_dataMgr->serverSettings()->sortDescriptors()) : 0;
}

bool ZKBrowserViewController::key_arrangeAscending()
{
    return m_dataMgr ? ZKSortDescriptor::arrangeAscending(m_dataMgr->serverSettings()->sortDescriptors()) : true;
}

int ZKBrowserViewController::key_sortOrder()
{
    return m_dataMgr ? ZKFileServer::sortOrderForSortDescriptors(m_dataMgr->serverSettings()->sortDescriptors()) : 0;
}

bool ZKBrowserViewController::key_sortAscending()
{
    return m_dataMgr ? ZKSortDescriptor::sortAscending(m_dataMgr->serverSettings()->sortDescriptors()) : true;
}

bool ZKBrowserViewController::key_smartSort()
{
    // Comes from the view options, unlike the other sort answers, which come from the data
    // manager's settings.
    return viewOptionsModel()->smartSort();
}

void ZKBrowserViewController::key_sendDoubleClick()
{
    // Opening the selection belongs to the browser model's opening road.
    m_browserModel->sendDoubleClick();
}

// ---- Shared action delegate -------------------------------------------------------------------------

bool ZKBrowserViewController::treatPackagesAsFolders_SAD() const
{
    return viewOptionsModel()->treatPackagesAsFolders();
}

void ZKBrowserViewController::clearFileFilter_SAD()
{
    // Ending the cut is left to the actions object when there is one. It is null while it is being
    // built or torn down, and a call at that time falls through to a plain reload, which needs
    // both a data manager and a current request.
    if (m_browserActions) {
        m_browserActions->cutEnded();
        return;
    }
    const ZKFileServerRequestPtr request = m_browserModel->serverRequest();
    if (m_dataMgr && request)
        m_dataMgr->reloadRequest(request);
}
