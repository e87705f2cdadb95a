// The logical-line store: heights, the mapping between grid and line locations, ranges, shifting
// and re-wrapping on resize.

#include "Diagnostics.h"
#include "TextArea.h"

#include <gtest/gtest.h>

using term::LongTuple;
using term::StyledChar;
using term::TextArea;

namespace {

TextArea::Line lineOf(std::string_view text)
{
    // Each byte becomes one cell that starts from StyledChar::blank(), so two lines built from the
    // same text match in style as well as in characters.
    TextArea::Line line;
    for (char c : text) {
        StyledChar cell = StyledChar::blank();
        // Going through uint8_t keeps a byte above 127 from being sign-extended into a huge
        // character value where char is signed.
        cell.character = uint8_t(c);
        line.push_back(cell);
    }
    return line;
}

// Shows a stored line cell by cell, with character 0 as a space. Trailing blanks stay, unlike in
// rowText, so a comparison also checks the length of the line.
std::string textOf(const TextArea::Line &line)
{
    std::string text;
    for (const StyledChar &c : line)
        text.push_back(c.character ? char(c.character) : ' ');
    return text;
}

// Reads a grid row through TextArea::read, whatever logical line it belongs to. Trailing blanks
// are trimmed, so a row of spaces and an empty row look the same here. Negative rows, above the
// screen, are used too.
std::string rowText(const TextArea &area, int row)
{
    std::string text;
    for (int c = 0; c < int(area.width()); ++c) {
        const uint32_t ch = area.read({c, row}).character;
        text.push_back(ch ? char(ch) : ' ');
    }
    // For an all-blank row find_last_not_of returns npos, and npos + 1 wraps to 0, which gives an
    // empty string.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Position i holds the letter i % 26, so text that moved by anything but a multiple of 26 cells
// shows up as a mismatch.
std::string pattern(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('a' + i % 26));
    return s;
}

} // namespace

TEST(TextAreaTest, LineHeightsFollowTheWidth)
{
    TextArea area(80, 1, 1000);
    // A line's height is its length divided by the width, rounded up: 81 cells take two rows at
    // width 80 and one at width 100.
    area.insertLine(0, lineOf(std::string(81, 'x')));
    EXPECT_EQ(area.totalRows(), 2u);
    area.setSize(100, 1, 0);
    EXPECT_EQ(area.totalRows(), 1u);
    area.insertLine(1, TextArea::Line());
    EXPECT_EQ(area.totalRows(), 2u) << "an empty line takes one row";
}

TEST(TextAreaTest, ShortStackFillsTheScreenFromTheTop)
{
    TextArea area(80, 25, 1000);
    for (const char *t : {"a", "b", "c"})
        area.insertLine(area.totalLines(), lineOf(t));
    EXPECT_EQ(area.gridLocForLineLoc({0, 2}), (LongTuple{0, 2}));
    EXPECT_EQ(area.lineLocForGridLoc({4, 10}), (LongTuple{4, 10})) << "rows below map to virtual lines";
    EXPECT_EQ(area.activeLines(), 3u);

    StyledChar z = StyledChar::blank();
    z.character = 'Z';
    area.write({0, 10}, z);
    EXPECT_EQ(area.totalLines(), 11u);
    EXPECT_EQ(rowText(area, 10), "Z");
    EXPECT_EQ(rowText(area, 2), "c");
}

TEST(TextAreaTest, FullStoreDropsTheOldestLine)
{
    TextArea area(80, 25, 10);
    EXPECT_EQ(area.lineCapacity(), TextArea::kMinimumLineCapacity);
    // 999 empty lines and "last" exactly fill the 1000-line store, so the insertion at index 0 is
    // the first to cost a line. "last" is still at index 999 after it, and the append below moves
    // it to 998.
    area.appendEmptyLines(999);
    area.insertLine(area.totalLines(), lineOf("last"));
    area.insertLine(0, lineOf("first"));
    EXPECT_EQ(area.totalLines(), 1000u);
    EXPECT_EQ(area.droppedLines(), 1u) << "the new oldest line itself made no room";

    area.appendEmptyLines(1);
    EXPECT_EQ(area.totalLines(), 1000u);
    EXPECT_EQ(area.droppedLines(), 2u);
    EXPECT_EQ(textOf(area.lineForIndex(998)), "last");
    EXPECT_TRUE(area.lineForIndex(999).empty()) << "a recycled line starts empty";
}

TEST(TextAreaTest, MappingAroundWrappedLines)
{
    TextArea area(80, 25, 1000);
    area.insertLine(0, lineOf(std::string(80, 'x')));
    // Column 80 is an exclusive end, so it is valid for a location although no cell can be read
    // there. It must not turn into column 0 of row 1.
    EXPECT_EQ(area.gridLocForLineLoc({80, 0}), (LongTuple{80, 0})) << "just past a full row stays on it";
    area.insertLine(1, lineOf(pattern(170)));
    // The second line starts on row 1 and takes three rows.
    EXPECT_EQ(area.lineLocForGridLoc({5, 3}), (LongTuple{165, 1}));
    // The 170 cells are laid out as 80, 80 and 10 on rows 1 to 3, so column 5 of row 3 is cell 2 *
    // 80 + 5 = 165.
    EXPECT_EQ(area.gridLocForLineLoc({165, 1}), (LongTuple{5, 3}));
    // Comparing addresses shows that a row in the middle of a wrapped line leads to the stored
    // line itself and not to a copy.
    EXPECT_EQ(area.lineForRow(2), &area.lineForIndex(1));
    EXPECT_EQ(area.gridLocationByShifting({79, 0}, 1), (LongTuple{0, 1}));
    EXPECT_EQ(area.gridLocationByShifting({0, 0}, -1), (LongTuple{79, -1}));
}

TEST(TextAreaTest, ClearingTheEndOfAWrappedLineKeepsTheRowsBelow)
{
    TextArea area(80, 25, 1000);
    area.insertLine(0, lineOf(std::string(200, 'x')));
    area.insertLine(1, lineOf("below"));
    ASSERT_EQ(rowText(area, 3), "below");
    area.clear({10, 0}, {80, 2});
    EXPECT_EQ(textOf(area.lineForIndex(0)), std::string(10, 'x'));
    // The cut line shrinks from three rows to one, so two empty lines have to stand in for the
    // lost rows: 1 + 2 + 1 = 4.
    EXPECT_EQ(area.totalLines(), 4u);
    EXPECT_EQ(rowText(area, 3), "below");
}

TEST(TextAreaTest, RemovingAWholeLineTakesItOut)
{
    TextArea area(80, 25, 1000);
    area.insertLine(0, lineOf("abc"));
    area.insertLine(1, lineOf("def"));
    area.remove({0, 0}, {3, 0});
    ASSERT_EQ(area.totalLines(), 1u);
    EXPECT_EQ(textOf(area.lineForIndex(0)), "def");
}

TEST(TextAreaTest, ShiftMovesTheRegionOnly)
{
    TextArea area(10, 5, 1000);
    for (const char *t : {"1", "2", "3", "4", "5"})
        area.insertLine(area.totalLines(), lineOf(t));
    // The bottom row is exclusive: 2 to 3 is row 2 alone.
    area.shift(2, 3, -1);
    EXPECT_EQ(rowText(area, 2), "3") << "a one-row region never scrolls";

    // Rows 1 to 3 move up by one: "2" is lost, row 3 becomes blank and "5" on row 4 stays put.
    area.shift(1, 4, -1);
    EXPECT_EQ((std::vector<std::string>{rowText(area, 0), rowText(area, 1), rowText(area, 2), rowText(area, 3),
                                        rowText(area, 4)}),
              (std::vector<std::string>{"1", "3", "4", "", "5"}));
    StyledChar fill = StyledChar::blank();
    fill.character = '.';
    // A positive amount moves rows down. The blank row and "5" fall off the bottom, and the two
    // freed rows are filled across all ten columns.
    area.shift(0, 5, 2, fill);
    EXPECT_EQ((std::vector<std::string>{rowText(area, 0), rowText(area, 1), rowText(area, 2), rowText(area, 3),
                                        rowText(area, 4)}),
              (std::vector<std::string>{"..........", "..........", "1", "3", "4"}));
}

TEST(TextAreaTest, ShiftBreaksLinesThatCrossTheRegion)
{
    TextArea area(10, 5, 1000);
    area.insertLine(0, lineOf(pattern(25))); // rows 0 to 2
    area.insertLine(1, lineOf("x"));
    // The region starts at the second row of the wrapped line. Its cells k to t are pushed out and
    // u to y move up to row 1, while a to j on row 0 must survive.
    area.shift(1, 4, -1);
    EXPECT_EQ(rowText(area, 0), "abcdefghij");
    EXPECT_EQ(rowText(area, 1), "uvwxy");
    EXPECT_EQ(rowText(area, 2), "x");
    EXPECT_EQ(rowText(area, 3), "");
}

TEST(TextAreaTest, SplitAndJoin)
{
    TextArea area(80, 25, 1000);
    area.insertLine(0, lineOf(pattern(100)));
    // The argument is a grid row: the line breaks where row 1 begins, leaving 80 cells before it
    // and 20 after.
    area.split(1);
    ASSERT_EQ(area.totalLines(), 2u);
    EXPECT_EQ(area.lineForIndex(0).size(), 80u);
    EXPECT_EQ(area.lineForIndex(1).size(), 20u);
    area.join(0);
    ASSERT_EQ(area.totalLines(), 1u);
    EXPECT_EQ(textOf(area.lineForIndex(0)), pattern(100));
    // With nothing below to join, the line is extended instead: 161 = 2 * 80 + 1, the shortest
    // length that reaches a third row.
    area.join(1);
    EXPECT_EQ(area.lineForIndex(0).size(), 161u) << "the newest line reaches one more row";
}

TEST(TextAreaTest, ShrinkingDropsTrailingEmptyLinesFirst)
{
    TextArea area(80, 25, 1000);
    for (int i = 0; i < 4; ++i)
        area.insertLine(area.totalLines(), lineOf("content"));
    area.appendEmptyLines(10);
    // The screen loses five rows and five of the ten empty lines go, so 14 lines become 9 and the
    // content stays on rows 0 to 3.
    area.setSize(80, 20, 3);
    EXPECT_EQ(area.totalLines(), 9u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(rowText(area, i), "content");
}

TEST(TextAreaTest, ReflowKeepsTheText)
{
    // At width 1 the two lines need 200 + 4 rows, so a height of 300 keeps all the text on the
    // screen at each width.
    TextArea area(80, 300, 1000);
    const std::string text = pattern(200);
    area.insertLine(0, lineOf(text));
    area.insertLine(1, lineOf("next"));
    for (int width : {50, 13, 1, 80, 200}) {
        SCOPED_TRACE(width);
        area.setSize(uint64_t(width), 300, 0);
        std::string joined;
        // Rounds up: width 13 gives 212 / 13 = 16 rows, the last holding 200 - 195 = 5 characters.
        const int rows = (200 + width - 1) / width;
        for (int r = 0; r < rows; ++r) {
            std::string row = rowText(area, r);
            // rowText trims the short last row, so it is padded back to full width. That can make
            // the joined text longer than 200, hence the substr below.
            row.resize(size_t(width), ' ');
            joined += row;
        }
        EXPECT_EQ(joined.substr(0, 200), text);
        EXPECT_EQ(rowText(area, rows), std::string("next").substr(0, size_t(width)));
    }
}

TEST(TextAreaTest, InvalidWritesAreRefused)
{
    std::vector<std::string> lines;
    // The sink refers to the local vector, so the previous one must be put back before the test
    // returns. Each view is copied into a string, as it need not outlive the call.
    auto previous = term::setDiagnosticSink([&](std::string_view l) { lines.emplace_back(l); });
    TextArea area(80, 25, 1000);
    area.insertLine(0, lineOf("keep"));
    StyledChar x = StyledChar::blank();
    x.character = 'x';
    // The three locations sit just outside the grid: one column before it, one past the last
    // column and one past the last row.
    area.write({-1, 0}, x);
    area.write({80, 0}, x);
    area.insert({0, 25}, x);
    term::setDiagnosticSink(std::move(previous));
    EXPECT_EQ(lines, (std::vector<std::string>{"Invalid TextArea::write location -1, 0",
                                               "Invalid TextArea::write location 80, 0",
                                               "Invalid TextArea::insert location 0, 25"}));
    EXPECT_EQ(area.totalLines(), 1u);
    EXPECT_EQ(textOf(area.lineForIndex(0)), "keep");
}

TEST(TextAreaTest, ScrollingTheScreenMatchesFillingAndAppending)
{
    // scrollScreen takes shortcuts for one line onto a full screen and a full store (recycling
    // the oldest line, remembering the new bottom row); it must leave what the general way
    // does: every line, every row's mapping, and writes that follow it.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        uint32_t state = seed;
        const auto next = [&](uint32_t n) {
            // A small generator of its own makes a failing seed repeat the same steps. The sum
            // wraps at 32 bits, and the shift drops the low bits, whose periods are short.
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % n;
        };
        TextArea quick(10, 4, 1000);
        TextArea general(10, 4, 1000);
        StyledChar colour = StyledChar::blank();
        colour.background = 3;
        // At least one line is scrolled in per step, so the 1000-line store fills up and the later
        // steps run with old lines being dropped.
        for (int step = 0; step < 2600; ++step) {
            const uint32_t lines = next(9) == 0 ? 1 + next(3) : 1;
            const std::optional<StyledChar> fill = next(7) == 0 ? std::optional(colour) : std::nullopt;
            quick.scrollScreen(lines, fill);
            general.fillScreen();
            general.appendEmptyLines(lines, fill);
            // A run on the bottom row, sometimes over a row higher up.
            const std::string text = pattern(next(4) == 0 ? 10 + next(15) : next(10));
            const int row = next(5) == 0 ? int(next(4)) : 3;
            // A short run starts where it still fits: nine characters can begin at column 0 or 1.
            // Longer text starts at 0 and is written in pieces of ten, each over the one before on
            // the same row.
            const size_t column = text.size() < 10 ? next(uint32_t(10 - text.size()) + 1) : 0;
            for (size_t at = 0; at < text.size(); at += 10) {
                const std::string piece = text.substr(at, 10);
                const auto *bytes = reinterpret_cast<const unsigned char *>(piece.data());
                quick.writeRun({int32_t(column), row}, StyledChar::blank(), bytes, piece.size());
                general.writeRun({int32_t(column), row}, StyledChar::blank(), bytes, piece.size());
            }
            if (next(6) == 0) {
                // Lines taller than a row, as wrapping text makes them.
                quick.join(2);
                general.join(2);
            }
            ASSERT_EQ(quick.totalLines(), general.totalLines());
            ASSERT_EQ(quick.totalRows(), general.totalRows());
            ASSERT_EQ(quick.droppedLines(), general.droppedLines());
            // Starts at -3 to cover three rows above the screen as well as the four on it.
            for (int r = -3; r < 4; ++r)
                ASSERT_EQ(rowText(quick, r), rowText(general, r)) << "row " << r << ", step " << step;
        }
        // The row checks compare characters only, near the screen. This one compares the cells of
        // every stored line, once per seed.
        for (uint64_t i = 0; i < general.totalLines(); ++i)
            ASSERT_TRUE(quick.lineForIndex(i) == general.lineForIndex(i)) << "line " << i;
    }
}
