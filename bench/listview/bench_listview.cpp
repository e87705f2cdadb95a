// The list view over real folders on the offscreen platform (or, with --x11, on the X server of
// $DISPLAY, e.g. an Xvfb; pin the run with taskset), each round with a fresh browser:
//   - opening a folder of 100,000 files: the listing engine alone (request to the did-update of
//     the complete list, and to its first delivery), then a request into the combined browser
//     until the first rows are painted (target 100 ms) and until the complete list is painted
//     (target: the engine's time plus 100 ms), and the main thread's longest turn meanwhile;
//   - heap bytes per row while the 100,000 rows are shown, beside the engine's own share;
//   - restoring a selection of 10,000 rows in the 100,000 (target 50 ms), and a file added to and
//     removed from the shown 100,000-item folder with that selection;
//   - page repaints while scrolling (median and p95), with those rows selected and with none;
//   - expanding a sub-folder of 10,000 items in place, from the expand call until its rows are
//     painted (target 150 ms);
//   - a file added to and removed from a shown folder of 10,000: the main thread's longest turn
//     and the time from the turn that rebuilt the rows until they were painted (target 100 ms);
//   - 1,000 files arriving in the shown 100,000-item folder and going again: the main thread's
//     longest turn (target 16 ms, as for every step above) and the time until they are painted.
// Every figure is the median and the worst of the rounds. Prints figures; no pass or fail.
//
// With --open, only the opening, step by step (the listing's first snapshot, the first rows in the
// model, painted), against the first batch held by the clock alone in the same run (the anchor: what a
// read not seen to be long still gets; only the program's own opening is held to the targets).
//
// Usage: bench_listview [--x11] [--open] [--busy N] [folder for the test folders, default /tmp/oblv] [rounds, default 5]
// --busy N runs everything beside N CPU-bound processes on the same CPUs (a busy machine).
// The vCPUs here differ and other work shares them: pin the run (taskset -c 1-4) and compare
// figures of one run, or of runs made one after the other.

#include "BenchStats.h"
#include "BusyLoad.h"
#include "ListingBench.h"
#include "ListView.h"
#include "ListViewController.h"
#include "PageScroll.h"
#include "TemporaryHome.h"
#include "TestBrowserController.h"
#include "ZKCPUs.h"
#include "ZKCombiView.h"
#include "ZKFileServer.h"
#include "ZKFolderListing.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLocale>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstring>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kBigFiles = 100000;
constexpr int kSubFiles = 10000;
constexpr int kSelected = 10000;
constexpr int kRestoreRepeats = 3;
constexpr int kScrollPagesPerStretch = 100;

// The targets.
constexpr double kOpenOverEngineMs = 100;
constexpr double kBytesPerRow = 1024;
constexpr double kExpandMs = 150;
constexpr double kRebuildMs = 100;
constexpr double kRestoreMs = 50;
constexpr double kPageMs = 8;
constexpr double kFirstRowsMs = 100;
constexpr double kTurnMs = 16;
constexpr int kArriving = 1000;

// The big folder holds kBigFiles files and the folder "sub" with kSubFiles; made once, reused.
void makeFolders(const QByteArray &base)
{
    struct stat st;
    const QByteArray marker = base + "/.complete";
    if (::stat(marker.constData(), &st) == 0)
        return;
    std::printf("making %d + %d files in %s …\n", kBigFiles, kSubFiles, base.constData());
    ::mkdir(base.constData(), 0755);
    ::mkdir((base + "/big").constData(), 0755);
    ::mkdir((base + "/big/sub").constData(), 0755);
    for (int i = 0; i < kBigFiles; ++i)
        touch(base + "/big/file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".png"));
    for (int i = 0; i < kSubFiles; ++i)
        touch(base + "/big/sub/item-" + QByteArray::number(i) + (i % 2 ? ".txt" : ".jpg"));
    touch(marker);
}

// Whether the first rows hold drawn text or icons, not only the background.
bool looksPainted(ListView *view)
{
    const QImage image = view->viewport()->grab().toImage();
    if (image.isNull())
        return false;
    const QRgb base = image.pixel(image.width() - 1, image.height() - 1);
    int inked = 0;
    for (int y = 0; y < std::min(image.height(), 10 * view->rowHeight()); ++y)
        for (int x = 0; x < std::min(image.width(), 300); ++x)
            inked += image.pixel(x, y) != base;
    return inked > 200;
}

// ---- One round --------------------------------------------------------------------------------------

struct Figures {
    std::vector<double> engine, engineFirst, firstRows, open, over, openTurn, bytesAll, bytesView, restore, bigTurn,
        bigRebuild, expand, expandTurn, subTurn, subRebuild, pages, pagesSelected, engineSub, arriveTurn, arrivePainted;
    int failures = 0;
};

struct Refresh { double turnMs = -1; double rebuildMs = -1; };

// Runs `change` and waits until the list shows `rows` rows painted.
Refresh measureRefresh(ListView *view, PaintWatch &watch, const std::function<void()> &change, qint64 rows)
{
    QElapsedTimer clock;
    clock.start();
    Ticker ticker(clock, [view] { return view->numberOfRows(); });
    // The files are made (or removed) before the ticks start: the bench's own system calls, a
    // thousand of them taking tens of milliseconds, are not a turn of the view's.
    change();
    ticker.start();
    const qint64 end = watch.wait(clock, [&] { return view->numberOfRows() == rows; }, 30000);
    ticker.stop();
    if (end < 0 || ticker.changeTurnStart() < 0)
        return {};
    return {ticker.maxTurnMs(), double(end - ticker.changeTurnStart()) / 1e6};
}

qint64 rowNamed(ListViewController *vc, const QString &name)
{
    const qint64 n = vc->listView()->numberOfRows();
    for (qint64 r = 0; r < n; ++r)
        if (const auto item = vc->itemAtRow(r); item && item->desc() && item->desc()->name() == name)
            return r;
    return -1;
}

// A combined browser's window shown at 1000×800, its list view's paints counted, settled.
struct ShownListBrowser {
    ZKCombiView combi{1};
    QWidget *window = combi.containingView();
    ListViewController *vc = nullptr;
    ListView *view = nullptr;
    std::unique_ptr<PaintWatch> watch;
    ShownListBrowser()
    {
        window->resize(1000, 800);
        window->show();
        if (!QTest::qWaitForWindowExposed(window))
            std::printf("  the window was not exposed\n");
        vc = combi.listBrowser()->listViewController();
        view = vc->listView();
        watch = std::make_unique<PaintWatch>(view->viewport());
        settle(50);
    }
};

void runRound(const QString &big, Figures &f, bool verbose)
{
    const QString sub = big + QStringLiteral("/sub");
    const EngineRun engine = runEngine(big);
    f.engine.push_back(engine.ms);
    f.engineFirst.push_back(engine.firstMs);
    const EngineRun engineSub = runEngine(sub);
    f.engineSub.push_back(engineSub.ms);
    const qint64 count = engine.count;

    malloc_trim(0);
    const size_t before = heapBytes();
    {
        ShownListBrowser shown;
        ZKCombiView &combi = shown.combi;
        QWidget *window = shown.window;
        ListViewController *vc = shown.vc;
        ListView *view = shown.view;
        PaintWatch &watch = *shown.watch;

        // Opening: the first rows painted, then the complete list.
        QElapsedTimer clock;
        clock.start();
        Ticker openTicker(clock, [view] { return view->numberOfRows(); });
        openTicker.start();
        combi.setServerRequest(requestFor(big), nullptr);
        const qint64 first = watch.wait(clock, [&] { return view->numberOfRows() > 0; }, 120000);
        const qint64 painted = view->numberOfRows() >= count && first >= 0
            ? first : watch.wait(clock, [&] { return view->numberOfRows() >= count; }, 120000);
        openTicker.stop();
        f.firstRows.push_back(double(first) / 1e6);
        f.openTurn.push_back(openTicker.maxTurnMs());
        if (painted < 0 || !looksPainted(view)) {
            std::printf("  the list of %lld rows was not painted (%lld rows)\n", qlonglong(count),
                        qlonglong(view->numberOfRows()));
            ++f.failures;
            return;
        }
        const double openMs = double(painted) / 1e6;
        f.open.push_back(openMs);
        f.over.push_back(openMs - engine.ms);

        // Memory while shown.
        settle(300);
        const double all = double(heapBytes() - before) / double(count);
        f.bytesAll.push_back(all);
        f.bytesView.push_back(all - engine.bytesPerItem);

        // Selection restore: every tenth row.
        QList<qsizetype> every;
        for (int i = 0; i < kSelected; ++i)
            every << qsizetype(i) * (count / kSelected);
        vc->selectVisibleIndexes(every, false);
        const QVariant saved = vc->saveSelectionState();
        for (int k = 0; k < kRestoreRepeats; ++k) {
            vc->deselectAll();
            QElapsedTimer t;
            t.start();
            vc->restoreSelectionState(saved);
            f.restore.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        if (vc->numItemsSelected() != kSelected) {
            std::printf("  restored %lld of %d selected rows\n", qlonglong(vc->numItemsSelected()), kSelected);
            ++f.failures;
        }

        // A file added to the shown folder and removed again, with the selection.
        const QByteArray extra = QFile::encodeName(big + QStringLiteral("/zz-extra.txt"));
        for (bool add : {true, false}) {
            const Refresh r = measureRefresh(
                view, watch, [&] { add ? touch(extra) : void(::unlink(extra.constData())); }, add ? count + 1 : count);
            if (r.turnMs < 0) {
                std::printf("  the refresh of the 100,000-item folder did not show\n");
                ++f.failures;
                continue;
            }
            f.bigTurn.push_back(r.turnMs);
            f.bigRebuild.push_back(r.rebuildMs);
        }
        if (vc->numItemsSelected() != kSelected) {
            std::printf("  %lld of %d rows still selected after the refresh\n", qlonglong(vc->numItemsSelected()), kSelected);
            ++f.failures;
        }

        // A thousand files arriving in the shown folder, and going again.
        QList<QByteArray> arriving;
        for (int i = 0; i < kArriving; ++i)
            arriving << QFile::encodeName(big + QStringLiteral("/arrived-%1.dat").arg(i));
        for (bool add : {true, false}) {
            const Refresh r = measureRefresh(
                view, watch,
                [&] {
                    for (const QByteArray &p : std::as_const(arriving))
                        add ? touch(p) : void(::unlink(p.constData()));
                },
                add ? count + kArriving : count);
            if (r.turnMs < 0) {
                std::printf("  the %d files arriving did not show\n", kArriving);
                ++f.failures;
                continue;
            }
            f.arriveTurn.push_back(r.turnMs);
            f.arrivePainted.push_back(r.rebuildMs);
        }

        // Scrolling: stretches at the top, the middle and the end, with the 10,000 rows selected
        // and with none.
        const int pages = int(count * view->rowHeight() / std::max(1, view->viewport()->height()));
        for (std::vector<double> *into : {&f.pagesSelected, &f.pages}) {
            for (int start : {1, pages / 2, std::max(1, pages - kScrollPagesPerStretch)}) {
                const auto t = scrollPages(view, start, kScrollPagesPerStretch);
                into->insert(into->end(), t.begin(), t.end());
            }
            vc->deselectAll();
        }

        // Expanding the sub-folder in place, its row at the top of the page.
        const qint64 row = rowNamed(vc, QStringLiteral("sub"));
        if (row < 0) {
            std::printf("  no row for the sub-folder\n");
            ++f.failures;
            return;
        }
        view->verticalScrollBar()->setValue(int(row * view->rowHeight()));
        QElapsedTimer scrollClock;
        scrollClock.start();
        view->viewport()->update();
        watch.wait(scrollClock, [] { return true; }, 5000);
        clock.restart();
        Ticker expandTicker(clock, [view] { return view->numberOfRows(); });
        expandTicker.start();
        vc->expandRow(row, false, false);
        const qint64 expanded = watch.wait(clock, [&] { return view->numberOfRows() == count + kSubFiles; }, 30000);
        expandTicker.stop();
        f.expandTurn.push_back(expandTicker.maxTurnMs());
        if (expanded < 0) {
            std::printf("  the expansion did not show (%lld rows)\n", qlonglong(view->numberOfRows()));
            ++f.failures;
        } else {
            f.expand.push_back(double(expanded) / 1e6);
        }

        // The sub-folder shown on its own; a file added and removed.
        clock.restart();
        combi.setServerRequest(requestFor(sub), nullptr);
        if (watch.wait(clock, [&] { return view->numberOfRows() == kSubFiles; }, 30000) < 0) {
            std::printf("  the sub-folder was not shown (%lld rows)\n", qlonglong(view->numberOfRows()));
            ++f.failures;
            return;
        }
        const QByteArray extraSub = QFile::encodeName(sub + QStringLiteral("/zz-extra.txt"));
        for (bool add : {true, false}) {
            const Refresh r = measureRefresh(
                view, watch, [&] { add ? touch(extraSub) : void(::unlink(extraSub.constData())); },
                add ? kSubFiles + 1 : kSubFiles);
            if (r.turnMs < 0) {
                std::printf("  the refresh of the 10,000-item folder did not show\n");
                ++f.failures;
                continue;
            }
            f.subTurn.push_back(r.turnMs);
            f.subRebuild.push_back(r.rebuildMs);
        }
        if (verbose)
            std::printf("  round: engine %.0f ms, open %.0f ms, expand %.0f ms, %.0f B a row\n", engine.ms, openMs,
                        f.expand.empty() ? -1.0 : f.expand.back(), all);
        window->hide();
    }
    waitReleased(big);
    waitReleased(sub);
}

// ---- Where the time to the first rows goes ---------------------------------------------------------

// The steps from the request to the first rows painted, in ms: the listing hands its first
// snapshot to the main thread, the rows reach the list's model (arranging on a worker and the
// hand-over), the rows are painted.
struct OpenSteps {
    std::vector<double> listed, inModel, painted, complete, turn, turnCpu, turnWait, cpuTurn;
};

class FirstSnapshot : public ZKFolderListingObserver {
public:
    explicit FirstSnapshot(const QElapsedTimer &clock) : m_clock(clock) {}
    qint64 at = -1;
    void listingDidChange(ZKFolderListing *, const ZKFileServerItemList &) override
    {
        if (at < 0)
            at = m_clock.nsecsElapsed();
    }
    void listingItemsDidChange(ZKFolderListing *, const ZKFileServerItemList &) override {}
    void listingBusyDidChange(ZKFolderListing *) override {}

private:
    const QElapsedTimer &m_clock;
};

void openOnce(const QString &big, qint64 count, OpenSteps &steps)
{
    ShownListBrowser shown;
    ZKCombiView &combi = shown.combi;
    QWidget *window = shown.window;
    ListViewController *vc = shown.vc;
    ListView *view = shown.view;
    PaintWatch &watch = *shown.watch;
    QElapsedTimer clock;
    clock.start();
    qint64 inModel = -1;
    auto rowsArrived = [&] {
        if (inModel < 0 && view->numberOfRows() > 0)
            inModel = clock.nsecsElapsed();
    };
    QObject::connect(vc->outlineModel(), &QAbstractItemModel::modelReset, view, rowsArrived);
    QObject::connect(vc->outlineModel(), &QAbstractItemModel::rowsInserted, view, rowsArrived);
    FirstSnapshot snapshot(clock);
    Ticker ticker(clock, [view] { return view->numberOfRows(); });
    ticker.start();
    const ZKFileServerRequestPtr request = requestFor(big);
    // The listing is made here and shared with the browser, so its first snapshot is seen.
    const auto listing = ZKFolderListing::listingFor(request->directory());
    listing->addObserver(&snapshot);
    combi.setServerRequest(request, nullptr);
    const qint64 painted = watch.wait(clock, [&] { return view->numberOfRows() > 0; }, 120000);
    const qint64 complete = watch.wait(clock, [&] { return view->numberOfRows() >= count; }, 120000);
    ticker.stop();
    listing->removeObserver(&snapshot);
    if (painted < 0 || complete < 0 || snapshot.at < 0 || inModel < 0)
        return;
    steps.listed.push_back(double(snapshot.at) / 1e6);
    steps.inModel.push_back(double(inModel) / 1e6);
    steps.painted.push_back(double(painted) / 1e6);
    steps.complete.push_back(double(complete) / 1e6);
    steps.turn.push_back(ticker.maxTurnMs());
    steps.turnCpu.push_back(ticker.maxTurnCpuMs());
    steps.turnWait.push_back(ticker.maxTurnWaitMs());
    steps.cpuTurn.push_back(ticker.maxCpuTurnMs());
    window->hide();
}

// The program's own opening is held to the targets; the anchor (the first batch held by the clock
// alone) only shows what the early batch gains, and is printed without a verdict.
void printOpenSteps(const char *what, const OpenSteps &s, bool anchor)
{
    std::printf("%s\n", what);
    std::printf("  first snapshot on the main thread %6.1f / %6.1f ms\n", median(s.listed), worst(s.listed));
    std::printf("  first rows in the model           %6.1f / %6.1f ms\n", median(s.inModel), worst(s.inModel));
    if (anchor)
        std::printf("  first rows painted                %6.1f / %6.1f ms\n", median(s.painted), worst(s.painted));
    else
        std::printf("  first rows painted                %6.1f / %6.1f ms   target %.0f ms: %s\n", median(s.painted),
                    worst(s.painted), kFirstRowsMs, worst(s.painted) <= kFirstRowsMs ? "met" : "MISSED");
    std::printf("  complete list painted             %6.1f / %6.1f ms\n", median(s.complete), worst(s.complete));
    if (anchor)
        std::printf("  longest main-thread turn          %6.1f / %6.1f ms\n", median(s.turn), worst(s.turn));
    else
        std::printf("  longest main-thread turn          %6.1f / %6.1f ms   target %.0f ms: %s\n", median(s.turn),
                    worst(s.turn), kTurnMs, worst(s.turn) <= kTurnMs ? "met" : "MISSED");
    // Work or waiting: the main thread's CPU clock over the longest turn, and the most CPU any turn took.
    std::printf("    of it on the main thread's CPU  %6.1f / %6.1f ms\n", median(s.turnCpu), worst(s.turnCpu));
    std::printf("    of it waiting for a CPU         %6.1f / %6.1f ms\n", median(s.turnWait), worst(s.turnWait));
    std::printf("  most CPU in one turn              %6.1f / %6.1f ms\n", median(s.cpuTurn), worst(s.cpuTurn));
}

// Opens the big folder `rounds` times each way, alternating: as the program does, and with the
// first batch held by the clock alone (the listing's earlier rule, the anchor of this run).
int runOpenSteps(const QString &big, int rounds)
{
    const qint64 count = runEngine(big).count;
    OpenSteps now, clockOnly;
    for (int r = 0; r < rounds; ++r) {
        ZKFolderListing::setBatchTiming(std::numeric_limits<int>::max(), ZKFolderListing::kBatchIntervalMs,
                                        ZKFolderListing::kFirstBatchMs);
        openOnce(big, count, clockOnly);
        waitReleased(big);
        ZKFolderListing::setBatchTiming(ZKFolderListing::kFirstBatchMs, ZKFolderListing::kBatchIntervalMs);
        openOnce(big, count, now);
        waitReleased(big);
    }
    std::printf("\n%d rounds each, %lld items, %d CPUs; median / worst\n", rounds, qlonglong(count), ZKCPUs::usable());
    printOpenSteps("as the program opens it (first batch once the read is seen to be long):", now, false);
    printOpenSteps("anchor: first batch after the clock's wait alone (a read not seen to be long):", clockOnly, true);
    std::printf("first rows painted against the anchor: %.2fx in the median\n", median(now.painted) / median(clockOnly.painted));
    return now.painted.size() == size_t(rounds) && clockOnly.painted.size() == size_t(rounds) ? 0 : 1;
}

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

} // namespace

int main(int argc, char **argv)
{
    // A home of its own: the list's stored state (expansions, columns) never touches the user's.
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    BusyLoad busy(busyArgument(argc, argv));   // forks: before the application and its threads
    bool x11 = false;
    bool openSteps = false;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--x11") == 0)
            x11 = true;
        else if (std::strcmp(argv[i], "--open") == 0)
            openSteps = true;
        else
            args.push_back(argv[i]);
    }
    argc = int(args.size());
    argv = args.data();
    if (!x11)
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    else
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    QApplication::setOrganizationName(QStringLiteral("Ombrix"));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/oblv");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    makeFolders(base);
    const QString big = QString::fromLocal8Bit(base + "/big");
    runEngine(big);   // warm the caches
    if (openSteps)
        return runOpenSteps(big, rounds);

    Figures f;
    for (int r = 0; r < rounds; ++r)
        runRound(big, f, true);

    std::printf("\n%d rounds, %d + 1 items (the sub-folder holds %d); median / worst\n", rounds, kBigFiles, kSubFiles);
    std::printf("on %s, %d CPUs, %d busy loops on them\n", x11 ? "X11" : "offscreen", ZKCPUs::usable(), busy.count());
    std::printf("engine alone, 100,000 items     %7.1f / %7.1f ms (first delivery %.1f / %.1f ms)\n", median(f.engine),
                worst(f.engine), median(f.engineFirst), worst(f.engineFirst));
    std::printf("engine alone, 10,000 items      %7.1f / %7.1f ms\n", median(f.engineSub), worst(f.engineSub));
    std::printf("request to first rows painted   %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.firstRows),
                worst(f.firstRows), kFirstRowsMs, verdict(worst(f.firstRows) <= kFirstRowsMs));
    std::printf("request to complete list painted %6.1f / %7.1f ms\n", median(f.open), worst(f.open));
    std::printf("  over the engine's time        %7.1f / %7.1f ms   target +%.0f ms: %s\n", median(f.over), worst(f.over),
                kOpenOverEngineMs, verdict(worst(f.over) <= kOpenOverEngineMs));
    std::printf("  longest main-thread turn      %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.openTurn),
                worst(f.openTurn), kTurnMs, verdict(worst(f.openTurn) <= kTurnMs));
    std::printf("heap per row while shown        %7.0f / %7.0f B    target %.0f B: %s\n", median(f.bytesAll),
                worst(f.bytesAll), kBytesPerRow, verdict(worst(f.bytesAll) <= kBytesPerRow));
    std::printf("  of which not the engine's     %7.0f / %7.0f B\n", median(f.bytesView), worst(f.bytesView));
    std::printf("restore 10,000 selected rows    %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.restore),
                worst(f.restore), kRestoreMs, verdict(worst(f.restore) <= kRestoreMs));
    std::printf("100,000 folder, one file in/out, 10,000 selected: longest turn %.1f / %.1f ms (target %.0f ms: %s), "
                "changed to painted %.1f / %.1f ms\n",
                median(f.bigTurn), worst(f.bigTurn), kTurnMs, verdict(worst(f.bigTurn) <= kTurnMs), median(f.bigRebuild),
                worst(f.bigRebuild));
    std::printf("100,000 folder, %d files in/out: longest turn %.1f / %.1f ms (target %.0f ms: %s), "
                "changed to painted %.1f / %.1f ms\n",
                kArriving, median(f.arriveTurn), worst(f.arriveTurn), kTurnMs, verdict(worst(f.arriveTurn) <= kTurnMs),
                median(f.arrivePainted), worst(f.arrivePainted));
    std::printf("page repaint while scrolling    p50 %.2f ms, p95 %.2f ms, max %.2f ms (%zu pages)   target %.0f ms: %s\n",
                percentile(f.pages, 0.5), percentile(f.pages, 0.95), worst(f.pages), f.pages.size(), kPageMs,
                verdict(percentile(f.pages, 0.95) <= kPageMs));
    std::printf("  with 10,000 rows selected     p50 %.2f ms, p95 %.2f ms, max %.2f ms   target %.0f ms: %s\n",
                percentile(f.pagesSelected, 0.5), percentile(f.pagesSelected, 0.95), worst(f.pagesSelected), kPageMs,
                verdict(percentile(f.pagesSelected, 0.95) <= kPageMs));
    std::printf("expand 10,000 in place          %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.expand),
                worst(f.expand), kExpandMs, verdict(worst(f.expand) <= kExpandMs));
    std::printf("  longest main-thread turn      %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.expandTurn),
                worst(f.expandTurn), kTurnMs, verdict(worst(f.expandTurn) <= kTurnMs));
    std::printf("10,000 folder refreshed         longest turn %.1f / %.1f ms, rebuilt to painted %.1f / %.1f ms   "
                "target %.0f ms: %s\n",
                median(f.subTurn), worst(f.subTurn), median(f.subRebuild), worst(f.subRebuild), kRebuildMs,
                verdict(worst(f.subRebuild) <= kRebuildMs));
    if (f.failures)
        std::printf("%d step(s) did not complete\n", f.failures);
    return f.failures ? 1 : 0;
}
