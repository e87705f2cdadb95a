// The listing engine on big folders: from a request to the delegate's did-update of the complete
// list (and to its first delivery, for big folders that come in batches), with every attribute
// read and the names sorted naturally, beside `ls -l` and Qt's QFileSystemModel (until fully
// populated, then sorted by name) on the same folders, run interleaved. The folders hold uniform
// names ("file-123.txt") and, at 100,000, also mixed, realistic names (photos, documents, music,
// accents, spaces, numbers in the middle), which sort differently. Also: memory per listed item,
// the longest stretch the main thread was busy, the listing threads' CPU time per item ("worker
// us", all the process's CPU time but the main thread's), and how 1,000 files made in a shown
// folder reach the delegate. Prints figures and ratios; no pass or fail.
//
// Usage: bench_listing [--busy N] [--big] [folder for the test folders, default /tmp/obl]
// --busy N runs everything beside N CPU-bound processes on the same CPUs (a busy machine); --big
// lists only the folders of 100,000.

#include "BenchStats.h"
#include "BusyLoad.h"
#include "ZKCPUs.h"
#include "ZKFileServer.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kRounds = 3;
// The targets.
constexpr double kEngineOverLs = 0.35;
constexpr double kModelOverEngine = 15;

// Records the longest gap between two turns of the event loop while it runs. It ticks every
// kTickMs rather than on a zero-interval timer, which would keep the main thread always runnable
// and take a CPU from the threads it measures; a gap reads at most kTickMs longer than it was.
class StallMeter {
public:
    static constexpr int kTickMs = 1;

    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = threadCpuNs();
        m_lastDelay = threadRunDelayNs();
        m_max = m_maxCpu = m_maxDelay = 0;
        m_timer.start();
    }
    double stopMs() { m_timer.stop(); tick(); return m_max / 1e6; }
    // Of the longest gap: the main thread's CPU time, and its time runnable but waiting for a CPU.
    double cpuOfLongestMs() const { return m_maxCpu / 1e6; }
    double waitOfLongestMs() const { return m_maxDelay / 1e6; }
private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed(), cpu = threadCpuNs(), delay = threadRunDelayNs();
        if (now - m_last > m_max) {
            m_max = now - m_last;
            m_maxCpu = cpu - m_lastCpu;
            m_maxDelay = delay - m_lastDelay;
        }
        m_last = now;
        m_lastCpu = cpu;
        m_lastDelay = delay;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_max = 0, m_lastCpu = 0, m_maxCpu = 0, m_lastDelay = 0, m_maxDelay = 0;
};

struct Delegate : ZKFileServerDelegateProtocol {
    int updates = 0;
    ZKFileServer *server = nullptr;
    ZKFileServerRequestPtr request;
    qsizetype lastCount = 0;
    std::function<void()> onUpdate;
    ZKSavedState fileServer_willUpdateRequest(const ZKFileServerRequestPtr &) override { return {}; }
    void fileServer_didUpdateRequest(const ZKFileServerRequestPtr &, const ZKSavedState &) override
    {
        ++updates;
        lastCount = server->listForRequest(request).size();
        if (onUpdate)
            onUpdate();
    }
};

// A name of the kind a real big folder holds, different for every `i` (seeded, so every run makes
// the same folder).
QByteArray mixedName(int i, std::mt19937 &random)
{
    static const char *const words[] = {"Report", "final", "draft", "Invoice", "Café", "menü", "Übersicht", "notes",
                                        "Résumé", "holiday", "Budget", "scan", "Meeting", "backup", "ÉTÉ", "photo"};
    static const char *const exts[] = {".jpg", ".pdf", ".docx", ".mp3", ".txt", ".png", ".tar.gz", ".odt", ""};
    const auto word = [&] { return QByteArray(words[random() % std::size(words)]); };
    QByteArray name;
    switch (random() % 5) {
    case 0:
        name = "IMG_" + QByteArray::number(20150101 + int(random() % 90000)) + '_' + QByteArray::number(100000 + int(random() % 800000));
        break;
    case 1:
        name = word() + ' ' + word() + " (" + QByteArray::number(int(random() % 40)) + ')';
        break;
    case 2:
        name = "track " + QByteArray::number(int(random() % 30)) + " - " + word();
        break;
    case 3:
        name = word().toLower() + '_' + QByteArray::number(int(random() % 5000)) + "v" + QByteArray::number(int(random() % 12));
        break;
    default:
        name = word() + QByteArray::number(int(random() % 100));
        break;
    }
    return name + '.' + QByteArray::number(i, 36) + exts[random() % std::size(exts)];
}

void makeFolder(const QByteArray &dir, int n, bool mixed)
{
    struct stat st;
    const QByteArray marker = dir + "/.complete";
    if (::stat(marker.constData(), &st) == 0)
        return;
    ::mkdir(dir.constData(), 0755);
    std::printf("making %d files in %s …\n", n, dir.constData());
    std::mt19937 random(20260101);
    for (int i = 0; i < n; ++i) {
        const QByteArray p = dir + '/' + (mixed ? mixedName(i, random) : "file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".png"));
        const int fd = ::open(p.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd >= 0)
            ::close(fd);
    }
    const int fd = ::open(marker.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

struct EngineRun { double ms; double firstMs; double stallMs; double stallCpuMs; double stallWaitMs; double bytesPerItem; qsizetype count; double workerCpuMs; };


// Until the complete list (`expected` items) has been delivered.
EngineRun runEngine(const QByteArray &dir, qsizetype expected, bool measureMemory)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks;
    Delegate d;
    auto server = std::make_unique<ZKFileServer>(&d);
    d.server = server.get();
    auto settings = std::make_shared<ZKFileServerSettings>();
    settings->setHideInvisibles(false);
    server->setServerSettings(settings);
    d.request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(dir));
    QEventLoop loop;
    QElapsedTimer t;
    double firstMs = -1;
    d.onUpdate = [&] {
        if (firstMs < 0)
            firstMs = t.nsecsElapsed() / 1e6;
        if (d.lastCount >= expected)
            loop.quit();
    };
    StallMeter stall;
    stall.start();
    const qint64 processCpu = processCpuNs(), mainCpu = threadCpuNs();
    t.start();
    server->listForRequest(d.request);
    loop.exec();
    const double ms = t.nsecsElapsed() / 1e6;
    // The listing's threads: all the process's CPU time but the main thread's (the workers' own
    // hand-offs after the delivery left out).
    const double workerCpuMs = double((processCpuNs() - processCpu) - (threadCpuNs() - mainCpu)) / 1e6;
    const double stallMs = stall.stopMs();
    const double stallCpuMs = stall.cpuOfLongestMs();
    const double stallWaitMs = stall.waitOfLongestMs();
    double perItem = 0;
    if (measureMemory) {
        // Let the workers' hand-offs settle, then count what the listing holds.
        QEventLoop settle;
        QTimer::singleShot(200, &settle, &QEventLoop::quit);
        settle.exec();
        perItem = double(mallinfo2().uordblks - before) / std::max<qsizetype>(1, d.lastCount);
    }
    const qsizetype count = d.lastCount;
    server->clearDelegate();
    server.reset();
    // The listing is released on a worker; give it time before the next run.
    QEventLoop drain;
    QTimer::singleShot(100, &drain, &QEventLoop::quit);
    drain.exec();
    return {ms, firstMs, stallMs, stallCpuMs, stallWaitMs, perItem, count, workerCpuMs};
}

double runLs(const QByteArray &dir)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("ls"), {QStringLiteral("-l"), QString::fromLocal8Bit(dir)});
    p.waitForFinished(-1);
    return t.nsecsElapsed() / 1e6;
}

struct ModelRun { double ms; double stallMs; };

ModelRun runModel(const QByteArray &dir, int n)
{
    QFileSystemModel model;
    StallMeter stall;
    QEventLoop loop;
    QElapsedTimer t;
    QModelIndex root;
    auto check = [&] {
        if (root.isValid() && model.rowCount(root) >= n)
            loop.quit();
    };
    QObject::connect(&model, &QFileSystemModel::rowsInserted, &loop, check);
    QObject::connect(&model, &QFileSystemModel::directoryLoaded, &loop, check);
    QObject::connect(&model, &QFileSystemModel::layoutChanged, &loop, check);
    model.setFilter(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    stall.start();
    t.start();
    root = model.setRootPath(QString::fromLocal8Bit(dir));
    model.sort(0);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    guard.start(120000);
    check();
    if (model.rowCount(root) < n)
        loop.exec();
    // Populated; its own sort is still to come (it waits for a timer): sorted here, on the clock.
    model.sort(0, Qt::AscendingOrder);
    return {t.nsecsElapsed() / 1e6, stall.stopMs()};
}

// 1,000 files made in a shown folder: how many updates reach the delegate and when the last one
// arrives, counted from the first file made.
void runLive(const QByteArray &base)
{
    const QByteArray dir = base + "/live";
    ::mkdir(dir.constData(), 0755);
    for (int i = 0; i < 1000; ++i)
        ::unlink((dir + "/n-" + QByteArray::number(i)).constData());
    Delegate d;
    ZKFileServer server(&d);
    d.server = &server;
    d.request = ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(dir));
    QEventLoop loop;
    d.onUpdate = [&] { loop.quit(); };
    server.listForRequest(d.request);
    loop.exec();
    const int before = d.updates;
    QElapsedTimer t;
    double lastMs = 0;
    d.onUpdate = [&] {
        lastMs = t.nsecsElapsed() / 1e6;
        if (d.lastCount >= 1000)
            loop.quit();
    };
    t.start();
    std::thread maker([dir] {
        for (int i = 0; i < 1000; ++i) {
            const int fd = ::open((dir + "/n-" + QByteArray::number(i)).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    maker.join();
    std::printf("live: 1,000 files made in a shown folder: %d update(s), the last %.0f ms after the first file, %lld items\n",
                d.updates - before, lastMs, qlonglong(d.lastCount));
    server.clearDelegate();
}

} // namespace

int main(int argc, char **argv)
{
    const int busyProcesses = busyArgument(argc, argv);
    bool bigOnly = false;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--big") == 0) {
            bigOnly = true;
            std::copy(argv + i + 1, argv + argc + 1, argv + i);
            --argc;
            break;
        }
    BusyLoad busy(busyProcesses);   // forks: before the application and its threads
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obl");
    ::mkdir(base.constData(), 0755);
    struct Folder { const char *label; int n; bool mixed; };
    const Folder folders[] = {{"1000", 1000, false}, {"10000", 10000, false}, {"100000", 100000, false},
                              {"mixed", 100000, true}};
    for (const Folder &f : folders)
        makeFolder(base + '/' + f.label, f.n, f.mixed);
    std::printf("%d CPUs to use, %d busy loops on them; warm caches; medians of %d runs (QFileSystemModel: 1 run at 100,000)\n"
                "targets: engine / ls -l at most %.2f, QFileSystemModel / engine at least %.0f\n\n",
                ZKCPUs::usable(), busy.count(), kRounds, kEngineOverLs, kModelOverEngine);
    std::printf("%8s %6s | %10s %10s %10s %10s | %8s %8s | %24s %11s | %9s %10s\n", "files", "names", "engine ms", "first ms",
                "ls -l ms", "QFSM ms", "eng/ls", "QFSM/eng", "engine stall (cpu, wait)", "QFSM stall", "B/item", "worker us");
    for (const Folder &f : folders) {
        const int n = f.n;
        if (bigOnly && n < 100000)
            continue;
        const QByteArray dir = base + '/' + f.label;
        runEngine(dir, n + 1, false);   // warm the caches
        runLs(dir);
        std::vector<double> eng, first, ls, fsm, engStall, engStallCpu, engStallWait, fsmStall, workerCpu;
        double perItem = 0;
        qsizetype count = 0;
        const int modelRounds = n >= 100000 ? 1 : kRounds;
        for (int r = 0; r < kRounds; ++r) {
            const EngineRun e = runEngine(dir, n + 1, r == 0);
            if (r == 0)
                perItem = e.bytesPerItem;
            count = e.count;
            eng.push_back(e.ms);
            first.push_back(e.firstMs);
            engStall.push_back(e.stallMs);
            engStallCpu.push_back(e.stallCpuMs);
            engStallWait.push_back(e.stallWaitMs);
            workerCpu.push_back(e.workerCpuMs * 1000 / double(std::max<qsizetype>(1, e.count)));
            ls.push_back(runLs(dir));
            if (r < modelRounds) {
                const ModelRun m = runModel(dir, n + 1);
                fsm.push_back(m.ms);
                fsmStall.push_back(m.stallMs);
            }
        }
        const double e = median(eng), l = median(ls), m = median(fsm);
        const size_t worstStall = size_t(std::max_element(engStall.begin(), engStall.end()) - engStall.begin());
        std::printf("%8d %6s | %10.1f %10.1f %10.1f %10.1f | %7.2fx %7.1fx | %7.1f (%4.1f, %4.1f) ms %8.1f ms | %9.0f %10.2f%s\n", n,
                    f.mixed ? "mixed" : "plain", e, median(first), l, m, e / l, m / e, engStall[worstStall],
                    engStallCpu[worstStall], engStallWait[worstStall], *std::max_element(fsmStall.begin(), fsmStall.end()),
                    perItem, median(workerCpu), count == n + 1 ? "" : "  (item count differs!)");
    }
    std::printf("\n");
    runLive(base);
    return 0;
}
