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
        m_cursor = m_savedCursor = {0, 0};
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
    case 47:
        if (on)
            enterAlternateScreen(false);
        else
            leaveAlternateScreen(true);
        break;
    case 1049:
        if (on)
            enterAlternateScreen(true);
        else
            leaveAlternateScreen(false);
        break;
    default:
        break;
    }
}

void Context::enterAlternateScreen(bool saveAndErase)
{
    const bool erase = m_backgroundColorErase;
    if (saveAndErase) {
        m_backgroundColorErase = false;
        saveCursor();
    }
    m_current = &m_alternate;
    resize(int(m_main.width()), int(m_main.height()), false, false, false);
    if (saveAndErase)
        eraseInDisplay(EraseInDisplayMode::All);
    m_cursor = {0, 0};
    m_pendingWrap = false;
    m_backgroundColorErase = erase;
}

void Context::leaveAlternateScreen(bool eraseMain)
{
    m_current = &m_main;
    restoreCursor();
    resize(int(m_alternate.width()), int(m_alternate.height()), false, false, true);
    if (eraseMain) {
        const bool erase = m_backgroundColorErase;
        m_backgroundColorErase = false;
        eraseInDisplay(EraseInDisplayMode::All);
        m_backgroundColorErase = erase;
    }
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

    if (keepCursorOnLine) {
        // The cursor stays on the same character of its logical line, wherever the re-wrapping puts it.
        const LongTuple loc = area.lineLocForGridLoc(m_cursor);
        area.setSize(uint64_t(columns), uint64_t(rows), m_cursor.y);
        const LongTuple moved = area.gridLocForLineLoc(loc);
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

    if (notify && m_resizeCallback)
        m_resizeCallback(*this, columns, rows);
}

} // namespace term
