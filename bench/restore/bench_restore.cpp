// Windows coming back at launch, measured with real folders and real window documents: ten stored
// windows of twenty tabs each beside one stored window of one tab (same run, interleaved, medians):
// from the start of the restore to the first window's shown tab listed and painted, and how many
// tabs built a browser and so listed their folder (must be ten: one a window).
// Target: at most 1.3 times the single window. Prints figures and the ratio; no pass or fail.
//
// Usage: bench_restore [folder for the test folders, default /tmp/obrestore] [rounds, default 7]

#include "BenchStats.h"
#include "Browser.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserViewController.h"
#include "TemporaryHome.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileBrowsersManager.h"
#include "ZKRevealer.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kWindows = 10;
constexpr int kTabsPerWindow = 20;
constexpr int kFilesPerFolder = 200;

QList<ZKFileBrowserDocument *> documents()
{
    QList<ZKFileBrowserDocument *> out;
    for (ZKBrowserWindowDocumentKind *kind : ZKRevealer::browserDocuments())
        if (auto *d = dynamic_cast<ZKFileBrowserDocument *>(kind))
            out << d;
    return out;
}

void closeAll()
{
    for (ZKFileBrowserDocument *d : documents()) {
        d->setTerminating(true);
        d->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void storeWindows(const QByteArray &root, int windows, int tabs)
{
    QList<ZKDocumentOptionsEntry> entries;
    for (int w = 0; w < windows; ++w) {
        QList<ZKBrowserTabModelPtr> models;
        for (int t = 0; t < tabs; ++t) {
            ZKBrowserTabModelPtr m = ZKBrowserTabModel::create();
            m->setPath(QString::fromLocal8Bit(root + "/w" + QByteArray::number(w) + "t" + QByteArray::number(t)));
            models << m;
        }
        ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
        options->setTabModels(models);
        entries << ZKDocumentOptionsEntry{options, ZKFileBrowsersManager::newIdentifier()};
    }
    ZKUserDefaults::standardUserDefaults().setObject(kQODocumentOptionsKey, ZKFileBrowsersManager::archiveEntries(entries, std::nullopt));
}

int builtTabs()
{
    int n = 0;
    for (ZKFileBrowserDocument *d : documents())
        for (QOBrowserViewController *pane : {d->container()->leftBrowserViewController(), d->container()->rightBrowserViewController()})
            if (ZKTabbedBrowserViewMgr *tabs = pane ? pane->tabbedBrowserViewMgr() : nullptr)
                for (qsizetype i = 0; i < tabs->numberOfTabs(); ++i)
                    n += tabs->tabAtIndex(i)->viewsHaveBeenBuilt() ? 1 : 0;
    return n;
}

// From the start of the restore to the first window's shown tab listed and painted.
double restoreMs(const QByteArray &root, int windows, int tabs, int *built)
{
    storeWindows(root, windows, tabs);
    QElapsedTimer t;
    t.start();
    ZKFileBrowsersManager::sharedInstance().restoreFileBrowsers();
    ZKFileBrowserDocument *first = documents().isEmpty() ? nullptr : documents().last();
    Browser *browser = first ? first->container()->browser() : nullptr;
    if (!browser || !QTest::qWaitFor([&] { return !browser->isBusy() && browser->numberOfVisibleItemsForDisplay(nullptr) > 0; }, 30000))
        std::printf("the first window's tab was not listed in 30 s\n");
    first->browserWindow()->grab();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    // The later windows open in later turns: all of them count.
    if (!QTest::qWaitFor([] { return ZKFileBrowsersManager::sharedInstance().windowsWaitingToRestore() == 0; }, 30000))
        std::printf("the later windows were not restored in 30 s\n");
    *built = builtTabs();
    closeAll();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    pointHomeAndXdgFoldersAt(home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ZKFileBrowserDocument::installTabHandlers();
    const QByteArray root = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obrestore");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    ::mkdir(root.constData(), 0755);
    for (int w = 0; w < kWindows; ++w)
        for (int t = 0; t < kTabsPerWindow; ++t) {
            const QByteArray dir = root + "/w" + QByteArray::number(w) + "t" + QByteArray::number(t);
            ::mkdir(dir.constData(), 0755);
            for (int f = 0; f < kFilesPerFolder; ++f)
                touch(dir + "/file" + QByteArray::number(f) + ".txt");
        }

    std::vector<double> one, many;
    int builtOne = 0, builtMany = 0;
    restoreMs(root, 1, 1, &builtOne);   // warm the caches
    for (int r = 0; r < rounds; ++r) {
        one.push_back(restoreMs(root, 1, 1, &builtOne));
        many.push_back(restoreMs(root, kWindows, kTabsPerWindow, &builtMany));
    }
    std::printf("restore 1 window of 1 tab:     median %8.2f ms  (listings %d)\n", median(one), builtOne);
    std::printf("restore %d windows of %d tabs: median %8.2f ms  (listings %d, target %d)  ratio %.2f (target <= 1.3)\n", kWindows,
                kTabsPerWindow, median(many), builtMany, kWindows, median(many) / median(one));
    return 0;
}
