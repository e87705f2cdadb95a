/*
 * Looks up a view bundle by identifier, has its principal class make one instance and wraps that
 * with the display name, answering null if any step fails.
 */
#include "QOViewPluginWrapper.h"

#include "QOModulePlugin.h"
#include "QOPluginLoader.h"

std::unique_ptr<QOViewPluginWrapper> QOViewPluginWrapper::wrapper(const QString &bundleIdentifier)
{
    return wrapper(bundleIdentifier, QOPluginLoader::sharedLoader());
}

std::unique_ptr<QOViewPluginWrapper> QOViewPluginWrapper::wrapper(const QString &bundleIdentifier, const QOPluginLoader &loader)
{
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(bundleIdentifier);
    QOViewPluginClass *principal = spec ? spec->viewPluginClass() : nullptr;
    if (!principal)
        return nullptr;
    std::unique_ptr<QOViewPlugin> instance;
    // The instance is made by plug-in code, so an exception there is treated like a null answer.
    try {
        instance = principal->plugin();
    } catch (...) {
        instance.reset();
    }
    if (!instance)
        return nullptr;
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<QOViewPluginWrapper> w(new QOViewPluginWrapper);
    w->m_displayName = spec->displayName();
    w->m_instance = std::move(instance);
    return w;
}

QOViewPluginWrapper::~QOViewPluginWrapper() = default;

QWidget *QOViewPluginWrapper::viewController() const
{
    return m_instance ? m_instance->viewController() : nullptr;
}
