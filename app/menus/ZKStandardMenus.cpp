/*
 * Builds the Arrange and Sort menus, alone or combined with their direction items, and keeps the
 * Trash submenu of the menu bar up to date. Each field or direction item carries its value as
 * represented object and sends one action per menu, so the receiver tells the choices apart by
 * that value. With a null target, as in the menu bar, the action goes up the active window's
 * responder chain. The Arrange and Sort menus are filled once when made, whereas the single Trash
 * menu is refilled on opening when its service reports a new build.
 */
#include "ZKStandardMenus.h"

#include "QOTrashMenuManager.h"
#include "ZKFileDesc.h"
#include "ZKMenuCommandMgr.h"
#include "ZKNaturalSort.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <algorithm>

namespace {

// Titles stay plain literals in the tables and are translated here while a menu is built, so a
// finished menu keeps its wording until it is made again.
QString tr(const char *text)
{
    return QCoreApplication::translate("menuBar", text);
}

// The code ends up as the item's represented object, not as its tag.
struct Field {
    const char *title;
    int code;
};

QMenu *fieldMenu(QWidget *target, const QString &action, std::initializer_list<Field> fields, bool withNone)
{
    auto *menu = new QMenu;
    ZKMenuCommandMgr::prepareMenu(menu);
    QList<QAction *> items;
    for (const Field &f : fields)
        items.append(ZKMenuCommandMgr::sharedInstance().item(tr(f.title), action, target, menu, f.code));
    // Sorting follows the translated titles, so the order differs by language and not by the order
    // of the table; equal titles keep their table order. In English, Access and Application come
    // before Date Added.
    std::stable_sort(items.begin(), items.end(), [](QAction *a, QAction *b) { return ZKNaturalSort::compareTexts(a->text(), b->text()) < 0; });
    menu->addActions(items);
    // Added after the sort, so None stays last behind its separator instead of being sorted among
    // the fields.
    if (withNone) {
        menu->addSeparator();
        menu->addAction(ZKMenuCommandMgr::sharedInstance().item(tr("None"), action, target, menu, int(ZKStandardMenus::kArrangeNone)));
    }
    return menu;
}

// The represented object is true for the ascending item and false for the descending one.
QMenu *directionMenu(QWidget *target, const QString &action, const char *ascending, const char *descending)
{
    auto *menu = new QMenu;
    ZKMenuCommandMgr::prepareMenu(menu);
    menu->addAction(ZKMenuCommandMgr::sharedInstance().item(tr(ascending), action, target, menu, true));
    menu->addAction(ZKMenuCommandMgr::sharedInstance().item(tr(descending), action, target, menu, false));
    return menu;
}

// Header, indented direction items, header, indented field items.
QMenu *combined(const char *directionHeader, QMenu *direction, const char *fieldHeader, QMenu *fields)
{
    auto *menu = new QMenu;
    ZKMenuCommandMgr::prepareMenu(menu);
    auto header = [menu](const char *title) {
        QAction *h = menu->addSection(tr(title));
        h->setEnabled(false);
    };
    auto append = [menu](QMenu *from) {
        // actions() returns a copy of the list, so taking items out of the source menu does not
        // disturb the loop.
        for (QAction *a : from->actions()) {
            from->removeAction(a);
            // The items were children of the source menu and would be deleted with it below; the
            // new parent keeps them alive. Their data and connections move along unchanged.
            a->setParent(menu);
            if (!a->isSeparator())
                a->setText(QStringLiteral("    ") + a->text());   // indentation level 1
            menu->addAction(a);
        }
        delete from;
    };
    header(directionHeader);
    append(direction);
    header(fieldHeader);
    append(fields);
    return menu;
}

} // namespace

// Holds 14 fields, a separator and None, 16 actions in all.
QMenu *ZKStandardMenus::arrangeByMenu(QWidget *target)
{
    return fieldMenu(target, QStringLiteral("arrangeByAction:"),
                     {{"Name", kArrangeName}, {"Date Modified", kArrangeDateModified}, {"Date Created", kArrangeDateCreated},
                      {"Date Last Opened", kArrangeDateLastOpened}, {"Date Added", kArrangeDateAdded}, {"Size", kArrangeSize},
                      {"Kind", kArrangeKind}, {"Label", kArrangeLabel}, {"Access", kArrangeAccess}, {"Owner", kArrangeOwner},
                      {"Group", kArrangeGroup}, {"Extension", kArrangeExtension}, {"Application", kArrangeApplication},
                      {"Rating", kArrangeRating}},
                     true);
}

QMenu *ZKStandardMenus::sortByMenu(QWidget *target)
{
    return fieldMenu(target, QStringLiteral("sortByAction:"),
                     {{"Name", kSortName}, {"Date Modified", kSortDateModified}, {"Date Created", kSortDateCreated},
                      {"Date Last Opened", kSortDateLastOpened}, {"Date Added", kSortDateAdded}, {"Size", kSortSize},
                      {"Kind", kSortKind}, {"Version", kSortVersion}, {"Label", kSortLabel}, {"Path", kSortPath},
                      {"Comments", kSortComments}, {"Access", kSortAccess}, {"Owner", kSortOwner}, {"Group", kSortGroup},
                      {"Extension", kSortExtension}, {"Parent", kSortParent}, {"Application", kSortApplication},
                      {"Info", kSortInfo}, {"Tags", kSortTags}, {"Rating", kSortRating}},
                     false);
}

QMenu *ZKStandardMenus::arrangeAscendingMenu(QWidget *target)
{
    return directionMenu(target, QStringLiteral("arrangeAscendingAction:"), "Arrange Ascending", "Arrange Descending");
}

QMenu *ZKStandardMenus::sortAscendingMenu(QWidget *target)
{
    return directionMenu(target, QStringLiteral("sortAscendingAction:"), "Sort Ascending", "Sort Descending");
}

// Consumes both partial menus. The result has 20 actions: a header, 2 directions, a second header
// and the 16 of arrangeByMenu().
QMenu *ZKStandardMenus::arrangeMenu(QWidget *target)
{
    return combined("Arrange Direction", arrangeAscendingMenu(target), "Arrange by", arrangeByMenu(target));
}

// Comes to 24 actions, as the 20 sort fields have no None entry: two headers, 2 directions and 20
// fields.
QMenu *ZKStandardMenus::sortMenu(QWidget *target)
{
    return combined("Sort Direction", sortAscendingMenu(target), "Sort by", sortByMenu(target));
}

void ZKStandardMenus::installInto(QAction *arrangePlaceholder, QAction *sortPlaceholder)
{
    for (auto [item, make] : {std::pair{arrangePlaceholder, &ZKStandardMenus::arrangeMenu}, std::pair{sortPlaceholder, &ZKStandardMenus::sortMenu}}) {
        // An item that already has a menu is left alone, so a repeated call builds nothing twice;
        // either placeholder may be null.
        if (!item || item->menu())
            continue;
        QMenu *menu = make(nullptr);
        // setMenu() leaves ownership with the caller, and the menu has no parent, so it is deleted
        // through the placeholder's end.
        QObject::connect(item, &QObject::destroyed, menu, &QObject::deleteLater);
        item->setMenu(menu);
        item->setEnabled(true);
    }
}

// ---- Trash submenu -----------------------------------------------------------------------------

namespace {
ZKMenuBarTrashMenu *g_trashMenu = nullptr;
}

void ZKMenuBarTrashMenu::install(QAction *trashPlaceholder)
{
    // While an instance lives, further calls do nothing, even with another placeholder. The
    // application object owns it.
    if (!g_trashMenu)
        g_trashMenu = new ZKMenuBarTrashMenu(trashPlaceholder, qApp);
}

ZKMenuBarTrashMenu *ZKMenuBarTrashMenu::instance()
{
    return g_trashMenu;
}

ZKMenuBarTrashMenu::ZKMenuBarTrashMenu(QAction *trashPlaceholder, QObject *parent) : QObject(parent)
{
    if (!trashPlaceholder)
        return;   // no Trash item: the menu stays unattached
    m_menu = new QMenu;
    // Connected before prepareMenu(), because Qt calls slots in the order of connection: the
    // refill comes ahead of anything connected to the same signal afterwards.
    connect(m_menu, &QMenu::aboutToShow, this, &ZKMenuBarTrashMenu::menuNeedsUpdate);
    ZKMenuCommandMgr::prepareMenu(m_menu);
    connect(trashPlaceholder, &QObject::destroyed, m_menu, &QObject::deleteLater);
    trashPlaceholder->setMenu(m_menu);
    trashPlaceholder->setEnabled(true);
}

ZKMenuBarTrashMenu::~ZKMenuBarTrashMenu()
{
    // Clears the global pointer so that instance() gives null, not a dangling address, once the
    // application has deleted its children.
    if (g_trashMenu == this)
        g_trashMenu = nullptr;
}

void ZKMenuBarTrashMenu::menuNeedsUpdate()
{
    if (!m_menu)
        return;
    QOTrashMenuManager &service = QOTrashMenuManager::sharedManager();
    // The emptiness test makes the first opening fill the menu even if the stored ID happens to
    // match. It also means that a menu left without entries is rebuilt at each opening.
    if (service.menuBuildID() == m_menuBuildID && !m_menu->isEmpty())
        return;
    m_menuBuildID = service.menuBuildID();
    // Deletes the old items, since they are children of this menu.
    m_menu->clear();
    for (const QOTrashMenuManager::Entry &e : service.entries()) {
        if (e.separatorBefore)
            m_menu->addSeparator();
        // An entry without a path gets no represented object, so its action must do without a
        // descriptor.
        const QVariant object = e.path.isEmpty() ? QVariant() : QVariant::fromValue(ZKFileDesc::descNoResolve(e.path));
        m_menu->addAction(ZKMenuCommandMgr::sharedInstance().item(e.title, e.action, nullptr, m_menu, object));
    }
    // Counts actual refills; openings that returned early above are not included.
    ++m_rebuilds;
}
