/*
 * Runs the exchange with one receiver: a Discover request learns its name, then an Ask and an
 * Upload deliver files. didResolve() must have made a connection before anything can be sent.
 * Requests run one after another on the single thread of m_connQueue, and their results come back
 * as queued calls that update the state and emit the signals. Queued work holds plain pointers to
 * the service or its connection, so the queue is drained before either is replaced or destroyed.
 */
#include "QOAirDropService.h"

#include "QOAirDropConfig.h"
#include "QOCpioArchive.h"
#include "QOUtilities.h"
#include "ZKPropertyList.h"
#include "ZKSimpleAlert.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QBuffer>
#include <QDebug>

#include <cerrno>

namespace {

// One handler serves all services. It is called without a test for emptiness, so a replacement
// must be callable.
QOAirDropService::FailureHandler &failureHandler()
{
    static QOAirDropService::FailureHandler handler = [](QOAirDropService *, const QOError &error) {
        ZKSimpleAlert::Alert alert;
        alert.message = error.localizedDescription;
        alert.subMessage = error.localizedRecoverySuggestion;
        alert.style = ZKSimpleAlert::Style::Critical;
        alert.window = QApplication::activeWindow();
        ZKSimpleAlert::runAlert(alert);
    };
    return handler;
}

} // namespace

QOAirDropService::QOAirDropService(const QString &identifier, QObject *parent) : QObject(parent), m_identifier(identifier)
{
    // A single thread keeps the requests in order and apart, as the connection takes one at a
    // time; without expiry the thread stays between them.
    m_connQueue.setMaxThreadCount(1);
    m_connQueue.setExpiryTimeout(-1);
    m_name = tr("Contacts Only");
}

QOAirDropService::~QOAirDropService()
{
    // A request under way ends at libcurl's next progress call; the queue waits for that.
    if (m_connection)
        m_connection->cancel();
    // Drops what has not started; the wait then covers the request still running, which uses this
    // object's members.
    m_connQueue.clear();
    m_connQueue.waitForDone();
}

void QOAirDropService::setFailureHandler(FailureHandler handler)
{
    failureHandler() = std::move(handler);
}

void QOAirDropService::didResolve(const QList<QOAirDropAddress> &addresses, const QByteArray &pin)
{
    placeholderIcon();
    // The connection is made here, before any request can use it, and kept until the object goes.
    QOError error;
    if (m_connection)
        m_connection->cancel();
    // Cancelling sticks, so running and queued requests on the old connection end early; it is
    // freed only when none of them can use it any more.
    m_connQueue.waitForDone();
    m_connection = QOAirDropConnenction::connectionWithAddresses(addresses, pin, &error);
    if (!m_connection) {
        qWarning().noquote() << QStringLiteral("Nearby Sharing receiver error setting connection: %1").arg(error.localizedDescription);
        return;
    }
    QPointer<QOAirDropService> self(this);
    // Called on the worker thread in the middle of a request; the queued call moves the value to
    // the service's own thread.
    m_connection->setProgressHandler([self](double value) {
        QMetaObject::invokeMethod(self.data(), [self, value] {
            if (!self)
                return;
            self->m_progress = value;
            Q_EMIT self->progressChanged(value);
        }, Qt::QueuedConnection);
    });
    discover();
}

void QOAirDropService::discover()
{
    QOAirDropConnenction *connection = m_connection.get();
    QPointer<QOAirDropService> self(this);
    m_connQueue.start([self, connection] {
        QString why;
        const QByteArray body = ZKPropertyList::toData(QVariantMap(), ZKPropertyList::Format::Binary, &why);
        if (body.isEmpty()) {
            qWarning().noquote() << QStringLiteral("Nearby Sharing receiver error creating 'discover' request: %1").arg(why);
            return;
        }
        QOError error;
        const std::optional<QVariant> answer = connection->sendRequestWithPath(QStringLiteral("Discover"), body, &error);
        if (!answer) {
            qWarning().noquote() << QStringLiteral("Nearby Sharing receiver error sending 'discover' request: %1").arg(error.localizedDescription);
            QMetaObject::invokeMethod(qApp, [self, reason = error.localizedDescription] {
                if (self)
                    Q_EMIT self->discoverFailed(reason);
            }, Qt::QueuedConnection);
            return;
        }
        // An answer that is no dictionary is treated like an empty one: didDiscover() is still
        // emitted, but the receiver counts as not discoverable.
        const QVariantMap dictionary = answer->typeId() == QMetaType::QVariantMap ? answer->toMap() : QVariantMap();
        const QVariant computerName = dictionary.value(QStringLiteral("ReceiverComputerName"));
        // A missing name, one of another type and an empty one all count as unnamed.
        const bool named = computerName.typeId() == QMetaType::QString && !computerName.toString().isEmpty();
        const QString name = computerName.toString();
        const bool hasIcon = dictionary.contains(QStringLiteral("ReceiverIconData"));
        QMetaObject::invokeMethod(qApp, [self, named, name, hasIcon] {
            if (!self)
                return;
            self->m_discoverable = named;
            self->m_name = named ? name : tr("Contacts Only");
            // The picture the receiver sends is not decoded: a stand-in picture shows that it has one.
            self->m_icon = hasIcon ? someIcon() : placeholderIcon();
            Q_EMIT self->didDiscover();
        }, Qt::QueuedConnection);
    });
}

void QOAirDropService::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void QOAirDropService::sendFiles(const QStringList &paths)
{
    if (paths.isEmpty() || !m_connection)
        return;
    // Set before queuing, so that callers see busy() as soon as this returns and the view refuses
    // further drops.
    setBusy(true);
    // Made here and not in the queued job, because QPixmap belongs to the GUI thread.
    const QByteArray icon = fileIcon(paths.first());
    QPointer<QOAirDropService> self(this);
    m_connQueue.start([self, paths, icon, service = this] {
        QOError error;
        // A refused or failed Ask leaves uploadFiles() uncalled, and the error then holds the
        // Ask's reason.
        bool delivered = service->askToSendFiles(paths, &error, icon) && service->uploadFiles(paths, &error);
        QMetaObject::invokeMethod(qApp, [self, delivered, error] {
            if (!self)
                return;
            self->setBusy(false);
            if (!delivered)
                failureHandler()(self.data(), error);
            Q_EMIT self->sendFinished(delivered);
        }, Qt::QueuedConnection);
    });
}

// The type is judged by the file's name alone, without opening it. The result is empty when no
// icon is found or TIFF cannot be written, and askDictionary() then leaves the entry out.
QByteArray QOAirDropService::fileIcon(const QString &path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QImage image = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName())).pixmap(16, 16).toImage();
    QByteArray tiff;
    if (image.isNull())
        return tiff;
    QBuffer buffer(&tiff);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "TIFF"))
        tiff.clear();
    return tiff;
}

// An empty map means failure: one missing path rejects the whole list.
QVariantMap QOAirDropService::askDictionary(const QStringList &paths, QOError *error, const QByteArray &fileIcon)
{
    QVariantMap ask{
        {QStringLiteral("SenderComputerName"), QOUtilities::computerName()},
        {QStringLiteral("SenderModelName"), QOUtilities::computerModel()},
        {QStringLiteral("BundleID"), QStringLiteral("com.apple.finder")},
        {QStringLiteral("SenderID"), QOAirDropConfig::sharedConfig().senderIdentifier()},
        {QStringLiteral("ConvertMediaFormats"), false},
    };
    if (!fileIcon.isEmpty())
        ask.insert(QStringLiteral("FileIcon"), fileIcon);
    QVariantList files;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        // exists() follows links, so a dangling link would look missing; the second test accepts
        // the link itself. Likewise, a link to a folder is not marked as a directory below.
        if (!info.exists() && !info.isSymLink()) {
            if (error)
                *error = QOError::posixError(ENOENT, path);
            return {};
        }
        const QString name = info.fileName();
        files << QVariantMap{
            {QStringLiteral("FileName"), name},
            {QStringLiteral("FileType"), QOAirDropConfig::UTITypeForFile(path)},
            {QStringLiteral("FileBomPath"), QStringLiteral("./") + name},
            {QStringLiteral("FileIsDirectory"), info.isDir() && !info.isSymLink()},
            {QStringLiteral("ConvertMediaFormats"), qint64(0)},
        };
    }
    ask.insert(QStringLiteral("Files"), files);
    ask.insert(QStringLiteral("Items"), QVariantList());
    return ask;
}

// Blocks until the receiver has answered, so it belongs on the queue's thread. The archive made on
// the way serves only as a check; uploadFiles() makes its own.
bool QOAirDropService::askToSendFiles(const QStringList &paths, QOError *error, const QByteArray &fileIcon)
{
    QOError failure;
    const QVariantMap ask = askDictionary(paths, &failure, fileIcon);
    QString why;
    const QByteArray body = ask.isEmpty() ? QByteArray() : ZKPropertyList::toData(ask, ZKPropertyList::Format::Binary, &why);
    if (body.isEmpty()) {
        // Without a failure from askDictionary() it was the property list writer that gave up, so
        // its reason is used.
        if (error)
            *error = failure.isNull() ? QOError{QStringLiteral("ADErrorDomain"), -1, why, {}, {}, {}} : failure;
        return false;
    }
    // Large files are refused before the receiver is asked, by name.
    if (!QOCpioArchive::archiveWithPaths(paths, error))
        return false;
    QOError requestError;
    if (m_connection->sendRequestWithPath(QStringLiteral("Ask"), body, &requestError))
        return true;
    // A receiver that declines answers 401: "Unexpected HTTPS status 401" matches and gets a
    // readable message, while a 403 passes through unchanged.
    if (requestError.domain == QLatin1String("HTTPErrorDomain") && requestError.localizedDescription.endsWith(QLatin1String("status 401"))) {
        requestError.domain = QStringLiteral("ADErrorDomain");
        requestError.localizedDescription = tr("Nearby Sharing operation cancelled");
        requestError.localizedRecoverySuggestion = tr("Receiver declined receiving files.");
    }
    if (error)
        *error = requestError;
    return false;
}

// Expects an accepted Ask just before it, whose open connection this request can reuse.
bool QOAirDropService::uploadFiles(const QStringList &paths, QOError *error)
{
    std::shared_ptr<QOCpioArchive> archive = QOCpioArchive::archiveWithPaths(paths, error);
    if (!archive)
        return false;
    QOAirDropConnenction::Body body;
    // The length is announced before the first byte, so the reader has to deliver exactly this
    // many.
    body.size = archive->size();
    body.read = [archive](char *buffer, qint64 length) { return archive->read(buffer, length); };
    QOError requestError;
    if (m_connection->sendRequestWithPath(QStringLiteral("Upload"), body, &requestError))
        return true;
    // The connection knows only that a read failed; the archive's own error says why, so it goes
    // first.
    if (error)
        *error = archive->error().isNull() ? requestError : archive->error();
    return false;
}

// Draws a grey head and shoulders at m pixels per point: an m of 2 gives 128 by 128 pixels, still
// painted in 64 points. The result is a null image when it cannot be painted on, as with a side of
// 0.
QImage QOAirDropService::noIconImage(double m)
{
    const int side = int(64 * m);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(m);
    image.fill(Qt::transparent);
    QPainter p(&image);
    if (!p.isActive())
        return {};
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in points with y growing downwards: a rectangle at y (from the bottom) of height h
    // stands at 64 − y − h.
    const QColor light(0xd8, 0xd8, 0xd8), dark(0x8e, 0x8e, 0x8e);
    p.fillRect(QRectF(0, 0, 64, 64), light);
    // The head runs from y 64 - 29 - 28 = 7 to 35. The shoulders are a full circle from y 64 + 39
    // - 64 = 39 to 103, of which the image's edge at 64 leaves only the upper part.
    QPainterPath figure;
    figure.addRoundedRect(QRectF(19, 64 - 29 - 28, 26, 28), 13, 13);
    figure.addRoundedRect(QRectF(0, 64 + 39 - 64, 64, 64), 32, 32);
    p.fillPath(figure, dark);
    // Half of the 6 point pen falls outside the image where the circle touches its edge, so the
    // ring shows 3 points wide there.
    QPen ring(light, 6);
    p.setPen(ring);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(0, 0, 64, 64));
    return image;
}

const QImage &QOAirDropService::someIcon()
{
    // The placeholder's figure on blue: a receiver that has a picture of its own.
    static const QImage image = [] {
        QImage base = noIconImage(2);
        QPainter p(&base);
        // Multiplying tints each grey and keeps the figure visible: the light grey's red becomes
        // 216 * 74 / 255, about 63, and the dark one's 142 becomes about 41.
        p.setCompositionMode(QPainter::CompositionMode_Multiply);
        p.fillRect(QRectF(0, 0, 64, 64), QColor(0x4a, 0x90, 0xe2));
        return base;
    }();
    return image;
}

const QImage &QOAirDropService::placeholderIcon()
{
    static const QImage image = noIconImage(2);
    return image;
}
