/*
 * Fills menus when they are needed and sends their items' commands through ZKMainMenu. The base
 * class rebuilds and then validates on aboutToShow, gives command items their action and
 * connection, and marks those carried out by keystroke. The derived menus differ in what spares
 * them a rebuild: a model used once, a build number, or the selected item with its change date.
 * Slow reads such as accounts and application lists run on pool threads and come back through
 * ZKPerform::onMainThread, where a QPointer tells whether the menu still exists.
 */
#include "ZKLazyMenus.h"

#include "QOTagColorViewController.h"

#include "ZKApplicationRaiser.h"
#include "ZKApplicationsMgr.h"
#include "ZKDefaultDirectory.h"
#include "ZKDesktopEntry.h"
#include "ZKImageStore.h"
#include "ZKLabelColorMgr.h"
#include "ZKLaunchServices.h"
#include "ZKMainMenu.h"
#include "ZKMenuExtensions.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKRunningAppManager.h"
#include "ZKVolume.h"
#include "Browser.h"

#include <QApplication>
#include <QFileInfo>
#include <QPainter>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QStyleOptionMenuItem>
#include <QThreadPool>
#include <QWidgetAction>
#include <atomic>

namespace {

QDateTime changeDateOf(const ZKFileDescPtr &desc)
{
    // This is the time of the last metadata change, so new permissions or a new owner count as
    // well as new contents. A missing file gives an invalid date.
    const QFileInfo info(desc->path());
    return info.exists() ? info.metadataChangeTime() : QDateTime();
}

std::function<ZKFileDescPtr()> &selectionSource()
{
    static std::function<ZKFileDescPtr()> source;
    return source;
}

} // namespace

// ---- ZKLazyMenu

ZKLazyMenu::ZKLazyMenu(const QString &title, const QString &action, QWidget *parent) : QMenu(title, parent), m_action(action)
{
    // Validation has to follow the rebuild, as it works on the items the rebuild has just made.
    connect(this, &QMenu::aboutToShow, this, [this] {
        menuNeedsUpdate();
        validateItems();
    });
}

void ZKLazyMenu::setItemTextColor(QAction *item, const QColor &color)
{
    item->setProperty("ZKTextColor", color);
}

void ZKLazyMenu::initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const
{
    QMenu::initStyleOption(option, action);
    // An item never given a colour has no such property, which reads as an invalid colour and
    // leaves the style's palette as it is.
    const QColor color = action ? action->property("ZKTextColor").value<QColor>() : QColor();
    if (!color.isValid())
        return;
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
        option->palette.setColor(role, color);
}

void ZKLazyMenu::validateItems()
{
    ZKMainMenu::validateMenu(this);
}

bool ZKLazyMenu::performItem(QAction *item) const
{
    return ZKMainMenu::sendAction(item);
}

QAction *ZKLazyMenu::addCommandItem(const QString &title, const QVariant &data, const QString &action)
{
    QAction *item = addAction(title);
    item->setData(data);
    // An empty action means the menu's own; a given one lets a single item send something else.
    ZKSetMenuItemAction(item, action.isEmpty() ? m_action : action);
    connect(item, &QAction::triggered, this, [this, item] { performItem(item); });
    return item;
}

void ZKLazyMenu::addModel(const ZKMenuPtr &model, bool smallIcon)
{
    if (!model)
        return;
    // The items added by the model are told apart by comparing with this snapshot. Connecting the
    // older ones again would make them send their command twice. Items that open a submenu are
    // skipped, since choosing them only opens it.
    const QList<QAction *> before = actions();
    model->addToMenu(this, {}, smallIcon);
    for (QAction *item : actions())
        if (!before.contains(item) && !item->menu()) {
            ZKSetMenuItemAction(item, m_action);
            connect(item, &QAction::triggered, this, [this, item] { performItem(item); });
        }
}

namespace {
// Carries out an item for its keystroke with the item marked as such (ZKMenuItemIsKeyEquivalent),
// so that the modifiers of its key are not taken for a Ctrl-click.
class KeyEquivalentMarker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *item = qobject_cast<QAction *>(watched);
        // Ambiguous shortcuts and disabled items are left to QAction's own handling.
        if (!item || event->type() != QEvent::Shortcut || static_cast<QShortcutEvent *>(event)->isAmbiguous() || !item->isEnabled())
            return false;
        // The mark is set around trigger() alone, so a later mouse click on the same item is not
        // taken for a keystroke.
        item->setProperty("ZKKeyEquivalent", true);
        item->trigger();
        item->setProperty("ZKKeyEquivalent", QVariant());
        // Swallowing the event keeps QAction from triggering the item a second time.
        return true;
    }
};
} // namespace

void ZKLazyMenu::setKeyEquivalent(QAction *item, const QKeySequence &key)
{
    item->setShortcut(key);
    // One marker serves all items of the menu and is its child, so it goes away with it.
    // Installing it again on the same item does not make it run twice.
    if (!m_keyMarker)
        m_keyMarker = new KeyEquivalentMarker(this);
    item->installEventFilter(m_keyMarker);
}

// ---- Home

ZKHomeLazyMenu::ZKHomeLazyMenu(const QString &action, QWidget *parent) : ZKLazyMenu(QString(), action, parent)
{
    const QPointer<ZKHomeLazyMenu> self(this);
    // Checking the folders touches the disk, so the model is built on a pool thread; buildModel()
    // works without the menu object, which may be gone by then.
    QThreadPool::globalInstance()->start([self] {
        QHash<QString, QKeySequence> keys;
        ZKMenuPtr model = buildModel(&keys);
        ZKPerform::onMainThread([self, model, keys] {
            if (!self)
                return;
            self->setModel(model, keys);
            // Filled at once: the items' key equivalents (Ctrl+Shift+H…) work only while they exist.
            self->menuNeedsUpdate();
        });
    });
}

ZKMenuPtr ZKHomeLazyMenu::buildModel(QHash<QString, QKeySequence> *keys)
{
    struct Place {
        ZKFileDescPtr desc;
        QString title;
        QKeySequence key;
    };
    const ZKFileDescPtr home = ZKDefaultDirectory::home();
    const QList<Place> places = {
        {home, QObject::tr("Home"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H)},
        {ZKDefaultDirectory::documents(), QObject::tr("Documents"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
        {ZKDefaultDirectory::desktop(), QObject::tr("Desktop"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {ZKDefaultDirectory::downloads(), QObject::tr("Downloads"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_L)},
        {ZKDefaultDirectory::music(), QObject::tr("Music"), {}},
        {ZKDefaultDirectory::pictures(), QObject::tr("Pictures"), {}},
        {ZKDefaultDirectory::movies(), QObject::tr("Videos"), {}},
        {ZKDefaultDirectory::userLibrary(), QObject::tr("Data Folder"), {}},
        {ZKDefaultDirectory::publicShare(), QObject::tr("Public"), {}},
        {ZKDefaultDirectory::trash(), QObject::tr("Trash"), {}},
    };
    auto model = ZKMenu::menuWithTitle(QString());
    for (const Place &p : places) {
        if (!p.desc || !QFileInfo(p.desc->path()).isDir())
            continue;
        // A user folder that is switched off in user-dirs.dirs is the home folder itself.
        if (p.desc != home && QFileInfo(p.desc->path()).canonicalFilePath() == QFileInfo(home->path()).canonicalFilePath())
            continue;
        model->addItem(ZKMenuItem{p.title, p.desc, {}, nullptr});
        // Keys are filed by path because the menu items do not exist yet; menuNeedsUpdate() finds
        // each item's key again through the path of its descriptor.
        if (!p.key.isEmpty() && keys)
            keys->insert(p.desc->path(), p.key);
    }
    return model;
}

void ZKHomeLazyMenu::menuNeedsUpdate()
{
    // The model is used once: it is dropped after filling, so later openings stop here and keep
    // the items with their shortcuts.
    if (!m_model)
        return;
    clear();
    addModel(m_model, true);
    for (QAction *item : actions())
        if (const ZKFileDescPtr d = item->data().value<ZKFileDescPtr>(); d && m_keys.contains(d->path()))
            setKeyEquivalent(item, m_keys.value(d->path()));
    m_model.reset();
    noteBuilt();
}

// ---- Computer

ZKComputerLazyMenu::ZKComputerLazyMenu(const QString &action, QWidget *parent) : ZKLazyMenu(QString(), action, parent)
{
    // The Computer item is there from the start (its key works before the menu was ever opened);
    // the volumes below the separator are read when the menu opens.
    QAction *computer = addCommandItem(QObject::tr("Computer"), QVariant::fromValue(ZKDefaultDirectory::computer()));
    computer->setIcon(ZKImageStore::sharedInstance().namedIcon(ZKImageStore::Computer));
    setKeyEquivalent(computer, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    addSeparator();
    if (ZKVolumeMonitor *monitor = ZKVolumeMonitor::sharedInstance())
        connect(monitor, &ZKVolumeMonitor::volumesChanged, this, [this] { volumeListChanged(); });
}

void ZKComputerLazyMenu::menuNeedsUpdate()
{
    // Equal numbers mean the items already match the volume list, so opening the menu again reads
    // nothing.
    if (buildID() == m_volumesBuildID)
        return;
    setBuildID(m_volumesBuildID);
    // Keeps what the constructor added, Computer and the separator; kFixedItems has to agree with
    // it, or the tail is cut in the wrong place.
    ZKMenuExtensions::removeAllItemsAfterIndex(this, kFixedItems - 1);
    auto model = ZKMenu::menuWithArray(ZKDefaultDirectory::computerContents());
    model->sortItems();
    addModel(model, true);
    noteBuilt();
}

// ---- Running applications

ZKRunningApplicationsLazyMenu::ZKRunningApplicationsLazyMenu(const QString &action, QWidget *parent)
    : ZKLazyMenu(QString(), action, parent)
{
    // A list read while the menu is open shows at once.
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKRunningAppManagerNotification, nullptr, [this](const ZKNotification &) {
        if (isVisible()) {
            menuNeedsUpdate();
            validateItems();
        }
    });
}

void ZKRunningApplicationsLazyMenu::menuNeedsUpdate()
{
    ZKRunningAppManager &apps = ZKRunningAppManager::sharedInstance();
    // aboutToShow arrives before the menu is visible, so each opening asks for a fresh list. A
    // notification finds the menu visible and normally only takes over the list already read;
    // refreshing there too would let every finished read start another.
    if (!isVisible() || buildID() == 0)
        apps.refresh();
    if (buildID() == apps.buildID())
        return;
    setBuildID(apps.buildID());
    clear();
    ZKFileDescList list = apps.regularApplications();
    addModel(ZKMenu::menuWithArray(list), true);
    noteBuilt();
}

// ---- Selection menus

void ZKSelectionLazyMenu::setSelectionSource(std::function<ZKFileDescPtr()> source)
{
    selectionSource() = std::move(source);
}

ZKFileDescPtr ZKSelectionLazyMenu::currentSelection()
{
    // A source that was set takes precedence over the browser, even when it answers null.
    if (selectionSource())
        return selectionSource()();
    Browser *browser = ZKRevealer::activeBrowser(false);
    return browser ? browser->firstSelectedDesc(true) : nullptr;
}

void ZKSelectionLazyMenu::setSelection(const ZKFileDescPtr &selection, const QString &action)
{
    m_selection = selection;
    if (!action.isEmpty())
        setItemAction(action);
    // Marks the selection as given even when it is null, so the next update uses it instead of
    // asking the browser. The mark lasts for that one update.
    m_selectionSetByUser = true;
}

void ZKSelectionLazyMenu::menuNeedsUpdate()
{
    const ZKFileDescPtr candidate = m_selectionSetByUser ? m_selection : currentSelection();
    // With nothing selected, or an item that has disappeared, the remembered state is dropped and
    // the menu is rebuilt for no item, so nothing from the previous one stays.
    if (!candidate || !candidate->stillExists()) {
        m_selection.reset();
        m_selectionChangeDate = {};
        if (actions().isEmpty())
            initializeMenu();
        rebuildMenu();
    } else {
        const QDateTime changed = changeDateOf(candidate);
        // All of this must hold to keep the items: same file, same change date, and something in
        // the menu. Changing the permissions of the selected file moves its date and forces a
        // rebuild. A selection given by setSelection() has already replaced m_selection, so
        // comparing would prove nothing and it is always rebuilt.
        const bool unchanged = !m_selectionSetByUser && m_selection && candidate->isEqualToDesc(m_selection)
                               && changed == m_selectionChangeDate && !actions().isEmpty();
        if (!unchanged) {
            m_selection = candidate;
            m_selectionChangeDate = changed;
            if (actions().isEmpty())
                initializeMenu();
            rebuildMenu();
            noteBuilt();
        }
    }
    m_selectionSetByUser = false;
}

// ---- Owner and Group

ZKAccountLazyMenu::ZKAccountLazyMenu(Kind kind, QWidget *parent)
    : ZKSelectionLazyMenu(QString(), kind == Owner ? QStringLiteral("ownerAction:") : QStringLiteral("groupAction:"), parent), m_kind(kind)
{
    setSmallFont(true);
}

void ZKAccountLazyMenu::initializeMenu()
{
    // The menu stays empty while the accounts are read, so this is called again at the next
    // opening; the first flag prevents a second read. The other one covers an account list that
    // came back empty.
    if (m_loading || m_loaded)
        return;
    // The name service may be a network directory: read off the main thread.
    m_loading = true;
    const QPointer<ZKAccountLazyMenu> self(this);
    // Copied so that the pool thread need not reach into the menu.
    const Kind kind = m_kind;
    QThreadPool::globalInstance()->start([self, kind] {
        const QList<ZKAccount> accounts = kind == Owner ? ZKUsersAndGroups::users() : ZKUsersAndGroups::groups();
        ZKPerform::onMainThread([self, accounts] {
            if (self)
                self->setAccounts(accounts);
        });
    });
}

void ZKAccountLazyMenu::setAccounts(const QList<ZKAccount> &accounts)
{
    m_loading = false;
    m_loaded = true;
    clear();
    for (const ZKAccount &a : accounts) {
        // An account "web" with the full name "Web Server" shows as "web (Web Server)"; with no
        // full name, or the same one, it shows as "web".
        const QString title = a.fullName.isEmpty() || a.fullName == a.name ? a.name : QStringLiteral("%1 (%2)").arg(a.name, a.fullName);
        QAction *item = addCommandItem(title, QVariant::fromValue(a.id));
        ZKSetMenuItemTag(item, a.id);
        ZKSetMenuItemState(item, ZKMenuItemStateOff);
    }
    // The earlier rebuild and validation ran before these items existed, so the tick and the
    // enabled states are set now.
    rebuildMenu();
    validateItems();
}

void ZKAccountLazyMenu::rebuildMenu()
{
    const ZKFileDescPtr item = selection();
    // With no selection -1 is compared with the tags, which is meant to match no account and so
    // clears the ticks.
    const qint64 selected = !item ? -1 : qint64(m_kind == Owner ? item->ownerID() : item->groupID());
    for (QAction *a : actions())
        if (ZKMenuItemHasTag(a))
            ZKSetMenuItemState(a, ZKMenuItemTag(a) == selected ? ZKMenuItemStateOn : ZKMenuItemStateOff);
}

// ---- Labels

ZKLabelLazyMenu::ZKLabelLazyMenu(QWidget *parent) : ZKSelectionLazyMenu(QObject::tr("Labels"), QStringLiteral("labelAction:"), parent)
{
}

void ZKLabelLazyMenu::initializeMenu()
{
    if (m_picker)
        return;
    m_picker = new QOTagColorViewController(QOTagColorViewController::kMenuMode, this);
    QWidgetAction *item = m_picker->makeMenuAction(this);
    item->setText(title());
    ZKSetMenuItemAction(item, itemAction());
    addAction(item);
    connect(m_picker, &QOTagColorViewController::labelsEdited, this, [this, item](const QList<int> &now, const QList<int> &before) {
        // The command carries one label, the one just added, or 0 when a label was only taken
        // away: from {2} to {2, 5} sends 5, from {2} to {} sends 0.
        const QList<int> added = QOTagColorViewController::addedLabels(before, now);
        const int label = added.isEmpty() ? 0 : added.first();
        // The label travels as the item's data, so it must be set before the command is sent; it
        // is cleared afterwards.
        item->setData(label);
        performItem(item);
        item->setData({});
        {
            // The picker is brought down to the one label sent. Without the block, setting it
            // could emit labelsEdited and enter this handler again.
            QSignalBlocker block(m_picker.data());
            m_picker->setLabels(label ? QList<int>{label} : QList<int>{});
        }
        // The menu and the menus it opened from close, as after any item.
        close();
        // Closes the innermost popup first and works outwards. The limit of eight ends the loop
        // should a popup refuse to close.
        for (int open = 0; open < 8; ++open) {
            auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!popup)
                break;
            popup->close();
        }
    });
}

void ZKLabelLazyMenu::rebuildMenu()
{
    if (!m_picker)
        return;
    // Showing the selection's labels is not an edit; unblocked, it could be sent back as a
    // command.
    QSignalBlocker block(m_picker.data());
    m_picker->setLabels(selection() ? selection()->displayLabels() : QList<int>{});
}

// ---- Open With

ZKOpenWithLazyMenu::ZKOpenWithLazyMenu(const QString &action, QWidget *parent) : ZKSelectionLazyMenu(QString(), action, parent)
{
}

void ZKOpenWithLazyMenu::initializeMenu()
{
    const QString action = itemAction();
    auto *applications = addMenu(QObject::tr("Applications"));
    connect(applications, &QMenu::aboutToShow, applications, [this, applications] {
        // Made at each opening: the applications come from a search that may end after the first
        // one. An empty menu would not open at all; it says there is nothing instead.
        qDeleteAll(applications->findChildren<QMenu *>(Qt::FindDirectChildrenOnly));
        // clear() does not delete submenus, which are child widgets of this menu; without the
        // deletion above they would pile up with each opening.
        applications->clear();
        ZKApplicationsMgr::sharedInstance().fillApplicationsMenu(applications, {}, true);
        // The search also goes down into nested submenus. Items without data stand for no
        // application and get no command.
        for (QAction *item : applications->findChildren<QAction *>())
            if (item->data().isValid()) {
                ZKSetMenuItemAction(item, itemAction());
                connect(item, &QAction::triggered, this, [this, item] { performItem(item); });
            }
        if (applications->isEmpty())
            applications->addAction(QObject::tr("No Applications"))->setEnabled(false);
    });
    auto *running = new ZKRunningApplicationsLazyMenu(action, this);
    running->setTitle(QObject::tr("Running"));
    addMenu(running);
    // Only X11 tells which windows belong to which program.
    running->menuAction()->setVisible(ZKApplicationRaiser::canRaise());
    addCommandItem(QObject::tr("Open with..."), {}, QStringLiteral("openWithApplicationPanelAction:"));
}

void ZKOpenWithLazyMenu::rebuildMenu()
{
    if (smallFont()) {
        QFont f = font();
        f.setPointSize(12);
        setFont(f);
    }
    if (actions().isEmpty())
        initializeMenu();
    // The items made by initializeMenu() stay in front and all behind them belongs to the previous
    // selection. kFixedItems must equal the number made there.
    while (actions().size() > kFixedItems) {
        QAction *last = actions().last();
        removeAction(last);
        // removeAction() only detaches. An item with another parent, such as the action of a
        // submenu, is left to its owner.
        if (last->parent() == this)
            delete last;
    }
    const ZKFileDescPtr item = selection();
    if (!item) {
        ++m_threadID;   // a result still on its way is for an item no longer shown
        return;
    }
    addSeparator();
    if (!item->isDirectory()) {
        addCommandItem(QObject::tr("Open with Text Editor"), QVariant::fromValue(item), QStringLiteral("openInTextEditAction:"));
        addSeparator();
    }
    buildOpenWithAsync(item);
}

void ZKOpenWithLazyMenu::buildOpenWithAsync(const ZKFileDescPtr &desc)
{
    static std::atomic<quint64> s_unique{0};
    // The number is taken from a counter shared by all these menus, and the job carries a copy, so
    // m_threadID itself stays on the main thread.
    m_threadID = ++s_unique;
    const quint64 id = m_threadID;
    const QPointer<ZKOpenWithLazyMenu> self(this);
    QThreadPool::globalInstance()->start([self, desc, id] {
        QVariantMap result = openWithWork(desc);
        result.insert(QStringLiteral("id"), id);
        ZKPerform::onMainThread([self, result] {
            if (self)
                self->openWithResult(result);
        });
    });
}

// Runs on a pool thread and touches no widget. What was not found is left out of the map, and
// openWithResult() reads a missing entry as null.
QVariantMap ZKOpenWithLazyMenu::openWithWork(const ZKFileDescPtr &desc)
{
    QVariantMap result{{QStringLiteral("desc"), QVariant::fromValue(desc)}};
    if (const ZKMenuPtr model = ZKApplicationsMgr::openWithZKMenuForFile(desc))
        result.insert(QStringLiteral("menu"), QVariant::fromValue(model));
    if (const ZKDesktopEntryPtr app = ZKLaunchServices::defaultApplicationForItem(desc))
        result.insert(QStringLiteral("default"), QVariant::fromValue(ZKFileDesc::descNoResolve(app->path())));
    return result;
}

void ZKOpenWithLazyMenu::openWithResult(const QVariantMap &result)
{
    // If request 7 was for one file and 8 for the next, the answer to 7 is dropped even when it
    // arrives last; otherwise both lists would be appended.
    if (result.value(QStringLiteral("id")).toULongLong() != m_threadID)
        return;   // a newer request exists
    const ZKMenuPtr model = result.value(QStringLiteral("menu")).value<ZKMenuPtr>();
    if (!model || model->items().isEmpty()) {
        QAction *none = addAction(QObject::tr("None"));
        none->setEnabled(false);
        return;
    }
    // The search for the default application starts behind the present items: "Open with Text
    // Editor" carries the selected file as its data, not an application.
    const qsizetype first = actions().size();
    addModel(model, smallFont());
    validateItems();   // they came after the menu opened
    const ZKFileDescPtr defaultApp = result.value(QStringLiteral("default")).value<ZKFileDescPtr>();
    if (!defaultApp)
        return;
    const QList<QAction *> items = actions();
    for (qsizetype i = first; i < items.size(); ++i) {
        const ZKFileDescPtr app = items[i]->data().value<ZKFileDescPtr>();
        // Paths are compared because the two descriptors were made separately, one by the model
        // and one from the default entry.
        if (app && app->path() == defaultApp->path()) {
            ZKSetMenuItemState(items[i], ZKMenuItemStateOn);
            if (smallFont()) {
                QFont f = items[i]->font();
                f.setPointSize(12);
                items[i]->setFont(f);
            }
            setItemTextColor(items[i], QColor(Qt::blue));
            break;
        }
    }
}
