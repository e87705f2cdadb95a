#include "QOModulePluginWrapper.h"

#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"
#include "QOSettings.h"
#include "ZKNotificationCenter.h"

#include <QPointer>
#include <QTimer>

std::unique_ptr<QOModulePluginWrapper> QOModulePluginWrapper::wrapper(const QOPluginSettingsPtr &settings,
                                                                      QOModulePluginHost *host, bool copied)
{
    return wrapper(settings, host, copied, QOPluginLoader::sharedLoader());
}

std::unique_ptr<QOModulePluginWrapper> QOModulePluginWrapper::wrapper(const QOPluginSettingsPtr &settings,
                                                                      QOModulePluginHost *host, bool copied,
                                                                      const QOPluginLoader &loader)
{
    if (!settings)
        return nullptr;
    const QOPluginSpecPtr spec = loader.pluginWithIdentifier(settings->bundleIdentifier());
    QOModulePluginClass *principal = spec ? spec->modulePluginClass() : nullptr;
    if (!principal)
        return nullptr;
    std::unique_ptr<QOModulePlugin> module;
    try {
        module = principal->pluginWithIdentifier(settings->identifier(), host, copied);
    } catch (...) {
        // A module's fault leaves the pane without a module, not the program ended.
        module.reset();
    }
    if (!module)
        return nullptr;
    std::unique_ptr<QOModulePluginWrapper> w(new QOModulePluginWrapper);
    w->m_host = host;
    w->m_displayName = spec->displayName();
    w->m_settings = settings;
    if (copied) {
        if (QOPluginSettingsPtr copy = settings->copySettings()) {
            copy->setIdentifier(module->identifier());
            copy->setColumn(settings->isColumn());
            w->m_settings = copy;
        }
    }
    w->m_module = std::move(module);
    QOModulePluginWrapper *raw = w.get();
    w->m_infoModule = host && (host->hostsInfoModules() || host->hostsInspectorModules());
    if (w->m_infoModule) {
        w->m_settings->setBrowserID(0);
    } else {
        ZKNotificationCenter::defaultCenter().addObserver(raw, kQOSettingsChangedNotification, w->m_settings.get(),
                                                          [raw](const ZKNotification &) { raw->paneSettingsChanged(); });
    }
    w->m_browserID = w->m_settings->browserID();
    if (w->m_module->answers(QOModulePlugin::Settings)) {
        if (QOSettings *own = w->m_module->settings()) {
            ZKNotificationCenter::defaultCenter().addObserver(raw, kQOSettingsChangedNotification, own,
                                                              [raw](const ZKNotification &) { raw->updateSettingsMenu(); });
        }
        w->updateSettingsMenu();
    }
    if (w->answersBrowserEvents()) {
        QPointer<QOModulePluginWrapper> guard(raw);
        QTimer::singleShot(0, raw, [guard] {
            if (guard)
                guard->intializeSelection();
        });
    }
    return w;
}

QOModulePluginWrapper::~QOModulePluginWrapper()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

bool QOModulePluginWrapper::answersBrowserEvents() const
{
    return m_module && m_module->answers(QOModulePlugin::BrowserEventOfType);
}

QWidget *QOModulePluginWrapper::mainViewController() const
{
    return m_module ? m_module->mainViewController() : nullptr;
}

QWidget *QOModulePluginWrapper::settingsViewController() const
{
    return m_module && m_module->answers(QOModulePlugin::SettingsViewController) ? m_module->settingsViewController()
                                                                                 : nullptr;
}

void QOModulePluginWrapper::browserEventOfType(unsigned type, quint16 browserID, bool isActive)
{
    if (!answersBrowserEvents() || !m_settings)
        return;
    const quint16 pane = m_settings->browserID();
    const bool swapped = m_host && m_host->isDualBrowserSwapped();
    const bool dual = m_host && m_host->isDualBrowserMode();
    const bool hears = (isActive && pane == 0) || (!swapped && pane == browserID) || (swapped && pane != browserID) || !dual;
    if (hears)
        m_module->browserEventOfType(type, browserID);
}

void QOModulePluginWrapper::intializeSelection()
{
    if (answersBrowserEvents() && m_settings)
        m_module->browserEventOfType(kInitialSelectionEvents, m_settings->browserID());
}

void QOModulePluginWrapper::deleteSettings()
{
    if (m_settings)
        m_settings->deleteSettings();
}

void QOModulePluginWrapper::updateSettingsMenu()
{
    m_identifiers = m_module && m_module->answers(QOModulePlugin::Presets) ? m_module->savedSettingsIdentifiers() : QStringList();
    Q_EMIT settingsMenuChanged();
}

void QOModulePluginWrapper::paneSettingsChanged()
{
    if (!m_settings || m_settings->isDeleted())
        return;
    const quint16 pane = m_settings->browserID();
    if (pane == m_browserID)
        return;
    m_browserID = pane;
    if (!answersBrowserEvents())
        return;
    // The browser the pane now follows, in the window's order of places.
    const bool swapped = m_host && m_host->isDualBrowserSwapped();
    const quint16 browser = pane == 0 || !swapped ? pane : (pane == 1 ? 2 : 1);
    m_module->browserEventOfType(kInitialSelectionEvents, browser);
}
