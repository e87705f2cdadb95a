/*
 * Finds page breaks by laying the text out piece by piece in a temporary QTextLayout and noting in
 * m_starts where each page's first line begins. Changes to the text, font, tab stops or area end
 * in pageAgainFrom, which cuts m_starts back and sets m_next, m_skipBefore and m_top for runSlice.
 * That fills pages until the text or its time runs out, and m_slice then calls it again.
 * forEachLine rebuilds the lines of one page through the same pieceAt, prepare and layOut, so what
 * is drawn agrees with the recorded starts.
 */
#include "ZKTextPaginator.h"

#include <QElapsedTimer>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <limits>

ZKTextPaginator::ZKTextPaginator(QTextDocument *text, QObject *parent) : QObject(parent), m_text(text), m_font(text->defaultFont())
{
    m_slice.setSingleShot(true);
    m_slice.setInterval(0);
    connect(&m_slice, &QTimer::timeout, this, &ZKTextPaginator::runSlice);
    // Paging starts again once an edit has ended (the text may be cleared before it is filled,
    // with a notice only for the first half), from the first place any part of it changed.
    connect(m_text, &QTextDocument::contentsChange, this, [this](int position, int, int) {
        m_cachedValid = false;
        m_changedFrom = std::min(m_changedFrom, position);
    });
    connect(m_text, &QTextDocument::contentsChanged, this, [this] {
        // The revision does not move while the document keeps no undo history (a file being
        // read): the paragraph copied out may be stale whatever its number.
        m_cachedValid = false;
        // Without a preceding contentsChange the position still holds its maximum, and paging
        // restarts from 0.
        const int from = m_changedFrom == std::numeric_limits<int>::max() ? 0 : m_changedFrom;
        m_changedFrom = std::numeric_limits<int>::max();
        pageAgainFrom(from);
    });
    // The first slice runs inside the constructor, before anything can connect to the signals, so
    // a new owner has to read pageCount() itself.
    pageAgainFrom(0);
}

ZKTextPaginator::~ZKTextPaginator() = default;

void ZKTextPaginator::setTextAreaSize(QSizeF size)
{
    if (size == m_area)
        return;
    m_area = size;
    m_starts = {0};
    pageAgainFrom(0);
}

void ZKTextPaginator::setFont(const QFont &font)
{
    if (font == m_font)
        return;
    m_font = font;
    m_starts = {0};
    pageAgainFrom(0);
}

void ZKTextPaginator::setTabStopDistance(qreal distance)
{
    if (distance == m_tabStop)
        return;
    m_tabStop = distance;
    m_starts = {0};
    pageAgainFrom(0);
}

quint64 ZKTextPaginator::pageCount() const { return std::max<quint64>(m_reported, 1); }

int ZKTextPaginator::pageStart(quint64 page) const { return page < quint64(m_starts.size()) ? m_starts.at(qsizetype(page)) : -1; }

quint64 ZKTextPaginator::pageOfPosition(int position) const
{
    // With starts {0, 50, 120}, position 49 gives page 0, 50 gives page 1 and 500 gives page 2.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), position);
    return quint64(std::max<qsizetype>(after - m_starts.cbegin() - 1, 0));
}

// The reference is to the single cached paragraph, so a call for another paragraph overwrites the
// text behind it.
const QString &ZKTextPaginator::blockText(const QTextBlock &block) const
{
    // A paragraph is asked for piece after piece: its text is copied out of the document once.
    if (!m_cachedValid || block != m_cachedBlock || m_text->revision() != m_cachedRevision) {
        m_cachedText = block.text();
        m_cachedBlock = block;
        m_cachedRevision = m_text->revision();
        m_cachedValid = true;
    }
    return m_cachedText;
}

ZKTextPaginator::Piece ZKTextPaginator::makePiece(const QTextBlock &block, int start, int blockPosition) const
{
    const QString &text = blockText(block);
    // An empty paragraph gives a piece of length 0, which still lays out to one line and takes up
    // height on its page.
    int length = std::min<int>(kPieceLength, int(text.size()) - start);
    // A piece never parts a surrogate pair.
    if (start + length < text.size() && length > 1 && text.at(start + length - 1).isHighSurrogate())
        --length;
    return Piece{block, start, length, blockPosition};
}

ZKTextPaginator::Piece ZKTextPaginator::pieceAt(const QTextBlock &block, int offset) const
{
    // The block's length counts its paragraph separator, the text does not.
    const int textLength = block.length() - 1;
    const int position = block.position();
    Piece piece = makePiece(block, 0, position);
    // Pieces are counted from the paragraph's start, so the cuts, and the line ends they force,
    // fall in the same places for paging and drawing. In 10000 plain characters, offset 5000 gives
    // the piece from 4096 to 8192. An offset at the paragraph's end stays in the last piece.
    while (piece.length > 0 && piece.start + piece.length <= offset && piece.start + piece.length < textLength)
        piece = makePiece(block, piece.start + piece.length, position);
    return piece;
}

// Moves to the piece after `piece`; false at the end of the text.
bool ZKTextPaginator::nextPiece(Piece &piece) const
{
    const int end = piece.start + piece.length;
    if (end < piece.block.length() - 1) {
        piece = makePiece(piece.block, end, piece.blockPosition);
        return true;
    }
    const QTextBlock next = piece.block.next();
    if (!next.isValid())
        return false;
    // The length includes the separator: after a paragraph of 5 characters at 0, the next one
    // starts at 6.
    piece = makePiece(next, 0, piece.blockPosition + piece.block.length());
    return true;
}

void ZKTextPaginator::prepare(QTextLayout &layout) const
{
    layout.setFont(m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(m_tabStop);
    layout.setTextOption(option);
}

void ZKTextPaginator::layOut(QTextLayout &layout, const Piece &piece) const
{
    const QString &text = blockText(piece.block);
    // The layout holds the piece alone, so its line positions count from the piece's start and
    // callers add that start back.
    layout.setText(piece.start == 0 && piece.length == text.size() ? text : text.mid(piece.start, piece.length));
    layout.beginLayout();
    qreal y = 0.0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width comes before the height is read, because setting it is what fills the line
        // with text.
        line.setLineWidth(m_area.width());
        line.setPosition(QPointF(0.0, y));
        y += line.height();
    }
    layout.endLayout();
}

void ZKTextPaginator::pageAgainFrom(int position)
{
    const QTextBlock changed = m_text->findBlock(position);
    const int from = changed.isValid() ? changed.position() : 0;
    // The page holding the start of the changed paragraph is the first whose lines may change.
    const quint64 page = pageOfPosition(from);
    // Starts up to this page lie at or before the changed paragraph and stay valid. With {0, 50,
    // 120, 180} and a paragraph starting at 130, the 180 is dropped and paging resumes at 120.
    m_starts.resize(qsizetype(page) + 1);
    const int start = m_starts.constLast();
    QTextBlock block = m_text->findBlock(start);
    if (!block.isValid())
        block = m_text->begin();
    m_next = pieceAt(block, start - block.position());
    m_skipBefore = start;
    m_top = 0.0;
    // An edit that interrupts a running pass keeps the floor of that pass.
    if (!m_paging)
        m_floor = m_reported;
    m_paging = true;
    Q_EMIT pagesChanged(page);
    // The first slice runs at once: the pages on screen are there before the next paint.
    m_slice.stop();
    runSlice();
}

void ZKTextPaginator::runSlice()
{
    QElapsedTimer clock;
    clock.start();
    QTextLayout layout;
    prepare(layout);
    bool more = m_next.block.isValid();
    while (more) {
        layOut(layout, m_next);
        const int pieceStart = m_next.blockPosition + m_next.start;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int at = pieceStart + line.textStart();
            if (at < m_skipBefore)
                continue;
            const qreal height = line.height();
            // With an area 105 high and lines of 10, ten lines bring m_top to 100 and the eleventh
            // opens a new page. The test for m_top above 0 lets an empty page accept a line of
            // whatever height.
            if (m_top > 0.0 && m_top + height > m_area.height()) {
                m_starts.append(at);
                m_top = 0.0;
            }
            m_top += height;
        }
        m_skipBefore = 0;
        more = nextPiece(m_next);
        // The clock is checked after a whole piece, with m_next already moved on, so each slice
        // makes progress and the next one resumes without repeating lines. m_top carries the
        // partly filled page across.
        if (more && clock.elapsed() >= kSliceMsec) {
            reportCount();
            m_slice.start();
            return;
        }
    }
    // The pass is marked as ended before the count is reported; otherwise m_floor would still hold
    // up the count of a text that became shorter.
    m_next = Piece{};
    m_paging = false;
    m_floor = 0;
    reportCount();
}

void ZKTextPaginator::finishPaging()
{
    while (m_paging) {
        // A slice that runs out of time arms the timer again, so it is stopped before each direct
        // call.
        m_slice.stop();
        runSlice();
    }
}

void ZKTextPaginator::reportCount()
{
    // If 10 pages were reported before an edit and 4 are found so far, the count stays 10; if the
    // pass ends with 8, it drops to 8.
    const quint64 count = std::max<quint64>(quint64(m_starts.size()), m_paging ? m_floor : 0);
    if (count == m_reported)
        return;
    m_reported = count;
    Q_EMIT pageCountChanged(count);
}

void ZKTextPaginator::forEachLine(quint64 page, const LineVisitor &visit) const
{
    const int start = pageStart(page);
    if (start < 0)
        return;
    const int end = pageStart(page + 1);   // -1: not known, the page ends where it is full
    QTextBlock block = m_text->findBlock(start);
    if (!block.isValid())
        return;
    Piece piece = pieceAt(block, start - block.position());
    QTextLayout layout;
    prepare(layout);
    qreal top = 0.0;
    bool first = true;
    do {
        layOut(layout, piece);
        const int pieceStart = piece.blockPosition + piece.start;
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            const int at = pieceStart + line.textStart();
            if (at < start)
                continue;
            // A known next start ends the page by position. Otherwise the fit rule of runSlice
            // applies, with first standing in for its test of m_top.
            if (end >= 0 ? at >= end : (!first && top + line.height() > m_area.height()))
                return;
            // The layout is reused for the next piece, so a visitor must not keep references to it
            // or its lines.
            if (!visit(layout, pieceStart, line, top))
                return;
            top += line.height();
            first = false;
        }
    } while (nextPiece(piece));
}
