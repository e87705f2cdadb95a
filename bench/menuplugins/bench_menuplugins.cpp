// The menu plug-ins, pinned to one run each:
// - loading: the plug-in manager over 12 bundles of the test plug-in (found by the loader, each
//   plug-in made with its host) beside a bare dlopen, factory call and plug-in making over 12 other
//   copies of the same library; target at most 1.5×;
// - a contextual menu of 30 items opened and closed, with and without the 12 plug-ins' entries
//   (median of the rounds); target at most 1.3×. Beside it the same menu with 12 plain items in
//   their place, which tells the plug-ins' own share from that of a longer menu.
// Prints both figures and their ratio; no pass or fail.
//
// Usage: bench_menuplugins [rounds, default 50]

#include "ZKMenuPluginProtocol.h"
#include "ZKPluginLoader.h"
#include "ZKPluginManager.h"
#include "ZKPropertyList.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <vector>

namespace {

constexpr int kPlugins = 12;
constexpr int kMenuItems = 30;

// Copies of the test plug-in in the folder, each its own identifier and title.
bool installCopies(const QString &folder, const QString &prefix)
{
    const QString built = QStringLiteral(PROBEMENU_BUNDLE);
    const QVariantMap plist = ZKPropertyList::readFile(built + QStringLiteral("/Contents/Info.plist")).toMap();
    for (int i = 0; i < kPlugins; ++i) {
        const QString bundle = QStringLiteral("%1/%2%3.plugin").arg(folder, prefix).arg(i);
        if (!QDir().mkpath(bundle + QStringLiteral("/Contents/Linux"))
            || !QFile::copy(built + QStringLiteral("/Contents/Linux/Probemenu"), bundle + QStringLiteral("/Contents/Linux/Probemenu")))
            return false;
        QVariantMap info = plist;
        info.insert(QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.ombrix.bench.%1%2").arg(prefix).arg(i));
        info.insert(QStringLiteral("ProbemenuTitle"), QStringLiteral("Plug-in %1").arg(kPlugins - i));
        if (!ZKPropertyList::writeFile(bundle + QStringLiteral("/Contents/Info.plist"), info, ZKPropertyList::Format::Xml))
            return false;
    }
    return true;
}

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Opens a menu of the standard items (and the plug-ins' entries, or as many plain items) and
// closes it again.
double openMenu(ZKPluginManager *plugins, bool plainInstead = false)
{
    QElapsedTimer t;
    t.start();
    QMenu menu;
    for (int i = 0; i < kMenuItems; ++i)
        menu.addAction(QStringLiteral("Command %1").arg(i));
    if (plainInstead) {
        menu.addSeparator();
        for (int i = 0; i < kPlugins; ++i)
            menu.addAction(QStringLiteral("Plug-in %1").arg(i));
    } else if (plugins) {
        menu.addSeparator();
        for (QAction *a : plugins->contextualMenuItems()) {
            a->setParent(&menu);
            menu.addAction(a);
        }
    }
    menu.popup(QPoint(10, 10));
    QCoreApplication::processEvents();
    menu.hide();
    return ms(t.nsecsElapsed());
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    // The offscreen platform says at every popup what it cannot do; the figures are what counts.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
        if (!message.contains(QLatin1String("does not support")))
            std::fprintf(stderr, "%s\n", qPrintable(message));
    });
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    QTemporaryDir root;
    const QString managed = root.filePath(QStringLiteral("managed"));
    const QString bare = root.filePath(QStringLiteral("bare"));
    const QString warm = root.filePath(QStringLiteral("warm"));
    if (!installCopies(managed, QStringLiteral("M")) || !installCopies(bare, QStringLiteral("B"))
        || !installCopies(warm, QStringLiteral("W"))) {
        std::fprintf(stderr, "could not copy the test plug-in\n");
        return 1;
    }

    // What both pay once, first: the libraries the plug-in links, its first load.
    ZKPluginManager warmUp(ZKPluginLoader::loadPluginsFromPath(warm, false));
    warmUp.plugins().first()->pluginInstance();

    // Bare: dlopen, the factory, the class, the plug-in.
    QElapsedTimer t;
    t.start();
    std::vector<std::unique_ptr<ZKMenuPluginProtocol>> made;
    for (int i = 0; i < kPlugins; ++i) {
        const QByteArray library = QFile::encodeName(QStringLiteral("%1/B%2.plugin/Contents/Linux/Probemenu").arg(bare).arg(i));
        void *handle = dlopen(library.constData(), RTLD_NOW | RTLD_LOCAL);
        auto factory = handle ? reinterpret_cast<ZKPluginFactory>(dlsym(handle, kZKPluginFactorySymbol)) : nullptr;
        auto *cls = factory ? dynamic_cast<ZKMenuPluginClass *>(factory("ZKProbemenu")) : nullptr;
        if (cls)
            made.push_back(cls->plugin(nullptr));
    }
    const double bareMs = ms(t.nsecsElapsed());

    // The manager: found by the loader, each plug-in made with its own host.
    t.restart();
    auto manager = std::make_unique<ZKPluginManager>(ZKPluginLoader::loadPluginsFromPath(managed, false));
    int loaded = 0;
    for (const ZKMenuPluginInstancePtr &plugin : manager->plugins())
        loaded += plugin->pluginInstance() != nullptr;
    const double managerMs = ms(t.nsecsElapsed());
    std::printf("load %d plug-ins: manager %.2f ms, bare dlopen and factory %.2f ms (%zu made), ratio %.2f (target <= 1.5)\n",
                loaded, managerMs, bareMs, made.size(), managerMs / bareMs);

    std::vector<double> without, with, plain;
    openMenu(nullptr);   // the style and fonts, once
    for (int r = 0; r < rounds; ++r) {
        without.push_back(openMenu(nullptr));
        with.push_back(openMenu(manager.get()));
        plain.push_back(openMenu(nullptr, true));
    }
    std::printf("contextual menu of %d items: %.3f ms, with %d plug-in entries %.3f ms (median of %d), ratio %.2f (target <= 1.3)\n",
                kMenuItems, median(without), kPlugins, median(with), rounds, median(with) / median(without));
    std::printf("  with %d plain items instead: %.3f ms; plug-in entries vs plain items: ratio %.2f\n", kPlugins, median(plain),
                median(with) / median(plain));
    return 0;
}
