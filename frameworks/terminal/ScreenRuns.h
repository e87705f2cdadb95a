#pragma once
// What the terminal view paints and copies, read straight from the screen model: one grid row at
// a time as a cell per column plus runs of equal attributes, and plain text between two line
// locations. Nothing here keeps a copy of the screen.
//
// Cells a program never wrote but that lie before the end of their line (or before the cursor)
// read as spaces, so text after a gap keeps its column; the cursor's cell always exists, even past
// the end of its line; characters outside the Basic Multilingual Plane are kept whole.

#include "Context.h"
#include "TextArea.h"

#include <cstdint>
#include <string>
#include <vector>

namespace term {

// Where a run's colour comes from: a palette index, or one of the user's two colours (which the
// user can change afterwards, recolouring only such runs).
enum class ColorRole : uint8_t { Palette, UserForeground, UserBackground };

struct CellColor {
    ColorRole role = ColorRole::Palette;
    uint8_t index = 0;
    friend bool operator==(const CellColor &, const CellColor &) = default;
};

// How a cell looks.
struct CellStyle {
    CellColor foreground;
    CellColor background;
    bool bold = false;
    bool underline = false;
    bool blink = false;
    bool faint = false;
    friend bool operator==(const CellStyle &, const CellStyle &) = default;
};

// Consecutive cells of one row that look alike.
struct CellRun : CellStyle {
    int32_t column = 0;
    int32_t length = 0;
    friend bool operator==(const CellRun &, const CellRun &) = default;
};

// One painted grid row. characters holds a code point per column up to the row's last cell (or the
// cursor); 0 marks the second column of a two-column character, which paints nothing of its own;
// a combined character (Composition.h) stands for its base and marks, painted together in its column.
struct RowRuns {
    std::u32string characters;
    std::vector<CellRun> runs;
    // The cursor's column on this row, or -1.
    int32_t cursorColumn = -1;
};

// The colours a cell shows: inverse swaps them; the default foreground (15, or 7, unless the
// program chose the index itself) is the user's foreground; the default background (0) is the
// user's background.
CellColor effectiveForeground(const StyledChar &cell);
CellColor effectiveBackground(const StyledChar &cell);

// Builds a grid row (negative rows are the scrollback) of the context's current screen. With
// showCursor, the cursor's cell is part of the row it is on.
void buildRowRuns(const Context &context, int64_t row, bool showCursor, RowRuns &out);

// An absolute line location: lines are counted from the first line the screen ever stored, so
// that a location stays on its line while older lines are dropped.
struct AbsoluteLoc {
    uint64_t line = 0;
    int64_t position = 0;
    friend auto operator<=>(const AbsoluteLoc &, const AbsoluteLoc &) = default;
};

AbsoluteLoc absoluteLocForGridLoc(const TextArea &area, LongTuple grid);
// The grid location of an absolute location; one dropped by now clamps to the oldest stored cell.
LongTuple gridLocForAbsoluteLoc(const TextArea &area, AbsoluteLoc loc);

// The text from one absolute location up to (not including) another, in UTF-8. Gaps before a
// line's end or the cursor read as spaces, lines are separated by a line feed, and what the
// selection covers past a line's end adds nothing. An end not after the start gives nothing.
std::string textBetween(const Context &context, AbsoluteLoc from, AbsoluteLoc to);

// The extent of the word around an absolute location: letters, digits and the characters of a
// path or address ("-_.~/:@%+=?&#"); a single cell when the location holds none of them.
void wordAround(const Context &context, AbsoluteLoc at, AbsoluteLoc &start, AbsoluteLoc &end);

// A cell's character in UTF-8: a combined character as its base and marks.
void appendUtf8(std::string &out, char32_t c);

} // namespace term
