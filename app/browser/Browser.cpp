/*
 * Forwards the calls made on a browser to the view it owns, so callers need not check whether a
 * view is installed. Stopping and loading a request go straight to the view, while most queries,
 * filters and selection calls go to the model that the view supplies. The model is looked up again
 * on each call, so replacing the view redirects later calls at once. With no view or model,
 * getters return an empty value and commands do nothing.
 */
#include "Browser.h"

#include "BrowserModel.h"
#include "ZKBrowserViewController.h"

#include <QWidget>

Browser::Browser(quint16 browserID)
    : m_browserID(browserID)
{
}

Browser::~Browser()
{
    // Released in the destructor body, while the other members still exist, rather than during
    // member destruction.
    m_browserView.reset();
}

void Browser::setBrowserView(std::unique_ptr<BrowserViewProtocol> view)
{
    // Takes ownership of the view. Passing null leaves the browser without one, and the fallbacks
    // then apply.
    m_browserView = std::move(view);
}

QWidget *Browser::window() const { return m_browserView ? m_browserView->window() : nullptr; }
QWidget *Browser::containingView() const { return m_browserView ? m_browserView->containingView() : nullptr; }
QWidget *Browser::responderView() const { return m_browserView ? m_browserView->responderView() : nullptr; }
BrowserModel *Browser::browserModel() const { return m_browserView ? m_browserView->model() : nullptr; }

void Browser::stop()
{
    if (m_browserView)
        m_browserView->stop();
}

void Browser::setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    // Without a view the request is dropped, not kept for a view installed later, so
    // setBrowserView() has to come first.
    if (m_browserView)
        m_browserView->setServerRequest(request, params);
}

// Declares m and returns from the enclosing function when there is no model. It expands to two
// statements, so it can't be the body of an unbraced if. An empty argument gives the plain return
// that void methods need.
#define MODEL_OR(fallback) BrowserModel *m = browserModel(); if (!m) return fallback;

ZKFileServerRequestPtr Browser::serverRequest() const { MODEL_OR(nullptr) return m->serverRequest(); }
ZKFileServerRequestPtr Browser::rootServerRequest() const { MODEL_OR(nullptr) return m->rootServerRequest(); }
ZKFileServerItemList Browser::addListRequest(const ZKFileServerRequestPtr &request) { MODEL_OR({}) return m->addListRequest(request); }
void Browser::removeAllRequests() { MODEL_OR() m->removeAllRequests(); }
ZKItemFilter Browser::itemFilter() const { MODEL_OR({}) return m->itemFilter(); }
void Browser::setItemFilter(ZKItemFilter filter) { MODEL_OR() m->setItemFilter(std::move(filter)); }
void Browser::setServerItemFilter(ZKItemFilter filter) { MODEL_OR() m->setServerItemFilter(std::move(filter)); }
void Browser::removeItemsFromDisplay(const ZKFileServerItemList &items) { MODEL_OR() m->removeItemsFromDisplay(items); }
ZKFileDescPtr Browser::containingDirectory() const { MODEL_OR(nullptr) return m->containingDirectory(); }
void Browser::setCustomContainingDirectory(const ZKFileDescPtr &dir) { MODEL_OR() m->setCustomContainingDirectory(dir); }
bool Browser::isBusy() const { MODEL_OR(false) return m->isBusy(); }
qsizetype Browser::numItemsSelected() const { MODEL_OR(0) return m->numItemsSelected(); }
ZKFileDescList Browser::selectedDescs(bool resolveAliases) const { MODEL_OR({}) return m->selectedDescs(resolveAliases); }
ZKSelectionHandOver Browser::selectionHandOver() const
{
    MODEL_OR({})
    const ZKBrowserViewController *vc = m->viewController();
    // A model may have no view controller, hence this second check.
    return vc ? vc->selectionHandOver() : ZKSelectionHandOver();
}
ZKFileDescPtr Browser::firstSelectedDesc(bool resolveAliases) const { MODEL_OR(nullptr) return m->firstSelectedDesc(resolveAliases); }
ZKFileServerItemList Browser::selectedItems() const { MODEL_OR({}) return m->selectedItems(); }
ZKFileServerItemPtr Browser::firstSelectedItem() const { MODEL_OR(nullptr) return m->firstSelectedItem(); }
void Browser::selectDescs(const ZKFileDescList &descs, bool extend, bool selectOnReload)
{
    MODEL_OR() m->selectDescs(descs, extend, selectOnReload);
}
void Browser::scrollToSelection() { MODEL_OR() m->scrollToSelection(); }
ZKFileServerItemList Browser::visibleItems() const { MODEL_OR({}) return m->visibleItems(); }
quint64 Browser::numberOfVisibleItemsForDisplay(quint64 *numSelected) const
{
    // With no model this returns 0 and leaves *numSelected unwritten, so callers should initialise
    // it.
    MODEL_OR(0) return m->numberOfVisibleItemsForDisplay(numSelected);
}
QRect Browser::screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const
{
    MODEL_OR(QRect()) return m->screenRectForItemWithDesc(desc, iconRect);
}

#undef MODEL_OR

ZKUndoManager *Browser::undoManager() const
{
    // Climbs from the containing view through its parents, and the nearest non-null manager wins.
    // A provider that returns null doesn't end the search.
    for (QWidget *w = containingView(); w; w = w->parentWidget())
        if (auto *provider = dynamic_cast<ZKUndoManagerProvider *>(w))
            if (ZKUndoManager *manager = provider->undoManager())
                return manager;
    return nullptr;
}

void Browser::showParentDirectory()
{
    if (BrowserModel *m = browserModel(); m && m->viewController())
        m->viewController()->showParentDirectory();
}
