/*
 * Describes the stored values of a pane's record to the settings base class, and reads them back
 * with fallbacks for absent or out-of-range values. The key lists and the defaults are what the
 * base class works from when it fills, restores, compares and copies records. A pane is dragged as
 * two strings, from which fromDragData builds a detached record. Whether the module suits info
 * hosts is asked of a resolver that has to be installed first.
 */
#include "QOPluginSettings.h"

#include "QOModulePasteboard.h"

namespace {

std::function<bool(const QString &)> &infoModuleResolver()
{
    // A local static is built on first use, so a resolver can be installed during static
    // initialisation of another source file.
    static std::function<bool(const QString &)> resolver;
    return resolver;
}

} // namespace

QList<QOAttributeDescription> QOPluginSettings::declaredAttributes()
{
    return {{QStringLiteral("bundleIdentifier"), QOAttributeType::String},
            {QStringLiteral("browserID"), QOAttributeType::Integer},
            {QStringLiteral("locksModule"), QOAttributeType::Boolean},
            {QStringLiteral("hidesHeader"), QOAttributeType::Boolean},
            {QStringLiteral("collapsed"), QOAttributeType::Boolean},
            {QStringLiteral("height"), QOAttributeType::Double},
            {QStringLiteral("holdingPriority"), QOAttributeType::Double}};
}

QStringList QOPluginSettings::storedKeys()
{
    return QStringList{QStringLiteral("bundleIdentifier")} + restorableKeys();
}

QStringList QOPluginSettings::restorableKeys()
{
    // The order is tied to defaults(), which is matched to this list by position: "height" is
    // fifth here and kDefaultHeight is fifth there. Add or move entries in both.
    return {QStringLiteral("browserID"), QStringLiteral("locksModule"), QStringLiteral("hidesHeader"),
            QStringLiteral("collapsed"), QStringLiteral("height"), QStringLiteral("holdingPriority")};
}

QVariantList QOPluginSettings::defaults()
{
    return {qint64(0), false, false, false, kDefaultHeight, double(kDefaultHoldingPriority)};
}

quint16 QOPluginSettings::browserID() const
{
    // Checked before narrowing, since a plain cast would wrap: 65537 would become browser 1, where
    // this gives 0.
    const qint64 v = valueForKey(QStringLiteral("browserID")).toLongLong();
    // A value no browser can have follows the active browser.
    return v >= 0 && v <= 0xFFFF ? quint16(v) : 0;
}

double QOPluginSettings::height() const
{
    // A record read from a drag holds no height, so absence is told from a stored 0 by validity.
    const QVariant v = valueForKey(QStringLiteral("height"));
    return v.isValid() ? v.toDouble() : kDefaultHeight;
}

float QOPluginSettings::holdingPriority() const
{
    const QVariant v = valueForKey(QStringLiteral("holdingPriority"));
    return v.isValid() ? float(v.toDouble()) : kDefaultHoldingPriority;
}

bool QOPluginSettings::infoModulePlugin() const
{
    const auto &resolver = infoModuleResolver();
    return resolver && resolver(bundleIdentifier());
}

void QOPluginSettings::setInfoModuleResolver(std::function<bool(const QString &)> resolver)
{
    infoModuleResolver() = std::move(resolver);
}

QOPluginSettingsPtr QOPluginSettings::copySettings() const
{
    QOPluginSettingsPtr copy = create();
    if (!copy)
        return nullptr;
    // The identifier is not among the stored keys, so the copy keeps its new one; the transient
    // flags stay false.
    for (const QString &key : storedKeys())
        copy->setValue(valueForKey(key), key);
    return copy;
}

QVariantMap QOPluginSettings::pasteboardPropertyList() const
{
    return {{QStringLiteral("identifier"), identifier()}, {QStringLiteral("bundleIdentifier"), bundleIdentifier()}};
}

bool QOPluginSettings::writeToDragData(QMimeData *data) const
{
    return QOModulePasteboard::writeToDragData(data, pasteboardPropertyList());
}

QOPluginSettingsPtr QOPluginSettings::fromPasteboardPropertyList(const QVariantMap &plist)
{
    const auto identifier = QOModulePasteboard::stringValue(plist, QStringLiteral("identifier"));
    const auto bundleIdentifier = QOModulePasteboard::stringValue(plist, QStringLiteral("bundleIdentifier"));
    // A payload of the shelf form has no "identifier" and ends here.
    if (!identifier || !bundleIdentifier)
        return nullptr;
    QOPluginSettingsPtr record = emptySettings();
    if (!record)
        return nullptr;
    record->setIdentifier(*identifier);
    record->setBundleIdentifier(*bundleIdentifier);
    return record;
}

QOPluginSettingsPtr QOPluginSettings::fromDragData(const QMimeData *data)
{
    const auto plist = QOModulePasteboard::propertyListFromDragData(data);
    return plist ? fromPasteboardPropertyList(*plist) : nullptr;
}

QO_REGISTER_ENTITY(QOPluginSettings)
