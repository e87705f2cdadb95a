#include "QOModulePlugin.h"

QOModulePlugin::~QOModulePlugin() = default;

void QOModulePlugin::browserEventOfType(int, quint16) {}

void QOModulePlugin::restoreSettingsWithIdentifier(const QString &) {}

bool QOModulePlugin::saveSettingsWithIdentifier(const QString &)
{
    return false;
}

void QOModulePlugin::deleteSettingsWithIdentifiers(const QStringList &) {}

QOModulePluginClass::~QOModulePluginClass() = default;
