// The editor's pages: their geometry, the paging of a text into them as it grows and shrinks, the
// go-to and zoom commands of the window, printing, and the marks of invisible characters.

#include "ZKDocumentController.h"
#include "ZKLayoutManager.h"
#include "ZKTextDocument.h"
#include "ZKTextDocumentWindow.h"
#include "ZKTextEditorView.h"
#include "ZKTextPaginator.h"
#include "ZKUserDefaults.h"
#include "ZKZoomScrollView.h"

#include "TestDir.h"

#include <QFontMetricsF>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <poppler-qt6.h>

namespace {
// Records what the view asks to draw anew.
class RecordingView : public ZKTextEditorView {
public:
    using ZKTextEditorView::ZKTextEditorView;
    QList<QRectF> marked;

protected:
    void setNeedsDisplayInRect(const QRectF &rect) override
    {
        marked << rect;
        ZKTextEditorView::setNeedsDisplayInRect(rect);
    }
};

QString lines(int count, const QString &line = QStringLiteral("line"))
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << line + QString::number(i);
    return out.join(QLatin1Char('\n'));
}

QFont testFont()
{
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(10);
    return font;
}
} // namespace

TEST(PagedView, PagesAddedMarkOnlyTheAddedStrip)
{
    ZKTextDocument doc;
    QWidget parent;
    auto *view = new RecordingView(&doc, &parent);
    view->setNumberOfPages(3);
    EXPECT_EQ(view->size(), QSize(612, 3 * 792 + 10));
    view->marked.clear();
    view->setNumberOfPages(5);
    ASSERT_EQ(view->marked.size(), 1);
    EXPECT_EQ(view->marked.first(), QRectF(0, 2386, 612, 3980 - 2386));
    EXPECT_EQ(view->size(), QSize(612, 3980));
    view->marked.clear();
    view->setNumberOfPages(3);
    EXPECT_TRUE(view->marked.isEmpty());
    // The same count changes nothing, not even the size.
    view->resize(10, 10);
    view->setNumberOfPages(3);
    EXPECT_EQ(view->size(), QSize(10, 10));
    // One page is exactly the paper; without a parent the view keeps its size.
    view->setNumberOfPages(1);
    EXPECT_EQ(view->size(), QSize(612, 792));
    RecordingView alone(&doc);
    alone.resize(5, 5);
    alone.setNumberOfPages(4);
    EXPECT_EQ(alone.size(), QSize(5, 5));
}

TEST(PagedView, GeometryOfPagesAndTheirText)
{
    ZKTextDocument doc;
    ZKTextEditorView view(&doc);
    EXPECT_EQ(view.pageRectForPageNumber(0), QRectF(0, 0, 612, 792));
    EXPECT_EQ(view.pageRectForPageNumber(2), QRectF(0, 2 * 797, 612, 792));
    EXPECT_EQ(view.documentSizeInPage(), QSizeF(540, 648));
    EXPECT_EQ(view.documentRectForPageNumber(1), QRectF(36, 797 + 72, 540, 648));
    view.setNumberOfPages(4);
    // Printing: pages 1…N, each the text rectangle and the number band under it.
    EXPECT_EQ(view.firstPrintedPage(), 1u);
    EXPECT_EQ(view.lastPrintedPage(), 4u);
    EXPECT_EQ(view.rectForPage(1), QRectF(36, 72, 540, 748));
}

TEST(PagedView, PageAtPointHoldsBothEdgesAndNoGap)
{
    ZKTextDocument doc;
    ZKTextEditorView view(&doc);
    EXPECT_EQ(view.pageAtPoint(QPointF(10, 10)), -1);   // no pages
    view.setNumberOfPages(3);
    const struct {
        double y;
        qint64 page;
    } cases[] = {{0, 0}, {400, 0}, {792, 0}, {792.5, -1}, {796.9, -1}, {797, 1}, {1589, 1}, {1594, 2}, {2386, 2}, {2386.5, -1}, {-1, -1}};
    for (const auto &c : cases)
        EXPECT_EQ(view.pageAtPoint(QPointF(300, c.y)), c.page) << "y " << c.y;
}

TEST(PagedView, DegeneratePaperStillPagesThroughTheText)
{
    ZKTextDocument doc;
    doc.setString(lines(50, QStringLiteral("l")));
    ZKTextPaginator paginator(doc.textDocument());
    paginator.setFont(testFont());
    ZKTextEditorView view(&doc);
    view.setPaginator(&paginator);
    const double line = QFontMetricsF(testFont()).height();
    // Paper kept within what a printer takes; margins wider than the paper leave one line.
    doc.setPaperSize(QSizeF(1, 1));
    EXPECT_EQ(doc.paperSize(), QSizeF(ZKTextDocument::kMinimumPaperSide, ZKTextDocument::kMinimumPaperSide));
    doc.setPaperSize(QSizeF(28346, 28346));   // ten metres
    EXPECT_EQ(doc.paperSize(), QSizeF(ZKTextDocument::kMaximumPaperSide, ZKTextDocument::kMaximumPaperSide));
    doc.setPaperSize(QSizeF(100, 100));
    doc.setMargins(QMarginsF(80, 80, 80, 80));
    const QSizeF area = view.documentSizeInPage();
    EXPECT_GE(area.width(), ZKTextEditorView::kMinimumTextWidth);
    EXPECT_GE(area.height(), line);
    paginator.setTextAreaSize(area);
    paginator.finishPaging();
    EXPECT_EQ(paginator.pageCount(), 50u);   // a line a page, not pages without end
    // A text area lower than a line (the paginator on its own): still one line a page.
    paginator.setTextAreaSize(QSizeF(200, line / 4));
    paginator.finishPaging();
    EXPECT_EQ(paginator.pageCount(), 50u);
}

TEST(Paginator, PagesFollowTheTextAsItGrowsAndShrinks)
{
    ZKTextDocument doc;
    doc.setString(lines(95));
    ZKTextPaginator paginator(doc.textDocument());
    paginator.setFont(testFont());
    QTextLayout probe(QStringLiteral("x"), testFont());
    probe.beginLayout();
    QTextLine first = probe.createLine();
    first.setLineWidth(400);
    const double line = first.height();
    probe.endLayout();
    // Ten and a half lines high: the eleventh line does not fit and starts the next page.
    paginator.setTextAreaSize(QSizeF(400, line * 10.5));
    paginator.finishPaging();
    EXPECT_EQ(paginator.pageCount(), 10u);
    EXPECT_EQ(paginator.pageStart(1), doc.textDocument()->findBlockByNumber(10).position());
    QTextCursor end(doc.textDocument());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("\n") + lines(10, QStringLiteral("more")));
    paginator.finishPaging();
    EXPECT_EQ(paginator.pageCount(), 11u);
    QTextCursor cut(doc.textDocument());
    cut.setPosition(doc.textDocument()->findBlockByNumber(20).position() - 1);
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    paginator.finishPaging();
    EXPECT_EQ(paginator.pageCount(), 2u);
    // Each page's lines: the ten that were paged to it, in order.
    QStringList second;
    paginator.forEachLine(1, [&](const QTextLayout &layout, int, const QTextLine &l, qreal) {
        second << layout.text().mid(l.textStart(), l.textLength());
        return true;
    });
    EXPECT_EQ(second.size(), 10);
    EXPECT_EQ(second.value(0), QStringLiteral("line10"));
}

TEST(Paginator, FollowsATextReplacedWithoutUndoHistory)
{
    // A file being read goes in without undo history, which leaves the document's revision as
    // it was: the paginator must not take a paragraph's earlier text for its present one.
    QTextDocument text;
    text.setUndoRedoEnabled(false);
    text.setPlainText(QStringLiteral("a"));
    ZKTextPaginator paginator(&text);
    paginator.setFont(testFont());
    paginator.setTextAreaSize(QSizeF(60, 1000));
    paginator.finishPaging();
    text.setPlainText(QString(3000, QLatin1Char('x')));
    paginator.finishPaging();
    qint64 covered = 0;
    for (quint64 p = 0; p < paginator.pageCount(); ++p)
        paginator.forEachLine(p, [&](const QTextLayout &, int, const QTextLine &l, qreal) {
            covered += l.textLength();
            return true;
        });
    EXPECT_EQ(covered, 3000);
    EXPECT_GT(paginator.pageCount(), 1u);
}

TEST(Paginator, ALongTextIsPagedInSlicesAndOneHugeLineIsBrokenAtThePageWidth)
{
    ZKTextDocument doc;
    // 2 MB in one line.
    const QString huge = QString(2 * 1024 * 1024, QLatin1Char('w'));
    doc.setString(huge + QStringLiteral("\nend"));
    ZKTextPaginator paginator(doc.textDocument());
    paginator.setFont(testFont());
    paginator.setTextAreaSize(QSizeF(300, 400));
    // The first slice has run; the rest follows turn by turn (the count grows meanwhile).
    const quint64 first = paginator.pageCount();
    EXPECT_GE(first, 1u);
    paginator.finishPaging();
    EXPECT_FALSE(paginator.isPaging());
    const quint64 pages = paginator.pageCount();
    EXPECT_GT(pages, 100u);
    // The pages take the whole text, in order, each line no wider than the page.
    qint64 covered = 0;
    int lastStart = -1;
    bool inOrder = true, fits = true;
    for (quint64 p = 0; p < pages; ++p)
        paginator.forEachLine(p, [&](const QTextLayout &, int pieceStart, const QTextLine &l, qreal) {
            const int at = pieceStart + l.textStart();
            inOrder = inOrder && at > lastStart;
            fits = fits && l.naturalTextWidth() <= 300.5;
            lastStart = at;
            covered += l.textLength();
            return true;
        });
    EXPECT_TRUE(inOrder);
    EXPECT_TRUE(fits);
    EXPECT_EQ(covered, huge.size() + 3);
}

TEST(PagedWindow, WrapToPageGoToAndZoom)
{
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().newDocument();
    window->document()->setString(lines(600, QStringLiteral("\tline  ")));
    window->textView()->moveCursor(QTextCursor::Start);
    window->setWrapToPage(true);
    window->resize(700, 500);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ASSERT_TRUE(window->isWrapToPage());
    window->paginator()->finishPaging();
    ZKTextEditorView *view = window->textEditorView();
    const quint64 pages = view->numberOfPages();
    ASSERT_GT(pages, 5u);
    window->updatePageNumber();
    EXPECT_EQ(window->pageNumberText(), QStringLiteral("Page 1 of %1").arg(pages));
    // Go to: whole numbers from 1; past the end is the last page; anything else beeps and stays.
    const struct {
        const char *typed;
        bool moves;
        qint64 page;
    } cases[] = {{"3", true, 2}, {"abc", false, 2}, {"0", false, 2}, {"-3", false, 2}, {"", false, 2},
                 {"99999999999999999999", true, qint64(pages) - 1}, {"1", true, 0}, {"2.5", false, 0}, {"100000", true, qint64(pages) - 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(window->gotoPage(QString::fromLatin1(c.typed)), c.moves) << c.typed;
        window->updatePageNumber();
        EXPECT_EQ(view->currentPage(), c.page) << c.typed;
    }
    window->gotoPage(QStringLiteral("2"));
    EXPECT_EQ(window->scrollView()->verticalScrollBar()->value(), 797);
    // Zoom scales the view and keeps its pages.
    window->zoomTo(200);
    EXPECT_EQ(view->size(), (view->viewSize() * 2).toSize());
    EXPECT_EQ(view->numberOfPages(), pages);
    EXPECT_EQ(ZKUserDefaults::standardUserDefaults().integerForKey(window->scrollView()->defaultsKey()), 200);
    window->gotoPage(QStringLiteral("4"));
    EXPECT_EQ(view->currentPage(), 3);
    window->zoomOut();
    EXPECT_EQ(window->scrollView()->scaleValue(), 150);
    // The View menu checks the zoom value shown.
    QAction *zoomIn = window->findChild<QAction *>(QStringLiteral("zoomIn:"));
    ASSERT_TRUE(zoomIn);
    Q_EMIT qobject_cast<QMenu *>(zoomIn->parent())->aboutToShow();
    QStringList checked;
    for (QAction *item : window->findChildren<QAction *>(QStringLiteral("zoomValueAction:")))
        if (item->isChecked())
            checked << item->text();
    EXPECT_EQ(checked, QStringList{QStringLiteral("150%")});
    // The marks show on the pages; a picture of them stays beside the test for a person to look at.
    window->zoomTo(100);
    window->gotoPage(QStringLiteral("1"));
    const QImage plain = window->grab().toImage();
    window->setShowsInvisibleCharacters(true);
    const QImage marked = window->grab().toImage();
    EXPECT_NE(marked, plain);
    marked.save(QStringLiteral("paged-view-with-marks.png"));
    window->setShowsInvisibleCharacters(false);
    // Back to the window: no pages, no indicator, and go-to beeps.
    window->setWrapToPage(false);
    EXPECT_EQ(window->textEditorView(), nullptr);
    EXPECT_TRUE(window->pageNumberText().isEmpty());
    EXPECT_FALSE(window->gotoPage(QStringLiteral("1")));
    window->closeDiscarding();
}

TEST(PagedView, GoToWithoutPagesDoesNothing)
{
    ZKTextDocument doc;
    ZKZoomScrollView scroll{QString()};
    auto *view = new ZKTextEditorView(&doc);
    scroll.setWidget(view);
    scroll.resize(300, 300);
    // Scrolled some way down a view that shows no page (yet): going to a page leaves it there.
    view->resize(600, 3000);
    scroll.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&scroll));
    scroll.verticalScrollBar()->setValue(100);
    ASSERT_EQ(scroll.verticalScrollBar()->value(), 100);
    for (quint64 page : {quint64(0), quint64(5), std::numeric_limits<quint64>::max()}) {
        view->gotoPage(page);
        EXPECT_EQ(scroll.verticalScrollBar()->value(), 100) << page;
    }
    EXPECT_EQ(view->currentPage(), -1);
}

TEST(PagedView, PrintedPagesHaveTheirNumbersAndNoGuides)
{
    TestDir dir;
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().newDocument();
    window->document()->setString(lines(150, QStringLiteral("printed line ")));
    window->setWrapToPage(true);
    window->paginator()->finishPaging();
    const quint64 pages = window->textEditorView()->numberOfPages();
    ASSERT_GE(pages, 2u);
    const QString pdf = dir.abs(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    ASSERT_TRUE(window->printDocument(&printer));
    std::unique_ptr<Poppler::Document> read = Poppler::Document::load(pdf);
    ASSERT_TRUE(read);
    ASSERT_EQ(quint64(read->numPages()), pages);
    for (int i = 0; i < read->numPages(); ++i) {
        std::unique_ptr<Poppler::Page> page = read->page(i);
        EXPECT_EQ(page->pageSizeF(), QSizeF(612, 792));
        const QString text = page->text(QRectF());
        EXPECT_TRUE(text.contains(QStringLiteral("printed line"))) << i;
        // The number stands under the text area.
        const QString band = page->text(QRectF(36, 720, 540, 60)).trimmed();
        EXPECT_EQ(band, QString::number(i + 1)) << i;
        // No guide: the line just outside the text rectangle's left edge stays white.
        const QImage image = page->renderToImage(72, 72);
        int dark = 0;
        for (int y = 100; y < 700; ++y)
            if (qGray(image.pixel(35, y)) < 250)
                ++dark;
        EXPECT_EQ(dark, 0) << i;
    }
    window->closeDiscarding();
}

TEST(InvisibleMarks, SizesFollowTheLineHeightAndAreCapped)
{
    const struct {
        double height;
        double lineBreak, formFeed;
    } cases[] = {{20, 6, 9}, {30, 9, 9}, {10, 3, 5}, {60, 9, 9}};
    for (const auto &c : cases) {
        EXPECT_DOUBLE_EQ(ZKLayoutManager::lineBreakMarkSize(c.height), c.lineBreak) << c.height;
        EXPECT_DOUBLE_EQ(ZKLayoutManager::formFeedMarkSize(c.height), c.formFeed) << c.height;
    }
    EXPECT_DOUBLE_EQ(ZKLayoutManager::tabMarkHeight(20), 14);
    EXPECT_DOUBLE_EQ(ZKLayoutManager::tabMarkHeight(10), 10);
}

namespace {
// Draws one line of `text` with the marks on, at (10, 10), and answers the box of the pixels
// that are not white (the marks: the text is spaces, tabs and breaks only).
QRect marksBox(const QString &text, bool endsParagraph, ZKLayoutManager &manager, QFont font, double *lineHeight = nullptr)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(300);
    layout.endLayout();
    if (lineHeight)
        *lineHeight = line.height();
    QImage image(400, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    layout.draw(&painter, QPointF(10, 10));
    if (manager.drawsMarks(true))
        manager.drawMarks(painter, text, layout, line, QPointF(10, 10), endsParagraph, 0);
    painter.end();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 250)
                box |= QRect(x, y, 1, 1);
    return box;
}
} // namespace

TEST(InvisibleMarks, DrawnOnlyWhenShownAndSizedByTheLine)
{
    ZKLayoutManager manager;
    manager.setInVisibleColor(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(40);
    EXPECT_TRUE(marksBox(QStringLiteral(" \t "), true, manager, font).isNull());   // off: nothing but glyphs
    manager.setShowsInvisibleCharacters(true);
    EXPECT_FALSE(manager.drawsMarks(false));   // not printed unless asked
    double height = 0;
    // A line break alone: its arrow is as high as the mark size (round the line's height).
    const QRect lineFeed = marksBox(QString(), true, manager, font, &height);
    ASSERT_FALSE(lineFeed.isNull());
    const double s = ZKLayoutManager::lineBreakMarkSize(height);
    EXPECT_NEAR(lineFeed.height(), s, 2.0);
    // A tab: a triangle 0.6 of its height high, the height capped at 14.
    const QRect tab = marksBox(QStringLiteral("\t"), false, manager, font);
    ASSERT_FALSE(tab.isNull());
    EXPECT_NEAR(tab.height(), 0.6 * 14, 2.0);
    // A carriage-return file marks its line ends in a square.
    manager.setLineBreak(ZKLayoutManager::LineBreak::CarriageReturn);
    const QRect carriage = marksBox(QString(), true, manager, font);
    EXPECT_NEAR(carriage.height(), 1.6 * s, 2.0);
    // Spaces: a triangle as wide as 0.8 of the space.
    const QRect space = marksBox(QStringLiteral(" "), false, manager, font);
    ASSERT_FALSE(space.isNull());
    EXPECT_NEAR(space.width(), 0.8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')), 3.0);   // and the stroke
}

// ---- The toolbar ------------------------------------------------------------------------------

#include "TextToolbarItemCache.h"
#include "ZKTextDocumentToolbar.h"
#include "ZKToolbar.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLineEdit>

namespace {
QLineEdit *toolbarField(ZKTextDocumentWindow *window, const QString &identifier)
{
    ZKToolbarItem *item = window->toolbarController()->toolbar()->itemWithIdentifier(identifier);
    return item ? qobject_cast<QLineEdit *>(item->view()) : nullptr;
}
} // namespace

TEST(TextToolbar, DefaultSetPaletteOrderAndOneArrangementForAllWindows)
{
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(ZKToolbar::configurationKey(QStringLiteral("TextEditorToolbar")));
    ZKTextDocumentWindow *first = ZKDocumentController::sharedDocumentController().newDocument();
    ZKTextDocumentToolbar *controller = first->toolbarController();
    ZKToolbar *bar = controller->toolbar();
    EXPECT_EQ(bar->identifier(), QStringLiteral("TextEditorToolbar"));
    EXPECT_EQ(bar->displayMode(), ZKToolbar::DisplayModeIconOnly);
    const QStringList defaults{ZKShowFontsToolbarItemIdentifier, ZKShowColorsToolbarItemIdentifier, ZKToolbarSeparatorItemIdentifier,
                               ZKFindToolbarItemIdentifier, ZKSummarizeTextToolbarItemIdentifier, ZKActivateURLsToolbarItemIdentifier,
                               ZKSearchToolbarItemIdentifier, ZKSpeechToolbarItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier,
                               ZKGotoPageToolbarItemIdentifier, ZKPrintToolbarItemIdentifier};
    EXPECT_EQ(bar->itemIdentifiers(), defaults);
    // The palette: the eight cached items by name, then the standard ones.
    EXPECT_EQ(controller->toolbarAllowedItemIdentifiers(bar),
              (QStringList{ZKActivateURLsToolbarItemIdentifier, ZKFindToolbarItemIdentifier, ZKGotoPageToolbarItemIdentifier,
                           ZKSearchToolbarItemIdentifier, ZKSpeechToolbarItemIdentifier, ZKSummarizeTextToolbarItemIdentifier,
                           ZKZoomInToolbarItemIdentifier, ZKZoomOutToolbarItemIdentifier, ZKToolbarSeparatorItemIdentifier,
                           ZKToolbarSpaceItemIdentifier, ZKToolbarFlexibleSpaceItemIdentifier, ZKShowColorsToolbarItemIdentifier,
                           ZKShowFontsToolbarItemIdentifier, ZKPrintToolbarItemIdentifier}));
    EXPECT_EQ(TextToolbarItemCache::sharedInstance().itemForIdentifier(QStringLiteral("Bogus"), controller), nullptr);
    // A change in one window's toolbar is every window's, and kept.
    ZKTextDocumentWindow *second = ZKDocumentController::sharedDocumentController().newDocument();
    bar->insertItemWithItemIdentifier(ZKZoomInToolbarItemIdentifier, 0);
    EXPECT_EQ(second->toolbarController()->toolbar()->itemIdentifiers().value(0), ZKZoomInToolbarItemIdentifier);
    EXPECT_FALSE(ZKUserDefaults::standardUserDefaults().objectForKey(ZKToolbar::configurationKey(QStringLiteral("TextEditorToolbar"))).isNull());
    first->closeDiscarding();
    second->closeDiscarding();
    // A stored arrangement naming items this editor does not know: they are left out.
    ZKUserDefaults::standardUserDefaults().setObject(ZKToolbar::configurationKey(QStringLiteral("TextEditorToolbar")),
                                                     QVariantMap{{QStringLiteral("TB Item Identifiers"), QStringList{QStringLiteral("Bogus"), ZKFindToolbarItemIdentifier}}});
    ZKTextDocumentWindow *third = ZKDocumentController::sharedDocumentController().newDocument();
    EXPECT_EQ(third->toolbarController()->toolbar()->itemIdentifiers(), QStringList{ZKFindToolbarItemIdentifier});
    third->closeDiscarding();
}

TEST(TextToolbar, ButtonsShowTheIconThemesImages)
{
    // A theme with one red image, named as the editor names its Zoom In button's.
    TestDir icons;
    const QString theme = icons.path() + QStringLiteral("/RedTheme");
    ASSERT_TRUE(QDir().mkpath(theme + QStringLiteral("/32x32/actions")));
    QFile index(theme + QStringLiteral("/index.theme"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=RedTheme\nDirectories=32x32/actions\n\n[32x32/actions]\nSize=32\nType=Fixed\n");
    index.close();
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(theme + QStringLiteral("/32x32/actions/zoom-in.png")));
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().newDocument();   // the image store set up
    const QStringList paths = QIcon::themeSearchPaths();
    const QString name = QIcon::themeName();
    QIcon::setThemeSearchPaths(paths + QStringList{icons.path()});
    QIcon::setThemeName(QStringLiteral("RedTheme"));
    const QImage shown = TextToolbarItemCache::imageFor(ZKZoomInToolbarItemIdentifier, QStringLiteral("zoom-in")).pixmap(32).toImage();
    QIcon::setThemeName(name);
    QIcon::setThemeSearchPaths(paths);
    window->closeDiscarding();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(16, 16), QColor(Qt::red));
}

TEST(TextToolbar, SearchAndGoToFields)
{
    ZKTextDocumentWindow *window = ZKDocumentController::sharedDocumentController().newDocument();
    window->document()->setString(lines(300) + QStringLiteral("\nNeedle here\n") + lines(300));
    window->textView()->moveCursor(QTextCursor::Start);
    window->setWrapToPage(true);
    window->resize(700, 500);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    window->paginator()->finishPaging();
    window->toolbarController()->toolbar()->setItemIdentifiers({});   // the default set
    window->toolbarController()->validateItems();
    QLineEdit *search = toolbarField(window, ZKSearchToolbarItemIdentifier);
    QLineEdit *go = toolbarField(window, ZKGotoPageToolbarItemIdentifier);
    ASSERT_TRUE(search && go);
    EXPECT_TRUE(search->isEnabled() && go->isEnabled());
    // Search: case-insensitive, and the find string of every editor window.
    search->setText(QStringLiteral("needle"));
    QTest::keyClick(search, Qt::Key_Return);
    EXPECT_EQ(window->textEditorView()->textCursor().selectedText(), QStringLiteral("Needle"));
    EXPECT_EQ(ZKDocumentController::sharedDocumentController().findString(), QStringLiteral("needle"));
    // Go to: page 3 (index 2), the field cleared at once; typing that is no page leaves the page.
    const struct {
        const char *typed;
        qint64 page;
    } cases[] = {{"3", 2}, {"0", 2}, {"-3", 2}, {"abc", 2}, {"99999999999999999999", qint64(window->textEditorView()->numberOfPages()) - 1}};
    for (const auto &c : cases) {
        go->clear();
        QTest::keyClicks(go, QString::fromLatin1(c.typed));
        QTest::keyClick(go, Qt::Key_Return);
        EXPECT_TRUE(go->text().isEmpty()) << c.typed;
        EXPECT_EQ(window->textEditorView()->currentPage(), c.page) << c.typed;
    }
    // Text wrapped to the window has no pages to go to: the go-to field shows disabled, the search field not.
    window->setWrapToPage(false);
    EXPECT_FALSE(go->isEnabled());
    EXPECT_TRUE(search->isEnabled());
    window->setWrapToPage(true);
    EXPECT_TRUE(go->isEnabled());
    // The fields work only in the active window.
    ZKTextDocumentWindow *other = ZKDocumentController::sharedDocumentController().newDocument();
    other->show();
    other->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(other));
    EXPECT_FALSE(search->isEnabled());
    EXPECT_FALSE(go->isEnabled());
    other->closeDiscarding();
    window->closeDiscarding();
}
