#pragma once
// A screen fed with bytes, as a session feeds it: context, dispatcher and parser, with the
// diagnostics collected instead of printed.

#include "CodePoints.h"
#include "Context.h"
#include "Diagnostics.h"
#include "Dispatcher.h"
#include "Parser.h"

#include <string>
#include <string_view>
#include <vector>

class Screen {
public:
    explicit Screen(int columns = 80, int rows = 25, int scrollback = 1000);
    ~Screen();

    Screen &feed(std::string_view bytes);
    // Text of a visible row in UTF-8: never-written cells read as spaces, the second cells of wide
    // characters are left out, trailing spaces dropped.
    std::string row(int r) const;
    // The visible rows, trailing empty rows dropped.
    std::vector<std::string> rows() const;
    term::StyledChar cell(int column, int row) const { return context.textArea().read({column, row}); }
    // The pending reply, as the session would send it.
    std::string reply() { return std::string(context.getResponse()); }
    // Everything observable, as text: cells with attributes, cursor, modes, reply, diagnostics.
    std::string snapshot();

    term::Context context;
    term::Dispatcher dispatcher;
    term::Parser parser;
    std::vector<std::string> diagnostics;

private:
    term::DiagnosticSink m_previousSink;
};

std::string utf8(uint32_t codePoint);

// A byte stream and what it must leave: the visible rows (trailing empty rows left out), the
// cursor, the replies and the diagnostics.
struct StreamCase {
    const char *name;
    std::string input;
    std::vector<std::string> rows;
    term::LongTuple cursor;
    std::string reply = {};
    std::vector<std::string> diagnostics = {};
};

// Feeds the stream whole and checks the case; then split at every position and byte by byte,
// which must give exactly the same result.
void runStreamCase(const StreamCase &c, int columns, int rows);
// Only the second half: the stream split anywhere or byte by byte leaves what it leaves whole.
void expectSameInPieces(std::string_view input, int columns, int rows);
