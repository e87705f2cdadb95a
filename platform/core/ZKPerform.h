#pragma once
// Deferred work on the main thread.
//
//   ZKPerform::afterDelay(this, 0.5, [this] { ... });     // once, 0.5 s from now; dropped if `this` dies
//   ZKPerform::nextTurn(this, fn);                         // on a later turn of the event loop
//   ZKPerform::onMainThread(fn);                           // from any thread, queued to the main thread
//
//   ZKCoalescedPerform m_save{0.65, [this] { save(); }};  // many schedule() calls, one run
//
// afterDelay and ZKCoalescedPerform must be used on the main thread.

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;

// A pending delayed perform; cancel() stops it. Copies refer to the same perform.
class ZKPerformHandle {
public:
    ZKPerformHandle() = default;
    void cancel();
    bool isPending() const;

private:
    friend struct ZKPerform;
    QPointer<QTimer> m_timer;
};

struct ZKPerform {
    // `context` may be null; then only cancel() stops the perform.
    static ZKPerformHandle afterDelay(QObject *context, double seconds, std::function<void()> fn);
    static ZKPerformHandle nextTurn(QObject *context, std::function<void()> fn) { return afterDelay(context, 0, std::move(fn)); }
    // Queues fn to the main thread (runs it at once when called there with `now` true).
    static void onMainThread(std::function<void()> fn, QObject *context = nullptr);
    static bool isMainThread();
};

// A flag marks that a run is pending; a single-shot timer runs the work once.
class ZKCoalescedPerform {
public:
    ZKCoalescedPerform(double seconds, std::function<void()> fn);
    ~ZKCoalescedPerform();
    ZKCoalescedPerform(const ZKCoalescedPerform &) = delete;
    ZKCoalescedPerform &operator=(const ZKCoalescedPerform &) = delete;

    void schedule();         // starts the timer unless a run is pending
    void reschedule();       // restarts the timer (debounce: runs `seconds` after the last call)
    void cancel();
    void flush();            // runs now if a run is pending
    bool isPending() const;
    double delay() const { return m_seconds; }

private:
    double m_seconds;
    std::function<void()> m_fn;
    std::unique_ptr<QTimer> m_timer;
};
