// The module runtime, in one run:
// - discovery: both loaders (the module framework's and the plug-in host's) over one folder of 60
//   bundles (10 module, 10 menu and 10 view bundles, 30 task bundles, each with a library), beside
//   a bare libplist read of the same 60 manifests; target at most 1.5×, and no bundle's library
//   mapped into the process afterwards;
//   (a bare listing of the folder is timed too, and the ratio with it printed);
// - events: one browser-state notification for a window reaching 20 module wrappers, beside a Qt
//   signal to 20 slots that filter alike (the wrapper's rule, with the window's layout read the
//   same way) and call the same modules; target at most 3×.
// Prints medians of the rounds and the ratios; no pass or fail.
//
// Usage: bench_modules [rounds, default 200]

#include "BenchStats.h"
#include "ListingBench.h"
#include "QOModuleBrowserAccess.h"
#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginHost.h"
#include "QOPluginLoader.h"
#include "StandInModules.h"
#include "ZKNotificationCenter.h"
#include "ZKPluginLoader.h"
#include "ZKPluginSpec.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <plist/plist.h>

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <vector>

namespace {

constexpr int kModuleKindBundles = 10;   // of each of the three kinds
constexpr int kTaskBundles = 30;
constexpr int kWrappers = 20;

// A task bundle of the plug-in host: its manifest and a library that is never loaded here.
bool installTaskBundle(const QString &folder, int i)
{
    const QString name = QStringLiteral("Task%1").arg(i);
    const QVariantMap info{{QStringLiteral("CFBundleExecutable"), name},
                           {QStringLiteral("CFBundleIdentifier"), QStringLiteral("org.ombrix.bench.") + name},
                           {QStringLiteral("CFBundleName"), name},
                           {QStringLiteral("NSPrincipalClass"), QStringLiteral("BenchTask")},
                           {kZKPluginBundleInfoKey_type, kZKTaskPluginType}};
    return installBundle(folder, name + QStringLiteral(".plugin"), info, QStringLiteral("StandIn_PEEKPANE"));
}

bool makeBundles(const QString &folder)
{
    const QString kinds[3] = {QOPluginTypeModule, QOPluginTypeMenu, QOPluginTypeView};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < kModuleKindBundles; ++i) {
            StandInBundle b = standInPeekpane();
            b.name = QStringLiteral("Module%1_%2").arg(k).arg(i);
            b.bundleIdentifier = QStringLiteral("org.ombrix.bench.") + b.name;
            b.type = kinds[k];
            if (!installStandInModule(folder, b))
                return false;
        }
    for (int i = 0; i < kTaskBundles; ++i)
        if (!installTaskBundle(folder, i))
            return false;
    return true;
}

// The manifests as a bare reader finds them: every "*.plugin/Contents/Info.plist" of the folder.
std::vector<QByteArray> manifestPaths(const QString &folder)
{
    std::vector<QByteArray> paths;
    for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        paths.push_back(QFile::encodeName(folder + QLatin1Char('/') + name + QStringLiteral("/Contents/Info.plist")));
    return paths;
}

// Lists the folder as a bare reader would: the names of its entries, no stat.
int bareListing(const QString &folder)
{
    DIR *d = ::opendir(QFile::encodeName(folder).constData());
    if (!d)
        return 0;
    int n = 0;
    while (const struct dirent *e = ::readdir(d))
        n += e->d_name[0] != '.';
    ::closedir(d);
    return n;
}

// Reads and parses each manifest with libplist alone; answers how many were dictionaries.
int bareRead(const std::vector<QByteArray> &paths)
{
    int dictionaries = 0;
    for (const QByteArray &path : paths) {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        char buf[4096];
        const ssize_t length = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (length <= 0)
            continue;
        plist_t node = nullptr;
        plist_from_memory(buf, uint32_t(length), &node);
        if (node) {
            dictionaries += plist_get_node_type(node) == PLIST_DICT;
            plist_free(node);
        }
    }
    return dictionaries;
}

// Lines of /proc/self/maps under the folder: libraries of the bundles mapped into the process.
int mappedFrom(const QString &folder)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray needle = QFile::encodeName(folder);
    int n = 0;
    for (const QByteArray &line : maps.readAll().split('\n'))
        n += line.contains(needle);
    return n;
}

double ms(qint64 ns) { return double(ns) / 1e6; }

// The browsers of the bench's window: two, side by side, not swapped, the left one current.
class BenchBrowsers : public QOModuleBrowserAccess {
public:
    BenchBrowsers() { install(this); }
    ~BenchBrowsers() override { install(nullptr); }
    DualLayout dualLayout(QWidget *) const override { return layout; }
    quint16 currentBrowserID(QWidget *) const override { return 1; }
    ZKFileDescList selection(QWidget *, quint16) override { return {}; }
    ZKFileDescList selectionFromUI(QWidget *, quint16) override { return {}; }
    ZKFileDescList displayedItems(QWidget *, quint16) override { return {}; }
    ZKFileDescPtr directory(QWidget *, quint16) override { return nullptr; }
    ZKFileDescPtr rootDirectory(QWidget *, quint16) override { return nullptr; }
    void setSelection(const ZKFileDescList &, bool, QWidget *, quint16) override {}
    bool setServerRequest(const ZKFileServerRequestPtr &, QWidget *, quint16) override { return true; }
    void compressItems(const ZKFileDescList &, QWidget *) override {}
    DualLayout layout;
};

// The baseline's sender: one signal, what the registry's notification carries.
class Sender : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void browserStateChanged(qint64 event, quint16 browserID);
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;

    // Discovery.
    const QString folder = home.path() + QStringLiteral("/BenchPlugIns");
    QDir().mkpath(folder);
    if (!makeBundles(folder)) {
        std::fprintf(stderr, "could not make the bundles in %s\n", qPrintable(folder));
        return 1;
    }
    const std::vector<QByteArray> manifests = manifestPaths(folder);
    std::vector<double> bare, listing, modules, host, both;
    int dictionaries = 0, moduleSpecs = 0, hostSpecs = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        dictionaries = bareRead(manifests);
        const qint64 b = t.nsecsElapsed();
        t.restart();
        bareListing(folder);
        const qint64 l = t.nsecsElapsed();
        t.restart();
        moduleSpecs = int(QOPluginLoader::pluginSpecsAtPath(folder).size());
        const qint64 m = t.nsecsElapsed();
        t.restart();
        hostSpecs = int(ZKPluginLoader::loadPluginsFromPath(folder, true).size());
        const qint64 h = t.nsecsElapsed();
        bare.push_back(ms(b));
        listing.push_back(ms(l));
        modules.push_back(ms(m));
        host.push_back(ms(h));
        both.push_back(ms(m + h));
    }
    std::printf("discovery over %zu bundles (%d read as dictionaries; %d module-framework specs, %d host specs), %d rounds\n",
                manifests.size(), dictionaries, moduleSpecs, hostSpecs, rounds);
    std::printf("  bare libplist read of the manifests: median %.3f ms (p90 %.3f)\n", median(bare), percentile(bare, 0.9));
    std::printf("  module-framework loader:            median %.3f ms (p90 %.3f)  %.2fx\n", median(modules),
                percentile(modules, 0.9), median(modules) / median(bare));
    std::printf("  plug-in host loader:                median %.3f ms (p90 %.3f)  %.2fx\n", median(host), percentile(host, 0.9),
                median(host) / median(bare));
    std::printf("  both loaders against two bare reads: %.2fx (target <= 1.5x)\n", median(both) / (2 * median(bare)));
    std::printf("  (a bare listing of the folder, not counted above: median %.3f ms; with it each loader is %.2fx)\n",
                median(listing), median(modules) / (median(bare) + median(listing)));
    std::printf("  lines of /proc/self/maps from the bundles after discovery: %d (target 0)\n", mappedFrom(folder));

    // Events: 20 panes of the test module in one window's host, on browsers 0, 1 and 2.
    TemporarySettingsStore store(home.path() + QStringLiteral("/Settings"));
    QOPluginLoader loader({QFileInfo(QStringLiteral(PROBEPANE_BUNDLE)).absolutePath()});
    if (!store.started() || !loader.hasModule(QStringLiteral("org.ombrix.tests.Probepane"))) {
        std::fprintf(stderr, "no settings store or no test module\n");
        return 1;
    }
    BenchBrowsers browsers;
    browsers.layout.dual = true;
    QWidget window;
    QOPluginHost pluginHost(&window);
    std::vector<std::unique_ptr<QOModulePluginWrapper>> wrappers;
    for (int i = 0; i < kWrappers; ++i) {
        QOPluginSettingsPtr record = QOPluginSettings::create();
        record->setBundleIdentifier(QStringLiteral("org.ombrix.tests.Probepane"));
        record->setBrowserID(quint16(i % 3));
        auto w = QOModulePluginWrapper::wrapper(record, &pluginHost, false, loader);
        if (!w) {
            std::fprintf(stderr, "no wrapper for the test module\n");
            return 1;
        }
        pluginHost.addModulePlugin(w.get());
        wrappers.push_back(std::move(w));
    }
    QCoreApplication::processEvents();   // the first selections, heard once the turn is over

    // The baseline: each slot filters as a wrapper does and calls the same module.
    Sender sender;
    for (const auto &w : wrappers) {
        QOModulePluginWrapper *wrapper = w.get();
        QObject::connect(&sender, &Sender::browserStateChanged, &window, [wrapper, &pluginHost](qint64 event, quint16 browserID) {
            const unsigned bits = QOPluginHost::eventBitsForBrowserStateEvent(event);
            if (!bits)
                return;
            const quint16 current = QOModuleBrowserAccess::sharedInstance()->currentBrowserID(pluginHost.window());
            const quint16 pane = wrapper->settings()->browserID();
            const bool swapped = pluginHost.isDualBrowserSwapped();
            const bool dual = pluginHost.isDualBrowserMode();
            const bool isActive = browserID == current;
            if ((isActive && pane == 0) || (!swapped && pane == browserID) || (swapped && pane != browserID) || !dual)
                wrapper->pluginInstance()->browserEventOfType(bits, browserID);
        });
    }

    auto heard = [&] {
        int n = 0;
        for (const auto &w : wrappers) {
            n += int(w->mainViewController()->property("browserEvents").toStringList().size());
            w->mainViewController()->setProperty("browserEvents", QStringList());
        }
        return n;
    };
    heard();
    constexpr int kPerRound = 100;   // notifications per timed round, alternating the two browsers
    std::vector<double> notified, signalled;
    int heardNotified = 0, heardSignalled = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < kPerRound; ++i)
            ZKNotificationCenter::defaultCenter().post(kZKBrowserStateChangedNotificationName, &window,
                                                       {{QStringLiteral("event"), qint64(1)},
                                                        {QStringLiteral("browserID"), quint16(1 + i % 2)}});
        const qint64 n = t.nsecsElapsed();
        heardNotified = heard();
        t.restart();
        for (int i = 0; i < kPerRound; ++i)
            Q_EMIT sender.browserStateChanged(1, quint16(1 + i % 2));
        const qint64 s = t.nsecsElapsed();
        heardSignalled = heard();
        notified.push_back(double(n) / kPerRound / 1e3);
        signalled.push_back(double(s) / kPerRound / 1e3);
    }
    std::printf("one browser change to %d wrappers (%d heard per %d changes by notification, %d by signal), %d rounds\n",
                kWrappers, heardNotified, kPerRound, heardSignalled, rounds);
    std::printf("  registry notification through the host: median %.2f us (p90 %.2f)\n", median(notified), percentile(notified, 0.9));
    std::printf("  Qt signal to %d filtering slots:        median %.2f us (p90 %.2f)\n", kWrappers, median(signalled),
                percentile(signalled, 0.9));
    std::printf("  ratio %.2fx (target <= 3x)\n", median(notified) / median(signalled));
    wrappers.clear();
    return 0;
}

#include "bench_modules.moc"
