// The browser window's back and forward commands through the active tab's history.

#include "ZKFileBrowserDocument.h"

#include "Browser.h"
#include "ZKBackForwardButton.h"
#include "ZKRecentListRequestManager.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QMenu>

namespace {
// Back, forward and a choice from the history menu share these parameters, so the "ui" value does
// not tell them apart.
ZKRevealParametersPtr historyParams()
{
    return ZKRevealParameters::params(true, {{QStringLiteral("ui"), QStringLiteral("backButton")}});
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Back and forward

void ZKFileBrowserDocument::registerHistoryCommands()
{
    registerAction(QStringLiteral("goBackPath:"), [this](QObject *) { goBackPath(); }, [this](QObject *) { return hasBack(); });
    registerAction(QStringLiteral("goForwardPath:"), [this](QObject *) { goForwardPath(); },
                   [this](QObject *) { return hasForward(); });
    // The last two commands are registered without a rule. They can do so because goBackPath() and
    // goForwardPath() test the history themselves and the menu command ignores an item without a
    // request.
    registerAction(QStringLiteral("goBackForwardPath:"), [this](QObject *sender) { goBackForwardPath(sender); });
    registerAction(QStringLiteral("goBackForwardPopUp:"), [this](QObject *sender) { goBackForwardPopUp(sender); });
}

void ZKFileBrowserDocument::goBackPath()
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    ZKRecentListRequestManager *history = tabs ? tabs->recentRequestManager() : nullptr;
    // Tested again although the command has a rule, because goBackForwardPath() calls this method
    // directly.
    if (!history || !history->hasBack())
        return;
    if (const ZKFileServerRequestPtr request = history->getBack())
        setServerRequestSelectPrevious(request, historyParams());
}

void ZKFileBrowserDocument::goForwardPath()
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    ZKRecentListRequestManager *history = tabs ? tabs->recentRequestManager() : nullptr;
    if (!history || !history->hasForward())
        return;
    if (const ZKFileServerRequestPtr request = history->getForward())
        setServerRequestSelectPrevious(request, historyParams());
}

void ZKFileBrowserDocument::goBackForwardPath(QObject *sender)
{
    if (auto *button = qobject_cast<ZKBackForwardButton *>(sender)) {
        // A negative clicked segment means there was no click to go by, and the selected segment
        // decides. Clicked -1 with selected 1 goes forward.
        const int segment = button->clickedSegment() >= 0 ? button->clickedSegment() : button->selectedSegment();
        if (segment == 0)
            goBackPath();
        else if (segment == 1)
            goForwardPath();
        return;
    }
    // A menu item has no segments and stands for back, which matches validateAction(), where the
    // Back item's menu form depends on hasBack().
    if (qobject_cast<QAction *>(sender))
        goBackPath();
}

void ZKFileBrowserDocument::goBackForwardPopUp(QObject *sender)
{
    if (const ZKFileServerRequestPtr request = ZKRecentListRequestManager::requestOfMenuItem(qobject_cast<QAction *>(sender)))
        setServerRequestSelectPrevious(request, historyParams());
}

// Returns null when there is no active tab manager or history, so a caller has to test the result.
QMenu *ZKFileBrowserDocument::buildBackForwardMenu(bool back)
{
    ZKTabbedBrowserViewMgr *tabs = activeTabs();
    ZKRecentListRequestManager *history = tabs ? tabs->recentRequestManager() : nullptr;
    if (!history)
        return nullptr;
    QMenu *menu = history->recentMenu(back, QStringLiteral("goBackForwardPopUp:"), m_window);
    // Each item is connected with the document as context, so the connection ends if the document
    // goes first. The captured item is the sender itself and therefore exists whenever the handler
    // runs.
    for (QAction *item : menu->actions())
        connect(item, &QAction::triggered, this, [this, item] { goBackForwardPopUp(item); });
    return menu;
}

void ZKFileBrowserDocument::setServerRequestSelectPrevious(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params)
{
    Browser *b = CBM_currentBrowser();
    if (!b || !request)
        return;
    ZKFileServerRequestPtr shown = request;
    const ZKFileServerRequestPtr current = b->serverRequest();
    // A browser that shows nothing yet has no current request; parent then stays null and the
    // request is used unchanged.
    const ZKFileDescPtr from = current ? current->directory() : nullptr;
    const ZKFileDescPtr parent = from ? from->parentDesc() : nullptr;
    // Going from /a/b to /a shows /a with b selected. A target that is not the direct parent, such
    // as / or /c, keeps the selection of its own request. The change is made on a copy, so the
    // request held by the history is not altered.
    if (parent && request->directory() && parent->isEqualToDesc(request->directory())) {
        // Going up selects the folder one came from.
        shown = request->copy();
        shown->setSelectionSpec(ZKSelectionSpec::spec({from}, true));
    }
    b->setServerRequest(shown, params);
}
