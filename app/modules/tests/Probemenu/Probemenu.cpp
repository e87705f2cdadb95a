// The test menu plug-in "org.ombrix.tests.Probemenu". Tests copy its bundle into a plug-in folder
// of their own and change its Info.plist to make the plug-in they need:
//   "CFBundleIdentifier"    which plug-in it stands for
//   "ProbemenuTitle"        the title of its items (else "CFBundleName")
//   "ProbemenuThrows"       "plugin", "menuItem" or "processItems": that call throws
//   "ProbemenuNoItems"      true: it answers no items
//   "ProbemenuTakesNoItems" true: it does not implement processItems
//   "ProbemenuSubmenu"      "A|B": its items carry a submenu of items titled A and B
// and the usual flags ("ZKPluginBundleInfoKey_displayInPluginsMenu", …).
//
// It records every call, one line each, in "Contents/calls.txt" of its bundle:
//   plugin                                 made (with a host)
//   menuItem / contextualMenuItem          asked for an item
//   processItems <paths|…> <parameter>     items handed to it (the parameter as JSON)
//   triggered <paths|…>                    one of its items was chosen: the host's selection then
//   triggered <title>                      an item of its submenu was chosen
// processItems answers "processed <number of items>".

#include "ZKMenuPluginProtocol.h"
#include "ZKPluginBundle.h"
#include "ZKPluginHostProtocol.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonValue>
#include <QMenu>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace {

// The bundle this library was loaded from: ".../X.plugin/Contents/Linux/<library>".
QString bundlePath()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void *>(&bundlePath), &info) || !info.dli_fname)
        return {};
    QDir dir = QFileInfo(QFile::decodeName(info.dli_fname)).absoluteDir();
    dir.cdUp();
    dir.cdUp();
    return dir.absolutePath();
}

QString joined(const ZKFileDescList &items)
{
    QStringList paths;
    for (const ZKFileDescPtr &item : items)
        paths << (item ? item->path() : QStringLiteral("(null)"));
    return paths.join(QLatin1Char('|'));
}

class Probemenu final : public ZKMenuPluginProtocol {
public:
    Probemenu(ZKPluginHostProtocol *host, ZKPluginBundle bundle) : m_host(host), m_bundle(std::move(bundle)) { record(QStringLiteral("plugin")); }

    QAction *menuItem() override { return item("menuItem"); }
    QAction *contextualMenuItem() override { return item("contextualMenuItem"); }
    bool answersProcessItems() const override { return !m_bundle.infoBool(QStringLiteral("ProbemenuTakesNoItems"), false); }
    QVariant processItems(const ZKFileDescList &items, const QVariant &parameter) override
    {
        record(QStringLiteral("processItems %1 %2")
                   .arg(joined(items), QString::fromUtf8(QJsonDocument::fromVariant(QVariantList{parameter}).toJson(QJsonDocument::Compact))));
        throwIf("processItems");
        return QStringLiteral("processed %1").arg(items.size());
    }

private:
    QAction *item(const char *call)
    {
        record(QString::fromLatin1(call));
        throwIf(call);
        if (m_bundle.infoBool(QStringLiteral("ProbemenuNoItems"), false))
            return nullptr;
        QString title = m_bundle.infoString(QStringLiteral("ProbemenuTitle"));
        if (title.isEmpty())
            title = m_bundle.infoString(kZKBundleNameKey);
        auto *action = new QAction(title);
        ZKPluginHostProtocol *host = m_host;
        QObject::connect(action, &QAction::triggered, action, [this, host] { record(QStringLiteral("triggered ") + joined(host->selection(nullptr, 0))); });
        const QString submenu = m_bundle.infoString(QStringLiteral("ProbemenuSubmenu"));
        if (!submenu.isEmpty()) {
            auto *menu = new QMenu(title);
            QObject::connect(action, &QObject::destroyed, menu, &QObject::deleteLater);
            for (const QString &t : submenu.split(QLatin1Char('|')))
                QObject::connect(menu->addAction(t), &QAction::triggered, [this, t] { record(QStringLiteral("triggered ") + t); });
            action->setMenu(menu);
        }
        return action;
    }
    void throwIf(const char *call) const
    {
        if (m_bundle.infoString(QStringLiteral("ProbemenuThrows")) == QLatin1String(call))
            throw std::runtime_error(std::string("Probemenu throws from ") + call);
    }
    void record(const QString &line) const
    {
        QFile calls(m_bundle.bundlePath() + QStringLiteral("/Contents/calls.txt"));
        if (calls.open(QIODevice::Append))
            calls.write(line.toUtf8() + '\n');
    }

    ZKPluginHostProtocol *m_host;
    ZKPluginBundle m_bundle;
};

class ZKProbemenu final : public ZKMenuPluginClass {
public:
    std::unique_ptr<ZKMenuPluginProtocol> plugin(ZKPluginHostProtocol *host) override
    {
        const auto bundle = ZKPluginBundle::bundleWithPath(bundlePath());
        if (!bundle)
            return nullptr;
        if (bundle->infoString(QStringLiteral("ProbemenuThrows")) == QLatin1String("plugin")) {
            QFile calls(bundle->bundlePath() + QStringLiteral("/Contents/calls.txt"));
            if (calls.open(QIODevice::Append))
                calls.write("plugin\n");
            throw std::runtime_error("Probemenu throws from plugin");
        }
        return std::make_unique<Probemenu>(host, *bundle);
    }
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    if (!std::strcmp(className, "ZKProbemenu"))
        return new ZKProbemenu;
    return nullptr;
}
