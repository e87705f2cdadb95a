/*
 * Rebuilds the changing part of the New Tab submenu: tab commands first, then the closed tabs that
 * can still be offered. Those come as tokens from the active pane's undo manager; each is unpacked
 * down to the folder its tab showed, and choosing one sends openRecentTab: up the responder chain
 * with the token as the item's data.
 */
#include "ZKNewTabSubmenu.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKBrowserTabSpec.h"
#include "ZKBrowserUndoManager.h"
#include "ZKFileBrowserDocument.h"
#include "ZKImageStore.h"
#include "ZKLocalizedString.h"
#include "ZKMainMenu.h"
#include "ZKMenuKeyManager.h"
#include "ZKMenuItem.h"
#include "ZKRevealer.h"
#include "ZKTabBarContainer.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QMenu>

namespace {
// The closed-tab tokens of the pane commands act on, newest first.
QList<ZKActionTokenPtr> activePaneCloseTabTokens()
{
    QWidget *window = nullptr;
    if (Browser *browser = ZKRevealer::activeBrowser(false))
        if (QWidget *view = dynamic_cast<QWidget *>(browser))
            window = view->window();
    // Without an active browser widget the first listed browser window serves. An empty list gives
    // null, which each later step passes on until an empty token list is returned.
    if (!window)
        window = ZKRevealer::browserWindows(true).value(0);
    auto *document = window ? dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window)) : nullptr;
    QOBrowserViewController *pane = document && document->container() ? document->container()->activeBrowserViewController() : nullptr;
    auto *undo = pane ? qobject_cast<ZKSharedUndoManager *>(pane->undoManager()) : nullptr;
    return undo ? undo->closeTabTokens() : QList<ZKActionTokenPtr>();
}
} // namespace

void ZKNewTabSubmenu::menuNeedsUpdate()
{
    QMenu *target = menu();
    if (!target)
        return;
    removeTail();
    for (QAction *a : ZKTabBarContainer::appendTabMenuItems(target, false, true, false, false))
        if (!a->isSeparator())
            QObject::connect(a, &QAction::triggered, a, [a] { ZKMainMenu::sendAction(a); });

    target->addSeparator();
    QAction *recent = target->addAction(ZKLocalizedString(QStringLiteral("Recently Closed Tabs")));
    recent->setEnabled(false);
    auto *submenu = new QMenu(target);
    for (const ZKActionTokenPtr &token : activePaneCloseTabTokens()) {
        const auto &results = token ? token->resultDictionaries() : std::nullopt;
        if (!results || results->isEmpty())
            continue;
        // Only the first result's tab spec is read. A token whose request is not for a directory,
        // or whose folder is gone or nameless, is left out of the menu but not removed from the
        // undo manager.
        const ZKBrowserTabSpecPtr spec = results->first().value(ZKTabUndoActionTabSpec).value<ZKBrowserTabSpecPtr>();
        const ZKFileServerRequestPtr request = spec ? spec->serverRequest() : nullptr;
        const ZKFileDescPtr folder = request && request->type() == ZKFileServerRequest::Directory ? request->directory() : nullptr;
        if (!folder || !folder->stillExists() || folder->displayName().isEmpty())
            continue;
        QAction *a = submenu->addAction(QIcon(ZKImageStore::sharedInstance().iconImage(folder, 16)), folder->displayName());
        ZKSetMenuItemAction(a, QStringLiteral("openRecentTab:"));
        // Two closed tabs of one folder make two rows with the same title; the token tells them
        // apart.
        a->setData(QVariant::fromValue(token));
        QObject::connect(a, &QAction::triggered, a, [a] { ZKMainMenu::sendAction(a); });
    }
    if (submenu->isEmpty()) {
        // Never attached, it would otherwise stay behind as a child of the target, one more for
        // each rebuild.
        delete submenu;
    } else {
        recent->setMenu(submenu);
        recent->setEnabled(true);
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { ZKMainMenu::validateMenu(submenu); });
    }
    // The person's own shortcuts for the items made now.
    ZKMenuKeyManager::sharedInstance().applyUserKeys(target);
    ZKMainMenu::validateMenu(target);
}
