#pragma once
// One nearby receiver as the view sees it: a DNS-SD service of type "_ombrix-share._tcp" that the
// browser (QOAirDropBrowser) found and resolved. It asks the receiver who it is ("Discover") and
// later sends it files: "Ask" with a description of them, then, when accepted, "Upload" with all
// of them in one cpio archive streamed from the disk. Every request runs on the receiver's own
// worker thread, one at a time; the object itself lives on the main thread, and its signals come
// there.

#include "QOAirDropConnenction.h"
#include "QOError.h"

#include <QImage>
#include <QObject>
#include <QStringList>
#include <QThreadPool>

#include <functional>
#include <memory>

class QOAirDropService : public QObject {
    Q_OBJECT
public:
    explicit QOAirDropService(const QString &identifier, QObject *parent = nullptr);
    ~QOAirDropService() override;

    // The DNS-SD service name the browser files this receiver under.
    const QString &identifier() const { return m_identifier; }
    // Answered Discover with its computer name: only such receivers take files.
    bool discoverable() const { return m_discoverable; }
    // The receiver's computer name, or "Contacts Only".
    const QString &name() const { return m_name; }
    const QImage &icon() const { return m_icon; }
    bool busy() const { return m_busy; }
    double progress() const { return m_progress; }
    QOAirDropConnenction *connection() const { return m_connection.get(); }

    // The browser's resolution: makes the connection and sends Discover on the worker; didDiscover
    // follows when the receiver answered.
    void didResolve(const QList<QOAirDropAddress> &addresses, const QByteArray &pin);
    // Sends the files (Ask, then Upload when accepted); nothing for none. Main thread. A failure
    // is shown once (see setFailureHandler); busy comes back in every case.
    void sendFiles(const QStringList &paths);
    // The two requests, run on the worker.
    bool askToSendFiles(const QStringList &paths, QOError *error, const QByteArray &fileIcon = {});
    bool uploadFiles(const QStringList &paths, QOError *error);
    // The Ask request's body (a dictionary; written as a binary property list).
    static QVariantMap askDictionary(const QStringList &paths, QOError *error, const QByteArray &fileIcon = {});
    // The first file's type icon at 16 points as TIFF ("FileIcon"); main thread.
    static QByteArray fileIcon(const QString &path);

    // The picture of a receiver that sent none: 64 × 64 points at that scale.
    static QImage noIconImage(double multiplier);
    static const QImage &placeholderIcon();
    // What stands for the picture a receiver says it has (its data is not decoded).
    static const QImage &someIcon();

    // Where a failed send is shown; an alert by default. Tests put their own.
    using FailureHandler = std::function<void(QOAirDropService *service, const QOError &error)>;
    static void setFailureHandler(FailureHandler handler);

Q_SIGNALS:
    void didDiscover();
    // The Discover request failed (the receiver stays unlisted); why, for the log and the tests.
    void discoverFailed(const QString &reason);
    void busyChanged(bool busy);
    void progressChanged(double progress);
    // After every send, its outcome (after busy went back).
    void sendFinished(bool delivered);

private:
    void setBusy(bool busy);
    void discover();

    QString m_identifier;
    bool m_discoverable = false;
    QString m_name;
    QImage m_icon;
    bool m_busy = false;
    double m_progress = 0;
    std::unique_ptr<QOAirDropConnenction> m_connection;
    QThreadPool m_connQueue;   // one thread: the requests run one after another
};
