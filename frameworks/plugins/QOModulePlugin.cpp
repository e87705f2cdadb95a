/*
 * Gives the plug-in interfaces their out-of-line destructors, which tie their type information,
 * needed by dynamic_cast across bundle libraries, to one place, and gives a module's optional
 * members bodies that do nothing.
 */
#include "QOModulePlugin.h"

QOModulePlugin::~QOModulePlugin() = default;

void QOModulePlugin::browserEventOfType(unsigned, quint16) {}

void QOModulePlugin::restoreSettingsWithIdentifier(const QString &) {}

bool QOModulePlugin::saveSettingsWithIdentifier(const QString &)
{
    // Reports that nothing was saved.
    return false;
}

void QOModulePlugin::deleteSettingsWithIdentifiers(const QStringList &) {}

QOModulePluginClass::~QOModulePluginClass() = default;
QOViewPlugin::~QOViewPlugin() = default;
QOViewPluginClass::~QOViewPluginClass() = default;
QOMenuPlugin::~QOMenuPlugin() = default;
QOMenuPluginClass::~QOMenuPluginClass() = default;
