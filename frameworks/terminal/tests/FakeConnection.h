#pragma once
// A connection whose far side is scripted: what it "wrote" is read back chunk by chunk, what is
// written to it is kept, and how much it takes at a time can be limited.

#include "Connection.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

class FakeConnection final : public term::Connection {
public:
    std::deque<std::string> output;  // what the far side will have written, read by read by read
    std::string written;             // what reached the far side
    size_t room = SIZE_MAX;          // how many more bytes the far side takes now
    int currentState = term::Connected;
    int writeCalls = 0;
    int processInfoUpdates = 0;
    int updates = 0;
    std::pair<uint64_t, uint64_t> size{0, 0};
    std::string errorMessage;
    std::vector<std::string> processNames{"fake"};

    void start() override {}
    void logout() override { currentState = term::Disconnected; }
    void suspend() override { currentState = term::Suspended; }
    void resume() override { currentState = term::Connected; }
    int state() const override { return currentState; }
    bool running() const override { return currentState == term::Connected; }
    void update() override { ++updates; }
    int64_t read(void *buffer, size_t capacity) override
    {
        if (currentState != term::Connected || output.empty()) {
            errno = EAGAIN;
            return -1;
        }
        std::string &front = output.front();
        const size_t n = std::min(capacity, front.size());
        std::memcpy(buffer, front.data(), n);
        front.erase(0, n);
        if (front.empty())
            output.pop_front();
        return int64_t(n);
    }
    int64_t write(const void *bytes, size_t length) override
    {
        ++writeCalls;
        if (currentState != term::Connected) {
            errno = EPIPE;
            return -1;
        }
        if (room == 0) {
            errno = EAGAIN;
            return -1;
        }
        const size_t n = std::min(length, room);
        room -= n;
        written.append(static_cast<const char *>(bytes), n);
        return int64_t(n);
    }
    void resize(uint64_t columns, uint64_t rows) override { size = {columns, rows}; }
    std::string activeProcessName() const override { return processNames.empty() ? "none" : processNames.front(); }
    std::string workingPath() const override { return "/"; }
    std::vector<std::string> allProcessNames() const override { return processNames; }
    std::string message() const override { return errorMessage; }
    void clearErrorMessage() override { errorMessage.clear(); }
    void setPassword(std::string_view) override {}
    void updateProcessInfo() override { ++processInfoUpdates; }
};
