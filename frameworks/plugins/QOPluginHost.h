#pragma once
// The host-services object of one window's modules: the window, and the modules registered with
// it. A host made with a fixed list of items is an information host (a Get Info window, a popover
// over a selection): its modules show those items instead of following the window's browsers, and
// hostsInfoModules() answers true. Modules keep their host without owning it. Main thread only.

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QOModulePlugin;

class QOPluginHost {
public:
    // Without a selection the host follows the window's browsers.
    QOPluginHost(QWidget *window, const QStringList &selection = {});

    QWidget *window() const { return m_window; }
    QStringList selection() const { return m_selection; }
    // Whether the host shows a fixed list of items (the modules then read selection()).
    bool hostsInfoModules() const { return !m_selection.isEmpty(); }
    // Registers a module so that it hears of the window's browser events; a null one is ignored.
    void addModulePlugin(QOModulePlugin *plugin);
    QList<QOModulePlugin *> modulePlugins() const { return m_plugins; }

private:
    QPointer<QWidget> m_window;
    QStringList m_selection;
    QList<QOModulePlugin *> m_plugins;
};
