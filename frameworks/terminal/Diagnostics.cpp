/*
 * Hands each line to one sink shared by the whole program, or writes it to standard output and
 * flushes at once while no sink is set.
 */
#include "Diagnostics.h"

#include <cstdio>
#include <string>

namespace term {

namespace {
DiagnosticSink &currentSink()
{
    static DiagnosticSink sink;
    return sink;
}
} // namespace

void diagnostic(std::string_view line)
{
    if (const DiagnosticSink &sink = currentSink()) {
        sink(line);
        return;
    }
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

DiagnosticSink setDiagnosticSink(DiagnosticSink sink)
{
    // A moved-from function has an unspecified value, so the assignment after this must follow.
    DiagnosticSink previous = std::move(currentSink());
    currentSink() = std::move(sink);
    return previous;
}

} // namespace term
