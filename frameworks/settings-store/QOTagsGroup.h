#pragma once
// The user's groups of file tags, kept in the settings store and brought into step with the tag
// list (a property-list file in the config folder, see docs/platform.md).
//
// A tag string is a tag name, optionally followed by a line feed and the tag's colour number. Two
// tags are the same tag when their names are equal ignoring case.
//
// - updateTags() reads the tag list on the tag update queue and merges it into the groups on the
//   main thread, against the groups' tags as they are at that moment: a tag known in no group is
//   appended to "ungrouped", a tag whose colour changed takes the list's form in its group. It
//   never removes a tag and never makes or deletes a group.
// - Every change of a group (setTags, addGroup, deleteGroup, a change made by the update) posts
//   "QOTagGroupChanged": the object is the group, or classObject() for addGroup.
// Everything but updateTags runs on the main thread.

#include "QOManagedObject.h"

#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

inline const QString kQOTagGroupChangedNotification = QStringLiteral("QOTagGroupChanged");
inline const QString kQOUngroupedTagsGroupName = QStringLiteral("ungrouped");

class QOTagsGroup : public QOManagedObject {
public:
    using Super = QOManagedObject;
    static QString className() { return QStringLiteral("QOTagsGroup"); }
    static QList<QOAttributeDescription> declaredAttributes();
    static inline const QString kTagsUpdateQueueLabel = QStringLiteral("com.velnor.Ombrix.OmbrixCoreData.TagsUpdateQueue");

    // $XDG_CONFIG_HOME/Ombrix/SyncedPreferences/com.velnor.Ombrix.tags.plist
    static QString standardTagListPath();
    // The object of "QOTagGroupChanged" when the class itself changed (addGroup).
    static const void *classObject();

    // Queues an update and returns at once; `done` (optional) runs on the main thread after it.
    static void updateTags(std::function<void()> done = {});
    static std::vector<std::shared_ptr<QOTagsGroup>> groups();
    static QStringList allTags();
    static std::shared_ptr<QOTagsGroup> addGroup(const QString &name);
    // The case-insensitive comparison of the second tag's name with the first's; 0 means the same tag.
    static int compareTag(const QString &tag, const QString &withTag);
    static QString tagName(const QString &tag);

    // The tag strings of a tag list (the array at "values"/"FinderTagDict"/"value"/"FinderTags",
    // each {"n": name, "l": colour}); empty when the path is absent; nullopt with a reason when
    // the list is malformed.
    static std::optional<QStringList> tagsFromTagList(const QVariant &plist, QString *error = nullptr);
    // Merges a tag list into the current groups (main thread); answers the groups it changed.
    static int mergeTags(const QStringList &systemTags);

    QString name() const { return valueForKey(QStringLiteral("name")).toString(); }
    void setName(const QString &name) { setValue(name, QStringLiteral("name")); }
    QStringList tags() const { return valueForKey(QStringLiteral("tags")).toStringList(); }
    void setTags(const QStringList &tags);
    void deleteGroup();
    bool canDelete() const { return name() != kQOUngroupedTagsGroupName; }
    void moveTags(const QStringList &tags, QOTagsGroup *group) { copy(false, tags, group); }
    void copyTags(const QStringList &tags, QOTagsGroup *group) { copy(true, tags, group); }
    void copy(bool copy, const QStringList &tags, QOTagsGroup *group);

    // Not stored: a flag of the group-editing views.
    bool disabled() const { return m_disabled; }
    void setDisabled(bool disabled) { m_disabled = disabled; }

private:
    static void invalidateAllTags();
    bool m_disabled = false;
};
