/*
 * Keeps a window's registered modules as unowned pointers, in order and without duplicates;
 * removing an unregistered one changes nothing.
 */
#include "QOPluginHost.h"

QOPluginHost::QOPluginHost(QWidget *window, const QStringList &selection) : m_window(window), m_selection(selection) {}

void QOPluginHost::addModulePlugin(QOModulePlugin *plugin)
{
    if (plugin && !m_plugins.contains(plugin))
        m_plugins.append(plugin);
}

void QOPluginHost::removeModulePlugin(QOModulePlugin *plugin)
{
    m_plugins.removeAll(plugin);
}
