/*
 * Makes toolbar buttons that open a menu at a press, with the menu chosen by identifier from one
 * table of maker functions. The constructor asks the table once and keeps the result. The
 * documents, applications and tab set menus start empty and are filled each time they are about to
 * show, so they follow the current state. A file chosen in the first two goes through
 * sendMenuItemAction(), a tab set's action straight to the responder chain.
 */
#include "ZKSimpleToolbarPopUp.h"

#include "ZKApplicationsMgr.h"
#include "ZKBrowserContextualMenu.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKMenu.h"
#include "ZKMenuItem.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKSegmentedControl.h"
#include "ZKSimpleToolbarButtonCache.h"
#include "ZKStandardMenus.h"
#include "ZKTabBarContainer.h"
#include "ZKToolbarItem.h"

#include <QDir>

namespace {
constexpr int kButtonWidth = 34;

// Sends a chosen file item's action up the chain: "menuItemAction:" with a QAction whose data is
// the item's path; when nobody takes it, the item is opened as a double click opens it.
void sendMenuItemAction(QMenu *menu, const ZKMenuItem &item)
{
    // Entries that stand for no file have nothing to send.
    if (!item.desc)
        return;
    // The carrier lives on the stack and is gone when this function returns, so a receiver has to
    // read the path during the call and not keep the pointer.
    QAction carrier(item.title);
    carrier.setData(item.desc->path());
    ZKSetMenuItemAction(&carrier, QStringLiteral("menuItemAction:"));
    if (!ZKResponderChain::tryToPerform(QStringLiteral("menuItemAction:"), &carrier, menu))
        ZKRevealer::openItems({item.desc}, nullptr, nullptr, ZKRevealer::behaviorFromUserDefaults());
}

QMenu *documentsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // Filling at this moment rather than at construction avoids reading the folder until it is
    // needed and shows files added since the last opening.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        menu->clear();
        const ZKFileDescPtr documents = ZKDefaultDirectory::documents();
        if (!documents || !documents->stillExists()) {
            // A disabled line tells the user why there is nothing to choose; it can't be
            // triggered.
            menu->addAction(QObject::tr("No Documents folder"))->setEnabled(false);
            return;
        }
        ZKFileDescList items;
        const QDir dir(documents->path());
        // Hidden entries are left out because the filter does not ask for them. A name that yields
        // no descriptor is skipped. The order used here is only the starting one, as the model
        // sorts again below.
        for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase))
            if (ZKFileDescPtr d = ZKFileDesc::descNoResolve(dir.filePath(name)))
                items.append(d);
        ZKMenuPtr model = ZKMenu::menuWithArray(items, documents);
        model->sortItems();
        model->addToMenu(menu, [menu](const ZKMenuItem &item) { sendMenuItemAction(menu, item); }, true);
        if (menu->isEmpty())
            menu->addAction(QObject::tr("Empty"))->setEnabled(false);
    });
    return menu;
}

QMenu *applicationsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        menu->clear();
        // Cleared first for the same reason as the documents menu: otherwise each opening would
        // add the applications once more.
        ZKApplicationsMgr::sharedInstance().fillApplicationsMenu(
            menu, [menu](const ZKMenuItem &item) { sendMenuItemAction(menu, item); }, true);
    });
    return menu;
}

QMenu *tabSetsMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        menu->clear();
        // The actions come back as a list so that each can be connected here; separators have
        // nothing to trigger.
        const QList<QAction *> items = ZKTabBarContainer::appendTabMenuItems(menu, false, false, true, false);
        for (QAction *item : items) {
            if (item->isSeparator())
                continue;
            // The action itself is the sender, so the receiver can tell which tab set was chosen;
            // its name is looked up when it is triggered.
            QObject::connect(item, &QAction::triggered, menu, [item, menu] {
                ZKResponderChain::tryToPerform(ZKMenuItemAction(item), item, menu);
            });
        }
        if (items.isEmpty())
            menu->addAction(QObject::tr("No Tab Sets"))->setEnabled(false);
    });
    return menu;
}

// The standard menus are made without a parent: the pop-up takes them.
QMenu *adopted(QMenu *menu, QWidget *parent)
{
    // The window flags are passed along because setParent() without them would strip the pop-up
    // type and embed the menu in the button. With no parent, the menu stays the caller's to
    // delete.
    if (parent)
        menu->setParent(parent, menu->windowFlags());
    return menu;
}
}

QHash<QString, ZKSimpleToolbarPopUp::MenuMaker> &ZKSimpleToolbarPopUp::makers()
{
    // Built at the first call and shared by the whole process. It is returned by reference, so
    // setMenuMaker() changes what later buttons get, while existing buttons keep the menu they
    // were made with.
    static QHash<QString, MenuMaker> makers = {
        {ZKDocumentsToolbarItemIdentifier, documentsMenu},
        {ZKApplicationsToolbarItemIdentifier, applicationsMenu},
        {ZKTabSetsToolbarItemIdentifier, tabSetsMenu},
        {ZKActionToolbarItemIdentifier, [](QWidget *parent) -> QMenu * { return new ZKActionPopUpMenu(parent); }},
        {ZKArrangeToolbarItemIdentifier, [](QWidget *parent) { return adopted(ZKStandardMenus::arrangeMenu(nullptr), parent); }},
        {ZKSortToolbarItemIdentifier, [](QWidget *parent) { return adopted(ZKStandardMenus::sortMenu(nullptr), parent); }},
        {ZKPathToolbarItemIdentifier, [](QWidget *parent) -> QMenu * { return new ZKPathPopUpMenu(parent); }},
    };
    return makers;
}

void ZKSimpleToolbarPopUp::setMenuMaker(const QString &identifier, MenuMaker maker)
{
    // An empty maker removes the entry, after which hasMenu() is false and makeMenu() returns null
    // for that identifier.
    if (maker)
        makers().insert(identifier, std::move(maker));
    else
        makers().remove(identifier);
}

bool ZKSimpleToolbarPopUp::hasMenu(const QString &identifier)
{
    return makers().contains(identifier);
}

QMenu *ZKSimpleToolbarPopUp::makeMenu(const QString &identifier, QWidget *parent)
{
    const auto it = makers().constFind(identifier);
    // The maker gets the parent for the new menu; an unknown identifier gives null, which the
    // constructor checks for.
    return it == makers().constEnd() ? nullptr : (*it)(parent);
}

ZKSimpleToolbarPopUp *ZKSimpleToolbarPopUp::button(const QString &identifier, ZKToolbarItem *item)
{
    return new ZKSimpleToolbarPopUp(identifier, item);
}

ZKSimpleToolbarPopUp::ZKSimpleToolbarPopUp(const QString &identifier, ZKToolbarItem *item) : m_buttonID(identifier)
{
    setFixedSize(kButtonWidth, int(ZKSegmentedCell::segmentedCellButtonHeight()));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    // Matches the 30x18 points of the arrowed image, so it is shown unscaled within the 34-wide
    // button.
    setIconSize(QSize(30, 18));
    // Always the image without Alt; unlike the Quick Look button, a pop-up does not follow the
    // key.
    setIcon(ZKSimpleToolbarButtonCache::sharedInstance().buttonImage(identifier, false));
    // The menu opens on the press itself, so there is no separate click action to connect.
    setPopupMode(QToolButton::InstantPopup);
    // The image carries its own arrow.
    setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    // The button is the menu's parent, so the menu is deleted with it; setMenu() alone does not
    // take ownership. Without a maker the button still appears, but opens nothing, and the log
    // says so.
    if (QMenu *menu = makeMenu(identifier, this))
        setMenu(menu);
    else
        ZKLog("ZKSimpleToolbarPopUp", "button:", QStringLiteral("ZKSimpleToolbarPopUp: no menu"));
    Q_UNUSED(item);
}
