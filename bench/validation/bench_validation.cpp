// One full validation pass of a browser window (every item of the File, View, Go and Window menus,
// then the toolbar) with 100,000 files selected beside the same with one file selected, in the same
// run, interleaved, medians. Measured twice: the first pass after the selection changed (a small
// selection's facts are worked out then; a large selection is gathered after the pass and looked
// at on a worker) and a later pass (the facts come from the cache), both selections having run
// the event loop alike before it. Target: a ratio of at most 1.5 for both.
// Prints figures and ratios; no pass or fail.
//
// Usage: bench_validation [folder for the test folder, default /tmp/obv] [rounds, default 5]

#include "BenchStats.h"
#include "ListingBench.h"
#include "Browser.h"
#include "TemporaryHome.h"
#include "ZKCombiView.h"
#include "ZKFileBrowserDocument.h"
#include "ZKMainMenu.h"
#include "ZKMenuItem.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <clocale>
#include <cstdio>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr int kFiles = 100000;
// How long the event loop runs before a later pass, once the selection's facts are in.
constexpr int kSettleMs = 50;

// Runs the event loop without sleeping until `done` holds or `timeoutMs` passed.
void spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void spinFor(int ms)
{
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() >= ms; }, ms);
}


QList<QAction *> itemsOf(const QList<QMenu *> &menus)
{
    QList<QAction *> out;
    for (QMenu *menu : menus)
        for (QAction *a : menu->actions())
            if (!ZKMenuItemAction(a).isEmpty())
                out << a;
    return out;
}

// One pass: every menu item (the two-pane commands and Back and Forward among them), then the
// toolbar items by identifier and the toolbar's two-pane variants by action.
double passMs(ZKFileBrowserDocument *doc, const QList<QAction *> &items)
{
    static const QString toolbar[] = {ZKViewToolbarItemIdentifier, ZKCopyToolbarItemIdentifier, ZKMoveToolbarItemIdentifier,
                                      ZKCompressToolbarItemIdentifier, ZKDecompressToolbarItemIdentifier,
                                      ZKSwapPanesToolbarItemIdentifier, ZKBackToolbarItemIdentifier};
    QElapsedTimer t;
    t.start();
    for (QAction *a : items)
        a->setEnabled(doc->validateMenuItem(a));
    for (const QString &id : toolbar)
        (void)doc->validateToolbarItem(id, nullptr);
    for (const char *action : {"copyFromToolbar:", "moveFromToolbar:", "compressFromToolbar:", "decompressFromToolbar:",
                               "compareInPanes:", "syncInPanes:", "goBackForwardPath:"})
        (void)doc->validateAction(QString::fromLatin1(action), nullptr);
    doc->validateToolbar();
    return t.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/ombrix-bench-XXXXXX"));
    benchsupport::prepareOffscreenProcess(home);
    QApplication app(argc, argv);

    const QByteArray base = argc > 1 ? QByteArray(argv[1]) : QByteArray("/tmp/obv");
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    ::mkdir(base.constData(), 0755);
    const QByteArray dir = base + "/big";
    makeFilesOnce(dir, kFiles, [](int i) { return QByteArray("file" + QByteArray::number(i) + (i % 7 == 0 ? ".zip" : ".txt")); });

    ZKMainMenu menu(ZKMainMenu::standardItems());
    const QList<QAction *> items = itemsOf(menu.menus());
    ZKFileBrowserDocument *doc = ZKFileBrowserDocument::makeDocumentAndShow(true);
    doc->browserWindow()->activateWindow();
    (void)QTest::qWaitForWindowActive(doc->browserWindow());
    doc->browserOptions()->setShowDualBrowser(true);
    doc->showFolder(ZKFileDesc::descNoResolve(QString::fromLocal8Bit(dir)));
    Browser *b = doc->browser();
    (void)QTest::qWaitFor([&] { return b->serverRequest() && !b->isBusy() && b->visibleItems().size() >= kFiles; }, 120000);
    ZKFileDescList all, one;
    for (const ZKFileServerItemPtr &item : b->visibleItems())
        all << item->desc();
    one << all.first();
    std::printf("%lld items listed, %d menu items\n", qint64(all.size()), int(items.size()));

    std::vector<double> firstMany, firstOne, laterMany, laterOne;
    for (int r = 0; r < rounds; ++r) {
        for (const bool many : {true, false}) {
            b->selectDescs(many ? all : one, false, false);
            (void)QTest::qWaitFor([&] { return b->numItemsSelected() == (many ? all.size() : 1); }, 60000);
            (many ? firstMany : firstOne).push_back(passMs(doc, items));
            // Both selections wait alike before the later pass: the event loop runs without
            // sleeping until the facts are in, then for the same while in both cases. (Waiting
            // with sleeps for the large selection only measured a cold pass against a warm one.)
            spinUntil([&] { return doc->selectionFacts(b).ready; }, 60000);
            spinFor(kSettleMs);
            (many ? laterMany : laterOne).push_back(passMs(doc, items));
        }
    }
    std::printf("first pass after selecting:  %d files %.3f ms, 1 file %.3f ms, ratio %.2f\n", kFiles, median(firstMany),
                median(firstOne), median(firstMany) / std::max(median(firstOne), 1e-6));
    std::printf("later pass:                  %d files %.3f ms, 1 file %.3f ms, ratio %.2f\n", kFiles, median(laterMany),
                median(laterOne), median(laterMany) / std::max(median(laterOne), 1e-6));
    doc->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
