#pragma once
// Where the application's plug-in sockets live and who is at the other end of one.
//
// The folder is $XDG_RUNTIME_DIR/ombrix, made with mode 0700. It is used only when it and
// $XDG_RUNTIME_DIR are real folders (not links) of our user with mode 0700 and a socket name
// fits in a socket address; otherwise a fresh 0700 folder made with mkdtemp in the temporary
// folder takes its place, checked the same way. No abstract socket names: they carry no
// permissions.

#include <QString>
#include <optional>
#include <sys/types.h>

struct ZKPeerCredentials {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// The peer of a connected Unix-domain socket, as the kernel saw it when it connected.
std::optional<ZKPeerCredentials> ZKPeerCredentialsOf(int fd);

class ZKPluginSocketFolder {
public:
    // The folder for this process, chosen once.
    static QString path();
    // The choice for a given $XDG_RUNTIME_DIR (empty: unset); empty when no folder can be made.
    static QString choose(const QString &runtimeDir);
    // A real folder (not a link) owned by us with mode 0700.
    static bool isPrivateFolder(const QString &dir, QString *why = nullptr);
    // The longest path a socket address holds.
    static int maxSocketPathLength();
    // Length of the names of our sockets ("host-" + 32 hex digits + ".sock").
    static constexpr int kSocketNameLength = 42;
};
