// The context's attributes, modes, screen switches and resizing.

#include "Context.h"

#include <algorithm>

namespace term {

void Context::enableMode(std::span<const uint32_t> parameters, bool isPrivate)
{
    for (uint32_t mode : parameters)
        setMode(mode, isPrivate, true);
}

void Context::disableMode(std::span<const uint32_t> parameters, bool isPrivate)
{
    for (uint32_t mode : parameters)
        setMode(mode, isPrivate, false);
}

void Context::setMode(uint32_t mode, bool isPrivate, bool on)
{
    if (!isPrivate) {
        if (mode == 4)
            m_insertMode = on;
        else if (mode == 20)
            m_newlineMode = on;
        return;
    }
    switch (mode) {
    case 3:
        m_cursor = savedCursor() = {0, 0};
        m_pendingWrap = false;
        m_topMargin = 0;
        m_bottomMargin = rows() - 1;
        m_current->clearActiveRows();
        break;
    case 6:
        m_originMode = on;
        m_cursor = {0, on ? m_topMargin : 0};
        m_pendingWrap = false;
        break;
    case 7: m_autowrap = on; break;
    case 25: m_cursorVisible = on; break;
    case 45: m_reverseWraparound = on; break;
    case 2004: m_bracketedPaste = on; break;
    case 47:
        // The other screen as it was; the cursor stays where it is.
        switchScreen(on);
        break;
    case 1047:
        // The same, but the alternate screen is erased when it is left.
        if (!on && m_current == &m_alternate) {
            const bool erase = m_backgroundColorErase;
            m_backgroundColorErase = false;
            eraseInDisplay(EraseInDisplayMode::All);
            m_backgroundColorErase = erase;
        }
        switchScreen(on);
        break;
    case 1048:
        if (on)
            saveCursor();
        else
            restoreCursor();
        break;
    case 1049:
        // The cursor saved on the main screen and restored there; the alternate screen erased on
        // the way in. The cursor does not move on the way in.
        if (on && m_current == &m_main) {
            saveCursor();
            switchScreen(true);
            const bool erase = m_backgroundColorErase;
            m_backgroundColorErase = false;
            eraseInDisplay(EraseInDisplayMode::All);
            m_backgroundColorErase = erase;
        } else if (!on && m_current == &m_alternate) {
            switchScreen(false, true);
        }
        break;
    default:
        break;
    }
}

void Context::switchScreen(bool alternate, bool restore)
{
    TextArea *target = alternate ? &m_alternate : &m_main;
    if (m_current == target)
        return;
    // A resize acts on the current screen only: the other one takes its size on the way, the
    // main screen keeping the (restored) cursor on its line.
    TextArea *previous = m_current;
    m_current = target;
    if (restore)
        restoreCursor();
    m_pendingWrap = false;
    resize(int(previous->width()), int(previous->height()), false, false, !alternate);
}

void Context::resize(int columns, int rows, bool notify, bool adjustBottomMargin, bool keepCursorOnLine)
{
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    TextArea &area = *m_current;
    if (area.width() == uint64_t(columns) && area.height() == uint64_t(rows))
        return;
    const int oldRows = int(area.height());
    if (adjustBottomMargin) {
        m_bottomMargin += rows - oldRows;
        if (m_bottomMargin <= m_topMargin)
            m_bottomMargin = m_topMargin + 1;
    }
    // Whatever happened above, the region stays on the screen and at least two rows high.
    m_bottomMargin = std::min(m_bottomMargin, rows - 1);
    if (m_topMargin >= m_bottomMargin) {
        m_topMargin = 0;
        m_bottomMargin = rows - 1;
    }

    if (m_current == &m_alternate && rows < oldRows && area.totalLines() > 0) {
        // The alternate screen keeps no scrollback but the row under the cursor: the lines below
        // the cursor's go first, and only what is still too much leaves at the top (below).
        const LongTuple loc = area.lineLocForGridLoc(m_cursor);
        while (area.totalLines() > 0 && int64_t(area.totalLines()) - 1 > loc.y
               && area.gridLocForLineLoc(area.lastLineEnd()).y > rows - 1)
            area.eraseLines(area.totalLines() - 1, area.totalLines());
        if (loc.y >= 0)
            m_cursor.y = area.gridLocForLineLoc(loc).y;
    }

    if (keepCursorOnLine) {
        // The cursor stays on the same character of its logical line, wherever the re-wrapping puts it.
        const LongTuple loc = area.lineLocForGridLoc(m_cursor);
        area.setSize(uint64_t(columns), uint64_t(rows), m_cursor.y);
        LongTuple moved = area.gridLocForLineLoc(loc);
        if (moved.y > rows - 1 && loc.y >= 0 && uint64_t(loc.y) >= area.totalLines()) {
            // The cursor sat on an empty row below the text, which now falls below the screen: the
            // text moves up instead (the main screen's top rows into the scrollback), so that the
            // cursor keeps its empty row and what comes next does not land on the text.
            area.appendEmptyLines(uint64_t(loc.y) - area.totalLines() + 1);
            moved = area.gridLocForLineLoc(loc);
        }
        m_cursor = moved;
        if (moved.x >= columns) {
            m_cursor.x = columns - 1;
            m_pendingWrap = true;
        } else {
            m_pendingWrap = false;
        }
    } else {
        area.setSize(uint64_t(columns), uint64_t(rows), m_cursor.y);
    }
    m_cursor.x = std::clamp(m_cursor.x, 0, columns - 1);
    m_cursor.y = std::clamp(m_cursor.y, 0, rows - 1);
    if (m_current == &m_alternate && area.totalLines() > 0) {
        // What went above the alternate screen is gone.
        const int32_t top = area.lineLocForGridLoc({0, 0}).y;
        const LongTuple first = area.gridLocForLineLoc({0, top});
        if (top > 0 && first.y == 0) {
            const LongTuple loc = area.lineLocForGridLoc(m_cursor);
            area.eraseLines(0, uint64_t(top));
            m_cursor.y = area.gridLocForLineLoc({loc.x, loc.y - top}).y;
            m_cursor.y = std::clamp(m_cursor.y, 0, rows - 1);
        }
    }
    // New columns get the default tab stops.
    if (size_t(columns) > m_tabStops.size()) {
        const size_t from = m_tabStops.size();
        m_tabStops.resize(size_t(columns), false);
        for (size_t c = (from + kTabWidth - 1) / kTabWidth * kTabWidth; c < m_tabStops.size(); c += kTabWidth)
            m_tabStops[c] = c != 0;
    }

    if (notify && m_resizeCallback)
        m_resizeCallback(*this, columns, rows);
}

} // namespace term
