// The freeform desktop layout against the grid, on the offscreen platform (pin the run with
// taskset), each figure the median of the rounds:
//   - a freeform pass over 5,000 remembered items, a quarter of them remembered on a place an
//     earlier item holds, beside the grid laying out the same items and answering the rectangle of
//     each (target: at most 5 times it); the same at 20,000 items (target: at most 5 times the
//     5,000 figure);
//   - placing 10,000 arriving names against a store of 10,000 positions, beside a bare QHash
//     lookup of the same names (target: at most 10 times it);
//   - ten icon moves within half a second: how many times the attribute file is written
//     (target: once).
// Prints figures; no pass or fail.
//
// Usage: bench_freeform [folder for the test folders, default /tmp/obfree] [rounds, default 5]

#include "BenchStats.h"
#include "ListingBench.h"
#include "ZKBlockPaginator.h"
#include "ZKDirectoryAttributesMgr.h"
#include "ZKFreeformPaginator.h"
#include "ZKIconPositionMap.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <sys/stat.h>

namespace {
const QSizeF kItem(90, 110);
const QRectF kScreen(0, 0, 3840 * 4, 2160 * 2);   // room for 20,000 cells

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

ZKFileServerItemList makeItems(const QByteArray &dir, int count)
{
    struct stat st;
    if (::stat((dir + "/.complete").constData(), &st) != 0) {
        std::printf("making %d files in %s …\n", count, dir.constData());
        QDir().mkpath(QString::fromLocal8Bit(dir));
        for (int i = 0; i < count; ++i)
            touch(dir + "/file-" + QByteArray::number(i) + ".txt");
        touch(dir + "/.complete");
    }
    ZKFileServerItemList items;
    for (int i = 0; i < count; ++i)
        items.append(ZKFileServerItem::item(ZKFileDesc::descNoResolve(dir + "/file-" + QByteArray::number(i) + ".txt")));
    return items;
}

// Remembers a place for every item: cells in order, every fourth on its predecessor's place.
void remember(ZKDirectoryAttributesMgr &mgr, const ZKFileServerItemList &items)
{
    ZKFreeformFreespaceMgr cells(ZKRectArray::rectArray(kScreen), kItem);
    QRectF last;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QRectF r = (i % 4 == 3) ? last : cells.rectAtIndex(i);
        mgr.setIconCenterPoint(r.center(), items.at(i)->desc(), kScreen);
        last = r;
    }
    mgr.flush();
}

struct Figures {
    double freeform;
    double grid;
};

Figures layout(ZKDirectoryAttributesMgr &mgr, const ZKFileServerItemList &items, int rounds)
{
    std::vector<double> freeform, grid;
    for (int r = 0; r < rounds; ++r) {
        ZKFreeformPaginator paginator(&mgr);
        paginator.setAreas(ZKRectArray::rectArray(kScreen), ZKRectArray::rectArray(kScreen), kScreen);
        paginator.setItemSize(kItem);
        QElapsedTimer t;
        t.start();
        paginator.paginateItems(items);
        freeform.push_back(ms(t));
        ZKBlockPaginator g;
        t.start();
        g.setArea(kScreen);
        g.setCellSize(QSizeF(kItem.width() + 8, kItem.height() + 8));
        g.setCount(items.size());
        double sum = 0;
        for (qsizetype i = 0; i < items.size(); ++i)
            sum += g.rectForIndex(i).x();
        grid.push_back(ms(t) + (sum < 0 ? 1 : 0));
    }
    return {median(freeform), median(grid)};
}
}

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray root = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obfree");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    QTemporaryDir settings;

    ZKDirectoryAttributesMgr mgr(settings.path() + QStringLiteral("/Desktop"));
    mgr.setMenuBarTopRight(QPointF(kScreen.width(), 0));
    const ZKFileServerItemList small = makeItems(root + "/5000", 5000);
    const ZKFileServerItemList large = makeItems(root + "/20000", 20000);
    remember(mgr, small);
    remember(mgr, large);
    const Figures f5 = layout(mgr, small, rounds);
    const Figures f20 = layout(mgr, large, rounds);
    std::printf("freeform pass, 5,000 items (a quarter colliding): %.2f ms; grid: %.2f ms; ratio %.2f (target ≤ 5)\n", f5.freeform, f5.grid,
                f5.freeform / std::max(f5.grid, 1e-3));
    std::printf("freeform pass, 20,000 items: %.2f ms; ratio to 5,000: %.2f (target ≤ 5)\n", f20.freeform, f20.freeform / f5.freeform);

    // Names against a store.
    QStringList names;
    for (int i = 0; i < 10000; ++i)
        names << QStringLiteral("photo-%1.jpg").arg(i);
    std::vector<double> store, hash;
    for (int r = 0; r < rounds; ++r) {
        auto map = ZKIconPositionMap::mapWithoutDrag();
        for (const QString &n : names)
            map->addName(n);
        map->recordDropPoint(QPoint(500, 500));
        ZKIconPositionMapStore s;
        s.addMap(map);
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QElapsedTimer t;
        t.start();
        int placed = 0;
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            placed += s.originForMatchingName(*it, kItem, now).x() < 1e9;
        store.push_back(ms(t));
        QHash<QString, int> bare;
        for (int i = 0; i < names.size(); ++i)
            bare.insert(names.at(i), i);
        t.start();
        qint64 sum = 0;
        for (auto it = names.crbegin(); it != names.crend(); ++it)
            sum += bare.value(*it);
        hash.push_back(ms(t) + (sum < 0 || placed < 0 ? 1 : 0));
    }
    std::printf("placing 10,000 names against 10,000 positions: %.2f ms; bare QHash lookup: %.3f ms; ratio %.1f (target ≤ 10)\n",
                median(store), median(hash), median(store) / std::max(median(hash), 1e-3));

    // Ten moves within half a second.
    ZKDirectoryAttributesMgr moves(settings.path() + QStringLiteral("/Moves"));
    for (int i = 0; i < 10; ++i)
        moves.setIconCenterPoint(QPointF(100 + i, 100), small.at(0)->desc(), kScreen);
    ZKPersistentDictionary *file = moves.attributesForDirectory(small.at(0)->desc()->parentDesc())->persistentDictionary();
    QTest::qWait(ZKPersistentDictionary::kSaveDelayMs * 3);
    std::printf("ten moves in half a second: %d write(s) (target 1)\n", file->saveCount());
    return 0;
}
