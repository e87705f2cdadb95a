/*
 * Pumps bytes both ways between a connection and the emulator. Output is read into one growing
 * buffer and parsed into the context, whose reply then goes back through the same queue as the
 * user's keys. That queue is a string with an offset marking what was already sent; when the
 * connection takes no more, the rest stays queued and the write watcher is told. Losing the
 * connection empties the queue.
 */
#include "Terminal.h"

#include <cerrno>

namespace term {

namespace {
// The bytes after ESC that function keys 1 to 20 send.
constexpr const char *kFunctionKeys[] = {
    "OP",   "OQ",   "OR",   "OS",   "[15~", "[17~", "[18~", "[19~", "[20~", "[21~",
    "[23~", "[24~", "[25~", "[26~", "[28~", "[29~", "[31~", "[32~", "[33~", "[34~",
};
} // namespace

// The context goes to the dispatcher and the dispatcher to the parser, so these members must stay
// declared in this order, which is the order they are constructed in.
Terminal::Terminal(std::unique_ptr<Connection> connection, int columns, int rows, int scrollbackLines,
                   Context::BellCallback bell, Context::ResizeCallback resize)
    : m_connection(std::move(connection))
    , m_context(columns, rows, scrollbackLines, std::move(bell), std::move(resize))
    , m_dispatcher(m_context)
    , m_parser(m_dispatcher)
{
}

size_t Terminal::processInput(size_t limit)
{
    m_connection->update();
    const int state = m_connection->state();
    if (state == Disconnected || state == Suspended) {
        // A suspended session keeps its queued input for when it resumes; a disconnected one
        // discards it.
        if (state == Disconnected)
            dropPendingInput();
        return 0;
    }
    size_t total = 0;
    flushPendingInput();
    while (limit > 0) {
        if (m_readBuffer.empty())
            m_readBuffer.resize(kInitialReadBufferSize);
        const size_t chunk = std::min(m_readBuffer.size(), limit);
        const int64_t n = m_connection->read(m_readBuffer.data(), chunk);
        if (n <= 0)
            break;
        changed = true;
        m_parser.parse(m_readBuffer.data(), size_t(n));
        total += size_t(n);
        limit -= std::min(size_t(n), limit);
        // The buffer grows only after a read that filled it, and after its bytes were parsed.
        // Seven doublings lead from 64 KiB to the 8 MiB limit.
        if (size_t(n) == m_readBuffer.size() && m_readBuffer.size() < kReadLimit)
            m_readBuffer.resize(std::min(m_readBuffer.size() * 2, kReadLimit));
    }
    const std::string_view reply = m_context.getResponse();
    if (!reply.empty())
        writeAll(reply);
    if (m_updatesProcessInfo)
        m_connection->updateProcessInfo();
    return total;
}

void Terminal::writeAll(const char *bytes, size_t length)
{
    if (length == 0)
        return;
    if (m_connection->state() != Connected) {
        dropPendingInput();
        return;
    }
    // New bytes join the end of the queue even when they could be sent at once, which keeps them
    // behind earlier input.
    m_pendingInput.append(bytes, length);
    flushPendingInput();
}

void Terminal::flushPendingInput()
{
    while (pendingInputSize() > 0) {
        if (m_connection->state() != Connected) {
            dropPendingInput();
            return;
        }
        // Cleared so that a write failing without setting errno is not judged by an older EAGAIN
        // and left waiting.
        errno = 0;
        const int64_t n = m_connection->write(m_pendingInput.data() + m_pendingOffset, pendingInputSize());
        if (n >= 0) {
            m_pendingOffset += size_t(n);
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The shell is not reading; the rest goes when it has room again.
            if (m_pendingOffset > m_pendingInput.size() / 2) {
                // Sent bytes are cut off only once they exceed half the queue, which limits how
                // often the rest is moved: with 100 bytes queued, 60 sent are removed, while 40
                // sent just stay behind the offset.
                m_pendingInput.erase(0, m_pendingOffset);
                m_pendingOffset = 0;
            }
            setWaitingForRoom(true);
            return;
        }
        // Any other failure abandons what is left.
        dropPendingInput();
        return;
    }
    // Text and offset are reset together, because the pending size is their difference.
    m_pendingInput.clear();
    m_pendingOffset = 0;
    setWaitingForRoom(false);
}

void Terminal::dropPendingInput()
{
    m_pendingInput.clear();
    m_pendingOffset = 0;
    setWaitingForRoom(false);
}

void Terminal::setWaitingForRoom(bool waiting)
{
    // The watcher hears of changes only, so one set while input is already waiting is not told
    // until the next change.
    if (waiting == m_waitingForRoom)
        return;
    m_waitingForRoom = waiting;
    if (m_writeWatcher)
        m_writeWatcher->setWatchingWritable(waiting);
}

void Terminal::sendFunctionKey(unsigned n)
{
    // Keys count from 1: key 5 takes entry 4 and sends ESC [15~. Other numbers are ignored.
    if (n < 1 || n > std::size(kFunctionKeys))
        return;
    std::string sequence("\x1b");
    sequence += kFunctionKeys[n - 1];
    writeAll(sequence);
}

void Terminal::resumeSession()
{
    TextArea &area = m_context.textArea();
    // The cursor first goes to the end of the last stored line, so the note appears below the
    // existing text rather than over it.
    m_context.setCursorLoc(area.gridLocForLineLoc(area.lastLineEnd()));
    m_context.pushCursorToFirstColOfNewLine();
    static constexpr unsigned char kNote[] = "Resuming...";
    m_context.echoAscii(kNote, sizeof(kNote) - 1);
    m_context.pushCursorToFirstColOfNewLine();
    changed = true;
    m_connection->resume();
}

void Terminal::resize(uint64_t columns, uint64_t rows)
{
    // Output already waiting was written for the old size, so it is parsed before the context
    // changes. The second pump picks up what has arrived since.
    processInput();
    m_context.resize(int(columns), int(rows), false, true, true);
    m_connection->resize(columns, rows);
    changed = true;
    processInput();
}

} // namespace term
