/*
 * Runs a shell on a remote host over libssh2. start() copies the settings into a request for a
 * detached thread, which resolves, connects, checks the host key, authenticates and opens the
 * shell, then hands the network objects over in a block shared under a mutex. From then on read,
 * write and resize use them without blocking. Giving up on a connect under way abandons that block
 * and puts a fresh one in its place, so a late thread can't disturb the connection's new state.
 * Settings changed after start() count only for the next start.
 */
#include "SSHConnection.h"

#include <libssh2.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace term {

namespace {

constexpr unsigned kChannelWindow = 2 * 1024 * 1024;
constexpr unsigned kChannelPacket = 32 * 1024;
constexpr int kDisconnectByApplication = 11;

void ignoreBrokenPipes(int) {}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] {
        libssh2_init(0);
        // A write to a closed socket must not end the process. A handler (rather than ignoring the
        // signal) is reset by exec, so programs started later see the usual default.
        struct sigaction current {};
        // Only the default action is replaced, so a handler the program installed itself stays in
        // place.
        if (::sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            struct sigaction quiet {};
            quiet.sa_handler = ignoreBrokenPipes;
            sigemptyset(&quiet.sa_mask);
            quiet.sa_flags = SA_RESTART;
            ::sigaction(SIGPIPE, &quiet, nullptr);
        }
    });
}

// The live network objects of one connection.
struct SSHResources {
    int socket = -1;
    LIBSSH2_SESSION *session = nullptr;
    LIBSSH2_CHANNEL *channel = nullptr;
    // What keyboard-interactive prompts are answered with (the session's abstract points here).
    std::string password;

    // Frees from the inside out: the channel belongs to the session, and the session's goodbye
    // still needs the open socket. Each member may be unset, because a connect can stop at any
    // step.
    ~SSHResources()
    {
        if (channel)
            libssh2_channel_free(channel);
        if (session) {
            libssh2_session_disconnect_ex(session, kDisconnectByApplication, "Goodbye", "");
            libssh2_session_free(session);
        }
        if (socket >= 0)
            ::close(socket);
    }
};

std::string lastError(LIBSSH2_SESSION *session)
{
    char *text = nullptr;
    // With a last argument of 0 the text stays owned by the session, so it is copied into the
    // returned string and must be fetched before the session is freed.
    libssh2_session_last_error(session, &text, nullptr, 0);
    return text && *text ? text : "Unknown";
}

void answerPrompts(const char *, int, const char *, int, int count, const LIBSSH2_USERAUTH_KBDINT_PROMPT *,
                   LIBSSH2_USERAUTH_KBDINT_RESPONSE *responses, void **abstract)
{
    // Only a single prompt is taken to be the password.
    if (count != 1 || !abstract || !*abstract)
        return;
    // The abstract pointer is the one given to libssh2_session_init_ex, hence the SSHResources
    // that owns this session.
    const std::string &password = static_cast<SSHResources *>(*abstract)->password;
    // libssh2 frees the response itself, and the session uses the default allocator, so the text
    // must come from malloc, not new.
    responses[0].text = static_cast<char *>(std::malloc(password.size() + 1));
    if (!responses[0].text)
        return;
    std::memcpy(responses[0].text, password.c_str(), password.size() + 1);
    responses[0].length = unsigned(password.size());
}

// HOME wins over the password database. When neither gives a folder the answer is empty, and the
// default known hosts path becomes "/.ssh/known_hosts".
std::string homeFolder()
{
    if (const char *home = std::getenv("HOME"); home && *home)
        return home;
    const passwd *pw = ::getpwuid(::getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "";
}

} // namespace

// What the connection and its connect thread share.
struct SSHShared {
    std::mutex lock;
    int state = Disconnected;
    std::string message;
    // Set by the connection when it gives up on a connect still under way.
    bool abandoned = false;
    // Handed over by the connect thread once the shell runs; used on the main thread from then on.
    std::unique_ptr<SSHResources> resources;
};

namespace {

// The thread's own copy of the settings, since the connection may change or be destroyed while the
// connect runs. start() fills it by position, so the field order must match there.
struct ConnectRequest {
    std::string server, user, password, keyFile, knownHostsFile, language, terminalType;
    std::map<std::string, std::string> environment;
    unsigned port = 22;
    uint64_t columns = 80, rows = 24;
};

// Runs on the connect thread: answers the message of a failure, or hands the resources over.
std::string connectSession(const ConnectRequest &r, const std::shared_ptr<SSHShared> &shared,
                           std::unique_ptr<SSHResources> &res)
{
    // Asked between the blocking steps, which are not interrupted themselves. The empty answer
    // that follows looks like success, but connectThreadMain tests the flag again before it hands
    // anything over.
    const auto abandoned = [&] {
        std::lock_guard guard(shared->lock);
        return shared->abandoned;
    };
    res = std::make_unique<SSHResources>();
    res->password = r.password;

    addrinfo hints{};
    // IPv4 only, which is also what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (::getaddrinfo(r.server.c_str(), nullptr, &hints, &found) != 0 || !found)
        return "Couldn't find the server \"" + r.server + "\"";
    sockaddr_in address = *reinterpret_cast<sockaddr_in *>(found->ai_addr);
    ::freeaddrinfo(found);
    address.sin_port = htons(uint16_t(r.port));
    if (abandoned())
        return {};

    res->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (res->socket < 0 || ::connect(res->socket, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        // Saved first, as later library calls may change errno. A refused connection on Linux
        // reads "Connection refused (111)".
        const int error = errno;
        const char *text = std::strerror(error);
        return std::string(text && *text ? text : "Unknown") + " (" + std::to_string(error) + ")";
    }
    if (abandoned())
        return {};

    // res.get() reaches answerPrompts as the abstract pointer. Moving the unique_ptr later is
    // harmless, because the object itself keeps its address.
    res->session = libssh2_session_init_ex(nullptr, nullptr, nullptr, res.get());
    if (!res->session)
        return "Unknown";
    if (libssh2_session_handshake(res->session, res->socket) != 0)
        return lastError(res->session);

    // The server's key must be the one the known hosts list for it.
    size_t keyLength = 0;
    int keyType = 0;
    const char *key = libssh2_session_hostkey(res->session, &keyLength, &keyType);
    const auto *digest = reinterpret_cast<const unsigned char *>(libssh2_hostkey_hash(res->session, LIBSSH2_HOSTKEY_HASH_SHA256));
    const std::string print = digest ? SSHConnection::fingerprint(digest) : std::string("SHA256:?");
    LIBSSH2_KNOWNHOSTS *known = libssh2_knownhost_init(res->session);
    // Starts as not found, so a missing key or a list that couldn't be created is refused like an
    // unknown host.
    int check = LIBSSH2_KNOWNHOST_CHECK_NOTFOUND;
    if (known && key) {
        // The result isn't needed: an unreadable file leaves the list empty, and the check then
        // finds no entry.
        libssh2_knownhost_readfile(known, r.knownHostsFile.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH);
        libssh2_knownhost *entry = nullptr;
        check = libssh2_knownhost_checkp(known, r.server.c_str(), int(r.port), key, keyLength,
                                         LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW, &entry);
    }
    if (known)
        libssh2_knownhost_free(known);
    // Anything but a match ends the connect here, before the user name or password is sent. A
    // changed key gets its own message, so it can be told from a host that was never listed.
    if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH)
        return "The key of the server \"" + r.server + "\" has changed (" + print + ")";
    if (check != LIBSSH2_KNOWNHOST_CHECK_MATCH)
        return "The server \"" + r.server + "\" is not a known host (" + print + ")";
    if (abandoned())
        return {};

    // Null means either a failure or that the server accepted the user without credentials; the
    // authenticated test tells the two apart.
    const char *methods = libssh2_userauth_list(res->session, r.user.c_str(), unsigned(r.user.size()));
    if (!libssh2_userauth_authenticated(res->session)) {
        if (!methods)
            return "No authorization options.";
        const std::string offered = methods;
        // Matches whole names in the comma-separated list. In "publickey,password", "password" is
        // found at 10, follows a comma and ends at 18, the end of the list, so it counts; a name
        // that merely contains it does not.
        const auto offers = [&offered](std::string_view method) {
            size_t at = 0;
            while ((at = offered.find(method, at)) != std::string::npos) {
                const size_t end = at + method.size();
                if ((at == 0 || offered[at - 1] == ',') && (end == offered.size() || offered[end] == ','))
                    return true;
                at = end;
            }
            return false;
        };
        // The first branch that fits is the only one tried; its failure is final and doesn't fall
        // through to the next method. Here the password serves as the key file's passphrase, and
        // libssh2 derives the public key from the private one.
        if (offers("publickey") && !r.keyFile.empty()) {
            if (libssh2_userauth_publickey_fromfile_ex(res->session, r.user.c_str(), unsigned(r.user.size()), nullptr,
                                                       r.keyFile.c_str(), r.password.c_str())
                != 0)
                return "Incorrect user, password, or key.";
        } else if (offers("password")) {
            if (libssh2_userauth_password_ex(res->session, r.user.c_str(), unsigned(r.user.size()), r.password.c_str(),
                                             unsigned(r.password.size()), nullptr)
                != 0)
                return "Incorrect user or password.";
        } else if (offers("keyboard-interactive")) {
            if (libssh2_userauth_keyboard_interactive_ex(res->session, r.user.c_str(), unsigned(r.user.size()),
                                                         answerPrompts)
                != 0)
                return "Incorrect user or password.";
        } else {
            return "Unknown authorization request";
        }
    }
    if (abandoned())
        return {};

    // 7 is the length of "session".
    res->channel = libssh2_channel_open_ex(res->session, "session", 7, kChannelWindow, kChannelPacket, nullptr, 0);
    if (!res->channel)
        return lastError(res->session);
    if (!r.language.empty()) {
        // "en_US" becomes "en_US.UTF-8". Refusals are ignored, as servers commonly accept only the
        // variables they are configured for. The variables must be sent before the shell starts to
        // have an effect on it.
        const std::string locale = r.language + ".UTF-8";
        for (const char *name : {"LANG", "LC_CTYPE"})
            libssh2_channel_setenv_ex(res->channel, name, unsigned(std::strlen(name)), locale.c_str(),
                                      unsigned(locale.size()));
    }
    for (const auto &[name, value] : r.environment)
        libssh2_channel_setenv_ex(res->channel, name.c_str(), unsigned(name.size()), value.c_str(), unsigned(value.size()));
    // The short circuit keeps the order terminal, size, shell, and asks for no shell when an
    // earlier request fails.
    if (libssh2_channel_request_pty_ex(res->channel, r.terminalType.c_str(), unsigned(r.terminalType.size()), nullptr, 0,
                                       80, 24, 0, 0)
            != 0
        || libssh2_channel_request_pty_size(res->channel, int(r.columns), int(r.rows)) != 0
        || libssh2_channel_shell(res->channel) != 0)
        return lastError(res->session);
    // Everything up to here relied on blocking calls; read and write expect LIBSSH2_ERROR_EAGAIN
    // instead of a wait.
    libssh2_session_set_blocking(res->session, 0);
    return {};
}

void connectThreadMain(ConnectRequest request, std::shared_ptr<SSHShared> shared)
{
    // Declared before the guard, so after a failure or an abandoned connect the network objects
    // are closed once the lock is released.
    std::unique_ptr<SSHResources> res;
    const std::string failure = connectSession(request, shared, res);
    std::lock_guard guard(shared->lock);
    if (shared->abandoned)
        return; // res goes with the thread
    // The resources and the state change under one lock, so nobody who takes it sees Connected
    // before the resources are there.
    if (failure.empty()) {
        shared->resources = std::move(res);
        shared->state = Connected;
        shared->message.clear();
    } else {
        shared->state = Disconnected;
        shared->message = failure;
    }
}

} // namespace

// Null strings become empty ones. Nothing is contacted until start().
SSHConnection::SSHConnection(const char *server, const char *user, const char *password, unsigned port,
                             uint64_t columns, uint64_t rows, const char *language, const char *terminalType,
                             const std::map<std::string, std::string> &environment)
    : m_server(server ? server : "")
    , m_user(user ? user : "")
    , m_password(password ? password : "")
    , m_knownHostsFile(homeFolder() + "/.ssh/known_hosts")
    , m_language(language ? language : "")
    , m_terminalType(terminalType ? terminalType : "")
    , m_environment(environment)
    , m_port(port)
    , m_columns(columns)
    , m_rows(rows)
    , m_shared(std::make_shared<SSHShared>())
{
    initialiseOnce();
}

SSHConnection::~SSHConnection()
{
    // Doesn't wait for a connect under way: the thread holds its own reference to the shared block
    // and cleans up alone.
    logout();
}

void SSHConnection::setPassword(std::string_view password)
{
    m_password = password;
}

// Used only when the server offers "publickey"; otherwise the password methods apply.
void SSHConnection::setKeyFile(std::string_view path)
{
    m_keyFile = path;
}

void SSHConnection::setKnownHostsFile(std::string_view path)
{
    m_knownHostsFile = path;
}

void SSHConnection::start()
{
    {
        std::lock_guard guard(m_shared->lock);
        // A second start while connecting or connected does nothing; Disconnected and Suspended
        // may both start. Setting Connecting before the thread exists makes a repeated call see
        // it.
        if (m_shared->state == Connecting || m_shared->state == Connected)
            return;
        m_shared->state = Connecting;
        m_shared->message.clear();
    }
    ConnectRequest request{m_server,   m_user,         m_password,    m_keyFile, m_knownHostsFile,
                           m_language, m_terminalType, m_environment, m_port,    m_columns,
                           m_rows};
    std::thread(connectThreadMain, std::move(request), m_shared).detach();
}

void SSHConnection::logout()
{
    // Declared first so that the network objects are closed after the lock is released.
    std::unique_ptr<SSHResources> resources;
    // Keeps the block, and the mutex locked below, alive when m_shared is replaced while the guard
    // still holds it.
    const std::shared_ptr<SSHShared> shared = m_shared;
    std::lock_guard guard(shared->lock);
    if (shared->state == Connecting) {
        // The thread frees what it opened; later starts use a block of their own.
        shared->abandoned = true;
        m_shared = std::make_shared<SSHShared>();
        return;
    }
    // The message is left alone, so the reason of an earlier failure can still be read.
    resources = std::move(shared->resources);
    shared->state = Disconnected;
}

void SSHConnection::suspend()
{
    // Comes before the guard because it takes the same non-recursive lock, and because it may
    // replace m_shared; the state must go into the new block.
    logout();
    std::lock_guard guard(m_shared->lock);
    m_shared->state = Suspended;
}

int SSHConnection::state() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->state;
}

bool SSHConnection::running() const
{
    std::lock_guard guard(m_shared->lock);
    // A shell that has ended shows as end of file while the state still says Connected; update()
    // then turns that into a logout.
    return m_shared->state == Connected && m_shared->resources && !libssh2_channel_eof(m_shared->resources->channel);
}

void SSHConnection::update()
{
    if (state() == Connected && !running())
        logout();
}

int64_t SSHConnection::read(void *buffer, size_t size)
{
    // The pointer is used after the lock is released. That holds because the connect thread is
    // done with the block once it says Connected, so calls on this object must stay on one thread.
    SSHResources *res = state() == Connected ? m_shared->resources.get() : nullptr;
    if (!res) {
        errno = EPIPE;
        return -1;
    }
    const ssize_t n = libssh2_channel_read_ex(res->channel, 0, static_cast<char *>(buffer), size);
    if (n == LIBSSH2_ERROR_EAGAIN)
        errno = EAGAIN;
    return n;
}

int64_t SSHConnection::write(const void *bytes, size_t size)
{
    SSHResources *res = state() == Connected ? m_shared->resources.get() : nullptr;
    if (!res) {
        errno = EPIPE;
        return -1;
    }
    // May take fewer bytes than given; the count returned tells the caller what remains to be
    // sent.
    const ssize_t n = libssh2_channel_write_ex(res->channel, 0, static_cast<const char *>(bytes), size);
    if (n == LIBSSH2_ERROR_EAGAIN) {
        errno = EAGAIN;
        return -1;
    }
    if (n == LIBSSH2_ERROR_CHANNEL_CLOSED || n == LIBSSH2_ERROR_CHANNEL_EOF_SENT) {
        // Logs out, so res dangles from here on. errno is set afterwards because closing the
        // session can change it.
        failWithLastError();
        errno = EPIPE;
        return -1;
    }
    return n;
}

void SSHConnection::resize(uint64_t columns, uint64_t rows)
{
    SSHResources *res = state() == Connected ? m_shared->resources.get() : nullptr;
    // An unchanged size sends no request to the server.
    if (!res || (columns == m_columns && rows == m_rows))
        return;
    m_columns = columns;
    m_rows = rows;
    const int result = libssh2_channel_request_pty_size(res->channel, int(columns), int(rows));
    if (result == LIBSSH2_ERROR_CHANNEL_CLOSED || result == LIBSSH2_ERROR_CHANNEL_EOF_SENT)
        failWithLastError();
}

void SSHConnection::failWithLastError()
{
    std::string text;
    // The text is copied before logout() frees the session it belongs to, and stored afterwards
    // under a new lock, since logout() takes that lock itself.
    if (m_shared->resources)
        text = lastError(m_shared->resources->session);
    logout();
    std::lock_guard guard(m_shared->lock);
    m_shared->message = text;
}

std::string SSHConnection::message() const
{
    std::lock_guard guard(m_shared->lock);
    return m_shared->state == Connecting ? std::string() : m_shared->message;
}

void SSHConnection::clearErrorMessage()
{
    std::lock_guard guard(m_shared->lock);
    if (m_shared->state != Connecting)
        m_shared->message.clear();
}

int SSHConnection::descriptor() const
{
    std::lock_guard guard(m_shared->lock);
    // -1 unless connected, which QtWriteWatcher takes as no socket to watch.
    return m_shared->state == Connected && m_shared->resources ? m_shared->resources->socket : -1;
}

std::string SSHConnection::fingerprint(const unsigned char *sha256)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out = "SHA256:";
    // Base64 without padding: three bytes give four characters. The last group starts at 30 and
    // has only two bytes, so it gives three, and 32 bytes make 10 * 4 + 3 = 43 characters after
    // the prefix.
    for (size_t i = 0; i < 32; i += 3) {
        const uint32_t a = sha256[i];
        const uint32_t b = i + 1 < 32 ? sha256[i + 1] : 0;
        const uint32_t c = i + 2 < 32 ? sha256[i + 2] : 0;
        const uint32_t triple = (a << 16) | (b << 8) | c;
        out += kAlphabet[(triple >> 18) & 63];
        out += kAlphabet[(triple >> 12) & 63];
        if (i + 1 < 32)
            out += kAlphabet[(triple >> 6) & 63];
        if (i + 2 < 32)
            out += kAlphabet[triple & 63];
    }
    return out;
}

} // namespace term
