/*
 * Builds the default values of a sidebar record and carries out its edits to groups, devices,
 * bookmarks and tags. An edit reads a list through its getter, alters the copy and writes it back
 * through the setter. Device edits then go through updateDevices(), which matches the stored
 * identifiers against the items manager's current devices and publishes the result under
 * "devices". On insert or fetch, the awake methods work out the devices first and then start the
 * observers, which later feed in device changes, newly set tags and added shared folders. The
 * group font and the two device lists live only in memory, so loading or restoring has to work
 * them out again.
 */
#include "QOSidebarSettings.h"

#include "QOSidebarCannedSearches.h"
#include "QOSidebarGtkBookmarks.h"
#include "QOSidebarGvfsMounts.h"
#include "QOSidebarItemsManager.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileMetadata.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QSet>

#include <cmath>

QO_REGISTER_ENTITY(QOSidebarSettings)

namespace {
QVariantMap group(int type, bool shown, bool expanded)
{
    return {{QOSidebarGroupTypeKey, type}, {QOSidebarGroupShownKey, shown}, {QOSidebarGroupExpandedKey, expanded}};
}
// A group without a type entry gives -1, which is no group type, so groupIndex() cannot take it
// for the devices group, whose type is 0.
int groupType(const QVariant &g) { return g.toMap().value(QOSidebarGroupTypeKey, -1).toInt(); }
bool groupShown(const QVariant &g) { return g.toMap().value(QOSidebarGroupShownKey).toBool(); }

// Platform fonts and palettes need a QGuiApplication. With a plain QCoreApplication, or no
// application object at all, the cast gives null and a fixed font is used, so defaults() can still
// be built; paletteColor() works the same way.
QFont systemFont()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    return QFont(QStringLiteral("Sans Serif"), 10);
}

QColor paletteColor(QPalette::ColorRole role, const QColor &fallback)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QGuiApplication::palette().color(role);
    return fallback;
}

// Moves the entries of `given` (found by `same`) to `index` of `list`, counted before they were
// taken out; an index past the end is the end.
template <class List, class Same>
void insertMoving(List &list, const List &given, qsizetype index, Same same)
{
    // Clamping first makes a negative index the front and keeps the later inserts within the list.
    index = std::clamp<qsizetype>(index, 0, list.size());
    // Taking out an entry that stands before the target shifts the target down by one. With A B C
    // D, given A and C, and index 3: A goes and the index becomes 2, C goes and it becomes 1, and
    // the inserts give B A C D, so both still land before D. Only the first match of a given entry
    // is taken out; one with no match is simply added.
    for (const auto &g : given) {
        for (qsizetype i = 0; i < list.size(); ++i) {
            if (same(list.at(i), g)) {
                list.removeAt(i);
                if (i < index)
                    --index;
                break;
            }
        }
    }
    for (qsizetype i = 0; i < given.size(); ++i)
        list.insert(index + i, given.at(i));
}

bool isBookmarkGroup(int type) { return type == QOSidebarGroupTypeFavorites || type == QOSidebarGroupTypeSearches; }
} // namespace

// Compares the recorded path first, then the file node, so two records of one folder under
// different paths still match. The validity check keeps two records without a node from matching
// each other. A value that cannot be read as an alias matches nothing, not even an identical copy
// of itself, which is why removeBookmark() tries plain equality first.
bool QOSidebarBookmarksNameSameItem(const QVariant &a, const QVariant &b)
{
    const ZKAliasPtr x = ZKAlias::fromPropertyList(a);
    const ZKAliasPtr y = ZKAlias::fromPropertyList(b);
    if (!x || !y)
        return false;
    if (x->path() == y->path())
        return true;
    return x->node().isValid() && x->node() == y->node();
}

QList<QOAttributeDescription> QOSidebarSettings::declaredAttributes()
{
    using T = QOAttributeType;
    return {
        {QStringLiteral("groups"), T::Array},          {QStringLiteral("sortedDevices"), T::StringArray},
        {QStringLiteral("removedDevices"), T::StringArray}, {QStringLiteral("favorites"), T::Array},
        {QStringLiteral("searches"), T::Array},        {QStringLiteral("tags"), T::StringArray},
        {QStringLiteral("iconSize"), T::Double},       {QStringLiteral("colorIcons"), T::Boolean},
        {QStringLiteral("textFont"), T::Font},         {QStringLiteral("alternateRowsShown"), T::Boolean},
        {QStringLiteral("gridShown"), T::Boolean},     {QStringLiteral("textColor"), T::Color},
        {QStringLiteral("backgroundColor"), T::Color}, {QStringLiteral("alternateRowColor"), T::Color},
        {QStringLiteral("gridColor"), T::Color},       {QStringLiteral("translucentBackground"), T::Boolean},
    };
}

// Taken from declaredAttributes(), so an attribute added there also becomes restorable and is
// compared by isSameAs() without a second list to maintain.
QStringList QOSidebarSettings::storedKeys()
{
    QStringList keys;
    for (const QOAttributeDescription &a : declaredAttributes())
        keys << a.name;
    return keys;
}

// "devices" is listed although it is not stored: updateDevices() announces it by hand.
// "sortedDevices" and "removedDevices" are left out, since their effect reaches observers through
// "devices".
QStringList QOSidebarSettings::observedKeys()
{
    return {QStringLiteral("groups"),     QStringLiteral("devices"),    QStringLiteral("favorites"),
            QStringLiteral("searches"),   QStringLiteral("tags"),       QStringLiteral("iconSize"),
            QStringLiteral("colorIcons"), QStringLiteral("textFont"),   QStringLiteral("alternateRowsShown"),
            QStringLiteral("gridShown"),  QStringLiteral("textColor"),  QStringLiteral("backgroundColor"),
            QStringLiteral("alternateRowColor"), QStringLiteral("gridColor"), QStringLiteral("translucentBackground")};
}

QVariantList QOSidebarSettings::defaultFavorites()
{
    QVariantList out;
    QSet<QByteArray> seen;
    // Passes over a missing place, a path already listed and anything that is not a directory. The
    // path is marked as seen only once an alias was made, so a failed attempt does not block a
    // later descriptor of the same path.
    const auto add = [&](const ZKFileDescPtr &desc) {
        if (!desc || seen.contains(desc->nativePath()) || !desc->isDirectory())
            return;
        if (const ZKAliasPtr alias = ZKAlias::aliasWithDesc(desc)) {
            seen.insert(desc->nativePath());
            out << alias->propertyList();
        }
    };
    for (const ZKFileDescPtr &place : {ZKDefaultDirectory::airDrop(), ZKDefaultDirectory::applications(), ZKDefaultDirectory::home(), ZKDefaultDirectory::desktop(),
                                       ZKDefaultDirectory::documents(), ZKDefaultDirectory::downloads(), ZKDefaultDirectory::music(),
                                       ZKDefaultDirectory::pictures(), ZKDefaultDirectory::movies()})
        add(place);
    // These come after the standard places, so a bookmark of a folder already listed above, such
    // as the downloads folder, is dropped as a repeat and the standard order stands.
    for (const QByteArray &path : QOSidebarGtkBookmarks::sharedFolders()) {
        const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(path);
        if (desc && !desc->isInvisible())
            add(desc);
    }
    return out;
}

// The values stand in the order of declaredAttributes(), one for each attribute, with nothing but
// position to tie them together. An attribute added, removed or moved there needs the same change
// here.
QVariantList QOSidebarSettings::defaults()
{
    QVariantList groups;
    // Counts through the enum, so it relies on the group types being consecutive from devices (0)
    // to tags (6). All seven groups start shown; recent folders and searches start collapsed.
    for (int type = QOSidebarGroupTypeDevices; type <= QOSidebarGroupTypeTags; ++type)
        groups << group(type, true, type != QOSidebarGroupTypeRecentFolders && type != QOSidebarGroupTypeSearches);
    const QStringList labels = QOTags::labelTags();
    QStringList tags;
    // Picks the label tags in a fixed order of their positions. The size check skips positions
    // that a shorter list lacks: with six labels, position 6 is left out.
    for (int i : {5, 6, 4, 1, 3, 2, 0})
        if (i < labels.size())
            tags << labels.at(i);
    return {
        groups,
        QStringList(),
        QStringList(),
        defaultFavorites(),
        QOSidebarCannedSearches::allSearches(),
        tags,
        18.0,
        false,
        QVariant::fromValue(systemFont()),
        false,
        false,
        QVariant::fromValue(paletteColor(QPalette::WindowText, Qt::black)),
        QVariant::fromValue(QColor(Qt::white)),
        QVariant::fromValue(paletteColor(QPalette::AlternateBase, QColor(0xf4, 0xf5, 0xf5))),
        QVariant::fromValue(paletteColor(QPalette::Mid, Qt::lightGray)),
        true,
    };
}

QString QOSidebarSettings::groupNameForGroupIdentifier(int type)
{
    switch (type) {
    case QOSidebarGroupTypeDevices: return QStringLiteral("Devices");
    case QOSidebarGroupTypeShared: return QStringLiteral("Shared");
    case QOSidebarGroupTypeFavorites: return QStringLiteral("Favorites");
    case QOSidebarGroupTypeRecentDocuments: return QStringLiteral("Recent Documents");
    case QOSidebarGroupTypeRecentFolders: return QStringLiteral("Recent Folders");
    case QOSidebarGroupTypeSearches: return QStringLiteral("Search For");
    case QOSidebarGroupTypeTags: return QStringLiteral("Tags");
    default: break;
    }
    ZKLog("QOSidebarSettings", "groupNameForGroupIdentifier", QStringLiteral("should not get here"));
    return {};
}

QString QOSidebarSettings::tagName(const QString &tag)
{
    const qsizetype nl = tag.indexOf(QLatin1Char('\n'));
    return nl < 0 ? tag : tag.left(nl);
}

// Case is ignored, and so is whatever follows the first line break: "Work\n2" and "work" count as
// the same tag. Inserting one where the other is listed therefore replaces it instead of adding a
// second entry.
bool QOSidebarSettings::tagsNameSameTag(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0 || tagName(a).compare(tagName(b), Qt::CaseInsensitive) == 0;
}

// The result is what sortedDevices and removedDevices store, so changing its form would orphan the
// order and the hidden devices already saved. A null descriptor gives an empty string, which
// updateDevices() does not add to an existing order.
QString QOSidebarSettings::deviceIdentifier(const ZKFileDescPtr &desc)
{
    if (!desc)
        return {};
    if (desc->isComputer())
        return QStringLiteral("Computer");
    // A GVfs mount is known by its root URI, whatever path gvfsd-fuse gives it this time.
    QOSidebarGvfsMounts::Mount mount;
    if (QOSidebarGvfsMounts::sharedInstance().mountForPath(desc->nativePath(), &mount))
        return mount.uri;
    return desc->URL().toString();
}

QOSidebarSettings::~QOSidebarSettings() = default;

bool QOSidebarSettings::usesSystemColors()
{
    return ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("QOUseSystemColors"));
}

void QOSidebarSettings::setIconSize(double size)
{
    // The test for a positive size comes first because converting a negative double to unsigned is
    // undefined; such sizes become 0. For example, 17.9 is cut to 17 and raised to 18, while 18.9
    // is cut to 18 and stays.
    unsigned whole = size > 0 ? unsigned(size) : 0;
    if (whole % 2)
        ++whole;
    setValue(double(whole), QStringLiteral("iconSize"));
}

void QOSidebarSettings::setTextFont(const QFont &font)
{
    // The group font is a bold copy at 77 % of the size, rounded up: 13 points give 10.01 and so
    // 11. A font set in pixels reports a point size of -1 and keeps its size.
    QFont bold = font;
    bold.setBold(true);
    if (font.pointSizeF() > 0)
        bold.setPointSizeF(std::ceil(0.77 * font.pointSizeF()));
    // Set before the value is stored, so an observer of "textFont" that asks for groupTextFont()
    // already gets the matching one.
    m_groupTextFont = bold;
    setValue(QVariant::fromValue(font), QStringLiteral("textFont"));
}

// ---- Groups -------------------------------------------------------------------------------------

qsizetype QOSidebarSettings::groupIndex(int type) const
{
    const QVariantList list = groups();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (groupType(list.at(i)) == type)
            return i;
    return -1;
}

void QOSidebarSettings::expand(bool expanded, const QVariantMap &g)
{
    QVariantList list = groups();
    // The whole dictionary is compared, not just the type, so a caller holding an outdated copy of
    // the group changes nothing.
    const qsizetype i = list.indexOf(QVariant(g));
    if (i < 0 || g.value(QOSidebarGroupExpandedKey).toBool() == expanded)
        return;
    QVariantMap changed = g;
    changed.insert(QOSidebarGroupExpandedKey, expanded);
    list[i] = changed;
    // The flag is up only for the length of setGroups(), which lets an observer called from within
    // it tell a change of expansion from other changes to the groups. The pointer belongs to the
    // pane and may be null.
    if (m_groupExpanding)
        *m_groupExpanding = true;
    setGroups(list);
    if (m_groupExpanding)
        *m_groupExpanding = false;
}

void QOSidebarSettings::reorderGroupWithIdentifier(int type, qsizetype index, bool expand)
{
    QVariantList list = groups();
    const qsizetype at = groupIndex(type);
    if (at < 0)
        return;
    // The index counts places before the group is taken out. Moving the group at 1 to index 4
    // makes it 3, which puts it just before the group that stood at 4. Index 2 becomes 1, its
    // present place, and nothing is stored. The upper limit is size - 1 because the list is one
    // shorter when the group goes back in.
    if (at < index)
        --index;
    index = std::clamp<qsizetype>(index, 0, list.size() - 1);
    if (index == at)
        return;
    QVariantMap g = list.takeAt(at).toMap();
    if (expand)
        g.insert(QOSidebarGroupExpandedKey, true);
    list.insert(index, g);
    setGroups(list);
}

void QOSidebarSettings::addGroupWithIdentifier(int type)
{
    QVariantList list = groups();
    const qsizetype at = groupIndex(type);
    if (at < 0)
        return;
    QVariantMap g = list.takeAt(at).toMap();
    g.insert(QOSidebarGroupShownKey, true);
    // The group goes in front of the first hidden one, or to the end if none is hidden. A group
    // that was already shown is moved in the same way.
    qsizetype place = list.size();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (!groupShown(list.at(i))) {
            place = i;
            break;
        }
    list.insert(place, g);
    setGroups(list);
}

void QOSidebarSettings::removeGroupWithIdentifier(int type)
{
    QVariantList list = groups();
    const qsizetype at = groupIndex(type);
    if (at < 0)
        return;
    QVariantMap g = list.takeAt(at).toMap();
    // A hidden group keeps its entry and its expanded state; only the shown flag changes. It goes
    // to the end, and addGroupWithIdentifier() needs the entry to be there, as it does nothing for
    // a type not in the list.
    g.insert(QOSidebarGroupShownKey, false);
    list.append(g);
    setGroups(list);
}

// ---- Devices ------------------------------------------------------------------------------------

void QOSidebarSettings::updateDevices()
{
    // Devices are taken out of this copy as they are matched to stored identifiers, so what is
    // left after the first pass is new to the order.
    ZKFileDescList left = QOSidebarItemsManager::sharedManager().devices();
    ZKFileDescList shown, hidden;
    QStringList sorted = sortedDevices();
    const QSet<QString> removed(removedDevices().cbegin(), removedDevices().cend());
    // An empty order means none was recorded yet: the manager's own order is shown and stored as
    // the starting point.
    if (sorted.isEmpty()) {
        shown = left;
        for (const ZKFileDescPtr &d : left)
            sorted << deviceIdentifier(d);
        setSortedDevices(sorted);
    } else {
        // Follows the stored order, not the manager's. An identifier with no device present is
        // passed over but stays stored, so with A B C and B unplugged, A and C are shown, and B
        // returns between them when it is back.
        for (const QString &id : sortedDevices()) {
            for (qsizetype i = 0; i < left.size(); ++i) {
                if (deviceIdentifier(left.at(i)) == id) {
                    (removed.contains(id) ? hidden : shown) << left.takeAt(i);
                    break;
                }
            }
        }
        // New devices go to the end of the order, unless they are on the removed list, in which
        // case they are hidden without being given a place. The order is stored only if something
        // was added, which spares its observers a change on an ordinary refresh.
        bool added = false;
        for (const ZKFileDescPtr &d : left) {
            const QString id = deviceIdentifier(d);
            if (id.isEmpty())
                continue;
            if (removed.contains(id)) {
                hidden << d;
                continue;
            }
            sorted << id;
            shown << d;
            added = true;
        }
        if (added)
            setSortedDevices(sorted);
    }
    // Groups the hidden devices by volume kind; the stable sort keeps the sequence from above
    // within a kind.
    std::stable_sort(hidden.begin(), hidden.end(), [](const ZKFileDescPtr &a, const ZKFileDescPtr &b) {
        return QOSidebarItemsManager::volumeKind(a) < QOSidebarItemsManager::volumeKind(b);
    });
    // Both lists are replaced between the two calls, so an observer told of "devices" finds
    // hiddenDevices() already in step with it.
    willChangeValueForKey(QStringLiteral("devices"));
    m_devices = shown;
    m_hiddenDevices = hidden;
    didChangeValueForKey(QStringLiteral("devices"));
}

// The index is a place in sortedDevices(), which also holds hidden and absent devices, so it is
// not the same as a row of devices(). Identifiers already in the order move; others are added.
void QOSidebarSettings::insertDevices(const QStringList &identifiers, qsizetype index)
{
    QStringList sorted = sortedDevices();
    insertMoving(sorted, identifiers, index, [](const QString &a, const QString &b) { return a == b; });
    setSortedDevices(sorted);
    updateDevices();
}

// Only the removed list changes. The identifier keeps its place in sortedDevices, so
// unremoveDevice() brings the device back where it was.
void QOSidebarSettings::removeDevice(const QString &identifier)
{
    QStringList removed = removedDevices();
    if (!removed.contains(identifier))
        removed << identifier;
    setRemovedDevices(removed);
    updateDevices();
}

void QOSidebarSettings::unremoveDevice(const QString &identifier)
{
    QStringList removed = removedDevices();
    removed.removeAll(identifier);
    setRemovedDevices(removed);
    updateDevices();
}

void QOSidebarSettings::unremoveDevices(const QStringList &identifiers, qsizetype index)
{
    // The index counts places in the order as it stands; each identifier taken out before it
    // moves it down by one, and it never passes the end.
    QStringList sorted = sortedDevices();
    insertMoving(sorted, identifiers, index, [](const QString &a, const QString &b) { return a == b; });
    setSortedDevices(sorted);
    QStringList removed = removedDevices();
    for (const QString &id : identifiers)
        removed.removeAll(id);
    // The order and the removed list are both stored before the single updateDevices() below, so
    // the devices appear at their new place at once, without first showing up at the old one.
    setRemovedDevices(removed);
    updateDevices();
}

// Compares whole records, so a canned search counts as shown only if it is stored exactly as
// allSearches() gives it. The result keeps the canned order.
QVariantList QOSidebarSettings::removedSearches() const
{
    QVariantList out;
    const QVariantList shown = searches();
    for (const QVariant &s : QOSidebarCannedSearches::allSearches())
        if (!shown.contains(s))
            out << s;
    return out;
}

// ---- Favourites and searches --------------------------------------------------------------------

QVariantList QOSidebarSettings::bookmarkList(int groupIdentifier) const
{
    return groupIdentifier == QOSidebarGroupTypeFavorites ? favorites() : searches();
}

void QOSidebarSettings::storeBookmarkList(const QVariantList &list, int groupIdentifier)
{
    // Whatever is not the favourites goes to the searches, so a caller has to rule out other
    // groups first, as isBookmarkGroup() does in the insert and remove methods.
    if (groupIdentifier == QOSidebarGroupTypeFavorites)
        setFavorites(list);
    else
        setSearches(list);
}

void QOSidebarSettings::insertBookmarks(const QVariantList &bookmarks, qsizetype index, int groupIdentifier)
{
    if (!isBookmarkGroup(groupIdentifier))
        return;
    QVariantList list = bookmarkList(groupIdentifier);
    insertMoving(list, bookmarks, index, QOSidebarBookmarksNameSameItem);
    storeBookmarkList(list, groupIdentifier);
}

void QOSidebarSettings::removeBookmark(const QVariant &bookmark, int groupIdentifier)
{
    if (!isBookmarkGroup(groupIdentifier))
        return;
    QVariantList list = bookmarkList(groupIdentifier);
    // The same record first, so that of two entries of one node the one meant goes.
    qsizetype at = list.indexOf(bookmark);
    // Reached only when no identical record is listed, for example after the entry was replaced by
    // a fresh record. The loop stops at the first match.
    if (at < 0)
        for (qsizetype i = 0; i < list.size() && at < 0; ++i)
            if (QOSidebarBookmarksNameSameItem(list.at(i), bookmark))
                at = i;
    if (at >= 0)
        list.removeAt(at);
    storeBookmarkList(list, groupIdentifier);
}

void QOSidebarSettings::replaceStaleBookmark(const QVariant &bookmark, const ZKAliasPtr &fresh, int groupIdentifier)
{
    const int type = groupIdentifier == QOSidebarGroupTypeFavorites ? groupIdentifier : QOSidebarGroupTypeSearches;
    QVariantList list = bookmarkList(type);
    // Looks for the exact old record, so if the entry was removed or replaced in the meantime,
    // nothing happens. Otherwise the fresh record takes the same position and the order is kept.
    const qsizetype at = list.indexOf(bookmark);
    if (at < 0 || !fresh)
        return;
    list[at] = fresh->propertyList();
    storeBookmarkList(list, type);
}

void QOSidebarSettings::removeItemsAtIndexes(const QList<qsizetype> &indexes, int groupIdentifier)
{
    if (!isBookmarkGroup(groupIdentifier))
        return;
    QVariantList list = bookmarkList(groupIdentifier);
    QList<qsizetype> sorted = indexes;
    // Removing from the highest index down keeps the lower ones valid. Repeats must go as well:
    // for 1, 3, 1 the list loses 3 and then 1, whereas a second 1 would take the entry that had
    // moved up. Indexes outside the list are ignored.
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (qsizetype i : sorted)
        if (i >= 0 && i < list.size())
            list.removeAt(i);
    storeBookmarkList(list, groupIdentifier);
}

// ---- Tags ---------------------------------------------------------------------------------------

void QOSidebarSettings::insertTags(const QStringList &given, qsizetype index)
{
    QStringList list = tags();
    insertMoving(list, given, index, tagsNameSameTag);
    // The limit cuts from the end, after the insert. Two new tags put at the front of a full list
    // of ten make twelve, and the last two go; tags inserted at the very end of a full list are
    // themselves cut.
    while (list.size() > kQOSidebarMaxTags)
        list.removeLast();
    setTags(list);
}

void QOSidebarSettings::removeTag(const QString &tag)
{
    QStringList list = tags();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (tagsNameSameTag(list.at(i), tag)) {
            list.removeAt(i);
            break;
        }
    setTags(list);
}

// ---- Life in the store --------------------------------------------------------------------------

void QOSidebarSettings::startObserving()
{
    // Runs once per record, so that a repeated awake call does not register the observers twice
    // and handle each notification twice.
    if (m_observing)
        return;
    m_observing = true;
    // The callbacks hold a bare `this`, so they check this weak pointer before touching the
    // record. m_alive is the last member declared and hence the first destroyed, so it has already
    // expired while m_observations is being torn down.
    std::weak_ptr<char> alive = m_alive;
    auto &center = ZKNotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(QOSidebarDevicesUpdatedNotification, &QOSidebarItemsManager::sharedManager(),
                       [this, alive](const ZKNotification &) {
                           if (!alive.expired())
                               updateDevices();
                       }));
    // Tags set by this process only: another process cannot rewrite the list.
    m_observations.push_back(center.addObserver(kQOFileTagsSetNotification, nullptr, [this, alive](const ZKNotification &n) {
        if (alive.expired())
            return;
        // Tags just set move to the front, so the list runs from the most recently used, and the
        // oldest fall off at the limit in insertTags().
        const QStringList set = n.userInfo.value(QStringLiteral("tags")).toStringList();
        if (!set.isEmpty())
            insertTags(set, 0);
    }));
    m_observations.push_back(center.addObserver(QOSidebarSharedFolderAddedNotification, nullptr, [this, alive](const ZKNotification &n) {
        if (alive.expired())
            return;
        const QVariant bookmark = n.userInfo.value(QStringLiteral("bookmark"));
        // A folder already among the favourites keeps its place and nothing is stored; only a new
        // one is added at the end.
        for (const QVariant &f : favorites())
            if (QOSidebarBookmarksNameSameItem(f, bookmark))
                return;
        QVariantList list = favorites();
        list << bookmark;
        setFavorites(list);
    }));
}

void QOSidebarSettings::awakeFromInsert()
{
    QOSettingsClass::awakeFromInsert();
    updateDevices();
    startObserving();
}

void QOSidebarSettings::awakeFromFetch()
{
    QOSettingsClass::awakeFromFetch();
    // Storing the font again looks idle, but setTextFont() is what works out the group font, which
    // is not stored and so does not come back with a fetched record.
    setTextFont(textFont());
    updateDevices();
    startObserving();
}

void QOSidebarSettings::restoreDefaults()
{
    QOSettingsClass::restoreDefaults();
    // Sending the restored values through their setters renews the group font and evens the icon
    // size. The default device order is empty, so updateDevices() then starts again from the
    // manager's order.
    setTextFont(textFont());
    setIconSize(iconSize());
    updateDevices();
}

bool QOSidebarSettings::isSameAs(const QOSettings &other) const
{
    // Tags are left out because restoreWithIdentifier() keeps the current ones for a named set: a
    // record that differs from the set only in its tags still counts as the same.
    for (const QString &key : storedKeys())
        if (key != QLatin1String("tags") && valueForKey(key) != other.valueForKey(key))
            return false;
    return true;
}

void QOSidebarSettings::restoreWithIdentifier(const QString &name)
{
    if (name.isEmpty()) {
        restoreDefaults();
        return;
    }
    // The tags are saved and put back because the restore may overwrite them with those of the
    // named set. They are stored again only if they changed, so observers hear nothing needless.
    const QStringList tagsBefore = tags();
    QOSettings::restoreWithIdentifier(name);
    if (tags() != tagsBefore)
        setTags(tagsBefore);
    setTextFont(textFont());
    updateDevices();
}
