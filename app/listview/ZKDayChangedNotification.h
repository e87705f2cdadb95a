#pragma once
// Posts "ZKDayChangedNotification" (object: the shared instance) shortly after every midnight,
// local time, so that views showing relative dates can redraw them. Created on first use; main
// thread only.

#include <QObject>
#include <QDateTime>

inline const QString ZKDayChangedNotificationName = QStringLiteral("ZKDayChangedNotification");

class ZKDayChangedNotification : public QObject {
    Q_OBJECT
public:
    // The notice comes this long after midnight (seconds), so the new day has surely begun.
    static constexpr double kDelayAfterMidnight = 2.0;

    static ZKDayChangedNotification &sharedInstance();
    // Seconds from `now` until the next notice.
    static double secondsUntilNextNotice(const QDateTime &now);
    // Posts the notice now and schedules the next one.
    void sendNotification();

private:
    ZKDayChangedNotification();
    void scheduleNext();
};
