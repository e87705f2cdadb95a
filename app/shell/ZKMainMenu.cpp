#include "ZKMainMenu.h"

#include "ZKMenuItem.h"
#include "ZKResponder.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace {
// Where the chain starts: the active window's focused widget, else the window itself.
QWidget *chainStart()
{
    QWidget *window = QApplication::activeWindow();
    if (!window)
        return nullptr;
    return window->focusWidget() ? window->focusWidget() : window;
}
} // namespace

ZKMainMenu &ZKMainMenu::sharedInstance()
{
    static ZKMainMenu *menu = new ZKMainMenu(standardItems());
    return *menu;
}

QList<ZKMainMenu::Item> ZKMainMenu::standardItems()
{
    return {
        {QObject::tr("&Go"), QObject::tr("Enclosing Folder"), QStringLiteral("openParent:"), kEnclosingFolderTag,
         QKeySequence(Qt::CTRL | Qt::Key_Up)},
        {QObject::tr("&View"), QObject::tr("as Icons"), QStringLiteral("showIconsView:"), kAsIconsTag, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {QObject::tr("&View"), QObject::tr("as List"), QStringLiteral("showListView:"), kAsListTag, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {QObject::tr("&View"), QObject::tr("as Columns"), QStringLiteral("showColumnsView:"), kAsColumnsTag, QKeySequence(Qt::CTRL | Qt::Key_3)},
    };
}

ZKMainMenu::ZKMainMenu(const QList<Item> &items, QObject *parent) : QObject(parent)
{
    for (const Item &item : items) {
        QMenu *menu = menuNamed(item.menu);
        QAction *a = menu->addAction(item.title);
        ZKSetMenuItemTag(a, item.tag);
        ZKSetMenuItemAction(a, item.action);
        if (!item.shortcut.isEmpty()) {
            a->setShortcut(item.shortcut);
            // Every window shows the action; the shortcut acts in the active one.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, a, [a] { sendAction(a); });
    }
}

ZKMainMenu::~ZKMainMenu()
{
    qDeleteAll(m_menus);
}

QMenu *ZKMainMenu::menuNamed(const QString &title)
{
    for (QMenu *menu : std::as_const(m_menus))
        if (menu->title() == title)
            return menu;
    auto *menu = new QMenu(title);
    // Validated when it opens, against the window it opens in.
    connect(menu, &QMenu::aboutToShow, menu, [menu] { validateMenu(menu); });
    m_menus.append(menu);
    return menu;
}

void ZKMainMenu::installInto(QMenuBar *bar) const
{
    for (QMenu *menu : m_menus)
        if (!bar->actions().contains(menu->menuAction()))
            bar->addMenu(menu);
}

int ZKMainMenu::tag(const QAction *item)
{
    return item ? int(ZKMenuItemTag(item)) : 0;
}

QString ZKMainMenu::action(const QAction *item)
{
    return item ? ZKMenuItemAction(item) : QString();
}

QAction *ZKMainMenu::itemWithTag(const QMenu *menu, int tag)
{
    for (QAction *a : menu->actions()) {
        if (ZKMenuItemHasTag(a) && ZKMainMenu::tag(a) == tag)
            return a;
        if (a->menu())
            if (QAction *found = itemWithTag(a->menu(), tag))
                return found;
    }
    return nullptr;
}

QAction *ZKMainMenu::itemWithAction(const QMenu *menu, const QString &action)
{
    for (QAction *a : menu->actions()) {
        if (ZKMainMenu::action(a) == action)
            return a;
        if (a->menu())
            if (QAction *found = itemWithAction(a->menu(), action))
                return found;
    }
    return nullptr;
}

QAction *ZKMainMenu::itemWithTag(int tag) const
{
    for (QMenu *menu : m_menus)
        if (QAction *a = itemWithTag(menu, tag))
            return a;
    return nullptr;
}

QAction *ZKMainMenu::itemWithAction(const QString &action) const
{
    for (QMenu *menu : m_menus)
        if (QAction *a = itemWithAction(menu, action))
            return a;
    return nullptr;
}

void ZKMainMenu::validateMenu(QMenu *menu)
{
    QWidget *start = chainStart();
    for (QAction *a : menu->actions()) {
        const QString name = action(a);
        if (!name.isEmpty())
            a->setEnabled(start && ZKResponderChain::validate(name, a, start));
    }
}

bool ZKMainMenu::sendAction(QAction *item)
{
    const QString name = action(item);
    QWidget *start = chainStart();
    if (name.isEmpty() || !start)
        return false;
    // A shortcut acts only when the chain enables the command now.
    if (!ZKResponderChain::validate(name, item, start))
        return false;
    return ZKResponderChain::tryToPerform(name, item, start);
}
