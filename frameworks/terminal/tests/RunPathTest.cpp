// Text is written in whole runs where it can be (printable ASCII, well-formed UTF-8) and one
// character at a time otherwise. Seeded random mixes of text, broken UTF-8, colours, wrapping,
// cursor movement, editing and modes must leave exactly the same state whichever way they are
// fed: in one piece, in random pieces, or byte by byte through the one-byte entry point, which
// never takes a run.

#include "ScreenHarness.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>

namespace {

// Pieces of output the generator picks from; text is added separately.
const char *const kSequences[] = {
    "\r", "\n", "\r\n", "\r\n", "\b", "\t", "\x07",
    "\x1b[31m", "\x1b[1;32m", "\x1b[0m", "\x1b[m", "\x1b[38;5;208m", "\x1b[44m", "\x1b[7m", "\x1b[4;5m",
    "\x1b[H", "\x1b[3;5H", "\x1b[A", "\x1b[2B", "\x1b[C", "\x1b[4D", "\x1b[7G", "\x1b[2d",
    "\x1b[K", "\x1b[1K", "\x1b[2K", "\x1b[J", "\x1b[2J", "\x1b[3@", "\x1b[2P", "\x1b[4X", "\x1b[L", "\x1b[2M",
    "\x1b[S", "\x1b[T", "\x1b[2;4r", "\x1b[r", "\x1b" "7", "\x1b" "8", "\x1b" "D", "\x1b" "M", "\x1b" "E",
    "\x1b[?7l", "\x1b[?7h", "\x1b[4h", "\x1b[4l", "\x1b(0", "\x1b(B", "\x0e", "\x0f", "\x1b[20h", "\x1b[20l",
    "\x1b[?1049h", "\x1b[?1049l", "\x1b[?6h", "\x1b[?6l", "\x1b[?5", "\x1b]0;title\x07",
    // More parameters than are kept: the last kept one must not take the digits that follow.
    "\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;44;45;46m",
};

// Characters beyond ASCII, well-formed or not, including those the screen treats specially.
const char *const kUnicode[] = {
    "\xC3\xA9", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80", "\xCC\x81", "\xCC\x80", "\xC2\x85", "\xEF\xBF\xBD",
    "\xE0\x80\x81", "\xE0\x81\xBF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC3", "\xE6\xBC", "\x80", "\xFF",
    "\xC0\xAF", "\x7f",
};

std::string randomStream(uint32_t seed, size_t pieces)
{
    std::mt19937 random(seed);
    const auto pick = [&](size_t n) { return size_t(random() % n); };
    std::string s;
    for (size_t p = 0; p < pieces; ++p) {
        switch (pick(4)) {
        case 0:
        case 1: {
            // A run of printable ASCII, short or longer than a row.
            const size_t length = pick(3) == 0 ? pick(60) : pick(8);
            for (size_t i = 0; i < length; ++i)
                s.push_back(char(0x20 + pick(0x5F)));
            break;
        }
        case 2:
            for (size_t i = pick(6); i > 0; --i)
                s += pick(3) == 0 ? std::string(1, char('a' + pick(26))) : kUnicode[pick(std::size(kUnicode))];
            break;
        default:
            s += kSequences[pick(std::size(kSequences))];
            break;
        }
    }
    return s;
}

// Everything observable, stored lines of both screens included, cell by cell.
std::string state(Screen &screen)
{
    std::ostringstream out;
    out << screen.snapshot();
    const term::TextArea &area = screen.context.textArea();
    for (uint64_t i = 0; i < area.totalLines(); ++i) {
        out << "line " << i << ':';
        for (const term::StyledChar &c : area.lineForIndex(i)) {
            uint64_t bits;
            std::memcpy(&bits, &c, sizeof bits);
            out << ' ' << std::hex << bits << std::dec;
        }
        out << '\n';
    }
    return out.str();
}

} // namespace

TEST(RunPathTest, RunsAndSingleCharactersGiveTheSameScreen)
{
    struct Size {
        int columns, rows;
    };
    for (const Size size : {Size{10, 4}, Size{23, 6}, Size{80, 25}}) {
        for (uint32_t seed = 1; seed <= 40; ++seed) {
            SCOPED_TRACE("size " + std::to_string(size.columns) + "x" + std::to_string(size.rows) + ", seed "
                         + std::to_string(seed));
            const std::string input = randomStream(seed, 400);

            Screen whole(size.columns, size.rows);
            whole.feed(input);
            const std::string expected = state(whole);

            Screen bytewise(size.columns, size.rows);
            for (unsigned char byte : input)
                bytewise.parser.parse(uint8_t(byte));
            ASSERT_EQ(state(bytewise), expected) << "byte by byte";

            Screen pieces(size.columns, size.rows);
            std::mt19937 random(seed);
            for (size_t at = 0; at < input.size();) {
                const size_t n = std::min<size_t>(1 + random() % 97, input.size() - at);
                pieces.feed(std::string_view(input).substr(at, n));
                at += n;
            }
            ASSERT_EQ(state(pieces), expected) << "in random pieces";
        }
    }
}

TEST(RunPathTest, LongRunsWrapScrollAndRecycleLikeSingleCharacters)
{
    // Rows of text longer than the screen, in colour and in UTF-8, until the scrollback is full
    // and recycles its oldest lines.
    std::string input;
    for (int i = 0; i < 1600; ++i) {
        input += "\x1b[" + std::to_string(31 + i % 7) + "m" + std::string(size_t(i % 37), char('A' + i % 26));
        for (int k = 0; k < i % 5; ++k)
            input += "\xE6\xBC\xA2\xC3\xA9";
        input += i % 4 == 0 ? " " : "\r\n";
    }
    Screen whole(16, 5);
    whole.feed(input);
    Screen bytewise(16, 5);
    for (unsigned char byte : input)
        bytewise.parser.parse(uint8_t(byte));
    EXPECT_EQ(state(bytewise), state(whole));
    EXPECT_GT(whole.context.textArea().droppedLines(), 0u);
}

TEST(RunPathTest, ColourSequencesOfEveryShapeGiveTheSameScreen)
{
    // Colour and attribute sequences of random shapes: empty and missing parameters, values that
    // wrap around, 256-colour forms, more parameters than the short form takes, and near misses
    // (other final bytes, private or cut-off sequences, control characters inside), between
    // short runs of text, so that sequences often end one buffer and start the next.
    const char *const kParameters[] = {"", "0", "1", "4", "5", "7", "24", "27", "31", "39", "44", "49", "97",
                                       "107", "38;5;208", "48;5;17", "38;5", "38;2;1;2;3", "4294967297",
                                       "00031", "2147483648"};
    const char *const kFinals[] = {"m", "m", "m", "m", "m", "M", "n", "?m", "\x18", "\x07m"};
    for (uint32_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        const auto pick = [&](size_t n) { return size_t(random() % n); };
        std::string input;
        for (int piece = 0; piece < 300; ++piece) {
            input += "\x1b[";
            if (pick(8) == 0)
                input += '?';
            const size_t count = pick(4) == 0 ? pick(12) : pick(3);
            for (size_t k = 0; k < count; ++k) {
                if (k > 0)
                    input += ';';
                input += kParameters[pick(std::size(kParameters))];
            }
            input += kFinals[pick(std::size(kFinals))];
            for (size_t k = pick(7); k > 0; --k)
                input += char('a' + pick(26));
            if (pick(10) == 0)
                input += "\r\n";
        }

        Screen whole(20, 5);
        whole.feed(input);
        const std::string expected = state(whole);

        Screen bytewise(20, 5);
        for (unsigned char byte : input)
            bytewise.parser.parse(uint8_t(byte));
        ASSERT_EQ(state(bytewise), expected) << "byte by byte";

        Screen pieces(20, 5);
        for (size_t at = 0; at < input.size();) {
            const size_t n = std::min<size_t>(1 + random() % 13, input.size() - at);
            pieces.feed(std::string_view(input).substr(at, n));
            at += n;
        }
        ASSERT_EQ(state(pieces), expected) << "in random pieces";
    }
}
