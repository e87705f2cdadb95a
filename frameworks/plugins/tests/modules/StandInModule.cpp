// Small stand-ins for the preview, the info and the tags module, built into three module libraries
// for the tests of the preview column and the tags popover (STANDIN_PEEKPANE, STANDIN_FACTSHEET or
// STANDIN_LABELPANE). The preview is a label; the info is a tab view whose first tab holds a table
// of three 18-point rows; the tags module is a label that records what its host told it (the
// window, whether it is an information host, the items). Each records the browser events it is
// sent in its main view's property "browserEvents" ("bits:browser") and offers a settings view
// (object name "standInSettings").

#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"

#include <QFile>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QUuid>
#include <QVBoxLayout>

#include <cstring>

namespace {

#if defined(STANDIN_FACTSHEET)
constexpr const char *kClassName = "QOFactsheet";
QWidget *makeMainView(const QString &, QOModulePluginHost *)
{
    auto *tabs = new QTabWidget;
    tabs->setObjectName(QStringLiteral("standInFactsheet"));
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *table = new QTableView(page);
    table->horizontalHeader()->hide();
    table->verticalHeader()->hide();
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setDefaultSectionSize(18);
    table->setModel(new QStandardItemModel(3, 2, table));
    layout->addWidget(table);
    tabs->addTab(page, QStringLiteral("Info"));
    return tabs;
}
#elif defined(STANDIN_LABELPANE)
constexpr const char *kClassName = "QOLabelpane";
QWidget *makeMainView(const QString &identifier, QOModulePluginHost *moduleHost)
{
    QStringList selection;
    if (moduleHost)
        for (const ZKFileDescPtr &item : moduleHost->selectedItemsInWindow(nullptr, 0))
            selection << QFile::decodeName(item->nativePath());
    // The application's host tells its window.
    auto *host = dynamic_cast<QObject *>(moduleHost);
    auto *label = new QLabel(selection.join(QLatin1Char('\n')));
    label->setObjectName(QStringLiteral("StandInTagsView"));
    label->setProperty("identifier", identifier);
    label->setProperty("hostsInfoModules", moduleHost && moduleHost->hostsInfoModules());
    label->setProperty("selection", selection);
    label->setProperty("hostWindow", host ? host->property("window") : QVariant::fromValue<QObject *>(nullptr));
    return label;
}
#else
constexpr const char *kClassName = "QOPeekpane";
QWidget *makeMainView(const QString &, QOModulePluginHost *)
{
    auto *label = new QLabel(QStringLiteral("Preview"));
    label->setObjectName(QStringLiteral("standInPeekpane"));
    return label;
}
#endif

class StandInModule final : public QOModulePlugin {
public:
    StandInModule(const QString &identifier, QOModulePluginHost *host, bool copied)
        : m_identifier(copied ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : identifier), m_host(host)
    {
    }
    ~StandInModule() override
    {
        for (const QPointer<QWidget> &w : {m_main, m_settings})
            if (w && !w->parent())
                delete w.data();
    }
    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override
    {
        if (!m_main)
            m_main = makeMainView(m_identifier, m_host);
        return m_main;
    }
    unsigned optionalMembers() const override { return BrowserEventOfType | SettingsViewController; }
    void browserEventOfType(unsigned type, quint16 browserID) override
    {
        QWidget *main = mainViewController();
        QStringList events = main->property("browserEvents").toStringList();
        events << QStringLiteral("%1:%2").arg(type).arg(browserID);
        main->setProperty("browserEvents", events);
    }
    QWidget *settingsViewController() override
    {
        if (!m_settings) {
            m_settings = new QCheckBox(QStringLiteral("Show more"));
            m_settings->setObjectName(QStringLiteral("standInSettings"));
        }
        return m_settings;
    }

private:
    QString m_identifier;
    QOModulePluginHost *m_host;
    QPointer<QWidget> m_main, m_settings;
};

class StandInClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host, bool copied) override
    {
        return std::make_unique<StandInModule>(identifier, host, copied);
    }
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return className && std::strcmp(className, kClassName) == 0 ? new StandInClass : nullptr;
}
