// Counting the items of a trash of 100,000 items (the trash can's badge), against
// `find info -name '*.trashinfo' | wc -l` on the same folder in the same run; the target is at
// most 1.5 times find's time. Then the trash manager counts it again and again while the main
// thread's longest slice (the longest gap between two ticks of a 1 ms timer) is measured; the
// target is 16 ms at most.
//
//   bench_trash [folder]   the trash is made once under folder (default /tmp/ombrix-bench-trash)

#include "BenchStats.h"
#include "QOTrash.h"
#include "QOTrashManager.h"
#include "ZKNotificationCenter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kItems = 100000;
constexpr int kRuns = 9;
constexpr double kTargetRatio = 1.5;
constexpr double kTargetSliceMs = 16.0;

double findMs(const QByteArray &info, qsizetype *count)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    // The folder is an argument of the shell, never part of its command.
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("find \"$1\" -name '*.trashinfo' | wc -l"),
                                        QStringLiteral("sh"), QFile::decodeName(info)});
    p.waitForFinished(-1);
    const double ms = t.nsecsElapsed() / 1e6;
    *count = p.readAllStandardOutput().trimmed().toLongLong();
    return ms;
}
} // namespace

int main(int argc, char **argv)
{
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/ombrix-bench-trash");
    // The trash is the home trash of this process: $XDG_DATA_HOME/Trash.
    ::mkdir(base.constData(), 0700);
    qputenv("XDG_DATA_HOME", base);
    const QByteArray trash = base + "/Trash";
    ::mkdir(trash.constData(), 0700);
    ::mkdir((trash + "/files").constData(), 0700);
    makeFilesOnce(trash + "/info", kItems, [](int i) { return QByteArray("item ") + QByteArray::number(i) + ".trashinfo"; });
    QCoreApplication app(argc, argv);

    std::vector<double> ours, theirs;
    qsizetype counted = 0, found = 0;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        counted = QOTrash::countItems({trash});
        ours.push_back(t.nsecsElapsed() / 1e6);
        theirs.push_back(findMs(trash + "/info", &found));
    }
    const double ratio = median(ours) / median(theirs);
    std::printf("%-34s %10s %10s %8s\n", "counting 100,000 items", "median ms", "worst ms", "items");
    std::printf("%-34s %10.1f %10.1f %8lld\n", "QOTrash::countItems", median(ours), percentile(ours, 1.0), qlonglong(counted));
    std::printf("%-34s %10.1f %10.1f %8lld\n", "find info -name '*.trashinfo' | wc -l", median(theirs), percentile(theirs, 1.0),
                qlonglong(found));
    std::printf("ratio %.2f (target ≤ %.1f)%s\n", ratio, kTargetRatio, ratio <= kTargetRatio ? "" : "  OVER TARGET");
    if (counted != found || counted != kItems)
        std::printf("COUNTS DIFFER\n");

    // The main thread while the manager counts.
    QOTrashManager &manager = QOTrashManager::sharedManager();
    manager.setMountPointsForTesting({});
    int looks = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(kQOTrashStatusChanged, nullptr,
                                                                        [&](const ZKNotification &) { ++looks; });
    QElapsedTimer sinceTick;
    double longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    sinceTick.start();
    tick.start(1);
    QEventLoop loop;
    // The same ticks with nothing to do first: what the machine itself takes from the thread.
    const QDeadlineTimer idle(2000);
    while (!idle.hasExpired())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    const double idleLongest = longest;
    longest = 0;
    QDeadlineTimer deadline(20000);
    for (int i = 0; i < kRuns && !deadline.hasExpired(); ++i) {
        manager.refreshTrashStatus();
        const QDeadlineTimer each(2000);
        while (!each.hasExpired())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    std::printf("main thread's longest slice with nothing to do: %.1f ms\n", idleLongest);
    std::printf("main thread's longest slice while counting %d times: %.1f ms (target ≤ %.0f)%s; count %lld, %d changes\n", kRuns,
                longest, kTargetSliceMs, longest <= kTargetSliceMs ? "" : "  OVER TARGET", qlonglong(manager.trashItemCount()), looks);
    return 0;
}
