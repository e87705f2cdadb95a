/*
 * Keeps terminal text as a ring of unwrapped lines and presents it as a grid of fixed width, where
 * row 0 is the top of the screen and negative rows lie in the scrollback. A grid position is
 * mapped to a line index and an offset in that line through a row map, built lazily from the
 * newest line upwards. The cell, range and line operations work on the mapped lines and keep a
 * running total of rows. After a change to the number of lines or to a line's height, that total
 * must be right and the map thrown away before the next lookup. When the ring is full, new lines
 * push out the oldest ones, which shifts the indices of the rest, so an index taken earlier has to
 * be corrected or looked up again.
 */
#include "TextArea.h"

#include "Diagnostics.h"

#include <algorithm>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <string>

namespace term {

namespace {
// A recycled line that once held a very long text gives its memory back rather than keep it.
constexpr uint64_t kRecycledLineRowLimit = 4;
} // namespace

// Width and height are at least 1, because the width is used as a divisor throughout the mapping.
TextArea::TextArea(uint64_t width, uint64_t height, uint64_t lineCapacity)
    : m_width(std::max<uint64_t>(width, 1))
    , m_height(std::max<uint64_t>(height, 1))
    , m_lines(std::max(lineCapacity, kMinimumLineCapacity))
{
}

// ---- the mapping -------------------------------------------------------------------------------

void TextArea::extendRows(size_t k) const
{
    // Maps whole lines, newest first, until entry k exists or the lines run out. Entry 0 is the
    // bottom row, so a line's rows are pushed last row first: with width 10, a line of 25 cells
    // adds the offsets 20, 10, 0.
    const size_t n = m_lines.size();
    while (m_rowMap.size() <= k && m_lineTops.size() < n) {
        const size_t index = n - 1 - m_lineTops.size();
        const int64_t h = heightOf(m_lines[index].size());
        // The rows mapped so far lie directly below this line. With bottom row 23, nothing mapped
        // yet and a height of 3, the line starts at row 21.
        const int64_t top = bottomRow() + 1 - int64_t(m_rowMap.size()) - h;
        for (int64_t s = h - 1; s >= 0; --s)
            m_rowMap.push_back({narrow(s * int64_t(m_width)), int32_t(index)});
        m_lineTops.push_back(top);
    }
}

// Makes m_lineTops reach entry j, where entry 0 belongs to the newest line.
void TextArea::extendLines(size_t j) const
{
    // Asking for the entry just past the end of the row map adds exactly one more line.
    while (m_lineTops.size() <= j && m_lineTops.size() < m_lines.size())
        extendRows(m_rowMap.size());
}

// The index must be that of a stored line. The cost grows with the distance from the newest line,
// since all lines from there up get mapped.
int64_t TextArea::firstRowOfLine(size_t index) const
{
    const size_t j = m_lines.size() - 1 - index;
    extendLines(j);
    return m_lineTops[j];
}

// Answers for any row, stored or not, by continuing the line indices beyond both ends of the
// store. A row above the used ones needs at least one stored line, as the map's last entry is
// read.
LongTuple TextArea::rowEntrySlow(int64_t row) const
{
    const int64_t used = rowsUsed();
    if (row >= used)
        return {0, narrow(int64_t(m_lines.size()) + row - used)};
    const size_t k = size_t(bottomRow() - row);
    extendRows(k);
    if (k < m_rowMap.size())
        return m_rowMap[k];
    // Above every stored line the rows go on one line per row.
    const int64_t above = int64_t(k) - int64_t(m_rowMap.size() - 1);
    return {0, narrow(int64_t(m_rowMap.back().y) - above)};
}

// The column is added to the row's offset without wrapping or a range check: with width 10, column
// 5 on a line's third row is offset 25.
LongTuple TextArea::lineLocForGridLoc(LongTuple grid) const
{
    if (m_lines.empty())
        return grid;
    // Past the foot of the screen each further row counts as one further line after the one on the
    // last row.
    if (grid.y >= int64_t(m_height)) {
        const LongTuple e = rowEntry(int64_t(m_height) - 1);
        return {narrow(int64_t(grid.x) + e.x), narrow(int64_t(e.y) + grid.y - int64_t(m_height) + 1)};
    }
    const LongTuple r = rowEntry(grid.y);
    return {narrow(int64_t(grid.x) + r.x), r.y};
}

// The inverse of lineLocForGridLoc; it also accepts lines before the first and after the last
// stored one, each taken as one row high at its start.
LongTuple TextArea::gridLocForLineLoc(LongTuple loc) const
{
    const int64_t n = int64_t(m_lines.size());
    if (n == 0)
        return loc;
    const bool stored = loc.y >= 0 && loc.y < n;
    int64_t r;
    if (stored)
        r = firstRowOfLine(size_t(loc.y));
    else if (loc.y >= n)
        r = bottomRow() + 1 + (loc.y - n);
    else
        r = firstRowOfLine(0) + loc.y;
    const int64_t p = std::max<int32_t>(loc.x, 0);
    const int64_t w = int64_t(m_width);
    // A position at or past the line's end stays behind the last cell instead of moving to a row
    // the line doesn't have. With width 80, offset 80 of an 80-cell line gives column 80 of its
    // first row, but in a 100-cell line it gives column 0 of the second.
    if (p > 0 && (!stored || p >= int64_t(m_lines[size_t(loc.y)].size())))
        return {narrow((p - 1) % w + 1), narrow(r + (p - 1) / w)};
    return {narrow(p % w), narrow(r + p / w)};
}

// Treats the grid as one long run of cells, row after row. Division truncates towards zero, so
// negative positions need a branch of their own: with width 80, one cell before {0, 0} is {79,
// -1}.
LongTuple TextArea::gridLocationByShifting(LongTuple grid, int64_t n) const
{
    const int64_t w = int64_t(m_width);
    const int64_t i = int64_t(grid.y) * w + grid.x + n;
    if (i >= 0)
        return {narrow(i % w), narrow(i / w)};
    return {narrow(w - ((-i) % w)), narrow(-((-i) / w) - 1)};
}

// Rows below the stored text are valid, since a write creates their lines. Rows above the oldest
// line are not, because they map to a negative index.
bool TextArea::gridLocationIsValid(LongTuple grid) const
{
    return grid.x >= 0 && grid.x < int64_t(m_width) && grid.y < int64_t(m_height)
        && lineLocForGridLoc(grid).y >= 0;
}

// Counts from the line shown on row 0 to the newest; a line that began in the scrollback and
// reaches row 0 counts as well.
uint64_t TextArea::activeLines() const
{
    if (m_lines.empty())
        return 0;
    return m_lines.size() - uint64_t(std::max<int32_t>(rowEntry(0).y, 0));
}

// The column is one past the last cell, so it can serve as the exclusive end of a range.
LongTuple TextArea::lastLineEnd() const
{
    if (m_lines.empty())
        return {0, 0};
    return {narrow(int64_t(m_lines.back().size())), narrow(int64_t(m_lines.size()) - 1)};
}

// Null when the row has no stored line. The pointer leads into the ring, so it should not be kept
// across a change to the lines.
const TextArea::Line *TextArea::lineForRow(int64_t row) const
{
    if (m_lines.empty())
        return nullptr;
    const int32_t index = lineLocForGridLoc({0, narrow(row)}).y;
    if (index < 0 || uint64_t(index) >= m_lines.size())
        return nullptr;
    return &m_lines[size_t(index)];
}

// Needed after a change to the number of lines, a line's height or the grid size. It is cheap, as
// the map is rebuilt only as far up as later lookups ask.
void TextArea::recalculateLayout()
{
    m_cachedRow = kNoRow;
    m_rowMap.clear();
    m_lineTops.clear();
}

// ---- line store helpers ------------------------------------------------------------------------

void TextArea::reserveFor(Line &line, size_t length) const
{
    // Rounds up to whole rows but grows by at least half, so that long lines are not reallocated
    // for each added row. With width 80, going from 80 to 81 cells reserves 160; going from 800 to
    // 801 reserves 1200.
    if (length <= line.capacity())
        return;
    const size_t rounded = (length + m_width - 1) / m_width * m_width;
    line.reserve(std::max(rounded, line.capacity() + line.capacity() / 2));
}

// Leaves m_totalRows alone, so callers compare heightOf before and after and account for the
// difference.
void TextArea::setLineLength(Line &line, size_t length, const StyledChar &pad)
{
    reserveFor(line, length);
    line.resize(length, pad);
}

// Lines that keep their height leave the row map and the cached row in place, which keeps ordinary
// writes within a row cheap.
void TextArea::lineHeightChanged(int64_t before, int64_t after)
{
    if (before == after)
        return;
    m_totalRows = uint64_t(int64_t(m_totalRows) + after - before);
    recalculateLayout();
}

// Adds one line at the end and returns true when the oldest had to go, in which case all indices
// have dropped by one. The row map is left stale, so that callers adding several lines can call
// recalculateLayout once at the end.
bool TextArea::pushLine(std::optional<StyledChar> fill)
{
    m_cachedRow = kNoRow;
    bool dropped = false;
    if (m_lines.full()) {
        // Recycle the oldest line's memory for the new one.
        Line &old = m_lines.front();
        // Must come before the clear, since the height is worked out from the line's length.
        m_totalRows -= uint64_t(heightOf(old.size()));
        ++m_droppedLines;
        old.clear();
        // clear() keeps the capacity, so swapping with a fresh Line is what frees it. With width
        // 80 this happens above 320 cells.
        if (old.capacity() > kRecycledLineRowLimit * m_width)
            Line().swap(old);
        m_lines.rotate(m_lines.begin() + 1);
        dropped = true;
    } else {
        m_lines.push_back(Line());
    }
    if (fill) {
        Line &line = m_lines.back();
        reserveFor(line, m_width);
        line.assign(m_width, *fill);
    }
    // The new line is either empty or exactly one row wide, so it takes one row in both cases.
    m_totalRows += 1;
    return dropped;
}

// Adds empty lines until the index exists and returns where that line ended up; callers must go on
// with the returned index. In a full ring of 1000 lines, index 1001 takes two pushes, each
// dropping the oldest line, and comes back as 999.
int64_t TextArea::ensureLine(int64_t index)
{
    if (index < int64_t(m_lines.size()))
        return index;
    while (index >= int64_t(m_lines.size())) {
        if (pushLine(std::nullopt))
            --index;
    }
    recalculateLayout();
    return index;
}

// Puts empty lines below a line that became shorter, so the text under it stays on its rows. The
// caller must already have taken the lost rows off m_totalRows, because insertLines adds them
// again.
uint64_t TextArea::keepRows(uint64_t index, int64_t lostRows)
{
    const uint64_t before = m_droppedLines;
    insertLines(index + 1, uint64_t(lostRows), Line());
    recalculateLayout();
    // Lines dropped at the front of a full ring shift every index; report how far.
    const uint64_t dropped = m_droppedLines - before;
    // Any excess over index + 1 counts new lines that never got in, and those shift nothing.
    return std::min<uint64_t>(dropped, index + 1);
}

// Returns true when the caller must stop, after reporting the position.
bool TextArea::refuseInvalid(LongTuple grid, const char *what) const
{
    if (gridLocationIsValid(grid))
        return false;
    diagnostic(std::string("Invalid TextArea::") + what + " location " + std::to_string(grid.x) + ", "
               + std::to_string(grid.y));
    return true;
}

// ---- cells -------------------------------------------------------------------------------------

StyledChar TextArea::read(LongTuple grid) const
{
    // Unstored positions and cells past a line's end read as a default cell, and reading creates
    // no line.
    const LongTuple loc = lineLocForGridLoc(grid);
    if (loc.y < 0 || uint64_t(loc.y) >= m_lines.size() || loc.x < 0)
        return StyledChar();
    const Line &line = m_lines[size_t(loc.y)];
    return size_t(loc.x) < line.size() ? line[size_t(loc.x)] : StyledChar();
}

void TextArea::write(LongTuple grid, const StyledChar &cell)
{
    // One mapping serves both the check and the write.
    const LongTuple loc = grid.x >= 0 && grid.x < int64_t(m_width) && grid.y < int64_t(m_height)
        ? lineLocForGridLoc(grid)
        : LongTuple{0, -1};
    // refuseInvalid is called here for its report; it maps the position again, but only on this
    // failing path.
    if (loc.y < 0) {
        refuseInvalid(grid, "write");
        return;
    }
    Line &line = m_lines[size_t(ensureLine(loc.y))];
    const size_t pos = size_t(loc.x);
    if (pos < line.size()) {
        // Overwriting one half of a double-width character would leave the other half behind
        // alone, so the pair is broken up first.
        detail::breakWideCharacters(line, pos, pos + 1);
        line[pos] = cell;
        return;
    }
    const int64_t before = heightOf(line.size());
    // Cells skipped between the old end and the target become blanks: writing at offset 5 of a
    // 3-cell line blanks offsets 3 and 4 and leaves 6 cells.
    setLineLength(line, pos, StyledChar::blank());
    line.push_back(cell);
    lineHeightChanged(before, heightOf(line.size()));
}

namespace detail {
// Writes cells of one style with the given characters, building each cell as a 64-bit pattern
// (the character is the cell's low 32 bits) so that the loop stays in registers.
void storeCells(StyledChar *out, const StyledChar &style, const unsigned char *characters, size_t count)
{
    static_assert(std::endian::native == std::endian::little, "the cell pattern assumes little-endian");
    StyledChar blankCharacter = style;
    blankCharacter.character = 0;
    const uint64_t pattern = std::bit_cast<uint64_t>(blankCharacter);
#ifdef __SSE2__
    if (count >= 16) {
        // Sixteen characters at a time: widen each byte to 32 bits and pair it with the style half.
        const __m128i zero = _mm_setzero_si128();
        const __m128i high = _mm_set1_epi32(int32_t(pattern >> 32));
        // Two unpacking steps turn bytes into 16-bit and then 32-bit characters; the last one
        // places the style half above each. A vector holds two cells, so sixteen characters take
        // eight stores.
        const auto store16 = [&](size_t i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(characters + i));
            const __m128i words[2] = {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
            auto *target = reinterpret_cast<__m128i *>(out + i);
            for (int w = 0; w < 2; ++w) {
                const __m128i lo = _mm_unpacklo_epi16(words[w], zero);
                const __m128i hi = _mm_unpackhi_epi16(words[w], zero);
                _mm_storeu_si128(target + 4 * w + 0, _mm_unpacklo_epi32(lo, high));
                _mm_storeu_si128(target + 4 * w + 1, _mm_unpackhi_epi32(lo, high));
                _mm_storeu_si128(target + 4 * w + 2, _mm_unpacklo_epi32(hi, high));
                _mm_storeu_si128(target + 4 * w + 3, _mm_unpackhi_epi32(hi, high));
            }
        };
        // The strict comparison leaves 1 to 16 cells for the final store. With 40 cells the loop
        // stores from 0 and 16, and the final store from 24 covers 24 to 39.
        for (size_t i = 0; i + 16 < count; i += 16)
            store16(i);
        // The last sixteen, overlapping cells already stored: they get the same values again,
        // which costs less than finishing one cell at a time.
        store16(count - 16);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        // The pattern's character half is zero, so the OR simply puts the character in; memcpy
        // then stores the 64 bits without accessing the cell through another type.
        const uint64_t cell = pattern | characters[i];
        std::memcpy(static_cast<void *>(out + i), &cell, sizeof cell);
    }
}

// The same for code points (each below 2^32, so a plain OR again).
void storeCells(StyledChar *out, const StyledChar &style, const uint32_t *characters, size_t count)
{
    StyledChar blankCharacter = style;
    blankCharacter.character = 0;
    const uint64_t pattern = std::bit_cast<uint64_t>(blankCharacter);
    size_t i = 0;
#ifdef __SSE2__
    const __m128i high = _mm_set1_epi32(int32_t(pattern >> 32));
    // Four code points fill two vectors of two cells each; the up to three left over are stored
    // singly below.
    for (; i + 4 <= count; i += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(characters + i));
        auto *target = reinterpret_cast<__m128i *>(out + i);
        _mm_storeu_si128(target, _mm_unpacklo_epi32(c, high));
        _mm_storeu_si128(target + 1, _mm_unpackhi_epi32(c, high));
    }
#endif
    for (; i < count; ++i) {
        const uint64_t cell = pattern | characters[i];
        std::memcpy(static_cast<void *>(out + i), &cell, sizeof cell);
    }
}
} // namespace detail

// Remembers the line and offset of a row so that writes to it can skip the mapping. Returns false,
// leaving the earlier cache as it was, for rows below the screen or without a stored line.
bool TextArea::cacheRow(int64_t row) const
{
    if (row >= int64_t(m_height) || m_lines.empty())
        return false;
    const LongTuple entry = rowEntry(row);
    if (entry.y < 0 || size_t(entry.y) >= m_lines.size())
        return false;
    m_cachedRow = row;
    m_cachedLine = const_cast<Line *>(&m_lines[size_t(entry.y)]);
    m_cachedOffset = size_t(entry.x);
    return true;
}

// Fills the cache without a lookup, so the row map just discarded need not be rebuilt. It is
// called right after recalculateLayout, so returning early leaves no row cached.
void TextArea::cacheNewestRow() const
{
    // The newest line ends on the bottom row; one no wider than the screen has no other row.
    if (m_lines.empty() || m_lines.back().size() > m_width)
        return;
    m_cachedRow = bottomRow();
    m_cachedLine = const_cast<Line *>(&m_lines.back());
    m_cachedOffset = 0;
}

template <typename Char>
void TextArea::writeCellsSlowly(LongTuple grid, const StyledChar &style, const Char *characters, size_t count)
{
    if (count == 0)
        return;
    // Runs that don't fit within one screen row, and runs on an empty store, go cell by cell so
    // that write judges each one. With width 80, four cells from column 78 store two and have two
    // refused.
    if (grid.x < 0 || uint64_t(grid.x) + count > m_width || grid.y >= int64_t(m_height) || m_lines.empty()) {
        StyledChar cell = style;
        for (size_t i = 0; i < count; ++i) {
            cell.character = characters[i];
            write({narrow(int64_t(grid.x) + int64_t(i)), grid.y}, cell);
        }
        return;
    }
    // What lineLocForGridLoc answers for a row on the screen with lines stored.
    const LongTuple entry = rowEntry(grid.y);
    const LongTuple loc{narrow(int64_t(grid.x) + entry.x), entry.y};
    if (loc.y < 0) {
        refuseInvalid(grid, "write");
        return;
    }
    Line &line = m_lines[size_t(loc.y) < m_lines.size() ? size_t(loc.y) : size_t(ensureLine(loc.y))];
    const size_t pos = size_t(loc.x);
    const size_t length = line.size();
    const size_t end = pos + count;
    // Has to happen before the cells are stored, while both halves of the pairs at the run's edges
    // can still be recognised.
    detail::breakWideCharacters(line, pos, end);
    if (end <= length) {
        detail::storeCells(line.data() + pos, style, characters, count);
        return;
    }
    const int64_t before = heightOf(length);
    if (end > line.capacity())
        reserveFor(line, end);
    if (pos > length)
        line.resize(pos, StyledChar::blank());
    // The cells added here need no value of their own, since storeCells overwrites everything from
    // pos to end.
    detail::growLine(line, end);
    detail::storeCells(line.data() + pos, style, characters, count);
    lineHeightChanged(before, heightOf(end));
}

// The inline writers in the header fall back on these.
template void TextArea::writeCellsSlowly(LongTuple, const StyledChar &, const unsigned char *, size_t);
template void TextArea::writeCellsSlowly(LongTuple, const StyledChar &, const uint32_t *, size_t);

// Each cell brings its own style, so there is no shared pattern to store; write checks and maps
// each position.
void TextArea::writeStyledCells(LongTuple grid, const StyledChar *cells, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        write({narrow(int64_t(grid.x) + int64_t(i)), grid.y}, cells[i]);
}

// Makes room within one grid row: cells pushed past the row's end are lost, and the later rows of
// a wrapped line stay as they are.
void TextArea::insertCellsInRow(LongTuple grid, const StyledChar &cell, uint64_t count)
{
    if (count == 0 || refuseInvalid(grid, "insert"))
        return;
    const LongTuple loc = lineLocForGridLoc(grid);
    Line &line = m_lines[size_t(ensureLine(loc.y))];
    const size_t pos = size_t(loc.x);
    // The offset in the line just past this grid row. On the second row of a line with width 10,
    // column 2 is offset 12 and the row ends at 20.
    const size_t rowEnd = pos - size_t(grid.x) + m_width;
    count = std::min<uint64_t>(count, rowEnd - pos);
    const int64_t before = heightOf(line.size());
    detail::breakWideCharacters(line, pos, pos);
    // The cell that ends up in the row's last column loses its second half when that is pushed off.
    const size_t lastKept = rowEnd - size_t(count) - 1;
    const bool cutInTwo = lastKept >= pos && lastKept + 1 < line.size()
        && line[lastKept + 1].character == StyledChar::kWideTail;
    if (line.size() <= rowEnd) {
        // The line ends on this row: it grows, up to the row's end.
        if (pos >= line.size())
            return; // nothing to move; blanks past the end are what is there already
        reserveFor(line, line.size() + count);
        line.insert(line.begin() + std::ptrdiff_t(pos), size_t(count), cell);
        if (line.size() > rowEnd)
            line.resize(rowEnd);
    } else {
        // The ranges overlap and move right, so the copy has to run from the back.
        std::move_backward(line.begin() + std::ptrdiff_t(pos), line.begin() + std::ptrdiff_t(rowEnd - count),
                           line.begin() + std::ptrdiff_t(rowEnd));
        std::fill(line.begin() + std::ptrdiff_t(pos), line.begin() + std::ptrdiff_t(pos + count), cell);
    }
    // The lone head now sits in the row's last column and becomes a space. A cut implies that the
    // line reached past lastKept, so it now extends at least to the row's end.
    if (cutInTwo)
        line[rowEnd - 1].character = ' ';
    lineHeightChanged(before, heightOf(line.size()));
}

// Pulls the rest of one grid row to the left. Without a fill, a line ending on this row just gets
// shorter; with one, the row is extended to its full width.
void TextArea::deleteCellsInRow(LongTuple grid, uint64_t count, std::optional<StyledChar> fill)
{
    const LongTuple loc = lineLocForGridLoc(grid);
    if (count == 0 || grid.x < 0 || uint64_t(grid.x) >= m_width || loc.y < 0 || loc.x < 0)
        return;
    if (uint64_t(loc.y) >= m_lines.size() && !fill)
        return;
    Line &line = m_lines[size_t(ensureLine(loc.y))];
    const size_t pos = size_t(loc.x);
    const size_t rowStart = pos - size_t(grid.x);
    const size_t rowEnd = rowStart + m_width;
    count = std::min<uint64_t>(count, rowEnd - pos);
    const int64_t before = heightOf(line.size());
    detail::breakWideCharacters(line, pos, pos + count);
    // Erasing here would pull the following rows' cells up into this one, so the row is shifted in
    // place and its end overwritten, with blanks when no fill is given.
    if (line.size() > rowEnd) {
        // The line goes on to the next row: this row's end is filled.
        std::move(line.begin() + std::ptrdiff_t(pos + count), line.begin() + std::ptrdiff_t(rowEnd),
                  line.begin() + std::ptrdiff_t(pos));
        std::fill(line.begin() + std::ptrdiff_t(rowEnd - count), line.begin() + std::ptrdiff_t(rowEnd),
                  fill.value_or(StyledChar::blank()));
        return;
    }
    if (pos < line.size())
        line.erase(line.begin() + std::ptrdiff_t(pos), line.begin() + std::ptrdiff_t(std::min(pos + count, line.size())));
    if (fill) {
        // The cells that come in at the row's end take the fill; those before them stay unwritten.
        if (line.size() < rowEnd - count)
            setLineLength(line, rowEnd - count, StyledChar());
        // With width 10, deleting 2 of 6 cells leaves 4; offsets 4 to 7 become unwritten cells,
        // and 8 and 9 take the fill.
        setLineLength(line, rowEnd, *fill);
    }
    const int64_t after = heightOf(line.size());
    lineHeightChanged(before, after);
    // The height drops when the line's last row is emptied: with width 10, an 11-cell line that
    // loses its last cell goes from two rows to one.
    if (after < before)
        keepRows(uint64_t(loc.y), before - after);
}

void TextArea::insert(LongTuple grid, const StyledChar &cell)
{
    if (refuseInvalid(grid, "insert"))
        return;
    insertCells(grid, cell, 1);
}

// Unlike insertCellsInRow, this pushes the rest of the line on into its following rows, so nothing
// is lost and the line may grow taller.
void TextArea::insertCells(LongTuple grid, const StyledChar &cell, uint64_t count)
{
    if (count == 0 || refuseInvalid(grid, "insert"))
        return;
    const LongTuple loc = lineLocForGridLoc(grid);
    Line &line = m_lines[size_t(ensureLine(loc.y))];
    const size_t pos = size_t(loc.x);
    const int64_t before = heightOf(line.size());
    reserveFor(line, std::max(line.size(), pos) + count);
    if (line.size() < pos)
        line.resize(pos, StyledChar::blank());
    line.insert(line.begin() + std::ptrdiff_t(pos), count, cell);
    lineHeightChanged(before, heightOf(line.size()));
}

// The rest of the line moves up across its rows, and any row this frees is taken by an empty line
// below. Positions without a stored cell are ignored.
void TextArea::deleteCells(LongTuple grid, uint64_t count)
{
    const LongTuple loc = lineLocForGridLoc(grid);
    if (count == 0 || loc.y < 0 || uint64_t(loc.y) >= m_lines.size() || loc.x < 0)
        return;
    Line &line = m_lines[size_t(loc.y)];
    const size_t pos = size_t(loc.x);
    if (pos >= line.size())
        return;
    const int64_t before = heightOf(line.size());
    const size_t end = size_t(std::min<uint64_t>(pos + count, line.size()));
    line.erase(line.begin() + std::ptrdiff_t(pos), line.begin() + std::ptrdiff_t(end));
    const int64_t after = heightOf(line.size());
    lineHeightChanged(before, after);
    if (after < before)
        keepRows(uint64_t(loc.y), before - after);
}

// ---- ranges ------------------------------------------------------------------------------------

bool TextArea::rangeEnds(LongTuple start, LongTuple end, LongTuple &s, LongTuple &e) const
{
    if (m_lines.empty())
        return false;
    // The end is exclusive, so the last cell inside is mapped and one added afterwards. With width
    // 80, end {0, 5} maps through {79, 4}, which keeps it on the line that holds the range's last
    // cell rather than on the next line.
    s = lineLocForGridLoc(start);
    e = lineLocForGridLoc(gridLocationByShifting(end, -1));
    e.x += 1;
    // A range that starts above the oldest line begins at the first stored cell instead.
    if (s.y < 0)
        s = {0, 0};
    return e.y >= s.y;
}

// Writes the cell over the whole range, creating lines and lengthening short ones as needed.
void TextArea::fill(LongTuple start, LongTuple end, const StyledChar &cell)
{
    LongTuple s, e;
    if (!rangeEnds(start, end, s, e))
        return;
    const int64_t wanted = e.y;
    e.y = narrow(ensureLine(e.y));
    s.y = narrow(std::max<int64_t>(0, int64_t(s.y) - (wanted - e.y)));
    bool changed = false;
    for (int64_t i = s.y; i <= e.y; ++i) {
        Line &line = m_lines[size_t(i)];
        const size_t from = i == s.y ? size_t(std::max(s.x, 0)) : 0;
        // Lines before the last are filled to the end of their last row: with width 10, 25 cells
        // become 30.
        const size_t to = i == e.y ? size_t(std::max(e.x, 0))
                                   : (line.empty() ? m_width : size_t(heightOf(line.size())) * m_width);
        if (to <= from)
            continue;
        const int64_t before = heightOf(line.size());
        if (line.size() < to)
            setLineLength(line, to, StyledChar());
        std::fill(line.begin() + std::ptrdiff_t(from), line.begin() + std::ptrdiff_t(to), cell);
        const int64_t after = heightOf(line.size());
        if (after != before) {
            // The loop works on line indices alone, so the row map can stay stale until all lines
            // are done.
            m_totalRows = uint64_t(int64_t(m_totalRows) + after - before);
            changed = true;
        }
    }
    if (changed)
        recalculateLayout();
}

// Empties the range while the text after it stays on its rows.
void TextArea::clear(LongTuple start, LongTuple end)
{
    LongTuple s, e;
    if (!rangeEnds(start, end, s, e))
        return;
    if (uint64_t(e.y) >= m_lines.size())
        e = lastLineEnd();
    int64_t last = e.y;
    for (int64_t i = s.y; i <= last && i < int64_t(m_lines.size()); ++i) {
        Line &line = m_lines[size_t(i)];
        if (line.empty())
            continue;
        const size_t length = line.size();
        const size_t from = i == s.y ? size_t(std::max(s.x, 0)) : 0;
        const size_t to = i == last ? size_t(std::max(e.x, 0)) : length;
        if (from >= length || to <= from)
            continue;
        // Text follows the range in this line, so blanks have to hold its place; otherwise the
        // line can simply be cut short.
        if (to < length) {
            std::fill(line.begin() + std::ptrdiff_t(from), line.begin() + std::ptrdiff_t(to), StyledChar::blank());
            continue;
        }
        const int64_t before = heightOf(length);
        line.resize(from);
        const int64_t after = heightOf(from);
        lineHeightChanged(before, after);
        if (after < before) {
            // Empty lines take the lost rows, so that nothing below moves.
            const int64_t dropped = int64_t(keepRows(uint64_t(i), before - after));
            const int64_t added = before - after;
            i = i - dropped + added;
            last = last - dropped + added;
        }
    }
}

// Takes the range out for good: unlike clear, it adds no lines in place of the lost rows, so the
// text below moves up.
void TextArea::remove(LongTuple start, LongTuple end)
{
    LongTuple s, e;
    if (!rangeEnds(start, end, s, e))
        return;
    if (uint64_t(e.y) >= m_lines.size())
        e = lastLineEnd();
    int64_t last = e.y;
    bool changed = false;
    int64_t i = s.y;
    while (i <= last && i < int64_t(m_lines.size())) {
        Line &line = m_lines[size_t(i)];
        const size_t length = line.size();
        const size_t to = i == last ? size_t(std::max(e.x, 0)) : length;
        const int64_t before = heightOf(length);
        // A range starting inside a line leaves the part before it, so this line is shortened and
        // never erased.
        if (i == s.y && s.x > 0) {
            const size_t from = size_t(s.x);
            if (from < length && from < to)
                line.erase(line.begin() + std::ptrdiff_t(from), line.begin() + std::ptrdiff_t(std::min(to, length)));
            changed |= heightOf(line.size()) != before;
            m_totalRows = uint64_t(int64_t(m_totalRows) + heightOf(line.size()) - before);
            ++i;
            continue;
        }
        if (line.empty()) {
            ++i;
            continue;
        }
        // The next line moves into index i, so i stays and the end index comes down by one.
        if (to >= length) {
            m_totalRows -= uint64_t(before);
            m_lines.erase(m_lines.begin() + std::ptrdiff_t(i));
            --last;
            changed = true;
            continue;
        }
        line.erase(line.begin(), line.begin() + std::ptrdiff_t(to));
        changed |= heightOf(line.size()) != before;
        m_totalRows = uint64_t(int64_t(m_totalRows) + heightOf(line.size()) - before);
        ++i;
    }
    if (changed)
        recalculateLayout();
}

// ---- lines -------------------------------------------------------------------------------------

void TextArea::appendEmptyLines(uint64_t n, std::optional<StyledChar> fill)
{
    // No more than a ring's worth of new lines could survive, so the surplus is only counted as
    // dropped: 1500 lines into a capacity of 1000 count 500 and push 1000.
    const uint64_t capacity = m_lines.capacity();
    if (n > capacity) {
        m_droppedLines += n - capacity;
        n = capacity;
    }
    for (uint64_t i = 0; i < n; ++i)
        pushLine(fill);
    recalculateLayout();
    // Must follow recalculateLayout, which forgets the cached row.
    cacheNewestRow();
}

// Adds empty lines until the stored text covers the screen's full height.
void TextArea::fillScreen()
{
    const int64_t missing = int64_t(m_height) - rowsUsed();
    for (int64_t i = 0; i < missing; ++i)
        pushLine(std::nullopt);
    if (missing > 0)
        recalculateLayout();
}

void TextArea::scrollScreen(uint64_t n, std::optional<StyledChar> fill)
{
    // A line break at the foot of a full screen, once per line of most output: with no rows to
    // fill, fillScreen does nothing and appendEmptyLines pushes one line, so push it here.
    if (n == 1 && rowsUsed() == int64_t(m_height)) {
        // An oldest line of several rows would change the row total, and a fill would need cells,
        // so both take the general way below.
        if (!fill && m_lines.full() && m_lines.front().size() <= m_width) {
            // The commonest of all: the oldest line, one row high, makes room for the new one,
            // empty and one row high, so the total of rows stays; the recycled line takes the
            // ring's last place and is the newest line, alone on the bottom row. This is what
            // pushLine, recalculateLayout and cacheNewestRow do in this case.
            Line &line = m_lines.front();
            ++m_droppedLines;
            line.clear();
            if (line.capacity() > kRecycledLineRowLimit * m_width)
                Line().swap(line);
            m_lines.rotate(m_lines.begin() + 1);
            recalculateLayout();
            m_cachedRow = int64_t(m_height) - 1;
            // Rotating a full ring moves its start and not the elements, so the reference still
            // names the recycled line.
            m_cachedLine = &line;
            m_cachedOffset = 0;
            return;
        }
        pushLine(fill);
        recalculateLayout();
        cacheNewestRow();
        return;
    }
    // A partly filled screen must be topped up first, or the new lines would land in its free rows
    // instead of scrolling: with 10 of 24 rows used, 14 empty lines come before the n asked for.
    fillScreen();
    appendEmptyLines(n, fill);
}

// Inserts n copies before the given index, dropping the oldest lines on overflow. The line passed
// in must not be a stored one, because it could be erased before it is copied.
void TextArea::insertLines(uint64_t index, uint64_t n, const Line &line)
{
    index = std::min<uint64_t>(index, m_lines.size());
    const uint64_t capacity = m_lines.capacity();
    if (m_lines.size() + n > capacity) {
        uint64_t overflow = m_lines.size() + n - capacity;
        // The oldest lines go first; when the new lines would be the oldest, they go themselves.
        const uint64_t fromFront = std::min(overflow, index);
        for (uint64_t i = 0; i < fromFront; ++i)
            m_totalRows -= uint64_t(heightOf(m_lines[size_t(i)].size()));
        m_lines.erase_begin(size_t(fromFront));
        index -= fromFront;
        overflow -= fromFront;
        const uint64_t skipped = std::min(overflow, n);
        n -= skipped;
        m_droppedLines += fromFront + skipped;
    }
    if (n == 0) {
        // Old lines may have been erased even though nothing is inserted, so the map is out of
        // date here too.
        recalculateLayout();
        return;
    }
    m_lines.insert(m_lines.begin() + std::ptrdiff_t(index), size_t(n), line);
    m_totalRows += n * uint64_t(heightOf(line.size()));
    recalculateLayout();
}

void TextArea::insertLine(uint64_t index, const Line &line)
{
    insertLines(index, 1, line);
}

// Erases the lines from 'from' up to but not including 'to'. They are not counted as dropped, and
// no empty lines take their place.
void TextArea::eraseLines(uint64_t from, uint64_t to)
{
    to = std::min<uint64_t>(to, m_lines.size());
    if (from >= to)
        return;
    for (uint64_t i = from; i < to; ++i)
        m_totalRows -= uint64_t(heightOf(m_lines[size_t(i)].size()));
    m_lines.erase(m_lines.begin() + std::ptrdiff_t(from), m_lines.begin() + std::ptrdiff_t(to));
    recalculateLayout();
}

// Makes the given row the start of a line of its own; a row that already starts one, or has no
// stored line, is left alone.
void TextArea::split(int64_t row)
{
    if (m_lines.empty() || row < 0 || row >= int64_t(m_height))
        return;
    const LongTuple r = rowEntry(row);
    if (r.x == 0 || r.y < 0 || uint64_t(r.y) >= m_lines.size())
        return;
    Line &line = m_lines[size_t(r.y)];
    const int64_t before = heightOf(line.size());
    Line tail;
    tail.reserve(std::max<size_t>(line.size() - size_t(r.x), m_width));
    tail.assign(line.begin() + r.x, line.end());
    line.resize(size_t(r.x));
    // Counts only the shortened head, as insertLines adds the tail's rows. With width 10, 25 cells
    // split at offset 10 go from three rows to one, and the 15-cell tail brings two.
    m_totalRows = uint64_t(int64_t(m_totalRows) + heightOf(line.size()) - before);
    insertLines(uint64_t(r.y) + 1, 1, tail);
}

// Makes the line on this row run on into the next row, the opposite of split. Nothing happens when
// both rows already belong to one line.
void TextArea::join(int64_t row)
{
    if (m_lines.empty())
        return;
    const LongTuple a = rowEntry(row);
    const LongTuple b = rowEntry(row + 1);
    if (a.y == b.y || a.y < 0 || uint64_t(a.y) >= m_lines.size())
        return;
    const size_t index = size_t(a.y);
    Line &line = m_lines[index];
    const int64_t before = heightOf(line.size());
    if (index + 1 < m_lines.size()) {
        Line &next = m_lines[index + 1];
        // One blank keeps the next row in being: an 80-cell line at width 80 joined to an empty
        // one would otherwise shrink two rows to one.
        if (next.empty())
            next.push_back(StyledChar::blank());
        const int64_t nextHeight = heightOf(next.size());
        reserveFor(line, line.size() + next.size());
        line.insert(line.end(), next.begin(), next.end());
        m_totalRows = uint64_t(int64_t(m_totalRows) + heightOf(line.size()) - before - nextHeight);
        m_lines.erase(m_lines.begin() + std::ptrdiff_t(index + 1));
    } else {
        // With no line below, the line itself is lengthened just into another row: at width 80,
        // one row becomes 81 cells.
        setLineLength(line, size_t(before) * m_width + 1, StyledChar::blank());
        m_totalRows += 1;
    }
    recalculateLayout();
}

// Moves the rows from top up to but not including bottom, upwards for negative n and downwards for
// positive n; rows pushed out are lost and filled or empty ones come in.
void TextArea::shift(int64_t top, int64_t bottom, int64_t n, std::optional<StyledChar> fill)
{
    if (bottom - top < 2 || n == 0)
        return;
    n = std::clamp<int64_t>(n, -(bottom - top), bottom - top);
    const int64_t count = n < 0 ? -n : n;
    split(top);
    split(bottom);
    // Together with the two splits above, this makes the region's edges and the edge of the part
    // to discard fall between lines, so that whole lines can be erased and inserted.
    split(n < 0 ? top + count : bottom - n);
    // The returned index can be ignored, because the positions below are looked up afresh from
    // their rows.
    ensureLine(rowEntry(bottom - 1).y);

    Line fillLine;
    if (fill)
        fillLine.assign(m_width, *fill);
    if (n < 0) {
        const int64_t first = rowEntry(top).y;
        const int64_t past = rowEntry(top + count).y;
        const int64_t boundary = rowEntry(bottom).y;
        eraseLines(uint64_t(first), uint64_t(past));
        insertLines(uint64_t(boundary - (past - first)), uint64_t(count), fillLine);
    } else {
        const int64_t first = rowEntry(top).y;
        const int64_t from = rowEntry(bottom - n).y;
        const int64_t past = rowEntry(bottom).y;
        // The erased lines lie after the insertion point, so 'first' needs no correction here.
        eraseLines(uint64_t(from), uint64_t(past));
        insertLines(uint64_t(first), uint64_t(count), fillLine);
    }
    recalculateLayout();
}

void TextArea::clearActiveRows()
{
    // The end is exclusive, so column m_width of the last row takes in that row's last cell.
    clear({0, 0}, {int32_t(m_width), int32_t(m_height) - 1});
}

void TextArea::clearAllLines()
{
    removeAllLines();
}

void TextArea::removeAllLines()
{
    m_lines.clear();
    m_droppedLines = 0;
    m_totalRows = 0;
    recalculateLayout();
}

// Lines are stored unwrapped, so a new width moves no cells; only the heights and the row map
// change.
void TextArea::setSize(uint64_t columns, uint64_t rows, int64_t cursorRow)
{
    rows = std::max<uint64_t>(rows, 1);
    if (rows < m_height) {
        const uint64_t lost = m_height - rows;
        uint64_t trailing = 0;
        // Empty lines at the end are given up first when the screen gets lower, so that less text
        // is pushed into the scrollback.
        while (trailing < m_lines.size() && m_lines[m_lines.size() - 1 - trailing].empty())
            ++trailing;
        uint64_t drop = std::min(lost, trailing);
        // Lines at or above the cursor's row are kept. With 24 rows and the cursor on row 20, at
        // most 3 lines go, even if the screen loses 4 rows. A cursor row of 0 or less sets no such
        // limit.
        if (cursorRow > 0)
            drop = std::min<uint64_t>(drop, uint64_t(std::max<int64_t>(0, int64_t(m_height) - 1 - cursorRow)));
        m_lines.erase_end(size_t(drop));
        // Each of these lines was empty and so took one row.
        m_totalRows -= drop;
    }
    m_width = std::max<uint64_t>(columns, 1);
    m_height = rows;
    m_totalRows = 0;
    // A different width can change any line's height, so the total is counted anew over the whole
    // ring.
    for (const Line &line : m_lines)
        m_totalRows += uint64_t(heightOf(line.size()));
    recalculateLayout();
}

} // namespace term
