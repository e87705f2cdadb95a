#pragma once
// What a terminal screen shows and what has scrolled off it, stored as logical lines.
//
// A logical line is what the program wrote between two line breaks, kept unwrapped. The visible
// grid of width × height cells shows the newest lines wrapped at the current width, so changing
// the width re-wraps everything by recomputing the mapping only. Two kinds of position:
//   grid location  (column, row): row 0 is the top of the screen, the scrollback has negative rows;
//   line location  (position, line index): line 0 is the oldest stored line.
// The lines are kept in a bounded ring; pushing into a full ring drops (and recycles) the oldest.

#include "StyledChar.h"

#include <boost/circular_buffer.hpp>

#include <algorithm>
#include <bit>
#include <climits>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace term {

class TextArea {
public:
    // A logical line. Note that resize(n) leaves new cells unwritten (see CellAllocator): pass a
    // value whenever the cells are not written right after.
    using Line = std::vector<StyledChar, CellAllocator<StyledChar>>;
    using LineBuffer = boost::circular_buffer<Line>;

    // The scrollback never holds fewer lines than this, whatever is asked for.
    static constexpr uint64_t kMinimumLineCapacity = 1000;

    TextArea(uint64_t width, uint64_t height, uint64_t lineCapacity);
    // Not copied: the remembered row (see m_cachedLine) points into the area's own lines.
    TextArea(const TextArea &) = delete;
    TextArea &operator=(const TextArea &) = delete;

    uint64_t width() const { return m_width; }
    uint64_t height() const { return m_height; }
    uint64_t lineCapacity() const { return m_lines.capacity(); }
    // Rows of the whole stack of lines at the current width, at least the screen's height.
    uint64_t totalRows() const { return std::max<uint64_t>(m_height, m_totalRows); }
    // Lines at least partly on the visible screen.
    uint64_t activeLines() const;
    uint64_t totalLines() const { return m_lines.size(); }
    uint64_t droppedLines() const { return m_droppedLines; }
    LongTuple topLeft() const { return {0, 0}; }
    LongTuple bottomRightEnd() const { return {int32_t(m_width), int32_t(m_height) - 1}; }
    // The line location just after the last cell of the last line; (0, 0) when empty.
    LongTuple lastLineEnd() const;

    const Line &lineForIndex(uint64_t index) const { return m_lines[index]; }
    // The stored line shown on a grid row, or null when the row shows none.
    const Line *lineForRow(int64_t row) const;

    LongTuple lineLocForGridLoc(LongTuple grid) const;
    LongTuple gridLocForLineLoc(LongTuple lineLoc) const;
    LongTuple gridLocationByShifting(LongTuple grid, int64_t n) const;
    bool gridLocationIsValid(LongTuple grid) const;

    // Cells at grid locations; range ends are exclusive grid locations.
    StyledChar read(LongTuple grid) const;
    void write(LongTuple grid, const StyledChar &cell);
    void insert(LongTuple grid, const StyledChar &cell);
    void fill(LongTuple start, LongTuple end, const StyledChar &cell);
    void clear(LongTuple start, LongTuple end);
    void remove(LongTuple start, LongTuple end);

    // Writes count printable ASCII characters in the given style from a grid location onwards;
    // all of them must fit in the location's row. The same as count calls of write, only faster.
    // Inline, as the screen calls it for every run of text.
    void writeRun(LongTuple grid, const StyledChar &style, const unsigned char *characters, size_t count)
    {
        writeCells(grid, style, characters, count);
    }
    // The same for code points of any kind (no control characters).
    void writeRun(LongTuple grid, const StyledChar &style, const uint32_t *characters, size_t count)
    {
        writeCells(grid, style, characters, count);
    }
    // Writes cells as they are (a wide character's two cells, say) from a grid location on.
    void writeStyledCells(LongTuple grid, const StyledChar *cells, size_t count);
    // Inserts count copies of a cell at a grid location (count calls of insert, only faster).
    void insertCells(LongTuple grid, const StyledChar &cell, uint64_t count);
    // Deletes up to count cells of a logical line from a grid location on; the rest of the line
    // moves left. When the line loses rows, empty lines take their place, so no other line moves.
    void deleteCells(LongTuple grid, uint64_t count);
    // The same within the location's grid row: the rest of the row moves right, and what passes
    // its last column is lost; or it moves left, and the cells that come in at the row's end are
    // the fill (blanks without one; a line that ends on this row simply gets shorter). Other rows,
    // those of the same logical line included, do not change.
    void insertCellsInRow(LongTuple grid, const StyledChar &cell, uint64_t count);
    void deleteCellsInRow(LongTuple grid, uint64_t count, std::optional<StyledChar> fill);

    void appendEmptyLines(uint64_t n, std::optional<StyledChar> fill = std::nullopt);
    // Appends empty lines until the stored lines reach the bottom row of the screen, so that
    // lines appended after that scroll what is shown.
    void fillScreen();
    // fillScreen, then appendEmptyLines(n, fill): the whole screen scrolled up by n lines.
    void scrollScreen(uint64_t n, std::optional<StyledChar> fill = std::nullopt);
    void insertLines(uint64_t index, uint64_t n, const Line &line);
    void insertLine(uint64_t index, const Line &line);
    void eraseLines(uint64_t from, uint64_t to);
    void split(int64_t row);
    void join(int64_t row);
    void shift(int64_t top, int64_t bottom, int64_t n, std::optional<StyledChar> fill = std::nullopt);
    void clearActiveRows();
    void clearAllLines();
    void removeAllLines();

    void setSize(uint64_t columns, uint64_t rows, int64_t cursorRow);
    void recalculateLayout();

private:
    static int32_t narrow(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
    int64_t heightOf(size_t length) const
    {
        return length <= m_width ? 1 : int64_t((length + m_width - 1) / m_width);
    }
    int64_t rowsUsed() const { return int64_t(std::min<uint64_t>(m_height, m_totalRows)); }
    // Grid row of the last row of the newest line (-1 with no lines).
    int64_t bottomRow() const { return rowsUsed() - 1; }
    void extendRows(size_t k) const;
    void extendLines(size_t j) const;
    // First grid row of a stored line.
    int64_t firstRowOfLine(size_t index) const;
    // The line location a grid row starts with.
    LongTuple rowEntry(int64_t row) const
    {
        const int64_t k = bottomRow() - row;
        if (k >= 0 && size_t(k) < m_rowMap.size())
            return m_rowMap[size_t(k)];
        // The newest line ends on the bottom row, so its rows need no map: appending a line clears
        // the map, and text written at the foot of a scrolling screen is found without rebuilding it.
        if (k >= 0 && !m_lines.empty()) {
            const int64_t h = heightOf(m_lines.back().size());
            if (k < h)
                return {narrow((h - 1 - k) * int64_t(m_width)), int32_t(m_lines.size() - 1)};
        }
        return rowEntrySlow(row);
    }
    LongTuple rowEntrySlow(int64_t row) const;
    // Looks up the stored line a grid row shows and where in it the row starts, and remembers both
    // for the writes that follow; false (remembering nothing) when the row shows no stored line.
    bool cacheRow(int64_t row) const;
    // Remembers the bottom row as the newest line's only row, as it is right after a line is
    // appended, so that the text that follows a line break needs no lookup either.
    void cacheNewestRow() const;

    // Appends one line (a full row of the fill, or empty); answers whether the oldest was dropped.
    bool pushLine(std::optional<StyledChar> fill);
    // Appends empty lines until the index is stored; answers the index after any drops.
    int64_t ensureLine(int64_t index);
    // Inserts empty lines after a line that lost rows, so that the rows below stay put; answers how
    // many lines the ring dropped at its front to make room.
    uint64_t keepRows(uint64_t index, int64_t lostRows);
    template <typename Char>
    inline void writeCells(LongTuple grid, const StyledChar &style, const Char *characters, size_t count);
    template <typename Char>
    [[gnu::noinline]] void writeCellsSlowly(LongTuple grid, const StyledChar &style, const Char *characters,
                                            size_t count);
    void setLineLength(Line &line, size_t length, const StyledChar &pad);
    void reserveFor(Line &line, size_t length) const;
    void lineHeightChanged(int64_t before, int64_t after);
    bool refuseInvalid(LongTuple grid, const char *what) const;
    // Line locations of the first cell of a range and just past its last one; false when empty.
    bool rangeEnds(LongTuple start, LongTuple end, LongTuple &s, LongTuple &e) const;

    uint64_t m_width;
    uint64_t m_height;
    uint64_t m_droppedLines = 0;
    uint64_t m_totalRows = 0;
    // Caches of the mapping, filled from the bottom of the screen upwards as lookups need them:
    // m_rowMap[k] is the line location that row bottomRow() - k starts with, m_lineTops[j] the
    // first row of line (totalLines() - 1 - j).
    mutable std::vector<LongTuple> m_rowMap;
    mutable std::vector<int64_t> m_lineTops;
    // The row written last: its line and the position in that line where the row starts. Text
    // mostly goes on where the previous run ended, so the next run needs no lookup. Whatever can
    // move rows to other lines or positions (a new line, a line changing height, lines inserted,
    // removed or recycled, a resize) goes through recalculateLayout or pushLine, which forget it;
    // changes of a line's length within its height leave the row where it starts.
    static constexpr int64_t kNoRow = INT64_MIN;
    mutable int64_t m_cachedRow = kNoRow;
    mutable Line *m_cachedLine = nullptr;
    mutable size_t m_cachedOffset = 0;
    LineBuffer m_lines;
};

namespace detail {
// Writing over half of a two-cell character leaves the other half blank: call before cells from
// pos up to end are written.
inline void breakWideCharacters(TextArea::Line &line, size_t pos, size_t end)
{
    const size_t length = line.size();
    if (pos > 0 && pos < length && line[pos].character == StyledChar::kWideTail)
        line[pos - 1].character = ' ';
    if (end < length && line[end].character == StyledChar::kWideTail)
        line[end].character = ' ';
}

// Stores count cells of one style holding the given characters (out of line: the wide loops).
void storeCells(StyledChar *out, const StyledChar &style, const unsigned char *characters, size_t count);
void storeCells(StyledChar *out, const StyledChar &style, const uint32_t *characters, size_t count);

// Runs up to this long (a word between two colour changes, say) are written one cell at a time,
// inline: cheaper than a call for the wide loops.
constexpr size_t kShortRun = 8;

// The cell of a style for a character: the style with the character in its low 32 bits.
inline uint64_t cellPattern(const StyledChar &style)
{
    StyledChar blankCharacter = style;
    blankCharacter.character = 0;
    return std::bit_cast<uint64_t>(blankCharacter);
}
// Grows a line by cells that the caller writes next (see CellAllocator). Still a call (the
// vector's resize), which is why short runs append cell by cell instead.
inline void growLine(TextArea::Line &line, size_t length)
{
    line.resize(length);
}
} // namespace detail

template <typename Char>
inline void TextArea::writeCells(LongTuple grid, const StyledChar &style, const Char *characters, size_t count)
{
    // Most runs land on the row the previous one did, either over cells its line has or appended
    // right after them without making the line taller: the same as writeCellsSlowly, minus what
    // those cases never need (a lookup, padding, allocation, a new layout).
    if (grid.x >= 0 && uint64_t(grid.x) + count <= m_width && (grid.y == m_cachedRow || cacheRow(grid.y))) {
        Line &line = *m_cachedLine;
        const size_t pos = m_cachedOffset + size_t(grid.x);
        const size_t end = pos + count;
        const size_t length = line.size();
        if (end <= length) {
            detail::breakWideCharacters(line, pos, end);
            if (count <= detail::kShortRun) {
                const uint64_t pattern = detail::cellPattern(style);
                for (size_t i = 0; i < count; ++i)
                    line[pos + i] = std::bit_cast<StyledChar>(pattern | uint32_t(characters[i]));
            } else {
                detail::storeCells(line.data() + pos, style, characters, count);
            }
            return;
        }
        // Appending right at the end of the line: the row starts at or before the end (a row that
        // starts past a line's end is not one of its rows), so a run that stays within the row
        // leaves the line as many rows high as it was, and nothing else moves.
        if (pos == length && end <= m_cachedOffset + m_width && end <= line.capacity()) {
            if (count <= detail::kShortRun) {
                // Appended cell by cell, which grows the line as it goes (within its capacity).
                const uint64_t pattern = detail::cellPattern(style);
                for (size_t i = 0; i < count; ++i)
                    line.push_back(std::bit_cast<StyledChar>(pattern | uint32_t(characters[i])));
            } else {
                detail::growLine(line, end);
                detail::storeCells(line.data() + pos, style, characters, count);
            }
            return;
        }
    }
    writeCellsSlowly(grid, style, characters, count);
}

} // namespace term
