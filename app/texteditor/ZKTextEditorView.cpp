/*
 * Shows the document as a vertical stack of pages and lets the user select, edit and print on
 * them. Geometry is kept in unscaled page coordinates, and the scroll view's scale is applied only
 * where the widget meets pixels: painting, mouse points, scrolling, repaint requests and the
 * widget's size. The paginator decides which lines stand on which page; drawing, hit testing and
 * caret placement walk the same lines through forEachLine(), so they agree on positions. Keys and
 * the input method edit the QTextDocument through m_cursor, while the paginator's signals resize
 * and repaint the stack. Without a paginator no text is drawn and no point maps to a position.
 */
#include "ZKTextEditorView.h"

#include "ZKLayoutManager.h"
#include "ZKTextDocument.h"
#include "ZKTextPaginator.h"
#include "ZKZoomScrollView.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPaintEvent>
#include <QPrinter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <cmath>
#include <algorithm>

ZKTextEditorView::ZKTextEditorView(ZKTextDocument *document, QWidget *parent) : QWidget(parent), m_document(document)
{
    // Qt does not erase the background of an opaque widget, so each paint must cover its whole
    // dirty area; drawVisualPageGuides() does this with its first fill.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::IBeamCursor);
    // Without a document the cursor stays null, which the mouse, key and input method handlers
    // test before they touch it.
    if (m_document)
        m_cursor = QTextCursor(m_document->textDocument());
}

ZKTextEditorView::~ZKTextEditorView() = default;

// Replaces the source of lines and pages. The old paginator is disconnected first, or its later
// signals would go on changing the page count of a view that no longer draws from it. Passing null
// leaves the last page count in place.
void ZKTextEditorView::setPaginator(ZKTextPaginator *paginator)
{
    if (m_paginator)
        disconnect(m_paginator, nullptr, this, nullptr);
    m_paginator = paginator;
    if (!m_paginator)
        return;
    connect(m_paginator, &ZKTextPaginator::pageCountChanged, this, [this](quint64 count) { setNumberOfPages(count); });
    // Repaints from the top of the first changed page downwards; the rectangle is as tall as the
    // whole view and so runs past its end, where update() clips it. Pages beyond the current count
    // are skipped, since setNumberOfPages() repaints the area they add.
    connect(m_paginator, &ZKTextPaginator::pagesChanged, this, [this](quint64 first) {
        if (first < m_numPages)
            setNeedsDisplayInRect(QRectF(QPointF(0.0, pageRectForPageNumber(first).y()), viewSize()));
    });
    // The paginator may have counted pages before the connection was made, so its present count is
    // taken over directly.
    setNumberOfPages(m_paginator->pageCount());
}

// The inset between the text rectangle and the text, taken from the margin a fresh QTextDocument
// has. It is computed once; -1 marks it as not yet known, as a real margin is not negative.
double ZKTextEditorView::defaultTextPadding()
{
    static double padding = -1.0;
    if (padding < 0.0)
        padding = QTextDocument().documentMargin();
    return padding;
}

// The size is in points, the unit print() passes on to QPageSize; the fixed size stands in while
// there is no document.
QSizeF ZKTextEditorView::paperSize() const { return m_document ? m_document->paperSize() : QSizeF(612.0, 792.0); }

// The room for text on one page: paper less margins, never below a minimum. On paper 612 wide,
// side margins of 72 leave 468; side margins of 400 would leave -188, so kMinimumTextWidth is used
// instead.
QSizeF ZKTextEditorView::documentSizeInPage() const
{
    const QSizeF paper = paperSize();
    const QMarginsF margins = m_document ? m_document->margins() : QMarginsF();
    // At least one line, whatever the margins leave.
    const QFont font = m_paginator ? m_paginator->font() : ZKTextDocument::editorFont();
    const double line = std::max(QFontMetricsF(font).height(), 1.0);
    return QSizeF(std::max(paper.width() - margins.left() - margins.right(), kMinimumTextWidth),
                  std::max(paper.height() - margins.top() - margins.bottom(), line));
}

// Pages count from 0 here, and each starts one paper height plus one separator below the last.
// With paper 792 high, page 2 starts at 1584 plus two separators.
QRectF ZKTextEditorView::pageRectForPageNumber(quint64 page) const
{
    const QSizeF paper = paperSize();
    return QRectF(QPointF(0.0, double(page) * (paper.height() + kPageSeparatorHeight)), paper);
}

// Where the text of a zero-based page lies in the stack. The inner std::max keeps the upper bound
// at 0 or more when the minimum text size exceeds the paper, because std::clamp needs its upper
// bound not to be below its lower one.
QRectF ZKTextEditorView::documentRectForPageNumber(quint64 page) const
{
    const QRectF rect = pageRectForPageNumber(page);
    const QSizeF paper = paperSize();
    const QSizeF size = documentSizeInPage();
    const QMarginsF margins = m_document ? m_document->margins() : QMarginsF();
    // Margins that leave no room are given up, from the right and the bottom first.
    const double left = std::clamp(margins.left(), 0.0, std::max(paper.width() - size.width(), 0.0));
    const double top = std::clamp(margins.top(), 0.0, std::max(paper.height() - size.height(), 0.0));
    return QRectF(rect.topLeft() + QPointF(left, top), size);
}

// The size of the whole stack, unscaled. Separators stand only between pages, so three pages 792
// high make 2376 plus two separators, one page has none, and no pages give a height of 0.
QSizeF ZKTextEditorView::viewSize() const
{
    const QSizeF paper = paperSize();
    const double n = double(m_numPages);
    return QSizeF(paper.width(), m_numPages <= 1 ? n * paper.height() : n * paper.height() + kPageSeparatorHeight * (n - 1));
}

// Climbs the parents because a scroll area holds its content inside a viewport widget, not as a
// direct child. It is looked up on each call, so moving the view to another parent needs no
// bookkeeping.
ZKZoomScrollView *ZKTextEditorView::scrollView() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *scroll = qobject_cast<ZKZoomScrollView *>(w))
            return scroll;
    return nullptr;
}

double ZKTextEditorView::scale() const
{
    const ZKZoomScrollView *scroll = scrollView();
    return scroll ? scroll->scale() : 1.0;
}

// Fits the widget to the scaled stack, rounding up so that a fractional last row or column of
// pixels is not cut off. A view without a parent keeps its size.
void ZKTextEditorView::updateFrame()
{
    if (!parentWidget())
        return;
    const QSizeF size = viewSize() * scale();
    resize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

// The explicit update() matters when only the margins changed: the stack then keeps its size, and
// the resize alone would cause no repaint.
void ZKTextEditorView::updateForNewPageSize()
{
    updateFrame();
    update();
}

void ZKTextEditorView::setNumberOfPages(quint64 count)
{
    if (count == m_numPages)
        return;
    // Measured before the count changes, because viewSize() depends on m_numPages.
    const QSizeF old = viewSize();
    m_numPages = count;
    updateFrame();
    const QSizeF now = viewSize();
    // Only the added strip needs painting. Going from two pages to three, it starts at the old
    // bottom edge, so it takes in the separator below page 1 as well as the new page 2.
    if (now.height() > old.height())
        setNeedsDisplayInRect(QRectF(0.0, old.height(), old.width(), now.height() - old.height()));
}

void ZKTextEditorView::setNeedsDisplayInRect(const QRectF &rect)
{
    const double s = scale();
    // Rounds outwards to whole pixels, so that partly covered pixels at the edges are repainted
    // too.
    update(QRectF(rect.topLeft() * s, rect.size() * s).toAlignedRect());
}

// The zero-based page at a height in the stack, or -1 in a separator, above or below the stack, or
// when there are no pages. Only y counts; a point left or right of the paper still finds its page.
qint64 ZKTextEditorView::pageAtPoint(QPointF point) const
{
    // Pages are sorted by their top: a binary search, each page holding its top and bottom edges.
    qint64 low = 0, high = qint64(m_numPages) - 1;
    while (low <= high) {
        const qint64 mid = low + (high - low) / 2;
        const QRectF r = pageRectForPageNumber(quint64(mid));
        if (point.y() > r.y() + r.height())
            low = mid + 1;
        else if (point.y() < r.y())
            high = mid - 1;
        else
            return mid;
    }
    return -1;
}

// The page at the vertical middle of what is visible, or -1 when that middle falls in a separator
// or there is no scroll view. At scale 2, with the visible part starting at pixel 1000 and 600
// high, the middle is 1300, or 650 unscaled, which is page 0 on paper 792 high.
qint64 ZKTextEditorView::currentPage() const
{
    const ZKZoomScrollView *scroll = scrollView();
    if (!scroll)
        return -1;
    // Cutting the viewport down to the widget leaves out the empty space around a stack smaller
    // than the window, which would otherwise shift the middle.
    const QRect shown = QRect(mapFrom(scroll->viewport(), QPoint(0, 0)), scroll->viewport()->size()).intersected(rect());
    const double s = scale();
    return pageAtPoint(QPointF(shown.x() / s, (shown.y() + 0.5 * shown.height()) / s));
}

// Takes a zero-based page and stops at the last one. The early return for no pages also protects
// the unsigned m_numPages - 1 from wrapping round to a huge number.
void ZKTextEditorView::gotoPage(quint64 page)
{
    if (m_numPages == 0)
        return;
    page = std::min(page, m_numPages - 1);
    ZKZoomScrollView *scroll = scrollView();
    if (!scroll)
        return;
    const QRectF r = pageRectForPageNumber(page);
    const double s = scale();
    scroll->horizontalScrollBar()->setValue(int(std::lround(r.x() * s)));
    // The scroll bar limits the value to its range, so a page near the end may not come all the
    // way to the top of the window.
    scroll->verticalScrollBar()->setValue(int(std::lround(r.y() * s)));
}

// First and last zero-based page touched by a rectangle, with a separator counted to the page
// above it. Heights at or above 0 give page 0, since a negative number must not be converted to
// unsigned. Only the last page is limited to the count: for a rectangle wholly below the stack,
// first exceeds last and the callers' loops do not run.
std::pair<quint64, quint64> ZKTextEditorView::pagesIn(const QRectF &rect) const
{
    const double step = paperSize().height() + kPageSeparatorHeight;
    const auto page = [step](double y) { return y <= 0.0 ? quint64(0) : quint64(y / step); };
    return {page(rect.top()), std::min(page(rect.bottom()), m_numPages ? m_numPages - 1 : 0)};
}

// The printed area of a page: its text rectangle and the band with the page number below. Unlike
// the other page functions it counts from 1, as print() does.
QRectF ZKTextEditorView::rectForPage(qint64 page) const
{
    QRectF r = documentRectForPageNumber(quint64(page - 1));
    r.setHeight(r.height() + kPageNumberBandHeight);
    return r;
}

void ZKTextEditorView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const double s = scale();
    painter.scale(s, s);
    // The dirty area is converted to page coordinates to match the scaled painter; drawing then
    // takes one unit more on each side, so that rounding leaves no unpainted edge.
    const QRectF dirty(QPointF(event->rect().topLeft()) / s, QSizeF(event->rect().size()) / s);
    drawPages(painter, dirty.adjusted(-1.0, -1.0, 1.0, 1.0), true);
}

void ZKTextEditorView::drawPages(QPainter &painter, const QRectF &dirty, bool screen)
{
    // The guides come first because they fill the background, which would otherwise cover the
    // text.
    if (screen)
        drawVisualPageGuides(painter, dirty);
    if (m_numPages == 0)
        return;
    const auto [first, last] = pagesIn(dirty);
    for (quint64 i = first; i <= last; ++i)
        drawText(painter, i, screen);
    drawPageNumbers(painter, dirty);
}

void ZKTextEditorView::drawVisualPageGuides(QPainter &painter, const QRectF &dirty)
{
    // Done before the test for pages, so that an empty stack is still painted over completely.
    painter.fillRect(dirty, m_marginColor);
    if (m_numPages == 0)
        return;
    const auto [first, last] = pagesIn(dirty);
    // A pen of width 0 is cosmetic: the line stays one pixel wide at every zoom.
    QPen pen(m_lineColor, 0.0);
    pen.setDashPattern({1.0, 2.0});
    for (quint64 i = first; i <= last; ++i) {
        // Only the half of the stroke inside the guide's rectangle shows.
        const QRectF guide = documentRectForPageNumber(i).adjusted(-1.0, -1.0, 1.0, 1.0);
        painter.save();
        painter.setClipRect(guide, Qt::IntersectClip);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(guide);
        painter.restore();
    }
    // The strips between the pages, in the colour around them.
    const ZKZoomScrollView *scroll = scrollView();
    const QColor gap = scroll ? scroll->viewport()->palette().color(QPalette::Window) : palette().color(QPalette::Mid);
    // The last page has no separator below it, hence the test on i + 1.
    for (quint64 i = first; i <= last && i + 1 < m_numPages; ++i) {
        const QRectF page = pageRectForPageNumber(i);
        painter.fillRect(QRectF(page.left(), page.bottom(), page.width(), kPageSeparatorHeight), gap);
    }
}

// Draws the lines of one zero-based page. The selection and the caret belong to the screen only,
// so print() passes false to leave them out; whether marks appear is the layout manager's decision
// for either case.
void ZKTextEditorView::drawText(QPainter &painter, quint64 page, bool screen)
{
    if (!m_paginator)
        return;
    const QRectF text = documentRectForPageNumber(page);
    const double padding = defaultTextPadding();
    const bool marks = m_layoutManager && m_layoutManager->drawsMarks(screen);
    const bool caret = screen && hasFocus() && !m_cursor.isNull();
    const int cursorAt = m_cursor.position();
    const int anchor = m_cursor.anchor();
    const int selFrom = std::min(cursorAt, anchor), selTo = std::max(cursorAt, anchor);
    painter.save();
    painter.setClipRect(pageRectForPageNumber(page), Qt::IntersectClip);
    painter.setPen(Qt::black);
    QTextDocument *doc = m_document->textDocument();
    m_paginator->forEachLine(page, [&](const QTextLayout &layout, int pieceStart, const QTextLine &line, qreal top) {
        // QTextLine::draw() adds the line's own position within its layout, so line.y() is taken
        // off first. A line at y 300 in its layout with top 20 gets an origin 280 above the text
        // rectangle and lands 20 below its top edge.
        const QPointF origin(text.x() + padding, text.y() + top - line.y());
        if (screen && selFrom != selTo) {
            // Line positions count from the start of their layout; pieceStart turns them into
            // document positions, which the selection uses. A piece at 100 with a line starting at
            // 20 and 10 long covers 120 to 130.
            const int lineFrom = pieceStart + line.textStart(), lineTo = lineFrom + line.textLength();
            const int a = std::max(selFrom, lineFrom), b = std::min(selTo, lineTo);
            // The second condition catches a selection that runs on past the line even if it holds
            // none of its characters. An empty line at 50 inside a selection from 40 to 60 gives a
            // and b both 50, yet it is still highlighted.
            if (a < b || (selFrom <= lineTo && selTo > lineTo)) {
                const double x1 = line.cursorToX(std::max(a, lineFrom) - pieceStart);
                // A selection that goes on past this line is filled to the line's full width, not
                // just to its last character.
                const double x2 = selTo > lineTo ? line.x() + line.width() : line.cursorToX(b - pieceStart);
                painter.fillRect(QRectF(origin.x() + x1, origin.y() + line.y(), x2 - x1, line.height()), palette().color(QPalette::Highlight).lighter(150));
            }
        }
        // Drawn after the highlight, which would otherwise hide the letters.
        line.draw(&painter, origin);
        const int lineEnd = pieceStart + line.textStart() + line.textLength();
        const QTextBlock block = doc->findBlock(pieceStart);
        // A block's length includes its paragraph separator, so a block at 100 with length 31 has
        // its text end at 130. The last block is left out because no paragraph follows it.
        const bool endsParagraph = lineEnd == block.position() + block.length() - 1 && block.next().isValid();
        if (marks)
            m_layoutManager->drawMarks(painter, layout.text(), layout, line, origin, endsParagraph, padding);
        if (caret) {
            const int lineFrom = pieceStart + line.textStart();
            const bool onLine = cursorAt >= lineFrom && (cursorAt < lineEnd || (cursorAt == lineEnd && (endsParagraph || !block.next().isValid() || lineEnd == block.position() + block.length() - 1)));
            if (onLine) {
                const double x = origin.x() + line.cursorToX(cursorAt - pieceStart);
                painter.fillRect(QRectF(x, origin.y() + line.y(), 1.0, line.height()), Qt::black);
            }
        }
        return true;
    });
    painter.restore();
}

void ZKTextEditorView::drawPageNumbers(QPainter &painter, const QRectF &dirty)
{
    const auto [first, last] = pagesIn(dirty);
    const double padding = defaultTextPadding();
    // Laid out like the text (not in the painter's own font resolution), so that a printer
    // draws the number at the size the screen shows.
    const QFont font = ZKTextDocument::editorFont();
    painter.save();
    painter.setPen(Qt::black);
    for (quint64 i = first; i <= last; ++i) {
        const QRectF t = documentRectForPageNumber(i);
        // The band starts right under the text rectangle and is inset by the same padding, so the
        // number, set flush right, lines up with the edge of the text.
        const QRectF band(t.x() + padding, t.y() + t.height(), t.width() - 2.0 * padding, kPageNumberBandHeight);
        QTextLayout number(QString::number(i + 1), font);
        number.beginLayout();
        QTextLine line = number.createLine();
        line.setLineWidth(band.width());
        number.endLayout();
        number.draw(&painter, QPointF(band.right() - line.naturalTextWidth(), band.top()));
    }
    painter.restore();
}

bool ZKTextEditorView::print(QPrinter *printer)
{
    // Paging may still be under way; it is completed first so that the page range below covers the
    // whole document.
    if (m_paginator)
        m_paginator->finishPaging();
    const QSizeF paper = paperSize();
    const QRectF text0 = documentRectForPageNumber(0);
    // The printer's margins are the text rectangle's: the painter starts at its top left corner.
    const QMarginsF margins(text0.x(), text0.y(), std::max(paper.width() - text0.right(), 0.0),
                            std::max(paper.height() - text0.bottom() - kPageNumberBandHeight, 0.0));
    printer->setFullPage(false);
    printer->setPageLayout(QPageLayout(QPageSize(paper, QPageSize::Point), QPageLayout::Portrait, margins, QPageLayout::Point));
    QPainter painter;
    if (!painter.begin(printer))
        return false;
    // Page coordinates are points, 72 to the inch, so a printer at 600 dots per inch needs a
    // factor of about 8.33.
    const double dots = printer->resolution() / 72.0;
    for (quint64 page = firstPrintedPage(); page <= lastPrintedPage(); ++page) {
        // A new page is asked for before each page except the first, so no blank sheet follows the
        // last.
        if (page > firstPrintedPage())
            printer->newPage();
        const QRectF area = rectForPage(qint64(page));
        painter.save();
        painter.scale(dots, dots);
        // The pages are stacked in one coordinate system; this brings the corner of the current
        // one to the painter's origin.
        painter.translate(-area.topLeft());
        painter.setClipRect(area);
        drawText(painter, page - 1, false);
        // drawPageNumbers() chooses pages by rectangle, so a strip one unit high at the top of the
        // text selects just this page.
        drawPageNumbers(painter, QRectF(area.topLeft(), QSizeF(area.width(), 1.0)));
        painter.restore();
    }
    return painter.end();
}

// ---- The cursor ----------------------------------------------------------------------------------

void ZKTextEditorView::setTextCursor(const QTextCursor &cursor)
{
    // Unlike cursorChanged(), this path does not emit cursorPositionChanged.
    m_cursor = cursor;
    update();
    ensureCursorVisible();
}

// The document position nearest to an unscaled point, or -1 when there is no paginator, the point
// is on no page, or the page yields no lines. A point below the last line of a page gets a
// position in that line.
int ZKTextEditorView::positionAtPoint(QPointF point) const
{
    if (!m_paginator)
        return -1;
    const qint64 page = pageAtPoint(point);
    if (page < 0)
        return -1;
    const QRectF text = documentRectForPageNumber(quint64(page));
    const double padding = defaultTextPadding();
    int found = -1;
    m_paginator->forEachLine(quint64(page), [&](const QTextLayout &, int pieceStart, const QTextLine &line, qreal top) {
        const double y = text.y() + top;
        // The first line takes the points above it, each line those down to its bottom.
        found = pieceStart + line.xToCursor(point.x() - text.x() - padding);
        // Asks for the next line while the point is at or below this one's bottom; found then
        // holds the last line visited.
        return point.y() >= y + line.height();
    });
    return found;
}

// The caret's rectangle in unscaled page coordinates, one unit wide. It is null without a
// paginator, a cursor or a matching line, so callers test isNull() before using it.
QRectF ZKTextEditorView::cursorRect(const QTextCursor &cursor) const
{
    if (!m_paginator || cursor.isNull())
        return {};
    const int at = cursor.position();
    const quint64 page = m_paginator->pageOfPosition(at);
    const QRectF text = documentRectForPageNumber(page);
    QRectF found;
    m_paginator->forEachLine(page, [&](const QTextLayout &, int pieceStart, const QTextLine &line, qreal top) {
        const int from = pieceStart + line.textStart();
        // Lines come in text order, so once one starts after the position the search ends and the
        // line before it stays the answer.
        if (at < from)
            return false;
        found = QRectF(text.x() + defaultTextPadding() + line.cursorToX(at - pieceStart), text.y() + top, 1.0, line.height());
        return at > from + line.textLength();
    });
    return found;
}

void ZKTextEditorView::ensureCursorVisible()
{
    ZKZoomScrollView *scroll = scrollView();
    const QRectF r = cursorRect(m_cursor);
    if (!scroll || r.isNull())
        return;
    const double s = scale();
    scroll->ensureVisible(int(r.center().x() * s), int(r.center().y() * s), 20, int(r.height() * s));
}

// The common end of each cursor move or edit made by the user. The whole view is repainted because
// a selection can change on several pages at once.
void ZKTextEditorView::cursorChanged()
{
    update();
    ensureCursorVisible();
    Q_EMIT cursorPositionChanged();
}

void ZKTextEditorView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || m_cursor.isNull())
        return QWidget::mousePressEvent(event);
    const int at = positionAtPoint(event->position() / scale());
    if (at < 0)
        return;
    // With Shift the anchor stays and the selection grows to the click; otherwise both ends move
    // there and the selection is dropped.
    m_cursor.setPosition(at, (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    cursorChanged();
}

void ZKTextEditorView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_cursor.isNull())
        return QWidget::mouseMoveEvent(event);
    const int at = positionAtPoint(event->position() / scale());
    // While the drag passes over a separator or off the pages, the selection keeps its last end.
    if (at < 0)
        return;
    m_cursor.setPosition(at, QTextCursor::KeepAnchor);
    cursorChanged();
}

// The order matters: moving, Select All and Copy come before the read-only test and so work in a
// read-only view, while everything that changes the text comes after it. Keys not used here go to
// QWidget, which ignores them so that a parent can have them.
void ZKTextEditorView::keyPressEvent(QKeyEvent *event)
{
    if (m_cursor.isNull())
        return QWidget::keyPressEvent(event);
    const QTextCursor::MoveMode mode = (event->modifiers() & Qt::ShiftModifier) ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const bool word = event->modifiers() & Qt::ControlModifier;
    const auto move = [&](QTextCursor::MoveOperation op) {
        m_cursor.movePosition(op, mode);
        cursorChanged();
    };
    const auto moveLine = [&](int direction) {
        // Up and down keep the cursor's x on the line above or below.
        const QRectF r = cursorRect(m_cursor);
        if (r.isNull())
            return;
        const QPointF target(r.x(), direction < 0 ? r.top() - 1.0 : r.bottom() + 1.0);
        int at = positionAtPoint(target);
        if (at < 0) {   // over a gap or past the page: the next page's first or the last's last line
            const qint64 page = pageAtPoint(r.center());
            if (page < 0)
                return;
            const qint64 other = page + direction;
            if (other < 0 || quint64(other) >= m_numPages) {
                // The character count includes the final paragraph separator, so the last valid
                // position is one less; an empty document counts 1 and gives 0.
                at = direction < 0 ? 0 : m_document->textDocument()->characterCount() - 1;
            } else {
                const QRectF t = documentRectForPageNumber(quint64(other));
                at = positionAtPoint(QPointF(r.x(), direction < 0 ? t.bottom() - 1.0 : t.top() + 1.0));
            }
        }
        if (at >= 0) {
            m_cursor.setPosition(at, mode);
            cursorChanged();
        }
    };
    if (event == QKeySequence::SelectAll) {
        m_cursor.select(QTextCursor::Document);
        return cursorChanged();
    }
    if (event == QKeySequence::Copy) {
        // QTextCursor separates paragraphs in its selected text with U+2029, which other programs
        // rarely treat as a line break, so it becomes a newline. With no selection the clipboard
        // keeps its content.
        m_cursor.hasSelection() ? QApplication::clipboard()->setText(m_cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n'))) : void();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Left: return move(word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter);
    case Qt::Key_Right: return move(word ? QTextCursor::NextWord : QTextCursor::NextCharacter);
    case Qt::Key_Up: return moveLine(-1);
    case Qt::Key_Down: return moveLine(1);
    // Home and End go to the ends of the paragraph, not of the wrapped line; with Control, to the
    // ends of the document.
    case Qt::Key_Home: return move(word ? QTextCursor::Start : QTextCursor::StartOfBlock);
    case Qt::Key_End: return move(word ? QTextCursor::End : QTextCursor::EndOfBlock);
    default: break;
    }
    if (m_readOnly)
        return QWidget::keyPressEvent(event);
    if (event == QKeySequence::Paste) {
        // insertText() replaces a selection and starts a new block at each newline.
        m_cursor.insertText(QApplication::clipboard()->text());
        return cursorChanged();
    }
    if (event == QKeySequence::Cut) {
        if (m_cursor.hasSelection()) {
            // The text must reach the clipboard before it is removed, as removal also clears the
            // selection.
            QApplication::clipboard()->setText(m_cursor.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
            m_cursor.removeSelectedText();
        }
        return cursorChanged();
    }
    if (event == QKeySequence::Undo) {
        // Passing the cursor lets QTextDocument place it where the edit was undone, so the view
        // then scrolls to the change.
        m_document->textDocument()->undo(&m_cursor);
        return cursorChanged();
    }
    if (event == QKeySequence::Redo) {
        m_document->textDocument()->redo(&m_cursor);
        return cursorChanged();
    }
    switch (event->key()) {
    case Qt::Key_Backspace:
        m_cursor.hasSelection() ? m_cursor.removeSelectedText() : m_cursor.deletePreviousChar();
        return cursorChanged();
    case Qt::Key_Delete:
        m_cursor.hasSelection() ? m_cursor.removeSelectedText() : m_cursor.deleteChar();
        return cursorChanged();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        m_cursor.insertBlock();
        return cursorChanged();
    default: break;
    }
    const QString typed = event->text();
    // A tab is not a printable character to Qt and is let through by name. Control combinations
    // are not typed text and fall through to QWidget.
    if (!typed.isEmpty() && (typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\t')) && !(event->modifiers() & Qt::ControlModifier)) {
        m_cursor.insertText(typed);
        return cursorChanged();
    }
    QWidget::keyPressEvent(event);
}

// Only committed text enters the document, through the same cursor path as typing; the event is
// accepted in any case.
void ZKTextEditorView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_readOnly && !m_cursor.isNull() && !event->commitString().isEmpty()) {
        m_cursor.insertText(event->commitString());
        cursorChanged();
    }
    event->accept();
}

QVariant ZKTextEditorView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const QRectF r = cursorRect(m_cursor);
        const double s = scale();
        // The input method expects widget pixels, so the caret's rectangle is scaled; it is used
        // to place things such as a candidate list.
        return QRectF(r.topLeft() * s, r.size() * s);
    }
    if (query == Qt::ImEnabled)
        return !m_readOnly;
    return QWidget::inputMethodQuery(query);
}

void ZKTextEditorView::focusInEvent(QFocusEvent *event)
{
    // The caret is drawn only while the view has focus, so gaining focus needs a repaint to show
    // it, and losing focus one to remove it.
    update();
    QWidget::focusInEvent(event);
}

void ZKTextEditorView::focusOutEvent(QFocusEvent *event)
{
    update();
    QWidget::focusOutEvent(event);
}
