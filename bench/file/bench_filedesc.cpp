// Descriptors on a hot path: making 100,000 from paths (nothing read), then reading their
// attributes in parallel, beside `ls -f` (names only) and `ls -l` (names and attributes) on
// the same folder. Prints the figures and their ratios; no pass or fail.

#include "BenchStats.h"
#include "ZKFileAttributeLoader.h"
#include "ZKFileDesc.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {
constexpr int kItems = 100000;
constexpr int kRounds = 5;

// Wall time in milliseconds from starting the tool to its exit, process start included. The list
// must hold at least the program name. Output goes to the null device, so no terminal or pipe
// slows the tool.
double runTool(const QStringList &argv)
{
    QElapsedTimer t;
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    t.start();
    p.start(argv.first(), argv.mid(1));
    // -1 waits without limit; the default would give up after 30 seconds.
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    // A folder of its own, so that ls lists the test files and nothing else.
    const QByteArray dir = QFile::encodeName(tmp.path()) + "/items";
    ::mkdir(dir.constData(), 0755);
    std::printf("making %d files in %s …\n", kItems, dir.constData());
    QList<QByteArray> paths;
    paths.reserve(kItems);
    for (int i = 0; i < kItems; ++i) {
        const QByteArray p = dir + "/file-" + QByteArray::number(i) + ".txt";
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
        paths.append(p);
    }

    const unsigned cpus = std::thread::hardware_concurrency();
    std::vector<double> make, load, load2, lsf, lsl;
    // Every round takes all five measurements, so a change in the machine's load tends to touch
    // each of them.
    for (int r = 0; r < kRounds; ++r) {
        QElapsedTimer t;
        t.start();
        // The list is set up after the clock starts, so its allocation counts towards making the
        // descriptors.
        ZKFileDescList descs;
        descs.reserve(kItems);
        for (const QByteArray &p : paths)
            descs.append(ZKFileDesc::descNoResolve(p));
        make.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        ZKFileAttributeLoader::loadBlocking(descs);
        load.push_back(t.nsecsElapsed() / 1e6);

        // The descriptors above have been through the loader by now, so the two-thread run gets
        // new ones. They are made before the clock restarts and cost it nothing.
        ZKFileDescList again;
        again.reserve(kItems);
        for (const QByteArray &p : paths)
            again.append(ZKFileDesc::descNoResolve(p));
        t.restart();
        ZKFileAttributeLoader::loadBlocking(again, 2);
        load2.push_back(t.nsecsElapsed() / 1e6);

        // With -f, ls neither sorts the names nor needs their attributes; the -l run below sorts
        // and formats as well as reading them.
        lsf.push_back(runTool({QStringLiteral("ls"), QStringLiteral("-f"), QString::fromLocal8Bit(dir)}));
        lsl.push_back(runTool({QStringLiteral("ls"), QStringLiteral("-l"), QString::fromLocal8Bit(dir)}));
    }
    const double m = median(make), l = median(load), l2 = median(load2), f = median(lsf), ll = median(lsl);
    std::printf("items: %d, processors: %u, medians of %d rounds\n", kItems, cpus, kRounds);
    std::printf("make descriptors from paths (nothing read): %8.1f ms   (ls -f: %7.1f ms, ratio %.2f)\n", m, f, m / f);
    // The thread count in the label is worked out here, as the smaller of the processor count and
    // the loader's maximum; the loader does not report it. A ratio below 1 means less time than ls
    // took.
    std::printf("read attributes, %u threads:                %8.1f ms   (ls -l: %7.1f ms, ratio %.2f)\n",
                std::min(cpus, unsigned(ZKFileAttributeLoader::kMaxThreads)), l, ll, l / ll);
    std::printf("read attributes, 2 threads:                 %8.1f ms   (ls -l: %7.1f ms, ratio %.2f)\n", l2, ll, l2 / ll);
    // Milliseconds times 1e6 are nanoseconds: 50 ms over 100,000 items gives 500 ns each. The read
    // figure shares out wall time, so with several threads at work it is not the time one read
    // takes.
    std::printf("per descriptor: make %.0f ns, read %.0f ns\n", m * 1e6 / kItems, l * 1e6 / kItems);
    return 0;
}
