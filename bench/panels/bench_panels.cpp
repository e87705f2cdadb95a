// The panels, in one run, medians of interleaved rounds:
// - Go to Folder on a folder of 10,000 subfolders: the time until the first rows show (the
//   folder-list cache's worker listing, a fresh cache each round) beside `ls -f` of the folder.
//   Target: at most 3 times.
// - Re-filtering as the person types ("s", "su", "sub", "sub1", "sub12", "ub9" and back to none)
//   beside a QSortFilterProxyModel with a case-insensitive contains filter over the same names.
//   Target: at most 0.5 times.
// - Select Items over 100,000 visible items of a browser window: the name, extension and date
//   tests (each matching every item, the worst case) beside selecting all of them in the same view.
//   Target: at most 2 times.
// Prints figures and ratios; no pass or fail.
//
// Usage: bench_panels [folder for the test folders, default /tmp/obp] [rounds, default 5]

#include "BenchStats.h"
#include "ListingBench.h"
#include "Browser.h"
#include "TemporaryHome.h"
#include "ZKBrowserViewController.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKGotoFolderUIModel.h"
#include "ZKSelectionPanelController.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QSortFilterProxyModel>
#include <QStringListModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <sys/stat.h>

namespace {
constexpr int kFolders = 10000;
constexpr int kFiles = 100000;

void makeFoldersOnce(const QByteArray &dir, int count)
{
    struct stat st;
    if (::stat((dir + "/.complete").constData(), &st) == 0)
        return;
    ::mkdir(dir.constData(), 0755);
    std::printf("making %d folders in %s …\n", count, dir.constData());
    for (int i = 0; i < count; ++i)
        ::mkdir((dir + "/sub" + QByteArray::number(i)).constData(), 0755);
    touch(dir + "/.complete");
}

double msSince(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

const QStringList kTyping = {"s", "su", "sub", "sub1", "sub12", "ub9", ""};
}

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obp");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::mkdir(base.constData(), 0755);
    const QByteArray folders = base + "/folders";
    makeFoldersOnce(folders, kFolders);
    const QByteArray files = base + "/files";
    makeFilesOnce(files, kFiles, [](int i) { return QByteArray("file" + QByteArray::number(i) + ".txt"); });

    // ---- Go to Folder: first rows, and re-filtering.
    std::vector<double> firstRows, ls, ourFilter, proxyFilter;
    QStringList names;
    for (int r = 0; r < rounds; ++r) {
        {
            ZKGotoFolderUIModel model;
            QElapsedTimer t;
            t.start();
            model.setDirectory(ZKFileDesc::descNoResolve(QString::fromLocal8Bit(folders)));
            (void)QTest::qWaitFor([&] { return model.list().has_value(); }, 60000);
            firstRows.push_back(msSince(t));
            // A big folder's first rows come before the whole list: the filter runs over all of it.
            (void)QTest::qWaitFor([&] { return model.list() && model.list()->size() >= kFolders; }, 60000);
            if (names.isEmpty())
                for (const auto &row : *model.list())
                    names << row->name;
            t.restart();
            for (const QString &typed : kTyping)
                model.setFilter(typed);
            ourFilter.push_back(msSince(t));
        }
        {
            QElapsedTimer t;
            t.start();
            QProcess::execute(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ls -f '%1' > /dev/null").arg(QString::fromLocal8Bit(folders))});
            ls.push_back(msSince(t));
        }
        {
            QStringListModel source(names);
            QSortFilterProxyModel proxy;
            proxy.setSourceModel(&source);
            proxy.setFilterCaseSensitivity(Qt::CaseInsensitive);
            (void)proxy.rowCount();
            QElapsedTimer t;
            t.start();
            for (const QString &typed : kTyping) {
                proxy.setFilterFixedString(typed);
                (void)proxy.rowCount();
            }
            proxyFilter.push_back(msSince(t));
        }
    }
    std::printf("go to folder, %d subfolders: first rows %.2f ms, ls -f %.2f ms, ratio %.2f (target <= 3)\n", kFolders,
                median(firstRows), median(ls), median(firstRows) / std::max(median(ls), 1e-6));
    std::printf("re-filtering %d keystrokes: ours %.2f ms, proxy model %.2f ms, ratio %.2f (target <= 0.5)\n", int(kTyping.size()),
                median(ourFilter), median(proxyFilter), median(ourFilter) / std::max(median(proxyFilter), 1e-6));

    // ---- Select Items in a browser window showing 100,000 files.
    ZKFileBrowserDocument *doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    doc->showFolder(ZKFileDesc::descNoResolve(QString::fromLocal8Bit(files)));
    ZKCombiBrowser *b = doc->browser();
    (void)QTest::qWaitFor([&] { return b->serverRequest() && !b->isBusy() && b->visibleItems().size() >= kFiles; }, 120000);
    // The combined view's list page holds the view controller.
    Browser *inner = b->combiView() ? b->combiView()->activeBrowser() : nullptr;
    auto *view = inner ? dynamic_cast<ZKBrowserViewController *>(inner->browserView()) : nullptr;
    if (!view) {
        std::printf("no view controller\n");
        return 1;
    }
    const qsizetype count = view->visibleItems().size();
    QList<qsizetype> all(count);
    for (qsizetype i = 0; i < count; ++i)
        all[i] = i;
    auto *sheet = new ZKSelectionPanelController(nullptr, view);
    sheet->selectionModel()->setSavesToPreferences(false);
    sheet->findChild<QLineEdit *>(QStringLiteral("nameStartsWith"))->setText(QStringLiteral("file"));
    sheet->findChild<QLineEdit *>(QStringLiteral("extensionText"))->setText(QStringLiteral("txt"));
    sheet->findChild<QCheckBox *>(QStringLiteral("modificationDateEnabled"))->setChecked(true);
    auto *tabs = sheet->findChild<QTabWidget *>();
    std::vector<double> selectAll, byName, byExtension, byDate;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        view->deselectAll();
        t.start();
        view->selectVisibleIndexes(all, false);
        view->scrollToSelection();
        selectAll.push_back(msSince(t));
        for (auto [page, out] : {std::pair{0, &byName}, std::pair{1, &byExtension}, std::pair{4, &byDate}}) {
            tabs->setCurrentIndex(page);
            view->deselectAll();
            t.restart();
            sheet->selectAction();
            out->push_back(msSince(t));
        }
        std::printf("round %d: %lld selected\n", r, qint64(view->numItemsSelected()));
    }
    const double anchor = std::max(median(selectAll), 1e-6);
    std::printf("select items over %lld items: select all %.2f ms; name %.2f ms (ratio %.2f), extension %.2f ms (%.2f), "
                "date %.2f ms (%.2f) (target <= 2)\n",
                qint64(count), median(selectAll), median(byName), median(byName) / anchor, median(byExtension),
                median(byExtension) / anchor, median(byDate), median(byDate) / anchor);
    delete sheet;
    doc->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
