#pragma once
// The user's login shell on a pseudo-terminal. Constructing the connection starts the shell at
// once; the session then reads its output from the master side, writes keys to it, tells it the
// window size and asks which process is in the foreground and in which folder.
//
// No process-wide signal handler is involved: the connection reaps its own child, by its id,
// when a pump finds it gone, so other code that runs child processes is not disturbed.

#include "Connection.h"

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace term {

class PTYConnection final : public Connection {
public:
    // What to run instead of the login shell, and where (empty: the login shell in the home folder).
    struct Launch {
        // The program's path followed by its arguments; argv[0] is the path itself.
        std::vector<std::string> command;
        std::string directory;
    };

    // The most names allProcessNames holds.
    static constexpr size_t kMaxProcessNames = 129;

    // Server, user, password and port are not used by a local connection.
    PTYConnection(const char *server, const char *user, const char *password, unsigned port, uint64_t columns,
                  uint64_t rows, const char *language, const char *terminalType,
                  const std::map<std::string, std::string> &environment, const Launch &launch = {});
    ~PTYConnection() override;
    PTYConnection(const PTYConnection &) = delete;
    PTYConnection &operator=(const PTYConnection &) = delete;

    void start() override {}
    void logout() override { m_state = Disconnected; }
    void suspend() override { m_state = Suspended; }
    void resume() override {}
    int state() const override { return m_state; }
    bool running() const override { return m_state == Connected; }
    void update() override;
    int64_t read(void *buffer, size_t size) override;
    int64_t write(const void *bytes, size_t size) override;
    void resize(uint64_t columns, uint64_t rows) override;
    std::string activeProcessName() const override { return m_activeProcessName; }
    std::string workingPath() const override { return m_workingPath; }
    std::vector<std::string> allProcessNames() const override { return m_processNames; }
    std::string message() const override { return m_message; }
    void clearErrorMessage() override { m_message.clear(); }
    void setPassword(std::string_view) override {}
    void updateProcessInfo() override;
    int descriptor() const override { return m_master; }

    pid_t childProcessId() const { return m_child; }

    // The environment the child is given, in order: TERM, then LANG (or LC_CTYPE when the
    // language has no UTF-8 locale here), the given map in key order, SSH_AUTH_SOCK, DISPLAY and
    // TMPDIR from our own environment, and what a login would set (HOME, SHELL, USER, LOGNAME,
    // PATH) unless already given.
    static std::vector<std::string> childEnvironment(const char *language, const char *terminalType,
                                                     const std::map<std::string, std::string> &environment);

private:
    // Reaps the child if it has ended; answers whether it has.
    bool reapChild();

    pid_t m_child = -1;
    int m_master = -1;
    std::string m_message;
    std::string m_activeProcessName;
    std::string m_workingPath;
    std::vector<std::string> m_processNames;
    int m_state = Disconnected;
    bool m_childEnded = false;
};

} // namespace term
