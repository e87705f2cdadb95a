/*
 * Settles a module's background: the record's own colour, or a palette colour whose role depends
 * on the kind of host.
 */
#include "QOModuleMainView.h"

#include "ZKUserDefaults.h"

#include <QApplication>
#include <QPalette>

namespace QOModuleColors {

bool usesSystemColors()
{
    return ZKUserDefaults::standardUserDefaults().boolForKey(kQOUseSystemColorsKey);
}

bool hostsInfoOrInspector(const QOModulePluginHost *host)
{
    // A null host answers false, so systemBackgroundColor gives it the base colour.
    return host && (host->hostsInfoModules() || host->hostsInspectorModules());
}

QColor windowBackgroundColor()
{
    return QApplication::palette().color(QPalette::Window);
}

QColor systemBackgroundColor(const QOModulePluginHost *host)
{
    return hostsInfoOrInspector(host) ? windowBackgroundColor() : QApplication::palette().color(QPalette::Base);
}

QColor backgroundColor(const QOModulePluginHost *host, bool usesSystemColors, const QColor &recordColor)
{
    // An invalid record colour falls back to the system's even with the user default off.
    if (usesSystemColors || !recordColor.isValid())
        return systemBackgroundColor(host);
    return recordColor;
}

} // namespace QOModuleColors
