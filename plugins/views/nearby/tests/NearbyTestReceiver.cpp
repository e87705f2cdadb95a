// A receiver for the tests (never installed): an HTTPS server with a key of its own that answers
// "Discover", "Ask" and "Upload" the way the test asks for, unpacks what it is sent into a folder
// with libarchive's safe-extraction flags, and writes what it saw on the wire to a log.
//
//   nearby-test-receiver --folder DIR [--name NAME] [--mode MODE] [--port N]
//
// DIR holds its key and certificate (made when missing), "ready" (written once it listens:
// "<port> <pin>\n", the pin as announced in "pk="), "log" (one JSON object a line per request:
// connection, path, headers, length, clientCertificate (SHA-256 of its DER, hex), ask (the Ask
// dictionary), status) and "received/" (what Upload unpacked).
//
// Modes: accept (the default), decline (Ask answered 401), forbid (Ask answered 403), full (Upload
// answered 507), drop (the connection closed halfway through an Upload), silent (Discover never
// answered), huge (a 10 MiB Discover answer), array (a Discover answer that is no dictionary),
// nameless (a Discover answer without a computer name), picture (with "ReceiverIconData"),
// silent-ask (Ask never answered).

#include "QOAirDropConfig.h"
#include "ZKPropertyList.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryFile>

#include <archive.h>
#include <archive_entry.h>

namespace {

// These are set in main() before the server listens, and the connections read them afterwards. The
// counter numbers connections from 1, so the log shows which requests shared one.
QString folder;
QString mode;
QString receiverName;
int connections = 0;

// Converts a property-list value for the log, going down into dictionaries and lists. Bytes become
// base64 text. Integers are wrapped, so 5 is logged as {"integer":5} and a test can tell it from a
// real number, which JSON alone would not show.
QJsonValue jsonOf(const QVariant &v)
{
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromLatin1(v.toByteArray().toBase64());
    if (v.typeId() == QMetaType::QVariantMap) {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), jsonOf(it.value()));
        return o;
    }
    if (v.typeId() == QMetaType::QVariantList) {
        QJsonArray a;
        for (const QVariant &item : v.toList())
            a.append(jsonOf(item));
        return a;
    }
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int || v.typeId() == QMetaType::ULongLong)
        return QJsonObject{{QStringLiteral("integer"), v.toLongLong()}};
    return QJsonValue::fromVariant(v);
}

// The file is opened and closed on each call, so the line has left this process's buffer when
// log() returns and a test can read it while the receiver runs.
void log(const QJsonObject &entry)
{
    QFile f(folder + QStringLiteral("/log"));
    if (f.open(QIODevice::Append))
        f.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

// Unpacks a cpio archive with the flags that keep its entries inside the folder.
QString unpack(const QString &archivePath, const QString &into)
{
    QDir().mkpath(into);
    // Entries are written relative to the folder: absolute names are refused.
    const QString before = QDir::currentPath();
    // The current directory belongs to the whole process, so the code below leaves its loop with
    // break rather than return and reaches the line that puts it back.
    QDir::setCurrent(into);
    struct archive *in = archive_read_new();
    archive_read_support_format_cpio(in);
    struct archive *out = archive_write_disk_new();
    archive_write_disk_set_options(out, ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                            | ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS);
    // Empty means success. A failed open fills it, which skips the loop but still frees both
    // handles; answer() turns any text into a 500.
    QString failure;
    if (archive_read_open_filename(in, QFile::encodeName(archivePath).constData(), 1 << 16) != ARCHIVE_OK)
        failure = QString::fromUtf8(archive_error_string(in));
    struct archive_entry *entry;
    while (failure.isEmpty()) {
        const int r = archive_read_next_header(in, &entry);
        if (r == ARCHIVE_EOF)
            break;
        // A warning from libarchive counts as a failure too: only a plain OK goes on to the
        // writer.
        if (r != ARCHIVE_OK) {
            failure = QString::fromUtf8(archive_error_string(in));
            break;
        }
        if (archive_write_header(out, entry) != ARCHIVE_OK) {
            failure = QString::fromUtf8(archive_error_string(out));
            break;
        }
        const void *block;
        size_t size;
        la_int64_t offset;
        while (archive_read_data_block(in, &block, &size, &offset) == ARCHIVE_OK)
            archive_write_data_block(out, block, size, offset);
        archive_write_finish_entry(out);
    }
    archive_read_free(in);
    // Freeing the writer also closes it, and libarchive sets the final times and permissions of
    // folders at that point by their relative names. This has to happen while the current
    // directory is still the target folder.
    archive_write_free(out);
    QDir::setCurrent(before);
    return failure;
}

// Serves one socket, for as many requests as the client sends on it one after another. readSome()
// splits off the head and passes the rest to takeBody(), which collects until the announced length
// is there and then calls answer(); that one logs and responds. The object is made with new and
// deletes itself when the socket disconnects.
class Connection : public QObject {
public:
    Connection(QSslSocket *socket) : m_socket(socket), m_id(++connections)
    {
        connect(socket, &QSslSocket::readyRead, this, [this] { readSome(); });
        // abort() in takeBody() can emit this signal while readSome() is still on the stack, so
        // both objects are deleted later, from the event loop, and not on the spot.
        connect(socket, &QSslSocket::disconnected, this, [this] { m_socket->deleteLater(); deleteLater(); });
    }

private:
    void respond(int status, const QByteArray &body = {})
    {
        const QByteArray reason = status == 200 ? "OK" : "Refused";
        // The connection stays open after an answer, so Content-Length is what tells the client
        // where the body ends, even when it is 0.
        QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nContent-Type: application/octet-stream\r\n\r\n";
        m_socket->write(head + body);
    }

    void readSome()
    {
        while (true) {
            if (!m_inBody) {
                // A head may arrive in pieces, with the blank line itself split between two reads.
                // It is therefore gathered in m_head and searched as a whole each time.
                m_head += m_socket->readAll();
                const qsizetype end = m_head.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray rest = m_head.mid(end + 4);
                const QList<QByteArray> lines = m_head.left(end).split('\n');
                m_head.clear();
                m_request = QJsonObject();
                m_headers = QJsonObject();
                // A request without a Content-Length header keeps this 0 and counts as having no
                // body.
                m_length = 0;
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                // "POST /Ask HTTP/1.1" gives "/Ask". A request line without a second word gives an
                // empty path, which answer() meets with 404.
                m_path = QString::fromLatin1(requestLine.value(1));
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    // Only the first colon divides, so "Host: desk:8770" becomes "host" with the
                    // value "desk:8770". Names are lowered because HTTP ignores their case.
                    const qsizetype colon = line.indexOf(':');
                    if (colon <= 0)
                        continue;
                    const QString name = QString::fromLatin1(line.left(colon)).toLower();
                    const QString value = QString::fromLatin1(line.mid(colon + 1).trimmed());
                    m_headers.insert(name, value);
                    if (name == QLatin1String("content-length"))
                        m_length = value.toLongLong();
                }
                m_inBody = true;
                m_received = 0;
                m_body.clear();
                m_file.reset();
                if (m_path.endsWith(QLatin1String("/Upload"))) {
                    // An upload goes to disk, as it may be large and libarchive opens it by file
                    // name; other bodies stay in m_body.
                    m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/upload-XXXXXX"));
                    m_file->open();
                }
                // Called even when nothing followed the head: a request with no body would
                // otherwise wait for data that never comes.
                takeBody(rest);
            } else {
                takeBody(m_socket->readAll());
            }
            if (!m_inBody || m_socket->bytesAvailable() == 0)
                return;
        }
    }

    void takeBody(const QByteArray &data)
    {
        // An empty read in the middle of a body changes nothing. With a length of 0 it falls
        // through, and the request is answered at once.
        if (data.isEmpty() && m_received < m_length)
            return;
        if (m_file)
            m_file->write(data);
        else
            m_body += data;
        m_received += data.size();
        // With a length of 1000 the connection breaks once 501 bytes or more are in. The request
        // is logged before abort(), with status 0 as no answer was sent.
        if (m_path.endsWith(QLatin1String("/Upload")) && mode == QLatin1String("drop") && m_received > m_length / 2) {
            logRequest(0);
            m_socket->abort();
            return;
        }
        if (m_received < m_length)
            return;
        // Cleared before answering, so that the next bytes on this connection are read as a new
        // head.
        m_inBody = false;
        answer();
    }

    void logRequest(int status)
    {
        // "length" is the number of bytes that arrived, not the number announced, so a dropped
        // upload shows how far it came.
        QJsonObject entry{{QStringLiteral("connection"), m_id}, {QStringLiteral("path"), m_path},
                          {QStringLiteral("headers"), m_headers}, {QStringLiteral("length"), m_received},
                          {QStringLiteral("status"), status}};
        const QSslCertificate peer = m_socket->peerCertificate();
        // Null when the client presented no certificate; the key is then absent from the log line.
        if (!peer.isNull())
            entry.insert(QStringLiteral("clientCertificate"),
                         QString::fromLatin1(QCryptographicHash::hash(peer.toDer(), QCryptographicHash::Sha256).toHex()));
        if (m_path.endsWith(QLatin1String("/Ask")))
            entry.insert(QStringLiteral("ask"), jsonOf(ZKPropertyList::fromData(m_body)));
        if (!m_note.isEmpty())
            entry.insert(QStringLiteral("note"), m_note);
        log(entry);
    }

    void answer()
    {
        int status = 200;
        QByteArray body;
        m_note.clear();
        if (m_path.endsWith(QLatin1String("/Discover"))) {
            // Returning without respond() leaves the connection open and the client waiting, which
            // lets a test reach its own timeout. Status 0 marks this in the log.
            if (mode == QLatin1String("silent")) {
                logRequest(0);
                return;
            }
            QVariantMap d{{QStringLiteral("ReceiverComputerName"), receiverName}};
            if (mode == QLatin1String("picture"))
                d.insert(QStringLiteral("ReceiverIconData"), QByteArray("\x89PNG", 4));
            if (mode == QLatin1String("nameless"))
                d.clear();
            body = ZKPropertyList::toData(d);
            if (mode == QLatin1String("array"))
                body = ZKPropertyList::toData(QVariantList{receiverName});
            // This replaces the property list made above with 10485760 bytes of "x".
            if (mode == QLatin1String("huge"))
                body = QByteArray(10 << 20, 'x');
        } else if (m_path.endsWith(QLatin1String("/Ask"))) {
            if (mode == QLatin1String("silent-ask")) {
                logRequest(0);
                return;
            }
            status = mode == QLatin1String("decline") ? 401 : mode == QLatin1String("forbid") ? 403 : 200;
        } else if (m_path.endsWith(QLatin1String("/Upload"))) {
            // The whole body has been received by now; the refusal comes at the end of the upload
            // and nothing is unpacked.
            if (mode == QLatin1String("full")) {
                status = 507;
            } else if (m_file) {
                // unpack() opens the file anew by its name, so bytes still in Qt's write buffer
                // would be missing from what it reads.
                m_file->flush();
                m_note = unpack(m_file->fileName(), folder + QStringLiteral("/received"));
                if (!m_note.isEmpty())
                    status = 500;
            }
        } else {
            status = 404;
        }
        // Logged before the answer is sent, so a test that has the response will already find its
        // line in the log.
        logRequest(status);
        respond(status, body);
    }

    QSslSocket *m_socket;
    int m_id;
    QByteArray m_head, m_body;
    QString m_path, m_note;
    QJsonObject m_request, m_headers;
    qint64 m_length = 0, m_received = 0;
    bool m_inBody = false;
    // Held only for an upload. Resetting it at the next head, or destroying the connection,
    // removes the temporary file.
    std::unique_ptr<QTemporaryFile> m_file;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("folder"), QStringLiteral("its folder"), QStringLiteral("dir")});
    parser.addOption({QStringLiteral("name"), QStringLiteral("computer name"), QStringLiteral("name"), QStringLiteral("Test Receiver")});
    parser.addOption({QStringLiteral("mode"), QStringLiteral("behaviour"), QStringLiteral("mode"), QStringLiteral("accept")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("port"), QStringLiteral("0")});
    parser.process(app);
    folder = parser.value(QStringLiteral("folder"));
    mode = parser.value(QStringLiteral("mode"));
    receiverName = parser.value(QStringLiteral("name"));
    QDir().mkpath(folder);
    const QString keyPath = folder + QStringLiteral("/key.pem"), certPath = folder + QStringLiteral("/certificate.pem");
    // A key left from an earlier run is used again, so the pin stays the same for that folder.
    if (!QFile::exists(keyPath)) {
        QOError error;
        if (!QOAirDropConfig::makeIdentity(keyPath, certPath, QStringLiteral("Test Receiver"), &error)) {
            qCritical("no identity: %s", qPrintable(error.localizedDescription));
            return 2;
        }
    }
    QFile keyFile(keyPath), certFile(certPath);
    keyFile.open(QIODevice::ReadOnly);
    certFile.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // The key is read as an elliptic-curve one, so the key file has to hold that kind; another
    // kind would give a null key.
    config.setPrivateKey(QSslKey(keyFile.readAll(), QSsl::Ec));
    config.setLocalCertificate(QSslCertificate(certFile.readAll()));
    config.setPeerVerifyMode(QSslSocket::QueryPeer);   // sees the client certificate, trusts nothing
    QSslServer server;
    server.setSslConfiguration(config);
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&server] {
        while (server.hasPendingConnections())
            new Connection(static_cast<QSslSocket *>(server.nextPendingConnection()));
    });
    // Port 0, the default, lets the system choose a free port; serverPort() gives the real one for
    // "ready" below.
    if (!server.listen(QHostAddress::Any, quint16(parser.value(QStringLiteral("port")).toUInt()))) {
        qCritical("cannot listen: %s", qPrintable(server.errorString()));
        return 2;
    }
    // Written under another name and then renamed, so a test waiting for "ready" never sees it
    // half written. It comes after listen(), when the port is known and connections are accepted.
    QFile ready(folder + QStringLiteral("/ready.tmp"));
    ready.open(QIODevice::WriteOnly);
    ready.write(QByteArray::number(server.serverPort()) + ' ' + QOAirDropConfig::publicKeyPinOfCertificate(certPath) + '\n');
    ready.close();
    QFile::rename(ready.fileName(), folder + QStringLiteral("/ready"));
    return app.exec();
}
