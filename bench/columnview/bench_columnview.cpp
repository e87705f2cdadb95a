// The column view over real folders on the offscreen platform (pin the run with taskset), each
// round with a fresh column browser of 1200 × 800, each figure beside the listing engine's own time
// for the same folder measured in the same round:
//   - opening a folder of 100,000 files as the first column: from the request until its rows are
//     painted (target: the engine's time plus 100 ms), and the heap per row while they are shown
//     (target 1 KB);
//   - walking down 10 levels of 1,000 items with the keyboard (Down selects the next folder, Right
//     enters its column): from each Down until the new column is painted (target: that folder's
//     engine time plus 16 ms), the median and the worst, and the main thread's longest turn
//     meanwhile (target 16 ms);
//   - a width fit of a column of 1,999 names (target 20 ms);
//   - a file added to a shown column of 10,000: how often each column was rebuilt (target: that
//     column once, the others never) and the time from the turn of the rebuild until it is painted
//     (target 100 ms).
// Prints figures; no pass or fail.
//
// Usage: bench_columnview [folder for the test folders, default /tmp/obcv] [rounds, default 3]
//                         [only this part: open, walk, fit or refresh]

#include <QApplication>

#include "BenchStats.h"
#include "ListingBench.h"
#include "TemporaryHome.h"
#include "ZKNSBView.h"
#include "ZKNSBViewController.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace benchsupport;

namespace {

constexpr int kBigFiles = 100000;
constexpr int kLevels = 10;
constexpr int kLevelItems = 1000;
constexpr int kFitNames = 1999;
constexpr int kRefreshFiles = 10000;

constexpr double kOpenOverEngineMs = 100;
constexpr double kBytesPerRow = 1024;
constexpr double kColumnOverEngineMs = 16;
constexpr double kTurnMs = 16;
constexpr double kFitMs = 20;
constexpr double kRefreshMs = 100;
const QSize kWindow(1200, 800);

double ms(qint64 ns) { return double(ns) / 1e6; }

// big/: 100,000 files. walk/: every level holds the empty folder "a", the folder "b" (the next
// level) and files up to 1,000 items. fit/: 1,999 names of many lengths. refresh/ten/: 10,000 files.
void makeFolders(const QByteArray &base)
{
    struct stat st;
    const QByteArray marker = base + "/.complete";
    if (::stat(marker.constData(), &st) == 0)
        return;
    std::printf("making the folders in %s …\n", base.constData());
    QDir().mkpath(QString::fromLocal8Bit(base + "/big"));
    for (int i = 0; i < kBigFiles; ++i)
        touch(base + "/big/file-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".png"));
    QByteArray level = base + "/walk";
    for (int l = 0; l <= kLevels; ++l) {
        QDir().mkpath(QString::fromLocal8Bit(level + "/a"));
        QDir().mkpath(QString::fromLocal8Bit(level + "/b"));
        for (int i = 2; i < kLevelItems; ++i)
            touch(level + "/c-" + QByteArray::number(i) + ".txt");
        level += "/b";
    }
    QDir().mkpath(QString::fromLocal8Bit(base + "/fit"));
    for (int i = 0; i < kFitNames; ++i)
        touch(base + "/fit/" + QByteArray(1 + (i * 7919) % 60, char('a' + i % 26)) + "-" + QByteArray::number(i));
    QDir().mkpath(QString::fromLocal8Bit(base + "/refresh/ten"));
    touch(base + "/refresh/readme.txt");
    for (int i = 0; i < kRefreshFiles; ++i)
        touch(base + "/refresh/ten/item-" + QByteArray::number(i) + ".txt");
    touch(marker);
}

ZKFileServerRequestPtr requestFor(const QString &path)
{
    return ZKFileServerRequest::requestWithDirectory(ZKFileDesc::descNoResolve(path));
}

// The engine alone, sorting as a column browser does.
EngineRun engineFor(const QString &dir)
{
    ZKNSBViewController c(1);
    return runEngine(dir, c.dataMgr()->serverSettings());
}

// A column browser in a shown window.
struct Shown {
    std::unique_ptr<ZKNSBViewController> c = std::make_unique<ZKNSBViewController>(1);
    ZKNSBView *view = c->nsbView();
    Shown()
    {
        c->containingView()->resize(kWindow);
        c->containingView()->show();
        if (!QTest::qWaitForWindowExposed(c->containingView()))
            std::printf("  the window was not exposed\n");
    }
    qsizetype rows(int column) const { return view->numberOfRowsInColumn(column); }
    qsizetype rowNamed(int column, const QString &name) const
    {
        for (qsizetype r = 0; r < rows(column); ++r)
            if (const ZKNSBNodePtr n = view->nodeAtRow(r, column); n && n->displayName() == name)
                return r;
        return -1;
    }
};

struct Figures {
    std::vector<double> engineBig, open, over, bytes, walkKeyToPaint, walkOver, walkTurn, fitFirst, fitAgain, engineTen,
        refreshPaint, refreshTurn;
    int otherRebuilds = 0, ownRebuilds = 0, failures = 0;
};

void openBig(const QString &big, Figures &f)
{
    const EngineRun engine = engineFor(big);
    f.engineBig.push_back(engine.ms);
    malloc_trim(0);
    const size_t before = heapBytes();
    {
        Shown s;
        PaintWatch watch(qApp);
        QElapsedTimer clock;
        clock.start();
        s.c->setServerRequest(requestFor(big), nullptr);
        const qint64 painted = watch.wait(clock, [&] { return s.rows(0) >= engine.count; }, 120000);
        if (painted < 0) {
            std::printf("  the column of %lld rows was not painted (%lld rows)\n", qlonglong(engine.count),
                        qlonglong(s.rows(0)));
            ++f.failures;
            return;
        }
        f.open.push_back(ms(painted));
        f.over.push_back(ms(painted) - engine.ms);
        settle(300);
        f.bytes.push_back(double(heapBytes() - before) / double(engine.count));
    }
    waitReleased(big);
}

void walk(const QString &root, Figures &f)
{
    std::vector<double> engine;
    QString level = root;
    for (int l = 0; l < kLevels; ++l) {
        level += QStringLiteral("/b");
        engine.push_back(engineFor(level).ms);
    }
    Shown s;
    s.c->setServerRequest(requestFor(root), nullptr);
    if (!QTest::qWaitFor([&] { return s.rows(0) == kLevelItems; }, 30000)) {
        std::printf("  the walk's first column did not come\n");
        ++f.failures;
        return;
    }
    s.view->focusColumn(0);
    s.view->selectRow(s.rowNamed(0, QStringLiteral("a")), 0);
    QElapsedTimer clock;
    clock.start();
    Ticker ticker(clock, [&] { return qint64(s.view->numberOfColumns()); });
    ticker.start();
    for (int l = 0; l < kLevels; ++l) {
        // From "a" (selected) down to "b": b's column opens and lists.
        PaintWatch watch(qApp);
        const qint64 start = clock.nsecsElapsed();
        QTest::keyClick(s.view->tableInColumn(l), Qt::Key_Down);
        const qint64 painted = watch.wait(clock, [&] {
            return s.view->numberOfColumns() == l + 2 && s.rows(l + 1) == kLevelItems;
        }, 30000);
        if (painted < 0) {
            std::printf("  level %d was not painted (%d columns, %lld rows, selected row %lld)\n", l + 1,
                        s.view->numberOfColumns(), qlonglong(s.rows(l + 1)),
                        qlonglong(s.view->selectedRowsInColumn(l).value(0, -1)));
            ++f.failures;
            break;
        }
        f.walkKeyToPaint.push_back(ms(painted - start));
        f.walkOver.push_back(ms(painted - start) - engine[size_t(l)]);
        // Right enters b's column with its first row ("a") selected.
        QTest::keyClick(s.view->tableInColumn(l), Qt::Key_Right);
        if (!QTest::qWaitFor([&] { return s.view->selectedRowsInColumn(l + 1).size() == 1; }, 10000)) {
            std::printf("  Right did not enter level %d\n", l + 1);
            ++f.failures;
            break;
        }
    }
    ticker.stop();
    f.walkTurn.push_back(ticker.maxTurnMs());
}

void fit(const QString &dir, Figures &f)
{
    Shown s;
    s.c->setServerRequest(requestFor(dir), nullptr);
    if (!QTest::qWaitFor([&] { return s.rows(0) == kFitNames; }, 30000)) {
        std::printf("  the names to fit did not come\n");
        ++f.failures;
        return;
    }
    // The first fit on the next turn of the column's load, then again with everything measured.
    QElapsedTimer t;
    t.start();
    const int width = s.view->calculateSizeToFitWidthOfColumn(0);
    f.fitFirst.push_back(ms(t.nsecsElapsed()));
    for (int k = 0; k < 5; ++k) {
        t.restart();
        if (s.view->calculateSizeToFitWidthOfColumn(0) != width)
            ++f.failures;
        f.fitAgain.push_back(ms(t.nsecsElapsed()));
    }
}

void refresh(const QString &parent, Figures &f)
{
    const QString ten = parent + QStringLiteral("/ten");
    f.engineTen.push_back(engineFor(ten).ms);
    Shown s;
    s.c->setServerRequest(requestFor(parent), nullptr);
    if (!QTest::qWaitFor([&] { return s.rows(0) == 2; }, 30000)) {
        ++f.failures;
        return;
    }
    s.view->selectRow(s.rowNamed(0, QStringLiteral("ten")), 0);
    if (!QTest::qWaitFor([&] { return s.view->numberOfColumns() == 2 && s.rows(1) == kRefreshFiles; }, 30000)) {
        std::printf("  the column of 10,000 did not come\n");
        ++f.failures;
        return;
    }
    settle(300);
    int resets[2] = {0, 0};
    for (int c = 0; c < 2; ++c)
        QObject::connect(s.view->tableInColumn(c)->model(), &QAbstractItemModel::modelReset, [&resets, c] { ++resets[c]; });
    const QByteArray extra = QFile::encodeName(ten + QStringLiteral("/zz-extra.txt"));
    QElapsedTimer clock;
    clock.start();
    Ticker ticker(clock, [&] { return qint64(s.rows(1)); });
    ticker.start();
    PaintWatch watch(s.view->tableInColumn(1)->viewport());
    touch(extra);
    const qint64 painted = watch.wait(clock, [&] { return s.rows(1) == kRefreshFiles + 1; }, 30000);
    ticker.stop();
    settle(300);
    ::unlink(extra.constData());
    if (painted < 0 || ticker.changeTurnStart() < 0) {
        std::printf("  the added file was not shown\n");
        ++f.failures;
        return;
    }
    f.refreshPaint.push_back(ms(painted - ticker.changeTurnStart()));
    f.refreshTurn.push_back(ticker.maxTurnMs());
    f.ownRebuilds = std::max(f.ownRebuilds, resets[1]);
    f.otherRebuilds = std::max(f.otherRebuilds, resets[0]);
    settle(300);
}

const char *verdict(bool ok) { return ok ? "ok" : "OVER"; }

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    prepareOffscreenProcess(home);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ombrix"));
    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obcv");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    makeFolders(base);
    const QString top = QString::fromLocal8Bit(base);

    Figures f;
    const QByteArray only = argc > 3 ? QByteArray(argv[3]) : QByteArray();
    const auto runs = [&](const char *part) { return only.isEmpty() || only == part; };
    for (int r = 0; r < rounds; ++r) {
        if (runs("open"))
            openBig(top + QStringLiteral("/big"), f);
        if (runs("walk"))
            walk(top + QStringLiteral("/walk"), f);
        if (runs("fit"))
            fit(top + QStringLiteral("/fit"), f);
        if (runs("refresh"))
            refresh(top + QStringLiteral("/refresh"), f);
    }

    std::printf("column view, %d rounds (median / worst)\n", rounds);
    std::printf("engine, 100,000 items             %7.1f / %7.1f ms\n", median(f.engineBig), worst(f.engineBig));
    std::printf("first column painted              %7.1f / %7.1f ms\n", median(f.open), worst(f.open));
    std::printf("  over the engine                 %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.over),
                worst(f.over), kOpenOverEngineMs, verdict(worst(f.over) <= kOpenOverEngineMs));
    std::printf("heap per row while shown          %7.0f / %7.0f B    target %.0f B: %s\n", median(f.bytes),
                worst(f.bytes), kBytesPerRow, verdict(worst(f.bytes) <= kBytesPerRow));
    std::printf("walk: key to new column painted   %7.1f / %7.1f ms\n", median(f.walkKeyToPaint),
                worst(f.walkKeyToPaint));
    std::printf("  over the folder's engine time   %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.walkOver),
                worst(f.walkOver), kColumnOverEngineMs, verdict(worst(f.walkOver) <= kColumnOverEngineMs));
    std::printf("  longest main-thread turn        %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.walkTurn),
                worst(f.walkTurn), kTurnMs, verdict(worst(f.walkTurn) <= kTurnMs));
    std::printf("width fit of 1,999 names, first   %7.2f / %7.2f ms   target %.0f ms: %s\n", median(f.fitFirst),
                worst(f.fitFirst), kFitMs, verdict(worst(f.fitFirst) <= kFitMs));
    std::printf("  again                           %7.2f / %7.2f ms\n", median(f.fitAgain), worst(f.fitAgain));
    std::printf("engine, 10,000 items              %7.1f / %7.1f ms\n", median(f.engineTen), worst(f.engineTen));
    std::printf("one file added: rebuilt to paint  %7.1f / %7.1f ms   target %.0f ms: %s\n", median(f.refreshPaint),
                worst(f.refreshPaint), kRefreshMs, verdict(worst(f.refreshPaint) <= kRefreshMs));
    std::printf("  longest main-thread turn        %7.1f / %7.1f ms\n", median(f.refreshTurn), worst(f.refreshTurn));
    std::printf("  rebuilds: its column %d (target 1), the column before it %d (target 0): %s\n", f.ownRebuilds,
                f.otherRebuilds, verdict(f.ownRebuilds == 1 && f.otherRebuilds == 0));
    if (f.failures)
        std::printf("%d steps failed\n", f.failures);
    return 0;
}
