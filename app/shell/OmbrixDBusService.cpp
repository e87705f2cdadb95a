/*
 * Carries open, activate and action requests between a new start and the running application over
 * D-Bus, with both ends in one place. On the sending side forward() turns the command line into
 * file URIs and addresses and makes one blocking call, whose error text becomes the lines for the
 * terminal. On the receiving side claim() exports the object and takes the name; calls then pass
 * through the adaptor to the service, which stores the activation token first and runs the
 * handlers after it. Items are checked on both sides, since any program on the bus may call Open.
 */
#include "OmbrixDBusService.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <sys/stat.h>

namespace {
// Compared with >=, so 4095 bytes of UTF-8 is the longest item accepted.
constexpr qsizetype kMaximumItemBytes = 4096;   // PATH_MAX with its terminating NUL
constexpr qsizetype kShownItemLength = 120;

bool itemExists(const QString &path)
{
    // Looks at the link itself, so a dangling link still counts as an item. Any failure of lstat,
    // a folder that may not be searched included, counts as missing.
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// A scheme followed by "//": an address, not a path.
bool hasScheme(const QString &item)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    return scheme.match(item).hasMatch();
}

// The item as it can be shown in one line: NUL bytes written as \0, a very long one cut.
QString shownItem(const QString &item)
{
    QString shown = item;
    shown.replace(QChar(u'\0'), QStringLiteral("\\0"));
    // The cut comes after the replacement, so a NUL takes two of the 120 places; a text of 121 is
    // shown as its first 120 and the ellipsis.
    if (shown.size() > kShownItemLength)
        shown = shown.left(kShownItemLength) + QStringLiteral("…");
    return shown;
}

// The activation token of this start, as the platform data of a call.
QVariantMap startPlatformData()
{
    QVariantMap platformData;
    QString token = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    if (token.isEmpty())
        token = qEnvironmentVariable("DESKTOP_STARTUP_ID");
    if (!token.isEmpty()) {
        // Both keys carry the same token, so a receiver that knows just one of them still finds
        // it. With neither variable set the map stays empty.
        platformData.insert(QStringLiteral("activation-token"), token);
        platformData.insert(QStringLiteral("desktop-startup-id"), token);
    }
    return platformData;
}

QString noSuchItem(const QString &item)
{
    return shownItem(item) + QStringLiteral(": No such file or directory");
}
} // namespace

OmbrixOpenRequest ombrixCheckOpenItems(const QStringList &uris, const std::function<bool(const QString &)> &exists)
{
    // An empty `exists` falls back to the lstat test.
    const auto present = exists ? exists : itemExists;
    OmbrixOpenRequest request;
    // For items that are wrong in themselves. It clears onlyMissing, which turns the error name
    // that open() sends from FileNotFound into InvalidArgs.
    const auto refuse = [&](const QString &item, const QString &reason) {
        request.refused << shownItem(item) + QStringLiteral(": ") + reason;
        request.onlyMissing = false;
    };
    for (const QString &item : uris) {
        if (item.contains(QChar(u'\0'))) {
            refuse(item, QStringLiteral("contains a NUL byte"));
            continue;
        }
        if (item.toUtf8().size() >= kMaximumItemBytes) {
            refuse(item, QStringLiteral("is 4096 bytes or longer"));
            continue;
        }
        QString path;
        if (item.startsWith(QLatin1Char('/'))) {
            path = item;
        } else if (hasScheme(item)) {
            // Strict parsing refuses a malformed escape such as "%zz" instead of repairing it into
            // some other name.
            const QUrl url(item, QUrl::StrictMode);
            if (!url.isValid()) {
                refuse(item, QStringLiteral("is not a valid address"));
                continue;
            }
            if (!url.isLocalFile()) {
                // The caller's own string is kept, not a form that QUrl has written anew.
                request.urls << item;
                continue;
            }
            path = url.toLocalFile();
            if (path.contains(QChar(u'\0'))) {
                refuse(item, QStringLiteral("contains a NUL byte"));
                continue;
            }
            // "file:notes" is a valid local URL, yet its path is just "notes".
            if (!path.startsWith(QLatin1Char('/'))) {
                refuse(item, QStringLiteral("is not an absolute path"));
                continue;
            }
        } else {
            refuse(item, QStringLiteral("is not an absolute path"));
            continue;
        }
        if (!present(path)) {
            // Added directly and not through refuse(), so that onlyMissing stays true. One missing
            // and one relative item together give false.
            request.refused << noSuchItem(path);
            continue;
        }
        request.paths << path;
    }
    // The flag starts out true; with nothing refused there is nothing missing either.
    if (request.refused.isEmpty())
        request.onlyMissing = false;
    return request;
}

QStringList ombrixCommandLineItems(const QStringList &arguments, const QString &currentFolder, QStringList *missing)
{
    QStringList items;
    const QDir here(currentFolder);
    for (const QString &argument : arguments) {
        if (argument.isEmpty())
            continue;
        // Addresses other than local files pass unchanged and untested; the running application
        // decides about them.
        if (!argument.startsWith(QLatin1Char('/')) && hasScheme(argument) && !QUrl(argument).isLocalFile()) {
            items << argument;
            continue;
        }
        QString path = argument;
        if (!argument.startsWith(QLatin1Char('/')) && hasScheme(argument))
            path = QUrl(argument).toLocalFile();
        path = QDir::cleanPath(here.absoluteFilePath(path));
        if (!itemExists(path)) {
            if (missing)
                *missing << noSuchItem(argument);
            continue;
        }
        // Full encoding also protects characters with a meaning in URLs: a "#" in a file name
        // travels as "%23" and is not read as a fragment.
        items << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    return items;
}

// ---------------------------------------------------------------------------------------------

OmbrixDBusService::OmbrixDBusService(Handlers handlers, QObject *parent)
    : QObject(parent), m_handlers(std::move(handlers)), m_bus(QString())
{
    // Owned by this object as its child. It has to exist before claim(), which exports the object
    // through its adaptors.
    new OmbrixApplicationAdaptor(this);
}

OmbrixDBusService::~OmbrixDBusService()
{
    // m_bus is a real connection only after a successful claim. The name goes first, so that no
    // caller finds the name without its object.
    if (m_registered) {
        m_bus.unregisterService(kOmbrixBusName);
        m_bus.unregisterObject(kOmbrixObjectPath);
    }
}

OmbrixDBusService::Claim OmbrixDBusService::claim(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.interface())
        return Claim::NoBus;
    // The object is exported before the name is requested, so a call that arrives as soon as the
    // name is owned finds it in place.
    if (!bus.registerObject(kOmbrixObjectPath, this, QDBusConnection::ExportAdaptors))
        return Claim::Taken;
    // Not queueing gives an immediate answer when the name is held, which lets this start go on to
    // forward() instead of waiting to become the owner.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = bus.interface()->registerService(
        kOmbrixBusName, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!reply.isValid() || reply.value() != QDBusConnectionInterface::ServiceRegistered) {
        // Takes the export back, so a failed claim leaves m_bus and m_registered as they were and
        // can be tried again.
        bus.unregisterObject(kOmbrixObjectPath);
        return reply.isValid() ? Claim::Taken : Claim::NoBus;
    }
    m_bus = bus;
    m_registered = true;
    return Claim::Owned;
}

void OmbrixDBusService::takeActivationToken(const QVariantMap &platformData)
{
    QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (token.isEmpty())
        token = platformData.value(QStringLiteral("desktop-startup-id")).toString();
    // qputenv takes a C string, which would end at a NUL. Without a usable token the variable
    // keeps its earlier value.
    if (!token.isEmpty() && !token.contains(QChar(u'\0')))
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
}

void OmbrixDBusService::activate(const QVariantMap &platformData)
{
    takeActivationToken(platformData);
    if (m_handlers.activate)
        m_handlers.activate();
}

void OmbrixDBusService::open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message)
{
    // Must come before the handlers, which may raise a window and need the token by then.
    takeActivationToken(platformData);
    const OmbrixOpenRequest request = ombrixCheckOpenItems(uris);
    if (!request.paths.isEmpty() && m_handlers.openFiles)
        m_handlers.openFiles(request.paths);
    for (const QString &url : request.urls)
        if (m_handlers.openURL)
            m_handlers.openURL(url);
    // The items that could be taken have been handed over by now; the error reply names just the
    // others. Marking the reply as delayed keeps Qt from sending its automatic empty one as well.
    if (!request.refused.isEmpty()) {
        message.setDelayedReply(true);
        const QString name = request.onlyMissing ? QStringLiteral("org.freedesktop.DBus.Error.FileNotFound")
                                                 : QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
        m_bus.send(message.createErrorReply(name, request.refused.join(QLatin1Char('\n'))));
    }
}

void OmbrixDBusService::activateAction(const QString &action, const QVariantList &parameter, const QVariantMap &platformData,
                                       const QDBusMessage &message)
{
    takeActivationToken(platformData);
    // A missing handler and a handler that answers false both end in the error reply.
    if (m_handlers.activateAction && m_handlers.activateAction(action, parameter))
        return;
    message.setDelayedReply(true);
    m_bus.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                        QStringLiteral("%1: no such action").arg(shownItem(action))));
}

int OmbrixDBusService::forward(QDBusConnection bus, const QStringList &arguments, const QString &currentFolder,
                               QStringList *errors)
{
    QStringList missing;
    const QStringList items = ombrixCommandLineItems(arguments, currentFolder, &missing);
    for (const QString &line : std::as_const(missing))
        errors->append(QStringLiteral("ombrix: ") + line);
    const QVariantMap platformData = startPlatformData();
    int status = missing.isEmpty() ? 0 : 1;
    // When every item given was missing, nothing is sent, and the running application is not
    // brought forward by a mistyped name. With one good and one missing item, Open is sent for the
    // good one and the status is still 1.
    if (items.isEmpty() && !missing.isEmpty())
        return status;
    QDBusMessage call = QDBusMessage::createMethodCall(kOmbrixBusName, kOmbrixObjectPath, kFreedesktopApplicationInterface,
                                                       items.isEmpty() ? QStringLiteral("Activate") : QStringLiteral("Open"));
    if (!items.isEmpty())
        call << items;
    call << platformData;
    // Blocks until the reply or the timeout; a timeout comes back as an error message too.
    const QDBusMessage reply = bus.call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // open() joins its refusals with newlines, one for each item, so each gets a prefix of its
        // own here.
        const QStringList lines = reply.errorMessage().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            errors->append(QStringLiteral("ombrix: ") + line);
        if (lines.isEmpty())
            errors->append(QStringLiteral("ombrix: the running Ombrix did not answer (%1)").arg(reply.errorName()));
        status = 1;
    }
    return status;
}

int OmbrixDBusService::forwardAction(QDBusConnection bus, const QString &action, QStringList *errors)
{
    const QVariantMap platformData = startPlatformData();
    QDBusMessage call = QDBusMessage::createMethodCall(kOmbrixBusName, kOmbrixObjectPath, kFreedesktopApplicationInterface,
                                                       QStringLiteral("ActivateAction"));
    // The empty list has to be sent even though there is no parameter, because the method's
    // signature has three arguments.
    call << action << QVariantList() << platformData;
    const QDBusMessage reply = bus.call(call);
    if (reply.type() != QDBusMessage::ErrorMessage)
        return 0;
    errors->append(QStringLiteral("ombrix: ") + (reply.errorMessage().isEmpty() ? reply.errorName() : reply.errorMessage()));
    return 1;
}

// ---------------------------------------------------------------------------------------------

OmbrixApplicationAdaptor::OmbrixApplicationAdaptor(OmbrixDBusService *service) : QDBusAbstractAdaptor(service), m_service(service)
{
}

void OmbrixApplicationAdaptor::Activate(const QVariantMap &platformData)
{
    m_service->activate(platformData);
}

// The message is not an argument on the wire: Qt fills it in with the call being served, and the
// service needs it to send an error reply.
void OmbrixApplicationAdaptor::Open(const QStringList &uris, const QVariantMap &platformData, const QDBusMessage &message)
{
    m_service->open(uris, platformData, message);
}

void OmbrixApplicationAdaptor::ActivateAction(const QString &actionName, const QVariantList &parameter,
                                              const QVariantMap &platformData, const QDBusMessage &message)
{
    m_service->activateAction(actionName, parameter, platformData, message);
}
