// The slide show of a browser window, measured through a real window and a recording panel:
// - the first pass over a folder of 100,000 files (3,334 images among them, spread through it),
//   from the command to the panel's first reload, beside the anchor: reading that folder's names
//   alone with getdents64 (same run, interleaved, medians). Target: at most 1.5 times the anchor.
// - the deep second pass over a tree of 4,000 folders: the time it takes in full, and the time from
//   the window giving up the panel until the walk has stopped (it must not go on to other folders).
// - showing 1,000 folders in a row in one pane: the main thread's CPU time with the shared-folder
//   test on (200 usershare definitions to read, and again with a test that takes 20 ms a folder,
//   as on a stalled mount) beside the same with "_ZKDisableSharedFolderBanner" set (same run,
//   interleaved, medians). Target: at most 1.05 times; the test never runs on the main thread.
// Prints figures and ratios; no pass or fail.
//
// Usage: bench_window [folder for the test folders, default /tmp/obw] [rounds, default 5]

#include "BenchStats.h"
#include "Browser.h"
#include "QOBrowserViewController.h"
#include "TemporaryHome.h"
#include "ZKUserDefaults.h"
#include "ZKUsershares.h"
#include "ZKBrowserStateMgr.h"
#include "ZKUserWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <thread>
#include <time.h>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBigFolderFiles = 100000;
constexpr int kImageEvery = 30;
constexpr int kTreeFolders = 4000;

bool complete(const QByteArray &dir)
{
    struct stat st;
    return ::stat((dir + "/.complete").constData(), &st) == 0;
}

void makeBigFolder(const QByteArray &dir)
{
    if (complete(dir))
        return;
    ::mkdir(dir.constData(), 0755);
    std::printf("making %d files in %s …\n", kBigFolderFiles, dir.constData());
    for (int i = 0; i < kBigFolderFiles; ++i)
        touch(dir + "/file" + QByteArray::number(i) + (i % kImageEvery == 0 ? ".jpg" : ".dat"));
    touch(dir + "/.complete");
}

// Folders nested up to 12 deep, an image and a few other files in each.
void makeTree(const QByteArray &dir)
{
    if (complete(dir))
        return;
    std::printf("making %d folders in %s …\n", kTreeFolders, dir.constData());
    ::mkdir(dir.constData(), 0755);
    QList<QByteArray> folders{dir};
    for (int i = 0; folders.size() < kTreeFolders; ++i) {
        const QByteArray parent = folders.at(i / 4);
        const QByteArray child = parent + "/d" + QByteArray::number(i % 4);
        if (child.count('/') - dir.count('/') > 11)
            continue;
        ::mkdir(child.constData(), 0755);
        folders << child;
    }
    for (const QByteArray &f : std::as_const(folders)) {
        touch(f + "/photo.png");
        touch(f + "/a.txt");
        touch(f + "/b.dat");
    }
    touch(dir + "/.complete");
}

// The anchor: every name of the folder, nothing else.
double readNamesMs(const QByteArray &dir)
{
    QElapsedTimer t;
    t.start();
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::vector<char> buf(1 << 16);
    long names = 0;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            const auto reclen = *reinterpret_cast<unsigned short *>(buf.data() + off + 16);
            ++names;
            off += reclen;
        }
    }
    ::close(fd);
    if (names < kBigFolderFiles)
        std::printf("warning: only %ld names\n", names);
    return t.nsecsElapsed() / 1e6;
}

struct Panel : ZKPreviewPanel {
    int reloads = 0;
    qsizetype lastCount = 0;
    void reloadIfNeeded() override
    {
        ++reloads;
        lastCount = dataSource() ? dataSource()->numberOfPreviewItemsInPreviewPanel(this) : 0;
    }
    void toggle(bool) override {}
    bool isInFullScreenMode() const override { return true; }
};

struct Document : ZKResponder, ZKBSMWindowDelegate {
    ZKFileDescList selection;
    quint16 currentStateNofication_browserID() const override { return 1; }
    ZKFileDescList currentStateNofication_selection(quint16) const override { return selection; }
    ZKFileServerRequestPtr currentStateNofication_fileServerRequest(quint16) const override { return nullptr; }
    ZKFileServerRequestPtr currentStateNofication_rootFileServerRequest(quint16) const override { return nullptr; }
    QRect currentStateNofication_frameForDesc(quint16, const ZKFileDescPtr &) const override { return {}; }
    ZKFileDescList currentStateNofication_displayedItems(quint16) const override { return selection; }
    void currentStateNofication_setSelection(quint16, const ZKFileDescList &, bool) override {}
    void currentStateNofication_setFileServerRequest(quint16, const ZKFileServerRequestPtr &) override {}
};

const char *verdict(bool met) { return met ? "met" : "MISSED"; }

constexpr int kPaneFolders = 1000;
constexpr int kUsershares = 200;

double threadCpuMs()
{
    return threadCpuNs() / 1e6;
}

void makePaneFolders(const QByteArray &dir)
{
    if (complete(dir))
        return;
    ::mkdir(dir.constData(), 0755);
    for (int i = 0; i < kPaneFolders; ++i) {
        const QByteArray f = dir + "/f" + QByteArray::number(i);
        ::mkdir(f.constData(), 0755);
        for (int j = 0; j < 5; ++j)
            touch(f + "/file" + QByteArray::number(j) + ".txt");
    }
    touch(dir + "/.complete");
}

// Usershare definitions, one in ten of them naming one of the folders.
void makeUsershares(const QByteArray &dir, const QByteArray &folders)
{
    ::mkdir(dir.constData(), 0755);
    for (int i = 0; i < kUsershares; ++i) {
        QFile f(QString::fromLocal8Bit(dir + "/share" + QByteArray::number(i)));
        if (!f.open(QIODevice::WriteOnly))
            continue;
        const QByteArray path = i % 10 == 0 ? folders + "/f" + QByteArray::number(i) : "/srv/elsewhere/" + QByteArray::number(i);
        f.write("#VERSION 2\npath=" + path + "\ncomment=\nusershare_acl=S-1-1-0:F,\nguest_ok=n\n");
    }
}

// The main thread's CPU time for showing every folder in the pane, one after the other, each
// until its listing is done.
double showFoldersCpuMs(QOBrowserViewController &pane, const QByteArray &folders, double *wallMs)
{
    QElapsedTimer wall;
    wall.start();
    const double start = threadCpuMs();
    Browser *browser = pane.browser();
    for (int i = 0; i < kPaneFolders; ++i) {
        const auto request = ZKFileServerRequest::requestWithDirectory(
            ZKFileDesc::descNoResolve(QString::fromLocal8Bit(folders + "/f" + QByteArray::number(i))));
        browser->setServerRequest(request);
        pane.syncSpecialFolderForServerRequest(request);
        (void)QTest::qWaitFor([&] { return !browser->isBusy(); }, 10000);
    }
    const double cpu = threadCpuMs() - start;
    if (wallMs)
        *wallMs = wall.nsecsElapsed() / 1e6;
    return cpu;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obw");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::mkdir(base.constData(), 0755);
    const QByteArray big = base + "/big";
    const QByteArray tree = base + "/tree";
    makeBigFolder(big);
    makeTree(tree);

    Panel panel;
    ZKPreviewPanel::setSharedPreviewPanel(&panel);
    Document doc;
    ZKUserWindow window;
    ZKResponderChain::setWindowDocument(&window, &doc);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);

    // 1. The first pass over the big folder against reading its names.
    doc.selection = {ZKFileDesc::descNoResolve(QString::fromLocal8Bit(big))};
    std::vector<double> firstPass, anchor;
    readNamesMs(big);   // warm the caches
    for (int r = 0; r < rounds; ++r) {
        anchor.push_back(readNamesMs(big));
        window.beginPreviewPanelControl(&panel);
        panel.reloads = 0;
        QElapsedTimer t;
        t.start();
        window.slideShowAction();
        (void)QTest::qWaitFor([&] { return panel.reloads >= 1; }, 60000);
        firstPass.push_back(t.nsecsElapsed() / 1e6);
        window.endPreviewPanelControl(&panel);   // the second pass over 100,000 names is not measured here
        QThreadPool::globalInstance()->waitForDone();
    }
    const double fp = median(firstPass), an = median(anchor);
    std::printf("first pass (100 of %d images among %d files): %.2f ms; names alone (getdents64): %.2f ms; "
                "ratio %.2f (target ≤ 1.5: %s)\n",
                kBigFolderFiles / kImageEvery, kBigFolderFiles, fp, an, fp / an, verdict(fp <= 1.5 * an));

    // 2. The deep pass over the tree in full, and how soon it stops once the panel is given up.
    doc.selection = {ZKFileDesc::descNoResolve(QString::fromLocal8Bit(tree))};
    std::vector<double> fullDeep, stopAfter;
    for (int r = 0; r < rounds; ++r) {
        window.beginPreviewPanelControl(&panel);
        panel.reloads = 0;
        QElapsedTimer t;
        t.start();
        window.slideShowAction();
        (void)QTest::qWaitFor([&] { return panel.reloads >= 2; }, 120000);
        fullDeep.push_back(t.nsecsElapsed() / 1e6);
        window.endPreviewPanelControl(&panel);
        QThreadPool::globalInstance()->waitForDone();

        window.beginPreviewPanelControl(&panel);
        panel.reloads = 0;
        window.slideShowAction();
        (void)QTest::qWaitFor([&] { return panel.reloads >= 1; }, 60000);   // the first pass is done, the deep one runs
        QElapsedTimer s;
        s.start();
        window.endPreviewPanelControl(&panel);
        QThreadPool::globalInstance()->waitForDone();
        stopAfter.push_back(s.nsecsElapsed() / 1e6);
    }
    const double full = median(fullDeep), stop = median(stopAfter);
    std::printf("deep pass over %d folders: %.2f ms in full; stopped %.2f ms after the panel was given up "
                "(%.1f %% of the full walk)\n",
                kTreeFolders, full, stop, 100.0 * stop / full);

    // 3. One pane showing 1,000 folders, with and without the shared-folder test.
    const QByteArray paneFolders = base + "/panefolders";
    makePaneFolders(paneFolders);
    makeUsershares(base + "/usershares", paneFolders);
    ZKUsershares::setUsersharePathOverride(QString::fromLocal8Bit(base + "/usershares"));
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QString disable = QStringLiteral("_ZKDisableSharedFolderBanner");
    std::vector<double> off, on, slow, offWall, onWall, slowWall;
    for (int r = 0; r < rounds; ++r) {
        for (int mode = 0; mode < 3; ++mode) {
            defaults.setBool(disable, mode == 0);
            QOBrowserViewController pane(1, ZKBrowserOptionsModel::create());
            pane.resize(800, 500);
            pane.show();
            if (mode == 2)
                pane.setSharedFolderTest([](const ZKFileDescPtr &dir) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    return ZKUsershares::isSharedDirectory(dir);
                });
            double wall = 0;
            const double cpu = showFoldersCpuMs(pane, paneFolders, &wall);
            (mode == 0 ? off : mode == 1 ? on : slow).push_back(cpu);
            (mode == 0 ? offWall : mode == 1 ? onWall : slowWall).push_back(wall);
        }
    }
    defaults.removeObjectForKey(disable);
    ZKUsershares::setUsersharePathOverride({});
    const double offMs = median(off), onMs = median(on), slowMs = median(slow);
    std::printf("showing %d folders in one pane, main-thread CPU: banner test off %.1f ms, on %.1f ms (ratio %.3f, "
                "target ≤ 1.05: %s), on with a 20 ms test a folder %.1f ms (ratio %.3f, %s); wall %.0f / %.0f / %.0f ms\n",
                kPaneFolders, offMs, onMs, onMs / offMs, verdict(onMs <= 1.05 * offMs), slowMs, slowMs / offMs,
                verdict(slowMs <= 1.05 * offMs), median(offWall), median(onWall), median(slowWall));

    ZKResponderChain::setWindowDocument(&window, nullptr);
    ZKPreviewPanel::setSharedPreviewPanel(nullptr);
    return 0;
}
