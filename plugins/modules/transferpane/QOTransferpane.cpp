/*
 * Builds a module from an identifier, joining a fresh view to a settings record that is found,
 * created or, for a copy, always new. The exported function returns a class object, whose
 * pluginWithIdentifier then makes the modules.
 */
#include "QOTransferpane.h"

#include "QOFileOperationsMainViewController.h"
#include "QOFileOperationsSettings.h"

#include <cstring>

QOTransferpane::QOTransferpane(const QString &identifier, QOModulePluginHost *host, bool copied)
    : m_host(host)
    , m_main(new QOFileOperationsMainViewController)
{
    std::shared_ptr<QOFileOperationsSettings> found = QOFileOperationsSettings::settingsWithIdentifier(identifier);
    if (copied) {
        m_settings = QOFileOperationsSettings::create();
        // A copy goes by its new record's identifier, not the one passed in; without a record it
        // stays empty.
        m_identifier = m_settings ? m_settings->identifier() : QString();
    } else {
        m_settings = found ? found : QOFileOperationsSettings::create();
        if (m_settings)
            m_settings->setIdentifier(identifier);
        m_identifier = identifier;
    }
}

QOTransferpane::~QOTransferpane()
{
    // The view starts without a parent. A widget that adopts it also deletes it, and the QPointer
    // is null if that has already happened.
    if (m_main && !m_main->parent())
        delete m_main.data();
}

QWidget *QOTransferpane::mainViewController()
{
    return m_main;
}

QOSettings *QOTransferpane::settings() const
{
    return m_settings.get();
}

namespace {
class QOTransferpaneClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                         bool copied) override
    {
        return std::make_unique<QOTransferpane>(identifier, host, copied);
    }
};
} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    // strcmp needs a non-null name, so that is tested first.
    return className && std::strcmp(className, "QOTransferpane") == 0 ? new QOTransferpaneClass : nullptr;
}
