#pragma once
// The text editor's document view while the text is wrapped to the page: the document as it will
// print, a column of pages of its paper stacked top to bottom with kPageSeparatorHeight between
// them. The text of each page (laid out by a ZKTextPaginator) fills the page's text rectangle, the
// paper less its margins; under it, in a band kPageNumberBandHeight high, stands the page number.
// On screen each page shows a dotted guide around its text rectangle; printed pages do not.
//
// All geometry here is in the view's own coordinates, in points, y growing downwards: page n
// (from 0) lies at (0, n × (paper height + 5)). Inside a ZKZoomScrollView the view is shown at the
// scroll view's scale: its size in the scroll view is its own size times the scale, and it draws
// scaled; changing the scale lays nothing out again.
//
// The paper and margins are read from the document whenever they are needed. A text rectangle is
// never narrower than kMinimumTextWidth nor lower than one line of the editor font, whatever the
// margins say, so that pages always make progress through the text.
// Main thread.

#include <QColor>
#include <QRectF>
#include <QTextCursor>
#include <QWidget>

class QPainter;
class QPrinter;
class ZKLayoutManager;
class ZKTextDocument;
class ZKTextPaginator;
class ZKZoomScrollView;

class ZKTextEditorView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kPageSeparatorHeight = 5.0;
    static constexpr double kPageNumberBandHeight = 100.0;
    static constexpr double kMinimumTextWidth = 36.0;

    explicit ZKTextEditorView(ZKTextDocument *document, QWidget *parent = nullptr);
    ~ZKTextEditorView() override;

    ZKTextDocument *textDocument() const { return m_document; }
    // The lines shown on the pages; the view follows its page count. Not owned.
    void setPaginator(ZKTextPaginator *paginator);
    ZKTextPaginator *paginator() const { return m_paginator; }
    // Draws the marks of invisible characters over the text. Not owned; may be none.
    void setLayoutManager(ZKLayoutManager *manager) { m_layoutManager = manager; }

    quint64 numberOfPages() const { return m_numPages; }
    // Changes the page count and the size; only the strip that pages added is drawn anew.
    void setNumberOfPages(quint64 count);
    // Sizes the view for its page count, paper and scale (nothing without a parent).
    void updateFrame();
    // After the paper or the margins changed: the size, and everything drawn anew.
    void updateForNewPageSize();

    static double pageSeparatorHeight() { return kPageSeparatorHeight; }
    // Padding left and right of the text inside its rectangle (that of a fresh text document).
    static double defaultTextPadding();

    QSizeF paperSize() const;
    QSizeF documentSizeInPage() const;
    QRectF pageRectForPageNumber(quint64 page) const;
    QRectF documentRectForPageNumber(quint64 page) const;
    // The view's size at scale 1.
    QSizeF viewSize() const;

    // The page whose rectangle holds the point (edges included), -1 for none (a gap, or past
    // the pages).
    qint64 pageAtPoint(QPointF point) const;
    // The page at the middle of the part shown; -1 outside a scroll view or without pages.
    qint64 currentPage() const;
    // Scrolls so that the page starts at the top of the part shown. A page past the end goes
    // to the last page; without pages nothing moves.
    void gotoPage(quint64 page);

    // The scale the view is shown at (1 outside a zoom scroll view).
    double scale() const;
    ZKZoomScrollView *scrollView() const;

    // Printing: the pages 1…N, each the text rectangle with the number band under it.
    quint64 firstPrintedPage() const { return 1; }
    quint64 lastPrintedPage() const { return m_numPages; }
    QRectF rectForPage(qint64 page) const;
    // Prints every page on the printer, in the document's paper and margins; false when the
    // printer could not be started.
    bool print(QPrinter *printer);

    QColor lineColor() const { return m_lineColor; }
    void setLineColor(const QColor &color) { m_lineColor = color; }
    QColor marginColor() const { return m_marginColor; }
    void setMarginColor(const QColor &color) { m_marginColor = color; }

    // The text cursor shown and moved in the pages (the editor's own, shared with the other
    // view); setting it scrolls it into view.
    void setTextCursor(const QTextCursor &cursor);
    QTextCursor textCursor() const { return m_cursor; }
    // The text position at the point (view coordinates), -1 for none.
    int positionAtPoint(QPointF point) const;
    // Where the cursor stands, in view coordinates (an empty rectangle while it is on no page paged).
    QRectF cursorRect(const QTextCursor &cursor) const;
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }

Q_SIGNALS:
    // The cursor moved (by a click or a key).
    void cursorPositionChanged();

protected:
    // Asks for the rectangle (view coordinates at scale 1) to be drawn anew.
    virtual void setNeedsDisplayInRect(const QRectF &rect);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void drawPages(QPainter &painter, const QRectF &dirty, bool screen);
    void drawVisualPageGuides(QPainter &painter, const QRectF &dirty);
    void drawText(QPainter &painter, quint64 page, bool screen);
    void drawPageNumbers(QPainter &painter, const QRectF &dirty);
    std::pair<quint64, quint64> pagesIn(const QRectF &rect) const;
    void ensureCursorVisible();
    void cursorChanged();

    ZKTextDocument *m_document;
    ZKTextPaginator *m_paginator = nullptr;
    ZKLayoutManager *m_layoutManager = nullptr;
    quint64 m_numPages = 0;
    QColor m_lineColor{Qt::lightGray};
    QColor m_marginColor{Qt::white};
    QTextCursor m_cursor;
    bool m_readOnly = false;
};
