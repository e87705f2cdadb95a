#pragma once
// Lays the one text of a document out into pages: every page takes lines of the text, in order,
// until the next line would not fit into the page's text area; that line starts the next page. A
// page always takes its first line, also one higher than the text area, so that a page-high line
// or a text area lower than one line never adds pages without end.
//
// The text is laid out here, not by the document's own layout (which answers for the text wrapped
// to the window): each paragraph with a QTextLayout at the width of the page's text area. What is
// kept is only where each page starts in the text; a page's lines are laid out again when it is
// drawn. A paragraph is laid out in pieces of at most kPieceLength characters (a line ends at the
// end of a piece), so that one huge line costs no more per page than many short ones.
//
// Paging runs in slices of at most kSliceMsec on the main thread, one per turn of the event loop:
// the first pages are there at once, and the count grows while the rest is paged. An edit pages
// again from the page that holds the changed paragraph; until that has reached the end, the count
// stays at least what it was, so that the count does not shrink and grow back while typing.
// Main thread.

#include <QFont>
#include <QObject>
#include <QSizeF>
#include <QString>
#include <QTextBlock>
#include <QTimer>
#include <functional>
#include <limits>

class QTextDocument;
class QTextLayout;
class QTextLine;

class ZKTextPaginator : public QObject {
    Q_OBJECT
public:
    static constexpr int kSliceMsec = 8;
    static constexpr int kPieceLength = 4096;

    explicit ZKTextPaginator(QTextDocument *text, QObject *parent = nullptr);
    ~ZKTextPaginator() override;

    // What the lines are laid out in: the width and height that the text of a page takes, the
    // font, and the distance of the tab stops. Each change pages the text again from the start.
    void setTextAreaSize(QSizeF size);
    QSizeF textAreaSize() const { return m_area; }
    void setFont(const QFont &font);
    QFont font() const { return m_font; }
    void setTabStopDistance(qreal distance);

    // The pages known so far (at least 1); while paging runs the count may still grow.
    quint64 pageCount() const;
    bool isPaging() const { return m_paging; }
    // Pages the rest of the text at once (printing, tests).
    void finishPaging();

    // The position in the text where the page starts; -1 while that page has not been paged.
    int pageStart(quint64 page) const;
    // The page whose lines hold the text position (the last page known for positions beyond).
    quint64 pageOfPosition(int position) const;

    // Calls `visit` for each line of the page, in order, with the layout of its piece of text,
    // the text position where that piece starts and the line's top in the page's text area.
    // `visit` answers false to stop.
    using LineVisitor = std::function<bool(const QTextLayout &layout, int pieceStart, const QTextLine &line, qreal top)>;
    void forEachLine(quint64 page, const LineVisitor &visit) const;

Q_SIGNALS:
    void pageCountChanged(quint64 count);
    // Pages from `firstPage` on may show other lines than before.
    void pagesChanged(quint64 firstPage);

private:
    struct Piece {
        QTextBlock block;
        int start = 0;    // in the block's text
        int length = 0;
        int blockPosition = 0;   // of the block in the text, carried along rather than asked for
    };
    Piece makePiece(const QTextBlock &block, int start, int blockPosition) const;
    Piece pieceAt(const QTextBlock &block, int offset) const;
    bool nextPiece(Piece &piece) const;
    // Gives a layout the font and options of the pages; layOut then lays out a piece in it.
    void prepare(QTextLayout &layout) const;
    void layOut(QTextLayout &layout, const Piece &piece) const;
    const QString &blockText(const QTextBlock &block) const;

    void pageAgainFrom(int position);
    void runSlice();
    void reportCount();

    QTextDocument *m_text;
    QSizeF m_area{540.0, 648.0};
    QFont m_font;
    qreal m_tabStop = 80.0;

    QList<int> m_starts{0};
    quint64 m_reported = 0;
    quint64 m_floor = 0;   // the count before the paging that runs now
    bool m_paging = false;
    Piece m_next;          // where paging goes on
    int m_skipBefore = 0;  // lines of the first piece before this position belong to a page done
    qreal m_top = 0.0;     // of the next line in the page being filled
    QTimer m_slice;
    int m_changedFrom = std::numeric_limits<int>::max();   // of the edit under way

    mutable bool m_cachedValid = false;
    mutable QTextBlock m_cachedBlock;
    mutable int m_cachedRevision = -1;
    mutable QString m_cachedText;
};
