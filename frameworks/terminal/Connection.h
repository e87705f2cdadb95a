#pragma once
// What a terminal session needs of the far side: a shell on a pseudo-terminal here, a remote
// shell elsewhere. Reads and writes never block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace term {

enum ConnectionState { Disconnected = 0, Connecting = 1, Connected = 2, Suspended = 3 };

class Connection {
public:
    virtual ~Connection() = default;

    virtual void start() = 0;
    virtual void logout() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual int state() const = 0;
    virtual bool running() const = 0;
    // Per-pump housekeeping.
    virtual void update() = 0;
    // Bytes read; -1 when not connected or nothing can be read now.
    virtual int64_t read(void *buffer, size_t size) = 0;
    // Bytes written; -1 with errno set on error, when the far side cannot take more now (EAGAIN)
    // or when not connected.
    virtual int64_t write(const void *bytes, size_t size) = 0;
    virtual void resize(uint64_t columns, uint64_t rows) = 0;
    virtual std::string activeProcessName() const = 0;
    virtual std::string workingPath() const = 0;
    // The foreground process first, then its ancestors.
    virtual std::vector<std::string> allProcessNames() const = 0;
    virtual std::string message() const = 0;
    virtual void clearErrorMessage() = 0;
    virtual void setPassword(std::string_view password) = 0;
    virtual void updateProcessInfo() = 0;
    // A descriptor an event loop can watch for output and for room to write; -1 when there is none.
    virtual int descriptor() const { return -1; }
};

} // namespace term
