#pragma once
// The event loop avahi-client runs on: its sockets watched by QSocketNotifier and its timeouts by
// QTimer, so the client lives on the thread that makes this object (the main thread) and its
// callbacks arrive there. Outlives every client made with poll().

#include <avahi-common/watch.h>

class QOAvahiPoll {
public:
    QOAvahiPoll();
    ~QOAvahiPoll();
    QOAvahiPoll(const QOAvahiPoll &) = delete;
    QOAvahiPoll &operator=(const QOAvahiPoll &) = delete;

    const AvahiPoll *poll() const { return &m_poll; }

private:
    AvahiPoll m_poll;
};
