// The desktop's icons beside the icon view, on the offscreen platform (pin the run with taskset),
// the same 5,000 files, 3840 × 2160, 64-point icons, names drawn alike (no shadows), each round
// afresh:
//   - layout plus first paint: the desktop view given the listed items and painted, beside a
//     repaint of the icon view showing the same items (target: at most 1.5 times it); and the
//     desktop's repaint after it, whose names are made already as the icon view's are;
//   - a rubber-band tick over the whole screen, its corner moving one point per tick: the desktop
//     through its own mouse handling, the icon view through its band query and selection (target:
//     at most twice its median);
//   - a point hit test at 10,000 points of the screen (target: at most twice the icon view's).
// Prints figures; no pass or fail.
//
// Usage: bench_desktop [folder for the test folder, default /tmp/obdesk] [rounds, default 3]

#include "BenchStats.h"
#include "IconBrowser.h"
#include "ListingBench.h"
#include "TestBrowserController.h"
#include "ZKDesktopOptionsModel.h"
#include "ZKDesktopView.h"
#include "ZKFolderListing.h"
#include "ZKIconView.h"
#include "ZKIconViewController.h"
#include "ZKIconViewOptionsModel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 5000;
constexpr int kIconSize = 64;
const QSize kScreen(3840, 2160);

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

void makeFolder(const QByteArray &dir)
{
    struct stat st;
    if (::stat((dir + "/.complete").constData(), &st) == 0)
        return;
    std::printf("making %d files in %s …\n", kFiles, dir.constData());
    QDir().mkpath(QString::fromLocal8Bit(dir));
    for (int i = 0; i < kFiles; ++i)
        touch(dir + "/file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".doc"));
    touch(dir + "/.complete");
}

ZKFileServerItemList listed(const QString &dir)
{
    const auto listing = ZKFolderListing::listingFor(ZKFileDesc::descNoResolve(QFile::encodeName(dir)));
    listing->ensureLoaded();
    QTest::qWaitFor([&] { return listing->isLoaded() && !listing->isBusy(); }, 60000);
    ZKFileServerItemList items;
    for (const ZKListingEntry &e : listing->snapshot()->entries)
        if (!(e.flags & ZKListingEntry::Hidden))
            items.append(e.item);
    return items;
}

void move(QWidget *w, const QPointF &to)
{
    QMouseEvent e(QEvent::MouseMove, to, w->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obdesk");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    makeFolder(base + "/five");
    const QString dir = QString::fromLocal8Bit(base + "/five");

    std::vector<double> deskPaint, deskRepaint, iconPaint, deskBand, iconBand, deskHit, iconHit;
    for (int r = 0; r < rounds; ++r) {
        // The icon view, showing the folder.
        IconBrowser browser(1);
        browser.iconViewController()->iconViewOptionsModel()->setIconSize(kIconSize);
        ZKIconView *icons = browser.iconViewController()->iconView();
        icons->resize(kScreen);
        icons->show();
        browser.setServerRequest(requestFor(dir), nullptr);
        QTest::qWaitFor([&] { return icons->numberOfItems() == kFiles; }, 60000);
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        icons->viewport()->repaint();
        iconPaint.push_back(ms(t));

        // The desktop, with the same items.
        const ZKFileServerItemList items = listed(dir);
        ZKDesktopView desk;
        // The icon view's look: names without shadows, the same icon size.
        const auto look = ZKDesktopOptionsModel::optionsModel();
        look->setIconSize(kIconSize);
        look->setShadowed(false);
        look->setShowItemInfo(browser.iconViewController()->iconViewOptionsModel()->showItemInfo());
        desk.applyOptions(*look);
        desk.resize(kScreen);
        desk.show();
        QCoreApplication::processEvents();
        t.restart();
        desk.setItems(items);
        desk.repaint();
        deskPaint.push_back(ms(t));
        t.restart();
        desk.repaint();
        deskRepaint.push_back(ms(t));

        // Band ticks over the whole screen.
        const QRectF screen = icons->visibleContentRect();
        for (int k = 0; k < 50; ++k) {
            t.restart();
            icons->setSelectionIndexes(icons->indexesIntersectingRect(screen.adjusted(0, 0, -k, -k)), false);
            iconBand.push_back(ms(t));
        }
        QTest::mousePress(&desk, Qt::LeftButton, {}, QPoint(1, kScreen.height() - 1));
        for (int k = 0; k < 50; ++k) {
            t.restart();
            move(&desk, QPointF(kScreen.width() - 1 - k, 1 + k));
            deskBand.push_back(ms(t));
        }
        QTest::mouseRelease(&desk, Qt::LeftButton, {}, QPoint(kScreen.width() - 50, 50));

        // Point hit tests.
        QRandomGenerator random(7);
        std::vector<QPointF> points;
        for (int i = 0; i < 10000; ++i)
            points.emplace_back(random.bounded(kScreen.width()), random.bounded(kScreen.height()));
        qsizetype sink = 0;
        t.restart();
        for (const QPointF &p : points)
        {
            bool onIcon = false, onText = false;
            sink += icons->indexOfItemAtPoint(p + screen.topLeft(), &onIcon, &onText) + onIcon + onText;
        }
        iconHit.push_back(ms(t));
        t.restart();
        for (const QPointF &p : points)
            sink += desk.itemAtPoint(p);
        deskHit.push_back(ms(t));
        if (sink == 42)
            std::printf(" ");
    }
    std::printf("%d items at %dx%d, %d-point icons, %d rounds\n", kFiles, kScreen.width(), kScreen.height(), kIconSize, rounds);
    std::printf("layout + first paint: desktop %.2f ms, icon view repaint %.2f ms, ratio %.2f (target 1.5)\n",
                median(deskPaint), median(iconPaint), median(deskPaint) / median(iconPaint));
    std::printf("repaint with the names made: desktop %.2f ms, icon view %.2f ms, ratio %.2f\n", median(deskRepaint),
                median(iconPaint), median(deskRepaint) / median(iconPaint));
    std::printf("rubber-band tick: desktop %.3f ms, icon view %.3f ms, ratio %.2f (target 2)\n", median(deskBand),
                median(iconBand), median(deskBand) / median(iconBand));
    std::printf("10,000 point hit tests: desktop %.2f ms, icon view %.2f ms, ratio %.2f (target 2)\n", median(deskHit),
                median(iconHit), median(deskHit) / median(iconHit));
    return 0;
}
