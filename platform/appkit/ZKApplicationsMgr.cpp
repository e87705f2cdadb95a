/*
 * Keeps an index of the installed applications, keyed by desktop id, and builds menus from it. The
 * constructor schedules a full search and watches the application folders. Changed paths gather in
 * m_updatedPaths until a delay has passed; then a pool thread searches their folders and merges
 * the result into a new list. setList() puts a new list in place on the main thread and notifies
 * observers. Lists are replaced, not edited, so a reader can go on using the one it holds.
 */
#include "ZKApplicationsMgr.h"

#include "ZKApplicationTypeInfoMgr.h"
#include "ZKFileWatcher.h"
#include "ZKLaunchServices.h"
#include "ZKNotificationCenter.h"
#include "ZKRunningAppManager.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QThreadPool>

namespace {

// Both are in seconds. The full search delay is read once, in the constructor, so setDelays() must
// run before the first sharedInstance() to affect it; the other is read each time an update is
// scheduled.
std::atomic<double> gFullSearchDelay{1.0};
std::atomic<double> gCoalesceDelay{5.0};
// Application folders are searched this deep (vendor subfolders).
constexpr int kMaxDepth = 4;

// The freedesktop main categories, in the order the Applications menu shows them.
const QStringList &mainCategories()
{
    static const QStringList c{QStringLiteral("AudioVideo"), QStringLiteral("Audio"), QStringLiteral("Video"),
                               QStringLiteral("Development"), QStringLiteral("Education"), QStringLiteral("Game"),
                               QStringLiteral("Graphics"), QStringLiteral("Network"), QStringLiteral("Office"),
                               QStringLiteral("Science"), QStringLiteral("Settings"), QStringLiteral("System"),
                               QStringLiteral("Utility")};
    return c;
}

// The slash test keeps /usr/share/applications-old from counting as under /usr/share/applications.
// The folder must come without a trailing slash and does not count as under itself.
bool isUnder(const QString &path, const QString &folder)
{
    return path.size() > folder.size() && path.startsWith(folder) && path[folder.size()] == u'/';
}

// The rank of the application folder holding `path` (lower wins), or a large number.
int rootRank(const QString &path, const QStringList &roots)
{
    // Unlike isUnder(), this accepts the folder itself. A result equal to roots.size() means that
    // no root holds the path.
    for (int i = 0; i < roots.size(); ++i)
        if (path == roots[i] || isUnder(path, roots[i]))
            return i;
    return int(roots.size());
}

void collect(const QString &dir, int depth, QStringList *files)
{
    // The name order makes it predictable which file wins when two in one folder tree share an id.
    // The depth limit also ends loops made by symbolic links.
    const QFileInfoList list = QDir(dir).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : list) {
        if (fi.isDir()) {
            if (depth < kMaxDepth)
                collect(fi.filePath(), depth + 1, files);
        } else if (fi.fileName().endsWith(QLatin1String(".desktop"))) {
            *files << fi.filePath();
        }
    }
}

} // namespace

// ---- ZKApplicationsList ---------------------------------------------------------------------------

ZKApplicationsList::ZKApplicationsList(QHash<QString, ZKDesktopEntryPtr> entries) : m_entries(std::move(entries)) {}

ZKDesktopEntryList ZKApplicationsList::applicationsInDirectory(const QString &folder) const
{
    ZKDesktopEntryList out;
    // Takes in subfolders too; the order is that of the hash, so callers must sort if they need
    // one.
    for (const ZKDesktopEntryPtr &e : m_entries)
        if (isUnder(e->path(), folder))
            out << e;
    return out;
}

// Merges a partial search into a copy of this list. A null value in found marks a hidden id.
// Entries outside searchedFolders are not dropped merely for being absent from found. Answers null
// when nothing changed, so the caller can keep the current list and skip the notification.
ZKApplicationsListPtr ZKApplicationsList::updatedList(const QHash<QString, ZKDesktopEntryPtr> &found,
                                                      const QStringList &searchedFolders) const
{
    QHash<QString, ZKDesktopEntryPtr> next = m_entries;
    bool changed = false;
    // Gone: indexed from a searched folder and not found there again (as the same file).
    for (auto it = next.begin(); it != next.end();) {
        const bool searched = std::any_of(searchedFolders.begin(), searchedFolders.end(),
                                          [&](const QString &f) { return isUnder(it.value()->path(), f); });
        const ZKDesktopEntryPtr again = found.value(it.key());
        // An id now found at another path is erased too; the loop below can insert it again from
        // there.
        if (searched && (!again || again->path() != it.value()->path())) {
            it = next.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    const QStringList roots = ZKDesktopEntry::applicationDirectories();
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        const ZKDesktopEntryPtr old = next.value(it.key());
        if (!it.value()) {
            // Hidden here: hides the entries of later folders.
            if (old) {
                next.remove(it.key());
                changed = true;
            }
            continue;
        }
        if (old && old->path() == it.value()->path() && old->exec() == it.value()->exec() && old->name() == it.value()->name()
            && old->noDisplay() == it.value()->noDisplay())
            continue;
        // With the old file in folder 0 and the found one in folder 2, 0 < 2 keeps the old. On
        // equal ranks the found file replaces it.
        if (old && old->path() != it.value()->path() && rootRank(old->path(), roots) < rootRank(it.value()->path(), roots))
            continue;   // a file of an earlier folder shadows it
        next.insert(it.key(), it.value());
        changed = true;
    }
    return changed ? std::make_shared<ZKApplicationsList>(std::move(next)) : nullptr;
}

// ---- ZKApplicationsMgr ----------------------------------------------------------------------------

ZKApplicationsMgr &ZKApplicationsMgr::sharedInstance()
{
    // Created on first use and not deleted, so no destructor runs while other statics are being
    // torn down at exit.
    static ZKApplicationsMgr *m = new ZKApplicationsMgr;
    return *m;
}

ZKApplicationsMgr::ZKApplicationsMgr()
{
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKRunningAppManagerNotification, nullptr, [this](const ZKNotification &) {
        // Dropped before the post, so an observer that asks for the menu gets one built from the
        // current applications.
        setRunningMenu(nullptr);
        ZKNotificationCenter::defaultCenter().post(kRunningApplicationManagerUpdated, this);
    });
    ZKPerform::afterDelay(this, fullSearchDelay(), [this] { startFullSearch(); });
    watchFolders();
}

void ZKApplicationsMgr::setDelays(double fullSearchSeconds, double coalesceSeconds)
{
    gFullSearchDelay = fullSearchSeconds;
    gCoalesceDelay = coalesceSeconds;
}

double ZKApplicationsMgr::fullSearchDelay() { return gFullSearchDelay; }
double ZKApplicationsMgr::coalesceDelay() { return gCoalesceDelay; }

// The first folder to supply an id wins, so folders must come in rank order. A hidden entry is
// stored as null and blocks the same id in later folders: hidden in the first and present in the
// second, it stays null. A file that cannot be read or used is not stored, so a later folder may
// still supply that id.
QHash<QString, ZKDesktopEntryPtr> ZKApplicationsMgr::searchFolders(const QStringList &folders)
{
    QHash<QString, ZKDesktopEntryPtr> found;
    for (const QString &folder : folders) {
        QStringList files;
        collect(folder, 0, &files);
        for (const QString &path : files) {
            const QString id = ZKDesktopEntry::desktopIdForPath(path);
            if (id.isEmpty() || found.contains(id))
                continue;
            const ZKDesktopEntryPtr e = ZKDesktopEntry::read(path, id);
            if (!e)
                continue;   // broken: logged by the reader
            if (e->hidden())
                found.insert(id, nullptr);
            else if (e->isUsableApplication())
                found.insert(id, e);
        }
    }
    return found;
}

void ZKApplicationsMgr::startFullSearch()
{
    m_asyncRunning = true;
    QPointer<ZKApplicationsMgr> self(this);
    QThreadPool::globalInstance()->start([self] {
        QHash<QString, ZKDesktopEntryPtr> found = searchFolders(ZKDesktopEntry::applicationDirectories());
        // The null markers have done their blocking by now, and the list must not hold them
        // because its users dereference each entry.
        found.removeIf([](const auto &it) { return !it.value(); });
        auto list = found.isEmpty() ? nullptr : std::make_shared<const ZKApplicationsList>(std::move(found));
        // Fills the type information only when it has no applications yet, so a set already there
        // is kept.
        if (list && ZKApplicationTypeInfoMgr::sharedInstance().applicationsArray().isEmpty()) {
            ZKFileDescList descs;
            for (const ZKDesktopEntryPtr &e : list->entries())
                descs << ZKFileDesc::descNoResolve(e->path());
            ZKApplicationTypeInfoMgr::sharedInstance().setApplicationsArray(descs);
        }
        ZKPerform::onMainThread([self, list] {
            if (!self)
                return;
            // Cleared even when the search found nothing; otherwise updateAfterDelay() would put
            // off its work again and again.
            self->m_asyncRunning = false;
            if (list)
                self->setList(list);
        });
    });
}

void ZKApplicationsMgr::watchFolders()
{
    auto &watcher = ZKFileWatcher::sharedInstance();
    // Starts over instead of adding, so folders that are gone lose their watch and none is watched
    // twice.
    for (quint64 t : m_watchTokens)
        watcher.unwatch(t);
    m_watchTokens.clear();
    auto onChange = [this](const QList<ZKFileChange> &changes) {
        QList<QByteArray> paths;
        for (const ZKFileChange &c : changes)
            paths << c.path;
        noteChangedPaths(paths);
    };
    std::function<void(const QString &, int)> watch = [&](const QString &dir, int depth) {
        if (const auto token = watcher.watchFolder(QFile::encodeName(dir), this, onChange))
            m_watchTokens << token;
        // The same depth limit as in collect(), so the watches reach as deep as the search.
        if (depth < kMaxDepth)
            for (const QFileInfo &fi : QDir(dir).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                watch(fi.filePath(), depth + 1);
    };
    for (const QString &dir : ZKDesktopEntry::applicationDirectories())
        watch(dir, 0);
}

void ZKApplicationsMgr::noteChangedPaths(const QList<QByteArray> &paths)
{
    for (const QByteArray &p : paths)
        if (!p.isEmpty())
            m_updatedPaths.insert(p);
    updateInstalledApplications();
}

void ZKApplicationsMgr::updateInstalledApplications()
{
    // The first change starts the timer and later ones join it without pushing it back: with the
    // default 5 s, changes at 0, 2 and 4 s are handled together at 5 s.
    if (m_updatePending)
        return;
    m_updatePending = true;
    ZKPerform::afterDelay(this, coalesceDelay(), [this] { updateAfterDelay(); });
}

void ZKApplicationsMgr::updateAfterDelay()
{
    m_updatePending = false;
    // The paths stay in m_updatedPaths for another round. m_updatePending must be false by now, or
    // updateInstalledApplications() would return without a new timer.
    if (m_asyncRunning) {
        updateInstalledApplications();
        return;
    }
    // Emptied in the same step, so changes that arrive during the search gather for the next
    // round.
    const QSet<QByteArray> paths = std::exchange(m_updatedPaths, {});
    if (paths.isEmpty())
        return;
    // The folders to search again: changed folders, and the folders of changed files, inside the
    // application folders; ordered by their folder's rank so that shadowing holds.
    const QStringList roots = ZKDesktopEntry::applicationDirectories();
    QStringList folders;
    for (const QByteArray &p : paths) {
        QString path = QFile::decodeName(p);
        // A deleted path is no folder either, so its parent is searched and the loss shows up
        // there.
        if (!QFileInfo(path).isDir())
            path = QFileInfo(path).path();
        if (rootRank(path, roots) < roots.size() && !folders.contains(path))
            folders << path;
    }
    // searchFolders() lets the first folder win, so lower ranks must come first.
    std::sort(folders.begin(), folders.end(), [&](const QString &a, const QString &b) { return rootRank(a, roots) < rootRank(b, roots); });
    if (folders.isEmpty())
        return;
    m_asyncRunning = true;
    const ZKApplicationsListPtr current = applicationsList();
    QPointer<ZKApplicationsMgr> self(this);
    QThreadPool::globalInstance()->start([self, folders, current] {
        QHash<QString, ZKDesktopEntryPtr> found = searchFolders(folders);
        // An entry of a folder that was not searched may shadow (or hide) what was found.
        found.removeIf([](const auto &it) {
            // Null markers are kept here, as updatedList() needs them to remove hidden ids.
            const ZKDesktopEntryPtr first = it.value() ? ZKDesktopEntry::entryWithId(it.key()) : nullptr;
            return it.value() && (!first || first->path() != it.value()->path());
        });
        ZKApplicationsListPtr next = current ? current->updatedList(found, folders) : nullptr;
        ZKPerform::onMainThread([self, next] {
            if (!self)
                return;
            // The flag is cleared whether or not there is a new list; a null next leaves the old
            // one in place and tells nobody.
            self->m_asyncRunning = false;
            if (next)
                self->setList(next);
        });
    });
    watchFolders();   // new subfolders
}

void ZKApplicationsMgr::setList(ZKApplicationsListPtr list)
{
    {
        // The lock covers only the swap, because observers that read the list take the same lock
        // in applicationsList().
        std::lock_guard lock(m_listMutex);
        m_list = std::move(list);
    }
    // The order counts: the new list is in place first, then ZKLaunchServices is invalidated, and
    // only then do observers hear of it.
    ZKLaunchServices::invalidate();
    ZKNotificationCenter::defaultCenter().post(kApplicationManagerUpdated, this);
}

ZKApplicationsListPtr ZKApplicationsMgr::applicationsList() const
{
    std::lock_guard lock(m_listMutex);
    // Hands out a shared pointer, so the list stays alive for the caller even if setList()
    // replaces it meanwhile. Null until a search has delivered one.
    return m_list;
}

ZKDesktopEntryList ZKApplicationsMgr::installedEntries() const
{
    const ZKApplicationsListPtr l = applicationsList();
    return l ? l->applications() : ZKDesktopEntryList();
}

ZKFileDescList ZKApplicationsMgr::installedApplications() const
{
    ZKFileDescList out;
    for (const ZKDesktopEntryPtr &e : installedEntries())
        out << ZKFileDesc::descNoResolve(e->path());
    return out;
}

QString ZKApplicationsMgr::mainCategory(const ZKDesktopEntryPtr &entry)
{
    const QStringList cats = entry->categories();
    // The order of mainCategories() decides, not the entry's own: an entry with Video and
    // AudioVideo goes under AudioVideo. Each entry thus lands in a single category.
    for (const QString &c : mainCategories())
        if (cats.contains(c))
            return c;
    return QStringLiteral("Other");
}

QMap<QString, ZKDesktopEntryList> ZKApplicationsMgr::applicationsByCategory() const
{
    QMap<QString, ZKDesktopEntryList> out;
    for (const ZKDesktopEntryPtr &e : installedEntries())
        if (e->isListedApplication())
            out[mainCategory(e)] << e;
    for (ZKDesktopEntryList &l : out)
        std::sort(l.begin(), l.end(), [](const ZKDesktopEntryPtr &a, const ZKDesktopEntryPtr &b) {
            return a->name().localeAwareCompare(b->name()) < 0;
        });
    return out;
}

void ZKApplicationsMgr::fillApplicationsMenu(QMenu *menu, const ZKMenu::Action &action, bool smallFont) const
{
    const QMap<QString, ZKDesktopEntryList> byCategory = applicationsByCategory();
    auto root = ZKMenu::menuWithTitle(QString());
    QStringList order = mainCategories();
    order << QStringLiteral("Other");
    // Walks the fixed category order because the map sorts its keys alphabetically. Categories
    // without applications are skipped, so no empty submenu appears, and Other comes last.
    for (const QString &c : order) {
        const auto it = byCategory.constFind(c);
        if (it == byCategory.cend())
            continue;
        auto sub = ZKMenu::menuWithTitle(c);
        for (const ZKDesktopEntryPtr &e : *it)
            sub->addItem(ZKMenuItem{e->name(), ZKFileDesc::descNoResolve(e->path()), e->iconName(), nullptr});
        root->addSubmenu(sub);
    }
    root->addToMenu(menu, action, smallFont);
}

QList<QUrl> ZKApplicationsMgr::applicationsForFile(const ZKFileDescPtr &desc)
{
    return ZKLaunchServices::applicationURLsForItem(desc);
}

ZKMenuPtr ZKApplicationsMgr::openWithZKMenuForFile(const ZKFileDescPtr &desc)
{
    const ZKDesktopEntryList apps = ZKLaunchServices::applicationsForItem(desc);
    // Null, not an empty menu, tells the caller that no application was found.
    if (apps.isEmpty())
        return nullptr;
    auto menu = ZKMenu::menuWithTitle(QString());
    for (const ZKDesktopEntryPtr &e : apps)
        menu->addItem(ZKMenuItem{e->name(), ZKFileDesc::descNoResolve(e->path()), e->iconName(), nullptr});
    menu->sortItems();
    return menu;
}

ZKMenuPtr ZKApplicationsMgr::runningApplicationsVNMenu()
{
    // Built on demand and kept until the running applications change, when the observer set in the
    // constructor drops it.
    if (!m_runningMenu) {
        ZKFileDescList apps = ZKRunningAppManager::sharedInstance().regularApplications();
        auto menu = ZKMenu::menuWithArray(apps);
        menu->sortItems();
        setRunningMenu(menu);
    }
    return m_runningMenu;
}

void ZKApplicationsMgr::setRunningMenu(ZKMenuPtr menu)
{
    if (menu == m_runningMenu)
        return;
    m_runningMenu = std::move(menu);
    if (m_runningMenu)
        m_runningMenu->setAutoenablesItems(false, true);
    // Counts each replacement, the drop to null included, so comparing two values shows whether
    // the menu changed in between.
    ++m_runningMenuBuildID;
}
