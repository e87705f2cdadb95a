#pragma once
// The longest gap between two turns of the event loop while it runs: a zero-interval timer ticks
// on every turn. Main thread only.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>

struct TurnWatch {
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer timer;
    TurnWatch()
    {
        timer.setInterval(0);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
    }
    void start()
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
    }
    double longestMs() const { return double(longest) / 1e6; }
};
