/*
 * Feeds byte streams through a real parser, dispatcher and context and turns the resulting screen
 * into text that tests can compare. Screen joins the three and gathers diagnostics for as long as
 * it lives; its rows give the visible text, and its snapshot adds attributes, cursor, margins and
 * counters. A stream case is checked first with its input fed whole, then the same bytes are cut
 * at every position and fed singly, and the snapshots must match.
 */
#include "ScreenHarness.h"
#include "ScreenRuns.h"

#include <gtest/gtest.h>

#include <sstream>

// The lead byte takes the high bits and each further byte six more: 0xE9 gives 0xC0 | 3 and 0x80 |
// 0x29, that is C3 A9.
std::string utf8(uint32_t c)
{
    std::string s;
    if (c < 0x80) {
        s.push_back(char(c));
    } else if (c < 0x800) {
        s.push_back(char(0xC0 | (c >> 6)));
        s.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        s.push_back(char(0xE0 | (c >> 12)));
        s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(char(0x80 | (c & 0x3F)));
    } else {
        s.push_back(char(0xF0 | (c >> 18)));
        s.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        s.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        s.push_back(char(0x80 | (c & 0x3F)));
    }
    return s;
}

Screen::Screen(int columns, int rows, int scrollback)
    : context(columns, rows, scrollback)
    , dispatcher(context)
    , parser(dispatcher)
{
    // The sink captures this, so it must not outlive the object. The one it replaces is kept for
    // the destructor to put back, which means overlapping Screens have to end in reverse order of
    // creation, as nested locals do.
    m_previousSink = term::setDiagnosticSink([this](std::string_view line) { diagnostics.emplace_back(line); });
}

Screen::~Screen()
{
    term::setDiagnosticSink(std::move(m_previousSink));
}

Screen &Screen::feed(std::string_view bytes)
{
    parser.parse(bytes.data(), bytes.size());
    return *this;
}

std::string Screen::row(int r) const
{
    std::string text;
    const int columns = int(context.textArea().width());
    for (int c = 0; c < columns; ++c) {
        const uint32_t ch = cell(c, r).character;
        if (ch != term::StyledChar::kWideTail)
            term::appendUtf8(text, ch == 0 ? U' ' : char32_t(ch));   // a combined character with its marks
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

std::vector<std::string> Screen::rows() const
{
    std::vector<std::string> result;
    for (int r = 0; r < int(context.textArea().height()); ++r)
        result.push_back(row(r));
    while (!result.empty() && result.back().empty())
        result.pop_back();
    return result;
}

std::string Screen::snapshot()
{
    std::ostringstream out;
    const term::TextArea &area = context.textArea();
    for (int r = 0; r < int(area.height()); ++r) {
        out << row(r) << '|';
        for (int c = 0; c < int(area.width()); ++c) {
            const term::StyledChar x = cell(c, r);
            // Only cells that differ from plain 15 on 0 are listed, which keeps a failure
            // readable: a cell in column 2 that is merely bold adds " 2:15/0/1000000".
            if (x.foreground != 15 || x.background != 0 || x.bold || x.inverse || x.underline || x.blink || x.faint
                || x.explicitForeground || x.explicitBackground)
                out << ' ' << c << ':' << int(x.foreground) << '/' << int(x.background) << '/' << int(x.bold)
                    << int(x.inverse) << int(x.underline) << int(x.blink) << int(x.faint) << int(x.explicitForeground)
                    << int(x.explicitBackground);
        }
        out << '\n';
    }
    const term::StyledChar &s = context.style();
    out << "cursor " << context.cursorLoc().x << ',' << context.cursorLoc().y << " wrap " << context.pendingWrap()
        << " style " << int(s.foreground) << '/' << int(s.background) << '/' << int(s.bold) << int(s.inverse)
        << int(s.underline) << int(s.blink) << " margins " << context.topMargin() << '-' << context.bottomMargin()
        << " buffer " << context.bufferIndex() << " shown " << context.shouldShowCursor() << " lines "
        << area.totalLines() << " dropped " << area.droppedLines() << " reply " << reply() << '\n';
    for (const std::string &d : diagnostics)
        out << "diag " << d << '\n';
    return out.str();
}

void expectSameInPieces(std::string_view input, int columns, int rows)
{
    Screen reference(columns, rows);
    const std::string expected = reference.feed(input).snapshot();
    // Both parts hold at least one byte, so a three-byte sequence is cut as 1+2 and 2+1. Each cut
    // needs a fresh Screen, since parser state and screen contents carry over between feeds.
    for (size_t split = 1; split < input.size(); ++split) {
        Screen s(columns, rows);
        s.feed(input.substr(0, split));
        s.feed(input.substr(split));
        ASSERT_EQ(s.snapshot(), expected) << "split at " << split;
    }
    Screen bytewise(columns, rows);
    for (char ch : input)
        bytewise.feed(std::string_view(&ch, 1));
    EXPECT_EQ(bytewise.snapshot(), expected) << "byte by byte";
}

void runStreamCase(const StreamCase &c, int columns, int rows)
{
    // The trace also names the case when a comparison inside expectSameInPieces() fails, where
    // only the split position is known.
    SCOPED_TRACE(c.name);
    Screen whole(columns, rows);
    whole.feed(c.input);
    EXPECT_EQ(whole.rows(), c.rows);
    EXPECT_EQ(whole.context.cursorLoc(), c.cursor)
        << whole.context.cursorLoc().x << ',' << whole.context.cursorLoc().y;
    EXPECT_EQ(whole.diagnostics, c.diagnostics);
    EXPECT_EQ(whole.reply(), c.reply);
    expectSameInPieces(c.input, columns, rows);
}
