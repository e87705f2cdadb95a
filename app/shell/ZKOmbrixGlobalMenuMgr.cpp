/*
 * Puts an icon in the desktop's status area whose menu offers commands, recent items, common
 * folders and running programs without a browser window. The menu is rebuilt lazily: changes of
 * the running programs or the shortcut settings clear m_menuIsValid, and the next opening builds
 * everything anew only if it is cleared. A preference creates and deletes the icon, while the menu
 * lives as long as the manager. Folder rows stay outside this scheme, since they list their
 * contents at each opening.
 */
#include "ZKOmbrixGlobalMenuMgr.h"
#include "ZKPluginManager.h"

#include "QOGlobalHotKey.h"
#include "QORecentMenu.h"
#include "ZKApplicationRaiser.h"
#include "ZKDefaultDirectory.h"
#include "ZKDesktopEntry.h"
#include "ZKLog.h"
#include "ZKMenu.h"
#include "ZKMenuItem.h"
#include "ZKModifierKeyActionHandler.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKRunningAppManager.h"
#include "ZKTerminalMgr.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSet>
#include <QStandardPaths>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {
constexpr int kF1Character = 63236;

// "OmbrixStatus" from the icon theme (installed with Ombrix), else the same drawing: a folder
// outline in one colour.
QIcon statusIcon()
{
    const QIcon themed = QIcon::fromTheme(QStringLiteral("OmbrixStatus"));
    if (!themed.isNull())
        return themed;
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath folder;
    folder.moveTo(3, 8);
    folder.lineTo(12, 8);
    folder.lineTo(15, 11);
    folder.lineTo(29, 11);
    folder.lineTo(29, 27);
    folder.lineTo(3, 27);
    folder.closeSubpath();
    p.setPen(QPen(Qt::black, 2.5));
    p.drawPath(folder);
    p.drawLine(QPointF(9, 19), QPointF(23, 19));
    p.end();
    QIcon icon(pixmap);
    // Marks the drawing as a mask, so that the platform may recolour it to suit its panel.
    icon.setIsMask(true);
    return icon;
}

void sendAction(const QString &action)
{
    if (!ZKResponderChain::tryToPerform(action))
        ZKLog("ZKOmbrixGlobalMenuMgr", "sendAction", QStringLiteral("%1 is not available").arg(action));
}

// A row whose command travels the responder chain; shown disabled while nothing takes it.
QAction *addCommandRow(QMenu *menu, const QString &title, const QString &action)
{
    QAction *item = menu->addAction(title);
    ZKSetMenuItemAction(item, action);
    // The state is taken when the row is made, but the target is looked up again at each trigger,
    // which is why sendAction still has to cope with nobody taking the action.
    item->setEnabled(ZKResponderChain::targetForAction(action) != nullptr);
    QObject::connect(item, &QAction::triggered, menu, [action] { sendAction(action); });
    return item;
}

void revealFolder(const ZKFileDescPtr &folder)
{
    ZKRevealer::revealItem(folder, ZKRevealParameters::params(false), ZKRevealBehaviorAnyWindow);
}
} // namespace

ZKOmbrixGlobalMenuMgr &ZKOmbrixGlobalMenuMgr::install()
{
    // Made by the first call and never destroyed; later calls return the same manager. The first
    // call must come after the QApplication exists, because the constructor makes a QMenu.
    static ZKOmbrixGlobalMenuMgr *manager = new ZKOmbrixGlobalMenuMgr;
    return *manager;
}

ZKOmbrixGlobalMenuMgr::ZKOmbrixGlobalMenuMgr() : m_menu(new QMenu)
{
    connect(m_menu, &QMenu::aboutToShow, this, [this] {
        // Nothing tells of programs starting or ending: look again at each opening.
        if (ZKApplicationRaiser::canRaise())
            ZKRunningAppManager::sharedInstance().refresh();
        // Runs after the refresh, so a change reported during it has already cleared m_menuIsValid
        // and is built in now.
        menuNeedsUpdate();
    });
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKRunningAppManagerNotification, nullptr, [this](const ZKNotification &) {
        m_menuIsValid = false;
        // A list read while the menu is open shows at once, unless a submenu of it is open.
        const QAction *active = m_menu->activeAction();
        // A rebuild clears the menu and would take away the row whose submenu is open. In that
        // case the menu just stays invalid until a later opening or notification.
        if (m_menu->isVisible() && !(active && active->menu()))
            menuNeedsUpdate();
    });
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    m_observations.push_back(defaults.observeKey(kGlobalAppsMenuEnabledKey, [this](const QVariant &) { updateGlobalMenuFromPreference(); }));
    for (const QString &key : QOGlobalHotKey::prefKeys())
        m_observations.push_back(defaults.observeKey(key, [this](const QVariant &) { m_menuIsValid = false; }));
    // The observers serve later changes; this applies the setting as it stands at the start.
    updateGlobalMenuFromPreference();
}

ZKOmbrixGlobalMenuMgr::~ZKOmbrixGlobalMenuMgr()
{
    // The icon goes first: it refers to m_menu as its context menu but does not own it.
    delete m_tray;
    delete m_menu;
}

void ZKOmbrixGlobalMenuMgr::updateGlobalMenuFromPreference()
{
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(kGlobalAppsMenuEnabledKey)) {
        // Only the icon is deleted. The menu and its valid state are kept, so switching the
        // preference on again can reuse them.
        delete m_tray;
        m_tray = nullptr;
        return;
    }
    // Keeps it to one icon when the preference is reported again without having been turned off.
    if (m_tray)
        return;
    static bool told = false;
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !told) {
        told = true;
        ZKLog("ZKOmbrixGlobalMenuMgr", "showStatusMenu", QStringLiteral("no status area on this desktop; the status menu is not shown"));
    }
    // Made even when no status area was found: Qt adds a visible icon by itself once a status area
    // appears.
    m_tray = new QSystemTrayIcon(statusIcon());
    m_tray->setToolTip(QStringLiteral("Ombrix"));
    m_tray->setContextMenu(m_menu);
    m_tray->show();
}

QKeySequence ZKOmbrixGlobalMenuMgr::keyForChoice(int character, quint64 modifierFlags)
{
    // Characters count up from kF1Character: 63236 gives n = 0 and F1, 63238 gives n = 2 and F3.
    // Anything outside the fifteen keys gives an empty sequence, which means no shortcut.
    const int n = character - kF1Character;   // F1 … F15
    if (n < 0 || n >= 15)
        return {};
    int key = Qt::Key_F1 + n;
    // The reverse of flagsFromQtModifiers: 63237 with kCommandMask and kShiftMask becomes
    // Ctrl+Shift+F2. kFunctionMask has no counterpart here and is dropped.
    if (modifierFlags & ZKModifierKeyActionHandler::kCommandMask)
        key |= Qt::CTRL;
    if (modifierFlags & ZKModifierKeyActionHandler::kOptionMask)
        key |= Qt::ALT;
    if (modifierFlags & ZKModifierKeyActionHandler::kControlMask)
        key |= Qt::META;
    if (modifierFlags & ZKModifierKeyActionHandler::kShiftMask)
        key |= Qt::SHIFT;
    return QKeySequence(key);
}

void ZKOmbrixGlobalMenuMgr::setMenuCmdKeyInMenu(QMenu *menu)
{
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    for (QAction *item : menu->actions()) {
        // The row is found by its action, since its title is translated.
        if (ZKMenuItemAction(item) != QLatin1String("launchApplicationPanelAction:"))
            continue;
        const bool enabled = defaults.boolForKey(QStringLiteral("applicationLauncherFKeyEnabled"));
        const int character = int(quint16(defaults.integerForKey(QStringLiteral("applicationLauncherFKey"))));
        // Turning the key off sets an empty sequence, which also removes a shortcut the row
        // already had.
        item->setShortcut(enabled ? keyForChoice(character, quint64(defaults.integerForKey(QStringLiteral("applicationLauncherFKeyModifiers"))))
                                  : QKeySequence());
    }
}

void ZKOmbrixGlobalMenuMgr::addFolderRow(const QString &title, const QByteArray &path, const QString &iconName)
{
    const ZKFileDescPtr folder = path.isEmpty() ? ZKFileDesc::computer() : ZKFileDesc::descNoResolve(path);
    QMenu *submenu = m_menu->addMenu(QIcon::fromTheme(iconName), title);
    // The folder's items are listed when the submenu opens.
    connect(submenu, &QMenu::aboutToShow, submenu, [submenu, folder, title] {
        // The submenu is filled anew at each opening, so changes in the folder show without
        // rebuilding the main menu; without the clear the rows would pile up.
        submenu->clear();
        QAction *open = submenu->addAction(QObject::tr("Open %1").arg(title));
        QObject::connect(open, &QAction::triggered, submenu, [folder] { revealFolder(folder); });
        submenu->addSeparator();
        ZKFileDescList items;
        if (folder->isComputer()) {
            items = ZKDefaultDirectory::computerContents();
        } else {
            QDir dir(folder->path());
            // Folders come first and names sort without regard to case. Hidden items are left out,
            // as the filter does not ask for them.
            for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::DirsFirst | QDir::IgnoreCase))
                items << ZKFileDesc::descNoResolve(dir.filePath(name));
        }
        ZKMenu::menuWithArray(items)->addToMenu(submenu, [](const ZKMenuItem &item) {
            if (!item.desc)
                return;
            if (item.desc->isDirectory())
                revealFolder(item.desc);
            else
                ZKRevealer::openItems({item.desc}, ZKRevealParameters::params(false), nullptr, ZKRevealBehaviorAnyWindow);
        }, true);
    });
    // Judged when the row is built, not when it opens; a folder deleted in between keeps its row
    // enabled until the next rebuild.
    submenu->setEnabled(folder->isComputer() || folder->isValid());
}

void ZKOmbrixGlobalMenuMgr::menuNeedsUpdate()
{
    if (m_menuIsValid)
        return;
    // Set before the building starts, so that a change reported meanwhile can clear it again
    // instead of being overwritten at the end.
    m_menuIsValid = true;
    m_menu->clear();
    addCommandRow(m_menu, tr("New Browser"), QStringLiteral("newFileWindowAction:"));
    QAction *terminal = m_menu->addAction(tr("New Terminal"));
    ZKSetMenuItemAction(terminal, QStringLiteral("terminalAction:"));
    // Calls the terminal manager directly, so unlike the command rows this one is not enabled or
    // disabled by the responder chain.
    connect(terminal, &QAction::triggered, this, [] { ZKTerminalMgr::sharedInstance().showInTerminal({}); });
    addCommandRow(m_menu, tr("New Text File"), QStringLiteral("newTextFileAction:"));
    m_menu->addSeparator();
    addCommandRow(m_menu, tr("Launch Application..."), QStringLiteral("launchApplicationPanelAction:"));
    const struct { QString title; int tag; } recents[] = {
        {tr("Recent Applications"), QORecentMenu::kApplications},
        {tr("Recent Documents"), QORecentMenu::kDocuments},
        {tr("Recent Folders"), QORecentMenu::kFolders},
    };
    for (const auto &r : recents) {
        QAction *item = m_menu->addAction(r.title);
        // The row must be in the menu and carry its tag before installWithTag runs, which is given
        // only the tag and the menu to find it by.
        ZKSetMenuItemTag(item, r.tag);
        QORecentMenu::installWithTag(r.tag, m_menu);
    }
    addFolderRow(tr("Computer"), {}, QStringLiteral("computer"));
    if (const ZKFileDescPtr apps = ZKDefaultDirectory::applications())
        addFolderRow(tr("Applications"), apps->nativePath(), QStringLiteral("applications-other"));
    const auto pathOf = [](const ZKFileDescPtr &d) { return d ? d->nativePath() : QByteArray(); };
    addFolderRow(ZKDefaultDirectory::home() ? ZKDefaultDirectory::home()->displayName() : tr("Home"), pathOf(ZKDefaultDirectory::home()),
                 QStringLiteral("user-home"));
    addFolderRow(tr("Documents"), pathOf(ZKDefaultDirectory::documents()), QStringLiteral("folder-documents"));
    addFolderRow(tr("Desktop"), pathOf(ZKDefaultDirectory::desktop()), QStringLiteral("user-desktop"));
    addFolderRow(tr("Downloads"), pathOf(ZKDefaultDirectory::downloads()), QStringLiteral("folder-download"));
    addFolderRow(tr("Music"), pathOf(ZKDefaultDirectory::music()), QStringLiteral("folder-music"));
    addFolderRow(tr("Pictures"), pathOf(ZKDefaultDirectory::pictures()), QStringLiteral("folder-pictures"));
    addFolderRow(tr("Movies"), pathOf(ZKDefaultDirectory::movies()), QStringLiteral("folder-videos"));
    // The user's library is the data folder and the preferences the configuration folder.
    addFolderRow(tr("Library"), QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)),
                 QStringLiteral("folder"));
    addFolderRow(tr("Preferences"), QFile::encodeName(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)),
                 QStringLiteral("preferences-system"));
    addFolderRow(tr("Trash"), pathOf(ZKDefaultDirectory::trash()), QStringLiteral("user-trash"));
    m_menu->addSeparator();
    // The screen-capture plug-in's commands, when it is loaded: the items of its own item's
    // submenu, moved here with their actions.
    if (ZKMenuPluginInstance *capture = ZKPluginManager::loadedPlugin(ZKPluginManager::kCaptureID)) {
        const std::unique_ptr<QAction> item(capture->menuItem());   // its submenu goes with it
        if (QMenu *from = item ? item->menu() : nullptr) {
            for (QAction *a : from->actions()) {
                // Removing while looping works because actions() returned a copy of the list.
                from->removeAction(a);
                // The new parent keeps the action alive: actions still owned by the plug-in's
                // submenu would be deleted with it at the end of this block.
                a->setParent(m_menu);
                m_menu->addAction(a);
            }
            m_menu->addSeparator();
        }
    }
    QAction *hide = m_menu->addAction(tr("Hide Ombrix"));
    ZKSetMenuItemAction(hide, QStringLiteral("hideFrontProcessAction:"));
    connect(hide, &QAction::triggered, this, [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isWindow() && w->isVisible() && !w->isMinimized() && !(w->windowFlags() & Qt::Popup))
                w->showMinimized();
    });
    // The same test guards the refresh at opening; where programs cannot be raised, none are
    // listed.
    if (ZKApplicationRaiser::canRaise())
        addRunningApplications(ZKRunningAppManager::sharedInstance().regularApplications());
    // Comes last because it walks the finished menu, and every rebuild makes the launcher's row
    // anew without a shortcut.
    setMenuCmdKeyInMenu(m_menu);
}

// Turns the program list into rows: duplicates dropped, titles and icons taken from the desktop
// entries, then sorted. It needs the other rows in place, since Ombrix's own row goes to the very
// top and the rest to the end.
void ZKOmbrixGlobalMenuMgr::addRunningApplications(const ZKFileDescList &applications)
{
    struct Row {
        QString title;
        QString iconName;
        ZKFileDescPtr desc;
    };
    QList<Row> rows;
    QSet<QByteArray> seen;
    for (const ZKFileDescPtr &desc : applications) {
        // Several entries with one path make a single row; the first one wins.
        if (!desc || seen.contains(desc->nativePath()))
            continue;
        seen.insert(desc->nativePath());
        // The file name without its last suffix is the fallback title, "viewer" for
        // viewer.desktop, until a desktop entry supplies a name that is not empty.
        Row row{QFileInfo(desc->displayName()).completeBaseName(), {}, desc};
        if (const ZKDesktopEntryPtr entry = ZKDesktopEntry::read(desc->path(), ZKDesktopEntry::desktopIdForPath(desc->path()))) {
            if (!entry->name().isEmpty())
                row.title = entry->name();
            row.iconName = entry->iconName();
        }
        rows.append(row);
    }
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Numbers compare by value, so "Tool 2" comes before "Tool 10"; programs with equal titles
    // keep the order they were reported in.
    std::stable_sort(rows.begin(), rows.end(), [&](const Row &a, const Row &b) { return collator.compare(a.title, b.title) < 0; });

    const QString action = QStringLiteral("switchToApplicationAction:");
    // One lookup serves all rows, as they share the same action.
    const bool enabled = ZKResponderChain::targetForAction(action) != nullptr;
    // Read before anything is inserted, so it is the first command row, and Ombrix's own row lands
    // above it.
    QAction *top = m_menu->actions().value(0);
    bool separated = false;
    for (const Row &row : rows) {
        auto *item = new QAction(row.title, m_menu);
        ZKSetMenuItemAction(item, action);
        item->setData(QVariant::fromValue(row.desc));
        item->setEnabled(enabled);
        // The picture itself is loaded when the row is first drawn.
        if (!row.iconName.isEmpty())
            item->setIcon(QFileInfo(row.iconName).isAbsolute() ? QIcon(row.iconName) : QIcon::fromTheme(row.iconName));
        // The item goes along with the action, so that the taker can read from its data which
        // program was chosen.
        connect(item, &QAction::triggered, item, [item, action] {
            if (!ZKResponderChain::tryToPerform(action, item))
                ZKLog("ZKOmbrixGlobalMenuMgr", "sendAction", QStringLiteral("%1 is not available").arg(action));
        });
        // desktopFileName() has no suffix, so the path's base name is compared: ombrix.desktop
        // matches "ombrix".
        if (QFileInfo(row.desc->path()).completeBaseName() == QGuiApplication::desktopFileName()) {
            m_menu->insertAction(top, item);
            continue;
        }
        // Added just before the first other program, so no separator dangles at the end when
        // Ombrix is the only one running.
        if (!separated) {
            m_menu->addSeparator();
            separated = true;
        }
        m_menu->addAction(item);
    }
}
