// bench_bars [folder]: the bars' costs on the main thread, with ratios against `ls -f` in the same run.
// The walk through 1,000 folder changes runs in a window without bars and then in one with them,
// so that the bars' share of the main thread's longest turn shows apart from the listing's.

#include "BenchStats.h"
#include "ZKBrowserPathBar.h"
#include "ZKBrowserRevealer.h"
#include "ZKBrowserStatusBar.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKFileServerRequest.h"
#include "ZKPaneBars.h"
#include "ZKPathBarDelegate.h"
#include "QOBarSlot.h"
#include "QOBrowserContainerViewController.h"
#include "QOBrowserWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <ctime>

namespace {

double lsF(const QString &dir)
{
    QElapsedTimer t;
    t.start();
    QProcess ls;
    ls.start(QStringLiteral("ls"), {QStringLiteral("-f"), dir});
    ls.waitForFinished(-1);
    ls.readAllStandardOutput();
    return t.nsecsElapsed() / 1e6;
}

qint64 monotonicNs()
{
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The longest gap between two turns of the event loop while `work` runs (ms). With
// OMBRIX_BENCH_STALLS=FILE, every gap over 10 ms is appended to FILE as "start end" in
// CLOCK_MONOTONIC nanoseconds, to pick a profiler's samples of the long turns out
// (`perf record -k CLOCK_MONOTONIC`).
struct StallMeter {
    qint64 last = monotonicNs();
    double worst = 0;
    std::vector<double> gaps;   // the turns of 1 ms or more (most take microseconds)
    int over16 = 0;
    QTimer timer;
    FILE *log = nullptr;
    explicit StallMeter(const char *label)
    {
        if (const QByteArray path = qgetenv("OMBRIX_BENCH_STALLS"); !path.isEmpty())
            if ((log = std::fopen(path.constData(), "a")))
                std::fprintf(log, "# %s\n", label);
        gaps.reserve(1 << 16);
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = monotonicNs();
            const double gap = (now - last) / 1e6;
            if (gap >= 1) {
                gaps.push_back(gap);
                over16 += gap > 16;
            }
            worst = std::max(worst, gap);
            if (log && gap > 10)
                std::fprintf(log, "%lld %lld\n", (long long)last, (long long)now);
            last = now;
        });
        timer.start();
    }
    ~StallMeter()
    {
        if (log)
            std::fclose(log);
    }
};

// Turns the event loop until `done` holds (at most `ms`). Unlike QTest::qWaitFor, which sleeps
// 10 ms between its turns, it never sleeps: a sleep between two turns would count as a busy main
// thread.
template <typename F>
bool spinUntil(F done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    QTemporaryDir tmp;
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : tmp.path();

    // ---- 1,000 folder changes in one pane ------------------------------------------------------
    const QString tree = root + QStringLiteral("/walk");
    QStringList folders;
    for (int i = 0; i < 20; ++i) {
        const QString deep = tree + QStringLiteral("/d%1/e/f/g").arg(i);
        QDir().mkpath(deep);
        folders << deep << tree + QStringLiteral("/d%1/e").arg(i) << tree + QStringLiteral("/d%1").arg(i);
    }
    ZKRevealer::setSharedInstance(std::make_shared<ZKBrowserRevealer>());
    ZKFileBrowserDocument::installTabHandlers();

    // The same walk in a window without bars first: the listing's and the views' share alone.
    // The bars' share is what the walk with them costs more.
    struct Walk {
        double worst = 0, p99 = 0;
        int over16 = 0;
        int upSteps = 0, upRebuilds = 0;
    };
    const auto walk = [&](bool withBars) {
        if (withBars)
            ZKPaneBars::install();
        ZKFileBrowserDocument *doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
        auto *bar = withBars ? qobject_cast<ZKBrowserPathBar *>(doc->container()->activeBrowserViewController()->pathBarSlot()->bar())
                             : nullptr;
        QTest::qWait(500);
        Walk w;
        StallMeter meter(withBars ? "with bars" : "without bars");
        for (int i = 0; i < 1000; ++i) {
            const QString folder = folders[i % folders.size()];
            const int before = bar ? bar->pathBarDelegate()->rebuildCount() : 0;
            doc->showFolder(ZKFileDesc::descNoResolve(folder));
            spinUntil([&] {
                if (!bar) {
                    const ZKFileServerRequestPtr r = doc->browser()->serverRequest();
                    return r && r->directory() && r->directory()->path() == folder && !doc->browser()->isBusy();
                }
                ZKPathBarItem *s = bar->selectedItem();
                return s && s->desc()->path() == folder && !bar->pathBarDelegate()->isBuilding();
            }, 5000);
            if (bar && i % 3 != 0) {   // e and d: up from the folder shown before
                ++w.upSteps;
                w.upRebuilds += bar->pathBarDelegate()->rebuildCount() - before;
            }
        }
        meter.timer.stop();
        w.worst = meter.worst;
        w.p99 = meter.gaps.empty() ? 0 : percentile(meter.gaps, 0.99);
        w.over16 = meter.over16;
        doc->browserWindow()->closeWithoutAsking();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return w;
    };
    (void)walk(false);   // warms the disk caches for both
    const Walk bare = walk(false);
    const Walk barred = walk(true);
    std::printf("folder changes: 1000 each; main thread busy at once (target ≤ 16 ms):\n");
    std::printf("  without bars: longest %.2f ms, turns over 16 ms: %d, p99 of the turns of 1 ms or more %.2f ms\n",
                bare.worst, bare.over16, bare.p99);
    std::printf("  with bars:    longest %.2f ms, turns over 16 ms: %d, p99 of the turns of 1 ms or more %.2f ms "
                "(bars' share of the longest: %.2f ms)\n",
                barred.worst, barred.over16, barred.p99, std::max(0.0, barred.worst - bare.worst));
    std::printf("steps up to a shown folder: %d, rebuilds they cost: %d (target 0)\n", barred.upSteps, barred.upRebuilds);

    // ---- completion in a folder of 10,000 subfolders ------------------------------------------
    const QString big = root + QStringLiteral("/big");
    if (!QFileInfo::exists(big + QStringLiteral("/.complete"))) {
        QDir().mkpath(big);
        for (int i = 0; i < 10000; ++i)
            ::mkdir((big + QStringLiteral("/sub%1").arg(i)).toUtf8().constData(), 0755);
        touch((big + QStringLiteral("/.complete")).toUtf8());
    }
    std::vector<double> ls, first, later;
    for (int run = 0; run < 7; ++run) {
        ls.push_back(lsF(big));
        ZKPathBarDelegate delegate(1);
        QElapsedTimer t;
        t.start();
        bool got = false;
        delegate.pathBar_completedPathsForPath(big + QStringLiteral("/"), [&](const QStringList &) { got = true; });
        while (!got)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        first.push_back(t.nsecsElapsed() / 1e6);
        for (const char *typed : {"s", "su", "sub", "sub1", "sub12", "sub123"}) {
            t.restart();
            bool answered = false;
            delegate.pathBar_completedPathsForPath(big + QStringLiteral("/") + QString::fromLatin1(typed),
                                                   [&](const QStringList &) { answered = true; });
            later.push_back(t.nsecsElapsed() / 1e6);
            if (!answered)
                std::printf("a later keystroke was not answered at once\n");
        }
    }
    const double l = median(ls), f = median(first), k = median(later);
    std::printf("ls -f of 10,000 subfolders: %.2f ms\n", l);
    std::printf("completion, first answer: %.2f ms (%.2f× ls -f; target ≤ 3×)\n", f, f / l);
    std::printf("completion, later keystrokes: %.3f ms (%.3f× ls -f; target ≤ 0.05×)\n", k, k / l);
    ZKPaneBars::uninstall();
    return 0;
}
