#include "QOPluginSettings.h"

QList<QOAttributeDescription> QOPluginSettings::declaredAttributes()
{
    return {{QStringLiteral("bundleIdentifier"), QOAttributeType::String},
            {QStringLiteral("browserID"), QOAttributeType::Integer}};
}

QOPluginSettingsPtr QOPluginSettings::copySettings() const
{
    QOPluginSettingsPtr copy = create();
    if (!copy)
        return nullptr;
    for (const QOAttributeDescription &attribute : entity().attributes)
        if (attribute.name != QStringLiteral("identifier"))
            copy->setValue(valueForKey(attribute.name), attribute.name);
    return copy;
}

QO_REGISTER_ENTITY(QOPluginSettings)
