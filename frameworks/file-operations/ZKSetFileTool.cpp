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
    for (const ZKFileDescPtr &d : descs)
        if (d)
            l << QOFileOp::urlOf(d->nativePath());
    return l;
}

void start(const QVariantMap &p, const QString &notificationName)
{
    QOFileOperationRuns::start(nullptr, kQOTaskAttributes, p, ZKLocalizedString(QStringLiteral("Changing Attributes")),
                               {QOResponseNone, [notificationName](const QVariantMap &r) {
                                    if (!notificationName.isEmpty())
                                        ZKNotificationCenter::defaultCenter().post(notificationName, nullptr, r);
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
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, attributeID}, {kQOToggleKey, true}},
          notificationName);
}

void ZKSetFileTool::touchModificationDates(const ZKFileDescList &descs, const QString &notificationName)
{
    start({{kKeyCommandID, 1}, {kKeyFileURLs, urls(descs)}, {kKeyFileAttributeID, kZKFileAttributeModificationDate},
           {kQOTouchKey, true}},
          notificationName);
}

void ZKSetFileTool::applyDirectoriesAttributesToContents(const ZKFileDescList &folders, const QString &notificationName)
{
    start({{kKeyCommandID, kQOApplyFolderAttributesCommand}, {kKeyFileURLs, urls(folders)}}, notificationName);
}
