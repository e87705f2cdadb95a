// The size browser's walk and columns.
//  - A whole tree counted (default /usr) against `du -s` of the same tree in the same run; the target
//    is at most 1.0 times du's time. Run it pinned (taskset -c 0-3) with a warm cache: the first
//    run of each warms it.
//  - Node memory per item of that walk (heap growth over the items counted); target ≤ 250 bytes.
//  - A folder of 100,000 children: sorting it for its column against std::sort of the same
//    (size, name) pairs (target ≤ 1.5 times), a column refresh when nothing changed (≤ 5 ms) and
//    the ring of that folder painted (≤ 16 ms).
//
//   bench_sizebrowser [tree] [scratch]   scratch defaults to /tmp/ombrix-bench-sizes

#include "BenchStats.h"
#include "ZKCPUs.h"
#include "ZKSizeBrowserColumns.h"
#include "ZKSizeBrowserModel.h"
#include "ZKSizeRingView.h"
#include "ZKSizeWalker.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <cstdio>
#include <malloc.h>

namespace {
constexpr int kRuns = 5;
constexpr int kWide = 100000;

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

double duMs(const QByteArray &tree, quint64 *kilobytes)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral("du"), {QStringLiteral("-s"), QStringLiteral("-x"), QFile::decodeName(tree)});
    p.waitForFinished(-1);
    const double elapsed = ms(t);
    *kilobytes = p.readAllStandardOutput().split('\t').value(0).toULongLong();
    return elapsed;
}

void verdict(const char *what, double value, double target, const char *unit)
{
    std::printf("%-44s %10.2f %s   target ≤ %.2f   %s\n", what, value, unit, target, value <= target ? "met" : "MISSED");
}
} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray tree = argc > 1 ? QByteArray(argv[1]) : QByteArray("/usr");
    const QByteArray scratch = argc > 2 ? QByteArray(argv[2]) : QByteArray("/tmp/ombrix-bench-sizes");
    const int threads = ZKCPUs::usable();

    // The whole tree, ours against du (each first run warms the cache and is not counted).
    std::vector<double> ours, theirs;
    quint64 bytes = 0, items = 0, duKB = 0;
    double perItem = 0;
    for (int i = 0; i <= kRuns; ++i) {
        const size_t heapBefore = mallinfo2().uordblks;
        QElapsedTimer t;
        t.start();
        {
            ZKSizeWalker w(tree);
            w.run(threads);
            const double elapsed = ms(t);
            bytes = w.root()->bytes();
            items = w.itemCount();
            perItem = double(mallinfo2().uordblks - heapBefore) / double(qMax<quint64>(1, items));
            if (i)
                ours.push_back(elapsed);
        }
        const double du = duMs(tree, &duKB);
        if (i)
            theirs.push_back(du);
    }
    std::printf("%s: %llu items, %llu bytes (du: %llu KB on disk), %d threads\n", tree.constData(),
                (unsigned long long)items, (unsigned long long)bytes, (unsigned long long)duKB, threads);
    std::printf("walk %.1f ms, du -s %.1f ms\n", median(ours), median(theirs));
    verdict("walk / du -s", median(ours) / median(theirs), 1.0, "x");
    verdict("node heap per item", perItem, 250, "bytes");

    // A folder of 100,000 children.
    const QByteArray wide = scratch + "/wide";
    ::mkdir(scratch.constData(), 0755);
    // Files of many sizes (sparse: nothing is written), made once.
    struct stat st;
    if (::stat((wide + "/.complete").constData(), &st) != 0) {
        ::mkdir(wide.constData(), 0755);
        std::printf("making %d files in %s …\n", kWide, wide.constData());
        for (int i = 0; i < kWide; ++i) {
            const QByteArray name = wide + "/item " + QByteArray::number(i);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (fd >= 0) {
                ::ftruncate(fd, off_t((qint64(i) * 7919) % 1000003));
                ::close(fd);
            }
        }
        touch(wide + "/.complete");
    }
    ZKSizeWalker w(wide);
    w.run(threads);
    std::vector<ZKSizeNode *> order;
    std::vector<double> sortOurs, sortStd, refresh, paint;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        ZKSizeBrowserModel::sortedChildren(w.root(), order);
        sortOurs.push_back(ms(t));
        std::vector<std::pair<quint64, QByteArray>> pairs;
        for (ZKSizeNode &c : w.root()->children())
            pairs.emplace_back(c.bytes(), QByteArray(c.nameBytes()));
        t.restart();
        std::sort(pairs.begin(), pairs.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second > b.second;
        });
        sortStd.push_back(ms(t));
    }
    verdict("sort 100,000 children / std::sort", median(sortOurs) / median(sortStd), 1.5, "x");

    ZKSizeBrowserColumn column(w.root());
    column.resize(280, 800);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        column.refresh();
        refresh.push_back(ms(t));
    }
    verdict("batch that changes nothing shown", median(refresh), 5, "ms");

    ZKSizeRingView ring;
    ring.resize(600, 600);
    ring.setFolder(w.root());
    QImage image(ring.size(), QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer t;
        t.start();
        ring.refresh();
        ring.render(&image);
        paint.push_back(ms(t));
    }
    verdict("ring of 100,000 children laid out and painted", median(paint), 16, "ms");
    return 0;
}
