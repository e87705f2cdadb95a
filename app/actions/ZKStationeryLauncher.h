#pragma once
// Opening a stationery document (a template, marked with "user.ombrix.stationery"): the document
// itself is never opened. It is duplicated next to itself under a new name, the mark is cleared on
// the copy, and the copy is opened through the file launcher. One launcher per document, alive
// until its duplicate finished. A failed duplicate, or a copy that cannot be unmarked, opens
// nothing. Main thread.

#include "ZKActionToken.h"
#include "ZKFileDesc.h"
#include "ZKNotificationCenter.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class ZKStationeryLauncher : public std::enable_shared_from_this<ZKStationeryLauncher> {
public:
    static void launch(const ZKFileDescPtr &desc, const QString &application, QWidget *window, quint32 launchFlags);
    // A regular file marked as stationery (reads the disk).
    static bool isStationery(const ZKFileDescPtr &desc);

    const ZKActionTokenPtr &duplicateActionToken() const { return m_token; }

private:
    ZKStationeryLauncher() = default;
    void start();
    void actionTokenNotification(const ZKNotification &n);
    void actionTokenFailedNotification(const ZKNotification &n);
    void finish();

    ZKActionTokenPtr m_token;
    ZKFileDescPtr m_desc;
    QString m_application;
    QPointer<QWidget> m_window;
    quint32 m_launchFlags = 0;
    ZKObservation m_done, m_failed;
};
