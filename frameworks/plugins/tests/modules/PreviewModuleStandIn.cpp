// Small stand-ins for the preview and the info module, built into two module libraries for the
// preview column's tests (STANDIN_PEEKPANE or STANDIN_FACTSHEET). The preview is a label; the info
// is a tab view whose first tab holds a table of three 18-point rows. Each records the browser
// events it is sent in its main view's property "browserEvents" ("bits:browser") and offers a
// settings view (object name "standInSettings").

#include "QOModulePlugin.h"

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

#ifdef STANDIN_FACTSHEET
constexpr const char *kClassName = "QOFactsheet";
QWidget *makeMainView()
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
#else
constexpr const char *kClassName = "QOPeekpane";
QWidget *makeMainView()
{
    auto *label = new QLabel(QStringLiteral("Preview"));
    label->setObjectName(QStringLiteral("standInPeekpane"));
    return label;
}
#endif

class StandInModule final : public QOModulePlugin {
public:
    StandInModule(const QString &identifier, bool copied)
        : m_identifier(copied ? QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() : identifier)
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
            m_main = makeMainView();
        return m_main;
    }
    bool answersBrowserEvents() const override { return true; }
    void browserEventOfType(int type, quint16 browserID) override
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
    QPointer<QWidget> m_main, m_settings;
};

class StandInClass final : public QOModulePluginClass {
public:
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *, bool copied) override
    {
        return std::make_unique<StandInModule>(identifier, copied);
    }
};

} // namespace

extern "C" Q_DECL_EXPORT QOModulePluginClass *QOPrincipalClass(const char *className)
{
    static StandInClass principal;
    return className && std::strcmp(className, kClassName) == 0 ? &principal : nullptr;
}
