/*
 * Answers questions about one browser's folder and selection by asking the view controller at the
 * moment of the call, so apart from a custom containing folder nothing about them is stored here.
 * Without a controller the questions fall back to nothing, 0, false or null, and the commands do
 * nothing. Changes travel the other way: the reporting methods at the end post an event to the hub
 * of the controller's window, and those for content, selection and displayed items first take a
 * new selection generation. Results of actions arrive separately, as notifications observed from
 * construction until destruction.
 */
#include "BrowserModel.h"

#include "ZKBrowserEventHub.h"
#include "ZKBrowserViewController.h"
#include "ZKFileDescArray.h"
#include "ZKFileServerItemSearch.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKRenamer.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"

#include <QUuid>
#include <QWidget>
#include <atomic>

// The notification name carries a fresh UUID, so results posted under it reach this model and not
// another browser's. It is set in the initializer list because the body registers an observer
// under it.
BrowserModel::BrowserModel(quint16 browserID, ZKBrowserViewController *viewController)
    : m_browserID(browserID)
    , m_viewController(viewController)
    , m_modifyAttributeNotificationName(QStringLiteral("ZKModifyAttribute-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_dropHandler(ZKDropHandler::dropHandler())
{
    registerFactoryDefaults();
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    // The three handlers capture the bare this pointer, so none of these registrations may outlive
    // the model; the destructor ends them.
    center.addObserver(this, kActionTokenNotificationName, nullptr,
                       [this](const ZKNotification &n) { actionTokenNotification(n); });
    center.addObserver(this, kActionTokenFailedNotificationName, nullptr,
                       [this](const ZKNotification &n) { actionTokenFailedNotification(n); });
    center.addObserver(this, m_modifyAttributeNotificationName, nullptr,
                       [this](const ZKNotification &n) { setAttributePluginNotification(n); });
}

BrowserModel::~BrowserModel()
{
    // One call suffices for all three observers, since each was added with this model as its
    // observer.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

void BrowserModel::registerFactoryDefaults()
{
    // The initializer of a local static runs once per process, so later models pass straight
    // through. The returned value only gives the static something to hold.
    static const bool once = [] {
        ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
        QVariantMap missing;
        const QVariantMap registered = defaults.registeredDefaults();
        // A key that already has a registered default is left out, so a value registered earlier
        // is not overwritten with true.
        for (const QString &key : {kDecompressInSameDirectory, ZKRevealExpandedItems})
            if (!registered.contains(key))
                missing.insert(key, true);
        if (!missing.isEmpty())
            defaults.registerDefaults(missing);
        return true;
    }();
    (void)once;
}

// ---- Forwarded to the view controller -------------------------------------------------------------

#define VC_OR(fallback) if (!m_viewController) return fallback;

ZKFileServerItemList BrowserModel::addListRequest(const ZKFileServerRequestPtr &request)
{
    // VC_OR expands to a complete if statement with its own semicolon, which is why the forwarded
    // call can follow on the same line. In void methods the argument is empty and it becomes a
    // plain return.
    VC_OR({}) return m_viewController->addListRequest(request);
}
ZKFileServerRequestPtr BrowserModel::serverRequest() const { VC_OR(nullptr) return m_viewController->serverRequest(); }
ZKFileServerRequestPtr BrowserModel::rootServerRequest() const { VC_OR(nullptr) return m_viewController->rootServerRequest(); }
void BrowserModel::removeAllRequests() { VC_OR() m_viewController->removeAllRequests(); }
ZKItemFilter BrowserModel::itemFilter() const { VC_OR({}) return m_viewController->itemFilter(); }
void BrowserModel::setItemFilter(ZKItemFilter filter) { VC_OR() m_viewController->setItemFilter(std::move(filter)); }
void BrowserModel::setServerItemFilter(ZKItemFilter filter) { VC_OR() m_viewController->setServerItemFilter(std::move(filter)); }
void BrowserModel::removeItemsFromDisplay(const ZKFileServerItemList &items) { VC_OR() m_viewController->removeItemsFromDisplay(items); }
void BrowserModel::setNewRequestAndViewOptions(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    VC_OR() m_viewController->setNewRequestAndViewOptions(request, params);
}
ZKFileServerItemList BrowserModel::visibleItems() const { VC_OR({}) return m_viewController->visibleItems(); }
quint64 BrowserModel::numberOfVisibleItemsForDisplay(quint64 *numSelected) const
{
    // Without a controller the answer is 0 and *numSelected is not written, so a caller that reads
    // it must set it beforehand.
    VC_OR(0) return m_viewController->numberOfVisibleItemsForDisplay(numSelected);
}
std::shared_ptr<ZKCommonViewOptionsModel> BrowserModel::viewOptionsModel() const
{
    VC_OR(nullptr) return m_viewController->viewOptionsModel();
}
void BrowserModel::setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model)
{
    VC_OR() m_viewController->setViewOptionsModel(model);
}
void BrowserModel::scrollToSelection() { VC_OR() m_viewController->scrollToSelection(); }
ZKFileServerItemPtr BrowserModel::itemWithDesc(const ZKFileDescPtr &desc) const { VC_OR(nullptr) return m_viewController->itemWithDesc(desc); }
void BrowserModel::selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection)
{
    VC_OR() m_viewController->selectVisibleIndexes(indexes, extendSelection);
}
ZKFileDescPtr BrowserModel::firstSelectedDesc(bool resolveAliases) const
{
    VC_OR(nullptr) return m_viewController->firstSelectedDesc(resolveAliases);
}
ZKFileServerItemPtr BrowserModel::firstSelectedItem() const { VC_OR(nullptr) return m_viewController->firstSelectedItem(); }
ZKFileServerItemPtr BrowserModel::afterSelectionItem() const { VC_OR(nullptr) return m_viewController->afterSelectionItem(); }
qsizetype BrowserModel::numItemsSelected() const { VC_OR(0) return m_viewController->numItemsSelected(); }
QWidget *BrowserModel::window() const { VC_OR(nullptr) return m_viewController->window(); }
QWidget *BrowserModel::sheetWindow() const { VC_OR(nullptr) return m_viewController->sheetWindow(); }
bool BrowserModel::isBusy() const
{
    VC_OR(false) return m_viewController->dataMgr() && m_viewController->dataMgr()->busy();
}
ZKFileDescList BrowserModel::selectedDescs(bool resolveAliases) const
{
    VC_OR({}) return m_viewController->selectedDescs(resolveAliases);
}
ZKFileServerItemList BrowserModel::selectedItems() const { VC_OR({}) return m_viewController->selectedItems(); }

#undef VC_OR

ZKRenamer *BrowserModel::renamer() const
{
    // The rename interface is looked up on the responder view at run time. A null view and a view
    // of another kind both make the cast give null, and so the answer is null.
    const auto *view = m_viewController ? dynamic_cast<const ZKRenamerView *>(m_viewController->responderView()) : nullptr;
    return view ? view->renamer() : nullptr;
}

bool BrowserModel::isActiveView() const
{
    QWidget *w = window();
    // Qt counts a window as visible even when it is minimized or covered by others, so true does
    // not mean that it has the focus or can be seen.
    return w && w->isVisible();
}

bool BrowserModel::treatPackagesAsFolders() const
{
    return m_viewController && m_viewController->treatPackagesAsFolders_SAD();
}

// ---- Containing folder ------------------------------------------------------------------------------

ZKFileDescPtr BrowserModel::containingDirectory() const
{
    // The custom folder is checked first and needs no controller, so it is still answered after
    // the controller has gone.
    if (m_customContainingDirectory)
        return m_customContainingDirectory;
    return m_viewController ? m_viewController->currentContainingDirectory() : nullptr;
}

ZKFileDescPtr BrowserModel::containingDirectoryOfFile(const ZKFileDescPtr &desc) const
{
    if (m_customContainingDirectory)
        return m_customContainingDirectory;
    const ZKFileDescPtr dir = containingDirectory();
    // An item shown inside an expanded subfolder has another parent than the listed folder: with
    // /a listed, /a/b/c.txt gives /a/b. The computer, volumes, invalid descriptors and items
    // without a parent give the listed folder. If no folder is listed the answer is null, even for
    // an item that has a parent.
    if (dir && desc && desc->isValid() && !desc->isComputer() && !desc->isVolume())
        if (ZKFileDescPtr parent = desc->parentDesc())
            return parent;
    return dir;
}

// ---- Questions about the selection ------------------------------------------------------------------

bool BrowserModel::isPackageSelected(bool f) const { return containsPackage(selectedDescs(true), f); }
bool BrowserModel::isFileSelected(bool f) const { return containsFile(selectedDescs(true), f); }
bool BrowserModel::isDirectorySelected(bool f) const { return containsDirectory(selectedDescs(true), f); }
bool BrowserModel::isImageSelected() const { return containsImage(selectedDescs(true)); }
bool BrowserModel::isImageOrMediaSelected() const { return containsImagesOrMedia(selectedDescs(true)); }
bool BrowserModel::isWritableItemSelected() const { return containsWritableItem(selectedDescs(false)); }
bool BrowserModel::isMovableItemSelected() const { return containsMovableItem(selectedDescs(false)); }

namespace {
// The folder the parent questions are about: the custom one, else the first selected item's.
ZKFileDescPtr parentFolderOfSelection(const BrowserModel &model)
{
    // This answer does not look at the selection, so with a custom folder the parent questions can
    // be true while nothing is selected.
    if (model.hasCustomContainingDirectory())
        return model.customContainingDirectory();
    // Aliases stay unresolved because the folder wanted is the one that holds the alias, not the
    // one that holds its target.
    const ZKFileDescPtr first = model.firstSelectedDesc(false);
    return first ? model.containingDirectoryOfFile(first) : nullptr;
}
} // namespace

bool BrowserModel::isParentDirectoryOfSelectedItemSupportSymlinks() const
{
    const ZKFileDescPtr dir = parentFolderOfSelection(*this);
    const auto volume = dir ? dir->volume() : nullptr;
    return volume && volume->supportsSymbolicLinks();
}

bool BrowserModel::isParentDirectoryOfSelectedItemModifiable() const
{
    const ZKFileDescPtr dir = parentFolderOfSelection(*this);
    return dir && !dir->isReadOnly();
}

bool BrowserModel::isParentDirectoryOfSelectedItemWritable() const
{
    const ZKFileDescPtr dir = parentFolderOfSelection(*this);
    return dir && dir->isWritable();
}

// This question and the next look at the items as selected. With aliases resolved, the list would
// hold the targets and the aliases themselves could not be found.
bool BrowserModel::menuCommandMgr_onlyAliasSelected() const { return !containsNoAlias(selectedDescs(false)); }
bool BrowserModel::menuCommandMgr_onlyNoAliasSelected() const { return !containsAlias(selectedDescs(false)); }
bool BrowserModel::menuCommandMgr_showInvisibles() const
{
    const auto options = viewOptionsModel();
    return options && options->showInvisibles();
}
bool BrowserModel::menuCommandMgr_treatPackagesAsFolders() const { return treatPackagesAsFolders(); }
bool BrowserModel::menuCommandMgr_isVolumeSelected() const { return containsVolume(selectedDescs(true)); }
bool BrowserModel::menuCommandMgr_onlyEjectableSelected() const
{
    const ZKFileDescList descs = selectedDescs(false);
    return !containsNoVolume(descs) && !containsUnejectable(descs);
}
bool BrowserModel::menuCommandMgr_isDesktop() const
{
    return m_viewController && m_viewController->viewOptionsStyle() == ZKBrowserViewStyleDesktop;
}

// ---- Selecting by descriptors -----------------------------------------------------------------------

void BrowserModel::selectDescs(const ZKFileDescList &descs, bool extendSelection, bool selectOnReload, bool compareNames)
{
    if (!m_viewController)
        return;
    ZKBrowserViewController *vc = m_viewController;
    // An empty list ends here whatever selectOnReload says, so nothing is handed to the data
    // manager.
    if (descs.isEmpty()) {
        if (extendSelection)
            vc->deselectAll();
        else
            vc->deselectAllInRoot();
        return;
    }
    // When the one requested item is already the whole selection, it is only scrolled into view
    // and the selection is not set again.
    if (vc->numItemsSelected() == 1 && descs.size() == 1 && descs.first()) {
        const ZKFileDescPtr selected = vc->firstSelectedDesc(false);
        // With compareNames, an equal descriptor is not enough: if the names recorded at creation
        // differ, the full search below runs.
        if (selected && selected->isEqualToDesc(descs.first())
            && (!compareNames || selected->nameWhenCreated() == descs.first()->nameWhenCreated())) {
            vc->scrollToSelection();
            return;
        }
    }
    // The search is built over the visible items, so the positions it finds are the ones
    // selectVisibleIndexes() expects. The listing must not change between the two calls.
    const auto search = ZKFileServerItemSearch::search(vc->visibleItems(), compareNames);
    QList<qsizetype> indexes;
    indexes.reserve(descs.size());
    bool complete = true;
    for (const ZKFileDescPtr &desc : descs) {
        if (!desc)
            continue;
        const qsizetype index = search->indexWithDesc(desc);
        // One descriptor that is not listed makes the result incomplete, but those found are still
        // selected now. For A, B and C with B missing, A and C are selected at once and, if
        // selectOnReload was given, all three are passed on for the next listing. If none is
        // found, the present selection stays as it is.
        if (index == ZKFileServerItemSearch::kNotFound)
            complete = false;
        else
            indexes.append(index);
    }
    if (!indexes.isEmpty()) {
        vc->selectVisibleIndexes(indexes, extendSelection);
        vc->scrollToSelection();
        if (complete)
            selectOnReload = false;
    }
    if (selectOnReload && vc->dataMgr())
        vc->dataMgr()->selectItemsOnReload(descs);
}

// ---- Events -----------------------------------------------------------------------------------------

void BrowserModel::postBrowserEvent(int event)
{
    if (!m_viewController)
        return;
    try {
        // There may be no hub for the window, and then the event is dropped. The browser ID tells
        // the hub which browser reported it.
        if (ZKBrowserEventHub *hub = ZKBrowserEventHub::hubForWindow(m_viewController->window()))
            hub->browserEventType(event, m_browserID);
    } catch (const std::exception &e) {
        // An observer's fault must not break the browser that reported the event.
        ZKLog("BrowserModel", "postBrowserEvent", QStringLiteral("Caught that strange exception %1").arg(QString::fromUtf8(e.what())));
    }
}

quint64 BrowserModel::nextSelectionGeneration()
{
    static std::atomic<quint64> counter{0};
    // All models share this counter, so no two of them ever hold the same generation: if one model
    // starts with 1 and a second with 2, the first moves to 3 at its next change. Incrementing
    // before returning means that 0 is not handed out.
    return ++counter;
}

void BrowserModel::serverRequestChanged(const ZKFileServerRequestPtr &)
{
    // The generation moves before the event is posted, so an observer that reads it while handling
    // the event does not find facts cached for the old content.
    m_selectionGeneration = nextSelectionGeneration();
    postBrowserEvent(ZKCurrentBrowserEventContentChanged);
}

void BrowserModel::selectionChanged()
{
    m_selectionGeneration = nextSelectionGeneration();
    // Outside the grace period a selection change cancels the pending selection of expanded items.
    // This comes before the check for disabled notifications, so a silent change cancels it too.
    if (!m_allowSelectOnDecompress)
        m_selectOnDecompress = false;
    // Disabling holds back only the event. The generation has already moved, so cached facts about
    // the selection do not go stale during silent changes.
    if (m_selectionNotificationDisabled)
        return;
    postBrowserEvent(ZKCurrentBrowserEventSelectionChanged);
}

void BrowserModel::totalDisplayedItemsChanged()
{
    m_selectionGeneration = nextSelectionGeneration();
    postBrowserEvent(ZKCurrentBrowserEventDisplayedItemsChanged);
}

void BrowserModel::sortOrderChanged()
{
    // Sorting leaves the generation as it is, so a fact cached under it must not depend on the
    // order of the items.
    postBrowserEvent(ZKCurrentBrowserEventSortOrderChanged);
}
