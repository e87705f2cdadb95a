// The editor's pages, against Qt's own pagination and views in the same run:
//   paging         a 10 MB file (10-point fixed font, Letter paper) paged to the end, against
//                  QTextDocument::setPlainText plus pageCount() on the same text; the longest
//                  turn of the event loop meanwhile
//   big file       the file (100 MB by default) opened wrapped to the page: its first page on
//                  screen against the first screen of the same file wrapped to the window; the
//                  longest turn while it is read and paged to the end
//   repaint        a screen of pages drawn, against a QPlainTextEdit screen; marks on against off
//                  on a screen of tabs and spaces
//   zoom           changing the zoom of a 1,000-page document
//
// Usage: bench_pagedview [megabytes=100]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "TurnWatch.h"
#include "ZKDocumentController.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentWindow.h"
#include "ZKTextEditorView.h"
#include "ZKTextPaginator.h"
#include "ZKZoomScrollView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <cstdio>

namespace {
QString logText(qint64 bytes)
{
    QString text;
    text.reserve(bytes);
    for (qint64 i = 0; text.size() < bytes; ++i)
        text += QStringLiteral("2026-12-18 01:02:03.456 worker[%1] line %2 ok\n").arg(i % 977).arg(i);
    return text;
}

double ms(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e6; }

QFont tenPointFixed()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPointSizeF(10);
    return font;
}

// Average time of `rounds` full repaints of the widget.
double repaintMs(QWidget *w, int rounds = 20)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < rounds; ++i)
        w->repaint();
    return ms(t) / rounds;
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 100;

    // ---- Paging 10 MB ----------------------------------------------------------------------
    {
        const QString text = logText(10 * 1024 * 1024);
        QTextDocument qt;
        qt.setDefaultFont(tenPointFixed());
        qt.setPageSize(QSizeF(540, 648));
        QElapsedTimer t;
        t.start();
        qt.setPlainText(text);
        const int qtPages = qt.pageCount();
        const double qtMs = ms(t);

        QTextDocument ours;
        ours.setPlainText(text);
        ZKTextPaginator paginator(&ours);
        paginator.setFont(tenPointFixed());
        paginator.setTextAreaSize(QSizeF(540 - 2 * ZKTextEditorView::defaultTextPadding(), 648));
        TurnWatch watch;
        t.restart();
        watch.start();
        QObject::connect(&paginator, &ZKTextPaginator::pageCountChanged, &app, [&] {
            if (!paginator.isPaging())
                QCoreApplication::exit(0);
        });
        paginator.setTabStopDistance(81);   // pages again from the start, in slices
        if (paginator.isPaging())
            app.exec();
        const double oursMs = ms(t);
        watch.timer.stop();
        std::printf("paging 10 MB: %llu pages in %.0f ms, longest turn %.1f ms; QTextDocument: %d pages in %.0f ms; ratio %.2f (target <= 0.5)\n",
                    (unsigned long long)paginator.pageCount(), oursMs, watch.longestMs(), qtPages, qtMs, oursMs / qtMs);
    }

    // ---- The big file wrapped to the page ------------------------------------------------------
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.log"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(logText(qint64(megabytes) * 1024 * 1024).toUtf8());
    }
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    const auto firstScreen = [&](bool paged, double *longestTurn) {
        ZKTextDocumentWindow *w = controller.newDocument();
        w->setWrapToPage(paged);
        w->resize(900, 700);
        TurnWatch watch;
        QElapsedTimer t;
        double first = -1;
        QTimer probe;
        probe.setInterval(0);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const bool shown = paged ? (w->textEditorView() && w->paginator()->pageStart(0) >= 0 && w->document()->textDocument()->blockCount() > 1)
                                     : w->document()->textDocument()->blockCount() > 1;
            if (first < 0 && shown) {
                w->repaint();
                first = ms(t);
                if (!longestTurn)
                    QCoreApplication::exit(0);
            }
            if (longestTurn && first >= 0 && !w->document()->isReading() && !(paged && w->paginator()->isPaging()))
                QCoreApplication::exit(0);
        });
        t.start();
        watch.start();
        probe.start();
        QObject::connect(w->document(), &ZKTextDocument::readFinished, &app, [](bool ok, const QString &error) {
            if (!ok)
                std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
        });
        w->document()->readFromFile(path);
        app.exec();
        if (longestTurn)
            *longestTurn = watch.longestMs();
        std::printf("  %s: %llu pages after %.0f ms\n", paged ? "paged" : "window-wide", (unsigned long long)(w->textEditorView() ? w->textEditorView()->numberOfPages() : 1), ms(t));
        w->closeDiscarding();
        return first;
    };
    std::printf("%d MB file:\n", megabytes);
    double windowTurn = 0, turn = 0;
    const double windowFirst = firstScreen(false, &windowTurn);
    const double pagedFirst = firstScreen(true, &turn);
    std::printf("first screen: paged %.0f ms, window-wide %.0f ms, ratio %.2f (target <= 1.2); longest turn while read and paged %.1f ms "
                "(target <= 16; while read wrapped to the window %.1f ms)\n",
                pagedFirst, windowFirst, pagedFirst / windowFirst, turn, windowTurn);

    // ---- Repaint -------------------------------------------------------------------------------
    {
        QString screen;
        for (int i = 0; i < 400; ++i)
            screen += QStringLiteral("\tif (a  &&  b)\t{ call(x,  y); }   \n");
        ZKTextDocumentWindow *w = controller.documentWithString(screen);
        w->resize(700, 900);
        w->show();
        w->setWrapToPage(true);
        w->paginator()->finishPaging();
        QCoreApplication::processEvents();
        QWidget *pages = w->textEditorView();
        const double off = repaintMs(pages);
        w->setShowsInvisibleCharacters(true);
        const double on = repaintMs(pages);
        w->setShowsInvisibleCharacters(false);
        QPlainTextEdit plain;
        plain.setFont(tenPointFixed());
        plain.setPlainText(screen);
        plain.resize(700, 900);
        plain.show();
        QCoreApplication::processEvents();
        const double plainMs = repaintMs(plain.viewport());
        std::printf("repaint: paged %.2f ms, QPlainTextEdit %.2f ms, ratio %.2f (target <= 2); marks on %.2f ms, ratio %.2f (target <= 1.2)\n",
                    off, plainMs, off / plainMs, on, on / off);

        // ---- Zoom of 1,000 pages ------------------------------------------------------------
        QString thousand;
        for (int i = 0; i < 1000 * 50; ++i)
            thousand += QStringLiteral("line %1\n").arg(i);
        w->document()->setString(thousand);
        w->paginator()->finishPaging();
        QCoreApplication::processEvents();
        QElapsedTimer t;
        t.start();
        w->zoomTo(150);
        QCoreApplication::processEvents();
        std::printf("zoom of %llu pages: %.1f ms (target <= 16)\n", (unsigned long long)w->textEditorView()->numberOfPages(), ms(t));
        w->closeDiscarding();
    }
    return 0;
}
