#include "Context.h"

#include "Composition.h"

#include <algorithm>

namespace term {

namespace {
// Tabs fall every this many columns where no stop is set.
constexpr int kDefaultTabWidth = 8;

// A count as the control functions take it: 0 (or less) means 1, and nothing is worth more
// than the given limit (so a huge parameter cannot loop or allocate without bound).
int64_t countOf(int64_t n, int64_t limit)
{
    return std::clamp<int64_t>(n <= 0 ? 1 : n, 1, std::max<int64_t>(limit, 1));
}

// What the DEC special graphics characters "j" to "x" look like in plain ASCII.
constexpr char kLineDrawing[] = "+++++-----++++|";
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
    m_cursor = m_savedCursor = {0, 0};
    m_style = m_savedStyle = StyledChar();
    m_topMargin = 0;
    m_bottomMargin = rows() - 1;
    m_tabStops.clear();
    m_insertMode = m_reverseWraparound = m_originMode = m_newlineMode = m_lineDrawing = m_pendingWrap = false;
    m_autowrap = m_backgroundColorErase = m_cursorVisible = true;
    m_pendingRequest = Request::None;
    m_current->removeAllLines();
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
    if (!m_backgroundColorErase || m_style.background == 0)
        return std::nullopt;
    StyledChar fill = StyledChar::blank();
    fill.background = m_style.background;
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
    else
        m_pendingWrap = true;
}

void Context::wrapAndWrite(const StyledChar &cell)
{
    if (m_cursor.y == m_bottomMargin) {
        scrollUp(m_topMargin, m_bottomMargin, 1);
        --m_cursor.y;
    }
    TextArea &area = *m_current;
    const LongTuple loc = area.lineLocForGridLoc(m_cursor);
    area.join(m_cursor.y);
    area.write(area.gridLocForLineLoc({loc.x + 1, loc.y}), cell);
    m_cursor = area.gridLocForLineLoc({loc.x + 2, loc.y});
    m_pendingWrap = false;
    clampCursor();
}

void Context::echo(uint32_t codePoint)
{
    if (m_lineDrawing && codePoint >= 'j' && codePoint <= 'x')
        codePoint = uint32_t(kLineDrawing[codePoint - 'j']);
    StyledChar cell = m_style;
    cell.character = codePoint;
    if (m_autowrap && m_pendingWrap) {
        wrapAndWrite(cell);
        return;
    }
    TextArea &area = *m_current;
    if (m_insertMode) {
        // The rest of the logical line moves on and may take another row; keep the cursor on the
        // character it was on even when that shifts the rows of the screen.
        const LongTuple loc = area.lineLocForGridLoc(m_cursor);
        const uint64_t lines = area.totalLines(), dropped = area.droppedLines();
        area.insertCells(m_cursor, cell, 1);
        const int64_t index = int64_t(loc.y) - int64_t(area.droppedLines() - dropped);
        if (loc.y >= 0 && uint64_t(loc.y) < lines && index >= 0) {
            m_cursor.y = area.gridLocForLineLoc({loc.x, int32_t(index)}).y;
            clampCursor();
        }
    } else {
        area.write(m_cursor, cell);
    }
    advanceAfterWrite();
}

void Context::echo(const uint32_t *codePoints, size_t count)
{
    echoRun(codePoints, count);
}

void Context::echoAsciiSlowly(const unsigned char *characters, size_t count)
{
    echoRun(characters, count);
}

template <typename Char>
inline void Context::echoRun(const Char *characters, size_t count)
{
    // Whole stretches of a row are written at once; whatever needs more than a plain write (line
    // drawing, insertion, a wrap, a cursor off the grid) goes through echo one character at a time.
    TextArea &area = *m_current;
    const int columns = int(area.width());
    while (count > 0) {
        if (!(m_lineDrawing | m_insertMode | m_pendingWrap) && m_cursor.x < columns) {
            // The common case: the run, or as much of it as the row has room for, in one write.
            const size_t room = size_t(columns - m_cursor.x);
            const size_t n = std::min(count, room);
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
        if (!m_lineDrawing && !m_insertMode && !m_autowrap && m_pendingWrap && m_cursor.x < columns) {
            // Without autowrap every further character lands on the last column: the last one stays.
            StyledChar cell = m_style;
            cell.character = uint32_t(characters[count - 1]);
            area.write(m_cursor, cell);
            return;
        }
        // The rest (a wrap, line drawing, insertion, a cursor off the grid) one character at a time.
        echo(uint32_t(*characters++));
        --count;
    }
}

void Context::addDiacritic(uint32_t mark)
{
    // The mark belongs to the character written last: the one before the cursor, or the one under
    // it while a wrap is pending.
    LongTuple at = m_cursor;
    if (!m_pendingWrap) {
        if (at.x > 0)
            --at.x;
        else
            at = {columns() - 1, at.y - 1};
    }
    if (at.y < 0)
        return;
    StyledChar cell = m_current->read(at);
    cell.character = combineCodepoints(cell.character, mark);
    m_current->write(at, cell);
}

// ---- cursor ------------------------------------------------------------------------------------

void Context::moveCursorUp(int64_t n)
{
    n = countOf(n, rows());
    m_cursor.y = int32_t(std::max<int64_t>(m_cursor.y - n, m_topMargin));
    m_pendingWrap = false;
}

void Context::moveCursorDown(int64_t n)
{
    n = countOf(n, rows());
    m_cursor.y = int32_t(std::min<int64_t>(m_cursor.y + n, m_bottomMargin));
    m_pendingWrap = false;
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

void Context::moveCursorToNextTabStop()
{
    const auto next = m_tabStops.upper_bound(uint64_t(std::max(m_cursor.x, 0)));
    const int64_t column = next != m_tabStops.end() ? int64_t(std::min<uint64_t>(*next, uint64_t(INT32_MAX)))
                                                    : (m_cursor.x / kDefaultTabWidth + 1) * kDefaultTabWidth;
    m_cursor.x = int32_t(std::min<int64_t>(column, columns() - 1));
}

void Context::moveCursorToRowCol(int64_t row, int64_t column)
{
    row = std::clamp<int64_t>(row, INT32_MIN, INT32_MAX);
    column = std::clamp<int64_t>(column, INT32_MIN, INT32_MAX);
    if (m_originMode)
        row += m_topMargin;
    if (row > 0)
        --row;
    if (column > 0)
        --column;
    m_cursor.y = int32_t(std::clamp<int64_t>(row, 0, rows() - 1));
    m_cursor.x = int32_t(std::clamp<int64_t>(column, 0, columns() - 1));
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
    m_cursor.y = m_cursor.y < m_bottomMargin ? m_cursor.y + 1 : m_bottomMargin;
    m_pendingWrap = false;
}

void Context::pushCursorUp()
{
    if (m_cursor.y == m_topMargin) {
        scrollDown(m_topMargin, m_bottomMargin, 1);
        return;
    }
    m_cursor.y = m_cursor.y > m_topMargin ? m_cursor.y - 1 : m_topMargin;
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
    m_savedCursor = m_cursor;
    m_savedStyle = m_style;
}

void Context::restoreCursor()
{
    m_cursor = m_savedCursor;
    m_style = m_savedStyle;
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
    m_cursor = {0, m_topMargin};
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
    if (m_backgroundColorErase && m_style.background != 0) {
        StyledChar fill;
        fill.background = m_style.background;
        m_current->fill(start, end, fill);
    } else {
        m_current->clear(start, end);
    }
}

void Context::eraseInLine(EraseInLineMode mode)
{
    const int row = m_cursor.y;
    switch (mode) {
    case EraseInLineMode::ToEnd: erase(m_cursor, {columns(), row}); break;
    case EraseInLineMode::ToStart: erase({0, row}, {m_cursor.x + 1, row}); break;
    case EraseInLineMode::All: erase({0, row}, {columns(), row}); break;
    }
}

void Context::eraseInDisplay(EraseInDisplayMode mode)
{
    switch (mode) {
    case EraseInDisplayMode::ToEnd: erase(m_cursor, {columns(), rows() - 1}); break;
    case EraseInDisplayMode::ToStart: erase({0, 0}, {m_cursor.x + 1, m_cursor.y}); break;
    case EraseInDisplayMode::All: erase({0, 0}, {columns(), rows() - 1}); break;
    }
}

void Context::eraseCharacters(int64_t n)
{
    // Never beyond the end of the cursor's row, whatever the count.
    n = std::min<int64_t>(n, columns() - m_cursor.x);
    if (n <= 0)
        return;
    erase(m_cursor, m_current->gridLocationByShifting(m_cursor, n));
}

void Context::deleteCharacters(int64_t n)
{
    m_current->deleteCells(m_cursor, uint64_t(countOf(n, columns() - m_cursor.x)));
}

void Context::insertBlankCharacters(int64_t n)
{
    TextArea &area = *m_current;
    const LongTuple loc = area.lineLocForGridLoc(m_cursor);
    const uint64_t lines = area.totalLines(), dropped = area.droppedLines();
    area.insertCells(m_cursor, insertedBlank(), uint64_t(countOf(n, columns() - m_cursor.x)));
    // The cursor stays on the cell it was on, even when the line's growth moved the rows.
    const int64_t index = int64_t(loc.y) - int64_t(area.droppedLines() - dropped);
    if (loc.y >= 0 && uint64_t(loc.y) < lines && index >= 0) {
        m_cursor.y = area.gridLocForLineLoc({loc.x, int32_t(index)}).y;
        clampCursor();
    }
}

void Context::fillWithTestPattern()
{
    StyledChar e;
    e.character = 'E';
    const std::string row(size_t(columns()), 'E');
    for (int r = 0; r < rows(); ++r)
        m_current->writeRun({0, r}, e, reinterpret_cast<const unsigned char *>(row.data()), row.size());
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
    m_tabStops.insert(uint64_t(std::max(m_cursor.x, 0)));
}

void Context::clearTabStop()
{
    m_tabStops.erase(uint64_t(std::max(m_cursor.x, 0)));
}

void Context::clearAllTabStops()
{
    m_tabStops.clear();
}

// ---- replies and the rest ----------------------------------------------------------------------

void Context::requestDeviceStatusReport(int64_t n)
{
    if (n == 6)
        m_pendingRequest = Request::CursorPosition;
}

std::string_view Context::getResponse()
{
    const Request request = m_pendingRequest;
    m_pendingRequest = Request::None;
    switch (request) {
    case Request::None:
        return {};
    case Request::DeviceAttributes:
        m_reply = "\x1b[?6c";
        break;
    case Request::CursorPosition:
        m_reply = "\x1b[" + std::to_string(m_cursor.y + 1) + ";" + std::to_string(m_cursor.x + 1) + "R";
        break;
    }
    return m_reply;
}

void Context::bell()
{
    if (m_bellCallback)
        m_bellCallback();
}

} // namespace term
