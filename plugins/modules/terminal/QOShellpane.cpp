/*
 * Runs a terminal as a module pane. The loader gets a class object from the exported factory, and
 * that object makes the panes. A pane settles on its settings record when it is constructed; its
 * terminal and its options view are made on first request and share that record. Preset calls go
 * straight to the record, and without one they do nothing or answer empty or false.
 */
#include "QOShellpane.h"

#include "QOTerminalOptionsViewController.h"
#include "QOTerminalSettings.h"
#include "TerminalMacView.h"

#include <cstring>

QOTerminalMainViewController::QOTerminalMainViewController(QOModulePluginHost *host,
                                                           std::shared_ptr<QOTerminalSettings> settings)
    : QOTerminalViewController(QString(), std::move(settings))
    , m_host(host)
{
}

void QOTerminalMainViewController::showEvent(QShowEvent *event)
{
    QOTerminalViewController::showEvent(event);
    // Typing goes to the shell as soon as the pane shows.
    terminalView()->setFocus(Qt::OtherFocusReason);
}

// A copy gets a new record under its own identifier and takes over the values key by key; if
// nothing is stored under the given identifier, it keeps the defaults. Otherwise the stored record
// is used, or a new one is given the identifier so that it can be found under it next time.
QOShellpane::QOShellpane(const QString &identifier, QOModulePluginHost *host, bool copied)
    : m_host(host)
{
    std::shared_ptr<QOTerminalSettings> found = QOTerminalSettings::settingsWithIdentifier(identifier);
    if (copied) {
        m_settings = QOTerminalSettings::create();
        if (m_settings && found) {
            for (const QString &key : QOTerminalSettings::storedKeys())
                m_settings->setValue(found->valueForKey(key), key);
        }
        m_identifier = m_settings ? m_settings->identifier() : QString();
    } else {
        m_settings = found ? found : QOTerminalSettings::create();
        if (m_settings)
            m_settings->setIdentifier(identifier);
        m_identifier = identifier;
    }
}

QOShellpane::~QOShellpane()
{
    // Both are QPointers, so a view already destroyed by its Qt parent reads as null here and is
    // not deleted twice.
    delete m_main;
    delete m_settingsView;
}

QWidget *QOShellpane::mainViewController()
{
    // Also true after the view was destroyed from outside: the next request makes a new one on the
    // same record.
    if (!m_main)
        m_main = new QOTerminalMainViewController(m_host, m_settings);
    return m_main;
}

QWidget *QOShellpane::settingsViewController()
{
    if (!m_settingsView)
        m_settingsView = new QOTerminalOptionsViewController(m_settings, nullptr, false);
    return m_settingsView;
}

QOSettings *QOShellpane::settings() const
{
    return m_settings.get();
}

QStringList QOShellpane::savedSettingsIdentifiers() const
{
    return m_settings ? m_settings->savedIdentifiers() : QStringList();
}

void QOShellpane::restoreSettingsWithIdentifier(const QString &name)
{
    if (m_settings)
        m_settings->restoreWithIdentifier(name);
}

bool QOShellpane::saveSettingsWithIdentifier(const QString &name)
{
    return m_settings && m_settings->saveWithIdentifier(name);
}

void QOShellpane::deleteSettingsWithIdentifiers(const QStringList &names)
{
    if (m_settings)
        m_settings->deleteWithIdentifiers(names);
}

QStringList QOShellpane::runningProcessNames()
{
    // What runs besides the shell: closing the window would end it.
    if (!m_main)
        return {};
    // The first name is the shell's, so a shell running sleep gives just "sleep", and an empty
    // list stays empty.
    return m_main->allProcessNames().mid(1);
}

namespace {
class QOShellpaneClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host,
                                                         bool copied) override
    {
        return std::make_unique<QOShellpane>(identifier, host, copied);
    }
};
} // namespace

// The caller owns the object returned. A null or unknown class name gives null.
ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return className && std::strcmp(className, "QOShellpane") == 0 ? new QOShellpaneClass : nullptr;
}
