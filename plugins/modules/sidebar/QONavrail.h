#pragma once
// The sidebar module: one per sidebar pane, with the pane's own settings record (found by the
// pane's identifier, a new one with the defaults when there is none, copied for a duplicated
// pane), its tree of places and the record's presets. Browser events that change a browser's
// folder or its items highlight the row of that browser's folder.

#include "QOModulePlugin.h"

#include <QPointer>

class QOSidebarMainViewController;
class QOSidebarSettings;
class QOSidebarSettingsViewController;

class QONavrail final : public QOModulePlugin {
public:
    QONavrail(const QString &identifier, QOModulePluginHost *host, bool copied);
    ~QONavrail() override;

    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override;
    unsigned optionalMembers() const override { return BrowserEventOfType | SettingsViewController | Settings | Presets; }
    void browserEventOfType(unsigned type, quint16 browserID) override;
    QWidget *settingsViewController() override;
    QOSettings *settings() const override;
    QStringList savedSettingsIdentifiers() const override;
    void restoreSettingsWithIdentifier(const QString &name) override;
    bool saveSettingsWithIdentifier(const QString &name) override;
    void deleteSettingsWithIdentifiers(const QStringList &names) override;

    std::shared_ptr<QOSidebarSettings> sidebarSettings() const { return m_settings; }

private:
    QString m_identifier;
    QOModulePluginHost *m_host;
    std::shared_ptr<QOSidebarSettings> m_settings;
    QPointer<QOSidebarMainViewController> m_main;
    QPointer<QOSidebarSettingsViewController> m_settingsView;
};
