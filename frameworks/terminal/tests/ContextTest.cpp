// Screen behaviour that needs more than one look at the result: wrapping, insert mode, colours,
// the alternate screen, the scrollback and resizing.

#include "ScreenHarness.h"

#include <gtest/gtest.h>

using term::LongTuple;

namespace {
// Column c holds the digit c % 10, so a row that was shifted, cut or rewrapped shows which columns
// moved: digits(12) is "012345678901".
std::string digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('0' + i % 10));
    return s;
}
} // namespace

TEST(ContextTest, WrappingContinuesTheLogicalLine)
{
    Screen s(80, 25);
    // Exactly 80 characters fill the row, and the cursor stays on column 79 with the wrap pending.
    // Only the next printed character moves to row 1, so a full row alone never leaves an empty
    // one behind it.
    s.feed(std::string(80, 'a'));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{79, 0}));
    EXPECT_TRUE(s.context.pendingWrap());
    s.feed("b");
    EXPECT_EQ(s.row(1), "b");
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{1, 1}));
    // Both screen rows map to one stored line. That is what lets a later resize join them again,
    // and why the total is 1 although two rows show text.
    EXPECT_EQ(s.context.textArea().lineForRow(0), s.context.textArea().lineForRow(1));
    EXPECT_EQ(s.context.textArea().totalLines(), 1u);
}

TEST(ContextTest, WrappingOnTheBottomRowScrolls)
{
    Screen s(10, 3);
    // The ten x fill the bottom row and the y has to wrap, which scrolls the screen by one row.
    // The stored lines are then "1", "2" and the x run with yz, so three lines cover four rows of
    // text.
    s.feed("1\r\n2\r\n" + std::string(10, 'x') + "yz");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"2", std::string(10, 'x'), "yz"}));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{2, 2}));
    EXPECT_EQ(s.context.textArea().totalLines(), 3u) << "1 went into the scrollback, xyz is one line";
}

TEST(ContextTest, WithoutAutowrapTheLastColumnIsOverwritten)
{
    Screen s(80, 25);
    std::string input = "\x1b[?7l";
    // 79 times a leaves the cursor on column 79. There b is written first and c replaces it,
    // because without autowrap the cursor can't leave the last column and no wrap is left pending.
    input.append(79, 'a').append("bc");
    s.feed(input);
    EXPECT_EQ(s.row(0), std::string(79, 'a') + "c");
    EXPECT_EQ(s.row(1), "");
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{79, 0}));
}

TEST(ContextTest, InsertModeDropsWhatPassesTheRowsEnd)
{
    Screen s(80, 25);
    s.feed(digits(80) + "\x1b[1;5H\x1b[4hX");
    // The four kept digits, the X and 75 shifted digits make 80 again. The digit that stood in
    // column 79 is lost and must not turn up on row 1.
    EXPECT_EQ(s.row(0), "0123X" + digits(80).substr(4, 75));
    EXPECT_EQ(s.row(1), "");
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{5, 0}));
}

TEST(ContextTest, InsertModeOnTheBottomRowScrollsNothing)
{
    Screen s(10, 3);
    // The cursor move after the ten digits also ends their pending wrap, so X goes in at column 2
    // of the full bottom row. If the pushed-out 9 went on to a next row, the screen would scroll
    // and "1" would be gone.
    s.feed("1\r\n2\r\n" + digits(10) + "\x1b[3;3H\x1b[4hX");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"1", "2", "01X2345678"}));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{3, 2}));
}

TEST(ContextTest, GraphicRendition)
{
    // Colours set by the program are marked explicit, so that colour 0, 7 and 15 stay apart from
    // the defaults; direct colours take the nearest palette index.
    struct Case {
        // Foreground 15 and background 0 are what a cell holds when no colour was set, so those
        // values in the table with both explicit flags at 0 mean the defaults.
        const char *input;
        uint8_t foreground, background;
        int bold, inverse, underline, blink;
        // These three have default values so that a row which sets neither faint nor colours can
        // end after blink.
        int faint = 0, explicitForeground = 0, explicitBackground = 0;
    };
    // Direct colours can be checked by hand against the xterm palette: 255;0;0 is 16 + 36*5 = 196
    // and 0;0;255 is 16 + 5 = 21 in the colour cube, while 118;118;118 is step 11 of the grey ramp
    // (8 + 10*11), so 232 + 11 = 243. Several rows end in a further parameter such as 4 or 1. It
    // shows that the colour took exactly its own parameters and that the next one still counts as
    // an attribute.
    const Case cases[] = {
        {"\x1b[38;5;208m", 208, 0, 0, 0, 0, 0, 0, 1, 0},
        {"\x1b[1m\x1b[38;2;1;2;3m", 16, 0, 1, 0, 0, 0, 0, 1, 0}, // all four read as the colour
        {"\x1b[38;2;255;0;0;4m", 196, 0, 0, 0, 1, 0, 0, 1, 0},
        {"\x1b[48;2;0;0;255;1m", 15, 21, 1, 0, 0, 0, 0, 0, 1},
        {"\x1b[38;2;118;118;118m", 243, 0, 0, 0, 0, 0, 0, 1, 0}, // nearer the grey ramp than the cube
        {"\x1b[38:2::255:128:0m", 214, 0, 0, 0, 0, 0, 0, 1, 0},  // colon form with a colour space
        {"\x1b[38:2:255:128:0m", 214, 0, 0, 0, 0, 0, 0, 1, 0},
        {"\x1b[38:5:208;1m", 208, 0, 1, 0, 0, 0, 0, 1, 0},
        {"\x1b[48;5;17m", 15, 17, 0, 0, 0, 0, 0, 0, 1},
        {"\x1b[38;5m", 15, 0, 0, 0, 0, 0}, // 38 without an index: the 5 is its, not blink
        {"\x1b[38;5;1;4m", 1, 0, 0, 0, 1, 0, 0, 1, 0},
        {"\x1b[58;2;1;2;3;1m", 15, 0, 1, 0, 0, 0}, // an underline colour is not kept, but consumed
        {"\x1b[4:3m", 15, 0, 0, 0, 1, 0},
        {"\x1b[4m\x1b[4:0m", 15, 0, 0, 0, 0, 0},
        {"\x1b[31;42m", 1, 2, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[30;40m", 0, 0, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[37;47m", 7, 7, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[91;103m", 9, 11, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[97;100m", 15, 8, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[38;5;15;48;5;0m", 15, 0, 0, 0, 0, 0, 0, 1, 1},
        {"\x1b[31;42m\x1b[39;49m", 15, 0, 0, 0, 0, 0},
        {"\x1b[1;4;5;7m", 15, 0, 1, 1, 1, 1},
        {"\x1b[1;4;5;7m\x1b[22;24;25;27m", 15, 0, 0, 0, 0, 0},
        {"\x1b[1;2m", 15, 0, 1, 0, 0, 0, 1},
        {"\x1b[1;2m\x1b[22m", 15, 0, 0, 0, 0, 0},
        {"\x1b[1;31;44m\x1b[m", 15, 0, 0, 0, 0, 0},
        {"\x1b[1;31;44m\x1b[0m", 15, 0, 0, 0, 0, 0},
        {"\x1b[22;25;1m", 15, 0, 1, 0, 0, 0},
        {"\x1b[>4;1m", 15, 0, 0, 0, 0, 0}, // a key-modifier setting, not colours
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        Screen s(20, 5);
        // A rendition changes no cell by itself. It shows only in what is printed after it, hence
        // the x.
        s.feed(c.input).feed("x");
        const term::StyledChar cell = s.cell(0, 0);
        EXPECT_EQ(cell.character, 'x');
        // The casts make a failure print numbers, since a uint8_t would be printed as a character.
        EXPECT_EQ(int(cell.foreground), int(c.foreground));
        EXPECT_EQ(int(cell.background), int(c.background));
        EXPECT_EQ(int(cell.bold), c.bold);
        EXPECT_EQ(int(cell.inverse), c.inverse);
        EXPECT_EQ(int(cell.underline), c.underline);
        EXPECT_EQ(int(cell.blink), c.blink);
        EXPECT_EQ(int(cell.faint), c.faint);
        EXPECT_EQ(int(cell.explicitForeground), c.explicitForeground);
        EXPECT_EQ(int(cell.explicitBackground), c.explicitBackground);
        // Sequences that set nothing, such as 58 or the one with the > marker, must also pass
        // without a diagnostic.
        EXPECT_TRUE(s.diagnostics.empty());
        expectSameInPieces(std::string(c.input) + "x", 20, 5);
    }
}

TEST(ContextTest, ExplicitBlackIsErasedWithAsAColour)
{
    Screen s(10, 3);
    // Erasing fills cells with the current background. Colour 40 is index 0, the same number as
    // the default, so only the explicit flag tells the two apart. Column 5 of row 1 was never
    // written, so its flag can only come from the erase.
    s.feed("ab\x1b[40m\x1b[2J");
    EXPECT_EQ(s.cell(5, 1).background, 0);
    EXPECT_EQ(s.cell(5, 1).explicitBackground, 1);
    // Back on the default background, a second erase has to take the flag off again and not just
    // leave the index at 0.
    s.feed("\x1b[49m\x1b[2J");
    EXPECT_EQ(s.cell(5, 1).explicitBackground, 0);
}

TEST(ContextTest, AlternateScreenRoundTrips)
{
    Screen s(20, 5);
    // The cursor is on column 3 when the alternate screen comes up and stays there, so xyz starts
    // after three blanks.
    s.feed("abc\x1b[31m\x1b[?1049hxyz");
    EXPECT_EQ(s.context.bufferIndex(), 1);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"   xyz"})) << "1049 does not home the cursor";
    s.feed("\x1b[?1049l");
    EXPECT_EQ(s.context.bufferIndex(), 0);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"abc"}));
    // Leaving with 1049 brings back the cursor saved on entry, column 3, and not column 6 where
    // xyz ended.
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{3, 0}));
    // The red was set before the switch and is still the current style after the return.
    EXPECT_EQ(s.context.style().foreground, 1);

    Screen t(20, 5);
    // Mode 47 switches screens without saving the cursor, so the position reached on the alternate
    // screen, 3 + 3 = 6, carries over to the main one.
    t.feed("abc\x1b[?47hxyz\x1b[?47l");
    EXPECT_EQ(t.context.bufferIndex(), 0);
    EXPECT_EQ(t.rows(), (std::vector<std::string>{"abc"})) << "leaving with 47 keeps the main screen";
    EXPECT_EQ(t.context.cursorLoc(), (LongTuple{6, 0}));
}

TEST(ContextTest, ScrollingKeepsOnlyTheMainScreensLines)
{
    Screen s(20, 3);
    s.feed("a\r\nb\r\nc\r\nd");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"b", "c", "d"}));
    ASSERT_EQ(s.context.textArea().totalLines(), 4u);
    EXPECT_EQ(s.context.textArea().lineForIndex(0)[0].character, 'a');

    Screen alt(20, 3);
    // The same output on the alternate screen drops "a" for good, so only the three visible lines
    // are stored.
    alt.feed("\x1b[?1049ha\r\nb\r\nc\r\nd");
    EXPECT_EQ(alt.rows(), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(alt.context.textArea().totalLines(), 3u);

    Screen region(20, 3);
    // The region is the top two rows and the line feed comes on its bottom row. Only these rows
    // scroll: "a" leaves, "b" moves to row 0, x goes on the emptied row 1, and "c" outside the
    // region stays.
    region.feed("a\r\nb\r\nc\x1b[1;2r\x1b[2;1H\nx");
    EXPECT_EQ(region.rows(), (std::vector<std::string>{"b", "x", "c"}));
    EXPECT_EQ(region.context.textArea().totalLines(), 3u) << "a line leaving a region is lost";
}

TEST(ContextTest, ScrollingFromTheFootOfAShortScreen)
{
    Screen s(20, 3);
    s.feed("top\x1b[3;1H\n");
    EXPECT_EQ(s.rows(), (std::vector<std::string>{}));
    EXPECT_EQ(s.context.textArea().lineForIndex(0)[0].character, 't');
}

TEST(ContextTest, BackgroundColourErase)
{
    Screen s(10, 3);
    s.feed("ab\x1b[44m\x1b[2J");
    // The erase has to colour all 30 cells, including the rows below the text that nothing was
    // ever written to.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 10; ++c)
            ASSERT_EQ(s.cell(c, r).background, 4) << c << ',' << r;
    s.feed("\x1b[0m\x1b[2J");
    EXPECT_EQ(s.cell(5, 1).background, 0);
    EXPECT_TRUE(s.rows().empty());

    Screen k(10, 3);
    // Column 5 in the sequence is column 4 here. The erase runs from the cursor's own cell to the
    // row's end, so 4 to 9 turn blue and the b in column 1 stays.
    k.feed("ab\x1b[44m\x1b[5G\x1b[K");
    EXPECT_EQ(k.cell(4, 0).background, 4);
    EXPECT_EQ(k.cell(9, 0).background, 4);
    EXPECT_EQ(k.cell(1, 0).character, 'b');
}

TEST(ContextTest, NarrowingRewrapsAndKeepsTheCursorOnItsCharacter)
{
    Screen s(80, 25);
    // The sequence counts from one, so the cursor lands on column 25, which holds the digit 5.
    s.feed(digits(50) + "\x1b[1;26H");
    ASSERT_EQ(s.cell(25, 0).character, '5');
    s.context.resize(20, 25, false, true, true);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{digits(20), digits(20), digits(10)}));
    // Character 25 of the line falls at 25 = 1 * 20 + 5 in the narrow layout, so the cursor goes
    // to column 5 of row 1. Widening must undo this exactly, which works only if the three rows
    // are still one stored line.
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{5, 1}));
    s.context.resize(80, 25, false, true, true);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{digits(50)}));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{25, 0}));
}

TEST(ContextTest, ShrinkingTakesEmptyRowsBelowTheCursorFirst)
{
    Screen s(80, 25);
    // Thirty line feeds on 25 rows leave lines in the scrollback, so that rows taken from the
    // wrong end of the screen would show in the line count.
    for (int i = 0; i < 30; ++i)
        s.feed("old\r\n");
    s.feed("\x1b[2J\x1b[Ha\r\nb\r\nc");
    const uint64_t lines = s.context.textArea().totalLines();
    s.context.resize(80, 20, false, true, true);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{1, 2}));
    // The five rows given up are blank ones below "c". Had they been taken from the top, text
    // would have moved into the scrollback and the count would not have dropped by 5.
    EXPECT_EQ(s.context.textArea().totalLines(), lines - 5);
    // Margins count from zero, so 19 is the last of the 20 new rows.
    EXPECT_EQ(s.context.bottomMargin(), 19);
}

TEST(ContextTest, ResizingKeepsTheRegionOnTheScreen)
{
    Screen s(20, 25);
    // The region covers rows 19 to 24 counted from zero, all of them beyond the 10 rows that
    // remain after the resize.
    s.feed("\x1b[20;25r");
    s.context.resize(20, 10, false, true, true);
    EXPECT_LT(s.context.bottomMargin(), 10);
    EXPECT_LT(s.context.topMargin(), s.context.bottomMargin());
    // Moving far down and feeding lines would run past the last row if a margin still pointed
    // below the screen.
    s.feed("\x1b[99Bx\n\n\nx");
    EXPECT_LT(s.context.cursorLoc().y, 10);
}

TEST(ContextTest, ClearingTheScrollbackKeepsTheCursorLine)
{
    Screen s(20, 5);
    for (int i = 0; i < 30; ++i)
        s.feed("line\r\n");
    // The unfinished line stands for a prompt with typed text. Clearing must keep it and move it
    // to row 0, with the cursor still behind its last character on column 4.
    s.feed("$ ab");
    s.context.clearBuffer();
    EXPECT_EQ(s.context.textArea().totalLines(), 1u);
    EXPECT_EQ(s.rows(), (std::vector<std::string>{"$ ab"}));
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{4, 0}));
}

TEST(ContextTest, CombiningMarkAfterTheLastColumn)
{
    Screen s(5, 3);
    // The mark belongs to the e in the last column, with which it composes to U+00E9. It must
    // neither wrap to the next row nor use up the pending wrap, which the next printed character
    // still needs.
    s.feed("abcde\xCC\x81");
    EXPECT_EQ(s.cell(4, 0).character, 0xE9u);
    EXPECT_TRUE(s.context.pendingWrap());
}

TEST(ContextTest, ReverseWraparoundAndModeThree)
{
    Screen s(20, 5);
    // The cursor is on column 0 of row 1. With reverse wraparound on, the backspace goes to the
    // last column of the row above.
    s.feed("\r\n\x1b[?45h\b");
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{19, 0}));
    // Mode 3 has to clear the screen and home the cursor, whatever was printed before it.
    s.feed("abc\x1b[?3h");
    EXPECT_EQ(s.context.cursorLoc(), (LongTuple{0, 0}));
    EXPECT_TRUE(s.rows().empty());
}

TEST(ContextTest, CallbacksForBellAndResize)
{
    int bells = 0;
    std::vector<std::pair<int, int>> sizes;
    // The context, dispatcher and parser are put together by hand here because the two callbacks
    // are constructor arguments. Both lambdas write to the locals above, which must outlive the
    // context.
    term::Context context(20, 5, 1000, [&] { ++bells; },
                          [&](term::Context &, int columns, int rows) { sizes.emplace_back(columns, rows); });
    term::Dispatcher dispatcher(context);
    term::Parser parser(dispatcher);
    parser.parse("\x07\x07", 2);
    // Of the three calls only this one is reported. The second repeats the same size, and the
    // third changes it but passes false as the first flag.
    context.resize(30, 6, true, true, true);
    context.resize(30, 6, true, true, true);
    context.resize(31, 6, false, true, true);
    EXPECT_EQ(bells, 2);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{30, 6}}));
}

TEST(ContextTest, ResizingTheAlternateScreenKeepsTheRowUnderTheCursor)
{
    struct Case {
        int cursorRow;    // one-based, on a 10-row screen
        int rows;         // after the resize
        int expectedRow;  // zero-based row of the cursor's text afterwards
    };
    // The expected row is the smaller of cursorRow - 1 and rows - 1. For {9, 5, 4} the text stood
    // on row 8, and the last row left is 4, so four rows go off the top. Growing to 15 rows adds
    // space below only.
    const Case cases[] = {{4, 5, 3}, {9, 5, 4}, {4, 15, 3}, {10, 3, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cursorRow);
        Screen s(20, 10);
        s.feed("main\x1b[?1049h");
        // Each label is placed by address and not with a line feed, so that filling the tenth row
        // doesn't scroll.
        for (int r = 1; r <= 10; ++r)
            s.feed("\x1b[" + std::to_string(r) + ";1Hrow " + std::to_string(r));
        s.feed("\x1b[" + std::to_string(c.cursorRow) + ";3H");
        s.context.resize(20, c.rows, false, true, true);
        EXPECT_EQ(s.context.cursorLoc(), (LongTuple{2, c.expectedRow}));
        EXPECT_EQ(s.row(c.expectedRow), "row " + std::to_string(c.cursorRow));
        // Nothing is kept above the alternate screen, and the main screen comes back whole.
        if (c.expectedRow < c.cursorRow - 1) {
            // With the cursor on the ninth row and an expected row of 4, the top row must read
            // "row 5".
            EXPECT_EQ(s.row(0), "row " + std::to_string(c.cursorRow - c.expectedRow));
        }
        s.feed("\x1b[?1049l");
        EXPECT_EQ(s.row(0), "main");
        EXPECT_EQ(s.context.cursorLoc(), (LongTuple{4, 0}));
    }
}

// The screen made shorter while the cursor sits on an empty row below the text: the text moves up
// (into the scrollback on the main screen) so that the cursor's row stays the one after the text,
// as in xterm; the next output never lands on the text's last line.
TEST(ContextTest, ShrinkingWithTheCursorBelowTheTextKeepsItsEmptyRow)
{
    // Five lines on a six-row screen. Where a further line feed follows, the cursor is on the
    // sixth row, empty and below the text.
    const std::string fiveLines = "L0\r\nL1\r\nL2\r\nL3\r\nL4";
    const struct {
        const char *name;
        std::string before;
        int rows;
        std::vector<std::string> after;   // once "X" is printed
        LongTuple cursor;
        // Read as row -1, the last line in the scrollback. It is empty when nothing scrolled off
        // and on the alternate screen, which keeps nothing above itself. A wrapped line gives only
        // its last row, the ten w that remain of 30 on 20 columns.
        std::string above;                // the row above the screen
        // The last case must leave the alternate screen before printing, since what it checks is
        // the hidden main screen that was resized along with it.
        std::string then = "X";           // fed after the resize
    } cases[] = {
        {"main screen, the row after the text", fiveLines + "\r\n", 3, {"L3", "L4", "X"}, {1, 2}, "L2"},
        {"alternate screen, the row after the text", "\x1b[?1049h" + fiveLines + "\r\n", 3, {"L3", "L4", "X"}, {1, 2}, ""},
        {"two rows below the text", "L0\r\nL1\r\nL2\r\n\r\n", 3, {"L2", "", "X"}, {1, 2}, "L1"},
        {"the row after a wrapped line", std::string(30, 'w') + "\r\nL1\r\n", 2, {"L1", "X"}, {1, 1}, "wwwwwwwwww"},
        {"one row less, the cursor on the last row", fiveLines + "\r\n", 5, {"L1", "L2", "L3", "L4", "X"}, {1, 4}, "L0"},
        {"the cursor on the text's last row", fiveLines, 3, {"L2", "L3", "L4X"}, {3, 2}, "L1"},
        {"room enough below", "L0\r\nL1\r\n", 3, {"L0", "L1", "X"}, {1, 2}, ""},
        {"main screen, shrunk while the alternate one is shown", fiveLines + "\r\n\x1b[?1049h", 3,
         {"L3", "L4", "X"}, {1, 2}, "L2", "\x1b[?1049lX"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s(20, 6);
        s.feed(c.before);
        s.context.resize(20, c.rows, false, true, true);
        s.feed(c.then);
        EXPECT_EQ(s.rows(), c.after);
        EXPECT_EQ(s.context.cursorLoc(), c.cursor);
        EXPECT_EQ(s.row(-1), c.above);
    }
}
