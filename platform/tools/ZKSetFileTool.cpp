/*
 * Changes one attribute on a list of files, both the asking and the doing. set(),
 * toggleAttributeID() and touchModificationDates() only pack the URLs, the attribute id and a
 * value or mode flag into a dictionary and start a run of the attribute task; the outcome comes
 * later as a notification. perform() reads the same keys, settles on the value and applies it item
 * by item through setOne().
 */
#include "ZKSetFileTool.h"

#include "QOFileCreation.h"
#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "ZKFileMetadata.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"

#include <QDateTime>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kToggle = QStringLiteral("key_toggle");
const QString kTouch = QStringLiteral("key_touch");

// Null descriptors are skipped, so the list can be shorter than descs. Tags given per item are
// matched by position in this shortened list.
QVariantList urls(const ZKFileDescList &descs)
{
    QVariantList l;
    for (const ZKFileDescPtr &d : descs)
        if (d)
            l << QOFileOp::urlOf(d->nativePath());
    return l;
}

void start(const QVariantMap &p, const QString &notificationName)
{
    QOFileOperationRuns::start(nullptr, kQOTaskAttributes, p, ZKLocalizedString(QStringLiteral("Changing Attributes")),
                               {QOResponseNone, [notificationName](const QVariantMap &r) {
                                    // The run's final dictionary travels as the notification's
                                    // user info; with an empty name nothing is posted.
                                    if (!notificationName.isEmpty())
                                        ZKNotificationCenter::defaultCenter().post(notificationName, nullptr, r);
                                }});
}

bool isNumber(const QVariant &v)
{
    // Text such as "abc" fails the conversion while "12" passes. The null check keeps an empty
    // value from counting as 0.
    bool ok = false;
    v.toLongLong(&ok);
    return v.isValid() && !v.isNull() && ok;
}

// One attribute on one item; 0 or -errno (a missing or wrong value: -EINVAL).
int setOne(int id, const QVariant &value, const QByteArray &path)
{
    int err = 0;
    switch (id) {
    case kZKFileAttributeLabel: {
        if (!isNumber(value) || value.toInt() < 0 || value.toInt() > 7)
            return -EINVAL;
        // A label is a tag too: the item's other labels give way, its plain tags stay.
        QStringList tags = QOTags::tags(path, &err);
        if (err)
            return -err;
        tags.removeIf([](const QString &t) { return QOTags::labelForTag(t) != 0; });
        // 0 leaves the item without a label. 1 to 7 pick a name by position: 3 takes index 2 of
        // labelNames() and puts it before the plain tags that were kept.
        if (value.toInt())
            tags.prepend(QOTags::labelNames().value(value.toInt() - 1));
        return QOTags::setTags(path, tags, &err) ? 0 : -err;
    }
    case kZKFileAttributeLength:
        if (!isNumber(value) || value.toLongLong() < 0)
            return -EINVAL;   // never "no value means length 0"
        // truncate() also lengthens: a size past the end of the file fills the gap with zero
        // bytes.
        return ::truncate(path.constData(), value.toLongLong()) == 0 ? 0 : -errno;
    case kZKFileAttributeModificationDate:
    case kZKFileAttributeCreationDate: {
        const QDateTime d = value.toDateTime();
        if (!d.isValid())
            return -EINVAL;
        return id == kZKFileAttributeModificationDate ? QOSetFileAttribute::setModificationDate(path, d.toMSecsSinceEpoch())
                                                      : QOSetFileAttribute::setCreationDate(path, d.toMSecsSinceEpoch());
    }
    case kZKFileAttributeAttributeModificationDate: return -ENOTSUP;   // the kernel keeps it
    case kZKFileAttributeOwner: return isNumber(value) ? QOSetFileAttribute::setOwner(path, value.toLongLong()) : -EINVAL;
    case kZKFileAttributeGroup: return isNumber(value) ? QOSetFileAttribute::setGroup(path, value.toLongLong()) : -EINVAL;
    case kZKFileAttributePermissions:
        // Only the low 16 bits are kept: 0x101ed becomes 0x1ed, which is octal 0755.
        return isNumber(value) ? QOSetFileAttribute::setPermissions(path, unsigned(value.toULongLong() & 0xffff)) : -EINVAL;
    case kZKFileAttributeStickyBit: return value.isValid() ? QOSetFileAttribute::setStickyBit(path, value.toBool()) : -EINVAL;
    case kZKFileAttributeComment:
        return value.isValid() ? (ZKFileMetadata::setComment(path, value.toString(), &err) ? 0 : -err) : -EINVAL;
    case kZKFileAttributeTags:
        return value.canConvert<QStringList>() ? (QOTags::setTags(path, value.toStringList(), &err) ? 0 : -err) : -EINVAL;
    case kZKFileAttributeRating:
        if (!isNumber(value) || value.toInt() < 0 || value.toInt() > 10)
            return -EINVAL;
        return ZKFileMetadata::setRating(path, value.toInt(), &err) ? 0 : -err;
    default: return -ENOTSUP;
    }
}

// Reads the state a toggle starts from. lstat() looks at a link itself, not its target; a failed
// lstat() or an attribute other than the sticky bit counts as off.
bool currentFlag(int id, const QByteArray &path)
{
    struct stat st;
    return id == kZKFileAttributeStickyBit && ::lstat(path.constData(), &st) == 0 && (st.st_mode & S_ISVTX);
}
} // namespace

void ZKSetFileTool::set(const QVariant &value, int attributeID, const ZKFileDescList &descs, const QString &notificationName)
{
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, attributeID}, {kKeyFileAttributeValue, value}},
          notificationName);
}

// No value is sent: perform() works it out from the state it finds when the run executes.
void ZKSetFileTool::toggleAttributeID(int attributeID, const ZKFileDescList &descs, const QString &notificationName)
{
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, attributeID}, {kToggle, true}},
          notificationName);
}

void ZKSetFileTool::touchModificationDates(const ZKFileDescList &descs, const QString &notificationName)
{
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, kZKFileAttributeModificationDate},
           {kTouch, true}},
          notificationName);
}

QVariantMap ZKSetFileTool::perform(const QVariantMap &p)
{
    // The result starts as the request itself, so whoever receives it also gets the URLs and the
    // attribute id back.
    QVariantMap out = p;
    const int id = p.value(kKeyFileAttributeID).toInt();
    QList<QByteArray> items;
    for (const QVariant &u : p.value(kKeyFileURLs).toList())
        items << QOFileOp::pathOfUrl(u.toUrl());
    QVariant value = p.value(kKeyFileAttributeValue);
    // The first item decides for all of them: if it has the sticky bit and the second does not,
    // both end up without it.
    if (p.value(kToggle).toBool() && !items.isEmpty())
        value = !currentFlag(id, items.first());
    // Tags: a list of lists gives each item its own; items past its end are left as they are.
    QVariantList perItem;
    // The first element decides the form: [["a"], ["b"]] gives one list to each item, while ["a",
    // "b"] gives both tags to every item.
    const bool listOfLists = id == kZKFileAttributeTags && value.typeId() == QMetaType::QVariantList
        && !value.toList().isEmpty() && value.toList().first().canConvert<QVariantList>()
        && value.toList().first().typeId() != QMetaType::QString;
    if (listOfLists)
        perItem = value.toList();
    for (qsizetype i = 0; i < items.size(); ++i) {
        int r = 0;
        if (p.value(kTouch).toBool())
            r = QOSetFileAttribute::touchModificationDate(items[i]);
        else if (listOfLists)
            r = i < perItem.size() ? setOne(id, perItem[i], items[i]) : 0;
        else
            r = setOne(id, value, items[i]);
        // A failure does not end the loop, and only the first is kept: if the second and fourth of
        // five items fail, the other three are still changed and the error is the second item's.
        if (r < 0 && !out.contains(kKeyError))
            out[kKeyError] = r == -EINVAL ? ZKLocalizedString(QStringLiteral("The value for the attribute is missing or not valid."))
                                          : QOFileOp::errorText(r, QOFileOp::fromNative(items[i]));
    }
    return out;
}
