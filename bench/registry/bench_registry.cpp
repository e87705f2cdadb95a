// The browser-state registry while a browser of 100,000 items changes its selection, in one run:
// - select all: the registry's share of the main thread, beside the list view's own handling of the
//   select-all; target at most 0.25×. The share is the main thread's busy time from the select-all
//   until everything has settled (the view's handling, its reading of the selection for the
//   registry, the registry's event) less the same with no registry installed, in the same round;
//   the busy time after the view's handling until the event is printed too;
// - the selection's watches (target one inotify watch: every item is in one folder) and the
//   number of selection events (target one, after the 0.1 s delay);
// - a selection of the same size that differs in one item: from the change to the event, less the
//   view's own handling or the 0.1 s delay counted from the browser's first report, whichever ends
//   later (what is left: the comparison off the main thread and its hand-over), beside a bare loop
//   comparing the two descriptor arrays; target at most 2×. The waits sleep until the next event,
//   so that a result posted back is taken up at once.
// Prints figures and ratios; no pass or fail.
//
// Usage: bench_registry [folder for the test folder, default /tmp/obr] [rounds, default 5]

#include "BenchStats.h"
#include "ListingBench.h"
#include "Browser.h"
#include "ZKCombiView.h"
#include "TemporaryHome.h"
#include "ZKBrowserStateRegistry.h"
#include "ZKFileBrowserDocument.h"
#include "ZKNotificationCenter.h"
#include "ZKUserWindow.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <sys/stat.h>
#include <ctime>

namespace {

constexpr int kFiles = 100000;


// The main thread's busy time: the CPU time it spends (sleeping and waiting for events count
// nothing, whatever the event loop does meanwhile).
struct BusyMeter {
    qint64 startNs = 0;
    void start() { startNs = threadCpuNs(); }
    double stopMs() const { return (threadCpuNs() - startNs) / 1e6; }
};

// Hands the browsers' reports on to the registry and notes when the first selection report came
// (the registry's delay runs from there).
struct ReportClock : ZKBrowserStateMgr {
    ZKBrowserStateMgr *registry = nullptr;
    const QElapsedTimer *clock = nullptr;
    qint64 selectionReportNs = -1;
    void contentDidChange(QWidget *window, quint16 browserID) override { registry->contentDidChange(window, browserID); }
    void selectionDidChange(QWidget *window, quint16 browserID) override
    {
        // The first report starts the delay; later ones within it change nothing.
        if (clock && clock->isValid() && selectionReportNs < 0)
            selectionReportNs = clock->nsecsElapsed();
        registry->selectionDidChange(window, browserID);
    }
    void displayedItemsDidChange(QWidget *window, quint16 browserID) override { registry->displayedItemsDidChange(window, browserID); }
    void sortOrderDidChange(QWidget *window, quint16 browserID) override { registry->sortOrderDidChange(window, browserID); }
};

// Runs the event loop until `done` answers true, sleeping until the next event rather than in
// fixed slices, so that a result posted back to this thread is taken up at once.
template <class Done>
void waitUntil(Done done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QTimer wake;   // a wake-up now and then, for conditions no event announces
    wake.start(20);
    QEventLoop loop;
    while (!done() && !deadline.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obr");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::mkdir(base.constData(), 0755);
    const QByteArray dir = base + "/big";
    makeFilesOnce(dir, kFiles, [](int i) { return QByteArray("file" + QByteArray::number(i) + ".txt"); });

    ZKBrowserStateRegistry &registry = ZKBrowserStateRegistry::sharedRegistry();
    ZKFileBrowserDocument *doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    QWidget *window = doc->browserWindow();
    doc->showFolder(ZKFileDesc::descNoResolve(QString::fromLocal8Bit(dir)));
    Browser *b = doc->browser();
    (void)QTest::qWaitFor([&] { return b->serverRequest() && !b->isBusy() && b->visibleItems().size() >= kFiles; }, 120000);
    ZKFileDescList all;
    for (const ZKFileServerItemPtr &item : b->visibleItems())
        all << item->desc();
    const ZKFileDescList one{all.first()};
    const ZKFileDescList firstPart = all.mid(0, all.size() - 1), lastPart = all.mid(1);
    std::printf("%lld items listed\n", qint64(all.size()));
    (void)registry.selection(window, 0);   // the window's record
    (void)QTest::qWaitFor([&] { return !registry.hasPendingUpdates(); }, 10000);

    int selectionEvents = 0;
    QElapsedTimer sinceChange;
    ReportClock reports;
    reports.registry = &registry;
    reports.clock = &sinceChange;
    qint64 eventAtNs = -1;
    const ZKObservation observation = ZKNotificationCenter::defaultCenter().addObserver(
        kZKBrowserStateChangedNotification, window, [&](const ZKNotification &n) {
            if (n.userInfo.value(QStringLiteral("event")).toLongLong() == ZKBrowserStateEventSelectionChanged) {
                ++selectionEvents;
                eventAtNs = sinceChange.nsecsElapsed();
            }
        });
    const auto select = [&](const ZKFileDescList &descs) {
        b->selectDescs(descs, false, false);
        (void)QTest::qWaitFor([&] { return b->numItemsSelected() == descs.size(); }, 60000);
    };
    const auto settle = [&] { waitUntil([&] { return !registry.hasPendingUpdates(); }, 60000); };

    BusyMeter meter;
    // Long enough for the 0.1 s delay and the comparison of 100,000 items: busy time only is
    // counted, so both runs wait alike.
    constexpr int kSettleMs = 600;
    std::vector<double> viewMs, registryMs, withMs, withoutMs, shareMs, events, watches, changeMs, bareMs;
    for (int r = 0; r < rounds; ++r) {
        // Without the registry: what the select-all costs the main thread by itself.
        ZKBrowserStateMgr::install(nullptr);
        select(one);
        QTest::qWait(kSettleMs);
        QElapsedTimer alone;
        alone.start();
        meter.start();
        select(all);
        QTest::qWait(std::max<int>(0, kSettleMs - int(alone.elapsed())));
        withoutMs.push_back(meter.stopMs());
        ZKBrowserStateMgr::install(&reports);

        select(one);
        settle();
        QTest::qWait(kSettleMs);
        selectionEvents = 0;
        QElapsedTimer t;
        t.start();
        meter.start();
        select(all);
        viewMs.push_back(t.nsecsElapsed() / 1e6);
        const double viewBusyMs = meter.stopMs();
        meter.start();
        settle();
        registryMs.push_back(meter.stopMs());
        meter.start();
        QTest::qWait(std::max<int>(0, kSettleMs - int(t.elapsed())));
        withMs.push_back(viewBusyMs + registryMs.back() + meter.stopMs());
        shareMs.push_back(withMs.back() - withoutMs.back());
        events.push_back(selectionEvents);
        watches.push_back(registry.selectionWatchCount(window, 0));

        // Same size, one item different: the comparison runs off the main thread.
        select(firstPart);
        settle();
        eventAtNs = -1;
        reports.selectionReportNs = -1;
        sinceChange.start();
        select(lastPart);
        const double selectedMs = sinceChange.nsecsElapsed() / 1e6;
        settle();
        // The delay runs from the browser's first report, which comes at the end of the view's own
        // handling of the change.
        if (eventAtNs >= 0 && reports.selectionReportNs >= 0)
            changeMs.push_back(eventAtNs / 1e6
                               - std::max(selectedMs, reports.selectionReportNs / 1e6 + ZKBrowserStateRegistry::kUpdateDelay * 1000));
        QElapsedTimer bare;
        bare.start();
        qsizetype equalPairs = 0;   // every pair compared, as a comparison of two changed lists does
        for (qsizetype i = 0; i < firstPart.size(); ++i)
            equalPairs += firstPart.at(i)->isEqualToDesc(lastPart.at(i)) ? 1 : 0;
        bareMs.push_back(bare.nsecsElapsed() / 1e6);
        if (equalPairs == firstPart.size())
            std::printf("the two lists compared equal (wrong)\n");
    }
    std::printf("select all: the list view %.2f ms; main thread busy until settled %.2f ms with the registry, %.2f ms without\n",
                median(viewMs), median(withMs), median(withoutMs));
    std::printf("select all: the registry's share %.2f ms, ratio %.3f (target <= 0.25); after the view until the event %.2f ms, ratio %.3f\n",
                median(shareMs), median(shareMs) / std::max(median(viewMs), 1e-6), median(registryMs),
                median(registryMs) / std::max(median(viewMs), 1e-6));
    std::printf("select all: %.0f selection event(s) (target 1), %.0f watch(es) for the selection (target 1)\n", median(events),
                median(watches));
    if (!changeMs.empty())
        std::printf("same size, one item different: change to event less the delay %.2f ms, bare comparison loop %.2f ms, ratio %.2f (target <= 2)\n",
                    median(changeMs), median(bareMs), median(changeMs) / std::max(median(bareMs), 1e-6));
    else
        std::printf("same size, one item different: no selection event came (wrong)\n");
    doc->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
