// A stand-in for the tags module, loaded from a bundle the tags popover's tests make: its view
// records what its host told it (the window, whether it is an information host, the items).

#include "QOModulePlugin.h"
#include "QOPluginHost.h"

#include <QLabel>
#include <QPointer>

#include <cstring>

namespace {

class StandInTags final : public QOModulePlugin {
public:
    StandInTags(const QString &identifier, QOModulePluginHost *host)
        : m_identifier(identifier), m_host(dynamic_cast<QOPluginHost *>(host)) {}
    ~StandInTags() override { delete m_view.data(); }

    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override
    {
        if (!m_view) {
            m_view = new QLabel(m_host->selection().join(QLatin1Char('\n')));
            m_view->setObjectName(QStringLiteral("StandInTagsView"));
            m_view->setProperty("identifier", m_identifier);
            m_view->setProperty("hostsInfoModules", m_host->hostsInfoModules());
            m_view->setProperty("selection", m_host->selection());
            m_view->setProperty("hostWindow", QVariant::fromValue<QObject *>(m_host->window()));
        }
        return m_view;
    }

private:
    QString m_identifier;
    QOPluginHost *m_host;
    QPointer<QLabel> m_view;
};

class StandInTagsClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host, bool) override
    {
        return std::make_unique<StandInTags>(identifier, host);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT QOModulePluginClass *QOPrincipalClass(const char *className)
{
    static StandInTagsClass principal;
    return std::strcmp(className, "QOLabelpane") == 0 ? &principal : nullptr;
}
