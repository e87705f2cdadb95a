// The icon view over real folders on the offscreen platform (pin the run with taskset), each round
// with a fresh browser, 1200 × 800 at 128-point icons:
//   - opening a folder of 100,000 files: the listing engine alone with the icon browser's settings
//     (request to the complete list),
//     then a request into an icon browser until the first screen is painted (target: the engine's
//     time plus 100 ms);
//   - page repaints while scrolling, median and p95 (target 8 ms), beside a QListView in icon mode
//     on the same names, icon size and viewport with uniform item sizes and word wrap (target: at
//     most twice its median);
//   - a rubber-band tick over one screen of the 100,000 items: the items under the band and the
//     new selection (target 5 ms);
//   - a folder of 10,000 JPEGs: the longest main-thread turn while its thumbnails are made (target
//     16 ms), thumbnails per second beside a bare parallel QImageReader loop, and once they are
//     cached, the first screen painted (target: the engine's time plus 100 ms).
// Prints figures; no pass or fail.
//
// Usage: bench_iconview [folder for the test folders, default /tmp/obiv] [rounds, default 3]

#include "BenchStats.h"
#include "ListingBench.h"
#include "IconBrowser.h"
#include "PageScroll.h"
#include "TemporaryHome.h"
#include "TestBrowserController.h"
#include "ZKFileServer.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKIconViewOptionsModel.h"
#include "ZKThumbnailCache.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QListView>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kBigFiles = 100000;
constexpr int kPictures = 10000;
constexpr int kPages = 60;
const QSize kViewport(1200, 800);

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void makeFolders(const QByteArray &base)
{
    struct stat st;
    if (::stat((base + "/.complete").constData(), &st) == 0)
        return;
    std::printf("making %d files and %d JPEGs in %s …\n", kBigFiles, kPictures, base.constData());
    QDir().mkpath(QString::fromLocal8Bit(base + "/big"));
    QDir().mkpath(QString::fromLocal8Bit(base + "/pictures"));
    for (int i = 0; i < kBigFiles; ++i)
        touch(base + "/big/file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".doc"));
    QImage image(800, 600, QImage::Format_RGB32);
    for (int i = 0; i < kPictures; ++i) {
        image.fill(QColor::fromHsv(i % 360, 200, 200));
        image.save(QString::fromLocal8Bit(base + "/pictures/photo-" + QByteArray::number(i) + ".jpg"), "JPEG", 85);
    }
    touch(base + "/.complete");
}

// The engine alone, with the settings an icon browser lists with (its sort, natural or not):
// request to the complete list.
double engineMs(const QString &dir)
{
    ZKFileServerSettingsPtr settings;
    {
        IconBrowser browser(2);
        settings = browser.iconViewController()->dataMgr()->serverSettings()->copy();
    }
    return benchsupport::runEngine(dir, settings).ms;
}

// An icon browser in a window of the benchmark's size.
struct Shown {
    std::unique_ptr<IconBrowser> browser = std::make_unique<IconBrowser>(1);
    ZKIconView *view = browser->iconViewController()->iconView();
    Shown()
    {
        browser->iconViewController()->iconViewOptionsModel()->setIconSize(128);
        view->resize(kViewport);
        view->show();
    }
};

// Time from the request until the end of the paint that shows the complete list of `count`
// items. The event loop runs free meanwhile (no polling sleeps), as it does for the engine alone.
double openMs(Shown &s, const QString &dir, qsizetype count)
{
    benchsupport::PaintWatch watch(s.view->viewport());
    QElapsedTimer t;
    t.start();
    s.browser->setServerRequest(requestFor(dir), nullptr);
    const qint64 painted = watch.wait(t, [&] { return s.view->numberOfItems() == count; }, 60000);
    if (painted < 0)
        std::printf("  %s was not shown in a minute\n", qPrintable(dir));
    return double(painted) / 1e6;
}

// The longest turn of the main thread while `busy` holds.
double longestTurn(const std::function<bool()> &busy, int timeoutMs)
{
    QElapsedTimer t, total;
    t.start();
    total.start();
    double longest = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, ms(t));
        t.restart();
    });
    tick.start();
    while (busy() && total.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return longest;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obiv");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    makeFolders(base);
    const QString big = QString::fromLocal8Bit(base + "/big");
    const QString pictures = QString::fromLocal8Bit(base + "/pictures");

    std::vector<double> engine, open, pages, anchorPages, bands;
    for (int r = 0; r < rounds; ++r) {
        engine.push_back(engineMs(big));
        Shown s;
        open.push_back(openMs(s, big, kBigFiles));
        const auto p = scrollPages(s.view, 1, kPages);
        pages.insert(pages.end(), p.begin(), p.end());
        // A band over one screen, its corner moving one point per tick.
        const QRectF screen = s.view->visibleContentRect();
        for (int k = 0; k < 50; ++k) {
            QElapsedTimer t;
            t.start();
            const QList<qsizetype> under = s.view->indexesIntersectingRect(screen.adjusted(0, 0, -k, -k));
            s.view->setSelectionIndexes(under, false);
            bands.push_back(ms(t));
        }
        // The anchor: a QListView in icon mode on the same names.
        QStandardItemModel model;
        const QIcon icon(QPixmap::fromImage(QImage(128, 128, QImage::Format_ARGB32_Premultiplied)));
        for (qsizetype i = 0; i < s.view->numberOfItems(); ++i)
            model.appendRow(new QStandardItem(icon, s.view->itemAtIndex(i)->desc()->displayName()));
        QListView list;
        list.setViewMode(QListView::IconMode);
        list.setUniformItemSizes(true);
        list.setWordWrap(true);
        list.setIconSize(QSize(128, 128));
        list.setGridSize(s.view->cellSize().toSize());
        list.setModel(&model);
        list.resize(kViewport);
        list.show();
        if (!QTest::qWaitForWindowExposed(&list))
            std::printf("  the list was not shown\n");
        const auto a = scrollPages(&list, 1, kPages);
        anchorPages.insert(anchorPages.end(), a.begin(), a.end());
    }
    std::printf("100,000 files: engine %.0f ms, first screen %.0f ms (%.0f over the engine; target 100)\n", median(engine),
                median(open), median(open) - median(engine));
    std::printf("page repaint: median %.2f ms, p95 %.2f ms (target 8); QListView icon mode %.2f ms, ratio %.2f (target 2)\n",
                median(pages), percentile(pages, 0.95), median(anchorPages), median(pages) / std::max(0.001, median(anchorPages)));
    std::printf("rubber-band tick over one screen: median %.2f ms, worst %.2f ms (target 5)\n", median(bands),
                percentile(bands, 1.0));

    // Thumbnails of 10,000 JPEGs: made while the view scrolls through them, then from the cache.
    {
        QDir(ZKThumbnailCache::cacheRoot()).removeRecursively();
        ZKThumbnailCache &cache = ZKThumbnailCache::sharedInstance();
        cache.clearMemory();
        Shown s;
        const double pictureEngine = engineMs(pictures);
        openMs(s, pictures, kPictures);
        std::atomic<int> made{0};
        QObject::connect(&cache, &ZKThumbnailCache::thumbnailsReady, [&](const QList<QByteArray> &paths) { made += int(paths.size()); });
        QElapsedTimer t;
        t.start();
        QScrollBar *bar = s.view->verticalScrollBar();
        const double turn = longestTurn([&] {
            if (cache.pendingCount() == 0) {
                if (bar->value() >= bar->maximum())
                    return false;
                bar->setValue(bar->value() + s.view->viewport()->height());
            }
            return true;
        }, 600000);
        const double perSecond = made / std::max(0.001, ms(t) / 1000);
        // The bare loop: the same files read at the same size on as many threads.
        QThreadPool pool;
        pool.setMaxThreadCount(cache.pool().maxThreadCount());
        std::atomic<int> read{0};
        QElapsedTimer bare;
        bare.start();
        for (int i = 0; i < made; ++i)
            pool.start([&, i] {
                QImageReader reader(pictures + QStringLiteral("/photo-%1.jpg").arg(i));
                reader.setScaledSize(reader.size().scaled(256, 256, Qt::KeepAspectRatio));
                if (!reader.read().isNull())
                    ++read;
            });
        pool.waitForDone();
        std::printf("10,000 JPEGs: longest main-thread turn %.1f ms (target 16); %.0f thumbnails/s, bare QImageReader %.0f/s\n",
                    turn, perSecond, read / std::max(0.001, ms(bare) / 1000));
        cache.clearMemory();
        Shown cached;
        const double first = openMs(cached, pictures, kPictures);
        if (!QTest::qWaitFor([&] { return cache.pendingCount() == 0; }, 60000))
            std::printf("  thumbnails still pending after a minute\n");
        std::printf("cached: engine %.0f ms, first screen %.0f ms (%.0f over the engine; target 100)\n", pictureEngine, first,
                    first - pictureEngine);
    }
    return 0;
}
