#include "ZKSetFileErrorAlerts.h"

#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"
#include "ZKSetFileTool.h"
#include "ZKSimpleAlert.h"

namespace {
QString attributeName(int id)
{
    switch (id) {
    case kZKFileAttributeLabel: return QStringLiteral("Label");
    case kZKFileAttributeLength: return QStringLiteral("Size");
    case kZKFileAttributeAttributeModificationDate: return QStringLiteral("Date Attribute Modified");
    case kZKFileAttributeModificationDate: return QStringLiteral("Date Modified");
    case kZKFileAttributeCreationDate: return QStringLiteral("Date Created");
    case kZKFileAttributeOwner: return QStringLiteral("Owner");
    case kZKFileAttributeGroup: return QStringLiteral("Group");
    case kZKFileAttributePermissions: return QStringLiteral("Access");
    case kZKFileAttributeStickyBit: return QStringLiteral("Sticky Bit");
    case kZKFileAttributeComment: return QStringLiteral("Comments");
    case kZKFileAttributeTags: return QStringLiteral("Tags");
    case kZKFileAttributeRating: return QStringLiteral("Rating");
    default: return QStringLiteral("Attribute");
    }
}
} // namespace

void ZKSetFileErrorAlerts::displaySetAttributeError(const QVariantMap &result, QWidget *sheetWindow)
{
    const QString name = ZKLocalizedString(attributeName(result.value(kKeyFileAttributeID).toInt()));
    ZKSimpleAlert::infoSheet(sheetWindow,
                             ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The attribute \"%@\" could not be changed.")), name),
                             result.value(kKeyError).toString());
}
