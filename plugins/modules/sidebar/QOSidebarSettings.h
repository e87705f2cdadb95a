#pragma once
// The settings record of one sidebar pane: the groups it shows (order, shown, expanded), the
// user's order of devices and the devices hidden, the favourites, the saved searches, the tags,
// the icon size and the outline's look. Every operation changes a copy of the stored list and
// stores it once, so observers hear one change per operation.
//
// A favourite (or saved search) is a ZKAlias property list: two name the same item when both
// resolve to the same path; a renamed one is replaced by a fresh record of its new place.
// Aliases are resolved off the main thread by the pane; the record itself never reads them.
//
// Besides the stored keys it keeps `devices` (the shown devices, in the user's order) and
// `hiddenDevices`, worked out from the shared items manager's list; observers of "devices" hear
// each new list. Main thread only.

#include "QOSettings.h"
#include "ZKAlias.h"
#include "ZKNotificationCenter.h"
#include "ZKSetFileTool.h"

#include <QColor>
#include <QFont>

#include <vector>

// Keys of a group dictionary, and the group types (also the groups' identifiers).
inline const QString QOSidebarGroupTypeKey = QStringLiteral("0");
inline const QString QOSidebarGroupShownKey = QStringLiteral("1");
inline const QString QOSidebarGroupExpandedKey = QStringLiteral("2");
enum QOSidebarGroupType : int {
    QOSidebarGroupTypeDevices = 0,
    QOSidebarGroupTypeShared = 1,
    QOSidebarGroupTypeFavorites = 2,
    QOSidebarGroupTypeRecentDocuments = 3,
    QOSidebarGroupTypeRecentFolders = 4,
    QOSidebarGroupTypeSearches = 5,
    QOSidebarGroupTypeTags = 6,
};
// The most tags the list keeps.
inline constexpr int kQOSidebarMaxTags = 10;

class QOSidebarSettings : public QOSettingsClass<QOSidebarSettings> {
public:
    static QString className() { return QStringLiteral("QOSidebarSettings"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static QVariantList defaults();
    static QStringList storedKeys();
    static QStringList restorableKeys() { return storedKeys(); }
    static QStringList observedKeys();

    // The places a new record lists: the standard folders that exist, then the folders of the
    // GTK bookmarks and KDE places files, each once.
    static QVariantList defaultFavorites();
    static QString groupNameForGroupIdentifier(int type);
    // A tag string's name: the text before the first "\n".
    static QString tagName(const QString &tag);
    static bool tagsNameSameTag(const QString &a, const QString &b);
    // A device's identifier: "Computer" for the computer, else the URL of its mount point.
    static QString deviceIdentifier(const ZKFileDescPtr &desc);

    ~QOSidebarSettings() override;

    // ---- Stored values ----
    QVariantList groups() const { return valueForKey(QStringLiteral("groups")).toList(); }
    void setGroups(const QVariantList &v) { setValue(v, QStringLiteral("groups")); }
    QStringList sortedDevices() const { return valueForKey(QStringLiteral("sortedDevices")).toStringList(); }
    void setSortedDevices(const QStringList &v) { setValue(v, QStringLiteral("sortedDevices")); }
    QStringList removedDevices() const { return valueForKey(QStringLiteral("removedDevices")).toStringList(); }
    void setRemovedDevices(const QStringList &v) { setValue(v, QStringLiteral("removedDevices")); }
    QVariantList favorites() const { return valueForKey(QStringLiteral("favorites")).toList(); }
    void setFavorites(const QVariantList &v) { setValue(v, QStringLiteral("favorites")); }
    QVariantList searches() const { return valueForKey(QStringLiteral("searches")).toList(); }
    void setSearches(const QVariantList &v) { setValue(v, QStringLiteral("searches")); }
    QStringList tags() const { return valueForKey(QStringLiteral("tags")).toStringList(); }
    void setTags(const QStringList &v) { setValue(v, QStringLiteral("tags")); }
    double iconSize() const { return valueForKey(QStringLiteral("iconSize")).toDouble(); }
    // Stored as an even whole number: truncated, an odd result raised by one.
    void setIconSize(double size);
    bool colorIcons() const { return valueForKey(QStringLiteral("colorIcons")).toBool(); }
    void setColorIcons(bool v) { setValue(v, QStringLiteral("colorIcons")); }
    QFont textFont() const { return valueForKey(QStringLiteral("textFont")).value<QFont>(); }
    void setTextFont(const QFont &font);
    bool alternateRowsShown() const { return valueForKey(QStringLiteral("alternateRowsShown")).toBool(); }
    void setAlternateRowsShown(bool v) { setValue(v, QStringLiteral("alternateRowsShown")); }
    bool gridShown() const { return valueForKey(QStringLiteral("gridShown")).toBool(); }
    void setGridShown(bool v) { setValue(v, QStringLiteral("gridShown")); }
    QColor textColor() const { return valueForKey(QStringLiteral("textColor")).value<QColor>(); }
    void setTextColor(const QColor &v) { setValue(v, QStringLiteral("textColor")); }
    QColor backgroundColor() const { return valueForKey(QStringLiteral("backgroundColor")).value<QColor>(); }
    void setBackgroundColor(const QColor &v) { setValue(v, QStringLiteral("backgroundColor")); }
    QColor alternateRowColor() const { return valueForKey(QStringLiteral("alternateRowColor")).value<QColor>(); }
    void setAlternateRowColor(const QColor &v) { setValue(v, QStringLiteral("alternateRowColor")); }
    QColor gridColor() const { return valueForKey(QStringLiteral("gridColor")).value<QColor>(); }
    void setGridColor(const QColor &v) { setValue(v, QStringLiteral("gridColor")); }
    // The system's colours stand in for the record's (the user default "QOUseSystemColors").
    static bool usesSystemColors();
    bool translucentBackground() const { return valueForKey(QStringLiteral("translucentBackground")).toBool(); }
    void setTranslucentBackground(bool v) { setValue(v, QStringLiteral("translucentBackground")); }

    // ---- Run-time values ----
    const ZKFileDescList &devices() const { return m_devices; }
    const ZKFileDescList &hiddenDevices() const { return m_hiddenDevices; }
    // The canned searches that `searches` does not hold.
    QVariantList removedSearches() const;
    QFont groupTextFont() const { return m_groupTextFont; }
    // The pane's flag, raised while the record stores a change of one group's expanded state.
    void setGroupExpanding(bool *flag) { m_groupExpanding = flag; }

    // ---- Groups ----
    void expand(bool expanded, const QVariantMap &group);
    void reorderGroupWithIdentifier(int type, qsizetype index, bool expand);
    void addGroupWithIdentifier(int type);
    void removeGroupWithIdentifier(int type);

    // ---- Devices ----
    void insertDevices(const QStringList &identifiers, qsizetype index);
    void removeDevice(const QString &identifier);
    void unremoveDevice(const QString &identifier);
    void unremoveDevices(const QStringList &identifiers, qsizetype index);
    void updateDevices();

    // ---- Favourites and searches (other groups: nothing happens) ----
    // Each bookmark already listed moves; an index past the end is taken as the end.
    void insertBookmarks(const QVariantList &bookmarks, qsizetype index, int groupIdentifier);
    // Takes out the entry recorded for the same place (the same recorded path, else the same
    // node), never one chosen by position.
    void removeBookmark(const QVariant &bookmark, int groupIdentifier);
    void replaceStaleBookmark(const QVariant &bookmark, const ZKAliasPtr &fresh, int groupIdentifier);
    void removeItemsAtIndexes(const QList<qsizetype> &indexes, int groupIdentifier);

    // ---- Tags ----
    void insertTags(const QStringList &tags, qsizetype index);
    void removeTag(const QString &tag);

    void awakeFromInsert() override;
    void awakeFromFetch() override;
    void restoreDefaults() override;
    bool isSameAs(const QOSettings &other) const override;
    void restoreWithIdentifier(const QString &name);

private:
    void startObserving();
    qsizetype groupIndex(int type) const;
    QVariantList bookmarkList(int groupIdentifier) const;
    void storeBookmarkList(const QVariantList &list, int groupIdentifier);

    ZKFileDescList m_devices;
    ZKFileDescList m_hiddenDevices;
    QFont m_groupTextFont;
    bool *m_groupExpanding = nullptr;
    bool m_observing = false;
    std::vector<ZKObservation> m_observations;
    std::shared_ptr<char> m_alive = std::make_shared<char>(0);
};

// Two favourites name the same place.
bool QOSidebarBookmarksNameSameItem(const QVariant &a, const QVariant &b);
