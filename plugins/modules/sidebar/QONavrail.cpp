/*
 * Ties a sidebar pane to its settings record and builds its two views on demand. The constructor
 * settles record and identifier first, since both views are made from that record at their first
 * request and handed back on later ones. Browser events go to the main view, preset calls to the
 * record. The exported function at the end makes the factory that creates these plugins.
 */
#include "QONavrail.h"

#include "QOSidebarMainViewController.h"
#include "QOSidebarSettings.h"
#include "QOSidebarSettingsViewController.h"

#include <cstring>

QONavrail::QONavrail(const QString &identifier, QOModulePluginHost *host, bool copied)
    : m_host(host)
{
    std::shared_ptr<QOSidebarSettings> found = QOSidebarSettings::settingsWithIdentifier(identifier);
    if (copied) {
        m_settings = QOSidebarSettings::create();
        // With no record found for the identifier, the copy simply keeps the values create() gave
        // it.
        if (m_settings && found) {
            for (const QString &key : QOSidebarSettings::storedKeys())
                m_settings->setValue(found->valueForKey(key), key);
            m_settings->setTextFont(m_settings->textFont());
            m_settings->updateDevices();
        }
        m_identifier = m_settings ? m_settings->identifier() : QString();
    } else {
        m_settings = found ? found : QOSidebarSettings::create();
        if (m_settings)
            m_settings->setIdentifier(identifier);
        // The pane keeps the identifier it was asked for even when no record could be made.
        m_identifier = identifier;
    }
}

QONavrail::~QONavrail()
{
    // The QPointers turn null when a parent widget has already deleted a view, so nothing is
    // deleted twice here.
    delete m_main;
    delete m_settingsView;
}

QWidget *QONavrail::settingsViewController()
{
    if (!m_settingsView && m_settings)
        m_settingsView = new QOSidebarSettingsViewController(m_settings);
    return m_settingsView;
}

QWidget *QONavrail::mainViewController()
{
    // Also makes the view anew if Qt deleted the earlier one along with its parent.
    if (!m_main)
        m_main = new QOSidebarMainViewController(m_host, m_settings);
    return m_main;
}

// The type is a set of bits: 2, 4 or 3 update, 1 alone does not. Until mainViewController() has
// been called there is no view, and the event is dropped.
void QONavrail::browserEventOfType(unsigned type, quint16 browserID)
{
    // The folder (2) or the items shown (4); the selection and the order do not move the highlight.
    if ((type & (2u | 4u)) && m_main)
        m_main->updateSelectionWithBrowserID(browserID);
}

QOSettings *QONavrail::settings() const
{
    return m_settings.get();
}

QStringList QONavrail::savedSettingsIdentifiers() const
{
    return m_settings ? m_settings->savedIdentifiers() : QStringList();
}

void QONavrail::restoreSettingsWithIdentifier(const QString &name)
{
    if (m_settings)
        m_settings->restoreWithIdentifier(name);
}

bool QONavrail::saveSettingsWithIdentifier(const QString &name)
{
    return m_settings && m_settings->saveWithIdentifier(name);
}

void QONavrail::deleteSettingsWithIdentifiers(const QStringList &names)
{
    if (m_settings)
        m_settings->deleteWithIdentifiers(names);
}

namespace {
class QONavrailClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                         bool copied) override
    {
        return std::make_unique<QONavrail>(identifier, host, copied);
    }
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return className && std::strcmp(className, "QONavrail") == 0 ? new QONavrailClass : nullptr;
}
