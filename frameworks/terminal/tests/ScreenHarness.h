#pragma once
// A screen fed with bytes, as a session feeds it: context, dispatcher and parser, with the
// diagnostics collected instead of printed.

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
    // Text of a visible row in UTF-8: never-written cells read as spaces, trailing spaces dropped.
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
