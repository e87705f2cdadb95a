#pragma once
// The software updater: reads an appcast (an RSS feed whose items carry "sparkle:version"
// enclosures) over HTTPS with libcurl on a worker thread, and tells the person when a newer
// Ombrix than this one is offered, with a button that opens its download address in the desktop's
// browser (nothing downloaded is ever run by Ombrix).
//
// Which feed: a check the person starts takes its type from the keys held (Ctrl, Shift and Alt
// together 3, else Shift 2, else Alt 1, else 0); the type stays for the automatic checks until the
// next one of the person's. Type 1 reads "betcast.xml" and sets the beta-check key until the feed
// has been read; 2 "symcast.xml", 3 "specast.xml", anything else "relcast.xml", all in the feed
// folder the build names (none: no checks, and the command is hidden). Automatic checks run at
// start-up when "ZKUpdateAutomaticallyChecks" is on and "ZKUpdateCheckInterval" seconds have passed
// since the last one. Main thread, apart from the read.

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

inline const QString kZKUpdateBetaCheck = QStringLiteral("ZKUpdateBetaCheck");
inline const QString kZKUpdateLastCheckTime = QStringLiteral("ZKUpdateLastCheckTime");

class ZKSoftwareUpdater : public QObject {
public:
    static ZKSoftwareUpdater &sharedUpdater();

    static int updateTypeForModifiers(Qt::KeyboardModifiers modifiers);
    static QString feedFileForUpdateType(int type);
    int updateType() const { return m_updateType; }

    // The feed of the current type, in the folder `base` (https only); sets the beta-check key
    // for the beta feed. Empty when there is no usable folder.
    QUrl feedURL(const QString &base);

    struct Item {
        QString version;        // "sparkle:version", else "sparkle:shortVersionString"
        QString shortVersion;
        QString title;
        QUrl downloadURL;
    };
    // The newest item of an appcast; nothing when it has none or is not one.
    static std::optional<Item> newestItem(const QByteArray &appcast);
    // Compares dotted version numbers part by part (numbers by value): <0, 0, >0.
    static int compareVersions(const QString &a, const QString &b);

    // The start step: an automatic check when one is due.
    void start();
    // The person's check.
    void checkForUpdates(Qt::KeyboardModifiers modifiers);
    bool isChecking() const { return m_checking; }

    // The read (a worker calls it); tests give their own. Answers the body, or an error.
    using Fetcher = std::function<QByteArray(const QUrl &url, QString *error)>;
    void setFetcher(Fetcher fetcher) { m_fetcher = std::move(fetcher); }
    static QByteArray fetchWithCurl(const QUrl &url, QString *error);
    // What a finished read does (on the main thread).
    void feedLoaded(const QByteArray &body, const QString &error, bool byUser);

    static constexpr long kTimeoutSeconds = 30;
    static constexpr qint64 kMaximumFeedBytes = 4 * 1024 * 1024;

private:
    ZKSoftwareUpdater() = default;
    void check(bool byUser);
    int m_updateType = 0;
    bool m_checking = false;
    Fetcher m_fetcher;
};
