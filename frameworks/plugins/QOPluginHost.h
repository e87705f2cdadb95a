#pragma once
// The module host of one browser window: the module instances registered with it hear of the
// window's browser events. The window's document makes it and offers it (QOPluginHostDelegate);
// module panes and the column view's preview column register their modules while they are shown.
// Main thread only.

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QOModulePlugin;

// What a module is given to reach its window (modules keep it without owning it).
class QOModulePluginHost {
public:
    virtual ~QOModulePluginHost() = default;
    // Whether the host shows a fixed list of items (a Get Info window, a popover over a selection)
    // instead of following the window's browsers.
    virtual bool hostsInfoModules() const { return false; }
    // Whether the host is the inspector's, which follows the key window's items.
    virtual bool hostsInspectorModules() const { return false; }
    // Whether the window shows two browsers, and whether they have swapped places.
    virtual bool isDualBrowserMode() const { return false; }
    virtual bool isDualBrowserSwapped() const { return false; }
};

class QOPluginHost : public QOModulePluginHost {
public:
    // Without a selection the host follows the window's browsers.
    QOPluginHost(QWidget *window, const QStringList &selection = {});

    QWidget *window() const { return m_window; }
    QStringList selection() const { return m_selection; }
    // A host made with a fixed list of items is an information host: its modules read selection().
    bool hostsInfoModules() const override { return !m_selection.isEmpty(); }
    // Registers a module after those registered before; a null one or one already there is ignored.
    void addModulePlugin(QOModulePlugin *plugin);
    void removeModulePlugin(QOModulePlugin *plugin);
    QList<QOModulePlugin *> modulePlugins() const { return m_plugins; }

private:
    QPointer<QWidget> m_window;
    QStringList m_selection;
    QList<QOModulePlugin *> m_plugins;
};

// What the document of a window with a module host offers the views inside that window.
class QOPluginHostDelegate {
public:
    virtual ~QOPluginHostDelegate() = default;
    virtual QOPluginHost *pluginHost() const = 0;
};
