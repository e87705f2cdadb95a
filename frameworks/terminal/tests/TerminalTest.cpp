// The session pump and input queue over a scripted connection.

#include "FakeConnection.h"
#include "Terminal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>

namespace {

// Keeps the whole history rather than the latest state, so a test also notices a redundant switch:
// {true, false} means exactly one turn on and one off.
class Watcher final : public term::Terminal::WriteWatcher {
public:
    std::vector<bool> calls;
    void setWatchingWritable(bool watching) override { calls.push_back(watching); }
};

// The terminal owns the connection. The raw pointer is taken before the move and stays usable for
// as long as the terminal lives.
struct Session {
    Session()
    {
        auto c = std::make_unique<FakeConnection>();
        fake = c.get();
        terminal = std::make_unique<term::Terminal>(std::move(c), 80, 25, 10000);
    }
    std::string row(int r)
    {
        std::string text;
        for (int c = 0; c < 80; ++c) {
            const uint32_t ch = terminal->context().textArea().read({c, r}).character;
            // Each character is narrowed to one byte, so this helper suits ASCII output only.
            text.push_back(ch ? char(ch) : ' ');
        }
        // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an
        // empty string.
        return text.substr(0, text.find_last_not_of(' ') + 1);
    }
    FakeConnection *fake;
    std::unique_ptr<term::Terminal> terminal;
};

} // namespace

TEST(TerminalTest, SuspendedOrDisconnectedSessionsReadNothing)
{
    for (int state : {term::Suspended, term::Disconnected}) {
        Session s;
        s.fake->currentState = state;
        // The text would change the screen and the request would cause a reply, so reading any of
        // it would show up in the checks below. The connection itself is still updated once.
        s.fake->output.push_back("x\x1b[c");
        s.terminal->processInput();
        EXPECT_FALSE(s.terminal->changed);
        EXPECT_EQ(s.fake->output.size(), 1u);
        EXPECT_EQ(s.fake->writeCalls, 0);
        EXPECT_EQ(s.fake->updates, 1);
    }
}

TEST(TerminalTest, QuietPumpStillRefreshesProcessFacts)
{
    Session s;
    EXPECT_EQ(s.terminal->readBufferSize(), 0u) << "no read buffer before the first read";
    s.terminal->processInput();
    EXPECT_FALSE(s.terminal->changed);
    EXPECT_EQ(s.fake->processInfoUpdates, 1);
    // An owner that refreshes the facts at its own pace turns the per-pump refresh off.
    s.terminal->setUpdatesProcessInfo(false);
    s.fake->output.push_back("abc");
    EXPECT_EQ(s.terminal->processInput(), 3u);
    s.terminal->processInput();
    // Two more pumps, one with output and one without, leave the count at 1.
    EXPECT_EQ(s.fake->processInfoUpdates, 1);
}

TEST(TerminalTest, OnePumpReadsEverythingAvailableAndAnswersEveryRequestInOrder)
{
    Session s;
    // The word is split across reads and the requests follow in different chunks. After "hello"
    // the cursor is at column 5 counted from zero, reported as 1;6; the move to 2;3 is reported as
    // given.
    s.fake->output = {"hel", "lo\x1b[c\x1b[6n", "\x1b[2;3H\x1b[6n"};
    s.terminal->processInput();
    EXPECT_TRUE(s.terminal->changed);
    EXPECT_EQ(s.row(0), "hello");
    EXPECT_EQ(s.fake->written, "\x1b[?6c\x1b[1;6R\x1b[2;3R");
}

TEST(TerminalTest, ReadBufferGrowsOnlyWhileReadsFillIt)
{
    Session s;
    s.fake->output = {"small"};
    s.terminal->processInput();
    EXPECT_EQ(s.terminal->readBufferSize(), term::Terminal::kInitialReadBufferSize);
    // Three times the initial size cannot fit into one first read, so the buffer has to grow, and
    // the emptied queue shows that a single pump took it all.
    s.fake->output = {std::string(3 * term::Terminal::kInitialReadBufferSize, 'x')};
    s.terminal->processInput();
    EXPECT_GT(s.terminal->readBufferSize(), term::Terminal::kInitialReadBufferSize);
    EXPECT_LE(s.terminal->readBufferSize(), term::Terminal::kReadLimit);
    EXPECT_TRUE(s.fake->output.empty());
}

TEST(TerminalTest, PumpStopsAtItsLimit)
{
    Session s;
    s.fake->output = {std::string(100, 'a'), std::string(100, 'b')};
    // The limit covers the pump as a whole: 100 bytes of the first chunk and 50 of the second,
    // leaving 50 behind for the next pump.
    s.terminal->processInput(150);
    ASSERT_EQ(s.fake->output.size(), 1u);
    EXPECT_EQ(s.fake->output.front().size(), 50u);
}

TEST(TerminalTest, FunctionKeys)
{
    const std::pair<unsigned, const char *> cases[] = {
        {0, ""}, {1, "\x1bOP"}, {4, "\x1bOS"}, {5, "\x1b[15~"}, {12, "\x1b[24~"}, {20, "\x1b[34~"}, {21, ""},
    };
    // 0 and 21 lie just outside the supported keys 1 to 20 and send nothing. A new session for
    // each case starts with nothing written.
    for (const auto &[n, bytes] : cases) {
        Session s;
        s.terminal->sendFunctionKey(n);
        EXPECT_EQ(s.fake->written, bytes) << n;
    }
}

TEST(TerminalTest, ResumeNotePrintsOnItsOwnLine)
{
    Session s;
    s.fake->currentState = term::Suspended;
    s.terminal->resumeSession();
    EXPECT_TRUE(s.terminal->changed);
    // Even on an empty screen the note goes to the second row, and the cursor ends at the start of
    // the third.
    EXPECT_EQ(s.row(1), "Resuming...");
    EXPECT_EQ(s.terminal->context().cursorLoc(), (term::LongTuple{0, 2}));
    EXPECT_EQ(s.fake->currentState, term::Connected);

    // Here a partly filled line must stay intact, with the note below it.
    Session t;
    t.fake->output = {"$ ls"};
    t.terminal->processInput();
    t.terminal->resumeSession();
    EXPECT_EQ(t.row(0), "$ ls");
    EXPECT_EQ(t.row(1), "Resuming...");
}

TEST(TerminalTest, InputWaitsForRoomInsteadOfSpinning)
{
    Session s;
    Watcher watcher;
    s.terminal->setWriteWatcher(&watcher);
    // Room for 5 takes "hello" and leaves the 6 bytes of " world". Two write calls at most permit
    // one refused attempt, but no retry loop.
    s.fake->room = 5;
    s.terminal->writeAll("hello world");
    EXPECT_EQ(s.fake->written, "hello");
    EXPECT_EQ(s.terminal->pendingInputSize(), 6u);
    EXPECT_LE(s.fake->writeCalls, 2);
    EXPECT_EQ(watcher.calls, (std::vector<bool>{true}));

    s.terminal->writeAll("!");
    EXPECT_EQ(s.terminal->pendingInputSize(), 7u) << "later input queues behind";

    s.fake->room = 3;
    // Three more bytes go out and "rld!" still waits, so the watcher must not be switched off yet.
    s.terminal->flushPendingInput();
    EXPECT_EQ(s.fake->written, "hello wo");
    s.fake->room = SIZE_MAX;
    s.fake->output = {"\x1b[c"};
    s.terminal->processInput();
    EXPECT_EQ(s.fake->written, "hello world!\x1b[?6c") << "the pump sends the queue, then the reply";
    EXPECT_EQ(s.terminal->pendingInputSize(), 0u);
    EXPECT_EQ(watcher.calls, (std::vector<bool>{true, false}));
}

TEST(TerminalTest, InputToAnEndedSessionIsDropped)
{
    Session s;
    Watcher watcher;
    s.terminal->setWriteWatcher(&watcher);
    s.fake->room = 0;
    s.terminal->writeAll("typed");
    // The refused attempt counts as the one write call; no other may follow once the session has
    // ended.
    ASSERT_EQ(s.terminal->pendingInputSize(), 5u);

    s.fake->currentState = term::Disconnected;
    errno = EAGAIN; // a stale error number must not keep anything waiting
    s.terminal->writeAll("more");
    EXPECT_EQ(s.terminal->pendingInputSize(), 0u);
    s.terminal->flushPendingInput();
    s.terminal->processInput();
    EXPECT_EQ(s.fake->writeCalls, 1);
    EXPECT_EQ(watcher.calls, (std::vector<bool>{true, false}));
}

TEST(TerminalTest, ResizeReachesScreenAndConnection)
{
    Session s;
    s.fake->output = {std::string(100, 'x')};
    s.terminal->processInput();
    s.terminal->changed = false;
    s.terminal->resize(50, 10);
    EXPECT_TRUE(s.terminal->changed);
    EXPECT_EQ(s.terminal->context().textArea().width(), 50u);
    EXPECT_EQ(s.terminal->context().textArea().height(), 10u);
    EXPECT_EQ(s.fake->size, (std::pair<uint64_t, uint64_t>{50, 10}));
    // At 80 columns the text filled one row and 20 cells of the next. At 50 it fills two rows
    // exactly, so the cursor rests on the last cell with its wrap still pending.
    EXPECT_EQ(s.terminal->context().cursorLoc(), (term::LongTuple{49, 1})) << "after the last character";
    EXPECT_TRUE(s.terminal->context().pendingWrap());
}
