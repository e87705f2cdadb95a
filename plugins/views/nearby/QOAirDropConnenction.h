#pragma once
// Carries the requests to one resolved receiver over HTTPS with libcurl, which makes and keeps the
// connection itself: the base address is "https://[v6]:port" (its scope handed to libcurl for a
// link-local address) or "https://v4:port". Each request is a POST of a body with its length
// known first, answered by a property list.
//
// - The receiver's key must match the pin it announced (the SHA-256 of its public key); there is
//   no certificate authority. This installation's certificate is presented as client certificate.
// - Time limits: connecting 10 s; "Discover" 10 s; "Ask" 90 s (a receiver declines by itself after
//   60 s); "Upload" gives up when below 1 KiB/s for 30 s. An answer longer than 1 MiB is refused.
// - After an "Ask" answered 200 the transfer handle, and with it the connection, is kept for the
//   request that follows (the "Upload"); after any other request it is let go.
// Requests run on the receiver's own worker thread, one at a time; cancel() may come from any thread.

#include "QOError.h"

#include <QHostAddress>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

struct QOAirDropAddress {
    QHostAddress address;   // an IPv6 link-local one carries its interface as scope
    quint16 port = 0;
};

class QOAirDropConnenction {
public:
    static constexpr long kConnectTimeout = 10;        // seconds
    static constexpr long kDiscoverTimeout = 10;
    static constexpr long kAskTimeout = 90;
    static constexpr long kLowSpeedLimit = 1024;       // bytes per second…
    static constexpr long kLowSpeedTime = 30;          // …for this many seconds
    static constexpr qint64 kMaximumAnswer = 1 << 20;

    // A body: its length, and a reader that fills a buffer and answers how many bytes it wrote
    // (0 at the end, -1 on failure).
    struct Body {
        qint64 size = 0;
        std::function<qint64(char *, qint64)> read;
        static Body fromData(const QByteArray &data);
    };

    // The receiver's addresses in the order resolved: the last IPv6 one when there is one, else the
    // last IPv4 one; none gives no connection and the error. `pin` is the announced key pin.
    static std::unique_ptr<QOAirDropConnenction> connectionWithAddresses(const QList<QOAirDropAddress> &addresses,
                                                                         const QByteArray &pin, QOError *error);
    ~QOAirDropConnenction();

    const QUrl &url() const { return m_url; }
    const QOAirDropAddress &address() const { return m_address; }
    int family() const;

    // One POST to the base address with the path appended. The answer (an empty dictionary for no
    // body), or nothing and the error.
    std::optional<QVariant> sendRequestWithPath(const QString &path, const Body &body, QOError *error);
    std::optional<QVariant> sendRequestWithPath(const QString &path, const QByteArray &body, QOError *error);

    // -1 while an Ask is sent, the fraction sent during an Upload; told through the callback (on
    // the request's thread).
    double progress() const { return m_progress; }
    void setProgressHandler(std::function<void(double)> handler) { m_progressHandler = std::move(handler); }
    // Ends the running request and any later one with a cancelled error.
    void cancel() { m_cancelled = true; }

    // How many sockets libcurl opened for this connection so far (tests: the Upload rides the Ask's).
    int socketsOpened() const { return m_socketsOpened; }

private:
    QOAirDropConnenction() = default;
    void setProgress(double value);
    void releaseHandle();
    friend struct QOAirDropConnenctionCallbacks;

    QUrl m_url;
    QOAirDropAddress m_address;
    QByteArray m_pin;
    void *m_curl = nullptr;   // CURL *
    bool m_reportsUpload = false;
    double m_progress = 0;
    std::function<void(double)> m_progressHandler;
    std::atomic<bool> m_cancelled{false};
    int m_socketsOpened = 0;
};
