#pragma once
// The terminal module: a terminal in a module pane, dressed by the module's own stored settings
// record (found by the module's identifier, copied for a duplicated pane), with the record's presets.

#include "QOModulePlugin.h"
#include "QOTerminalViewController.h"

#include <QPointer>

class QOTerminalOptionsViewController;
class QOTerminalSettings;

// The pane's view: a terminal in the shell's own starting folder that takes the keyboard when shown.
class QOTerminalMainViewController : public QOTerminalViewController {
    Q_OBJECT
public:
    QOTerminalMainViewController(QOModulePluginHost *host, std::shared_ptr<QOTerminalSettings> settings);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QOModulePluginHost *m_host;
};

class QOShellpane final : public QOModulePlugin {
public:
    QOShellpane(const QString &identifier, QOModulePluginHost *host, bool copied);
    ~QOShellpane() override;

    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override;
    unsigned optionalMembers() const override { return SettingsViewController | Settings | Presets | RunningProcessNames; }
    QWidget *settingsViewController() override;
    QOSettings *settings() const override;
    QStringList savedSettingsIdentifiers() const override;
    void restoreSettingsWithIdentifier(const QString &name) override;
    bool saveSettingsWithIdentifier(const QString &name) override;
    void deleteSettingsWithIdentifiers(const QStringList &names) override;
    QStringList runningProcessNames() override;

private:
    QString m_identifier;
    QOModulePluginHost *m_host;
    std::shared_ptr<QOTerminalSettings> m_settings;
    QPointer<QOTerminalMainViewController> m_main;
    QPointer<QOTerminalOptionsViewController> m_settingsView;
};
