/*
 * Puts an icon window on each screen of an X11 session and keeps it in step with the screens, the
 * options, the volumes and the Desktop folder. start() connects the signals; the showDesktop
 * option then leads to installDesktop() or removeDesktop(), and a changed screen layout runs both
 * in turn. Installing needs the desktop manager selection, the sign that one program draws the
 * desktop. Listing changes flow through rebuildItems(), which makes one item list, to
 * distribute(), which splits it by each screen's filter of left-out paths. m_windows and
 * m_screenKeys share one order, primary screen first.
 */
#include "ZKDesktopManager.h"

#include "ZKDefaultDirectory.h"
#include "ZKDesktopEntry.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKDesktopView.h"
#include "ZKDesktopWindow.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKForeignIconPlaces.h"
#include "ZKFileServerSettings.h"
#include "ZKLog.h"
#include "ZKPerform.h"
#include "ZKPropertyListValues.h"
#include "ZKSimpleAlert.h"
#include "ZKViewOptionsMgr.h"
#include "ZKX11.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QThreadPool>
#include <algorithm>

namespace {
// The selection exists once for each X screen: screen 0 gives _NET_DESKTOP_MANAGER_S0.
QByteArray selectionName()
{
    return "_NET_DESKTOP_MANAGER_S" + QByteArray::number(ZKX11ScreenNumber());
}

// What a window calls itself: its class, else its name.
QString windowName(xcb_connection_t *c, xcb_window_t window)
{
    // The length 256 counts 32-bit units, so at most 1024 bytes are read. The parts are walked
    // from the end: "ombrix\0Ombrix\0" splits into ombrix, Ombrix and an empty part, which gives
    // Ombrix. A property that is missing or has no 8-bit text leads on to the next.
    for (xcb_atom_t property : {xcb_atom_t(XCB_ATOM_WM_CLASS), ZKX11Atom(c, "_NET_WM_NAME"), xcb_atom_t(XCB_ATOM_WM_NAME)}) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr);
        QByteArray value;
        if (reply && reply->format == 8)
            value = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
        std::free(reply);
        // WM_CLASS holds the instance and the class, each ended by a zero: the class names it.
        const QList<QByteArray> parts = value.split('\0');
        for (qsizetype i = parts.size() - 1; i >= 0; --i)
            if (!parts.at(i).isEmpty())
                return QString::fromUtf8(parts.at(i));
    }
    return {};
}

// Reads any property of 32-bit values, so it also serves for window ids and process ids. A missing
// property, or one of another type, gives an empty list.
QList<xcb_atom_t> atomList(xcb_connection_t *c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    QList<xcb_atom_t> out;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 4096), nullptr);
    if (reply && reply->format == 32) {
        const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply));
        // The length comes in bytes, four for each value.
        const int n = xcb_get_property_value_length(reply) / 4;
        for (int i = 0; i < n; ++i)
            out.append(values[i]);
    }
    std::free(reply);
    return out;
}

} // namespace

bool ZKDesktopManager::showsVolume(bool ejectable, bool network, const ZKDesktopOptionsModel &options)
{
    // The options say what to include and the settings what to hide, hence the negations. Asking
    // hidesVolume() leaves the choice between disk, removable and network to one place.
    ZKFileServerSettings settings;
    settings.setHideHardDisks(!options.includeHardDisks());
    settings.setHideRemovableMedia(!options.includeRemovableMedia());
    settings.setHideNetworkServers(!options.includeNetworkServers());
    return !settings.hidesVolume(ejectable, network);
}

ZKDesktopManager::ZKDesktopManager()
{
    // A single shot of 0 ms fires once control is back in the event loop; starting it again before
    // that only restarts it, so a burst of screen signals ends in one check.
    m_screenTurn.setSingleShot(true);
    m_screenTurn.setInterval(0);
    connect(&m_screenTurn, &QTimer::timeout, this, [this] {
        // The rectangles are compared in order with the primary screen first, so a new primary
        // screen counts as a change too. A signal that leaves this list as it was rebuilds
        // nothing.
        if (!m_installed || currentScreenRects() == m_screenRects)
            return;
        ++m_rebuilds;
        // Removal has to come first: installDesktop() returns at once while m_installed is set,
        // and it would take our own selection window for another program's.
        removeDesktop();
        installDesktop();
    });
}

bool ZKDesktopManager::isSupported()
{
    return ZKX11Connection() != nullptr;
}

void ZKDesktopManager::start()
{
    if (m_started)
        return;
    // Set before the connections are made, so a second call cannot connect the signals and the
    // observer twice.
    m_started = true;
    for (QScreen *screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &ZKDesktopManager::screensChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &ZKDesktopManager::screensChanged);
    if (auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions())
        options->addObserver(this, [this](const ZKNotification &n) {
            // This key decides whether windows exist at all, so it goes the whole way through
            // optionsChanged(). Other keys only restyle the windows there are and choose the items
            // anew.
            if (n.containsKey(QStringLiteral("showDesktop"))) {
                optionsChanged();
                return;
            }
            if (!m_installed)
                return;
            if (const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions())
                for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
                    if (w)
                        w->view()->applyOptions(*options);
            rebuildItems();
        });
    // Brings the desktop to the stored option now, without waiting for a first change.
    optionsChanged();
}

void ZKDesktopManager::watchScreen(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &ZKDesktopManager::screensChanged);
    connect(screen, &QScreen::availableGeometryChanged, this, &ZKDesktopManager::screensChanged);
}

void ZKDesktopManager::screensChanged()
{
    // Every signal of one turn folds into one look at the screens.
    if (m_installed)
        m_screenTurn.start();
}

void ZKDesktopManager::optionsChanged()
{
    const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions();
    const bool wanted = options && options->showDesktop();
    // Both calls return at once when the desktop is already in the wanted state, so a repeated
    // notification does not rebuild the windows.
    if (wanted)
        installDesktop();
    else
        removeDesktop();
    // Back at the next login only when it really shows.
    writeAutostart(m_installed);
}

QList<QRect> ZKDesktopManager::currentScreenRects() const
{
    // The primary screen is moved to the front, the order installDesktop() gives the windows, so
    // that index 0 means the same screen in both.
    QList<QScreen *> screens = QGuiApplication::screens();
    if (QScreen *primary = QGuiApplication::primaryScreen(); primary && screens.removeOne(primary))
        screens.prepend(primary);
    QList<QRect> rects;
    for (QScreen *s : screens)
        rects.append(s->geometry());
    return rects;
}

// Looks for two signs, the manager selection and then a window of the desktop type, since a
// program may draw a desktop without owning the selection. An empty result means that no owner was
// found, so an owner without a name is returned as "another program".
QString ZKDesktopManager::otherDesktopOwner()
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c)
        return {};
    const QByteArray name = selectionName();
    const xcb_atom_t selection = ZKX11Atom(c, name.constData());
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t ownerWindow = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    if (ownerWindow != XCB_NONE) {
        const QString n = windowName(c, ownerWindow);
        return n.isEmpty() ? QCoreApplication::translate("ZKDesktopManager", "another program") : n;
    }
    // A desktop window of someone else's, managed by the window manager.
    const xcb_window_t root = ZKX11RootWindow(c);
    const xcb_atom_t type = ZKX11Atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = ZKX11Atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    const xcb_atom_t pid = ZKX11Atom(c, "_NET_WM_PID");
    for (xcb_atom_t window : atomList(c, root, ZKX11Atom(c, "_NET_CLIENT_LIST"), XCB_ATOM_WINDOW)) {
        // The type property is a list in order of preference, so the desktop type may stand
        // anywhere in it.
        if (!atomList(c, window, type, XCB_ATOM_ATOM).contains(desktopType))
            continue;
        // A window that gives no process id cannot be told to be ours and counts as another
        // program's.
        const QList<xcb_atom_t> pids = atomList(c, window, pid, XCB_ATOM_CARDINAL);
        if (!pids.isEmpty() && qint64(pids.first()) == QCoreApplication::applicationPid())
            continue;   // one of ours
        const QString n = windowName(c, window);
        return n.isEmpty() ? QCoreApplication::translate("ZKDesktopManager", "another program") : n;
    }
    return {};
}

// Takes the manager selection with a small window made for that purpose. Owning a selection needs
// a window, and X drops the ownership when that window is destroyed, which is how
// releaseSelection() gives it up.
bool ZKDesktopManager::acquireSelection()
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c)
        return false;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen)
        return false;
    const xcb_window_t window = xcb_generate_id(c);
    // Input-only, 1 by 1 and not mapped here: it serves as the owner and draws nothing.
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, -1, -1, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, 0, nullptr);
    // Two strings, instance and class, each with its own ending zero. windowName() in a second
    // running copy reads the class from here and can name the owner in its alert.
    const QByteArray klass = QByteArrayLiteral("ombrix") + '\0' + QByteArrayLiteral("Ombrix") + '\0';
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(klass.size()),
                        klass.constData());
    const QByteArray name = selectionName();
    const xcb_atom_t selection = ZKX11Atom(c, name.constData());
    xcb_set_selection_owner(c, window, selection, XCB_CURRENT_TIME);
    // Setting the owner brings no reply, so the server is asked who owns the selection now. Only
    // our own window id in the answer counts as success.
    xcb_get_selection_owner_reply_t *owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool ours = owner && owner->owner == window;
    std::free(owner);
    if (!ours) {
        // m_selectionWindow is not set yet, so releaseSelection() could not clean this window up
        // later.
        xcb_destroy_window(c, window);
        xcb_flush(c);
        return false;
    }
    m_selectionWindow = window;
    // Tell the clients that wait for a desktop manager, as a manager selection's owner does.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = screen->root;
    // The manager selection convention fixes the data: a time, the selection's atom and the owner
    // window. It goes to the root window, for clients that listen there for structure events.
    event.type = ZKX11Atom(c, "MANAGER");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = selection;
    event.data.data32[2] = window;
    xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char *>(&event));
    xcb_flush(c);
    return true;
}

void ZKDesktopManager::releaseSelection()
{
    xcb_connection_t *c = ZKX11Connection();
    if (!c || !m_selectionWindow)
        return;
    xcb_destroy_window(c, m_selectionWindow);   // the selection goes with its owner window
    xcb_flush(c);
    // Zero marks the selection as not held, so another release does nothing.
    m_selectionWindow = 0;
}

void ZKDesktopManager::installDesktop()
{
    if (m_installed)
        return;
    if (!isSupported()) {
        ZKLog("ZKDesktopManager", "installDesktop", QStringLiteral("no desktop on %1").arg(QGuiApplication::platformName()));
        return;
    }
    // The check comes before acquireSelection(), because setting a selection's owner takes it from
    // the program that holds it. The order of the two tests below matters for the same reason: a
    // found owner stops the second one from running.
    const QString other = otherDesktopOwner();
    if (!other.isEmpty() || !acquireSelection()) {
        const QString who = other.isEmpty() ? tr("another program") : other;
        ZKLog("ZKDesktopManager", "installDesktop", QStringLiteral("the desktop belongs to %1").arg(who));
        // The option follows what is really shown; the person has to turn it on again after
        // quitting the other program.
        if (auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions(); options && options->showDesktop())
            options->setShowDesktop(false);
        ZKSimpleAlert::Alert alert;
        alert.message = tr("The Ombrix desktop can't be shown.");
        alert.subMessage = tr("%1 draws the desktop already. Quit it first, then show the Ombrix desktop again.").arg(who);
        ZKSimpleAlert::runAlert(alert);
        return;
    }
    // Set before the listings are observed and the items built, since rebuildItems() does nothing
    // without it.
    m_installed = true;
    // Until Ombrix keeps places for the Desktop folder, it takes those another file manager kept.
    const ZKFileDescPtr desktopForImport = ZKDefaultDirectory::desktop();
    const QString settings = ZKDirectoryAttributesMgr::sharedInstance().settingsFolder();
    // The missing attributes file is the sign that no places are kept yet. Without a settings
    // folder this cannot be told, so nothing is imported.
    const bool importPlaces = desktopForImport && desktopForImport->isDirectory() && !settings.isEmpty()
                              && !QFile::exists(settings + QLatin1Char('/') + ZKDirectoryAttributes::fileNameForDirectory(desktopForImport));
    // The layout the windows are made for; the screen timer compares against it.
    m_screenRects = currentScreenRects();
    QList<QScreen *> screens = QGuiApplication::screens();
    // The same order as in currentScreenRects(). The keys and the windows are both made from this
    // list, and distribute() pairs them by index.
    if (QScreen *primary = QGuiApplication::primaryScreen(); primary && screens.removeOne(primary))
        screens.prepend(primary);
    // A filter belongs to the screen's frame. Separate X screens each count from their own
    // origin, so two of them can have one frame: the later ones add their name to the key.
    m_screenKeys.clear();
    for (QScreen *screen : std::as_const(screens)) {
        QString key = ZKStringFromRect(QRectF(screen->geometry()));
        if (m_screenKeys.contains(key))
            key += QLatin1Char(' ') + screen->name();
        m_screenKeys.append(key);
        // What each screen left out last time; an item named by some filter is known already.
        if (!m_filters.contains(key)) {
            // Read from the store once for each key. m_filters outlives removeDesktop(), so a
            // later install in the same run goes on with the sets in memory.
            QSet<QByteArray> stored;
            for (const QString &path : ZKDirectoryAttributesMgr::sharedInstance().filteredFilesForScreenKey(key))
                stored.insert(path.toUtf8());
            m_filters.insert(key, stored);
            m_known.unite(stored);
        }
    }
    const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions();
    const ZKFileDescPtr desktopFolder = ZKDefaultDirectory::desktop();
    for (QScreen *screen : std::as_const(screens)) {
        auto *window = new ZKDesktopWindow(screen);
        if (options)
            window->view()->applyOptions(*options);
        window->view()->setDropFolder(desktopFolder);
        m_windows.append(window);
    }
    // The answer comes later, when a screen change may have removed the window; the captured
    // QPointer is null by then. Imported places go to the first screen alone.
    if (importPlaces && !m_windows.isEmpty())
        ZKForeignIconPlaces::readAsync(desktopForImport->path(), m_windows.first(), [window = m_windows.first()](const QHash<QString, QPoint> &places) {
            if (window)
                window->view()->placeImportedIcons(places);
        });
    // Done once: removeDesktop() leaves the event filter in place, and nativeEventFilter() ignores
    // events while no desktop is installed.
    if (xcb_connection_t *c = ZKX11Connection(); c && !m_filterInstalled) {
        // The wallpaper is the root window's property: hear of its changes.
        const xcb_window_t root = ZKX11RootWindow(c);
        xcb_get_window_attributes_reply_t *attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
        // Changing the mask replaces the whole mask this connection has on the root window. The
        // events already selected, such as those the toolkit needs, are kept by adding to them.
        const uint32_t mask = (attributes ? attributes->your_event_mask : 0) | XCB_EVENT_MASK_PROPERTY_CHANGE;
        std::free(attributes);
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
        qApp->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // The observer is added before loading starts, so the result of the load cannot slip past it.
    m_computerListing = ZKFolderListing::listingFor(ZKDefaultDirectory::computer());
    m_computerListing->addObserver(this);
    m_computerListing->ensureLoaded();
    const QByteArray desktopPath = desktopFolder ? desktopFolder->nativePath() : QByteArray();
    // A Desktop folder that is the home folder counts as none; otherwise everything in the home
    // folder would land on the desktop.
    if (desktopPath.isEmpty() || desktopPath == ZKDefaultDirectory::home()->nativePath()) {
        ZKLog("ZKDesktopManager", "installDesktop", QStringLiteral("no Desktop folder: the desktop shows the disks only"));
    } else {
        m_desktopListing = ZKFolderListing::listingFor(desktopFolder);
        m_desktopListing->addObserver(this);
        m_desktopListing->ensureLoaded();
    }
    // Fills the views before the windows show, with whatever the listings hold already. The rest
    // comes through the observers.
    rebuildItems();
    for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
        w->show();
}

void ZKDesktopManager::removeDesktop()
{
    if (!m_installed)
        return;
    // Cleared first, so that a rebuild or screen check that arrives during or after the removal
    // stops at its guard.
    m_installed = false;
    // The Desktop listing is null when installDesktop() found no folder for it.
    for (const auto &listing : {m_computerListing, m_desktopListing})
        if (listing)
            listing->removeObserver(this);
    m_computerListing.reset();
    m_desktopListing.reset();
    for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
        if (w) {
            w->hide();
            // Deletion waits for the event loop, so a window whose own event led here is not
            // destroyed under its handler.
            w->deleteLater();
        }
    m_windows.clear();
    m_screenRects.clear();
    m_screenKeys.clear();
    // m_filters and m_known stay on purpose: they hold which screen shows what, and the next
    // install needs them. Emptying m_launchers makes reads still under way find no slot and stop.
    m_items.clear();
    m_launchers.clear();
    releaseSelection();
}

QList<ZKDesktopWindow *> ZKDesktopManager::windows() const
{
    QList<ZKDesktopWindow *> out;
    for (const QPointer<ZKDesktopWindow> &w : m_windows)
        if (w)
            out.append(w);
    return out;
}

QSet<QByteArray> ZKDesktopManager::filterForScreen(const QString &key) const
{
    return m_filters.value(key);
}

void ZKDesktopManager::listingDidChange(ZKFolderListing *, const ZKFileServerItemList &modified)
{
    // A launcher changed in place is read again.
    for (const ZKFileServerItemPtr &item : modified)
        if (item && item->desc())
            m_launchers.remove(item->desc()->nativePath());
    rebuildItems();
}

void ZKDesktopManager::readLauncher(const ZKFileServerItemPtr &item)
{
    const QByteArray path = item->desc()->nativePath();
    // The empty slot marks a read as started, so further rebuilds do not start another. It stays
    // when the file turns out broken, which keeps that file from being read again until it
    // changes.
    m_launchers.insert(path, Launcher{});
    // Read on a worker: the Desktop folder may be on a slow disk.
    QThreadPool::globalInstance()->start([this, item, path] {
        const ZKDesktopEntryPtr entry = ZKDesktopEntry::read(QFile::decodeName(path));
        // Back to the main thread before m_launchers and the views are touched; the worker only
        // parses the file.
        ZKPerform::onMainThread([this, item, path, entry] {
            // Looked up anew, because the slot may have been removed while the worker was reading.
            const auto slot = m_launchers.find(path);
            if (slot == m_launchers.end() || !entry || entry->name().isEmpty())
                return;   // gone meanwhile, or broken: it stays a file
            // The shown item keeps the file's desc, so the filters, which go by path, treat it
            // like the plain file.
            ZKFileServerItemPtr shown = ZKFileServerItem::item(item->desc());
            shown->setValue(entry->name(), ZKAttributeName);
            slot->item = shown;
            slot->icon = entry->iconName();
            // The view is given the icons of all launchers read so far, not just the new one.
            QHash<QByteArray, QString> icons;
            for (auto it = m_launchers.cbegin(); it != m_launchers.cend(); ++it)
                if (it->item)
                    icons.insert(it.key(), it->icon);
            for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
                if (w)
                    w->view()->setLauncherIcons(icons);
            // The slot has an item now, so this pass puts it in the place of the plain file.
            rebuildItems();
        }, this);
    });
}

void ZKDesktopManager::listingItemsDidChange(ZKFolderListing *, const ZKFileServerItemList &)
{
    // Only details of items changed here, not which items there are, so a repaint is enough and
    // nothing is distributed again.
    for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
        if (w)
            w->view()->update();
}

// Makes the full list from both snapshots, volumes first and then the Desktop folder's files, each
// part sorted by its key. A listing without a snapshot adds nothing; its observer call brings a
// new pass.
void ZKDesktopManager::rebuildItems()
{
    if (!m_installed)
        return;
    const auto options = ZKViewOptionsMgr::sharedInstance().desktopOptions();
    ZKFileServerItemList items;
    if (const ZKListingSnapshotPtr volumes = m_computerListing ? m_computerListing->snapshot() : nullptr) {
        std::vector<const ZKListingEntry *> sorted;
        // Without options every volume with a desc shows. The pointers lead into the snapshot,
        // which has to live until the sorted entries are copied out; the shared pointer in the
        // condition holds it that long.
        for (const ZKListingEntry &e : volumes->entries)
            if (e.item && e.item->desc()
                && (!options || showsVolume(e.item->desc()->isEjectable(), e.item->desc()->isNetwork(), *options)))
                sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](const ZKListingEntry *a, const ZKListingEntry *b) { return a->keyView() < b->keyView(); });
        for (const ZKListingEntry *e : sorted)
            items.append(e->item);
    }
    const bool files = !options || options->includeFilesAndFolders();
    // When files are switched off this whole block is skipped, including the clearing of old
    // launchers, so launchers already read are there when files come back.
    if (const ZKListingSnapshotPtr folder = m_desktopListing ? m_desktopListing->snapshot() : nullptr; folder && files) {
        if (folder->error != 0) {
            // Said once for each folder, not at every refresh.
            if (m_loggedError != m_desktopListing->folder()->nativePath())
                ZKLog("ZKDesktopManager", "rebuildItems",
                      QStringLiteral("the Desktop folder %1 cannot be listed (%2): no files on the desktop")
                          .arg(m_desktopListing->folder()->path(), QString::fromLocal8Bit(strerror(folder->error))));
            // Holds the path, so an error in a different folder is still logged.
            m_loggedError = m_desktopListing->folder()->nativePath();
        }
        std::vector<const ZKListingEntry *> sorted;
        for (const ZKListingEntry &e : folder->entries)
            if (!(e.flags & ZKListingEntry::Hidden))
                sorted.push_back(&e);
        std::sort(sorted.begin(), sorted.end(), [](const ZKListingEntry *a, const ZKListingEntry *b) { return a->keyView() < b->keyView(); });
        QSet<QByteArray> launchers;
        for (const ZKListingEntry *e : sorted) {
            const ZKFileDescPtr &desc = e->item->desc();
            // Only plain files with this ending are launchers. A folder named the same way shows
            // as a folder.
            if (!desc || e->isFolderLike() || !desc->name().endsWith(QLatin1String(".desktop"))) {
                items.append(e->item);
                continue;
            }
            // A launcher shows by its entry's Name and Icon once read; until then, and when it
            // cannot be read, as the file it is.
            launchers.insert(desc->nativePath());
            const auto known = m_launchers.constFind(desc->nativePath());
            if (known == m_launchers.cend())
                readLauncher(e->item);
            items.append(known != m_launchers.cend() && known->item ? known->item : e->item);
        }
        // Forgets launchers that left the folder or became hidden. If one returns, it is read
        // afresh.
        for (auto it = m_launchers.begin(); it != m_launchers.end();)
            it = launchers.contains(it.key()) ? std::next(it) : m_launchers.erase(it);
    }
    m_items = items;
    distribute();
}

// Turns m_items into one list for each window. With screens A and B, a known and b new, fresh is
// {b}: B's filter gains b, so b shows on A only.
void ZKDesktopManager::distribute()
{
    // New items show on the first screen only: every other screen's filter gains them.
    QSet<QByteArray> present;
    for (const ZKFileServerItemPtr &item : std::as_const(m_items))
        if (item->desc())
            present.insert(item->desc()->nativePath());
    // Taken before m_known grows; afterwards the difference would be empty.
    const QSet<QByteArray> fresh = present - m_known;
    m_known.unite(fresh);
    const QStringList &keys = m_screenKeys;
    for (qsizetype i = 1; i < keys.size(); ++i)
        m_filters[keys.at(i)].unite(fresh);
    // An item hidden on every screen comes back on the first.
    if (!keys.isEmpty()) {
        // Starting from the present items leaves paths of files that are gone untouched in the
        // filters. With a single screen its own filter is the whole intersection, so a lone screen
        // shows every item.
        QSet<QByteArray> everywhere = present;
        for (const QString &key : std::as_const(keys))
            everywhere.intersect(m_filters.value(key));
        if (!everywhere.isEmpty())
            m_filters[keys.first()].subtract(everywhere);
    }
    // Kept across restarts, per screen.
    for (const QString &key : std::as_const(keys)) {
        QStringList paths;
        for (const QByteArray &path : m_filters.value(key))
            paths.append(QString::fromUtf8(path));
        // A set has no fixed order; sorting gives equal filters the same stored list.
        paths.sort();
        ZKDirectoryAttributesMgr::sharedInstance().setFilteredFilesForScreenKey(paths, key);
    }
    for (qsizetype i = 0; i < m_windows.size(); ++i) {
        ZKDesktopWindow *window = m_windows.at(i);
        if (!window)
            continue;
        // The window and its key share an index; a window without a key would show everything.
        const QSet<QByteArray> filter = i < keys.size() ? m_filters.value(keys.at(i)) : QSet<QByteArray>();
        ZKFileServerItemList shown;
        for (const ZKFileServerItemPtr &item : std::as_const(m_items))
            if (item->desc() && !filter.contains(item->desc()->nativePath()))
                shown.append(item);
        window->view()->setItems(shown);
    }
}

// Watches for a changed wallpaper and returns false on every path, so the event still reaches its
// other receivers.
bool ZKDesktopManager::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (!m_installed || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks an event sent by another client. Masking it off lets 156 count as 28, the
    // property event.
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return false;
    const auto *property = reinterpret_cast<const xcb_property_notify_event_t *>(event);
    xcb_connection_t *c = ZKX11Connection();
    // Kept from the first property event on, so that later ones need no atom lookup.
    static xcb_atom_t wallpaper = c ? ZKX11Atom(c, "_XROOTPMAP_ID") : XCB_ATOM_NONE;
    if (c && property->window == ZKX11RootWindow(c) && property->atom == wallpaper)
        for (const QPointer<ZKDesktopWindow> &w : std::as_const(m_windows))
            if (w)
                w->reloadBackground();
    return false;
}

QString ZKDesktopManager::autostartPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config + QStringLiteral("/autostart/") + kAutostartName;
}

// Makes or removes the login entry so that it matches on. Failures are logged and change nothing
// else.
void ZKDesktopManager::writeAutostart(bool on)
{
    const QString path = autostartPath();
    if (!on) {
        if (QFile::exists(path) && !QFile::remove(path))
            ZKLog("ZKDesktopManager", "writeAutostart", QStringLiteral("cannot remove %1").arg(path));
        return;
    }
    // An entry that exists is left alone, so changes made to it by hand survive.
    if (QFile::exists(path))
        return;
    // QSaveFile does not create folders, and a new account may have no autostart folder yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray entry = "[Desktop Entry]\n"
                             "Type=Application\n"
                             "Name=Ombrix Desktop\n"
                             "Comment=Desktop icons drawn by Ombrix\n"
                             "Exec=ombrix --no-window\n"
                             "NoDisplay=true\n"
                             "X-GNOME-Autostart-enabled=true\n";
    // The tests run in order, so commit() puts the file in place only after the full entry was
    // written. A failure before that leaves no partial entry behind.
    if (!file.open(QIODevice::WriteOnly) || file.write(entry) != entry.size() || !file.commit())
        ZKLog("ZKDesktopManager", "writeAutostart", QStringLiteral("cannot write %1").arg(path));
}
