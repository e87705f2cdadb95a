/*
 * Builds Share submenus whose contents are worked out afresh at each opening. menu() ties a new
 * QMenu's aboutToShow to menuNeedsUpdate(), which clears it and adds up to two actions that are
 * sent along the responder chain when triggered.
 */
#include "QOShareMenu.h"

#include "Browser.h"
#include "ZKDesktopEntry.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"

#include <QIcon>
#include <QMenu>

QOShareMenu &QOShareMenu::sharedInstance()
{
    static QOShareMenu *instance = new QOShareMenu;
    return *instance;
}

QString QOShareMenu::mailApplicationName()
{
    const ZKDesktopEntryPtr entry = ZKLaunchServices::defaultApplicationForMimeType(QStringLiteral("x-scheme-handler/mailto"));
    return entry ? entry->name() : QString();
}

QMenu *QOShareMenu::menu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // The menu is captured because one shared instance serves many menus; its connection goes away
    // with it.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        Browser *browser = ZKRevealer::activeBrowser(false);
        menuNeedsUpdate(menu, browser ? browser->selectedDescs(true) : ZKFileDescList());
    });
    return menu;
}

void QOShareMenu::menuNeedsUpdate(QMenu *menu, const ZKFileDescList &selection)
{
    menu->clear();
    bool hasFiles = false;
    // One real file is enough: null descriptors and the computer itself do not count, so a
    // selection of just the computer leaves the menu empty.
    for (const ZKFileDescPtr &d : selection)
        hasFiles = hasFiles || (d && !d->isComputer());
    const QString mail = mailApplicationName();
    if (!hasFiles || mail.isEmpty())
        return;
    const QIcon icon = QIcon::fromTheme(QStringLiteral("mail-send"));
    const auto add = [menu](const QIcon &icon, const QString &title, const QString &action) {
        QAction *item = menu->addAction(icon, title);
        ZKSetMenuItemAction(item, action);
        // The enabled state is a snapshot taken at filling; the target is looked up again when the
        // item is triggered.
        item->setEnabled(ZKResponderChain::targetForAction(action) != nullptr);
        QObject::connect(item, &QAction::triggered, menu, [action] { ZKResponderChain::tryToPerform(action); });
    };
    add(icon, mail, QStringLiteral("share:"));
    add(icon, ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Compress and %@"), QStringLiteral("menuBar")), mail), QStringLiteral("compressAndEmail:"));
}
