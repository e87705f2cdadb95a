// The find window's results over a name search that finds 100,000 files, on the offscreen
// platform, with the anchors measured in the same run:
//   - the engine alone: listing the 100,000-item folder, and the search itself to its complete list;
//   - the results streaming into the list and into the icons: the main thread's longest turn
//     (target 16 ms), and the time until the complete list is painted (target: the search's time
//     plus 100 ms);
//   - the icons' comparison of 100,000 items (off the main thread in the view), of the listing's
//     own items and of other item objects for the same files, beside a bare loop over the same
//     keys (target 3×);
//   - taking 1,000 of the 100,000 results off the list: the list's look-ups of their rows beside a
//     bare QHash removal loop over the same keys (target 3×), and the main thread's longest turn
//     while the rows go;
//   - type-to-select in the list (target 16 ms a key);
//   - page repaints of the list and of the icons while scrolling (median and p95).
// Each figure is the median of the rounds. Prints figures and ratios; no pass or fail. Pin the run
// (taskset -c 1-4) for figures worth comparing.
//
// Usage: bench_findviews [folder for the tree, default /tmp/obfv] [rounds, default 3]

#include "BenchStats.h"
#include "ListingBench.h"
#include "PageScroll.h"
#include "ZKFindOutlineView.h"
#include "ZKFindResultsView.h"
#include "ZKIconFindResultsView.h"
#include "ZKIconView.h"
#include "ZKOutlineFindResultsView.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <fcntl.h>
#include <unistd.h>

using namespace benchsupport;

namespace {

constexpr int kItems = 100000;
constexpr int kRemoved = 1000;

void makeTree(const QByteArray &base)
{
    const QByteArray dir = base + "/flat";
    const QByteArray marker = base + "/.made";
    if (QFile::exists(QString::fromUtf8(marker)))
        return;
    QDir().mkpath(QString::fromUtf8(dir));
    for (int i = 0; i < kItems; ++i)
        touch(dir + "/res-" + QByteArray::number(i) + (i % 3 ? ".txt" : ".png"));
    touch(marker);
}

// The find window's controller as the results see it.
struct Window : ZKFindUIAccessDelegate {
    ZKFindWindowController c;
    ZKFindUIAccessPtr access = ZKFindUIAccess::findUIAccessWithDelegate(this);
    ZKFindResultsView view;
    explicit Window(int type)
    {
        ZKUserDefaults::standardUserDefaults().setInteger(ZKFindResultsView::kViewTypeKey, type);
        view.setupWithController(access);
        c.setUIAccess(&view);
        view.resize(900, 700);
        view.show();
    }
    ~Window() override
    {
        c.stopFind();
        c.setUIAccess(nullptr);
        access->clearDelegate();
    }
    ZKFileServer &findUIAccess_fileServer() override { return c.fileServer(); }
    ZKFileServerItemList findUIAccess_findList() override { return c.findList(); }
    void findUIAccess_removeItems(const ZKFileDescList &) override {}
    ZKFileServerItemList findUIAccess_selectedItems() override { return view.selectedItems(); }
    void findUIAccess_doubleClick() override {}
    void findUIAccess_actionButtonClick() override {}
    void findUIAccess_handleSelectionChanged() override {}
    void findUIAccess_copy(QObject *) override {}
    void findUIAccess_zoomEffectsForSelection() override {}
    qint64 shown() const
    {
        if (auto *list = view.outlineResults())
            return list->outlineView()->numberOfRows();
        return view.iconResults() ? view.iconResults()->fileItems().size() : 0;
    }
    QAbstractScrollArea *scrollArea() const
    {
        if (auto *list = view.outlineResults())
            return list->outlineView();
        return view.iconResults()->iconView();
    }
};

struct Streaming { double searchMs = 0, paintedMs = 0, maxTurnMs = 0; };

Streaming stream(Window &w, const QString &folder)
{
    Streaming out;
    QElapsedTimer clock;
    Ticker ticker(clock, [&] { return w.shown(); });
    PaintWatch watch(qApp);
    bool searched = false;
    w.c.updateFindButton = [&](bool busy) {
        if (!busy && !searched) {
            searched = true;
            out.searchMs = double(clock.nsecsElapsed()) / 1e6;
        }
    };
    w.c.form.searchLocations = {ZKFileDesc::descNoResolve(folder)};
    w.c.form.name = QStringLiteral("res-");
    clock.start();
    ticker.start();
    w.c.doSearch();
    const qint64 painted = watch.wait(clock, [&] { return searched && w.shown() == kItems; });
    ticker.stop();
    out.paintedMs = painted < 0 ? -1 : double(painted) / 1e6;
    out.maxTurnMs = ticker.maxTurnMs();
    w.c.updateFindButton = nullptr;
    return out;
}

void print(const char *what, const std::vector<double> &v, const char *unit = "ms")
{
    std::printf("  %-58s %9.2f %s (worst %.2f)\n", what, median(v), unit, worst(v));
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    prepareOffscreenProcess(home);
    QApplication app(argc, argv);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp/obfv");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;
    makeTree(QFile::encodeName(base));
    const QString folder = base + QStringLiteral("/flat");

    std::vector<double> listing, search[2], painted[2], turns[2], compare, compareCopies, bare, lookups, hashRemoval, removeTurn,
        typeKey, pages[2];
    for (int round = 0; round < rounds; ++round) {
        listing.push_back(runEngine(folder).ms);
        for (int type : {ZKFindResultsView::kListViewType, ZKFindResultsView::kIconViewType}) {
            const int k = type == ZKFindResultsView::kListViewType ? 0 : 1;
            Window w(type);
            const Streaming s = stream(w, folder);
            search[k].push_back(s.searchMs);
            painted[k].push_back(s.paintedMs);
            turns[k].push_back(s.maxTurnMs);
            const std::vector<double> scrolled = scrollPages(w.scrollArea(), 10, 40);
            pages[k].insert(pages[k].end(), scrolled.begin(), scrolled.end());

            if (type == ZKFindResultsView::kIconViewType) {
                // The comparison a rebuild makes off the main thread, beside a bare loop over the keys.
                const auto grouping = ZKIconFindResultsView::groupResults(w.c.findList());
                ZKIconFindResultsView::Grouping other = grouping;
                other.items.detach();
                QElapsedTimer t;
                t.start();
                volatile bool same = ZKIconFindResultsView::sameIcons(grouping, other);
                compare.push_back(double(t.nsecsElapsed()) / 1e6);
                (void)same;
                // The same files as other item objects: every key, path and name is compared.
                ZKIconFindResultsView::Grouping copies = grouping;
                for (ZKFileServerItemPtr &item : copies.items)
                    item = ZKFileServerItem::item(item->desc());
                t.restart();
                same = ZKIconFindResultsView::sameIcons(grouping, copies);
                compareCopies.push_back(double(t.nsecsElapsed()) / 1e6);
                t.restart();
                qsizetype equal = 0;
                for (qsizetype i = 0; i < grouping.items.size(); ++i)
                    equal += grouping.items.at(i)->desc()->dictionaryKey() == other.items.at(i)->desc()->dictionaryKey();
                bare.push_back(double(t.nsecsElapsed()) / 1e6);
                continue;
            }

            // Taking 1,000 results off: the look-ups of their rows, then the delivery that removes them.
            ZKOutlineFindResultsView *list = w.view.outlineResults();
            const ZKFileServerItemList all = w.c.findList();
            ZKFileServerItemList gone;
            for (int i = 0; i < kRemoved; ++i)
                gone.append(all.at(qsizetype(i) * (all.size() / kRemoved)));
            list->indexOfResult(gone.first()->desc());   // the look-up is made once, before
            QElapsedTimer t;
            t.start();
            qsizetype found = 0;
            for (const ZKFileServerItemPtr &item : gone)
                found += list->indexOfResult(item->desc()) >= 0;
            lookups.push_back(double(t.nsecsElapsed()) / 1e6);
            QHash<QString, qsizetype> hash;
            for (qsizetype i = 0; i < all.size(); ++i)
                hash.insert(all.at(i)->desc()->dictionaryKey(), i);
            QStringList keys;
            for (const ZKFileServerItemPtr &item : gone)
                keys << item->desc()->dictionaryKey();
            t.restart();
            for (const QString &key : keys)
                hash.remove(key);
            hashRemoval.push_back(double(t.nsecsElapsed()) / 1e6);
            QElapsedTimer clock;
            Ticker ticker(clock, [&] { return w.shown(); });
            PaintWatch watch(list->outlineView()->viewport());
            clock.start();
            ticker.start();
            w.c.removeItemsFromList(gone);
            watch.wait(clock, [&] { return w.shown() == kItems - kRemoved; });
            ticker.stop();
            removeTurn.push_back(ticker.maxTurnMs());
            if (found != kRemoved)
                std::printf("  (only %lld of the removed results were found)\n", qlonglong(found));

            // Type-to-select: a name typed a key at a time, each key searched on its own turn.
            list->outlineView()->setFocus();
            const QString typed = QStringLiteral("res-5123");
            for (const QChar ch : typed) {
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
                t.restart();
                QCoreApplication::sendEvent(list->outlineView(), &press);
                QCoreApplication::processEvents();
                typeKey.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            settle(int(ZKBrowserKeyEventHandler::kWordPause * 1000) + 100);
        }
        settle(300);
    }

    std::printf("find results over %d files (%d rounds)\n", kItems, rounds);
    print("listing the folder (the engine alone)", listing);
    print("the search to its complete list (in the list's run)", search[0]);
    print("list: complete list painted", painted[0]);
    std::printf("  %-58s %9.2f ms (target %.2f)\n", "list: painted after the search", median(painted[0]) - median(search[0]), 100.0);
    print("list: longest main-thread turn while streaming", turns[0]);
    print("icons: complete list painted", painted[1]);
    std::printf("  %-58s %9.2f ms (target %.2f)\n", "icons: painted after the search", median(painted[1]) - median(search[1]), 100.0);
    print("icons: longest main-thread turn while streaming", turns[1]);
    print("icons: comparison of 100,000 (the listing's own items)", compare);
    print("icons: comparison of 100,000 (other item objects)", compareCopies);
    print("bare loop over the same keys", bare);
    std::printf("  %-58s %9.2f× (target 3×)\n", "comparison of other objects / bare loop",
                median(compareCopies) / std::max(1e-6, median(bare)));
    print("list: rows of 1,000 results looked up", lookups);
    print("bare QHash removal of the same 1,000 keys", hashRemoval);
    std::printf("  %-58s %9.2f× (target 3×)\n", "look-ups / bare removal", median(lookups) / std::max(1e-6, median(hashRemoval)));
    print("list: longest main-thread turn while 1,000 rows go", removeTurn);
    print("list: type-to-select, a key", typeKey);
    std::printf("  %-58s %9.2f ms (p95 %.2f)\n", "list: page repaint", median(pages[0]), percentile(pages[0], 0.95));
    std::printf("  %-58s %9.2f ms (p95 %.2f)\n", "icons: page repaint", median(pages[1]), percentile(pages[1], 0.95));
    return 0;
}
