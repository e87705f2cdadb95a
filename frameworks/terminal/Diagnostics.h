#pragma once
// One-line reports of input the emulator does not understand (unknown control functions,
// malformed UTF-8, writes outside the screen). They go to standard output unless a sink is set,
// so that tests can look at them and the application can quieten them.

#include <functional>
#include <string_view>

namespace term {

using DiagnosticSink = std::function<void(std::string_view line)>;

// Reports one line (without its newline).
void diagnostic(std::string_view line);

// Replaces the sink (an empty function restores standard output); answers the previous one.
DiagnosticSink setDiagnosticSink(DiagnosticSink sink);

} // namespace term
