/*
 * Sends single POST requests to one chosen address of a receiver through a libcurl easy handle and
 * turns each outcome into a property list value or a QOError. A request runs synchronously on its
 * caller's thread: libcurl pulls the body through readBody(), collects the answer through
 * writeAnswer() and meanwhile calls xferInfo(), which reports upload progress and notices
 * cancel(). The handle is created when a request finds none and outlives it only after an accepted
 * Ask, so the Upload must follow on the same object to reuse that connection. Cancelling is final,
 * since nothing resets the flag.
 */
#include "QOAirDropConnenction.h"

#include "QOAirDropConfig.h"
#include "ZKPropertyList.h"

#include <QFile>
#include <QNetworkInterface>

#include <curl/curl.h>

#include <cstring>
#include <mutex>
#include <sys/socket.h>

namespace {

// QOAirDropService uses these two names as literals of its own, so changing one here means
// changing it there too.
const QString kADErrorDomain = QStringLiteral("ADErrorDomain");
const QString kHTTPErrorDomain = QStringLiteral("HTTPErrorDomain");

QOError adError(const QString &description)
{
    QOError e;
    e.domain = kADErrorDomain;
    e.code = -1;
    e.localizedDescription = description;
    return e;
}

// libcurl's global state is made once for the process and never torn down under a running transfer.
bool globalInit()
{
    // The static keeps the first result: a failed initialisation is not tried again.
    static const bool ok = curl_global_init(CURL_GLOBAL_ALL) == CURLE_OK;
    return ok;
}

// State of one request, living on the stack of sendRequestWithPath(). The flags keep the reason a
// callback stopped the transfer, because libcurl afterwards hands back only a general error code.
struct Transfer {
    const QOAirDropConnenction::Body *body = nullptr;
    QByteArray answer;
    bool tooLong = false;
    bool readFailed = false;
};

size_t readBody(char *buffer, size_t size, size_t count, void *client)
{
    auto *t = static_cast<Transfer *>(client);
    if (!t->body->read)
        return 0;
    const qint64 n = t->body->read(buffer, qint64(size * count));
    // A failed read must not go back as a count: -1 turned into size_t would be a huge number.
    if (n < 0) {
        t->readFailed = true;
        return CURL_READFUNC_ABORT;
    }
    return size_t(n);
}

size_t writeAnswer(char *data, size_t size, size_t count, void *client)
{
    auto *t = static_cast<Transfer *>(client);
    const size_t n = size * count;
    // Tested before appending, so the answer never grows past the limit: with 1048000 bytes held,
    // 576 more just fit into 1048576, while 577 are refused.
    if (t->answer.size() + qint64(n) > QOAirDropConnenction::kMaximumAnswer) {
        t->tooLong = true;
        return 0;   // libcurl ends the transfer with a write error
    }
    t->answer.append(data, qsizetype(n));
    return n;
}

} // namespace

QOAirDropConnenction::Body QOAirDropConnenction::Body::fromData(const QByteArray &data)
{
    // The reader consumes this buffer, and copies of the body share it through the pointer, so a
    // body made here can be sent only once.
    auto left = std::make_shared<QByteArray>(data);
    Body b;
    b.size = data.size();
    b.read = [left](char *buffer, qint64 length) -> qint64 {
        const qint64 n = qMin<qint64>(length, left->size());
        std::memcpy(buffer, left->constData(), size_t(n));
        left->remove(0, n);
        return n;
    };
    return b;
}

std::unique_ptr<QOAirDropConnenction> QOAirDropConnenction::connectionWithAddresses(const QList<QOAirDropAddress> &addresses,
                                                                                     const QByteArray &pin, QOError *error)
{
    // These point into the caller's list. Each match overwrites the one before, so the last
    // address of a family wins.
    const QOAirDropAddress *v4 = nullptr;
    const QOAirDropAddress *v6 = nullptr;
    for (const QOAirDropAddress &a : addresses) {
        if (a.address.protocol() == QAbstractSocket::IPv6Protocol)
            v6 = &a;
        else if (a.address.protocol() == QAbstractSocket::IPv4Protocol)
            v4 = &a;
    }
    const QOAirDropAddress *chosen = v6 ? v6 : v4;
    if (!chosen) {
        if (error)
            *error = adError(QObject::tr("Nearby Sharing receiver has no valid IP address"));
        return nullptr;
    }
    std::unique_ptr<QOAirDropConnenction> c(new QOAirDropConnenction);
    c->m_address = *chosen;
    c->m_pin = pin;
    // The scope is removed from this copy only; m_address keeps it, because sendRequestWithPath()
    // reads it from there.
    QHostAddress host = chosen->address;
    host.setScopeId(QString());   // the scope goes to libcurl on its own
    c->m_url = QUrl(chosen == v6 ? QStringLiteral("https://[%1]:%2").arg(host.toString()).arg(chosen->port)
                                 : QStringLiteral("https://%1:%2").arg(host.toString()).arg(chosen->port));
    return c;
}

// Also closes a connection that an accepted Ask left open. No request may be running any more, as
// it would still use the handle.
QOAirDropConnenction::~QOAirDropConnenction()
{
    releaseHandle();
}

int QOAirDropConnenction::family() const
{
    return m_address.address.protocol() == QAbstractSocket::IPv6Protocol ? AF_INET6 : AF_INET;
}

void QOAirDropConnenction::releaseHandle()
{
    if (m_curl)
        curl_easy_cleanup(static_cast<CURL *>(m_curl));
    m_curl = nullptr;
}

void QOAirDropConnenction::setProgress(double value)
{
    m_progress = value;
    if (m_progressHandler)
        m_progressHandler(value);
}

struct QOAirDropConnenctionCallbacks {
    static int xferInfo(void *client, curl_off_t dltotal, curl_off_t dlnow, curl_off_t ultotal, curl_off_t ulnow);
    static curl_socket_t openSocket(void *client, curlsocktype purpose, struct curl_sockaddr *address);
};

// libcurl calls this again and again during a transfer, which is how cancel() from another thread
// takes effect without touching the handle.
int QOAirDropConnenctionCallbacks::xferInfo(void *client, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *c = static_cast<QOAirDropConnenction *>(client);
    if (c->m_cancelled)
        return 1;   // aborts the transfer
    if (c->m_reportsUpload) {
        // The fraction stays 0 while the total is 0; 256 of 1024 bytes give 0.25. An unchanged
        // value is not reported again.
        const double value = ultotal > 0 ? double(ulnow) / double(ultotal) : 0.0;
        if (value != c->m_progress)
            c->setProgress(value);
    }
    return 0;
}

// Every connection libcurl makes gets a fresh socket of its own; libcurl closes it.
curl_socket_t QOAirDropConnenctionCallbacks::openSocket(void *client, curlsocktype, struct curl_sockaddr *address)
{
    auto *c = static_cast<QOAirDropConnenction *>(client);
    ++c->m_socketsOpened;
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

std::optional<QVariant> QOAirDropConnenction::sendRequestWithPath(const QString &path, const QByteArray &body, QOError *error)
{
    return sendRequestWithPath(path, Body::fromData(body), error);
}

// Every way out except an accepted Ask leaves no handle behind, and the error is written only on
// failure.
std::optional<QVariant> QOAirDropConnenction::sendRequestWithPath(const QString &path, const Body &body, QOError *error)
{
    const bool ask = path == QLatin1String("Ask");
    const bool upload = path == QLatin1String("Upload");
    // Comes before the cancel check, so even an Ask that is already cancelled reports -1 first.
    if (ask)
        setProgress(-1.0);
    if (m_cancelled) {
        releaseHandle();
        if (error)
            *error = adError(QObject::tr("The operation was cancelled."));
        return std::nullopt;
    }
    QOAirDropConfig &config = QOAirDropConfig::sharedConfig();
    QOError identityError;
    if (!config.ensureIdentity(&identityError)) {
        releaseHandle();
        if (error)
            *error = identityError;
        return std::nullopt;
    }

    // A handle found here comes from an accepted Ask and still has its options. Those that differ
    // between requests are therefore set either way below: the Upload's timeout of 0 replaces the
    // Ask's 90 seconds.
    if (!m_curl) {
        if (!globalInit() || !(m_curl = curl_easy_init())) {
            if (error)
                *error = adError(QString::fromUtf8(curl_easy_strerror(CURLE_FAILED_INIT)));
            return std::nullopt;
        }
    }
    CURL *curl = static_cast<CURL *>(m_curl);

    // Extends a copy, so that m_url stays the bare base for the next request.
    QUrl url = m_url;
    for (const QString &component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        url.setPath(url.path() + QLatin1Char('/') + component);
    const QByteArray urlText = url.toEncoded();
    const QByteArray cert = QFile::encodeName(config.certFile());
    const QByteArray key = QFile::encodeName(config.keyFile());
    const QByteArray pin = "sha256//" + m_pin;
    const QByteArray contentType = QByteArrayLiteral("Content-Type: ") + (upload ? "application/x-cpio" : "application/octet-stream");

    struct curl_slist *headers = nullptr;
    for (const QByteArray &line : {contentType, QByteArrayLiteral("Accept: */*"), QByteArrayLiteral("Connection: keep-alive"),
                                   QByteArrayLiteral("User-Agent: AirDrop/1.0"), QByteArrayLiteral("Accept-Language: en-us"),
                                   QByteArrayLiteral("Accept-Encoding: br, gzip, deflate")})
        headers = curl_slist_append(headers, line.constData());

    Transfer transfer;
    transfer.body = &body;
    char errorBuffer[CURL_ERROR_SIZE];
    errorBuffer[0] = '\0';
    m_reportsUpload = upload;

    // The first option that fails sticks in this code: the remaining ones are skipped and the
    // transfer is not started. A libcurl that cannot take the key pin thus sends nothing.
    CURLcode code = CURLE_OK;
    const auto set = [&](CURLoption option, auto value) {
        if (code == CURLE_OK)
            code = curl_easy_setopt(curl, option, value);
    };
    set(CURLOPT_ERRORBUFFER, errorBuffer);
    set(CURLOPT_URL, urlText.constData());
    // The scope may be an interface index such as "3" or a name such as "eth0"; libcurl wants the
    // number, so a name is looked up.
    if (m_address.address.protocol() == QAbstractSocket::IPv6Protocol && !m_address.address.scopeId().isEmpty()) {
        bool numeric = false;
        long scope = m_address.address.scopeId().toLong(&numeric);
        if (!numeric)
            scope = long(QNetworkInterface::interfaceIndexFromName(m_address.address.scopeId()));
        set(CURLOPT_ADDRESS_SCOPE, scope);
    }
    set(CURLOPT_OPENSOCKETFUNCTION, &QOAirDropConnenctionCallbacks::openSocket);
    set(CURLOPT_OPENSOCKETDATA, static_cast<void *>(this));
    set(CURLOPT_NOSIGNAL, 1L);
    set(CURLOPT_PROTOCOLS_STR, "https");
    set(CURLOPT_FOLLOWLOCATION, 0L);
    set(CURLOPT_SSLCERTTYPE, "PEM");
    set(CURLOPT_SSLCERT, cert.constData());
    set(CURLOPT_SSLKEYTYPE, "PEM");
    set(CURLOPT_SSLKEY, key.constData());
    // No authority vouches for a receiver: its key is checked against the pin it announced.
    set(CURLOPT_SSL_VERIFYPEER, 0L);
    set(CURLOPT_SSL_VERIFYHOST, 0L);
    set(CURLOPT_PINNEDPUBLICKEY, pin.constData());
    set(CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    set(CURLOPT_TIMEOUT, upload ? 0L : ask ? kAskTimeout : kDiscoverTimeout);
    set(CURLOPT_LOW_SPEED_LIMIT, upload ? kLowSpeedLimit : 0L);
    set(CURLOPT_LOW_SPEED_TIME, upload ? kLowSpeedTime : 0L);
    set(CURLOPT_READFUNCTION, &readBody);
    set(CURLOPT_READDATA, static_cast<void *>(&transfer));
    set(CURLOPT_WRITEFUNCTION, &writeAnswer);
    set(CURLOPT_WRITEDATA, static_cast<void *>(&transfer));
    set(CURLOPT_NOPROGRESS, 0L);   // the callback also carries cancel()
    set(CURLOPT_XFERINFODATA, static_cast<void *>(this));
    set(CURLOPT_XFERINFOFUNCTION, &QOAirDropConnenctionCallbacks::xferInfo);
    set(CURLOPT_USERAGENT, "Ombrix");
    set(CURLOPT_POST, 1L);
    set(CURLOPT_HTTPHEADER, headers);
    set(CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size));
    if (code == CURLE_OK)
        code = curl_easy_perform(curl);
    long status = 0;
    if (code == CURLE_OK)
        code = curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    // The header list and the buffers are ours: libcurl must not point at them any more.
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    // The text in the buffer is still read below; only libcurl's pointer goes, because a kept
    // handle outlives this stack frame.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(headers);

    std::optional<QVariant> result;
    QOError failure;
    // The callbacks' own reasons come first, since libcurl's code would only say that reading or
    // writing stopped. A cancellation is recognised by the flag, and libcurl's text is the last
    // resort.
    if (code != CURLE_OK) {
        if (transfer.tooLong)
            failure = adError(QObject::tr("The receiver's answer is too long."));
        else if (transfer.readFailed)
            failure = adError(QObject::tr("A file could not be read while it was sent."));
        else if (m_cancelled)
            failure = adError(QObject::tr("The operation was cancelled."));
        else
            failure = adError(QString::fromUtf8(errorBuffer[0] ? errorBuffer : curl_easy_strerror(code)));
    } else if (status != 200) {
        failure.domain = kHTTPErrorDomain;
        failure.code = -1;
        // QOAirDropService::askToSendFiles() recognises a declined Ask by this domain and by a
        // text ending in "status 401", so the wording matters there.
        failure.localizedDescription = QObject::tr("Unexpected HTTPS status %1").arg(status);
    } else if (transfer.answer.isEmpty()) {
        // An empty dictionary is still a value, so a 200 without a body counts as success and lets
        // an Ask keep its handle.
        result = QVariant(QVariantMap());
    } else {
        QString why;
        const QVariant answer = ZKPropertyList::fromData(transfer.answer, &why);
        if (answer.isValid())
            result = answer;
        else
            failure = adError(why.isEmpty() ? QObject::tr("The receiver's answer is no property list.") : why);
    }
    // Only an accepted Ask keeps its connection, for the Upload that follows.
    if (!(ask && result))
        releaseHandle();
    if (!result && error)
        *error = failure;
    return result;
}
