/*
 * Paints a terminal screen as a grid of fixed cells and turns keys, input-method text, pastes and
 * drops into calls on a delegate, which also supplies the screen. Grid rows count from the top of
 * the live screen, so history rows are negative; topRow() derives the first visible one from the
 * scroll bar, and painting and hit testing build on it. The selection and the held scroll position
 * are absolute locations instead, so they stay on their text while output scrolls past. Input ends
 * in afterInput(), which returns to the bottom. screenDidChange() refits the scroll range, then
 * follows the output or restores the held line.
 */
#include "TerminalMacView.h"
#include "Composition.h"

#include "ColorPalette.h"
#include "ShellInput.h"
#include "TerminalController.h"
#include "TerminalDefaults.h"
#include "WeakTargetTimer.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QRegularExpression>
#include <QScrollBar>
#include <QUrl>
#include <QVarLengthArray>

#include <array>
#include <cmath>

namespace {

// Drawn across to measure the average cell width.
constexpr char kSample[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890!@#$%^&*()";
// A selection of whole lines reaches this far along its last line.
constexpr int64_t kLineEnd = INT32_MAX;
// One tick per half second, to match the two halves of a clock second that updateBlink() tells
// apart.
constexpr int kBlinkIntervalMs = 500;

// Built on the first call and then kept, so painting looks colours up instead of converting floats
// again. Components run from 0 to 1 and are rounded: 0.5 gives 127.5, which becomes 128.
const std::array<QColor, 256> &paletteColors()
{
    static const std::array<QColor, 256> colors = [] {
        std::array<QColor, 256> table;
        for (int i = 0; i < 256; ++i) {
            float rgb[3];
            term::getRGBForIndex(uint8_t(i), rgb);
            table[size_t(i)] = QColor(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255));
        }
        return table;
    }();
    return colors;
}

// Asks for the styles of the family the system really picked, which may differ from the one
// requested. A style such as "Bold Italic" counts too. When this is false, bold text is drawn
// twice, one pixel apart.
bool hasBoldStyle(const QFont &font)
{
    const QString family = QFontInfo(font).family();
    for (const QString &style : QFontDatabase::styles(family)) {
        if (style.contains(QLatin1String("Bold"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

TerminalMacView::TerminalMacView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    Consolix::registerTerminalDefaults();
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // This attribute makes Qt skip clearing the background, so paintEvent() must fill the whole
    // exposed area itself before anything else.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_selectionColor = palette().color(QPalette::Active, QPalette::Highlight);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // m_settingScroll marks moves made by this class to follow or hold the text. Other moves,
        // such as the scroll bar, the wheel, page keys or a search hit, decide here whether the
        // view follows output and which line it holds on to.
        if (!m_settingScroll) {
            m_atBottom = value >= verticalScrollBar()->maximum();
            if (!m_atBottom && screen())
                m_topAnchor = term::absoluteLocForGridLoc(screen()->textArea(), {0, int32_t(topRow())});
        }
        viewport()->update();
    });
    setTerminalFont(Consolix::defaultTerminalFont());
    m_blinkTimer = WeakTargetTimer::scheduled(kBlinkIntervalMs, this, &TerminalMacView::updateBlink, true, this);
}

TerminalMacView::~TerminalMacView()
{
    if (m_blinkTimer)
        m_blinkTimer->stop();
}

QStringList TerminalMacView::observedKeys()
{
    return {QStringLiteral("useOptionAsMeta"), QStringLiteral("deleteSendsControlH"), QStringLiteral("doCopyOnSelect"),
            QStringLiteral("middleClickPaste"), QStringLiteral("font"),            QStringLiteral("shouldAntiAlias"),
            QStringLiteral("foregroundColor"),  QStringLiteral("backgroundColor"),  QStringLiteral("cursorColor"),
            QStringLiteral("selectionColor"),   QStringLiteral("cursorShape")};
}

// A delegate that is also a QObject is remembered a second time as one, so that its destruction
// can be noticed; a plain delegate must be replaced here before it goes away. The selection is
// dropped because its locations belong to the former screen, and the new delegate hears the grid
// size at once instead of at the next resize.
void TerminalMacView::setTerminalDelegate(TerminalViewDelegate *delegate)
{
    m_delegate = delegate;
    m_delegateObject = dynamic_cast<QObject *>(delegate);
    m_delegateIsObject = m_delegateObject != nullptr;
    m_atBottom = true;
    clearSelection();
    updateScrollRange();
    if (delegate)
        delegate->didResizeColumns(quint64(m_columns), quint64(m_rows));
    viewport()->update();
}

// The flag is needed because a null m_delegateObject alone could mean either a destroyed object or
// a delegate that was never a QObject.
TerminalViewDelegate *TerminalMacView::liveDelegate() const
{
    // A delegate that is a QObject may have gone without telling.
    return m_delegateIsObject && !m_delegateObject ? nullptr : m_delegate;
}

// Null without a live delegate, or when the delegate has no screen to give. Callers fetch it
// afresh and test it instead of keeping the pointer between events.
const term::Context *TerminalMacView::screen() const
{
    TerminalViewDelegate *delegate = liveDelegate();
    return delegate ? delegate->screen() : nullptr;
}

// ---- settings ----------------------------------------------------------------------------------

void TerminalMacView::setTerminalFont(const QFont &requested)
{
    QFont font = requested;
    const QFontInfo info(font);
    if (!info.fixedPitch()) {
        // A proportional or missing face cannot fill a grid: the system's fixed font instead.
        const qreal size = requested.pointSizeF() > 0 ? requested.pointSizeF() : 12;
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // A font sized in pixels reports a point size of -1, which is why 12 points stand in
        // above.
        font.setPointSizeF(size);
    }
    // Set before the bold copy and the raw fonts are made, so that they share the same smoothing.
    font.setStyleStrategy(m_shouldAntiAlias ? QFont::PreferDefault : QFont::NoAntialias);
    m_font = font;
    m_boldFont = font;
    m_boldFont.setBold(true);
    m_hasBoldFace = hasBoldStyle(font);
    m_rawFont = QRawFont::fromFont(m_font);
    // Without a bold face the regular glyphs serve for bold runs, and drawText() thickens them by
    // striking twice.
    m_rawBoldFont = m_hasBoldFace ? QRawFont::fromFont(m_boldFont) : m_rawFont;
    recalculateGridSize();
    viewport()->update();
}

void TerminalMacView::setShouldAntiAlias(bool on)
{
    if (m_shouldAntiAlias == on)
        return;
    m_shouldAntiAlias = on;
    // The smoothing choice is stored inside the fonts, so the current font goes through
    // setTerminalFont() again to rebuild them.
    setTerminalFont(m_font);
}

void TerminalMacView::setForegroundColor(const QColor &color)
{
    // An invalid colour means a return to the default. Cells hold a colour role, not this value,
    // so text already on the screen changes colour with the next repaint.
    m_foregroundColor = color.isValid() ? color : QColor(Qt::white);
    viewport()->update();
}

void TerminalMacView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color.isValid() ? color : QColor(Qt::black);
    viewport()->update();
}

void TerminalMacView::setCursorColor(const QColor &color)
{
    m_cursorColor = color.isValid() ? color : QColor(Qt::white);
    updateCursorCell();
}

void TerminalMacView::setSelectionColor(const QColor &color)
{
    m_selectionColor = color.isValid() ? color : palette().color(QPalette::Active, QPalette::Highlight);
    if (hasSelection())
        viewport()->update();
}

// A value other than the three shapes paintRow() knows is kept as it is and simply paints no
// cursor.
void TerminalMacView::setCursorShape(int shape)
{
    m_cursorShape = shape;
    updateCursorCell();
}

void TerminalMacView::setCursorHidden(bool hidden)
{
    if (m_cursorHidden == hidden)
        return;
    m_cursorHidden = hidden;
    // Works out the cursor's opacity now instead of at the next tick. The cell is repainted
    // afterwards in either case, since updateBlink() does so only when the opacity changes.
    updateBlink();
    updateCursorCell();
}

QColor TerminalMacView::colorForIndex(uint8_t index) const
{
    return paletteColors()[index];
}

// The index has a meaning only for the palette role; the two user roles follow the current
// settings.
QColor TerminalMacView::resolve(const term::CellColor &color) const
{
    switch (color.role) {
    case term::ColorRole::UserForeground: return m_foregroundColor;
    case term::ColorRole::UserBackground: return m_backgroundColor;
    case term::ColorRole::Palette: break;
    }
    return colorForIndex(color.index);
}

// ---- grid and scrolling ------------------------------------------------------------------------

void TerminalMacView::recalculateGridSize()
{
    const QFontMetricsF metrics(m_font);
    // 46 is the length of kSample and must change with it. Whole-pixel widths keep columns on
    // pixel boundaries: a sample 386.4 wide averages 8.4 and gives cells of 8. The lower limit of
    // 1 keeps the divisions by cell size valid.
    m_cellWidth = std::max<qreal>(1, std::round(metrics.horizontalAdvance(QLatin1String(kSample)) / 46.0));
    m_lineHeight = std::max<qreal>(1, std::ceil(metrics.lineSpacing()));
    m_ascent = metrics.ascent();
    const QSize size = viewport()->size();
    // Leaves a margin of 2 pixels on each side. A viewport of 804 by 484 with cells of 8 by 17
    // leaves 800 by 480, thus 100 columns and 28 rows.
    const qreal w = size.width() - 4, h = size.height() - 4;
    const int rows = int(std::floor(h / m_lineHeight));
    const int columns = int(std::floor(w / m_cellWidth));
    m_insetX = 2;
    // Splits the height left over by whole rows between top and bottom. In the same example 480 -
    // 28 * 17 leaves 4 pixels, so the first row starts at 4 / 2 + 2 = 4.
    m_insetY = std::max<qreal>(0, (h - rows * std::floor(m_lineHeight + 0.5)) * 0.5 + 2);
    // A viewport that is tiny or not laid out yet would give zero or negative counts; the delegate
    // is told at least 2 by 2.
    m_rows = std::max(rows, 2);
    m_columns = std::max(columns, 2);
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(m_rows);
    if (liveDelegate())
        liveDelegate()->didResizeColumns(quint64(m_columns), quint64(m_rows));
}

void TerminalMacView::resizeEvent(QResizeEvent *event)
{
    // Read before the resize can alter the scroll range or the grid, after which a view that was
    // following the output could look scrolled back.
    const bool nearBottom = m_atBottom || isScrolledNearBottom();
    QAbstractScrollArea::resizeEvent(event);
    recalculateGridSize();
    if (nearBottom)
        scrollToBottom();
}

// The maximum is the number of rows stored above the live screen: 1000 rows on a screen 24 high
// give 976. This needs totalRows() to be at least height(). A buffer other than the main one has
// no history here, so its range is 0 and topRow() is 0 too.
void TerminalMacView::updateScrollRange()
{
    const term::Context *context = screen();
    int maximum = 0;
    if (context && context->bufferIndex() == 0) {
        const term::TextArea &area = context->textArea();
        maximum = int(std::min<uint64_t>(area.totalRows() - area.height(), INT_MAX));
    }
    // Shrinking the range can force the bar to a new value and emit valueChanged. The flag stops
    // that from being taken for a scroll by the user, which would overwrite the held line.
    m_settingScroll = true;
    verticalScrollBar()->setRange(0, maximum);
    m_settingScroll = false;
}

int TerminalMacView::minimumTopRow() const
{
    return -verticalScrollBar()->maximum();
}

// 0 at the bottom, negative in the history. With a maximum of 976 and a value of 900 the view
// starts at row -76.
int TerminalMacView::topRow() const
{
    return verticalScrollBar()->value() - verticalScrollBar()->maximum();
}

// One row short of the end still counts as the bottom, so a tiny scroll does not stop the view
// from following output.
bool TerminalMacView::isScrolledNearBottom() const
{
    return verticalScrollBar()->maximum() - verticalScrollBar()->value() < 2;
}

void TerminalMacView::scrollToBottom()
{
    // Set by hand because the flag below keeps the valueChanged handler from doing it.
    m_atBottom = true;
    m_settingScroll = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    m_settingScroll = false;
    viewport()->update();
}

// Positive counts go towards older text, negative ones towards the live screen; the scroll bar
// clamps the result. The flag is left unset on purpose of the handler in the constructor, which
// then records the new position as the one to hold.
void TerminalMacView::scrollBack(int rows)
{
    verticalScrollBar()->setValue(verticalScrollBar()->value() - rows);
}

// Repaints instead of shifting pixels, since paintEvent() derives its rows from topRow() anyway.
void TerminalMacView::scrollContentsBy(int, int)
{
    viewport()->update();
}

void TerminalMacView::screenDidChange(const ScreenChange &change)
{
    const term::Context *context = screen();
    const int alternate = context ? context->bufferIndex() : 0;
    // Once the screen is replaced or the other buffer is shown, the stored locations would cover
    // unrelated text, so the selection goes.
    if (change.wholeScreen || alternate != m_alternateScreen) {
        m_alternateScreen = alternate;
        clearSelection();
    }
    // Must be read before the range grows. At value 100 of 100, three new rows make the maximum
    // 103 while the value stays 100, and the view would no longer seem to be at the bottom.
    const bool stick = m_atBottom || isScrolledNearBottom() || alternate == 1;
    updateScrollRange();
    if (!context || stick) {
        scrollToBottom();
        return;
    }
    // Held on the line shown at the top; one dropped by now gives way to the oldest stored line.
    const term::TextArea &area = context->textArea();
    if (m_topAnchor.line < area.droppedLines())
        m_topAnchor = {area.droppedLines(), 0};
    const int row = term::gridLocForAbsoluteLoc(area, m_topAnchor).y;
    const int maximum = verticalScrollBar()->maximum();
    const int before = verticalScrollBar()->value();
    m_settingScroll = true;
    // Turns a grid row back into a scroll bar value, the reverse of topRow(). With a maximum of
    // 500 and the held line at row -120 the value is 380. After three more rows the line is at
    // -123 and the maximum 503, so the value is still 380 and the text stands still.
    verticalScrollBar()->setValue(std::clamp(row + maximum, 0, maximum));
    m_settingScroll = false;
    // Only what the change reaches needs painting: text below the view does not show.
    const term::AbsoluteLoc bottom = term::absoluteLocForGridLoc(area, {0, int32_t(topRow() + m_rows - 1)});
    if (change.wholeScreen || before != verticalScrollBar()->value() || change.firstChangedLine <= bottom.line)
        viewport()->update();
}

// Gives viewport coordinates. A grid row outside the view yields a rectangle outside the viewport,
// so callers need not test for it.
QRectF TerminalMacView::cellRect(int column, int gridRow) const
{
    return {m_insetX + column * m_cellWidth, m_insetY + (gridRow - topRow()) * m_lineHeight, m_cellWidth,
            m_lineHeight};
}

QRectF TerminalMacView::cursorRect() const
{
    const term::Context *context = screen();
    if (!context)
        return {};
    const term::LongTuple cursor = context->cursorLoc();
    // A cursor standing past the last column is shown in it: at x 80 on a screen 80 wide it takes
    // column 79.
    const int column = std::clamp<int>(cursor.x, 0, std::max<int>(int(context->textArea().width()) - 1, 0));
    return cellRect(column, cursor.y);
}

// Repaints both the cell the cursor is in now and the one it was last painted in, so a moved
// cursor leaves no trace. The extra pixel around them covers cell edges that fall between pixels.
void TerminalMacView::updateCursorCell()
{
    const QRectF rect = cursorRect();
    viewport()->update(rect.toAlignedRect().adjusted(-1, -1, 1, 1));
    if (!m_paintedCursor.isNull())
        viewport()->update(m_paintedCursor.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// ---- painting ----------------------------------------------------------------------------------

void TerminalMacView::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    painter.fillRect(event->rect(), m_backgroundColor);
    painter.setRenderHint(QPainter::TextAntialiasing, m_shouldAntiAlias);
    m_paintedCursor = {};
    const term::Context *context = screen();
    if (!context)
        return;
    term::AbsoluteLoc selStart, selEnd;
    const bool selected = selectionRange(selStart, selEnd);
    const int top = topRow();
    // Limits the work to the rows the exposed rectangle touches, clamped to the grid because the
    // rectangle can reach into the margins.
    const int first = std::max(0, int((event->rect().top() - m_insetY) / m_lineHeight));
    const int last = std::min(m_rows - 1, int((event->rect().bottom() - m_insetY) / m_lineHeight));
    // One object is filled again for each row, and paintRow() must be done with it before the next
    // buildRowRuns().
    term::RowRuns row;
    for (int r = first; r <= last; ++r) {
        const int gridRow = top + r;
        term::buildRowRuns(*context, gridRow, !m_cursorHidden, row);
        paintRow(painter, gridRow, m_insetY + r * m_lineHeight, row, *context, selStart, selEnd, selected);
    }
}

// Paints in layers, and the order matters: cell backgrounds, selection, cursor, text, then the
// text being composed. Text thus stays readable on a selection or a block cursor.
void TerminalMacView::paintRow(QPainter &painter, int gridRow, qreal y, const term::RowRuns &row,
                               const term::Context &context, const term::AbsoluteLoc &selStart,
                               const term::AbsoluteLoc &selEnd, bool selected)
{
    for (const term::CellRun &run : row.runs) {
        // The default background is skipped because paintEvent() has already filled it.
        if (run.background.role != term::ColorRole::UserBackground)
            painter.fillRect(QRectF(m_insetX + run.column * m_cellWidth, y, run.length * m_cellWidth, m_lineHeight),
                             resolve(run.background));
    }
    if (selected) {
        const term::AbsoluteLoc rowStart = term::absoluteLocForGridLoc(context.textArea(), {0, int32_t(gridRow)});
        if (rowStart.line >= selStart.line && rowStart.line <= selEnd.line) {
            const int64_t width = m_columns;
            // Turns positions in the line into columns of this row, where a wrapped line covers
            // several rows. With 80 columns and a selection from 70 to 100, the row starting at 0
            // gets 70 to 100, clamped to 70 to 80, and the row starting at 80 gets -10 to 20,
            // clamped to 0 to 20.
            const int64_t lo = rowStart.line == selStart.line ? selStart.position - rowStart.position : 0;
            const int64_t hi = rowStart.line == selEnd.line ? selEnd.position - rowStart.position : width;
            const int64_t a = std::clamp<int64_t>(lo, 0, width), b = std::clamp<int64_t>(hi, 0, width);
            if (a < b)
                painter.fillRect(QRectF(m_insetX + a * m_cellWidth, y, (b - a) * m_cellWidth, m_lineHeight),
                                 m_selectionColor);
        }
    }
    // cursorColumn is negative when the row shows no cursor. At opacity 0 nothing is drawn or
    // recorded, as there is then nothing to erase later.
    if (row.cursorColumn >= 0 && m_cursorAlpha > 0) {
        const QRectF cell(m_insetX + row.cursorColumn * m_cellWidth, y, m_cellWidth, m_lineHeight);
        QColor color = m_cursorColor;
        color.setAlphaF(float(m_cursorAlpha));
        QRectF shape;
        switch (m_cursorShape) {
        case BlockCursor: shape = cell; break;
        case UnderlineCursor: shape = QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2); break;
        case BarCursor: shape = QRectF(cell.left(), cell.top(), 2, cell.height()); break;
        default: break;
        }
        if (!shape.isNull())
            painter.fillRect(shape, color);
        // The whole cell is recorded even for the thin shapes, so erasing works if the shape
        // changes in between.
        m_paintedCursor = cell;
    }
    for (const term::CellRun &run : row.runs)
        drawText(painter, row, run, y);
    // Composed text is not part of the screen yet, so it is laid over the row from the cursor on.
    // Its own background hides the cells below, and the line under it marks it as unfinished.
    if (row.cursorColumn >= 0 && !m_preedit.isEmpty()) {
        const QRectF cell(m_insetX + row.cursorColumn * m_cellWidth, y, m_cellWidth, m_lineHeight);
        const QFontMetricsF metrics(m_font);
        const qreal width = metrics.horizontalAdvance(m_preedit);
        painter.fillRect(QRectF(cell.left(), y, width, m_lineHeight), m_backgroundColor);
        painter.setFont(m_font);
        painter.setPen(m_foregroundColor);
        painter.drawText(QPointF(cell.left(), y + m_ascent), m_preedit);
        painter.drawLine(QPointF(cell.left(), y + m_lineHeight - 1), QPointF(cell.left() + width, y + m_lineHeight - 1));
    }
}

// Places each glyph by its column instead of by the advance of the one before, so no rounding adds
// up along the row. Glyphs the terminal font has are drawn in one batch; the rest are collected in
// fallback and drawn one at a time.
void TerminalMacView::drawText(QPainter &painter, const term::RowRuns &row, const term::CellRun &run, qreal y)
{
    QColor color = resolve(run.foreground);
    if (run.faint)
        color.setAlphaF(color.alphaF() * 0.5f);
    // In the off phase the text and its underline are left out, while the background painted by
    // paintRow() stays.
    if (run.blink && !m_blinkPhaseOn)
        return;
    const QRawFont &raw = run.bold ? m_rawBoldFont : m_rawFont;
    const bool doubleStrike = run.bold && !m_hasBoldFace;
    const qreal baseline = y + m_ascent;

    QVarLengthArray<QChar, 256> characters;
    QVarLengthArray<int, 256> columns;
    QVarLengthArray<int, 16> fallback;
    for (int column = run.column; column < run.column + run.length; ++column) {
        const char32_t c = row.characters[size_t(column)];
        // Empty cells and spaces have no ink. The underline further down is drawn over the whole
        // run and still covers them.
        if (c == 0 || c == U' ')
            continue;
        // Such a value does not fit in one QChar. Keeping it out leaves one QChar per entry, so
        // characters, columns and the glyphs below match index for index.
        if (c >= 0x10000) {
            fallback.append(column);
            continue;
        }
        characters.append(QChar(char16_t(c)));
        columns.append(column);
    }
    painter.setPen(color);
    if (!characters.isEmpty()) {
        QVarLengthArray<quint32, 256> glyphs(characters.size());
        int count = int(glyphs.size());
        if (raw.isValid() && raw.glyphIndexesForChars(characters.constData(), int(characters.size()), glyphs.data(), &count)
            && count == characters.size()) {
            QList<quint32> indexes;
            QList<QPointF> positions;
            indexes.reserve(count);
            positions.reserve(count);
            for (int i = 0; i < count; ++i) {
                // Glyph 0 is the font's sign for a missing character, so another font must supply
                // this one.
                if (glyphs[i] == 0) {
                    fallback.append(columns[i]);
                    continue;
                }
                indexes.append(glyphs[i]);
                positions.append(QPointF(m_insetX + columns[i] * m_cellWidth, baseline));
            }
            if (!indexes.isEmpty()) {
                QGlyphRun glyphRun;
                glyphRun.setRawFont(raw);
                glyphRun.setGlyphIndexes(indexes);
                glyphRun.setPositions(positions);
                painter.drawGlyphRun(QPointF(0, 0), glyphRun);
                if (doubleStrike)
                    painter.drawGlyphRun(QPointF(1, 0), glyphRun);
            }
        } else {
            // With an invalid raw font, or glyphs that do not pair up with the characters, the
            // whole run is drawn the slower way.
            for (int column : columns)
                fallback.append(column);
        }
    }
    if (!fallback.isEmpty()) {
        // Characters the terminal font lacks come from whichever font has them, and characters with
        // marks are shaped with them; still placed by column.
        painter.setFont(run.bold && m_hasBoldFace ? m_boldFont : m_font);
        for (int column : fallback) {
            const char32_t c = row.characters[size_t(column)];
            const QPointF at(m_insetX + column * m_cellWidth, baseline);
            if (term::isCombinedCharacter(c)) {
                drawCombined(painter, c, raw, at, doubleStrike);
                continue;
            }
            const QString text = QString::fromUcs4(&c, 1);
            painter.drawText(at, text);
            if (doubleStrike)
                painter.drawText(at + QPointF(1, 0), text);
        }
    }
    if (run.underline) {
        // Lies at least one pixel below the baseline, even if the font reports less, and takes the
        // text colour with its faintness.
        const qreal underlineY = baseline + std::max<qreal>(1, QFontMetricsF(m_font).underlinePos());
        painter.fillRect(QRectF(m_insetX + run.column * m_cellWidth, underlineY, run.length * m_cellWidth, 1), color);
    }
}

// A character with its marks, in its cell. The marks the terminal font has are shaped onto the
// character by the font; a mark it lacks comes from whichever font has it and is struck over the
// cell, its ink centred on it (shaping cannot join glyphs of two fonts, and would set it aside).
void TerminalMacView::drawCombined(QPainter &painter, char32_t combined, const QRawFont &raw, QPointF at, bool doubleStrike)
{
    std::u32string codePoints;
    term::appendCodePoints(codePoints, combined);
    if (codePoints.empty())
        return;
    // The first code point is the base character and the rest are its marks. For "e" with an acute
    // accent, both go into one string if the font has the accent; otherwise "e" is drawn alone and
    // the accent is struck over it.
    std::u32string shaped(1, codePoints.front());
    QStringList struck;
    for (size_t i = 1; i < codePoints.size(); ++i) {
        // An invalid raw font cannot tell what it supports, so its marks are left to normal text
        // drawing.
        if (!raw.isValid() || raw.supportsCharacter(uint(codePoints[i])))
            shaped.push_back(codePoints[i]);
        else
            struck.append(QString::fromUcs4(&codePoints[i], 1));
    }
    const QString text = QString::fromUcs4(shaped.data(), qsizetype(shaped.size()));
    const QFontMetricsF metrics(painter.font());
    for (int strike = 0; strike < (doubleStrike ? 2 : 1); ++strike) {
        const QPointF origin = at + QPointF(strike, 0);
        painter.drawText(origin, text);
        for (const QString &mark : struck) {
            const QRectF ink = metrics.boundingRect(mark);
            // Shifts the mark so that the middle of its ink meets the middle of the cell. For a
            // cell 8 wide at x 100 and ink from -5 to -1, the centre is -3 and the origin 100 + 4
            // + 3 = 107, which puts the ink at 102 to 106, around 104.
            painter.drawText(QPointF(origin.x() + m_cellWidth / 2 - ink.center().x(), origin.y()), mark);
        }
    }
}

// Takes the phase from the clock and not from a count of ticks, so late ticks do not shift the
// rhythm. The cursor is off in the first half of a second and on in the second: off at 12.3, on at
// 12.7. It stays on for half a second after input, and steadily while the window is inactive.
void TerminalMacView::updateBlink()
{
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    const double phase = now - std::floor(now);
    const double visible = m_cursorHidden ? 0 : 1;
    const bool typing = m_sinceKeyPress.isValid() && m_sinceKeyPress.elapsed() < 500;
    double alpha = visible;
    if (!(phase > 0.5 || typing) && window()->isActiveWindow())
        alpha = 0;
    // Repaints on a change only. The cursor needs just its cell, but blinking text may be
    // anywhere, so its flip below repaints the viewport.
    if (alpha != m_cursorAlpha) {
        m_cursorAlpha = alpha;
        updateCursorCell();
    }
    const bool blinkOn = phase > 0.5;
    if (blinkOn != m_blinkPhaseOn) {
        m_blinkPhaseOn = blinkOn;
        viewport()->update();
    }
}

// ---- keys --------------------------------------------------------------------------------------

bool TerminalMacView::event(QEvent *event)
{
    // Qt asks with this event before it lets a shortcut have the key. Accepting it makes the key
    // arrive as a normal key press, so Ctrl+C reaches the shell even where a menu uses it. Nothing
    // is sent yet.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handleKey(key, false)) {
            key->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void TerminalMacView::keyPressEvent(QKeyEvent *event)
{
    if (handleKey(event, true)) {
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Runs twice for a key: first with send false to ask whether the terminal wants it, then with send
// true to act. Both passes must give the same answer, and effects must stay behind the send test,
// or a key would act twice. The order of the tests matters as well: the view's shortcuts come
// before the window's, and those before control codes.
bool TerminalMacView::handleKey(QKeyEvent *event, bool send)
{
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const int key = event->key();

    // The view's own shortcuts.
    if (ctrl && shift && key == Qt::Key_C) {
        if (send)
            copy();
        return true;
    }
    if ((ctrl && shift && key == Qt::Key_V) || (shift && !ctrl && key == Qt::Key_Insert)) {
        if (send)
            paste();
        return true;
    }
    if (ctrl && shift && key == Qt::Key_F) {
        if (send)
            Q_EMIT findRequested();
        return true;
    }
    // Control with Shift and a letter is the window's (it sends nothing Control alone does not).
    if (ctrl && shift && key >= Qt::Key_A && key <= Qt::Key_Z)
        return false;
    if (!liveDelegate())
        return false;
    const term::Context *context = screen();
    const bool alternate = context && context->bufferIndex() == 1;
    TerminalViewDelegate &d = *liveDelegate();
    // Ends the branches that feed the shell: afterInput() runs on the real key press and not on
    // the question before it.
    const auto done = [&] {
        if (send)
            afterInput();
        return true;
    };

    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        if (!alternate) {
            // On the main screen these keys page through the scrollback.
            if (send) {
                // A page is one row less than the view, so one row stays visible for orientation:
                // 23 rows in a view of 24.
                if (key == Qt::Key_PageUp)
                    scrollBack(std::max(m_rows - 1, 1));
                else if (key == Qt::Key_PageDown)
                    scrollBack(-std::max(m_rows - 1, 1));
                else if (key == Qt::Key_Home)
                    verticalScrollBar()->setValue(0);
                else
                    scrollToBottom();
            }
            // Returns without done(), because afterInput() would scroll straight back to the
            // bottom.
            return true;
        }
        if (send) {
            if (key == Qt::Key_PageUp)
                d.pageUpKey();
            else if (key == Qt::Key_PageDown)
                d.pageDownKey();
            else
                d.writeBytes(term::specialKeyBytes(key == Qt::Key_Home ? term::SpecialKey::Home : term::SpecialKey::End));
        }
        return done();
    case Qt::Key_Up:
        if (send)
            d.upArrowKey();
        return done();
    case Qt::Key_Down:
        if (send)
            d.downArrowKey();
        return done();
    case Qt::Key_Left:
        if (send)
            alt ? d.moveWordLeft() : d.leftArrowKey();
        return done();
    case Qt::Key_Right:
        if (send)
            alt ? d.moveWordRight() : d.rightArrowKey();
        return done();
    case Qt::Key_Delete:
        if (send)
            d.forwardDeleteKey();
        return done();
    case Qt::Key_Backspace:
        if (send) {
            // Alt sends an escape byte ahead of the key, the usual way for a terminal to pass on
            // Meta.
            if (alt && m_useOptionAsMeta)
                d.writeChar(27);
            d.writeChar(m_deleteSendsControlH ? 8 : 127);
        }
        return done();
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (send)
            d.writeChar(13);
        return done();
    case Qt::Key_Tab:
        if (send)
            d.writeChar(9);
        return done();
    // Qt reports Shift+Tab as a key of its own; the sequence sent is the standard one for a
    // backward tab.
    case Qt::Key_Backtab:
        if (send)
            d.writeBytes("\x1b[Z");
        return done();
    case Qt::Key_Escape:
        if (send)
            d.writeChar(27);
        return done();
    default: break;
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        if (send)
            d.functionKey(key - Qt::Key_F1 + 1);
        return done();
    }
    if (ctrl) {
        // The control code comes from the key itself: what text() holds varies with the layout.
        const int code = key >= 0x20 && key < 0x7F ? term::controlCode(char32_t(key)) : -1;
        // A negative code means the key has no control character; it then falls through to its
        // text below.
        if (code >= 0) {
            if (send) {
                if (alt && m_useOptionAsMeta)
                    d.writeChar(27);
                d.writeChar(char16_t(code));
            }
            return done();
        }
    }
    const QString text = event->text();
    // Modifier keys pressed alone have no text, and control characters are not typed text. These
    // keys are refused and go on to the base class.
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F)
        return false;
    if (send) {
        if (alt && m_useOptionAsMeta)
            d.writeChar(27);
        d.writeString(text);
    }
    return done();
}

// Run after input has gone to the delegate. It restarts the time during which updateBlink() holds
// the cursor on, and shows a cursor that is in its off phase at once.
void TerminalMacView::afterInput()
{
    m_sinceKeyPress.restart();
    if (m_cursorAlpha == 0 && !m_cursorHidden) {
        m_cursorAlpha = 1;
        updateCursorCell();
    }
    // The pointer hides while typing and shows again when the mouse moves.
    viewport()->setCursor(Qt::BlankCursor);
    // With tracking on, the next move arrives even without a pressed button. mouseMoveEvent() also
    // takes it as the sign that the pointer is hidden.
    viewport()->setMouseTracking(true);
    scrollToBottom();
}

// Committed text is sent like typed text, while text still being composed is kept here for
// paintRow() to draw. An event with an empty preedit string ends the composition and clears it
// from the view.
void TerminalMacView::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    m_preedit = event->preeditString();
    if (!commit.isEmpty() && liveDelegate()) {
        liveDelegate()->writeString(commit);
        afterInput();
    }
    updateCursorCell();
    viewport()->update();
    event->accept();
}

QVariant TerminalMacView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled: return true;
    // cursorRect() is relative to the viewport, but the query is answered in the coordinates of
    // the whole widget.
    case Qt::ImCursorRectangle: return cursorRect().translated(viewport()->pos()).toAlignedRect();
    case Qt::ImFont: return m_font;
    case Qt::ImHints: return int(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    // The shell's line is not offered as editable text, so both positions below are 0 in an empty
    // string.
    case Qt::ImSurroundingText: return QString();
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition: return 0;
    default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- mouse and selection -----------------------------------------------------------------------

bool TerminalMacView::viewportEvent(QEvent *event)
{
    return QAbstractScrollArea::viewportEvent(event);
}

// Rounding picks the nearest boundary between cells, as an end of a selection needs; flooring
// picks the cell under the pointer. With cells 8 wide and an inset of 2, x 15 is at 1.625, which
// rounds to 2 and floors to 1. Column m_columns is allowed, meaning just after the last cell, and
// positions outside the view are clamped to its edges.
term::AbsoluteLoc TerminalMacView::absoluteLocAt(const QPointF &pos, bool roundToNearest) const
{
    const term::Context *context = screen();
    if (!context)
        return {};
    const qreal x = (pos.x() - m_insetX) / m_cellWidth;
    const int column = std::clamp(int(roundToNearest ? std::lround(x) : std::floor(x)), 0, m_columns);
    const int row = std::clamp(int(std::floor((pos.y() - m_insetY) / m_lineHeight)), 0, m_rows - 1);
    return term::absoluteLocForGridLoc(context->textArea(), {int32_t(column), int32_t(topRow() + row)});
}

// Puts the two ends in order for whichever direction the drag took; end is exclusive. Returns
// false for an empty range, so callers must not use start and end then.
bool TerminalMacView::selectionRange(term::AbsoluteLoc &start, term::AbsoluteLoc &end) const
{
    const term::Context *context = screen();
    if (!m_hasSelection || !context)
        return false;
    switch (m_selectionUnit) {
    case SelectionUnit::Cells:
        start = std::min(m_selAnchor, m_selMoving);
        end = std::max(m_selAnchor, m_selMoving);
        break;
    case SelectionUnit::Words: {
        term::AbsoluteLoc s, e;
        // The word first double-clicked stays selected whichever way the drag goes. If it spans 10
        // to 14 and the pointer is on a word from 2 to 5, the range is 2 to 14.
        term::wordAround(*context, m_selMoving, s, e);
        start = std::min(m_selAnchor, s);
        end = std::max(m_selAnchorEnd, e);
        break;
    }
    case SelectionUnit::Lines:
        start = {std::min(m_selAnchor.line, m_selMoving.line), 0};
        end = {std::max(m_selAnchor.line, m_selMoving.line), kLineEnd};
        break;
    }
    return start < end;
}

bool TerminalMacView::hasSelection() const
{
    term::AbsoluteLoc s, e;
    return selectionRange(s, e);
}

QString TerminalMacView::selectedText() const
{
    term::AbsoluteLoc s, e;
    if (!selectionRange(s, e))
        return {};
    // screen() is not null here, since selectionRange() returns false without one.
    return QString::fromStdString(term::textBetween(*screen(), s, e));
}

// Used by Select All and by searches. Like a finished drag it goes through selectionChanged(), so
// it copies too when copying on selection is on.
void TerminalMacView::selectAbsolute(term::AbsoluteLoc from, term::AbsoluteLoc to)
{
    m_selectionUnit = SelectionUnit::Cells;
    m_selAnchor = from;
    m_selMoving = to;
    m_hasSelection = true;
    viewport()->update();
    selectionChanged();
}

void TerminalMacView::clearSelection()
{
    if (!m_hasSelection)
        return;
    m_hasSelection = false;
    viewport()->update();
}

void TerminalMacView::selectAll()
{
    const term::Context *context = screen();
    if (!context || context->textArea().totalLines() == 0)
        return;
    const term::TextArea &area = context->textArea();
    // Line numbers go on counting past dropped lines: with 200 dropped and 50 stored, the
    // selection covers 200 to 249. The check for zero lines above keeps the subtraction from going
    // below the first line.
    selectAbsolute({area.droppedLines(), 0}, {area.droppedLines() + area.totalLines() - 1, kLineEnd});
}

void TerminalMacView::selectionChanged()
{
    if (!m_doCopyOnSelect)
        return;
    const QString text = selectedText();
    // An empty text leaves the clipboard as it was.
    if (text.isEmpty())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(text, QClipboard::Clipboard);
    if (clipboard->supportsSelection())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalMacView::extendSelectionTo(const QPointF &pos)
{
    // Cell selections end at the nearest boundary, while words and lines need the cell under the
    // pointer. The location is taken before the scrolling below, which changes topRow().
    m_selMoving = absoluteLocAt(pos, m_selectionUnit == SelectionUnit::Cells);
    m_hasSelection = true;
    if (pos.y() < 0)
        scrollBack(1);
    else if (pos.y() > viewport()->height())
        scrollBack(-1);
    viewport()->update();
}

void TerminalMacView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // Ctrl+click opens an address under the pointer; where there is none, the click starts a
    // selection as usual.
    if (event->modifiers() & Qt::ControlModifier) {
        const QString url = urlAt(event->position().toPoint());
        if (!url.isEmpty()) {
            QDesktopServices::openUrl(QUrl(url));
            return;
        }
    }
    // Qt has no event for a third click, so a press soon after a double click is taken as one. The
    // timer is then invalidated, which makes a fourth press an ordinary click again.
    const bool tripleClick =
        m_lastDoubleClick.isValid() && m_lastDoubleClick.elapsed() < QApplication::doubleClickInterval();
    m_lastDoubleClick.invalidate();
    const bool wasSelected = hasSelection();
    m_selecting = true;
    if (tripleClick) {
        m_selectionUnit = SelectionUnit::Lines;
        m_selAnchor = m_selMoving = absoluteLocAt(event->position(), false);
        m_hasSelection = true;
    } else {
        m_selectionUnit = SelectionUnit::Cells;
        m_selAnchor = m_selMoving = absoluteLocAt(event->position(), true);
        // A plain click selects nothing; the selection comes into being when extendSelectionTo()
        // sees a drag.
        m_hasSelection = false;
    }
    if (wasSelected || m_hasSelection)
        viewport()->update();
}

void TerminalMacView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !screen())
        return;
    // Starts the time within which mousePressEvent() counts a further press as a triple click.
    m_lastDoubleClick.start();
    m_selecting = true;
    m_selectionUnit = SelectionUnit::Words;
    term::AbsoluteLoc start, end;
    term::wordAround(*screen(), absoluteLocAt(event->position(), false), start, end);
    m_selAnchor = start;
    m_selAnchorEnd = end;
    // Any cell of the word will do, as selectionRange() looks up the word around it again.
    m_selMoving = start;
    m_hasSelection = true;
    viewport()->update();
}

void TerminalMacView::mouseMoveEvent(QMouseEvent *event)
{
    if (viewport()->hasMouseTracking()) {
        viewport()->setMouseTracking(false);
        viewport()->setCursor(Qt::IBeamCursor);
    }
    if (m_selecting && (event->buttons() & Qt::LeftButton))
        extendSelectionTo(event->position());
}

void TerminalMacView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        // Copying on selection waits for the release, so the clipboard is not rewritten during the
        // drag.
        if (hasSelection())
            selectionChanged();
        return;
    }
    if (event->button() == Qt::MiddleButton && m_middleClickPaste) {
        pasteSelection();
        return;
    }
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TerminalMacView::wheelEvent(QWheelEvent *event)
{
    // A usual wheel notch reports 120, which scrolls 3 rows; turning away from the user is
    // positive and goes back in the history.
    const int steps = event->angleDelta().y() / 40;
    if (steps != 0)
        scrollBack(steps);
    event->accept();
}

// Returns the line as UTF-16 and fills cellOf with the cell of each QChar, so a match in the text
// can be traced to cells. For "a", an emoji two cells wide and "b", the text has four units and
// cellOf is 0, 1, 1, 3: the emoji takes two units, and its second cell is skipped.
QString TerminalMacView::lineText(uint64_t line, QList<int64_t> &cellOf) const
{
    QString text;
    cellOf.clear();
    const term::Context *context = screen();
    if (!context)
        return text;
    const term::TextArea &area = context->textArea();
    // The first test also protects the subtraction in the second, which would wrap around for a
    // dropped line.
    if (line < area.droppedLines() || line - area.droppedLines() >= area.totalLines())
        return text;
    const std::u32string cells =
        QString::fromStdString(term::textBetween(*context, {line, 0}, {line, kLineEnd})).toStdU32String();
    const term::TextArea::Line &stored = area.lineForIndex(line - area.droppedLines());
    // Each cell gives one code point (a gap past the line's end a space), a combined character its
    // base and marks.
    int64_t position = 0;
    std::u32string codePoints;
    for (size_t i = 0; i < cells.size();) {
        while (position < int64_t(stored.size()) && stored[size_t(position)].character == term::StyledChar::kWideTail)
            ++position;
        codePoints.clear();
        if (position < int64_t(stored.size()))
            term::appendCodePoints(codePoints, stored[size_t(position)].character);
        // At least one code point is taken so that the loop moves on, and no more than are left.
        const size_t count = std::clamp<size_t>(codePoints.size(), 1, cells.size() - i);
        const QString s = QString::fromUcs4(cells.data() + i, qsizetype(count));
        for (qsizetype k = 0; k < s.size(); ++k)
            cellOf.append(position);
        text += s;
        i += count;
        ++position;
    }
    return text;
}

QString TerminalMacView::urlAt(const QPoint &pos) const
{
    if (!screen())
        return {};
    // Floored, because the question is which cell was hit.
    const term::AbsoluteLoc at = absoluteLocAt(pos, false);
    QList<int64_t> cellOf;
    const QString text = lineText(at.line, cellOf);
    static const QRegularExpression kUrl(
        QStringLiteral(R"((?:https?|ftp|file)://[^\s<>"'`]+|mailto:[^\s<>"'`]+)"));
    auto matches = kUrl.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch m = matches.next();
        QString url = m.captured();
        // Punctuation that ends a sentence is not part of the address.
        while (!url.isEmpty() && QStringLiteral(".,;:!?)]}").contains(url.back()))
            url.chop(1);
        const qsizetype begin = m.capturedStart();
        // Measured after trimming, so a click on the full stop behind an address does not open it.
        // stop - 1 is the last unit kept.
        const qsizetype stop = begin + url.size();
        if (begin < cellOf.size() && stop > 0 && cellOf[begin] <= at.position && at.position <= cellOf[stop - 1])
            return url;
    }
    return {};
}

bool TerminalMacView::findText(const QString &text, bool backwards)
{
    const term::Context *context = screen();
    if (!context || text.isEmpty() || context->textArea().totalLines() == 0)
        return false;
    const term::TextArea &area = context->textArea();
    const uint64_t first = area.droppedLines();
    const uint64_t last = first + area.totalLines() - 1;
    term::AbsoluteLoc selStart, selEnd;
    const bool selected = selectionRange(selStart, selEnd);
    // From the selection on, else from the bottom (backwards) or the top.
    term::AbsoluteLoc from = selected ? (backwards ? selStart : selEnd)
                                      : (backwards ? term::AbsoluteLoc{last, kLineEnd} : term::AbsoluteLoc{first, 0});
    QList<int64_t> cellOf;
    const uint64_t count = last - first + 1;
    for (uint64_t step = 0; step <= count; ++step) {
        // Wraps around once, back to the starting line.
        const uint64_t offset = (from.line < first ? 0 : from.line - first);
        const uint64_t line = first + (backwards ? (offset + count - step % count) % count : (offset + step) % count);
        const QString haystack = lineText(line, cellOf);
        qsizetype index = -1;
        if (backwards) {
            qsizetype before = haystack.size();
            if (step == 0) {
                before = 0;
                while (before < cellOf.size() && cellOf[before] < from.position)
                    ++before;
                // Steps to the last unit ahead of the selection, where a match may start at the
                // latest. If there is none the line is skipped, because lastIndexOf() would read
                // -1 as the end of the text.
                before -= 1;
                if (before < 0)
                    continue;
            }
            index = haystack.lastIndexOf(text, before, Qt::CaseInsensitive);
        } else {
            qsizetype after = 0;
            if (step == 0) {
                // Starts behind the selected match, so repeating the search moves on instead of
                // finding it again.
                while (after < cellOf.size() && cellOf[after] < from.position)
                    ++after;
            }
            index = haystack.indexOf(text, after, Qt::CaseInsensitive);
        }
        if (index < 0)
            continue;
        const int64_t start = cellOf[index];
        // The end is exclusive: a match on cells 10 to 12 selects 10 to 13. Cells are looked up at
        // both ends because units and cells need not match in number.
        const int64_t end = cellOf[index + text.size() - 1] + 1;
        selectAbsolute({line, start}, {line, end});
        // Bring the line into view.
        const int row = term::gridLocForAbsoluteLoc(area, {line, start}).y;
        // A match already in view does not move it; otherwise its line goes to about the middle.
        // Row -200 with 24 rows and a maximum of 500 gives value 288, so the view starts at -212.
        // The move counts as the user's, so new output does not pull the view away unless it is at
        // the bottom.
        if (row < topRow() || row >= topRow() + m_rows)
            verticalScrollBar()->setValue(std::clamp(row - m_rows / 2 + verticalScrollBar()->maximum(), 0,
                                                     verticalScrollBar()->maximum()));
        return true;
    }
    return false;
}

// ---- clipboard and drops -----------------------------------------------------------------------

void TerminalMacView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

void TerminalMacView::paste()
{
    pasteText(QGuiApplication::clipboard()->text(QClipboard::Clipboard));
}

void TerminalMacView::pasteSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Platforms without a separate mouse selection paste from the ordinary clipboard instead.
    pasteText(clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard));
}

void TerminalMacView::pasteText(const QString &text)
{
    if (text.isEmpty() || !liveDelegate())
        return;
    const term::Context *context = screen();
    const QByteArray utf8 = text.toUtf8();
    // The bracketed-paste mode is read at this moment because the program running in the terminal
    // can switch it on and off.
    liveDelegate()->writeBytes(term::preparePaste(std::string_view(utf8.constData(), size_t(utf8.size())),
                                              context && context->bracketedPaste()));
    afterInput();
}

void TerminalMacView::dropPath(const QString &path)
{
    if (path.isEmpty() || !liveDelegate())
        return;
    // Uses the encoding of file names and not that of text, so the bytes name the same file to the
    // shell. The path is quoted before it is written.
    const QByteArray bytes = QFile::encodeName(path);
    liveDelegate()->writeBytes(term::quoteDroppedPath(std::string_view(bytes.constData(), size_t(bytes.size()))));
    afterInput();
}

void TerminalMacView::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Looks at the first address only, just as dropEvent() uses only that one.
    if (data->hasUrls() && !data->urls().isEmpty() && data->urls().front().isLocalFile()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
        return;
    }
    event->ignore();
}

void TerminalMacView::dragMoveEvent(QDragMoveEvent *event)
{
    // Qt sends moves only after the drag was accepted on entry, so the data is not checked again.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TerminalMacView::dropEvent(QDropEvent *event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    // Only the first of several files: the user finishes the command line.
    if (!urls.isEmpty() && urls.front().isLocalFile())
        dropPath(urls.front().toLocalFile());
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void TerminalMacView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu menu(this);
    QAction *copyAction = menu.addAction(tr("Copy"), this, &TerminalMacView::copy);
    // The shortcuts here tell the user the keys; while the menu is closed, handleKey() acts on
    // them.
    copyAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    copyAction->setEnabled(hasSelection());
    QAction *pasteAction = menu.addAction(tr("Paste"), this, &TerminalMacView::paste);
    pasteAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V));
    pasteAction->setEnabled(!QGuiApplication::clipboard()->text().isEmpty() && liveDelegate() != nullptr);
    menu.addSeparator();
    menu.addAction(tr("Select All"), this, &TerminalMacView::selectAll);
    QAction *clear = menu.addAction(tr("Clear Buffer"), this, [this] {
        // Asked again because the delegate may have gone while the menu was open.
        if (liveDelegate())
            liveDelegate()->clearBuffer();
    });
    clear->setEnabled(liveDelegate() != nullptr);
    // Receivers can add entries before the menu opens. The menu lives on the stack, so they must
    // not keep the pointer after exec() returns.
    Q_EMIT contextMenuRequested(&menu);
    menu.exec(event->globalPos());
}

void TerminalMacView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    // Focus often changes together with the active window, which decides whether the cursor
    // blinks, so this does not wait for the next tick.
    updateBlink();
    updateCursorCell();
}

void TerminalMacView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    updateBlink();
    updateCursorCell();
}
