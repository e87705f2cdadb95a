// Module panes. 1. A window of 20 panes of the test module (four columns of five stacked panes,
// each with its header) resized frame by frame, against the same splits of plain labels: the
// main thread's time per frame and the ratio (aim: at most 1.5). 2. A module drag moved over those
// panes through the drop overlay, against a bare hit test and repaint per move (aim: at most 3).
//   bench_modulepanes [frames]

#include "BenchStats.h"
#include "QOModuleDragViewController.h"
#include "QOModulePluginWrapper.h"
#include "QOModuleViewController.h"
#include "QOPluginLoader.h"
#include "QOSplitViewController.h"
#include "StandInModules.h"
#include "TemporaryHome.h"
#include "ZKDefaultDirectory.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <clocale>
#include <cstdio>

namespace {
// Has to equal the bundle identifier of the linked test module: hasModule() looks it up, and each
// pane's record names its module by it.
const QString kProbe = QStringLiteral("org.ombrix.tests.Probepane");
constexpr int kColumns = 4;
constexpr int kRows = 5;

// The window's modules, as the drop overlay asks for them.
class BenchModules : public QOModulesController {
public:
    // Borrowed from the PaneWindow that made them; nothing here deletes them.
    QList<QOModuleViewController *> panes;
    QWidget *win = nullptr;
    QOPluginHost *host = nullptr;
    void saveModulesConfiguration() override {}
    QRectF targetFrame() const override { return {}; }
    QOPluginHost *pluginHost() const override { return host; }
    QWidget *window() const override { return win; }
    QImage draggingImage() const override { return {}; }
    void setDraggingImage(const QImage &) override {}
    // The edge is the one value kept between calls. The other setters drop what they are given,
    // and their getters answer a fixed empty value.
    Edge affectedEdge() const override { return m_edge; }
    void setAffectedEdge(Edge edge) override { m_edge = edge; }
    Edge uncollapsedEdge() const override { return EdgeNone; }
    void setUncollapsedEdge(Edge) override {}
    QList<QOModuleViewController *> allModulePanes() const override { return panes; }

private:
    Edge m_edge = EdgeNone;
};

// Builds the same nest of splits with either module panes or labels as leaves, so the difference
// between two such windows comes from the panes alone.
struct PaneWindow {
    QWidget window;
    QOSplitViewController *outer = nullptr;
    QList<QOModuleViewController *> panes;
    QList<QWidget *> views;

    // With modules true the host is dereferenced for each pane, so it must not be null; for plain
    // labels null will do.
    PaneWindow(bool modules, QOPluginHost *host)
    {
        outer = new QOSplitViewController(&window);
        outer->splitView()->setVertical(true);
        auto *box = new QVBoxLayout(&window);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(outer->splitView());
        for (int c = 0; c < kColumns; ++c) {
            auto *column = new QOSplitViewController;
            column->splitView()->setVertical(false);
            for (int r = 0; r < kRows; ++r) {
                if (modules) {
                    // A record of its own for each pane: the twenty share the module's identifier
                    // but not their settings object.
                    QOPluginSettingsPtr record = QOPluginSettings::create();
                    record->setBundleIdentifier(kProbe);
                    auto *pane = new QOModuleViewController(record, host, false);
                    host->addModulePlugin(pane->plugin());
                    panes << pane;
                    views << pane->view();
                    column->addSplitViewItem(std::make_shared<QOSplitViewItem>(pane->view(), pane));
                } else {
                    auto *label = new QLabel(QStringLiteral("Probe"));
                    views << label;
                    column->addSplitViewItem(std::make_shared<QOSplitViewItem>(label));
                }
            }
            outer->addSplitViewItem(QOSplitViewController::splitViewItemWithViewController(column));
        }
        window.resize(1200, 800);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        // Showing, exposure and the first round of events are finished here, so that first layout
        // and paint do not fall into the first measured frame.
        QCoreApplication::processEvents();
    }
};

// Thread CPU per frame (ms) of resizing the window to the next width and painting it.
std::vector<double> resizeFrames(PaneWindow &w, int frames)
{
    std::vector<double> out;
    for (int i = 0; i < frames; ++i) {
        // Runs from 1200 at i = 0 down to 901 at i = 299 and jumps back to 1200 at i = 300.
        // Neighbouring frames always differ in width, so each resize after the first is a real
        // one.
        const int width = 1200 - (i % 300);
        const qint64 start = threadCpuNs();
        w.window.resize(width, 800);
        // Layout requests are posted, not run at once. Delivering them here puts their cost into
        // the frame that caused them.
        QCoreApplication::sendPostedEvents();
        // repaint() paints before it returns; update() would only queue the work and leave it out
        // of the time.
        w.window.repaint();
        out.push_back((threadCpuNs() - start) / 1e6);
    }
    return out;
}
} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    // The environment is changed before QApplication, the settings store and the plug-in path are
    // set up, so that they find the temporary home instead of the user's.
    pointHomeAndXdgFoldersAt(QFile::encodeName(home.path()));
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::setlocale(LC_ALL, "C.UTF-8");
    QApplication app(argc, argv);
    // The default of 600 is two full sweeps of the 300 widths. Text that is no number reads as 0
    // and is raised to 10.
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;

    TemporarySettingsStore store(home.path() + QStringLiteral("/Settings"));
    const QString plugins = ZKDefaultDirectory::userApplicationSupportPluginsPath();
    QDir().mkpath(plugins);
    // The link has to be in place before loadPlugins() reads the folder. Its result is not looked
    // at here; a failed link shows up in the hasModule() test below.
    QFile::link(QStringLiteral(PROBEPANE_BUNDLE), plugins + QStringLiteral("/Probepane.plugin"));
    QOPluginLoader::sharedLoader().loadPlugins();
    if (!store.started() || !QOPluginLoader::sharedLoader().hasModule(kProbe)) {
        std::fprintf(stderr, "no settings store or no test module\n");
        return 1;
    }

    PaneWindow plain(false, nullptr);
    QWidget hostWindow;
    // Declared before the window of panes, which takes its address, and therefore destroyed after
    // it.
    QOPluginHost host(&hostWindow);
    PaneWindow modules(true, &host);
    // The results of these frames are dropped, so first-use costs such as filling caches stay out
    // of the medians.
    resizeFrames(plain, 30);   // warm up
    resizeFrames(modules, 30);
    const double plainFrame = median(resizeFrames(plain, frames));
    const double paneFrame = median(resizeFrames(modules, frames));
    std::printf("live resize, %d panes, per frame (median): plain splits %.3f ms, module panes %.3f ms, ratio %.2f (aim <= 1.5)\n",
                kColumns * kRows, plainFrame, paneFrame, plainFrame > 0 ? paneFrame / plainFrame : 0.0);

    // A module drag moved across the window, row by row.
    BenchModules controller;
    controller.panes = modules.panes;
    controller.win = &modules.window;
    controller.host = &host;
    // A child of the window, which deletes it. The window's rect starts at 0,0, so it serves as
    // the child's geometry too.
    auto *drop = new QOModuleDropView(modules.window.rect(), &modules.window);
    drop->show();
    QOModuleDragViewController overlay(&controller);
    overlay.setDropView(drop);
    QMimeData data;
    // The drag data comes from the first pane's own settings, so the dragged module is one already
    // in the window.
    modules.panes.first()->settings()->writeToDragData(&data);
    QList<QPoint> points;
    // 22 rows of 52 points, each row from left to right: 1144 moves a round and 3432 samples over
    // the three rounds.
    for (int y = 5; y < 800; y += 37)
        for (int x = 5; x < 1200; x += 23)
            points << QPoint(x, y);
    // Opens the drag before any update is sent; draggingExited() closes it after the last round.
    overlay.draggingEntered(&data, points.first(), true);
    std::vector<double> moves, bare;
    for (int round = 0; round < 3; ++round) {
        for (const QPoint &p : std::as_const(points)) {
            // The overlay and the baseline are timed back to back at the same point, so each list
            // gets one sample per move. Dividing by 1e3 gives microseconds: 4500 ns becomes 4.5.
            qint64 start = threadCpuNs();
            overlay.draggingUpdated(&data, p);
            moves.push_back((threadCpuNs() - start) / 1e3);
            start = threadCpuNs();
            // childAt() answers null where no child lies under the point. update() only schedules
            // the paint, so the sample holds the request and not the painting.
            if (QWidget *hit = modules.window.childAt(p))
                hit->update();
            bare.push_back((threadCpuNs() - start) / 1e3);
        }
        // The paints queued during a round run here, outside both timed parts.
        QCoreApplication::processEvents();
    }
    overlay.draggingExited();
    const double move = median(moves), baseline = median(bare);
    std::printf("module drag, per move (median): overlay %.2f us, childAt + update() %.2f us, ratio %.2f (aim <= 3)\n", move,
                baseline, baseline > 0 ? move / baseline : 0.0);
    return 0;
}
