/*
 * Reads the screen model for painting and copying, and keeps nothing between calls. A grid row
 * becomes a code point per column plus runs of equal looks, with colours resolved through the
 * effective colour functions first, so inverse cells need no handling later. Selections use
 * absolute locations instead: the number of dropped lines is added when one is made and subtracted
 * again before a stored line is touched. Copying and word search walk whole stored lines, not grid
 * rows, so a line wrapped over several rows stays in one piece.
 */
#include "ScreenRuns.h"
#include "Composition.h"

#include <algorithm>

namespace term {

namespace {

CellStyle styleOf(const StyledChar &cell)
{
    return {effectiveForeground(cell), effectiveBackground(cell), bool(cell.bold), bool(cell.underline),
            bool(cell.blink), bool(cell.faint)};
}

// The colour an index stands for, in front of or behind the text alike.
CellColor colorFor(uint8_t index, bool explicitIndex)
{
    // The default test applies to either side of a cell. An inverse cell with foreground 15 and
    // background 0, neither explicit, therefore gets the user's foreground behind the text and the
    // user's background as its text colour.
    if (!explicitIndex) {
        if (index == 7 || index == 15)
            return {ColorRole::UserForeground, index};
        if (index == 0)
            return {ColorRole::UserBackground, index};
    }
    return {ColorRole::Palette, index};
}

bool isWordCharacter(char32_t c)
{
    // Combined characters have values above the Unicode range and would all pass the non-ASCII
    // test below, so the base character decides instead.
    if (isCombinedCharacter(c))
        c = baseCharacter(c);
    if (c >= 0x80)
        return c != 0xA0 && c != StyledChar::kWideTail;
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
        return true;
    static constexpr std::string_view kPathCharacters = "-_.~/:@%+=?&#";
    // The cast loses nothing, since c is below 0x80 here. A cell holding 0 is not found in the
    // list, so a gap ends a word.
    return kPathCharacters.find(char(c)) != std::string_view::npos;
}

// Where the cursor is as a line location, when it is on the given screen.
LongTuple cursorLineLoc(const Context &context)
{
    return context.textArea().lineLocForGridLoc(context.cursorLoc());
}

} // namespace

void appendUtf8(std::string &out, char32_t c)
{
    // The base and the marks each go through this function again as ordinary code points.
    if (isCombinedCharacter(c)) {
        std::u32string codePoints;
        appendCodePoints(codePoints, c);
        for (const char32_t p : codePoints)
            appendUtf8(out, p);
        return;
    }
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+20AC, for example, gives 2, 2 and 0x2C as its bit groups, hence the bytes E2 82 AC. A
        // value from 0x110000 up that is not a combined character adds nothing.
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

CellColor effectiveForeground(const StyledChar &cell)
{
    // The explicit flag travels with its index when the two sides swap; otherwise a colour the
    // program chose itself could turn into one of the user's.
    return cell.inverse ? colorFor(cell.background, cell.explicitBackground)
                        : colorFor(cell.foreground, cell.explicitForeground);
}

CellColor effectiveBackground(const StyledChar &cell)
{
    return cell.inverse ? colorFor(cell.foreground, cell.explicitForeground)
                        : colorFor(cell.background, cell.explicitBackground);
}

void buildRowRuns(const Context &context, int64_t row, bool showCursor, RowRuns &out)
{
    // All three fields are reset, so a caller can pass the same object for row after row.
    out.characters.clear();
    out.runs.clear();
    out.cursorColumn = -1;
    const TextArea &area = context.textArea();
    const int64_t width = int64_t(area.width());
    const LongTuple cursor = context.cursorLoc();
    if (showCursor && cursor.y == row)
        out.cursorColumn = int32_t(std::clamp<int64_t>(cursor.x, 0, width - 1));

    int64_t cells = 0;
    const TextArea::Line *line = nullptr;
    int64_t offset = 0;
    if (area.totalLines() > 0) {
        const LongTuple start = area.lineLocForGridLoc({0, int32_t(row)});
        // The location is checked before use because a row outside the stored lines has no line to
        // read; such a row gets no cells.
        if (start.y >= 0 && uint64_t(start.y) < area.totalLines()) {
            line = &area.lineForIndex(uint64_t(start.y));
            offset = start.x;
            // A line can span several rows, and start.x is where this one begins. With 200 cells
            // and a width of 80, the third row starts at offset 160 and has 40 cells.
            cells = std::clamp<int64_t>(int64_t(line->size()) - offset, 0, width);
        }
    }
    // With 5 cells and the cursor in column 9 the row is 10 long, and columns 5 to 9 are read from
    // the blank cell. Without a cursor the second value is 0.
    const int64_t length = std::max<int64_t>(cells, out.cursorColumn + 1);
    out.characters.resize(size_t(length));

    static const StyledChar kBlank = StyledChar::blank();
    CellStyle open;
    bool hasOpen = false;
    for (int64_t column = 0; column < length; ++column) {
        const StyledChar &cell = column < cells ? (*line)[size_t(offset + column)] : kBlank;
        char32_t c = cell.character;
        // This test must come before the range check, which would turn the tail into a space and
        // paint over the wide character.
        if (c == StyledChar::kWideTail)
            c = 0;
        else if (c < 0x20 || c == 0x7F || (c > 0x10FFFF && !isCombinedCharacter(c)))
            c = ' ';
        out.characters[size_t(column)] = c;
        const CellStyle style = styleOf(cell);
        // Styles are compared after colours are resolved, so cells stored differently but looking
        // alike share a run. A new run starts with length 0 and is counted up below, its first
        // cell included.
        if (!hasOpen || !(style == open)) {
            CellRun run;
            static_cast<CellStyle &>(run) = style;
            run.column = int32_t(column);
            out.runs.push_back(run);
            open = style;
            hasOpen = true;
        }
        ++out.runs.back().length;
    }
}

AbsoluteLoc absoluteLocForGridLoc(const TextArea &area, LongTuple grid)
{
    const LongTuple loc = area.lineLocForGridLoc(grid);
    const int64_t line = std::max<int64_t>(int64_t(area.droppedLines()) + loc.y, 0);
    return {uint64_t(line), loc.x};
}

LongTuple gridLocForAbsoluteLoc(const TextArea &area, AbsoluteLoc loc)
{
    if (loc.line < area.droppedLines())
        return area.gridLocForLineLoc({0, 0});
    const int64_t index = int64_t(loc.line - area.droppedLines());
    return area.gridLocForLineLoc({int32_t(loc.position), int32_t(index)});
}

std::string textBetween(const Context &context, AbsoluteLoc from, AbsoluteLoc to)
{
    std::string text;
    const TextArea &area = context.textArea();
    const uint64_t dropped = area.droppedLines();
    // An empty screen must leave here, as the index of the last line below is computed as the
    // total minus one.
    if (!(from < to) || area.totalLines() == 0)
        return text;
    if (from.line < dropped)
        from = {dropped, 0};
    const uint64_t last = dropped + area.totalLines() - 1;
    if (to.line > last)
        to = {last, INT64_MAX};
    if (!(from < to))
        return text;
    const LongTuple cursor = cursorLineLoc(context);
    for (uint64_t l = from.line; l <= to.line; ++l) {
        const uint64_t index = l - dropped;
        const TextArea::Line &line = area.lineForIndex(index);
        int64_t end = int64_t(line.size());
        // On the cursor's line, the columns between the last cell and the cursor count as text:
        // with 3 cells and the cursor at 6, positions 3 to 5 are copied as spaces.
        if (cursor.y >= 0 && uint64_t(cursor.y) == index)
            end = std::max<int64_t>(end, cursor.x);
        const int64_t first = l == from.line ? std::max<int64_t>(from.position, 0) : 0;
        const int64_t stop = l == to.line ? std::min<int64_t>(to.position, end) : end;
        for (int64_t p = first; p < stop; ++p) {
            const char32_t c = p < int64_t(line.size()) ? line[size_t(p)].character : U' ';
            if (c == StyledChar::kWideTail)
                continue;
            appendUtf8(text, c < 0x20 || c == 0x7F ? U' ' : c);
        }
        if (l != to.line)
            text += '\n';
    }
    return text;
}

void wordAround(const Context &context, AbsoluteLoc at, AbsoluteLoc &start, AbsoluteLoc &end)
{
    // The single cell is set first, so the early returns below leave a valid result.
    start = at;
    end = {at.line, at.position + 1};
    const TextArea &area = context.textArea();
    if (at.line < area.droppedLines() || at.line - area.droppedLines() >= area.totalLines())
        return;
    const TextArea::Line &line = area.lineForIndex(at.line - area.droppedLines());
    const int64_t size = int64_t(line.size());
    if (at.position < 0 || at.position >= size || !isWordCharacter(line[size_t(at.position)].character))
        return;
    // The range is half open. In "ls /usr/bin", position 6 grows to start 3 and end 11, which
    // covers "/usr/bin".
    int64_t s = at.position, e = at.position + 1;
    while (s > 0 && isWordCharacter(line[size_t(s - 1)].character))
        --s;
    while (e < size && isWordCharacter(line[size_t(e)].character))
        ++e;
    start.position = s;
    end.position = e;
}

} // namespace term
