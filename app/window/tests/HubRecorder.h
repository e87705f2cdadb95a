/*
 * Collects, in arrival order, the notifications that carry no object and whose window entry is the
 * given widget; a test acts, then calls take() to compare the list and start afresh.
 */
#pragma once
// Records the "ZKCurrentBrowser" notifications of one window as "event:browserID".

#include "ZKCurrentBrowserMgr.h"

#include <QStringList>

struct HubRecorder : QObject {
    QWidget *window;
    QStringList events;
    explicit HubRecorder(QWidget *w) : window(w)
    {
        ZKCurrentBrowserMgr::addObserver(this, [this](const ZKNotification &n) {
            if (n.object != nullptr || n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != window)
                return;
            // Event 2 for browser 7 is stored as "2:7".
            events << QStringLiteral("%1:%2").arg(n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt())
                          .arg(n.userInfo.value(ZKCurrentBrowserBrowserIDKey).toUInt());
        });
    }
    // The events, then forgets them.
    QStringList take() { return std::exchange(events, {}); }
};
