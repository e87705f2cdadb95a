/*
 * Finds out whether a newer version is offered and tells the person. Automatic and manual checks
 * meet in check(), which picks the feed address, marks a check as running and hands the read to a
 * pool thread. The body or error comes back to the main thread in feedLoaded(), which ends the
 * check, picks the newest item and shows an alert. The updater's own state is touched on the main
 * thread only; the worker works with copies.
 */
#include "ZKSoftwareUpdater.h"

#include "OmbrixAppController.h"
#include "OmbrixBuildConfig.h"
#include "ZKPerform.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QThreadPool>
#include <QXmlStreamReader>
#include <curl/curl.h>

// Never deleted, so the `this` held by a worker or a queued main-thread call stays valid until the
// process ends.
ZKSoftwareUpdater &ZKSoftwareUpdater::sharedUpdater()
{
    static ZKSoftwareUpdater *updater = new ZKSoftwareUpdater;
    return *updater;
}

int ZKSoftwareUpdater::updateTypeForModifiers(Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers all = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // Tested first, since the Shift test below would also match all three keys. Shift with Alt
    // gives 2, and Ctrl alone gives 0.
    if ((modifiers & all) == all)
        return 3;
    if (modifiers & Qt::ShiftModifier)
        return 2;
    if (modifiers & Qt::AltModifier)
        return 1;
    return 0;
}

QString ZKSoftwareUpdater::feedFileForUpdateType(int type)
{
    switch (type) {
    case 1: return QStringLiteral("betcast.xml");
    case 2: return QStringLiteral("symcast.xml");
    case 3: return QStringLiteral("specast.xml");
    default: return QStringLiteral("relcast.xml");
    }
}

QUrl ZKSoftwareUpdater::feedURL(const QString &base)
{
    // The closing slash matters to resolved(): "a/b/" with "relcast.xml" gives "a/b/relcast.xml",
    // while "a/b" would lose its last part and give "a/relcast.xml".
    const QUrl folder(base.endsWith(u'/') ? base : base + u'/');
    // Only an encrypted, authenticated connection may say which version to fetch.
    if (base.isEmpty() || !folder.isValid() || folder.scheme() != QLatin1String("https"))
        return {};
    // Reached only with a usable folder, so a refused one leaves the key unset; feedLoaded()
    // removes it.
    if (m_updateType == 1)
        ZKUserDefaults::standardUserDefaults().setBool(kZKUpdateBetaCheck, true);
    return folder.resolved(QUrl(feedFileForUpdateType(m_updateType)));
}

// "1.10" is newer than "1.9" because 10 > 9, and "1.2" equals "1.2.0" because a missing part
// counts as 0. When either part is not a number both are compared as text, so "1.2b" comes after
// "1.2"; there a missing part is the empty string, which sorts first.
int ZKSoftwareUpdater::compareVersions(const QString &a, const QString &b)
{
    const QStringList pa = a.split(u'.');
    const QStringList pb = b.split(u'.');
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        bool okA = false, okB = false;
        const qlonglong na = pa.value(i, QStringLiteral("0")).toLongLong(&okA);
        const qlonglong nb = pb.value(i, QStringLiteral("0")).toLongLong(&okB);
        if (okA && okB) {
            if (na != nb)
                return na < nb ? -1 : 1;
        } else if (const int c = pa.value(i).compare(pb.value(i)); c != 0) {
            return c < 0 ? -1 : 1;
        }
    }
    return 0;
}

// Items may come in any order, as the highest version wins, not the first or the last. The
// attribute prefix is matched literally, so the feed has to write "sparkle:" itself.
std::optional<ZKSoftwareUpdater::Item> ZKSoftwareUpdater::newestItem(const QByteArray &appcast)
{
    std::optional<Item> newest;
    QXmlStreamReader xml(appcast);
    Item current;
    bool inItem = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("item")) {
                inItem = true;
                // Starts from an empty item, so an item without a version or address cannot
                // inherit them from the one before.
                current = Item{};
            } else if (inItem && xml.name() == QLatin1String("title")) {
                // This also consumes the closing tag; a child element inside the title is a parse
                // error and voids the whole feed.
                current.title = xml.readElementText();
            } else if (inItem && xml.name() == QLatin1String("enclosure")) {
                const QXmlStreamAttributes attrs = xml.attributes();
                for (const QXmlStreamAttribute &attr : attrs) {
                    if (attr.name() == QLatin1String("url"))
                        current.downloadURL = QUrl(attr.value().toString());
                    else if (attr.qualifiedName() == QLatin1String("sparkle:version"))
                        current.version = attr.value().toString();
                    else if (attr.qualifiedName() == QLatin1String("sparkle:shortVersionString"))
                        current.shortVersion = attr.value().toString();
                }
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("item")) {
            inItem = false;
            if (current.version.isEmpty())
                current.version = current.shortVersion;
            // On equal versions the earlier item stays, and an item with neither version is passed
            // over.
            if (!current.version.isEmpty() && (!newest || compareVersions(current.version, newest->version) > 0))
                newest = current;
        }
    }
    // A feed cut off halfway ends in an error, and the items read until then are dropped too,
    // since a newer one might be missing.
    if (xml.hasError())
        return std::nullopt;
    return newest;
}

namespace {
// Returning fewer bytes than were offered makes curl stop with a write error, which
// fetchWithCurl() reports. A body of exactly the maximum still passes; one byte more does not.
size_t appendBody(char *data, size_t size, size_t count, void *target)
{
    auto *body = static_cast<QByteArray *>(target);
    const size_t n = size * count;
    if (body->size() + qint64(n) > ZKSoftwareUpdater::kMaximumFeedBytes)
        return 0;   // ends the transfer: no feed is this large
    body->append(data, qsizetype(n));
    return n;
}
} // namespace

QByteArray ZKSoftwareUpdater::fetchWithCurl(const QUrl &url, QString *error)
{
    // Runs on a worker thread. The static makes the global start-up happen once, and a failed one
    // is remembered: later calls report the error without trying again.
    static const bool initialized = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    QByteArray body;
    CURL *curl = initialized ? curl_easy_init() : nullptr;
    if (!curl) {
        *error = QStringLiteral("The network library could not be started.");
        return {};
    }
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Redirects are followed, five at most, but none may lead away from https.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTimeoutSeconds);
    // Keeps curl from using signals for its timeouts, which does not suit a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // Makes an HTTP status of 400 or above an error, so that a server's error page is not parsed
    // as a feed.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, ("Ombrix/" + QCoreApplication::applicationVersion().toUtf8()).constData());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK) {
        *error = QString::fromUtf8(curl_easy_strerror(result));
        return {};
    }
    return body;
}

void ZKSoftwareUpdater::start()
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (!defaults.boolForKey(kZKUpdateAutomaticallyChecks))
        return;
    const QDateTime last = defaults.objectForKey(kZKUpdateLastCheckTime).toDateTime();
    const qint64 interval = defaults.objectForKey(kZKUpdateCheckInterval).toLongLong();
    // With an interval of 86400, a check made 3600 seconds ago stops here. With no valid last time
    // a check is due at once.
    if (last.isValid() && last.secsTo(QDateTime::currentDateTimeUtc()) < interval)
        return;
    check(false);
}

void ZKSoftwareUpdater::checkForUpdates(Qt::KeyboardModifiers modifiers)
{
    m_updateType = updateTypeForModifiers(modifiers);
    check(true);
}

// Requests made while a check runs are dropped. From setting m_checking on, each path has to end
// in feedLoaded(), the only place that clears it.
void ZKSoftwareUpdater::check(bool byUser)
{
    if (m_checking)
        return;
    const QUrl url = feedURL(OmbrixBuildConfig::current().updateFeedBase);
    if (url.isEmpty())
        return;
    m_checking = true;
    // Stored before the read, so a failed check also counts and the next automatic one waits the
    // full interval.
    ZKUserDefaults::standardUserDefaults().setObject(kZKUpdateLastCheckTime, QDateTime::currentDateTimeUtc());
    const Fetcher fetcher = m_fetcher ? m_fetcher : Fetcher(fetchWithCurl);
    QThreadPool::globalInstance()->start([this, fetcher, url, byUser] {
        QString error;
        const QByteArray body = fetcher(url, &error);
        // Even an error takes this way back, so the flag, the defaults and the alert are handled
        // on the main thread.
        ZKPerform::onMainThread([this, body, error, byUser] { feedLoaded(body, error, byUser); });
    });
}

void ZKSoftwareUpdater::feedLoaded(const QByteArray &body, const QString &error, bool byUser)
{
    m_checking = false;
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kZKUpdateBetaCheck);
    ZKSimpleAlert::Alert alert;
    const std::optional<Item> newest = error.isEmpty() ? newestItem(body) : std::nullopt;
    const QString ours = OmbrixBuildConfig::current().version;
    // Strictly newer: a feed offering the running version gives no offer. The address must be
    // https, since it is handed to the desktop to open.
    if (newest && compareVersions(newest->version, ours) > 0 && newest->downloadURL.scheme() == QLatin1String("https")) {
        alert.message = QObject::tr("A new version of Ombrix is available.");
        alert.subMessage = QObject::tr("Ombrix %1 is available; you have %2.")
                               .arg(newest->shortVersion.isEmpty() ? newest->version : newest->shortVersion, ours);
        alert.buttons = {QObject::tr("Download"), QObject::tr("Later")};
        const QUrl download = newest->downloadURL;
        // Button 0 is the first in the list above, Download, so the order there matters. The
        // address is captured by value because `newest` ends with this function.
        alert.result = [download](int button, bool) {
            if (button == 0)
                QDesktopServices::openUrl(download);
        };
    } else if (!byUser) {
        return;   // automatic checks only speak of a new version
    } else if (!error.isEmpty() || !newest) {
        alert.message = QObject::tr("Ombrix could not check for updates.");
        alert.subMessage = error.isEmpty() ? QObject::tr("The update feed could not be read.") : error;
        alert.style = ZKSimpleAlert::Style::Critical;
    } else {
        alert.message = QObject::tr("Ombrix is up to date.");
        alert.subMessage = QObject::tr("Ombrix %1 is the newest version available.").arg(ours);
    }
    ZKSimpleAlert::runAlert(alert);
}
