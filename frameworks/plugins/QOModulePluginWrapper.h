#pragma once
// One module pane's module: it ties the pane's settings record (QOPluginSettings) to a module
// instance made by the principal class of the module bundle the record names. The module finds
// its own settings under the record's identifier. A copied pane gets a new record holding the
// given one's values under the module's new identifier.
//
// A module that answers browser events is sent the selection, folder and displayed items (event
// bits 7) with the pane's browser once the current turn is over, and again whenever the pane's
// browser assignment changes. Main thread only.

#include "QOPluginLoader.h"
#include "QOPluginSettings.h"

#include <QObject>
#include <memory>

class QOModulePlugin;
class QOModulePluginHost;
class QWidget;

class QOModulePluginWrapper : public QObject {
    Q_OBJECT
public:
    // Event bits: the selection, the folder and the displayed items changed.
    static constexpr int kInitialSelectionEvents = 7;

    // Null when no module bundle of the record's identifier is loaded or it has no usable principal
    // class (or the record is null).
    static std::unique_ptr<QOModulePluginWrapper> wrapper(const QOPluginSettingsPtr &settings, QOModulePluginHost *host,
                                                          bool copied);
    static std::unique_ptr<QOModulePluginWrapper> wrapper(const QOPluginSettingsPtr &settings, QOModulePluginHost *host,
                                                          bool copied, const QOPluginLoader &loader);
    ~QOModulePluginWrapper() override;

    const QOPluginSettingsPtr &settings() const { return m_settings; }
    QOModulePlugin *pluginInstance() const { return m_module.get(); }
    QOModulePluginHost *host() const { return m_host; }
    const QString &displayName() const { return m_displayName; }
    QWidget *mainViewController() const;
    QWidget *settingsViewController() const;
    // The pane is removed for good: its record and the module's own settings go.
    void deleteSettings();

private:
    QOModulePluginWrapper() = default;
    void paneSettingsChanged();

    QOModulePluginHost *m_host = nullptr;
    QOPluginSettingsPtr m_settings;
    std::unique_ptr<QOModulePlugin> m_module;
    QString m_displayName;
    quint16 m_browserID = 0;
};
