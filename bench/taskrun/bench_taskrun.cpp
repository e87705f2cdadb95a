// Task processes: what running a plug-in in a process of its own costs.
//   (a) an input→output round trip through the host, Launchstub and a plug-in, against a bare
//       socket-pair ping-pong of the same bytes (target: 3 or less);
//   (b) 200,000 small outputs from a plug-in: how many a second the host takes (target: 10,000 or
//       more) and the longest time the main thread was kept busy (target: 16 ms or less);
//   (c) Launchstub's start to its plug-in's first output, beside starting /bin/true;
//   (d) 10,000 small files in nested folders copied in a task process (QOTaskProcessRunner)
//       against the same copy on a worker thread of this process (QOThreadRunner), start to
//       finished callback (target: 1.15 or less), first starting a launcher for each run, then
//       with one started ahead of need as the application does;
//   (e) Flagsetter giving a folder's mode and group to 100,000 files inside it, against chmod -R
//       plus chgrp -R (target: 1.5 or less);
//   (f) a tool writing 200 MB through VelnorTaskPlugin to the host, against a bare QProcess
//       reading the same tool (target: 4 or less).
// Usage: bench_taskrun [--round-trips N] [--outputs N] [--files N] [--tree-files N] [--tool-mb N]
// Run it pinned (taskset -c 2,3) for steady figures. Prints the figures; no pass or fail.

#include "BenchStats.h"
#include "QOFileOperationKeys.h"
#include "QOOperationRunner.h"
#include "QOTaskProcessRunner.h"
#include "TemporaryHome.h"
#include "ZKPluginLoader.h"
#include "ZKPluginFrame.h"
#include "ZKPluginHost.h"
#include "ZKPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct Delegate : ZKPluginHostDelegate {
    std::function<void(const QVariantMap &)> onOutput;
    bool finished = false;
    void plugin(quint64, const QVariantMap &o) override { if (onOutput) onOutput(o); }
    void pluginFinished(quint64) override { finished = true; }
};

QString makeBundle(const QString &root, const QString &cls)
{
    const QString bundle = root + "/" + cls + ".plugin";
    QDir().mkpath(bundle + "/Contents/Linux");
    ZKPropertyList::writeFile(bundle + "/Contents/Info.plist",
                              QVariantMap{{"CFBundleIdentifier", "com.velnor.Ombrix.Bench" + cls},
                                          {"CFBundleExecutable", "libbench.so"},
                                          {"NSPrincipalClass", cls},
                                          {"ZKPluginBundleInfoKey_type", "TASK_PLUGIN"}},
                              ZKPropertyList::Format::Xml);
    QFile::copy(QStringLiteral(OMBRIX_BENCH_TASK_PLUGINS), bundle + "/Contents/Linux/libbench.so");
    return bundle;
}

void spin(const std::function<bool()> &done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// The same frames over a socket pair, echoed by a thread: the floor of any round trip.
double bareRoundTripUs(int n, const QByteArray &frame)
{
    int fds[2];
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    std::thread echo([&] {
        QByteArray buf(frame.size(), Qt::Uninitialized);
        for (int i = 0; i < n; ++i) {
            if (::recv(fds[1], buf.data(), size_t(buf.size()), MSG_WAITALL) != buf.size())
                return;
            (void)ZKPluginFrame::decodeBody(buf.mid(4));
            ::send(fds[1], buf.constData(), size_t(buf.size()), 0);
        }
    });
    std::vector<double> times;
    QByteArray buf(frame.size(), Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        ::send(fds[0], frame.constData(), size_t(frame.size()), 0);
        ::recv(fds[0], buf.data(), size_t(buf.size()), MSG_WAITALL);
        (void)ZKPluginFrame::decodeBody(buf.mid(4));
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    echo.join();
    ::close(fds[0]);
    ::close(fds[1]);
    return median(times);
}

// `files` small files, 100 to a folder, folders 5 to a parent.
void makeTree(const QString &root, int files)
{
    const QByteArray content(1500, 'x');
    for (int i = 0; i < files; ++i) {
        const QString dir = QStringLiteral("%1/p%2/c%3").arg(root).arg(i / 500).arg((i / 100) % 5);
        if (i % 100 == 0)
            QDir().mkpath(dir);
        QFile f(QStringLiteral("%1/f%2.txt").arg(dir).arg(i));
        (void)f.open(QIODevice::WriteOnly);
        f.write(content);
    }
}

// Milliseconds from start to the finished callback of one copy of `source` into a new folder.
double copyMs(QOOperationRunner &runner, const QString &source, const QString &destination)
{
    QDir().mkpath(destination);
    bool done = false;
    QVariantMap result;
    QElapsedTimer t;
    t.start();
    runner.start(1, kQOTaskCopy,
                 {{kKeyCommandID, 1}, {kKeyFileURLs, QVariantList{QUrl::fromLocalFile(source)}}, {kKeyDestURL, QUrl::fromLocalFile(destination)}},
                 std::make_shared<QOOperationControl>(), [&](const QVariantMap &r) {
                     done = true;
                     result = r;
                 });
    spin([&] { return done; });
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (result.contains(kKeyError))
        std::fprintf(stderr, "copy failed: %s\n", qPrintable(result.value(kKeyError).toString()));
    QDir(destination).removeRecursively();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    QCoreApplication app(argc, argv);
    int roundTrips = 2000;
    int outputs = 200000;
    int files = 10000;
    int treeFiles = 100000;
    int toolMB = 200;
    for (int i = 1; i + 1 < argc; ++i) {
        if (!std::strcmp(argv[i], "--round-trips"))
            roundTrips = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--outputs"))
            outputs = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--files"))
            files = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--tree-files"))
            treeFiles = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--tool-mb"))
            toolMB = std::atoi(argv[++i]);
    }
    QTemporaryDir bundles;
    const QString echoBundle = makeBundle(bundles.path(), "BenchEchoPlugin");
    const QString floodBundle = makeBundle(bundles.path(), "BenchFloodPlugin");
    ZKPluginHost host;
    host.setToolPath(QCoreApplication::applicationDirPath() + "/Launchstub");

    // (c) and (a): one echo run
    Delegate d;
    auto proxy = ZKPluginDelegateProxy::delegate(&d);
    int got = 0;
    QVariantMap last;
    d.onOutput = [&](const QVariantMap &o) { ++got; last = o; };
    QElapsedTimer start;
    start.start();
    const quint64 id = host.startPlugin({{"key_bundleURL", QUrl::fromLocalFile(echoBundle)}}, false, proxy);
    spin([&] { return got > 0 || d.finished; });
    const double startMs = double(start.nsecsElapsed()) / 1e6;
    std::vector<double> trueTimes;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        p.start("/bin/true", {});
        p.waitForFinished();
        trueTimes.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const QVariantMap input{{"path", QStringLiteral("/some/folder/file.dat")}, {"n", 12345}};
    std::vector<double> times;
    for (int i = 0; i < roundTrips && !d.finished; ++i) {
        const int before = got;
        QElapsedTimer t;
        t.start();
        host.sendInput(input, id);
        spin([&] { return got > before || d.finished; });
        times.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    host.stopPlugin(id);
    spin([&] { return d.finished; });
    const QByteArray frame = *ZKPluginFrame{ZKPluginOp::Input, 1, 0, input}.encode();
    const double ours = median(times), bare = bareRoundTripUs(roundTrips, frame);
    std::printf("(a) round trip: host %.1f us, bare socket pair %.1f us, ratio %.2f (target <= 3)\n", ours, bare, ours / bare);

    // (b) a flood of outputs while a timer watches how long the main thread is kept away
    Delegate f;
    auto floodProxy = ZKPluginDelegateProxy::delegate(&f);
    qint64 received = 0;
    f.onOutput = [&](const QVariantMap &) { ++received; };
    QElapsedTimer gap, floodClock;
    double longestMs = 0;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        longestMs = std::max(longestMs, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    host.startPlugin({{"key_bundleURL", QUrl::fromLocalFile(floodBundle)}, {"count", outputs}}, false, floodProxy);
    spin([&] { return received > 0 || f.finished; });
    floodClock.start();
    gap.start();
    watch.start();
    spin([&] { return f.finished; });
    watch.stop();
    const double secs = double(floodClock.nsecsElapsed()) / 1e9;
    std::printf("(b) flood: %lld outputs in %.2f s, %.0f a second (target >= 10000), main thread busy at most %.1f ms (target <= 16)\n",
                static_cast<long long>(received), secs, double(received) / secs, longestMs);
    std::printf("(c) Launchstub start to first output %.1f ms; /bin/true through QProcess %.1f ms\n", startMs, median(trueTimes));

    // (d) the same copy in a task process and on a worker thread, alternately
    host.setPlugins(ZKPluginLoader::loadPluginsFromPath(ZKPluginLoader::builtInPluginsPath(), true));
    QTemporaryDir work;
    makeTree(work.path() + "/source", files);
    QOThreadRunner threads;
    QOTaskProcessRunner processes(host);
    std::vector<double> inThread, inProcess;
    for (int i = 0; i < 5; ++i) {
        inThread.push_back(copyMs(threads, work.path() + "/source", work.path() + "/t"));
        inProcess.push_back(copyMs(processes, work.path() + "/source", work.path() + "/p"));
    }
    std::printf("(d) copy of %d small files: task process %.1f ms, worker thread %.1f ms, ratio %.2f (target <= 1.15)\n",
                files, median(inProcess), median(inThread), median(inProcess) / median(inThread));
    // the same with a launcher set up ahead of each run, as the application keeps one
    host.setKeepsWarmLauncher(true, host.pluginWithIdentifier(kQOTaskCopy)->bundleFolder());
    std::vector<double> warmThread, warmProcess;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer settle;   // the warm launcher sets itself up between runs, as between a person's drags
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        warmThread.push_back(copyMs(threads, work.path() + "/source", work.path() + "/t"));
        warmProcess.push_back(copyMs(processes, work.path() + "/source", work.path() + "/p"));
    }
    // (c) again: a run handed to the waiting launcher
    Delegate w;
    auto warmProxy = ZKPluginDelegateProxy::delegate(&w);
    bool warmOutput = false;
    w.onOutput = [&](const QVariantMap &) { warmOutput = true; };
    host.setKeepsWarmLauncher(true, echoBundle);
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QElapsedTimer warmStart;
    warmStart.start();
    const quint64 warmId = host.startPlugin({{"key_bundleURL", QUrl::fromLocalFile(echoBundle)}}, false, warmProxy);
    spin([&] { return warmOutput || w.finished; });
    std::printf("(c') warm launcher: run start to first output %.1f ms\n", double(warmStart.nsecsElapsed()) / 1e6);
    host.stopPlugin(warmId);
    spin([&] { return w.finished; });
    warmProxy->clearDelegate();
    std::printf("(d') the same with a warm launcher: task process %.1f ms, worker thread %.1f ms, ratio %.2f (target <= 1.15)\n",
                median(warmProcess), median(warmThread), median(warmProcess) / median(warmThread));
    host.setKeepsWarmLauncher(false);

    // (e) folder attributes onto a big tree, then the same with the shell's tools
    const QString tree = work.path() + "/tree";
    makeTree(tree, treeFiles);
    auto runBundle = [&](const QString &name, const QVariantMap &parameters) {
        Delegate r;
        auto p = ZKPluginDelegateProxy::delegate(&r);
        qint64 bytes = 0;
        r.onOutput = [&](const QVariantMap &o) { bytes += o.value("key_textOuput").toString().size(); };
        QVariantMap all = parameters;
        all.insert("key_bundleURL", QUrl::fromLocalFile(ZKPluginLoader::builtInPluginsPath() + "/" + name + ".plugin"));
        QElapsedTimer t;
        t.start();
        host.startPlugin(all, false, p);
        spin([&] { return r.finished; });
        p->clearDelegate();
        return std::pair(double(t.nsecsElapsed()) / 1e6, bytes);
    };
    auto runProcess = [](const QString &program, const QStringList &args) {
        QElapsedTimer t;
        t.start();
        QProcess p;
        qint64 bytes = 0;
        QObject::connect(&p, &QProcess::readyReadStandardOutput, [&] { bytes += p.readAllStandardOutput().size(); });
        p.start(program, args);
        p.waitForStarted();
        spin([&] { return p.state() == QProcess::NotRunning; });
        bytes += p.readAllStandardOutput().size();
        return std::pair(double(t.nsecsElapsed()) / 1e6, bytes);
    };
    std::vector<double> flags, shell;
    for (int i = 0; i < 3; ++i) {
        QFile::setPermissions(tree, i % 2 ? QFile::Permissions(0x7755) : QFile::Permissions(0x7750));
        flags.push_back(runBundle("Flagsetter", {{"key_commandID", 2}, {"key_fileURLs", QVariantList{QUrl::fromLocalFile(tree)}}}).first);
        const QString mode = i % 2 ? "755" : "750";
        shell.push_back(runProcess("/bin/sh", {"-c", QStringLiteral("chmod -R %1 '%2' && chgrp -R %3 '%2'").arg(mode, tree).arg(::getgid())}).first);
    }
    std::printf("(e) folder attributes onto %d files: Flagsetter %.1f ms, chmod -R and chgrp -R %.1f ms, ratio %.2f (target <= 1.5)\n",
                treeFiles, median(flags), median(shell), median(flags) / median(shell));

    // (f) a tool's output through the tool plug-in and the host, and read bare
    const QString writer = QStringLiteral("yes 0123456789abcdefghijklmnopqrstuvwxyz | head -c %1").arg(qint64(toolMB) * 1000 * 1000);
    std::vector<double> viaHost, bareRead;
    qint64 hostChars = 0, bareBytes = 0;
    for (int i = 0; i < 3; ++i) {
        const auto h = runBundle("VelnorTaskPlugin", {{"key_toolPath", "/bin/sh"}, {"key_toolArguments", QStringList{"-c", writer}}});
        viaHost.push_back(h.first);
        hostChars = h.second;
        const auto b = runProcess("/bin/sh", {"-c", writer});
        bareRead.push_back(b.first);
        bareBytes = b.second;
    }
    std::printf("(f) a tool writing %d MB: through the host %.1f ms (%lld characters kept: the output cap), bare QProcess %.1f ms (%lld bytes), ratio %.2f (target <= 4)\n",
                toolMB, median(viaHost), static_cast<long long>(hostChars), median(bareRead), static_cast<long long>(bareBytes),
                median(viaHost) / median(bareRead));
    proxy->clearDelegate();
    floodProxy->clearDelegate();
    return 0;
}
