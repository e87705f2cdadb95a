// How fast the terminal core takes a program's output, and how much a full scrollback costs.
//
// Streams of about 100 MB are parsed into an 80×25 screen with a 10,000-line scrollback, in
// 64 KiB pieces as reads would deliver them. Figures only; nothing passes or fails.

#include "Context.h"
#include "Diagnostics.h"
#include "Dispatcher.h"
#include "Parser.h"
#include "Terminal.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The default stream size; a second argument gives another in MiB (small ones suit callgrind).
size_t streamBytes = 100u << 20;
constexpr size_t kReadSize = 64u << 10;
constexpr int kColumns = 80;
constexpr int kRows = 25;
constexpr int kScrollback = 10000;

std::string plainLines()
{
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i) {
        std::string line = "line " + std::to_string(i) + ": ";
        while (line.size() < 78)
            line += "the quick brown fox jumps over the lazy dog ";
        line.resize(78);
        s += line + "\r\n";
    }
    return s;
}

std::string colourLines()
{
    // A colour change every four characters, as ls --color or a syntax highlighter writes.
    static const char *sgr[] = {"\x1b[31m", "\x1b[1;32m", "\x1b[0m", "\x1b[38;5;208m", "\x1b[44m", "\x1b[m"};
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i) {
        std::string line;
        for (int k = 0; k < 19; ++k)
            line += std::string(sgr[(i + k) % 6]) + "abcd";
        s += line + "\x1b[0m\r\n";
    }
    return s;
}

std::string cjkLines()
{
    std::string s;
    for (int i = 0; s.size() < (1u << 20); ++i) {
        std::string line;
        for (int k = 0; k < 39; ++k)
            line += "\xE6\xBC\xA2"; // 漢
        s += line + "\r\n";
    }
    return s;
}

struct Emulator {
    Emulator()
        : context(kColumns, kRows, kScrollback)
        , dispatcher(context)
        , parser(dispatcher)
    {
    }
    term::Context context;
    term::Dispatcher dispatcher;
    term::Parser parser;
};

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void throughput(const char *name, const std::string &chunk)
{
    Emulator e;
    // One warm-up pass fills the scrollback, so the measured passes recycle lines as a long run does.
    e.parser.parse(chunk.data(), chunk.size());
    const size_t passes = std::max<size_t>(1, streamBytes / chunk.size());
    const auto start = std::chrono::steady_clock::now();
    for (size_t p = 0; p < passes; ++p) {
        for (size_t offset = 0; offset < chunk.size(); offset += kReadSize)
            e.parser.parse(chunk.data() + offset, std::min(kReadSize, chunk.size() - offset));
    }
    const double seconds = secondsSince(start);
    const double mb = double(passes * chunk.size()) / 1e6;
    std::printf("%-34s %8.0f MB/s  (%.2f MB in %.3f s)\n", name, mb / seconds, mb, seconds);
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

void memory()
{
    const size_t before = heapInUse();
    {
        Emulator e;
        const size_t empty = heapInUse() - before;
        std::string line(kColumns, 'x');
        line += "\r\n";
        std::string block;
        for (int i = 0; i < 1000; ++i)
            block += line;
        for (int i = 0; i < 12; ++i)
            e.parser.parse(block.data(), block.size());
        const size_t full = heapInUse() - before;
        std::printf("%-34s %8.2f MB  (empty terminal %.2f MB, %llu lines stored)\n",
                    "memory, full 80-column scrollback", double(full) / 1e6, double(empty) / 1e6,
                    static_cast<unsigned long long>(e.context.textArea().totalLines()));

        const auto start = std::chrono::steady_clock::now();
        e.context.resize(100, 30, false, true, true);
        e.context.resize(80, 25, false, true, true);
        std::printf("%-34s %8.2f ms  (two resizes of %llu lines)\n", "re-wrap on resize",
                    secondsSince(start) * 1e3, static_cast<unsigned long long>(e.context.textArea().totalLines()));
    }
}

} // namespace

int main(int argc, char **argv)
{
    // An argument picks one figure (plain, colour, cjk, memory or all); a second sets the stream's MiB.
    const std::string only = argc > 1 ? argv[1] : "";
    if (argc > 2)
        streamBytes = size_t(std::max(1, std::atoi(argv[2]))) << 20;
    const auto wanted = [&](const char *name) { return only.empty() || only == "all" || only == name; };
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(sched_getcpu(), &set);
    sched_setaffinity(0, sizeof set, &set);
    term::setDiagnosticSink([](std::string_view) {});

    if (wanted("plain"))
        throughput("plain 80-column ASCII lines", plainLines());
    if (wanted("colour"))
        throughput("colour change every 4 characters", colourLines());
    if (wanted("cjk"))
        throughput("UTF-8 CJK lines", cjkLines());
    if (wanted("memory"))
        memory();
    return 0;
}
