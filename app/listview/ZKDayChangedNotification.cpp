/*
 * Keeps itself going by arming a delay at construction and again after each notice, computed
 * afresh from the clock.
 */
#include "ZKDayChangedNotification.h"

#include "ZKNotificationCenter.h"
#include "ZKPerform.h"

ZKDayChangedNotification &ZKDayChangedNotification::sharedInstance()
{
    static ZKDayChangedNotification *instance = new ZKDayChangedNotification;
    return *instance;
}

ZKDayChangedNotification::ZKDayChangedNotification() { scheduleNext(); }

double ZKDayChangedNotification::secondsUntilNextNotice(const QDateTime &now)
{
    // Days can differ from 24 hours when clocks change, hence startOfDay. At 23:59:50 the result
    // is 10 + 2 = 12 seconds.
    const QDateTime midnight = now.date().addDays(1).startOfDay();
    return now.msecsTo(midnight) / 1000.0 + kDelayAfterMidnight;
}

void ZKDayChangedNotification::scheduleNext()
{
    ZKPerform::afterDelay(this, secondsUntilNextNotice(QDateTime::currentDateTime()), [this] { sendNotification(); });
}

void ZKDayChangedNotification::sendNotification()
{
    ZKNotificationCenter::defaultCenter().post(ZKDayChangedNotificationName, this);
    scheduleNext();
}
