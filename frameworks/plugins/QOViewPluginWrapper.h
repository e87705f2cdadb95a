#pragma once
// A view plug-in's view for a browser pane: the instance the bundle's principal class makes, with
// the bundle's display name. Main thread only.

#include <QString>
#include <memory>

class QOPluginLoader;
class QOViewPlugin;
class QWidget;

class QOViewPluginWrapper {
public:
    // Null when no view bundle of that identifier is loaded, its principal class is no view
    // plug-in class, or it makes no instance.
    static std::unique_ptr<QOViewPluginWrapper> wrapper(const QString &bundleIdentifier);
    static std::unique_ptr<QOViewPluginWrapper> wrapper(const QString &bundleIdentifier, const QOPluginLoader &loader);
    ~QOViewPluginWrapper();

    const QString &displayName() const { return m_displayName; }
    QOViewPlugin *pluginInstance() const { return m_instance.get(); }
    QWidget *viewController() const;

private:
    QOViewPluginWrapper() = default;
    QString m_displayName;
    std::unique_ptr<QOViewPlugin> m_instance;
};
