#pragma once
// A timer that calls its target without keeping it: once the target is gone the timer stops and
// never calls again, whoever owns the timer.

#include <QPointer>
#include <QTimer>

#include <functional>

class WeakTargetTimer : public QTimer {
public:
    template <class T>
    WeakTargetTimer(int intervalMs, T *target, void (T::*action)(), bool repeats, QObject *parent = nullptr)
        : QTimer(parent)
        , m_target(target)
    {
        setInterval(intervalMs);
        setSingleShot(!repeats);
        m_fire = [this, action] {
            if (auto *t = qobject_cast<T *>(m_target.data()))
                (t->*action)();
        };
        connect(this, &QTimer::timeout, this, [this] {
            if (!m_target) {
                stop();
                return;
            }
            m_fire();
        });
    }

    // A repeating or single timer, already started.
    template <class T>
    static WeakTargetTimer *scheduled(int intervalMs, T *target, void (T::*action)(), bool repeats,
                                      QObject *parent = nullptr)
    {
        auto *timer = new WeakTargetTimer(intervalMs, target, action, repeats, parent);
        timer->start();
        return timer;
    }

    QObject *target() const { return m_target.data(); }

private:
    QPointer<QObject> m_target;
    std::function<void()> m_fire;
};
