/*
 * Gives avahi-client the table of functions through which it asks for socket watches and timeouts,
 * built on Qt's notifiers and timers. watchNew and timeoutNew hand out structs that the client
 * uses as handles until it passes them to the matching free function; updates in between switch
 * the Qt objects on or off. Freeing deletes the struct at once but the Qt objects only later.
 * Nothing fires unless the creating thread runs a Qt event loop.
 */
#include "QOAvahiPoll.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

// The client may free a watch or a timeout from inside its own callback: the notifiers and the
// timer are then switched off and deleted later, never while they are delivering.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent wanted = AvahiWatchEvent(0);
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    QPointer<QSocketNotifier> read, write, error;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QPointer<QTimer> timer;
};

namespace {

void fire(AvahiWatch *w, AvahiWatchEvent event)
{
    // Stored before the call, so that the callback can read it through watchGetEvents. It holds
    // one event, not a combination.
    w->happened = event;
    // May free w: nothing of it is touched afterwards.
    w->callback(w, w->fd, event, w->userdata);
}

// Reading and writing follow the wanted bits; errors are watched whatever the client asked for.
void enable(AvahiWatch *w)
{
    if (w->read)
        w->read->setEnabled(w->wanted & AVAHI_WATCH_IN);
    if (w->write)
        w->write->setEnabled(w->wanted & AVAHI_WATCH_OUT);
    if (w->error)
        w->error->setEnabled(true);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    auto *w = new AvahiWatch;
    w->fd = fd;
    w->wanted = event;
    w->callback = callback;
    w->userdata = userdata;
    w->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    w->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    w->error = new QSocketNotifier(fd, QSocketNotifier::Exception);
    QObject::connect(w->read, &QSocketNotifier::activated, w->read, [w] { fire(w, AVAHI_WATCH_IN); });
    QObject::connect(w->write, &QSocketNotifier::activated, w->write, [w] { fire(w, AVAHI_WATCH_OUT); });
    QObject::connect(w->error, &QSocketNotifier::activated, w->error, [w] { fire(w, AVAHI_WATCH_ERR); });
    // A new notifier starts enabled. Without this call an unwanted write notifier would fire again
    // and again on a socket that is merely writable.
    enable(w);
    return w;
}

void watchUpdate(AvahiWatch *w, AvahiWatchEvent event)
{
    w->wanted = event;
    enable(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *w)
{
    return w->happened;
}

// Disconnecting drops the lambdas that hold the raw struct pointer, so none can run after the
// caller deletes the struct.
void retire(QObject *o)
{
    if (!o)
        return;
    if (auto *n = qobject_cast<QSocketNotifier *>(o))
        n->setEnabled(false);
    if (auto *t = qobject_cast<QTimer *>(o))
        t->stop();
    o->disconnect();
    o->deleteLater();
}

void watchFree(AvahiWatch *w)
{
    retire(w->read);
    retire(w->write);
    retire(w->error);
    delete w;
}

// Milliseconds from now until `tv` (a wall-clock time, as the client gives it); 0 when past.
int msUntil(const struct timeval *tv)
{
    struct timeval now;
    gettimeofday(&now, nullptr);
    // With tv at 10.2 s and now at 9.9 s this is 1000 + (-700) = 300 ms. The result is capped at
    // the largest int, which QTimer takes.
    const long long ms = (tv->tv_sec - now.tv_sec) * 1000LL + (tv->tv_usec - now.tv_usec) / 1000;
    return ms < 0 ? 0 : ms > 0x7fffffff ? 0x7fffffff : int(ms);
}

void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv)
{
    // A null time disarms the timeout but keeps the handle, which a later update can arm again.
    if (!tv) {
        t->timer->stop();
        return;
    }
    t->timer->start(msUntil(tv));
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
{
    auto *t = new AvahiTimeout;
    t->callback = callback;
    t->userdata = userdata;
    t->timer = new QTimer;
    // Fires once per arming; the client calls timeoutUpdate for another round.
    t->timer->setSingleShot(true);
    QObject::connect(t->timer, &QTimer::timeout, t->timer, [t] { t->callback(t, t->userdata); });   // may free t
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout *t)
{
    retire(t->timer);
    delete t;
}

} // namespace

QOAvahiPoll::QOAvahiPoll()
{
    // The functions above ignore the AvahiPoll they are given and keep all state in the handles.
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

QOAvahiPoll::~QOAvahiPoll() = default;
