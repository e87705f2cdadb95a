#include "Context.h"

#include "CodePoints.h"
#include "Composition.h"

#include <algorithm>

namespace term {

namespace {
// A count as the control functions take it: 0 (or less) means 1, and nothing is worth more
// than the given limit (so a huge parameter cannot loop or allocate without bound).
int64_t countOf(int64_t n, int64_t limit)
{
    return std::clamp<int64_t>(n <= 0 ? 1 : n, 1, std::max<int64_t>(limit, 1));
}

// The DEC special graphics characters, "_" to "~": blank, diamond, checkerboard, the symbols of
// HT, FF, CR and LF, degree, plus-minus, NL and VT, the corners and lines of boxes, scan lines,
// less and greater or equal, pi, not equal, pound and middle dot.
constexpr uint32_t kLineDrawing[] = {
    0x0020, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B, 0x2518,
    0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534,
    0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};
static_assert(sizeof kLineDrawing / sizeof kLineDrawing[0] == '~' - '_' + 1);

// The palette index nearest to a colour given as red, green and blue (0 to 255): a step of the
// 6×6×6 cube or of the grey ramp, whichever is closer.
uint8_t nearestPaletteIndex(uint32_t r, uint32_t g, uint32_t b)
{
    r = std::min(r, 255u);
    g = std::min(g, 255u);
    b = std::min(b, 255u);
    // The cube's six levels are i / 5.999 of full scale (see ColorPalette).
    const auto level = [](uint32_t v) { return std::min<uint32_t>(5, (v * 5999 + 127500) / 255000); };
    const auto levelValue = [](uint32_t l) { return (l * 255000 + 2999) / 5999; };
    const uint32_t lr = level(r), lg = level(g), lb = level(b);
    const auto distance = [&](uint32_t x, uint32_t y, uint32_t z) {
        const int64_t dr = int64_t(x) - r, dg = int64_t(y) - g, db = int64_t(z) - b;
        return dr * dr + dg * dg + db * db;
    };
    const int64_t cube = distance(levelValue(lr), levelValue(lg), levelValue(lb));
    // The grey ramp: 8 + 10 k for k from 0 to 23.
    const uint32_t mean = (r + g + b) / 3;
    const uint32_t k = mean <= 8 ? 0 : std::min<uint32_t>(23, (mean - 8 + 5) / 10);
    const uint32_t grey = 8 + 10 * k;
    if (distance(grey, grey, grey) < cube)
        return uint8_t(232 + k);
    return uint8_t(16 + 36 * lr + 6 * lg + lb);
}
} // namespace

Context::Context(int columns, int rows, int scrollbackLines, BellCallback bell, ResizeCallback resize)
    : m_main(uint64_t(std::max(columns, 1)), uint64_t(std::max(rows, 1)), uint64_t(std::max(scrollbackLines, 0)))
    , m_alternate(uint64_t(std::max(columns, 1)), uint64_t(std::max(rows, 1)), uint64_t(std::max(scrollbackLines, 0)))
    , m_current(&m_main)
    , m_bellCallback(std::move(bell))
    , m_resizeCallback(std::move(resize))
{
    reset();
}

void Context::reset()
{
    m_cursor = {0, 0};
    m_savedCursors[0] = m_savedCursors[1] = {0, 0};
    m_style = m_savedStyles[0] = m_savedStyles[1] = StyledChar();
    m_savedOriginMode[0] = m_savedOriginMode[1] = false;
    m_topMargin = 0;
    m_bottomMargin = rows() - 1;
    resetTabStops();
    m_insertMode = m_reverseWraparound = m_originMode = m_newlineMode = m_lineDrawing = m_pendingWrap = false;
    m_lineDrawingSets[0] = m_lineDrawingSets[1] = false;
    m_characterSet = 0;
    m_autowrap = m_backgroundColorErase = m_cursorVisible = true;
    m_bracketedPaste = false;
    m_replies.clear();
    m_current->removeAllLines();
}

void Context::softReset()
{
    m_cursorVisible = true;
    m_insertMode = m_originMode = m_reverseWraparound = false;
    m_autowrap = true;
    m_lineDrawingSets[0] = m_lineDrawingSets[1] = false;
    m_characterSet = 0;
    m_lineDrawing = false;
    m_style = StyledChar();
    m_topMargin = 0;
    m_bottomMargin = rows() - 1;
    savedCursor() = {0, 0};
    savedStyle() = StyledChar();
    m_savedOriginMode[bufferIndex()] = false;
}

void Context::designateCharacterSet(int g, bool lineDrawing)
{
    m_lineDrawingSets[g & 1] = lineDrawing;
    m_lineDrawing = m_lineDrawingSets[m_characterSet];
}

void Context::invokeCharacterSet(int g)
{
    m_characterSet = g & 1;
    m_lineDrawing = m_lineDrawingSets[m_characterSet];
}

void Context::setCursorLoc(LongTuple loc)
{
    m_cursor = loc;
    m_pendingWrap = false;
}

void Context::clampCursor()
{
    m_cursor.x = std::clamp(m_cursor.x, 0, columns() - 1);
    m_cursor.y = std::clamp(m_cursor.y, 0, rows() - 1);
}

std::optional<StyledChar> Context::scrollFill() const
{
    if (!m_backgroundColorErase || !m_style.explicitBackground)
        return std::nullopt;
    StyledChar fill = StyledChar::blank();
    fill.background = m_style.background;
    fill.explicitBackground = 1;
    return fill;
}

StyledChar Context::insertedBlank() const
{
    return scrollFill().value_or(StyledChar::blank());
}

// ---- output ------------------------------------------------------------------------------------

void Context::advanceAfterWrite()
{
    if (m_cursor.x < columns() - 1)
        ++m_cursor.x;
    else if (m_autowrap)
        m_pendingWrap = true;
}

bool Context::wrap()
{
    m_pendingWrap = false;
    TextArea &area = *m_current;
    if (m_cursor.y == m_bottomMargin) {
        scrollUp(m_topMargin, m_bottomMargin, 1);
    } else if (m_cursor.y < rows() - 1) {
        ++m_cursor.y;
    } else {
        // The foot of the screen below the region: nothing scrolls, the row is written over.
        m_cursor.x = 0;
        return false;
    }
    // The row the text goes on to continues the logical line of the row above.
    area.join(m_cursor.y - 1);
    m_cursor.x = 0;
    return true;
}

void Context::writeCells(const StyledChar &first, const StyledChar *second)
{
    // One cell, or the two of a wide character, at the cursor: written over, or inserted with the
    // rest of the row moving right (what passes its last column is lost).
    TextArea &area = *m_current;
    const uint64_t count = second ? 2 : 1;
    if (m_insertMode)
        area.insertCellsInRow(m_cursor, StyledChar::blank(), count);
    if (second) {
        const StyledChar pair[2] = {first, *second};
        area.writeStyledCells(m_cursor, pair, 2);
    } else {
        area.write(m_cursor, first);
    }
}

void Context::wrapAndWrite(const StyledChar &cell)
{
    wrap();
    writeCells(cell, nullptr);
    advanceAfterWrite();
}

void Context::echo(uint32_t codePoint)
{
    if (m_lineDrawing && codePoint >= '_' && codePoint <= '~')
        codePoint = kLineDrawing[codePoint - '_'];
    else if (codePoint >= 0x1100 && characterWidth(codePoint) == 2) {
        echoWide(codePoint);
        return;
    }
    StyledChar cell = m_style;
    cell.character = codePoint;
    if (m_autowrap && m_pendingWrap) {
        wrapAndWrite(cell);
        return;
    }
    writeCells(cell, nullptr);
    advanceAfterWrite();
}

void Context::echoWide(uint32_t codePoint)
{
    StyledChar cell = m_style;
    cell.character = codePoint;
    StyledChar tail = m_style;
    tail.character = StyledChar::kWideTail;
    if (columns() < 2) {
        // No room for two cells at all: the character takes the one there is.
        echo(0xFFFD);
        return;
    }
    if (m_pendingWrap || m_cursor.x >= columns() - 1) {
        // It does not fit in what is left of the row: the row ends here and the character starts
        // the next one. Without autowrap it takes the row's last two cells.
        if (m_autowrap)
            wrap();
        else
            m_cursor.x = columns() - 2;
        m_pendingWrap = false;
    }
    writeCells(cell, &tail);
    ++m_cursor.x;
    advanceAfterWrite();
}

void Context::echo(const uint32_t *codePoints, size_t count)
{
    // As echoRun, with wide characters written in the same run: each as its character and a tail.
    constexpr size_t kBuffer = 512;
    uint32_t cells[kBuffer];
    TextArea &area = *m_current;
    const int columns = int(area.width());
    while (count > 0) {
        if (!(m_lineDrawing | m_insertMode | m_pendingWrap) && m_autowrap && m_cursor.x < columns) {
            const size_t room = std::min(size_t(columns - m_cursor.x), kBuffer);
            size_t used = 0, filled = 0;
            while (used < count) {
                const uint32_t c = codePoints[used];
                const bool wide = c >= 0x1100 && characterWidth(c) == 2;
                if (filled + (wide ? 2 : 1) > room)
                    break;
                cells[filled++] = c;
                if (wide)
                    cells[filled++] = StyledChar::kWideTail;
                ++used;
            }
            if (used == 0) {
                // A wide character with one column left: it wraps first.
                echo(*codePoints++);
                --count;
                continue;
            }
            area.writeRun(m_cursor, m_style, cells, filled);
            codePoints += used;
            count -= used;
            if (m_cursor.x + int(filled) >= columns) {
                m_cursor.x = columns - 1;
                m_pendingWrap = true;
            } else {
                m_cursor.x += int32_t(filled);
            }
            continue;
        }
        echo(*codePoints++);
        --count;
    }
}

void Context::echoAsciiSlowly(const unsigned char *characters, size_t count)
{
    echoRun(characters, count);
}

namespace {
// How many of the characters up to a limit take one cell each: all of them for ASCII (code
// points go through echo(const uint32_t *, size_t), which writes wide ones in the same run).
size_t narrowPrefix(const unsigned char *, size_t count)
{
    return count;
}
} // namespace

template <typename Char>
inline void Context::echoRun(const Char *characters, size_t count)
{
    // Whole stretches of a row are written at once; whatever needs more than a plain write (line
    // drawing, insertion, a wrap, a wide character, a cursor off the grid) goes through echo one
    // character at a time.
    TextArea &area = *m_current;
    const int columns = int(area.width());
    while (count > 0) {
        if (!(m_lineDrawing | m_insertMode | m_pendingWrap) && m_cursor.x < columns) {
            // The common case: the run, or as much of it as the row has room for, in one write.
            const size_t room = size_t(columns - m_cursor.x);
            const size_t n = narrowPrefix(characters, std::min(count, room));
            if (n == 0) {
                echo(uint32_t(*characters++));
                --count;
                continue;
            }
            if (n == room && !m_autowrap) {
                // Without autowrap the last column takes whatever comes after the row is full; of
                // this run, the last narrow character before a wide one or its end.
                area.writeRun(m_cursor, m_style, characters, n - 1);
                m_cursor.x = columns - 1;
                size_t last = n - 1;
                while (last + 1 < count && narrowPrefix(characters + last + 1, 1) == 1)
                    ++last;
                StyledChar cell = m_style;
                cell.character = uint32_t(characters[last]);
                area.write(m_cursor, cell);
                characters += last + 1;
                count -= last + 1;
                continue;
            }
            area.writeRun(m_cursor, m_style, characters, n);
            characters += n;
            count -= n;
            if (n == room) {
                m_cursor.x = columns - 1;
                m_pendingWrap = true;
            } else {
                m_cursor.x += int32_t(n);
            }
            continue;
        }
        // The rest (a wrap, line drawing, insertion, a cursor off the grid) one character at a time.
        echo(uint32_t(*characters++));
        --count;
    }
}

void Context::addDiacritic(uint32_t mark)
{
    // The mark belongs to the character written last: the one before the cursor, or the one under
    // it while a wrap is pending; the first cell of a wide one.
    LongTuple at = m_cursor;
    if (!m_pendingWrap) {
        if (at.x > 0)
            --at.x;
        else
            at = {columns() - 1, at.y - 1};
    }
    if (at.y < 0)
        return;
    if (at.x > 0 && m_current->read(at).character == StyledChar::kWideTail)
        --at.x;
    StyledChar cell = m_current->read(at);
    if (cell.character == 0 || cell.character == StyledChar::kWideTail)
        return;
    // Precomposed where Unicode has a character for both, else kept with the cell's character.
    const uint32_t combined = joinMark(cell.character, mark);
    if (combined == cell.character)
        return; // no room for the mark
    cell.character = combined;
    // A wide character is written with its second cell, which stays its own.
    const StyledChar next = m_current->read({at.x + 1, at.y});
    if (at.x + 1 < columns() && next.character == StyledChar::kWideTail) {
        const StyledChar pair[2] = {cell, next};
        m_current->writeStyledCells(at, pair, 2);
    } else {
        m_current->write(at, cell);
    }
}

void Context::selectColour(std::span<const uint32_t> parameters, size_t &i, uint32_t subParameters)
{
    // A colour (38 foreground, 48 background, 58 underline, which is not kept) as "5" and an
    // index or "2" and red, green and blue, after ";" or as sub-parameters after ":" (where a colour
    // space may come before red); or any other parameter with sub-parameters, such as "4:3" (an
    // underline style). Everything that belongs to it is consumed, so none of it is read as an
    // attribute of its own.
    const size_t first = i;
    size_t end = i + 1;
    while (end < parameters.size() && (subParameters >> end & 1))
        ++end;
    const bool grouped = end > first + 1;
    const uint32_t p = parameters[first];
    if (p != 38 && p != 48 && p != 58) {
        i = end - 1;
        if (p == 4)
            m_style.underline = parameters[first + 1] != 0;
        else
            selectGraphicRendition(parameters.subspan(first, 1));
        return;
    }
    if (!grouped)
        end = parameters.size();
    std::span<const uint32_t> rest = parameters.subspan(first + 1, end - first - 1);
    if (rest.empty()) {
        i = end - 1;
        return;
    }
    std::optional<uint8_t> index;
    size_t used = 1;
    if (rest[0] == 5) {
        if (rest.size() >= 2) {
            index = uint8_t(rest[1]);
            used = 2;
        } else {
            used = rest.size();
        }
    } else if (rest[0] == 2) {
        // With sub-parameters, six of them mean a colour space first.
        const size_t skip = grouped && rest.size() >= 5 ? 2 : 1;
        if (rest.size() >= skip + 3) {
            index = nearestPaletteIndex(rest[skip], rest[skip + 1], rest[skip + 2]);
            used = skip + 3;
        } else {
            used = rest.size();
        }
    } else {
        // A colour model not in use here: whatever follows may belong to it.
        used = rest.size();
    }
    i = grouped ? end - 1 : first + used;
    if (!index)
        return;
    if (p == 38) {
        m_style.foreground = *index;
        m_style.explicitForeground = 1;
    } else if (p == 48) {
        m_style.background = *index;
        m_style.explicitBackground = 1;
    }
}

// ---- cursor ------------------------------------------------------------------------------------

void Context::moveCursorUp(int64_t n)
{
    n = countOf(n, rows());
    m_cursor.y = int32_t(std::max<int64_t>(m_cursor.y - n, moveTop()));
    m_pendingWrap = false;
}

void Context::moveCursorDown(int64_t n)
{
    n = countOf(n, rows());
    m_cursor.y = int32_t(std::min<int64_t>(m_cursor.y + n, moveBottom()));
    m_pendingWrap = false;
}

void Context::moveCursorDownToFirstColumn(int64_t n)
{
    moveCursorDown(n);
    m_cursor.x = 0;
}

void Context::moveCursorUpToFirstColumn(int64_t n)
{
    moveCursorUp(n);
    m_cursor.x = 0;
}

void Context::moveCursorRight(int64_t n)
{
    n = countOf(n, columns());
    m_cursor.x = int32_t(std::min<int64_t>(m_cursor.x + n, columns() - 1));
    m_pendingWrap = false;
}

void Context::moveCursorLeft(int64_t n)
{
    n = countOf(n, columns());
    const int64_t column = m_cursor.x - n;
    if (column >= 0) {
        m_cursor.x = int32_t(column);
    } else if (m_reverseWraparound && m_cursor.y > 0) {
        --m_cursor.y;
        m_cursor.x = int32_t(std::max<int64_t>(columns() + column, 0));
    } else {
        m_cursor.x = 0;
    }
    m_pendingWrap = false;
}

void Context::resetTabStops()
{
    m_tabStops.assign(size_t(columns()), false);
    for (size_t c = kTabWidth; c < m_tabStops.size(); c += kTabWidth)
        m_tabStops[c] = true;
}

void Context::moveCursorToNextTabStop()
{
    // The next stop, or the last column when there is none.
    int column = std::max(m_cursor.x, 0) + 1;
    while (column < columns() - 1 && !isTabStop(column))
        ++column;
    m_cursor.x = std::min(column, columns() - 1);
}

void Context::moveCursorToPreviousTabStop(int64_t n)
{
    n = countOf(n, columns());
    for (int64_t i = 0; i < n && m_cursor.x > 0; ++i) {
        --m_cursor.x;
        while (m_cursor.x > 0 && !isTabStop(m_cursor.x))
            --m_cursor.x;
    }
    m_pendingWrap = false;
}

void Context::moveCursorToRowCol(int64_t row, int64_t column)
{
    moveCursorToRow(row);
    moveCursorToColumn(column);
}

void Context::moveCursorToColumn(int64_t column)
{
    column = std::clamp<int64_t>(column, 1, INT32_MAX);
    m_cursor.x = int32_t(std::min<int64_t>(column - 1, columns() - 1));
    m_pendingWrap = false;
}

void Context::moveCursorToRow(int64_t row)
{
    // In origin mode rows count from the region's top and stay within it.
    row = std::clamp<int64_t>(row, 1, INT32_MAX) - 1;
    if (m_originMode)
        m_cursor.y = int32_t(std::min<int64_t>(row + m_topMargin, m_bottomMargin));
    else
        m_cursor.y = int32_t(std::min<int64_t>(row, rows() - 1));
    m_pendingWrap = false;
}

void Context::pushCursorDown()
{
    if (m_cursor.y == m_bottomMargin) {
        if (m_topMargin == 0 && m_bottomMargin == rows() - 1 && m_current == &m_main) {
            // What scrollUp does for one line of the whole main screen, without its checks.
            m_current->scrollScreen(1, scrollFill());
            return;
        }
        scrollUp(m_topMargin, m_cursor.y, 1);
        return;
    }
    // Elsewhere the cursor moves down a row; below the region it stops at the screen's foot.
    if (m_cursor.y < rows() - 1)
        ++m_cursor.y;
    m_pendingWrap = false;
}

void Context::pushCursorUp()
{
    if (m_cursor.y == m_topMargin) {
        scrollDown(m_topMargin, m_bottomMargin, 1);
        return;
    }
    if (m_cursor.y > 0)
        --m_cursor.y;
    m_pendingWrap = false;
}

void Context::pushCursorToNewLine()
{
    pushCursorDown();
    if (m_newlineMode)
        moveCursorToFarLeft();
}

void Context::pushCursorToFirstColOfNewLine()
{
    pushCursorDown();
    moveCursorToFarLeft();
}

void Context::saveCursor()
{
    savedCursor() = m_cursor;
    savedStyle() = m_style;
    m_savedOriginMode[bufferIndex()] = m_originMode;
}

void Context::restoreCursor()
{
    m_cursor = savedCursor();
    m_style = savedStyle();
    m_originMode = m_savedOriginMode[bufferIndex()];
    m_pendingWrap = false;
    clampCursor();
}

// ---- scrolling ---------------------------------------------------------------------------------

void Context::scrollUp(int top, int bottom, int64_t n)
{
    if (bottom < top)
        return;
    n = countOf(n, bottom - top + 1);
    if (top == 0 && bottom == rows() - 1 && m_current == &m_main) {
        // The whole screen moves into the scrollback, blank rows at its foot included.
        m_current->scrollScreen(uint64_t(n), scrollFill());
    }
    else
        m_current->shift(top, int64_t(bottom) + 1, -n, scrollFill());
}

void Context::scrollDown(int top, int bottom, int64_t n)
{
    if (bottom < top)
        return;
    n = countOf(n, bottom - top + 1);
    m_current->shift(top, int64_t(bottom) + 1, n, scrollFill());
}

void Context::scrollUp(int64_t n)
{
    scrollUp(m_topMargin, m_bottomMargin, n);
}

void Context::scrollDown(int64_t n)
{
    scrollDown(m_topMargin, m_bottomMargin, n);
}

void Context::setTopAndBottomMargins(int64_t top, int64_t bottom)
{
    if (bottom == 0 || bottom > rows())
        bottom = rows();
    if (top == 0)
        top = 1;
    // A region must hold at least two rows of the screen; anything else is ignored.
    if (top < 1 || top >= bottom)
        return;
    m_topMargin = int(top - 1);
    m_bottomMargin = int(bottom - 1);
    // Home: the screen's first row, or the region's in origin mode.
    m_cursor = {0, m_originMode ? m_topMargin : 0};
    m_pendingWrap = false;
}

void Context::insertLines(int64_t n)
{
    if (m_cursor.y < m_topMargin || m_cursor.y > m_bottomMargin)
        return;
    const int64_t count = std::min<int64_t>(countOf(n, rows()), m_bottomMargin - m_cursor.y);
    if (count > 0)
        scrollDown(m_cursor.y, m_bottomMargin, count);
}

void Context::deleteLines(int64_t n)
{
    if (m_cursor.y < m_topMargin || m_cursor.y > m_bottomMargin)
        return;
    const int64_t count = std::min<int64_t>(countOf(n, rows()), m_bottomMargin - m_cursor.y);
    if (count > 0)
        scrollUp(m_cursor.y, m_bottomMargin, count);
}

// ---- editing -----------------------------------------------------------------------------------

void Context::erase(LongTuple start, LongTuple end)
{
    if (m_backgroundColorErase && m_style.explicitBackground) {
        StyledChar fill;
        fill.background = m_style.background;
        fill.explicitBackground = 1;
        m_current->fill(start, end, fill);
    } else {
        m_current->clear(start, end);
    }
}

void Context::eraseInLine(EraseInLineMode mode)
{
    m_pendingWrap = false;
    const int row = m_cursor.y;
    switch (mode) {
    case EraseInLineMode::ToEnd: erase(m_cursor, {columns(), row}); break;
    case EraseInLineMode::ToStart: erase({0, row}, {m_cursor.x + 1, row}); break;
    case EraseInLineMode::All: erase({0, row}, {columns(), row}); break;
    }
}

void Context::eraseInDisplay(EraseInDisplayMode mode)
{
    m_pendingWrap = false;
    switch (mode) {
    case EraseInDisplayMode::ToEnd: erase(m_cursor, {columns(), rows() - 1}); break;
    case EraseInDisplayMode::ToStart: erase({0, 0}, {m_cursor.x + 1, m_cursor.y}); break;
    case EraseInDisplayMode::All: erase({0, 0}, {columns(), rows() - 1}); break;
    }
}

void Context::eraseCharacters(int64_t n)
{
    // Never beyond the end of the cursor's row, whatever the count.
    m_pendingWrap = false;
    n = std::min<int64_t>(n, columns() - m_cursor.x);
    if (n <= 0)
        return;
    erase(m_cursor, m_current->gridLocationByShifting(m_cursor, n));
}

void Context::deleteCharacters(int64_t n)
{
    // Within the cursor's row: the rest of the row moves left, and blanks come in at its end.
    m_pendingWrap = false;
    m_current->deleteCellsInRow(m_cursor, uint64_t(countOf(n, columns() - m_cursor.x)), scrollFill());
}

void Context::insertBlankCharacters(int64_t n)
{
    // Within the cursor's row: what passes its last column is lost.
    m_pendingWrap = false;
    m_current->insertCellsInRow(m_cursor, insertedBlank(), uint64_t(countOf(n, columns() - m_cursor.x)));
}

void Context::fillWithTestPattern()
{
    StyledChar e;
    e.character = 'E';
    const std::string row(size_t(columns()), 'E');
    for (int r = 0; r < rows(); ++r)
        m_current->writeRun({0, r}, e, reinterpret_cast<const unsigned char *>(row.data()), row.size());
    m_topMargin = 0;
    m_bottomMargin = rows() - 1;
    m_originMode = false;
    m_cursor = {0, 0};
    m_pendingWrap = false;
}

void Context::clearBuffer()
{
    TextArea &area = *m_current;
    const LongTuple loc = area.lineLocForGridLoc(m_cursor);
    if (area.totalLines() > 0 && loc.y >= 0 && uint64_t(loc.y) < area.totalLines()) {
        const TextArea::Line line = area.lineForIndex(uint64_t(loc.y));
        area.removeAllLines();
        area.insertLine(0, line);
        m_cursor = area.gridLocForLineLoc({loc.x, 0});
        clampCursor();
    } else {
        area.removeAllLines();
        m_cursor = {0, 0};
    }
}

// ---- tabs --------------------------------------------------------------------------------------

void Context::setTabStop()
{
    const size_t column = size_t(std::max(m_cursor.x, 0));
    if (column >= m_tabStops.size())
        m_tabStops.resize(column + 1, false);
    m_tabStops[column] = true;
}

void Context::clearTabStop()
{
    const size_t column = size_t(std::max(m_cursor.x, 0));
    if (column < m_tabStops.size())
        m_tabStops[column] = false;
}

void Context::clearAllTabStops()
{
    std::fill(m_tabStops.begin(), m_tabStops.end(), false);
}

// ---- replies and the rest ----------------------------------------------------------------------

void Context::addReply(std::string_view reply)
{
    if (m_replies.size() + reply.size() <= kMaxReplyLength)
        m_replies += reply;
}

void Context::requestDeviceAttributes()
{
    addReply("\x1b[?6c");
}

void Context::requestDeviceStatusReport(int64_t n)
{
    // The cursor as it is when asked, not when the reply is collected.
    if (n == 6)
        addReply("\x1b[" + std::to_string(m_cursor.y + 1) + ";" + std::to_string(m_cursor.x + 1) + "R");
}

std::string_view Context::getResponse()
{
    m_reply.swap(m_replies);
    m_replies.clear();
    return m_reply;
}

void Context::bell()
{
    if (m_bellCallback)
        m_bellCallback();
}

} // namespace term
