#include "ZKSetFileErrorAlerts.h"

#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKSimpleAlert.h"

#include <QFileInfo>
#include <QUrl>

QString ZKSetFileErrorAlerts::attributeName(quint64 attributeID)
{
    // Looked up by their English wording in the "Get Info" table; Rating in the default one.
    static const char *const kNames[] = {
        nullptr,          "Alias bit",   "Bundle bit",   "Custom icon",
        "Stationery Pad", "Invisible",   "Label",        "Length",
        "Locked",         "Hide extension", "Type",      "Creator",
        "Attribute modification date", "Modification date", "Creation date", "Owner",
        "Group",          "Permissions", "Sticky bit",   "Spotlight comments",
        "Tags",
    };
    if (attributeID == 21)
        return ZKLocalizedString(QStringLiteral("Rating"));
    if (attributeID >= 1 && attributeID <= 20)
        return ZKLocalizedString(QString::fromLatin1(kNames[attributeID]), QStringLiteral("Get Info"));
    return ZKLocalizedString(QStringLiteral("Attributes"), QStringLiteral("Get Info"));
}

QString ZKSetFileErrorAlerts::message(const QVariantMap &result)
{
    const QString name = attributeName(result.value(kKeyFileAttributeID).toULongLong());
    const QVariantList urls = result.value(kKeyFileURLs).toList();
    if (urls.isEmpty())
        return {};
    if (urls.size() == 1)
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ cannot be changed for item \"%@\".")), name,
                                  QFileInfo(urls.first().toUrl().path()).fileName());
    return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ cannot be changed for some of selected items.")), name);
}

void ZKSetFileErrorAlerts::displaySetAttributeError(const QVariantMap &result, QWidget *sheetWindow)
{
    const QString text = message(result);
    if (text.isEmpty()) {
        ZKLog("ZKSetFileErrorAlerts", "displaySetAttributeError:sheetWindow:", QStringLiteral("kZKPluginKey_destURLs empty?"));
        return;
    }
    ZKSimpleAlert::infoSheet(sheetWindow, text, result.value(kKeyError).toString());
}
