#pragma once
// A terminal session: one connection to a shell joined to the emulator that interprets its output.
// The owner pumps it (processInput), writes the user's keys into it and reads the screen back from
// its context. Input the shell cannot take yet is queued and sent when the connection has room,
// so writing never waits.

#include "Connection.h"
#include "Context.h"
#include "Dispatcher.h"
#include "Parser.h"

#include <memory>
#include <string>
#include <vector>

namespace term {

class Terminal {
public:
    // Told when queued input starts or stops waiting for the connection to take more, so that an
    // event loop can watch the connection's descriptor and call flushPendingInput.
    class WriteWatcher {
    public:
        virtual ~WriteWatcher() = default;
        virtual void setWatchingWritable(bool watching) = 0;
    };

    // The most one pump step reads.
    static constexpr size_t kReadLimit = 8 * 1024 * 1024;
    // The read buffer starts this small and doubles (up to kReadLimit) only while reads fill it.
    static constexpr size_t kInitialReadBufferSize = 64 * 1024;

    Terminal(std::unique_ptr<Connection> connection, int columns, int rows, int scrollbackLines,
             Context::BellCallback bell = {}, Context::ResizeCallback resize = {});
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    Connection &connection() { return *m_connection; }
    Context &context() { return m_context; }
    const Context &context() const { return m_context; }

    // One pump step: reads what the connection has (at most limit bytes), parses it and answers
    // a pending request of the program. Answers the bytes read.
    size_t processInput(size_t limit = kReadLimit);
    // Whether each pump step also refreshes the connection's process facts (on by default). An
    // owner that pumps often turns it off and refreshes them itself at its own pace.
    void setUpdatesProcessInfo(bool on) { m_updatesProcessInfo = on; }
    // Sends bytes to the connection: at once as far as it takes them, the rest when it has room.
    void writeAll(const char *bytes, size_t length);
    void writeAll(std::string_view bytes) { writeAll(bytes.data(), bytes.size()); }
    // Sends queued input as far as the connection takes it.
    void flushPendingInput();
    size_t pendingInputSize() const { return m_pendingInput.size() - m_pendingOffset; }
    void sendFunctionKey(unsigned n);
    void resumeSession();
    void resize(uint64_t columns, uint64_t rows);
    void setWriteWatcher(WriteWatcher *watcher) { m_writeWatcher = watcher; }
    // Size of the read buffer allocated so far (none before the first read).
    size_t readBufferSize() const { return m_readBuffer.size(); }

    // Set whenever the screen may have changed; the owner clears it after copying the screen.
    bool changed = false;

private:
    void setWaitingForRoom(bool waiting);
    void dropPendingInput();

    std::unique_ptr<Connection> m_connection;
    Context m_context;
    Dispatcher m_dispatcher;
    Parser m_parser;
    std::vector<unsigned char> m_readBuffer;
    std::string m_pendingInput;
    size_t m_pendingOffset = 0;
    WriteWatcher *m_writeWatcher = nullptr;
    bool m_waitingForRoom = false;
    bool m_updatesProcessInfo = true;
};

} // namespace term
