// The test module "org.ombrix.tests.Probepane": a module that implements every optional member,
// keeps its own settings record (QOProbepaneSettings, one value "level") with presets, and records
// what it is told. Its main view is a label whose properties the tests read:
//   "browserEvents"  every browser event, "bits:browser"
//   "hostAnswers"    what the host answered when the module was made ("info", "inspector",
//                    "dual", "swapped" when so)
//   "identifier"     the module's identifier
// and whose property "rows" the tests set: one row a string, the row's item path, optionally
// followed by a line break and the path of the running application it stands for. The rows then
// show in a list inside the label (made only then), and a row's context menu is made of the items
// its host gives for it.
// The class "QOProbepaneQuiet" makes the same module declaring no optional member, so that tests
// can see which members the wrapper leaves alone.

#include "QOModulePlugin.h"
#include "QOModulePluginHost.h"
#include "QOSettings.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>

#include <cstring>

class QOProbepaneSettings : public QOSettingsClass<QOProbepaneSettings> {
public:
    static QString className() { return QStringLiteral("QOProbepaneSettings"); }
    static QList<QOAttributeDescription> declaredAttributes() { return {{QStringLiteral("level"), QOAttributeType::Integer}}; }
    static QStringList restorableKeys() { return {QStringLiteral("level")}; }
    static QStringList storedKeys() { return restorableKeys(); }
    static QVariantList defaults() { return {qint64(1)}; }
};
QO_REGISTER_ENTITY(QOProbepaneSettings)

namespace {

class ProbeRows final : public QListWidget {
public:
    ProbeRows(QOModulePluginHost *host, QWidget *parent) : QListWidget(parent), m_host(host) {}

protected:
    void contextMenuEvent(QContextMenuEvent *e) override
    {
        QListWidgetItem *row = itemAt(e->pos());
        if (!row || !m_host)
            return;
        const QStringList paths = row->text().split(QLatin1Char('\n'));
        const auto descOf = [](const QString &path) { return path.isEmpty() ? nullptr : ZKFileDesc::descNoResolve(path); };
        const QOModuleItemValue item(descOf(paths.value(0)), descOf(paths.value(1)));
        QMenu menu(this);
        for (QAction *a : m_host->contextualMenuItemsForItem(item)) {
            a->setParent(&menu);
            menu.addAction(a);
        }
        if (!menu.isEmpty())
            menu.exec(e->globalPos());
    }

private:
    QOModulePluginHost *m_host;
};

class ProbeLabel final : public QLabel {
public:
    explicit ProbeLabel(QOModulePluginHost *host) : QLabel(QStringLiteral("Probe")), m_host(host) {}

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent *>(e)->propertyName() == "rows") {
            if (!m_rows) {
                m_rows = new ProbeRows(m_host, this);
                auto *layout = new QVBoxLayout(this);
                layout->setContentsMargins(0, 0, 0, 0);
                layout->addWidget(m_rows);
            }
            m_rows->clear();
            for (const QString &row : property("rows").toStringList())
                m_rows->addItem(row);
        }
        return QLabel::event(e);
    }

private:
    QOModulePluginHost *m_host;
    ProbeRows *m_rows = nullptr;
};

class Probepane final : public QOModulePlugin {
public:
    Probepane(const QString &identifier, QOModulePluginHost *host, bool copied, bool quiet) : m_quiet(quiet), m_host(host)
    {
        std::shared_ptr<QOProbepaneSettings> found = QOProbepaneSettings::settingsWithIdentifier(identifier);
        if (copied) {
            m_settings = QOProbepaneSettings::create();
            if (m_settings && found)
                m_settings->setValue(found->valueForKey(QStringLiteral("level")), QStringLiteral("level"));
            m_identifier = m_settings ? m_settings->identifier() : QString();
        } else {
            m_settings = found ? found : QOProbepaneSettings::create();
            if (m_settings)
                m_settings->setIdentifier(identifier);
            m_identifier = identifier;
        }
        if (host) {
            const std::pair<const char *, bool> answers[] = {{"info", host->hostsInfoModules()},
                                                             {"inspector", host->hostsInspectorModules()},
                                                             {"dual", host->isDualBrowserMode()},
                                                             {"swapped", host->isDualBrowserSwapped()}};
            for (const auto &[name, yes] : answers)
                if (yes)
                    m_hostAnswers << QString::fromLatin1(name);
        }
    }
    ~Probepane() override
    {
        for (const QPointer<QWidget> &w : {m_main, m_options})
            if (w && !w->parent())
                delete w.data();
    }

    QString identifier() const override { return m_identifier; }
    QWidget *mainViewController() override
    {
        if (!m_main) {
            auto *label = new ProbeLabel(m_host);
            label->setObjectName(QStringLiteral("probepane"));
            label->setProperty("identifier", m_identifier);
            label->setProperty("hostAnswers", m_hostAnswers);
            m_main = label;
        }
        return m_main;
    }
    unsigned optionalMembers() const override
    {
        return m_quiet ? 0u : unsigned(BrowserEventOfType | SettingsViewController | Settings | Presets | RunningProcessNames);
    }
    void browserEventOfType(unsigned type, quint16 browserID) override
    {
        QWidget *main = mainViewController();
        QStringList events = main->property("browserEvents").toStringList();
        events << QStringLiteral("%1:%2").arg(type).arg(browserID);
        main->setProperty("browserEvents", events);
    }
    QWidget *settingsViewController() override
    {
        if (!m_options)
            m_options = new QCheckBox(QStringLiteral("Probe more"));
        return m_options;
    }
    QOSettings *settings() const override { return m_settings.get(); }
    QStringList savedSettingsIdentifiers() const override { return m_settings ? m_settings->savedIdentifiers() : QStringList(); }
    void restoreSettingsWithIdentifier(const QString &name) override
    {
        if (m_settings)
            m_settings->restoreWithIdentifier(name);
    }
    bool saveSettingsWithIdentifier(const QString &name) override { return m_settings && m_settings->saveWithIdentifier(name); }
    void deleteSettingsWithIdentifiers(const QStringList &names) override
    {
        if (m_settings)
            m_settings->deleteWithIdentifiers(names);
    }
    QStringList runningProcessNames() override { return {QStringLiteral("probe")}; }

private:
    bool m_quiet;
    QOModulePluginHost *m_host;
    QString m_identifier;
    QStringList m_hostAnswers;
    std::shared_ptr<QOProbepaneSettings> m_settings;
    QPointer<QWidget> m_main, m_options;
};

class ProbepaneClass final : public QOModulePluginClass {
public:
    explicit ProbepaneClass(bool quiet) : m_quiet(quiet) {}
    std::unique_ptr<QOModulePlugin> pluginWithIdentifier(const QString &identifier, QOModulePluginHost *host, bool copied) override
    {
        return std::make_unique<Probepane>(identifier, host, copied, m_quiet);
    }

private:
    bool m_quiet;
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    if (className && std::strcmp(className, "QOProbepane") == 0)
        return new ProbepaneClass(false);
    if (className && std::strcmp(className, "QOProbepaneQuiet") == 0)
        return new ProbepaneClass(true);
    return nullptr;
}
