// Byte streams in, screen, cursor, replies and diagnostics out. Every stream is also fed split at
// every position and byte by byte, which must give exactly the same result.

#include "ScreenHarness.h"

#include <gtest/gtest.h>

namespace {

using Case = StreamCase;

// Puts ESC in front at run time. A hex escape in a literal takes every hex digit that follows, so
// "\x1b" written directly against 7, D, E or c would become a different character. The split
// literals below, such as "\xC3" "AB", avoid the same trap.
std::string esc(std::string_view s)
{
    return "\x1b" + std::string(s);
}

// The expected values in the tables depend on this size: column 19 is where tabs and large moves
// stop, and the alignment test expects five rows of 20 letters.
const int kColumns = 20;
const int kRows = 5;

// A case holds a name, the input, the expected rows from the top, the cursor as zero-based column
// and row, then optionally the reply bytes and the diagnostics. The cursor column counts cells,
// not bytes or code points: a letter with its combining mark advances by one, the emoji by two.
std::vector<Case> textAndUnicodeCases()
{
    // Malformed input still takes a cell. In C3 41 42 the A cannot continue the sequence, so C3
    // becomes a replacement character and A is read afresh, giving three cells. E0 80 81 would
    // decode to U+0001, and the whole sequence gives one replacement instead of running a control.
    // The NUL case passes a length of 3 because a string built from a plain literal would end at
    // the NUL.
    return {
        {"ascii", "hello", {"hello"}, {5, 0}},
        {"two-byte", "A\xC3\xA9", {"A\xC3\xA9"}, {2, 0}},
        {"combining acute joins the e", "e\xCC\x81", {"\xC3\xA9"}, {1, 0}},
        {"combining grave joins the a", "a\xCC\x80", {"\xC3\xA0"}, {1, 0}},
        {"a mark without a precomposed form stays on its character", "q\xCC\x81", {"q\xCC\x81"}, {1, 0}},
        {"bad continuation shows a replacement and is read again",
         "\xC3" "AB",
         {"\xEF\xBF\xBD" "AB"},
         {3, 0},
         "",
         {"Invalid UTF-8 continuation byte: A"}},
        {"overlong control is a replacement character", "\xE0\x80\x81", {"\xEF\xBF\xBD"}, {1, 0}, "",
         {"Invalid UTF-8 sequence."}},
        {"stray continuation byte", "\x80x", {"\xEF\xBF\xBDx"}, {2, 0}, "", {"Unexpected UTF-8 continuation byte: \x80"}},
        {"illegal lead byte", "\xFFx", {"\xEF\xBF\xBDx"}, {2, 0}, "", {"Illegal UTF-8 byte: \xFF"}},
        {"beyond the basic plane is kept whole", "\xF0\x9F\x98\x80!", {"\xF0\x9F\x98\x80!"}, {3, 0}},
        {"surrogate becomes a replacement character", "\xED\xA0\x80", {"\xEF\xBF\xBD"}, {1, 0}},
        {"beyond U+10FFFF becomes a replacement character", "\xF4\x90\x80\x80", {"\xEF\xBF\xBD"}, {1, 0}},
        {"DEL is ignored", "a\x7f" "b", {"ab"}, {2, 0}},
        {"NUL is reported", std::string("a\0b", 3), {"ab"}, {2, 0}, "",
         {std::string("Unrecognized control character: ") + '\0'}},
    };
}

// These cases cover single control bytes, alone and in the middle of an escape.
std::vector<Case> controlCases()
{
    // From column 2 a tab goes to 8, so c lands there and the cursor ends at 9. Four tabs go 8,
    // 16, 19, 19; the X then fills the last column and the cursor stays at 19 instead of wrapping.
    // In the last case the line feed runs at once and the 7 still completes the escape, so the
    // cursor is on row 1 and no 7 is printed.
    return {
        {"backspace", "ab\bX", {"aX"}, {2, 0}},
        {"carriage return", "abc\rX", {"Xbc"}, {1, 0}},
        {"line feed keeps the column", "ab\ncd", {"ab", "  cd"}, {4, 1}},
        {"vertical tab and form feed are line feeds", "a\vb\fc", {"a", " b", "  c"}, {3, 2}},
        {"tab goes to the next multiple of eight", "ab\tc", {"ab      c"}, {9, 0}},
        {"tab stops at the last column", "\t\t\t\tX", {"                   X"}, {19, 0}, "", {}},
        {"set tab stop", "\x1b[1;5H" + esc("H") + "\r\tX", {"    X"}, {5, 0}},
        {"clear all tab stops", "\x1b[1;5H" + esc("H") + "\x1b[3g\r\tX", {"                   X"}, {19, 0}},
        {"enquiry answers the device attributes", "\x05", {}, {0, 0}, "\x1b[?6c"},
        {"bell does nothing else", "a\x07" "b", {"ab"}, {2, 0}},
        {"shift out selects G1, ASCII until designated", "\x0eq\x0fq", {"qq"}, {2, 0}},
        {"shift out draws lines from G1", esc(")0") + "\x0eqx\x0fq", {"\xE2\x94\x80\xE2\x94\x82q"}, {3, 0}},
        {"unknown control", "\x01", {}, {0, 0}, "", {"Unrecognized control character: \x01"}},
        {"controls inside an escape act", esc("\n7"), {}, {0, 1}},
    };
}

// These are the sequences of ESC and one or two more characters. An unknown one must be used up
// completely, so that the text after it prints normally.
std::vector<Case> escapeCases()
{
    // Index moves down without changing the column, so b lands below and to the right of a; next
    // line also returns to column 0. Designating G1 alone changes nothing on screen until shift
    // out selects it, whereas designating G0 with ESC ( takes effect at once.
    return {
        {"save and restore the cursor", "ab" + esc("7") + "\x1b[3;3H" + esc("8") + "X", {"abX"}, {3, 0}},
        {"index", "a" + esc("D") + "b", {"a", " b"}, {2, 1}},
        {"next line", "ab" + esc("E") + "c", {"ab", "c"}, {1, 1}},
        {"reverse index at the top scrolls down", "a" + esc("M") + "b", {" b", "a"}, {2, 0}},
        {"identify", esc("Z"), {}, {0, 0}, "\x1b[?6c"},
        {"full reset", "abc\x1b[31m" + esc("c") + "d", {"d"}, {1, 0}},
        {"keypad modes are ignored", esc("=") + esc(">") + "a", {"a"}, {1, 0}},
        {"unknown escape", esc("y") + "a", {"a"}, {1, 0}, "", {"Unrecognized escaped character: y"}},
        {"line drawing set", esc("(0") + "lqk" + esc("(B") + "q", {"\xE2\x94\x8C\xE2\x94\x80\xE2\x94\x90q"}, {4, 0}},
        {"G1 designation waits for shift out", esc(")0") + "q", {"q"}, {1, 0}},
        {"a control inside a designation is dropped", esc("(\nB") + "q", {"q"}, {1, 0}},
        {"alignment test", esc("#8"), {std::string(20, 'E'), std::string(20, 'E'), std::string(20, 'E'),
                                       std::string(20, 'E'), std::string(20, 'E')}, {0, 0}},
        {"unknown line attribute", esc("#3") + "a", {"a"}, {1, 0}, "", {"Unrecognized line attribute sequence: 3"}},
    };
}

// Parameters count from 1 and the expected cursor from 0: after ESC [ 3;10 H the X goes to column
// 9 of row 2, and the cursor ends at {10, 2}.
std::vector<Case> controlSequenceCases()
{
    // A missing or zero count means one for cursor moves but erases nothing for X. In the region
    // case rows 2 to 3 scroll: 2 leaves, 3 moves up, X takes the blank row, and 4 and 5 stay put.
    // The huge counts reach and pass the 32-bit limit; each must be cut to the screen, so the last
    // position ends at {19, 4}.
    return {
        {"cursor position", "\x1b[3;10HX", {"", "", "         X"}, {10, 2}},
        {"home", "abc\x1b[HX", {"Xbc"}, {1, 0}},
        {"f is the same as H", "\x1b[2;2fX", {"", " X"}, {2, 1}},
        {"column keeps the row", "\n\x1b[10GX", {"", "         X"}, {10, 1}},
        {"row keeps the column", "abc\x1b[3dX", {"abc", "", "   X"}, {4, 2}},
        {"up down left right", "\x1b[3;3H\x1b[A\x1b[2C\x1b[B\x1b[3DX", {"", "", " X"}, {2, 2}},
        {"zero count means one", "\x1b[3;3H\x1b[0AX", {"", "  X"}, {3, 1}},
        {"moves stop at the edges", "\x1b[99B\x1b[99C\x1b[99A\x1b[99DX", {"X"}, {1, 0}},
        {"insert blanks", "abcdef\x1b[1;2H\x1b[2@", {"a  bcdef"}, {1, 0}},
        {"delete characters", "abcdef\x1b[1;2H\x1b[2P", {"adef"}, {1, 0}},
        {"delete to the end keeps the row", "abc\r\nde\x1b[1;1H\x1b[9P", {"", "de"}, {0, 0}},
        {"erase characters", "abcdef\x1b[1;2H\x1b[2X", {"a  def"}, {1, 0}},
        {"erase zero characters erases nothing", "abcdef\x1b[1;2H\x1b[X", {"abcdef"}, {1, 0}},
        {"erase to end of line", "abcdef\x1b[1;3H\x1b[K", {"ab"}, {2, 0}},
        {"erase to start of line", "abcdef\x1b[1;3H\x1b[1K", {"   def"}, {2, 0}},
        {"erase line", "abcdef\x1b[1;3H\x1b[2K", {}, {2, 0}},
        {"erase below", "ab\r\ncd\r\nef\x1b[2;2H\x1b[J", {"ab", "c"}, {1, 1}},
        {"erase above", "ab\r\ncd\r\nef\x1b[2;2H\x1b[1J", {"", "", "ef"}, {1, 1}},
        {"erase all", "ab\r\ncd\x1b[2J", {}, {2, 1}},
        {"private erase erases", "ab\x1b[?2J", {}, {2, 0}},
        {"insert lines", "a\r\nb\r\nc\x1b[2;1H\x1b[L", {"a", "", "b", "c"}, {0, 1}},
        {"delete lines", "a\r\nb\r\nc\r\nd\x1b[2;1H\x1b[2M", {"a", "d"}, {0, 1}},
        {"scroll up", "a\r\nb\r\nc\x1b[S", {"b", "c"}, {1, 2}},
        {"scroll down", "a\r\nb\x1b[2T", {"", "", "a", "b"}, {1, 1}},
        {"set margins homes the cursor", "ab\x1b[2;4r", {"ab"}, {0, 0}},
        {"private margins are ignored", "ab\x1b[?1r", {"ab"}, {2, 0}},
        {"margins upside down are ignored", "ab\x1b[4;2r", {"ab"}, {2, 0}},
        {"margins of one row are ignored", "ab\x1b[3;3r", {"ab"}, {2, 0}},
        {"margins beyond the screen end at its last row", "\x1b[2;99r\x1b[99BX", {"", "", "", "", "X"}, {1, 4}},
        {"line feed on the region's bottom scrolls only the region",
         "1\r\n2\r\n3\r\n4\r\n5\x1b[2;3r\x1b[3;1H\nX", {"1", "3", "X", "4", "5"}, {1, 2}},
        {"origin mode counts from the margin", "\x1b[2;4r\x1b[?6h\x1b[1;1HX", {"", "X"}, {1, 1}},
        {"device attributes", "\x1b[c", {}, {0, 0}, "\x1b[?6c"},
        {"secondary device attributes get the primary answer", "\x1b[>c", {}, {0, 0}, "\x1b[?6c"},
        {"cursor position report", "\x1b[4;8H\x1b[6n", {}, {7, 3}, "\x1b[4;8R"},
        {"other status reports are ignored", "\x1b[5n", {}, {0, 0}},
        {"requests are answered in order", "\x1b[c\x1b[6n", {}, {0, 0}, "\x1b[?6c\x1b[1;1R"},
        {"soft reset keeps the screen", "ab\x1b[!p", {"ab"}, {2, 0}},
        {"hide the cursor", "\x1b[?25l", {}, {0, 0}},
        {"cursor style and window operations are silent", "\x1b[2q\x1b[8;1;1ta", {"a"}, {1, 0}},
        {"a sequence with an intermediate is consumed silently", "\x1b[2 q", {}, {0, 0}},
        {"unknown final", "\x1b[5y", {}, {0, 0}, "", {"Unrecognized control sequence: y"}},
        {"controls inside a sequence act", "ab\x1b[\r1CX", {"aX"}, {2, 0}},
        {"huge counts stay on the screen",
         "abc\x1b[1;2H\x1b[4294967295@\x1b[999999999X\x1b[999999999P\x1b[4294967295A\x1b[999999999L"
         "\x1b[999999999S\x1b[999999999T\x1b[99999999999;99999999999H",
         {}, {19, 4}},
    };
}

// Here the question is where a sequence ends. The X after it shows that the parser is back to
// printing text; only the unterminated command leaves the screen empty, since even its line break
// is swallowed.
std::vector<Case> stringCases()
{
    // CAN (0x18) and SUB (0x1a) abort a sequence from any of these states. The 10000-byte title
    // and the 200 separators exceed what is kept, yet the parser must still find the end, or the
    // rest of the input would be lost.
    return {
        {"title ends with BEL", "\x1b]0;title\x07X", {"X"}, {1, 0}},
        {"title ends with the string terminator", "\x1b]0;title\x1b\\X", {"X"}, {1, 0}},
        {"unterminated command swallows the rest", "\x1b]0;abc\r\nXYZ", {}, {0, 0}},
        {"cancel ends a command", "\x1b]0;abc\x18X", {"X"}, {1, 0}},
        {"substitute ends a command", "\x1b]0;abc\x1aX", {"X"}, {1, 0}},
        {"cancel ends a control sequence", "\x1b[31\x18X", {"X"}, {1, 0}},
        {"cancel ends an escape", "\x1b\x18X", {"X"}, {1, 0}},
        {"a long command is dropped but ended", "\x1b]0;" + std::string(10000, 'a') + "\x07X", {"X"}, {1, 0}},
        {"parameters beyond the limit are ignored", "\x1b[" + std::string(200, ';') + "5mX", {"X"}, {1, 0}},
    };
}

// Fixes the screen size for every table, so a case with other dimensions has to call
// runStreamCase() itself.
void runCase(const Case &c)
{
    runStreamCase(c, kColumns, kRows);
}

} // namespace

TEST(ParserTest, TextAndUnicode)
{
    for (const Case &c : textAndUnicodeCases())
        runCase(c);
}

TEST(ParserTest, ControlCharacters)
{
    for (const Case &c : controlCases())
        runCase(c);
}

TEST(ParserTest, EscapeSequences)
{
    for (const Case &c : escapeCases())
        runCase(c);
}

TEST(ParserTest, ControlSequences)
{
    for (const Case &c : controlSequenceCases())
        runCase(c);
}

TEST(ParserTest, StringsAndLimits)
{
    for (const Case &c : stringCases())
        runCase(c);
}

// Rows compared as text cannot show how a character is spread over cells, so this looks at the
// cells themselves.
TEST(ParserTest, CodePointsAreStoredWhole)
{
    Screen s(kColumns, kRows);
    s.feed("\xF0\x9F\x98\x80" "e\xCC\x81");
    // F0 9F 98 80 decodes to U+1F600 and is held in one cell, not as two surrogates. It is two
    // columns wide, so column 1 holds the tail marker and the e starts at column 2, where the
    // acute accent turns it into U+00E9.
    EXPECT_EQ(s.cell(0, 0).character, 0x1F600u);
    EXPECT_EQ(s.cell(1, 0).character, term::StyledChar::kWideTail);
    EXPECT_EQ(s.cell(2, 0).character, 0xE9u);
}

// The cut falls inside the number 31. The digit 3 has to survive until the next feed() so that 3
// and 1 make 31, which is foreground 1; a parser that started over would print "1mX".
TEST(ParserTest, SequenceSplitAcrossReadsParsesAsOne)
{
    Screen s(kColumns, kRows);
    s.feed("\x1b[3").feed("1mX");
    EXPECT_EQ(s.cell(0, 0).foreground, 1);
    EXPECT_EQ(s.row(0), "X");
}
