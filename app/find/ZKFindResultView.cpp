/*
 * Connects a view of find results to its search: the selection and the file server come through
 * the access object handed over at setup, and the look and order from an observed options model.
 * Until setup there is no server and the selection is empty, which the methods here check for.
 * Changing the sort order first gives the search options of its own, then writes the order to both
 * the model and the server's settings. Key presses, double clicks and the contextual menu work on
 * the current selection, and after a drag that moved files the results that no longer exist are
 * taken out.
 */
#include "ZKFindResultView.h"

#include "BrowserViewProtocol.h"
#include "QOUtilities.h"
#include "ZKBrowserViewController.h"
#include "ZKDirectoryAttributesStore.h"
#include "ZKFileServer.h"
#include "ZKListingPool.h"
#include "ZKMenuCommandMgr.h"
#include "ZKPerform.h"
#include "ZKRevealer.h"
#include "ZKUserDefaults.h"
#include "ZKViewOptionsMgr.h"

#include <QApplication>
#include <sys/stat.h>

ZKFindResultView::ZKFindResultView(QWidget *parent) : QWidget(parent) {}

ZKFindResultView::~ZKFindResultView()
{
    // The model is shared and may outlive the view, while its callback holds a bare pointer to the
    // view.
    if (m_model)
        m_model->removeObserver(this);
    // A handler still held elsewhere must not call back into a destroyed delegate.
    if (m_keyHandler)
        m_keyHandler->clearDelegate();
}

void ZKFindResultView::setupWithController(const ZKFindUIAccessPtr &access)
{
    m_access = access;
    m_contextualMenu = new QMenu(kContextMenuTitle, this);
    // Filled anew at each opening, so the menu fits the selection of that moment.
    connect(m_contextualMenu, &QMenu::aboutToShow, this, [this] { menuNeedsUpdate(m_contextualMenu); });
    // Set before setupViews(), so the options are in place when the views are built. If there is
    // no model here, viewOptionsModel() fetches one on first use.
    if (const auto model = ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(viewOptionsStyle(), kFindOptionsKey,
                                                                                  kFindBrowserID))
        setViewOptionsModel(model);
    setupViews();
    m_themeObservation = ZKNotificationCenter::defaultCenter().addObserver(
        ZKWindowThemeSupportNotification, nullptr, [this](const ZKNotification &) { defaultColorsChanged(); });
}

// Null before setup and when the access object has no delegate, so callers have to check.
ZKFileServer *ZKFindResultView::fileServer() const
{
    return m_access && m_access->delegate() ? &m_access->delegate()->findUIAccess_fileServer() : nullptr;
}

// ---- Options ----

std::shared_ptr<ZKCommonViewOptionsModel> ZKFindResultView::viewOptionsModel()
{
    if (!m_model)
        setViewOptionsModel(ZKViewOptions::sharedInstance().viewOptionsWithController(this));
    return m_model;
}

void ZKFindResultView::setViewOptionsModel(const std::shared_ptr<ZKCommonViewOptionsModel> &model)
{
    // The observer moves from the old model to the new one only on a real change; setting the same
    // model again must not register the view twice.
    if (model != m_model) {
        if (m_model)
            m_model->removeObserver(this);
        m_model = model;
        if (m_model) {
            // A new model brings its own order, so a sort chosen under the previous one no longer
            // counts.
            m_hasCustomSortSettings = false;
            m_model->addObserver(this, [this](const ZKNotification &n) { viewOptionsChanged(&n); });
        }
    }
    // Posted even if the model is the same as before.
    ZKNotificationCenter::defaultCenter().post(ZKBrowserViewOptionsChangedNotification, m_model.get());
}

// Moves the search from the shared default options to a set of its own, once: when it already has
// its own, nothing happens. The current values are copied into the new set, so the switch alone
// does not change how the results look.
void ZKFindResultView::switchToDirectoryViewOptions()
{
    ZKDirectoryAttributesStore &store = ZKDirectoryAttributesStore::sharedInstance();
    if (!store.useDefaultViewOptions(kFindOptionsKey, kFindBrowserID))
        return;
    const auto current = viewOptionsModel();
    store.setUseDefaultViewOptions(false, kFindOptionsKey, kFindBrowserID);
    const auto own = ZKViewOptionsMgr::sharedInstance().optionsForViewStyle(viewOptionsStyle(), kFindOptionsKey,
                                                                             kFindBrowserID);
    if (!own)
        return;
    if (current)
        own->updateWithOptionsModel(*current);
    // The server gets its settings from the new set before the model is installed, because
    // installing it notifies observers, who may then look at the server.
    if (ZKFileServer *server = fileServer())
        server->setServerSettings(fileServerSettingsFromViewOptions(*own));
    setViewOptionsModel(own);
    // Null because no single option changed; the whole set did.
    viewOptionsChanged(nullptr);
    // Posted by hand: nothing here changes which window has the focus.
    ZKNotificationCenter::defaultCenter().post(NSWindowDidBecomeKeyNotification, window());
}

ZKSortDescriptors ZKFindResultView::sortDescriptorsForArrangeOrder(int arrangeOrder, bool arrangeAscending,
                                                                   int sortOrder, bool sortAscending)
{
    return ZKBrowserViewController::sortDescriptorsForArrangeOrder(arrangeOrder, arrangeAscending, sortOrder,
                                                                   sortAscending);
}

ZKSortDescriptors ZKFindResultView::createSortDescriptors(const ZKCommonViewOptionsModel &model)
{
    return ZKBrowserViewController::createSortDescriptors(model);
}

QColor ZKFindResultView::textColorForOptions(const ZKCommonViewOptionsModel &model) const
{
    return model.useDefaultColors() ? ZKViewOptions::colorSetForController(this).textColor : model.textColor();
}

bool ZKFindResultView::usesSystemColors()
{
    return QOUtilities::runningOnMojave() && ZKUserDefaults::standardUserDefaults().boolForKey(kUseSystemColorsKey);
}

ZKFileServerSettingsPtr ZKFindResultView::fileServerSettingsFromViewOptions(const ZKCommonViewOptionsModel &model) const
{
    return ZKFileServerSettings::settings(
        ZKBrowserViewController::fileServerSettingsFromViewOptions(model, textColorForOptions(model)));
}

// Changes the server's current settings in place. The answer is false without a server or model,
// or when the browser's shared routine reports nothing to apply; only when it answers true are the
// sort descriptors rebuilt from the model.
bool ZKFindResultView::applyListingOptions(const ZKNotification *n)
{
    ZKFileServer *server = fileServer();
    const auto model = viewOptionsModel();
    if (!server || !model)
        return false;
    const ZKFileServerSettingsPtr settings = server->serverSettings();
    if (!ZKBrowserViewController::applyListingOptions(*settings, *model, textColorForOptions(*model), n,
                                                      m_hasCustomSortSettings))
        return false;
    settings->setSortDescriptors(createSortDescriptors(*model));
    return true;
}

ZKSortDescriptors ZKFindResultView::serverSortDescriptors() const
{
    ZKFileServer *server = fileServer();
    return server ? server->serverSettings()->sortDescriptors() : ZKSortDescriptors();
}

void ZKFindResultView::applySortDescriptors(const ZKSortDescriptors &descriptors)
{
    // Has to come first: otherwise the order would be written into the default options shared with
    // others.
    switchToDirectoryViewOptions();
    // Set after the switch, since installing a new model there clears this flag.
    m_hasCustomSortSettings = true;
    // The descriptors are reduced to two orders with their directions, which is the form the model
    // stores. The server's list is rebuilt from the same four values, so the two agree.
    const int arrangeOrder = ZKFileServer::arrangeOrderForSortDescriptors(descriptors);
    const bool arrangeAscending = ZKSortDescriptor::arrangeAscending(descriptors);
    const int sortOrder = ZKFileServer::sortOrderForSortDescriptors(descriptors);
    const bool sortAscending = ZKSortDescriptor::sortAscending(descriptors);
    if (const auto model = viewOptionsModel()) {
        model->setArrangeOrder(arrangeOrder);
        model->setArrangeAscending(arrangeAscending);
        model->setSortOrder(sortOrder);
        model->setSortAscending(sortAscending);
    }
    if (ZKFileServer *server = fileServer())
        server->serverSettings()->setSortDescriptors(
            sortDescriptorsForArrangeOrder(arrangeOrder, arrangeAscending, sortOrder, sortAscending));
}

// ---- Keys ----

bool ZKFindResultView::keyDownEvent(QKeyEvent *event)
{
    // Made at the first key press and kept; the destructor detaches it.
    if (!m_keyHandler)
        m_keyHandler = ZKBrowserKeyEventHandler::keyHandlerWithDelegate(this, false);
    return m_keyHandler->keyDownEvent(event);
}

// This and the next three answer from the server's descriptors, the order the listing is really
// set to, and not from the model. Without a server they work on an empty list.
int ZKFindResultView::key_arrangeOrder() { return ZKFileServer::arrangeOrderForSortDescriptors(serverSortDescriptors()); }

bool ZKFindResultView::key_arrangeAscending() { return ZKSortDescriptor::arrangeAscending(serverSortDescriptors()); }

int ZKFindResultView::key_sortOrder() { return ZKFileServer::sortOrderForSortDescriptors(serverSortDescriptors()); }

bool ZKFindResultView::key_sortAscending() { return ZKSortDescriptor::sortAscending(serverSortDescriptors()); }

bool ZKFindResultView::key_smartSort()
{
    const auto model = viewOptionsModel();
    return model && model->smartSort();
}

ZKFileServerRequestPtr ZKFindResultView::key_serverRequest()
{
    ZKFileServer *server = fileServer();
    return server ? server->serverRequestAtIndex(0) : nullptr;
}

ZKFileDescPtr ZKFindResultView::key_firstSelectedDesc(bool resolveAliases)
{
    return m_access ? m_access->firstSelectedDesc(resolveAliases) : nullptr;
}

ZKFileDescList ZKFindResultView::key_selection(bool resolveAliases)
{
    return m_access ? m_access->selectedDescs(resolveAliases) : ZKFileDescList();
}

void ZKFindResultView::key_sendDoubleClick()
{
    if (!m_access)
        return;
    // Aliases are resolved here, so the targets are opened; the contextual menu takes the
    // selection unresolved and so deals with the alias files themselves.
    const ZKFileDescList descs = m_access->selectedDescs(true);
    const auto model = viewOptionsModel();
    const bool packagesAsFolders = model && model->treatPackagesAsFolders();
    ZKRevealBehavior behavior = ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser);
    if (descs.isEmpty())
        return;
    QWidget *sheetWindow = window();
    // A frameless window is treated like the desktop: the items may open in any window instead of
    // this browser, and no sheet is attached to it.
    if (sheetWindow && sheetWindow->windowFlags().testFlag(Qt::FramelessWindowHint)) {
        behavior = ZKRevealer::behaviorForDesktop(ZKRevealBehaviorAnyWindow);
        sheetWindow = nullptr;
    }
    if (m_access->delegate())
        m_access->delegate()->findUIAccess_zoomEffectsForSelection();
    ZKRevealer::openItems(descs, ZKRevealParameters::params(packagesAsFolders, {{QStringLiteral("ignoreGatekeeper"), false}}),
                          sheetWindow, behavior);
}

// ---- Contextual menu ----

void ZKFindResultView::menuNeedsUpdate(QMenu *menu)
{
    ZKMenuCommandMgr::sharedInstance().findContextualMenu(m_access ? m_access->selectedDescs(false) : ZKFileDescList(),
                                                          menu);
}

// ---- Drags ----

void ZKFindResultView::selectionDragBegan()
{
    // Remembered at the start, because the selection may be a different one by the time the drag
    // ends.
    m_dragged = m_access ? m_access->selectedDescs(false) : ZKFileDescList();
}

void ZKFindResultView::selectionDragEnded(Qt::DropAction action)
{
    // Emptied whatever the outcome, so a cancelled or copying drag leaves nothing behind for the
    // next one.
    ZKFileDescList dragged = std::exchange(m_dragged, {});
    if (action != Qt::MoveAction || dragged.isEmpty())
        return;
    // The view may be destroyed while the files are being checked. The guarded pointer is tested
    // only back on the main thread, where widgets live and die.
    QPointer<ZKFindResultView> self(this);
    // Asking the file system can block on a slow volume, so it is done off the main thread.
    ZKListingPool::run([self, dragged = std::move(dragged)] {
        ZKFileDescList gone;
        for (const ZKFileDescPtr &desc : dragged) {
            struct stat st;
            // A move may leave some files behind, so each path is checked: of three dragged with
            // one left in place, two are removed from the results. lstat() looks at a link itself,
            // so a link whose target is missing still counts as there.
            if (::lstat(desc->nativePath().constData(), &st) != 0)
                gone.append(desc);
        }
        if (gone.isEmpty())
            return;
        ZKPerform::onMainThread([self, gone] {
            if (self && self->findUIAccess())
                self->findUIAccess()->removeItems(gone);
        });
    });
}
