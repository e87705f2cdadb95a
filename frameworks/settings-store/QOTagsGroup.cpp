/*
 * Keeps groups of file tags in the store and merges an external tag list into them. An update
 * travels from the queue, where the file is read and parsed into tag strings, to the main thread,
 * where mergeTags compares those strings with the groups' present tags and writes back the groups
 * that differ. Edits by the user and by the merge both go through setTags, which stores the value,
 * drops the cached union behind allTags and then posts the notification. The cache and the groups
 * belong to the main thread; the queued work touches neither until it has hopped back there.
 */
#include "QOTagsGroup.h"

#include "QOCoreDataManager.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKPerform.h"
#include "ZKPropertyList.h"
#include "ZKSerialQueue.h"
#include "ZKShutdown.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>


namespace {
QStringList s_allTags;          // main thread only
// A separate flag is needed because an empty list is also a valid cached result.
bool s_allTagsValid = false;

// Built on first use, so the shutdown hook is registered once, together with the queue. The queue
// is never deleted, and the captured pointer stays valid for the hook.
ZKSerialQueue &tagsUpdateQueue()
{
    static ZKSerialQueue *queue = [] {
        auto *q = new ZKSerialQueue(QOTagsGroup::kTagsUpdateQueueLabel);
        // Its work posts to the main thread: it ends while the application object exists.
        ZKShutdown::addHook([q](ZKShutdown::Deadline until) { return q->drain(until); });
        return q;
    }();
    return *queue;
}

// Looks for `tag` in `list`: an exact entry means known; an entry of the same name but another
// form is replaced by `tag` (the list's form wins). Answers whether the tag was found.
bool placeTag(QStringList &list, const QString &tag, bool *changed)
{
    // The reference lets a match be overwritten in place, which keeps the tag's position in the
    // group. With "work\n2" in the list and "Work\n6" as the tag, the names match, the entry
    // becomes "Work\n6" and changed is set. An exact match leaves changed untouched, so the caller
    // must initialise it.
    for (QString &entry : list) {
        if (entry == tag)
            return true;
        if (QOTagsGroup::compareTag(entry, tag) == 0) {
            entry = tag;
            *changed = true;
            return true;
        }
    }
    return false;
}
} // namespace

QList<QOAttributeDescription> QOTagsGroup::declaredAttributes()
{
    return {{QStringLiteral("name"), QOAttributeType::String}, {QStringLiteral("tags"), QOAttributeType::StringArray}};
}

QString QOTagsGroup::standardTagListPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Ombrix/SyncedPreferences/com.velnor.Ombrix.tags.plist");
}

const void *QOTagsGroup::classObject()
{
    return &QOManagedObjectModel::entityForClass<QOTagsGroup>();
}

// Cuts at the first line feed: "Work\n6" gives "Work", and a tag without a colour comes back
// whole.
QString QOTagsGroup::tagName(const QString &tag)
{
    const qsizetype lf = tag.indexOf(QLatin1Char('\n'));
    return lf < 0 ? tag : tag.left(lf);
}

int QOTagsGroup::compareTag(const QString &tag, const QString &withTag)
{
    // The operands are swapped: compareTag("apple", "Banana") compares "Banana" with "apple" and
    // gives 1. A sort that treats a negative result as "first comes before second" would therefore
    // run in descending order.
    const int c = QString::compare(tagName(withTag), tagName(tag), Qt::CaseInsensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

std::optional<QStringList> QOTagsGroup::tagsFromTagList(const QVariant &plist, QString *error)
{
    QVariant node = plist;
    // Walks down one dictionary per key. A missing key or a non-dictionary on the way counts as no
    // tags, not as an error; only what lies at the end of the path can be malformed.
    for (const char *key : {"values", "FinderTagDict", "value", "FinderTags"}) {
        if (node.metaType().id() != QMetaType::QVariantMap)
            return QStringList();
        const QVariantMap map = node.toMap();
        const auto it = map.constFind(QLatin1String(key));
        if (it == map.cend())
            return QStringList();
        node = *it;
    }
    auto malformed = [&](const QString &why) -> std::optional<QStringList> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (node.metaType().id() != QMetaType::QVariantList)
        return malformed(QStringLiteral("the tag list is not an array"));
    QStringList tags;
    // One bad entry rejects the whole list, so a partly read list is never merged.
    for (const QVariant &entry : node.toList()) {
        if (entry.metaType().id() != QMetaType::QVariantMap)
            return malformed(QStringLiteral("a tag entry is not a dictionary"));
        const QVariantMap m = entry.toMap();
        const QVariant n = m.value(QStringLiteral("n"));
        if (n.metaType().id() != QMetaType::QString)
            return malformed(QStringLiteral("a tag entry has no name"));
        const QVariant l = m.value(QStringLiteral("l"));
        // An entry without a colour becomes the bare name. When merged, it replaces a coloured
        // entry of the same name, as its form differs.
        if (!l.isValid()) {
            tags << n.toString();
        } else if (l.metaType().id() == QMetaType::QString || l.canConvert<qint64>()) {
            // Passing both strings in one arg call substitutes them together, so a name that
            // itself contains "%2" stays intact. Name "Work" with colour 6 gives "Work\n6".
            tags << QStringLiteral("%1\n%2").arg(n.toString(), l.toString());
        } else {
            return malformed(QStringLiteral("a tag entry has a colour that is no number"));
        }
    }
    return tags;
}

void QOTagsGroup::updateTags(std::function<void()> done)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    // The path is fetched before queueing and captured by value, so the queued work needs no
    // access to the manager. Without a manager or a path there is no update, yet done still gets
    // its call.
    const QString path = m ? m->configuration().tagListPath : QString();
    auto finish = [done] {
        if (done)
            ZKPerform::onMainThread(done);
    };
    if (path.isEmpty()) {
        finish();
        return;
    }
    tagsUpdateQueue().async([path, done] {
        QString why;
        // Stays nullopt when the file is absent, unreadable or malformed; the merge is then
        // skipped, but done still runs.
        std::optional<QStringList> tags;
        if (!QFileInfo::exists(path)) {
            // No tag list yet is the normal first run: nothing to merge, nothing to report.
        } else if (const QVariant plist = ZKPropertyList::readFile(path, &why); !plist.isValid()) {
            ZKLog("QOTagsGroup", "updateTags", QStringLiteral("Update tags error: %1").arg(why));
        } else {
            tags = tagsFromTagList(plist, &why);
            if (!tags)
                ZKLog("QOTagsGroup", "updateTags", QStringLiteral("Update tags exception: %1").arg(why));
        }
        // The merge runs on the main thread against the groups as they are then, so that edits
        // made while the file was read are never overwritten.
        ZKPerform::onMainThread([tags, done] {
            if (tags && !tags->isEmpty())
                mergeTags(*tags);
            if (done)
                done();
        });
    });
}

// Works on copies of the groups' tags first and writes afterwards. Each incoming tag is looked up
// in the named groups; those found nowhere are collected and then tried against "ungrouped". The
// result counts groups written, not tags: two recoloured tags in one group give 1.
int QOTagsGroup::mergeTags(const QStringList &systemTags)
{
    if (systemTags.isEmpty())
        return 0;
    std::vector<std::shared_ptr<QOTagsGroup>> named;
    std::shared_ptr<QOTagsGroup> ungrouped;
    for (auto &g : groups()) {
        if (g->name() == kQOUngroupedTagsGroupName) {
            // An earlier group called "ungrouped" is searched like a named one, so its tags still
            // count as known.
            if (ungrouped)
                named.push_back(ungrouped);
            ungrouped = g;   // the last of several is the one
        } else {
            named.push_back(g);
        }
    }
    // lists and changed run parallel to named; index i means the same group in each of the three.
    std::vector<QStringList> lists;
    std::vector<bool> changed(named.size(), false);
    for (const auto &g : named)
        lists.push_back(g->tags());
    QStringList unplaced;
    for (const QString &tag : systemTags) {
        bool known = false;
        for (size_t i = 0; i < named.size() && !known; ++i) {
            bool c = false;
            known = placeTag(lists[i], tag, &c);
            if (c)
                changed[i] = true;
        }
        if (!known)
            unplaced << tag;
    }
    int count = 0;
    for (size_t i = 0; i < named.size(); ++i) {
        // setTags posts a notification, so unchanged groups are skipped and a merge that finds
        // nothing new posts nothing.
        if (changed[i]) {
            named[i]->setTags(lists[i]);
            ++count;
        }
    }
    // With no "ungrouped" group the unplaced tags are left out, since merging makes no group.
    if (ungrouped && !unplaced.isEmpty()) {
        QStringList list = ungrouped->tags();
        bool c = false;
        for (const QString &tag : std::as_const(unplaced)) {
            if (!placeTag(list, tag, &c)) {
                list << tag;
                c = true;
            }
        }
        if (c) {
            ungrouped->setTags(list);
            ++count;
        }
    }
    return count;
}

std::vector<std::shared_ptr<QOTagsGroup>> QOTagsGroup::groups()
{
    std::vector<std::shared_ptr<QOTagsGroup>> result;
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return result;
    for (auto &o : m->objectsWithClass(className())) {
        if (auto g = std::dynamic_pointer_cast<QOTagsGroup>(o))
            result.push_back(std::move(g));
    }
    return result;
}

void QOTagsGroup::invalidateAllTags()
{
    s_allTagsValid = false;
}

QStringList QOTagsGroup::allTags()
{
    if (s_allTagsValid)
        return s_allTags;
    QStringList all;
    for (const auto &g : groups()) {
        for (const QString &tag : g->tags()) {
            // The first form met wins: if one group holds "Work\n6" and a later one "work\n2", the
            // result has just "Work\n6".
            const bool known = std::any_of(all.cbegin(), all.cend(), [&](const QString &t) { return compareTag(t, tag) == 0; });
            if (!known)
                all << tag;
        }
    }
    s_allTags = all;
    s_allTagsValid = true;
    return s_allTags;
}

std::shared_ptr<QOTagsGroup> QOTagsGroup::addGroup(const QString &name)
{
    QOCoreDataManager *m = QOCoreDataManager::sharedManager();
    if (!m)
        return nullptr;
    auto g = std::dynamic_pointer_cast<QOTagsGroup>(m->createObjectWithClass(className()));
    if (!g)
        return nullptr;
    g->setName(name);
    // Written directly instead of through setTags, which would post a second notification with the
    // group as its object.
    g->setValue(QStringList(), QStringLiteral("tags"));
    invalidateAllTags();
    ZKNotificationCenter::defaultCenter().post(kQOTagGroupChangedNotification, classObject());
    return g;
}

void QOTagsGroup::setTags(const QStringList &tags)
{
    setValue(tags, QStringLiteral("tags"));
    // Must come before the post, or an observer calling allTags would get the old union.
    invalidateAllTags();
    ZKNotificationCenter::defaultCenter().post(kQOTagGroupChangedNotification, this);
}

void QOTagsGroup::deleteGroup()
{
    if (QOCoreDataManager *m = QOCoreDataManager::sharedManager())
        m->deleteObject(this);
    invalidateAllTags();
    ZKNotificationCenter::defaultCenter().post(kQOTagGroupChangedNotification, this);
}

void QOTagsGroup::copy(bool copy, const QStringList &tags, QOTagsGroup *group)
{
    if (!group || name() == group->name())
        return;
    const QStringList targetBefore = group->tags();
    QStringList target = targetBefore;
    QStringList source = this->tags();
    for (const QString &tag : tags) {
        const bool present = std::any_of(targetBefore.cbegin(), targetBefore.cend(), [&](const QString &t) { return compareTag(t, tag) == 0; });
        if (!present)
            target << tag;
    }
    // Copying out of "ungrouped" acts as a move, so a tag given to a group no longer counts as
    // ungrouped. Removal needs the exact string, colour included, whereas the presence check above
    // compares names only.
    if (!copy || name() == kQOUngroupedTagsGroupName) {
        for (const QString &tag : tags)
            source.removeAll(tag);
    }
    // The target is written first, so observers of the first notification find a moved tag in both
    // groups, not in neither.
    group->setTags(target);
    setTags(source);
}

// Known to the store as soon as the library is loaded (after the constants above exist).
QO_REGISTER_ENTITY(QOTagsGroup)
