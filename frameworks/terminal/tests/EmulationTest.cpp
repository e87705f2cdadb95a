// Streams as xterm takes them, on a 20×5 screen: scrolling regions, editing within the row, wide
// and combining characters, tab stops, the alternate screens, sequences of other terminals, bad
// UTF-8 and replies. Each is also fed split at every position and byte by byte.

#include "ScreenHarness.h"

#include <gtest/gtest.h>

namespace {

// Rows and cursors in the tables count from zero, the cursor as {column, row}, while the sequences
// count from one: \x1b[5;1H goes to {0, 4}.
constexpr int kColumns = 20;
constexpr int kRows = 5;

// ESC is added at run time because a hex escape in a literal takes in every hex digit that
// follows. Written in one piece, "\x1b7" would be read as a single escape.
std::string esc(std::string_view s)
{
    return "\x1b" + std::string(s);
}

// digits(20) fills one row exactly and leaves a pending wrap, which many of the editing cases
// start from.
std::string digits(size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(char('0' + i % 10));
    return s;
}

// There is no line feed after the 5, so all five rows are full, nothing has scrolled and the
// cursor is at {1, 4}.
const std::string kFiveLines = "1\r\n2\r\n3\r\n4\r\n5";
const std::string kHan = "\xE6\xBC\xA2";     // U+6F22, two cells
const std::string kZi = "\xE5\xAD\x97";      // U+5B57, two cells
const std::string kGrin = "\xF0\x9F\x98\x80"; // U+1F600, two cells
// U+FFFD, which takes the place of bytes that can't be decoded.
const std::string kReplacement = "\xEF\xBF\xBD";
const std::string kAcute = "\xCC\x81";      // U+0301
const std::string kDotBelow = "\xCC\xA3";   // U+0323
const std::string kCircle = "\xE2\x83\x9D"; // U+20DD, combining enclosing circle

// An n of zero or less gives an empty string.
std::string repeated(const std::string &s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// An entry holds a name, the input, the expected rows without empty ones at the end, and the
// cursor. The reply bytes and the diagnostics may follow and are left out when none are expected.
void runAll(const std::vector<StreamCase> &cases)
{
    for (const StreamCase &c : cases)
        runStreamCase(c, kColumns, kRows);
}

} // namespace

// The region limits movement only for a cursor that starts on the right side of it. With region 2
// to 3 a line feed on the fifth row neither moves nor scrolls, so X replaces the 5 there. With
// region 3 to 4 the first reverse index goes from the second row to the first, and the second has
// nowhere to go and must not scroll.
TEST(EmulationTest, ScrollingRegions)
{
    // In origin mode rows count from the region's top and are held inside it: with region 2 to 3,
    // 9;9 ends on row 2, column 8, and the X moves the cursor to {9, 2}. In the wrap case 20 a
    // fill the last row below the region. The b then returns to column 0 but can't move down, so
    // it replaces the first a.
    runAll({
        {"line feed on the last row below the region scrolls nothing", kFiveLines + "\x1b[2;3r\x1b[5;1H\nX",
         {"1", "2", "3", "4", "X"}, {1, 4}},
        {"line feed below the region moves down, not into it", kFiveLines + "\x1b[1;2r\x1b[3;1H\nX",
         {"1", "2", "3", "X", "5"}, {1, 3}},
        {"cursor down below the region stops at the screen's foot", "\x1b[2;3r\x1b[4;1H\x1b[9BX",
         {"", "", "", "", "X"}, {1, 4}},
        {"cursor down in the region stops at its bottom", "\x1b[2;3r\x1b[2;1H\x1b[9BX", {"", "", "X"}, {1, 2}},
        {"cursor up above the region stops at the screen's top", "\x1b[3;4r\x1b[2;1H\x1b[9AX", {"X"}, {1, 0}},
        {"cursor up in the region stops at its top", "\x1b[2;4r\x1b[3;1H\x1b[9AX", {"", "X"}, {1, 1}},
        {"reverse index above the region moves up without scrolling",
         kFiveLines + "\x1b[3;4r\x1b[2;1H" + esc("M") + esc("M") + "X", {"X", "2", "3", "4", "5"}, {1, 0}},
        {"setting the region homes the cursor", "abc\x1b[3;4rX", {"Xbc"}, {1, 0}},
        {"in origin mode setting the region homes to its top", "\x1b[?6h\x1b[2;4rX", {"", "X"}, {1, 1}},
        {"origin mode clamps rows to the region's bottom", "\x1b[2;3r\x1b[?6h\x1b[9;9HX", {"", "", "        X"}, {9, 2}},
        {"origin mode counts row moves from the region", "\x1b[2;4r\x1b[?6h\x1b[2dX", {"", "", "X"}, {1, 2}},
        {"a column move keeps the row in origin mode", "\x1b[2;4r\x1b[?6h\x1b[5GX", {"", "    X"}, {5, 1}},
        {"a wrap at the foot below the region writes over the row",
         "\x1b[1;2r\x1b[5;1H" + std::string(20, 'a') + "b", {"", "", "", "", "b" + std::string(19, 'a')}, {1, 4}},
        {"next and previous line", "ab\x1b[2EX\x1b[4;5H\x1b[2FY", {"ab", "Y", "X"}, {1, 1}},
        {"next line stops at the region's bottom", "\x1b[1;3r\x1b[9EX", {"", "", "X"}, {1, 2}},
    });
}

// Inserting and deleting stop at the screen row, even where two rows are one wrapped line. Three
// characters deleted from the first row leave 17 digits there, and "abc" below stays where it is.
TEST(EmulationTest, EditingWithinTheRow)
{
    // Edits and erases at a pending wrap cancel it, so the next X goes in column 19 and not on the
    // next row. Backspace there moves from column 19 to 18, so X replaces the 8 and the 9 stays.
    // The alignment case feeds a line on the last row: the whole screen scrolls and takes the X at
    // the top with it, which shows both that the cursor was homed and that region 2 to 3 is gone.
    runAll({
        {"inserted blanks push the row's tail off its end", digits(20) + "\x1b[1;3H\x1b[2@",
         {"01  2345678901234567"}, {2, 0}},
        {"insert mode on a full row drops its last character", digits(20) + "\x1b[1;3H\x1b[4hX",
         {"01X23456789012345678"}, {3, 0}},
        {"inserting on a wrapped line leaves the next row", digits(20) + "abc\x1b[1;1H\x1b[@",
         {" 0123456789012345678", "abc"}, {0, 0}},
        {"deleting on a wrapped line pulls nothing up", digits(20) + "abc\x1b[1;1H\x1b[3P",
         {"34567890123456789", "abc"}, {0, 0}},
        {"deleting on the second row of a wrapped line", digits(20) + "abcdef\x1b[2;2H\x1b[2P",
         {digits(20), "adef"}, {1, 1}},
        {"inserting at a pending wrap writes over the last column", digits(20) + "\x1b[@X",
         {"0123456789012345678X"}, {19, 0}},
        {"erase in line ends a pending wrap", digits(20) + "\x1b[KX", {"0123456789012345678X"}, {19, 0}},
        {"without autowrap the last column sets no pending wrap", "\x1b[?7l" + digits(20) + "\x1b[?7hX",
         {"0123456789012345678X"}, {19, 0}},
        {"backspace at a pending wrap", digits(20) + "\bX", {"012345678901234567X9"}, {19, 0}},
        {"alignment test homes the cursor and resets the margins",
         "\x1b[2;3r\x1b[3;5H" + esc("#8") + "X\x1b[5;1H\nY",
         {std::string(20, 'E'), std::string(20, 'E'), std::string(20, 'E'), std::string(20, 'E'), "Y"}, {1, 4}},
        {"CSI s and u save and restore the cursor", "ab\x1b[s\x1b[3;3H\x1b[uX", {"abX"}, {3, 0}},
    });
}

// Overwriting one half of a wide character must blank the other half, or the row would show a
// character that has lost a cell. In the case with both, "a" is at 0 and the wide character at 1
// and 2. The new one covers 0 and 1, column 2 becomes a blank, and b goes in column 3.
TEST(EmulationTest, WideAndCombiningCharacters)
{
    // With 19 cells filled, a wide character doesn't fit. It wraps as a whole, or without autowrap
    // takes columns 18 and 19 and replaces the last a. Marks add no column, so the cursor shows
    // only the width of the base characters: two emoji around a joiner end at 4. Twelve accents on
    // one letter leave eight. Some literals are split, as in "\x8F" "b", because the b would
    // otherwise be read as part of the hex escape.
    runAll({
        {"a wide character takes two cells", kHan + "a", {kHan + "a"}, {3, 0}},
        {"an emoji takes two cells", kGrin + "b", {kGrin + "b"}, {3, 0}},
        {"a wide character at the last column wraps first", std::string(19, 'a') + kHan,
         {std::string(19, 'a'), kHan}, {2, 1}},
        {"a wide character in the last two columns leaves a pending wrap", std::string(18, 'a') + kHan + "b",
         {std::string(18, 'a') + kHan, "b"}, {1, 1}},
        {"without autowrap a wide character takes the last two columns", "\x1b[?7l" + std::string(19, 'a') + kHan,
         {std::string(18, 'a') + kHan}, {19, 0}},
        {"writing over the second half blanks the first", kHan + kZi + "\x1b[1;2Hx", {" x" + kZi}, {2, 0}},
        {"writing over the first half blanks the second", kHan + "b\x1b[1;1Hx", {"x b"}, {1, 0}},
        {"a wide character over half of another", "a" + kHan + "\x1b[1;1H" + kZi + "\x1b[1;4Hb", {kZi + " b"}, {4, 0}},
        {"a combining mark beyond U+036F joins its character", "\xE3\x81\x8B\xE3\x82\x99", {"\xE3\x81\x8C"}, {2, 0}},
        {"a variation selector takes no cell and stays", "a\xEF\xB8\x8F" "b", {"a\xEF\xB8\x8F" "b"}, {2, 0}},
        {"a zero-width joiner takes no cell", kGrin + "\xE2\x80\x8D" + kGrin, {kGrin + "\xE2\x80\x8D" + kGrin}, {4, 0}},
        {"a mark after a wide character takes no cell", kHan + "\xCC\x81" "b", {kHan + "\xCC\x81" "b"}, {3, 0}},
        {"a mark at the right margin joins the last column", std::string(19, 'a') + "e\xCC\x81",
         {std::string(19, 'a') + "\xC3\xA9"}, {19, 0}},
        {"a mark after a wide character at the right margin", std::string(18, 'a') + kHan + "\xE2\x80\x8B" "c",
         {std::string(18, 'a') + kHan + "\xE2\x80\x8B", "c"}, {1, 1}},
        // Marks without a precomposed form stay on their character, as many as a cell keeps.
        {"an acute accent on x", "x" + kAcute + "y", {"x" + kAcute + "y"}, {2, 0}},
        {"an enclosing circle", "1" + kCircle + "2", {"1" + kCircle + "2"}, {2, 0}},
        {"several marks in order", "x" + kAcute + kDotBelow + kCircle, {"x" + kAcute + kDotBelow + kCircle}, {1, 0}},
        {"marks beyond what a cell keeps are dropped", "q" + repeated(kAcute, 12) + "r", {"q" + repeated(kAcute, 8) + "r"}, {2, 0}},
        {"a precomposed character takes a further mark", "e" + kAcute + kDotBelow, {"\xC3\xA9" + kDotBelow}, {1, 0}},
        {"a mark on a space", "a " + kAcute, {"a " + kAcute}, {2, 0}},
        {"a mark at a pending wrap stays in the last column", std::string(19, 'a') + "x" + kAcute + "b",
         {std::string(19, 'a') + "x" + kAcute, "b"}, {1, 1}},
        {"writing over a marked cell leaves no mark", "x" + kAcute + "\x1b[1;1Hz", {"z"}, {1, 0}},
        {"a marked cell moves with the row", "x" + kCircle + "y\x1b[1;1H\x1b[2@", {"  x" + kCircle + "y"}, {0, 0}},
        {"a variation selector on an emoji", kGrin + "\xEF\xB8\x8F" "a", {kGrin + "\xEF\xB8\x8F" "a"}, {3, 0}},
        {"wide characters in insert mode push the row", "abcd\x1b[1;2H\x1b[4h" + kHan, {"a" + kHan + "bcd"}, {3, 0}},
    });
}

// Stops start out at every eighth column. With the one at column 8 cleared, a tab from column 0
// goes to 16 and X leaves the cursor at 17. Back tab from column 11 finds 8, and by two stops 0.
TEST(EmulationTest, TabStops)
{
    // When no stop is left, a tab goes to the last column and a back tab to the first. X printed
    // in column 19 leaves the cursor there, so the expected column is 19 and not 20.
    runAll({
        {"clearing one stop", "\x1b[1;9H\x1b[0g\r\tX", {"                X"}, {17, 0}},
        {"clearing all stops sends tabs to the last column", "\x1b[3g\tX", {"                   X"}, {19, 0}},
        {"back tab to the previous stop", "\x1b[1;12H\x1b[ZX", {"        X"}, {9, 0}},
        {"back tab by two stops", "\x1b[1;12H\x1b[2ZX", {"X"}, {1, 0}},
        {"back tab to a stop set here", "\x1b[1;4H" + esc("H") + "\x1b[1;7H\x1b[ZX", {"   X"}, {4, 0}},
        {"back tab with all stops cleared goes to the first column", "\x1b[3g\x1b[1;12H\x1b[ZX", {"X"}, {1, 0}},
    });
}

// The three modes differ in what they keep. 47 leaves both screens and the cursor alone, 1047 also
// erases the alternate screen on the way out, and 1049 restores the cursor saved on entry. That is
// why the first case ends at column 6 and "abcD" at column 4.
TEST(EmulationTest, AlternateScreens)
{
    // In the case with two saved cursors, ESC 7 on the alternate screen must not replace the
    // position 1049 saved for the main one. X therefore follows "ab" and doesn't go to the third
    // row.
    runAll({
        {"47 leaves the main screen as it was", "abc\x1b[?47hxyz\x1b[?47l", {"abc"}, {6, 0}},
        {"47 shows the alternate screen as it was", "\x1b[?47hxy\x1b[?47l\x1b[?47h", {"xy"}, {2, 0}},
        {"1047 erases the alternate screen when leaving it", "abc\x1b[?1047hxyz\x1b[?1047l\x1b[?1047h", {}, {6, 0}},
        {"1049 saves the cursor and does not home it", "abc\x1b[?1049hX", {"   X"}, {4, 0}},
        {"1049 restores the cursor and the main screen", "abc\x1b[?1049h\x1b[3;3Hxyz\x1b[?1049lD", {"abcD"}, {4, 0}},
        {"each screen saves its own cursor", "ab\x1b[?1049h\x1b[3;3H" + esc("7") + "\x1b[?1049lX", {"abX"}, {3, 0}},
        {"1048 saves and restores the cursor", "ab\x1b[?1048h\x1b[3;3H\x1b[?1048lX", {"abX"}, {3, 0}},
    });
}

// Sequences are consumed whole and without effect. If the sub-parameters in 1:2H were accepted, c
// would not follow "ab", and an accepted 1?J would erase the row. BEL and line feed inside a
// device control string belong to the string, so they move nothing.
TEST(EmulationTest, SequencesOfOtherTerminalsAreConsumedSilently)
{
    // An ESC that cuts a string off also starts the next sequence: after "abc" in the string,
    // \x1b[2C still moves two columns and X goes in column 2. Soft reset is checked by its
    // effects: c replaces the a, where insert mode would give "cab", and two line feeds from the
    // third row reach the fifth, which region 2 to 3 would prevent.
    runAll({
        {"cursor style", "\x1b[2 qa", {"a"}, {1, 0}},
        {"mode request", "\x1b[?2026$pa", {"a"}, {1, 0}},
        {"key modifiers are not colours", "\x1b[>4;1ma", {"a"}, {1, 0}},
        {"keyboard protocol", "\x1b[=5ua\x1b[<u", {"a"}, {1, 0}},
        {"sub-parameters outside colours", "ab\x1b[1:2Hc", {"abc"}, {3, 0}},
        {"a marker after the parameters", "ab\x1b[1?Jc", {"abc"}, {3, 0}},
        {"device control string", "\x1bP1$qm\x1b\\a", {"a"}, {1, 0}},
        {"device control string holding BEL and LF", "\x1bPa\x07\nb\x1b\\c", {"c"}, {1, 0}},
        {"application program command", "\x1b_Gf=100;AAAA\x1b\\a", {"a"}, {1, 0}},
        {"privacy message and start of string", "\x1b^x\x1b\\\x1bXy\x1b\\a", {"a"}, {1, 0}},
        {"a string ended by another sequence", "\x1bPabc\x1b[2CX", {"  X"}, {3, 0}},
        {"a string cancelled", "\x1bPabc\x18X", {"X"}, {1, 0}},
        {"escape with an intermediate", "\x1b%Ga\x1b F\x1b#5b", {"ab"}, {2, 0}, "",
         {"Unrecognized line attribute sequence: 5"}},
        {"soft reset keeps the screen, ends insert mode and the region",
         "\x1b[2;3r\x1b[4hab\x1b[1;1H\x1b[!pc\x1b[3;1H\n\nd", {"cb", "", "", "", "d"}, {1, 4}},
    });
}

// A byte that cuts a sequence short is reported and then handled on its own. The ESC after a lone
// C3 still opens a cursor move, so the replacement is in column 0, two columns are skipped and X
// goes in column 3. A cut sequence counts once, however many of its bytes had arrived.
TEST(EmulationTest, InvalidUtf8)
{
    // The overlong case gives four replacements: one for C0, one for the stray 80 after it, and
    // one each for the three-byte and four-byte forms, which are complete in length and refused as
    // a whole. In the line feed case there is no carriage return, so X stays in column 1.
    runAll({
        {"a cut sequence before an escape", "\xC3\x1b[2CX", {kReplacement + "  X"}, {4, 0}, "",
         {"Invalid UTF-8 continuation byte: \x1b"}},
        {"a cut sequence before a line feed", "\xE6\xBC\nX", {kReplacement, " X"}, {2, 1}, "",
         {"Invalid UTF-8 continuation byte: \n"}},
        {"a cut four-byte sequence", "\xF0\x9F\x98" "A", {kReplacement + "A"}, {2, 0}, "",
         {"Invalid UTF-8 continuation byte: A"}},
        {"a cut sequence before another lead byte", "\xC3\xC3\xA9", {kReplacement + "\xC3\xA9"}, {2, 0}, "",
         {"Invalid UTF-8 continuation byte: \xC3"}},
        {"overlong forms", "\xC0\x80\xE0\x80\xAF\xF0\x80\x80\x80", {kReplacement + kReplacement + kReplacement + kReplacement},
         {4, 0}, "", {"Illegal UTF-8 byte: \xC0", "Unexpected UTF-8 continuation byte: \x80", "Invalid UTF-8 sequence.",
                      "Invalid UTF-8 sequence."}},
    });
}

// A position report must hold the cursor as it was when the request was parsed. Answering after
// the whole input would give 3;4 twice, not 1;1 and then 3;4. Byte 05 gets the same reply as a
// device attributes request.
TEST(EmulationTest, RepliesInOrder)
{
    runAll({
        {"each request answered with the cursor of its time", "\x1b[6n\x1b[3;4H\x1b[6n\x05", {}, {3, 2},
         "\x1b[1;1R\x1b[3;4R\x1b[?6c"},
        {"text between requests", "\x1b[6nabc\x1b[6n\x1b[c", {"abc"}, {3, 0}, "\x1b[1;1R\x1b[1;4R\x1b[?6c"},
    });
}

TEST(EmulationTest, LineDrawingSetMapsEveryCharacter)
{
    // The 32 mapped characters and the final q need 33 columns, more than the 20 used elsewhere.
    Screen s(40, 3);
    // The underscore maps to a blank, so the expected row starts with a space. The q is sent in
    // both sets: it is a horizontal line among the mapped characters and a plain letter after the
    // switch back.
    s.feed(esc("(0") + "_`abcdefghijklmnopqrstuvwxyz{|}~" + esc("(B") + "q");
    EXPECT_EQ(s.row(0), " \u25C6\u2592\u2409\u240C\u240D\u240A\u00B0\u00B1\u2424\u240B\u2518\u2510\u250C\u2514"
                        "\u253C\u23BA\u23BB\u2500\u23BC\u23BD\u251C\u2524\u2534\u252C\u2502\u2264\u2265\u03C0"
                        "\u2260\u00A3\u00B7q");
}

TEST(EmulationTest, CharacterWidthsFollowTheTables)
{
    struct Case {
        uint32_t codePoint;
        int width;
    };
    // The values sit on both sides of the rules. Leading Hangul jamo 1100 is two cells wide while
    // the vowel 1160 takes none, so a syllable built from both fills two. The soft hyphen AD keeps
    // one cell although it is a format character.
    const Case cases[] = {
        {'a', 1}, {0xE9, 1}, {0xAD, 1}, {0x300, 0}, {0x36F, 0}, {0x483, 0}, {0x5B0, 0}, {0x200B, 0},
        {0x200D, 0}, {0x20D0, 0}, {0xFE0F, 0}, {0xE0100, 0}, {0x1160, 0}, {0x1100, 2}, {0x3042, 2},
        {0x6F22, 2}, {0xAC00, 2}, {0xFF21, 2}, {0x1F600, 2}, {0x1F680, 2}, {0x20000, 2}, {0x3FFFD, 2},
        {0x2500, 1}, {0x263A, 1}, {0xFFFD, 1}, {0x10FFFF, 1},
    };
    // The stream is set to hex so that a failure names the code point as the table writes it.
    for (const Case &c : cases)
        EXPECT_EQ(term::characterWidth(c.codePoint), c.width) << std::hex << c.codePoint;
}
