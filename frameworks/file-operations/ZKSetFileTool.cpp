/*
 * Builds attribute requests and starts them as runs without a token, so their end is told under
 * the caller's notification name and not through the action-token notifications. The public calls
 * differ only in the parameter map, and all pass through start(). Its callback posts the result
 * and, after a tags write without an error, also announces the tags that were set.
 */
#include "ZKSetFileTool.h"

#include "QOFileOpSupport.h"
#include "QOFileOperationKeys.h"
#include "QOFileOperationRuns.h"
#include "QOTaskWork.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"

namespace {
QVariantList urls(const ZKFileDescList &descs)
{
    QVariantList l;
    // Dropping a null entry moves the later items up, so a value list with one entry per item
    // lines up only if `descs` holds no nulls.
    for (const ZKFileDescPtr &d : descs)
        if (d)
            l << QOFileOp::urlOf(d->nativePath());
    return l;
}

// The tags a tags write set, each once, in their order (a list, or a list of lists per item).
QStringList tagsSet(const QVariant &value)
{
    QStringList out;
    // Duplicates are found without regard to case and the first spelling wins: "Red", "red",
    // "Work" becomes "Red", "Work". Empty strings are skipped.
    const auto add = [&out](const QVariantList &list) {
        for (const QVariant &t : list)
            if (const QString s = t.toString(); !s.isEmpty() && !out.contains(s, Qt::CaseInsensitive))
                out << s;
    };
    const QVariantList list = value.toList();
    // The first element decides how the whole list is read. Strings are ruled out by name, so that
    // a flat list of tags is not taken for a list of lists.
    if (!list.isEmpty() && list.first().canConvert<QVariantList>() && list.first().typeId() != QMetaType::QString) {
        for (const QVariant &perItem : list)
            add(perItem.toList());
    } else {
        add(list);
    }
    return out;
}

void start(const QVariantMap &p, const QString &notificationName)
{
    // The callback runs after this call has returned, so it holds its own copies of the name and
    // the request.
    QOFileOperationRuns::start(nullptr, kQOTaskAttributes, p, ZKLocalizedString(QStringLiteral("Changing Attributes")),
                               {QOResponseNone, [notificationName, p](const QVariantMap &r) {
                                    // An empty name suppresses only this post; the tags
                                    // notification below does not depend on it.
                                    if (!notificationName.isEmpty())
                                        ZKNotificationCenter::defaultCenter().post(notificationName, nullptr, r);
                                    // Tags written without a failure become the recently used ones
                                    // (the sidebar lists them first). Told in this process only.
                                    if (p.value(kKeyFileAttributeID).toInt() == kZKFileAttributeTags && !r.contains(kKeyError)) {
                                        // Read from the request, not from the result. A write that
                                        // clears the tags gives an empty list here and announces
                                        // nothing.
                                        const QStringList tags = tagsSet(p.value(kKeyFileAttributeValue));
                                        if (!tags.isEmpty())
                                            ZKNotificationCenter::defaultCenter().post(kQOFileTagsSetNotification, nullptr,
                                                                                       {{QStringLiteral("tags"), tags}});
                                    }
                                }});
}
} // namespace

void ZKSetFileTool::set(const QVariant &value, int attributeID, const ZKFileDescList &descs, const QString &notificationName)
{
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, attributeID}, {kKeyFileAttributeValue, value}},
          notificationName);
}

void ZKSetFileTool::toggleAttributeID(int attributeID, const ZKFileDescList &descs, const QString &notificationName)
{
    // No value is sent: the toggle key takes its place, and the new state is worked out where the
    // task runs.
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, attributeID}, {kQOToggleKey, true}},
          notificationName);
}

void ZKSetFileTool::touchModificationDates(const ZKFileDescList &descs, const QString &notificationName)
{
    // Likewise without a value; the touch key stands in for a date, so no time is fixed at the
    // moment of the call.
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, kZKFileAttributeModificationDate},
           {kQOTouchKey, true}},
          notificationName);
}

void ZKSetFileTool::applyDirectoriesAttributesToContents(const ZKFileDescList &folders, const QString &notificationName)
{
    // Has its own command number and no attribute ID. In start()'s callback the missing ID reads
    // as 0, which is not the tags attribute, so no tags are announced.
    start({{kKeyCommandID, kQOApplyFolderAttributesCommand}, {kKeyFileURLs, urls(folders)}}, notificationName);
}
