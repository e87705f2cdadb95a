// The tabs of a pane, measured with real folders:
// - a pane restored from 200 tab models beside a pane restored from one (same run, interleaved,
//   medians): from making the pane to its shown tab listed and painted, and how many tabs built a
//   browser (must be one). Target: at most 1.2 times the single tab.
// - a burst of 1,000 changes in a folder no tab shows: how many tabs started a check or built a
//   browser (must be none).
// - the heap a closed-tab token keeps: 10,000 closes with tokens against 10,000 tab moves without
//   (same run). Target: at most 1 KB a token.
// Prints figures and ratios; no pass or fail.
//
// Usage: bench_tabs [folder for the test folders, default /tmp/obtabs] [rounds, default 7]

#include "BenchStats.h"
#include "Browser.h"
#include "TemporaryHome.h"
#include "ZKBrowserUndoManager.h"
#include "ZKCombiView.h"
#include "ZKFileSystemNotificationMgr.h"
#include "ZKTabbedBrowserView.h"
#include "ZKTabbedBrowserViewMgr.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>

namespace {

constexpr int kTabs = 200;
constexpr int kFilesPerFolder = 200;

class Pane : public QWidget, public ZKUndoManagerProvider {
public:
    explicit Pane(const ZKBrowserOptionsModelPtr &options)
    {
        auto *layout = new QVBoxLayout(this);
        area = new QStackedWidget;
        layout->addWidget(area);
        undo = new ZKBrowserUndoManager(this);
        resize(900, 600);
        manager = std::make_unique<ZKTabbedBrowserViewMgr>(&bar, options, 1, area);
    }
    ~Pane() override { manager.reset(); }
    ZKUndoManager *undoManager() const override { return undo; }
    int builtTabs() const
    {
        int n = 0;
        for (qsizetype i = 0; i < manager->numberOfTabs(); ++i)
            n += manager->tabAtIndex(i)->viewsHaveBeenBuilt() ? 1 : 0;
        return n;
    }
    int checkingTabs() const
    {
        int n = 0;
        for (qsizetype i = 0; i < manager->numberOfTabs(); ++i)
            n += manager->tabAtIndex(i)->isCheckingFolder() ? 1 : 0;
        return n;
    }
    ZKTabBarDelegateMgr bar;
    QStackedWidget *area = nullptr;
    ZKBrowserUndoManager *undo = nullptr;
    std::unique_ptr<ZKTabbedBrowserViewMgr> manager;
};

ZKBrowserOptionsModelPtr optionsFor(const QByteArray &root, int tabs)
{
    QList<ZKBrowserTabModelPtr> models;
    for (int i = 0; i < tabs; ++i) {
        ZKBrowserTabModelPtr m = ZKBrowserTabModel::create();
        m->setPath(QString::fromLocal8Bit(root + "/tab" + QByteArray::number(i)));
        models << m;
    }
    ZKBrowserOptionsModelPtr options = ZKBrowserOptionsModel::create();
    options->setTabModels(models);
    return options;
}

// Making the pane until its shown tab is listed and painted; *built gets the built tabs.
double restoreMs(const QByteArray &root, int tabs, int *built)
{
    QElapsedTimer t;
    t.start();
    Pane pane(optionsFor(root, tabs));
    pane.show();
    Browser *browser = pane.manager->currentBrowser();
    if (!QTest::qWaitFor([&] { return !browser->isBusy() && browser->numberOfVisibleItemsForDisplay(nullptr) > 0; }, 30000))
        std::printf("the shown tab was not listed in 30 s\n");
    pane.grab();
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *built = pane.builtTabs();
    return ms;
}

qint64 heapInUse()
{
    malloc_trim(0);
    return qint64(mallinfo2().uordblks);
}

// The heap kept after `n` closes (with tokens) or moves away (without).
qint64 closesKeep(const QByteArray &root, int n, bool tokens)
{
    Pane pane(optionsFor(root, 2));
    const ZKBrowserTabSpecPtr spec = pane.manager->tabAtIndex(1)->tabSpec();
    const qint64 before = heapInUse();
    for (int i = 0; i < n; ++i) {
        const quint64 id = pane.manager->addBrowser(spec);
        if (tokens) {
            pane.manager->removeBrowser(id);
        } else {
            auto item = ZKTabBarItem::itemWithIdentifier(id, nullptr);
            pane.manager->tabBar_removeMovedItem(item.get());
        }
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    QCoreApplication::processEvents();
    return heapInUse() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    pointHomeAndXdgFoldersAt(home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray root = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obtabs");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;

    ::mkdir(root.constData(), 0755);
    for (int i = 0; i < kTabs; ++i) {
        const QByteArray dir = root + "/tab" + QByteArray::number(i);
        ::mkdir(dir.constData(), 0755);
        for (int f = 0; f < kFilesPerFolder; ++f)
            touch(dir + "/file" + QByteArray::number(f) + ".txt");
    }
    ::mkdir((root + "/unrelated").constData(), 0755);

    std::vector<double> one, many;
    int builtOne = 0, builtMany = 0;
    restoreMs(root, 1, &builtOne);   // warm the caches
    for (int r = 0; r < rounds; ++r) {
        one.push_back(restoreMs(root, 1, &builtOne));
        many.push_back(restoreMs(root, kTabs, &builtMany));
    }
    std::printf("restore 1 tab:    median %8.2f ms  (built %d)\n", median(one), builtOne);
    std::printf("restore %d tabs: median %8.2f ms  (built %d)  ratio %.2f (target <= 1.2)\n", kTabs, median(many),
                builtMany, median(many) / median(one));

    {
        Pane pane(optionsFor(root, kTabs));
        pane.show();
        QStringList paths;
        for (int i = 0; i < 1000; ++i)
            paths << QString::fromLocal8Bit(root + "/unrelated/f" + QByteArray::number(i));
        QElapsedTimer t;
        t.start();
        ZKFileSystemNotificationMgr::sharedInstance().noteChangedPaths(paths);
        QTest::qWait(int(ZKFileSystemNotificationMgr::kBurstInterval * 1000) + 200);
        std::printf("burst of 1000 unrelated changes: %d tabs checking, %d tabs built (targets 0 and 1)\n",
                    pane.checkingTabs(), pane.builtTabs());
    }

    constexpr int kCloses = 10000;
    const qint64 with = closesKeep(root, kCloses, true);
    const qint64 without = closesKeep(root, kCloses, false);
    std::printf("closed-tab tokens: %lld bytes kept by %d closes, %lld by %d moves: %.0f bytes a token (target <= 1024)\n",
                (long long)with, kCloses, (long long)without, kCloses, double(with - without) / kCloses);
    return 0;
}
