/*
 * Wraps each menu plug-in spec in an instance and serves those instances to commands and menus.
 * Commands go through the static calls, which look up the shared manager and then the plug-in, and
 * which fail quietly when either is absent. Menu building asks the instances for their actions, so
 * install() has to come before either use of the shared manager.
 */
#include "ZKPluginManager.h"

#include "ZKMenuItem.h"

#include <QAction>
#include <QMenu>
#include <algorithm>

namespace {
std::unique_ptr<ZKPluginManager> &shared()
{
    static std::unique_ptr<ZKPluginManager> manager;
    return manager;
}

// The item with the tag in the menu or one of its submenus, and the menu that holds it.
QAction *itemWithTag(QMenu *menu, qint64 tag, QMenu **holder)
{
    // Depth first, in menu order: the first match wins, and holder is written only then.
    for (QAction *a : menu->actions()) {
        if (ZKMenuItemHasTag(a) && ZKMenuItemTag(a) == tag) {
            *holder = menu;
            return a;
        }
        if (a->menu())
            if (QAction *found = itemWithTag(a->menu(), tag, holder))
                return found;
    }
    return nullptr;
}

// Without the mnemonic marker, "&Hex" sorts under H rather than under the ampersand.
QString sortTitle(const QAction *a)
{
    return QString(a->text()).remove(QLatin1Char('&'));
}
} // namespace

ZKPluginManager::ZKPluginManager(const QList<ZKPluginSpecPtr> &menuPluginSpecs)
{
    for (const ZKPluginSpecPtr &spec : menuPluginSpecs)
        if (spec)
            m_plugins << std::make_shared<ZKMenuPluginInstance>(spec);
}

ZKPluginManager::~ZKPluginManager() = default;

ZKPluginManager *ZKPluginManager::sharedInstance()
{
    return shared().get();
}

void ZKPluginManager::install(std::unique_ptr<ZKPluginManager> manager)
{
    // The assignment destroys the manager held before, so raw plug-in pointers obtained from it
    // must not be kept across this call.
    shared() = std::move(manager);
}

ZKMenuPluginInstance *ZKPluginManager::pluginWithID(const QString &identifier) const
{
    for (const ZKMenuPluginInstancePtr &plugin : m_plugins)
        if (plugin->identifier() == identifier)
            return plugin.get();
    return nullptr;
}

ZKMenuPluginInstance *ZKPluginManager::loadedPlugin(const QString &identifier)
{
    ZKPluginManager *manager = sharedInstance();
    ZKMenuPluginInstance *plugin = manager ? manager->pluginWithID(identifier) : nullptr;
    // Being listed is not enough: an entry whose pluginInstance() is null counts as not loaded.
    return plugin && plugin->pluginInstance() ? plugin : nullptr;
}

bool ZKPluginManager::processItems(const QString &identifier, const ZKFileDescList &items, const QVariant &parameter,
                                   QVariant *answer)
{
    ZKMenuPluginInstance *plugin = loadedPlugin(identifier);
    if (!plugin)
        return false;
    const QVariant result = plugin->processItems(items, parameter);
    if (answer)
        *answer = result;
    // True says only that the items were handed over; the plug-in's own result, even an invalid
    // one, travels through answer.
    return true;
}

int ZKPluginManager::buildPluginsMenu(QMenu *menu)
{
    QMenu *holder = nullptr;
    QAction *placeholder = menu ? itemWithTag(menu, kPluginsPlaceholderTag, &holder) : nullptr;
    if (!placeholder)
        return 0;
    QList<QAction *> items;
    for (const ZKMenuPluginInstancePtr &plugin : std::as_const(m_plugins)) {
        if (!plugin->displayInPluginsMenu())
            continue;
        if (QAction *item = plugin->menuItem()) {
            // One level in (Qt's menus draw no indentation: the items sit in a submenu of their own).
            item->setProperty("ZKIndentationLevel", 1);
            items << item;
        }
    }
    // Stable, so plug-ins with equal titles keep their list order.
    std::stable_sort(items.begin(), items.end(), [](const QAction *a, const QAction *b) {
        return sortTitle(a).localeAwareCompare(sortTitle(b)) < 0;
    });
    for (QAction *item : std::as_const(items)) {
        item->setParent(holder);
        // Inserting each item just before the placeholder keeps the sorted order: A, then B, gives
        // A, B, placeholder.
        holder->insertAction(placeholder, item);
    }
    // The placeholder goes even when no plug-in gave an item, so a second call on the same menu
    // finds none and returns 0.
    holder->removeAction(placeholder);
    delete placeholder;
    return int(items.size());
}

QList<QAction *> ZKPluginManager::contextualMenuItems()
{
    QList<QAction *> items;
    for (const ZKMenuPluginInstancePtr &plugin : std::as_const(m_plugins))
        if (plugin->displayInContextualMenu())
            if (QAction *item = plugin->contextualMenuItem())
                items << item;
    return items;
}
