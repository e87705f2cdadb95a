#include "QOModulePluginWrapper.h"

#include "QOModulePlugin.h"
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
    QOModulePluginClass *principal = spec && spec->isModulePlugin() ? spec->principalClass() : nullptr;
    if (!principal)
        return nullptr;
    std::unique_ptr<QOModulePlugin> module = principal->pluginWithIdentifier(settings->identifier(), host, copied);
    if (!module)
        return nullptr;
    std::unique_ptr<QOModulePluginWrapper> w(new QOModulePluginWrapper);
    w->m_host = host;
    w->m_displayName = spec->displayName;
    w->m_settings = settings;
    if (copied) {
        if (QOPluginSettingsPtr copy = settings->copySettings()) {
            copy->setIdentifier(module->identifier());
            copy->setColumn(settings->isColumn());
            w->m_settings = copy;
        }
    }
    w->m_module = std::move(module);
    w->m_browserID = w->m_settings->browserID();
    ZKNotificationCenter::defaultCenter().addObserver(w.get(), kQOSettingsChangedNotification, w->m_settings.get(),
                                                      [raw = w.get()](const ZKNotification &) { raw->paneSettingsChanged(); });
    if (w->m_module->answersBrowserEvents()) {
        QPointer<QOModulePluginWrapper> guard(w.get());
        QTimer::singleShot(0, w.get(), [guard] {
            if (guard && guard->m_module)
                guard->m_module->browserEventOfType(kInitialSelectionEvents, guard->m_settings->browserID());
        });
    }
    return w;
}

QOModulePluginWrapper::~QOModulePluginWrapper()
{
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

QWidget *QOModulePluginWrapper::mainViewController() const
{
    return m_module ? m_module->mainViewController() : nullptr;
}

QWidget *QOModulePluginWrapper::settingsViewController() const
{
    return m_module ? m_module->settingsViewController() : nullptr;
}

void QOModulePluginWrapper::deleteSettings()
{
    if (m_settings)
        m_settings->deleteSettings();
}

void QOModulePluginWrapper::paneSettingsChanged()
{
    if (!m_settings || m_settings->isDeleted())
        return;
    const quint16 browserID = m_settings->browserID();
    if (browserID == m_browserID)
        return;
    m_browserID = browserID;
    if (m_module && m_module->answersBrowserEvents())
        m_module->browserEventOfType(kInitialSelectionEvents, browserID);
}
