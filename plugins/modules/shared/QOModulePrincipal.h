#pragma once
// The principal class every file-facts module shares, over the bundle's row:
//
//   struct Row {
//       using Settings = ...;                 // the module's QOSettingsClass record
//       using MainViewController = ...;       // made with (host, settings); has updateSelectionWithBrowserID
//       using SettingsViewController = ...;   // made with (host, settings), or void for none
//       static constexpr QOModuleEvents events = QOModuleEvents::Standard;
//       static constexpr bool windowBackgroundRule = true;
//       static void applyWindowBackground(Settings &);   // with the rule: what a new record in an
//                                                         // info or inspector host takes
//   };
//
// Made for a pane's identifier it takes the record of that identifier (a new one with the row's
// window-background rule when there is none, stamped with the pane's identifier); made as a copy it
// takes a new record holding the found record's stored values, under a new identifier, and no
// window-background rule applies. The filter turns browser events into updates: the standard one
// on the selection (bit 1), or on the folder (bit 2) in an inspector host; others on bit 1 or 2
// only. The presets are the record's. Main thread only.

#include "QOModuleMainView.h"
#include "QOModulePlugin.h"
#include "QOSettings.h"

#include <QPointer>

#include <memory>
#include <type_traits>

enum class QOModuleEvents { None, Standard, Selection, Folder };

namespace QOModuleEventFilter {
// Whether the event bits update a module of that filter in that host.
inline bool updates(QOModuleEvents filter, unsigned type, const QOModulePluginHost *host)
{
    switch (filter) {
    case QOModuleEvents::None:
        return false;
    case QOModuleEvents::Standard:
        return (type & 1u) || ((type & 2u) && host && host->hostsInspectorModules());
    case QOModuleEvents::Selection:
        return type & 1u;
    case QOModuleEvents::Folder:
        return type & 2u;
    }
    return false;
}
} // namespace QOModuleEventFilter

template <class Row>
class QOModulePrincipal : public QOModulePlugin {
public:
    using Settings = typename Row::Settings;
    using MainViewController = typename Row::MainViewController;
    using SettingsViewController = typename Row::SettingsViewController;
    static constexpr bool hasSettingsView = !std::is_void_v<SettingsViewController>;

    QOModulePrincipal(const QString &identifier, QOModulePluginHost *host, bool copied) : m_host(host)
    {
        std::shared_ptr<Settings> found = Settings::settingsWithIdentifier(identifier);
        if (copied) {
            m_settings = Settings::create();
            if (m_settings && found)
                for (const QString &key : Settings::storedKeys())
                    m_settings->setValue(found->valueForKey(key), key);
            m_identifier = m_settings ? m_settings->identifier() : QString();
        } else {
            m_settings = found;
            if (!m_settings) {
                m_settings = Settings::create();
                applyWindowBackgroundRule();
            }
            if (m_settings)
                m_settings->setIdentifier(identifier);
            m_identifier = identifier;
        }
        m_main = new MainViewController(host, m_settings);
        if constexpr (hasSettingsView)
            m_settingsView = new SettingsViewController(host, m_settings);
    }
    ~QOModulePrincipal() override
    {
        delete m_main.data();
        if constexpr (hasSettingsView)
            delete m_settingsView.data();
    }

    QString identifier() const override { return m_identifier; }
    QOModulePluginHost *host() const { return m_host; }
    QWidget *mainViewController() override { return m_main; }
    MainViewController *mainView() const { return m_main; }
    unsigned optionalMembers() const override
    {
        unsigned m = Settings_ | Presets;
        if (Row::events != QOModuleEvents::None)
            m |= BrowserEventOfType;
        if (hasSettingsView)
            m |= SettingsViewController_;
        return m;
    }
    void browserEventOfType(unsigned type, quint16 browserID) override
    {
        if (m_main && QOModuleEventFilter::updates(Row::events, type, m_host))
            m_main->updateSelectionWithBrowserID(quint16(browserID & 0xFFFF));
    }
    QWidget *settingsViewController() override
    {
        if constexpr (hasSettingsView)
            return m_settingsView;
        return nullptr;
    }
    QOSettings *settings() const override { return m_settings.get(); }
    const std::shared_ptr<Settings> &record() const { return m_settings; }
    QStringList savedSettingsIdentifiers() const override { return m_settings ? m_settings->savedIdentifiers() : QStringList(); }
    void restoreSettingsWithIdentifier(const QString &name) override
    {
        if (!m_settings)
            return;
        m_settings->restoreWithIdentifier(name);
        if (name.isNull())
            applyWindowBackgroundRule();
    }
    bool saveSettingsWithIdentifier(const QString &name) override { return m_settings && m_settings->saveWithIdentifier(name); }
    void deleteSettingsWithIdentifiers(const QStringList &names) override
    {
        if (m_settings)
            m_settings->deleteWithIdentifiers(names);
    }

private:
    static constexpr unsigned Settings_ = QOModulePlugin::Settings;
    static constexpr unsigned SettingsViewController_ = QOModulePlugin::SettingsViewController;

    void applyWindowBackgroundRule()
    {
        if constexpr (Row::windowBackgroundRule) {
            if (m_settings && QOModuleColors::hostsInfoOrInspector(m_host))
                Row::applyWindowBackground(*m_settings);
        }
    }

    QString m_identifier;
    QOModulePluginHost *m_host;
    std::shared_ptr<Settings> m_settings;
    QPointer<MainViewController> m_main;
    QPointer<std::conditional_t<hasSettingsView, SettingsViewController, QWidget>> m_settingsView;
};
