#include "ZKNewTabSubmenu.h"

#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "ZKBrowserTabSpec.h"
#include "ZKBrowserUndoManager.h"
#include "ZKFileBrowserDocument.h"
#include "ZKImageStore.h"
#include "ZKLocalizedString.h"
#include "ZKMainMenu.h"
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
    if (!window)
        window = ZKRevealer::browserWindows(true).value(0);
    auto *document = window ? dynamic_cast<ZKFileBrowserDocument *>(ZKResponderChain::windowDocument(window)) : nullptr;
    QOBrowserViewController *pane = document && document->container() ? document->container()->activeBrowserViewController() : nullptr;
    auto *undo = pane ? qobject_cast<ZKSharedUndoManager *>(pane->undoManager()) : nullptr;
    return undo ? undo->closeTabTokens() : QList<ZKActionTokenPtr>();
}
} // namespace

bool ZKNewTabSubmenu::install()
{
    QAction *item = ZKMainMenu::sharedInstance().itemWithAction(QStringLiteral("createNewTab:"));
    auto *menu = item ? qobject_cast<QMenu *>(item->parent()) : nullptr;
    if (!menu || m_menu)
        return menu && menu == m_menu;
    m_menu = menu;
    m_newTabIndex = menu->actions().indexOf(item);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this] { menuNeedsUpdate(); });
    return true;
}

void ZKNewTabSubmenu::menuNeedsUpdate()
{
    if (!m_menu)
        return;
    const QList<QAction *> items = m_menu->actions();
    for (qsizetype i = m_newTabIndex + 1; i < items.size(); ++i) {
        m_menu->removeAction(items.at(i));
        items.at(i)->deleteLater();
    }
    for (QAction *a : ZKTabBarContainer::appendTabMenuItems(m_menu, false, true, false, false))
        if (!a->isSeparator())
            QObject::connect(a, &QAction::triggered, a, [a] { ZKMainMenu::sendAction(a); });

    m_menu->addSeparator();
    QAction *recent = m_menu->addAction(ZKLocalizedString(QStringLiteral("Recently Closed Tabs")));
    recent->setEnabled(false);
    auto *submenu = new QMenu(m_menu);
    for (const ZKActionTokenPtr &token : activePaneCloseTabTokens()) {
        const auto &results = token ? token->resultDictionaries() : std::nullopt;
        if (!results || results->isEmpty())
            continue;
        const ZKBrowserTabSpecPtr spec = results->first().value(ZKTabUndoActionTabSpec).value<ZKBrowserTabSpecPtr>();
        const ZKFileServerRequestPtr request = spec ? spec->serverRequest() : nullptr;
        const ZKFileDescPtr folder = request && request->type() == ZKFileServerRequest::Directory ? request->directory() : nullptr;
        if (!folder || !folder->stillExists() || folder->displayName().isEmpty())
            continue;
        QAction *a = submenu->addAction(QIcon(ZKImageStore::sharedInstance().iconImage(folder, 16)), folder->displayName());
        ZKSetMenuItemAction(a, QStringLiteral("openRecentTab:"));
        a->setData(QVariant::fromValue(token));
        QObject::connect(a, &QAction::triggered, a, [a] { ZKMainMenu::sendAction(a); });
    }
    if (submenu->isEmpty()) {
        delete submenu;
    } else {
        recent->setMenu(submenu);
        recent->setEnabled(true);
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [submenu] { ZKMainMenu::validateMenu(submenu); });
    }
    ZKMainMenu::validateMenu(m_menu);
}
