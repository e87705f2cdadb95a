/*
 * Turns the result maps of failed attribute changes and renames into alert text and shows it in a
 * sheet. For an attribute change the number becomes a name, the name and the item go into a
 * sentence, and an empty sentence means there is no item to speak of, so a log line takes the
 * place of the sheet. The rename path reads keys of its own and also tells its caller whether the
 * result was a failure.
 */
#include "ZKSetFileErrorAlerts.h"

#include "QOFileOperationKeys.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"
#include "ZKPluginKeys.h"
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
    // 21 is handled apart because kNames ends at index 20. For example 8 gives "Locked" and 20
    // gives "Tags", while 0 and 22 match neither test and get the general word.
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
    // Only a single item is named, by the last part of its path: /a/b.txt appears as b.txt. From
    // two items on the text stays general.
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

bool ZKSetFileErrorAlerts::displayRenameError(const QVariantMap &result, QWidget *sheetWindow, const char *cls, const char *method)
{
    const bool refused = result.value(kZKPluginKey_authorizationFailed).toBool();
    const bool error = result.contains(kZKPluginKey_error);
    // Refusal is tested first, so a result that carries both a refusal and an error is only logged
    // and brings up no sheet.
    if (refused) {
        ZKLog(cls, method, QStringLiteral("failed to authorize"));
    } else if (error) {
        const QVariantList destinations = result.value(QStringLiteral("key_destURLs")).toList();
        if (destinations.isEmpty()) {
            ZKLog(cls, method, QStringLiteral("kZKPluginKey_destURLs empty?"));
        } else {
            const QString refusedName = destinations.first().toUrl().fileName();
            const QString message = ZKStringWithFormat(
                ZKLocalizedString(QStringLiteral("The name of item cannot be changed to name \"%@\" with extension \"%@\".")),
                ZKPathUtilities::strictStringByDeletingPathExtension(refusedName), ZKPathUtilities::pathExtension(refusedName));
            ZKSimpleAlert::infoSheet(sheetWindow, message, result.value(kZKPluginKey_error).toString());
        }
    }
    // This is true for the logged cases as well, so a caller cannot conclude from it that the user
    // has seen a sheet.
    return refused || error;
}
