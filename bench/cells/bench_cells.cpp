// Scrolling a 100,000-row file list page by page on the offscreen platform: the time to repaint
// each page (our outline view with its name, text, star and tag cells), beside a plain QTreeView
// drawing the same texts with Qt's own delegate, interleaved; and how often the icon lookups of
// the pages after the first screen found their icon in the shared cache. Also saves a screenshot
// of a populated list. Prints figures and ratios; no pass or fail.
//
// Usage: bench_cells [folder for the test folder, default /tmp/obc] [rows, default 100000]

#include "ListFixture.h"
#include "PageScroll.h"
#include "ZKIconImager.h"
#include "ZKImageStore.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace listfixture;

namespace {

// What people expect of a scroll: each page repainted well within one frame.
constexpr double kPageBudgetMs = 8.0;
constexpr double kHitRateGoal = 0.99;

// The same texts in a plain table model, for Qt's own view and delegate.
class PlainModel : public QAbstractTableModel {
public:
    explicit PlainModel(const ZKFileServerItemList &items)
    {
        for (const auto &item : items)
            m_rows.append({item->textForAttributeID(ZKAttributeName), item->textForAttributeID(ZKAttributeDate),
                           item->textForAttributeID(ZKAttributeSize), item->textForAttributeID(ZKAttributeKind)});
    }
    int rowCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : int(m_rows.size()); }
    int columnCount(const QModelIndex &p = {}) const override { return p.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex &i, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(m_rows[i.row()][i.column()]) : QVariant();
    }

private:
    QList<QStringList> m_rows;
};

void report(const char *what, const std::vector<double> &ours, const std::vector<double> &plain)
{
    const double m = percentile(ours, 0.5), p95 = percentile(ours, 0.95), mx = percentile(ours, 1.0);
    const double pm = percentile(plain, 0.5);
    std::printf("%-28s pages %4zu  median %6.2f ms  p95 %6.2f ms  max %6.2f ms   plain QTreeView median %6.2f ms  "
                "ratio %.2f  %s\n",
                what, ours.size(), m, p95, mx, pm, m / pm, mx < kPageBudgetMs ? "(every page under 8 ms)" : "(OVER 8 ms)");
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/obc");
    const int rows = argc > 2 ? std::atoi(argv[2]) : 100000;

    QElapsedTimer setup;
    setup.start();
    QDir(root).removeRecursively();
    const ZKFileServerItemList items = makeManyItems(root + QStringLiteral("/many"), rows);
    std::printf("made %d files in %.2f s\n", rows, double(setup.elapsed()) / 1000);

    // What one row's preparation costs outside the drawing.
    {
        QElapsedTimer t;
        const int n = std::min(rows, 20000);
        auto perRow = [&](const char *what, auto fn) {
            t.start();
            for (int i = 0; i < n; ++i)
                fn(items[i]);
            std::printf("  %-24s %6.2f us a row\n", what, double(t.nsecsElapsed()) / 1e3 / n);
        };
        perRow("icon key (MIME type)", [](const ZKFileServerItemPtr &it) { ZKImageStore::iconKey(it->desc()); });
        perRow("name text", [](const ZKFileServerItemPtr &it) { it->textForAttributeID(ZKAttributeName); });
        perRow("date text", [](const ZKFileServerItemPtr &it) { it->textForAttributeID(ZKAttributeDate); });
        perRow("size text", [](const ZKFileServerItemPtr &it) { it->textForAttributeID(ZKAttributeSize); });
        perRow("kind text", [](const ZKFileServerItemPtr &it) { it->textForAttributeID(ZKAttributeKind); });
        perRow("tags value", [](const ZKFileServerItemPtr &it) { it->valueForAttributeID(ZKAttributeTags); });
    }

    ZKFileOutlineModel model;
    model.setColumnIdentifiers(standardColumns());
    model.setRootItems(items);
    ListDelegate delegate(&model);
    ZKOutlineView view;
    view.setModel(&model);
    view.setDelegate(&delegate);
    view.setAlternatingRowColors(true);
    view.resize(1000, 800);
    sizeColumns(&view);
    view.show();

    PlainModel plainModel(items);
    QTreeView plain;
    plain.setUniformRowHeights(true);
    plain.setRootIsDecorated(false);
    plain.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    plain.setAlternatingRowColors(true);
    plain.setModel(&plainModel);
    plain.resize(1000, 800);
    for (int c = 0; c < 4; ++c)
        plain.header()->resizeSection(c, c == 0 ? 300 : 150);
    plain.show();
    QCoreApplication::processEvents();

    ZKIconImageCache &cache = ZKIconImageCache::sharedInstance();
    cache.clear();
    cache.resetStatistics();
    scrollPages(&view, 0, 1);   // the first screen fills the cache
    std::printf("first screen: %lld icon lookups, %lld rendered\n", cache.hits() + cache.misses(), cache.misses());
    cache.resetStatistics();

    const int rowsPerPage = view.viewport()->height() / view.rowHeight();
    const int pages = rows / std::max(1, rowsPerPage);
    // Interleaved rounds: the top of the list, the middle, the end.
    std::vector<double> ours, theirs;
    const int chunk = std::min(200, pages / 3);
    for (int start : {1, pages / 2, std::max(1, pages - chunk)}) {
        const auto a = scrollPages(&view, start, chunk);
        const auto b = scrollPages(&plain, start, chunk);
        ours.insert(ours.end(), a.begin(), a.end());
        theirs.insert(theirs.end(), b.begin(), b.end());
    }
    std::printf("%d rows, %d rows a page, %d pages in all\n", rows, rowsPerPage, pages);
    report("page repaint (3 x 200 pages)", ours, theirs);
    std::printf("the first 10 pages:");
    for (int i = 0; i < 10 && i < int(ours.size()); ++i)
        std::printf(" %.2f", ours[size_t(i)]);
    std::printf(" ms\n");

    // Every page, top to bottom.
    const auto all = scrollPages(&view, 1, pages);
    report("every page once", all, theirs);

    const qint64 lookups = cache.hits() + cache.misses();
    const double rate = lookups ? double(cache.hits()) / double(lookups) : 1.0;
    std::printf("icon cache after the first screen: %lld lookups, %lld hits, %lld misses: hit rate %.4f %s\n", lookups,
                cache.hits(), cache.misses(), rate, rate >= kHitRateGoal ? "(at least 99 %)" : "(BELOW 99 %)");

    // A populated list to look at.
    const ZKFileServerItemList sample = makeSampleItems(root + QStringLiteral("/sample"), sampleEntries());
    model.setRootItems(sample);
    view.resize(1000, 420);
    view.selectRowIndexes({4, 5}, false);
    QCoreApplication::processEvents();
    const QString shot = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../bench-cells-list.png"));
    if (view.grab().save(shot))
        std::printf("screenshot: %s\n", qPrintable(QDir::cleanPath(shot)));
    view.clearDelegate();
    QDir(root).removeRecursively();
    return 0;
}
