#pragma once
// A shell on a remote host over SSH (libssh2), behind the same connection interface as the local
// pseudo-terminal. Connecting runs on a thread of its own, so the pump never waits for the network;
// failures end in the disconnected state with a message.
//
// The server's key must be known: it is checked against OpenSSH's ~/.ssh/known_hosts (hashed
// entries included). A host not listed there, or listed with another key, is refused before any
// authentication, and the message names the key's SHA-256 fingerprint, so that the user can
// check it and add it with the usual tools.
//
// The connect thread and the connection share a state block rather than the connection itself:
// a connection given up while connecting marks the block abandoned, and the thread then frees
// what it opened, whenever it gets there, without touching the connection.

#include "Connection.h"

#include <map>
#include <memory>
#include <string>

namespace term {

struct SSHShared;

class SSHConnection final : public Connection {
public:
    SSHConnection(const char *server, const char *user, const char *password, unsigned port, uint64_t columns,
                  uint64_t rows, const char *language, const char *terminalType,
                  const std::map<std::string, std::string> &environment);
    ~SSHConnection() override;
    SSHConnection(const SSHConnection &) = delete;
    SSHConnection &operator=(const SSHConnection &) = delete;

    void setPassword(std::string_view password) override;
    void setKeyFile(std::string_view path);
    // Where the known hosts are read (default: ~/.ssh/known_hosts).
    void setKnownHostsFile(std::string_view path);

    void start() override;
    void logout() override;
    void suspend() override;
    void resume() override { start(); }
    int state() const override;
    bool running() const override;
    void update() override;
    int64_t read(void *buffer, size_t size) override;
    int64_t write(const void *bytes, size_t size) override;
    void resize(uint64_t columns, uint64_t rows) override;
    std::string activeProcessName() const override { return {}; }
    std::string workingPath() const override { return {}; }
    std::vector<std::string> allProcessNames() const override { return {}; }
    std::string message() const override;
    void clearErrorMessage() override;
    void updateProcessInfo() override {}
    int descriptor() const override;

    // "SHA256:" and the unpadded base64 of the key's SHA-256 digest, as OpenSSH shows it.
    static std::string fingerprint(const unsigned char *sha256);

private:
    // Ends the session after a failed write or resize: the library's last error becomes the message.
    void failWithLastError();

    std::string m_server;
    std::string m_user;
    std::string m_password;
    std::string m_keyFile;
    std::string m_knownHostsFile;
    std::string m_language;
    std::string m_terminalType;
    std::map<std::string, std::string> m_environment;
    unsigned m_port;
    uint64_t m_columns;
    uint64_t m_rows;
    std::shared_ptr<SSHShared> m_shared;
};

} // namespace term
