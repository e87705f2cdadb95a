// Hiding a selection of 50,000 items, as a move to the trash or a cut does before the operation
// runs (dropping items inside selected folders, the item filter, the removal from the display), in
// a real browser window, beside a bare loop inserting the same 50,000 paths into a hash set, in the
// same run, interleaved, medians. Target: a ratio of at most 10.
// Prints figures and the ratio; no pass or fail.
//
// Usage: bench_actions [folder for the test folder, default /tmp/oba] [rounds, default 5]

#include "BenchStats.h"
#include "ListingBench.h"
#include "Browser.h"
#include "BrowserActions.h"
#include "BrowserModel.h"
#include "TemporaryHome.h"
#include "ZKBrowserViewController.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <sys/stat.h>

namespace {
constexpr int kFiles = 50000;
}

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/oba");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::mkdir(base.constData(), 0755);
    const QByteArray dir = base + "/big";
    makeFilesOnce(dir, kFiles, [](int i) { return QByteArray("file" + QByteArray::number(i) + ".txt"); });

    ZKFileBrowserDocument *doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    doc->showFolder(ZKFileDesc::descNoResolve(QString::fromLocal8Bit(dir)));
    Browser *b = doc->browser();
    (void)QTest::qWaitFor([&] { return b->serverRequest() && !b->isBusy() && b->visibleItems().size() >= kFiles; }, 120000);
    ZKFileDescList all;
    for (const ZKFileServerItemPtr &item : b->visibleItems())
        all << item->desc();
    BrowserModel *model = b->browserModel();
    BrowserActions *actions = model->viewController()->browserActions();
    std::printf("%lld items listed\n", qint64(all.size()));

    std::vector<double> hide, bare;
    for (int r = 0; r < rounds; ++r) {
        b->selectDescs(all, false, false);
        (void)QTest::qWaitFor([&] { return b->numItemsSelected() == all.size(); }, 60000);
        QElapsedTimer t;
        t.start();
        const ZKFileDescList hidden = actions->hideSelectedItemsFromUser(false);
        hide.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        QSet<QByteArray> set;
        for (const ZKFileDescPtr &d : all)
            set.insert(d->nativePath());
        bare.push_back(t.nsecsElapsed() / 1e6);
        if (hidden.size() != all.size() || set.size() != all.size())
            std::printf("round %d: %lld hidden\n", r, qint64(hidden.size()));

        // Everything back for the next round.
        model->setItemFilter({});
        model->viewController()->dataMgr()->reloadRequest(model->serverRequest());
        (void)QTest::qWaitFor([&] { return !b->isBusy() && b->visibleItems().size() >= kFiles; }, 120000);
    }
    std::printf("hide %d selected items: %.3f ms; bare hash-set loop: %.3f ms; ratio %.2f (target <= 10)\n", kFiles,
                median(hide), median(bare), median(hide) / std::max(median(bare), 1e-6));
    doc->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
