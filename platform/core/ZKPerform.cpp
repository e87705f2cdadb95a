/*
 * Runs work later through single-shot timers and queued calls on the Qt event loop, so nothing
 * here fires unless that loop runs.
 */
#include "ZKPerform.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cmath>

namespace {
int toMsec(double seconds)
{
    // Rounds to the nearest millisecond: 0.65 gives 650, 0.0006 gives 1, and a negative delay
    // gives 0.
    return seconds <= 0 ? 0 : int(std::lround(seconds * 1000.0));
}
} // namespace

void ZKPerformHandle::cancel()
{
    if (m_timer)
        delete m_timer.data();
}

bool ZKPerformHandle::isPending() const
{
    return m_timer && m_timer->isActive();
}

ZKPerformHandle ZKPerform::afterDelay(QObject *context, double seconds, std::function<void()> fn)
{
    Q_ASSERT(isMainThread());
    auto *timer = new QTimer(context ? context : QCoreApplication::instance());
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, fn = std::move(fn)] {
        // Deletion waits for the event loop, so the timer and the fn it holds outlast the call
        // below.
        timer->deleteLater();
        fn();
    });
    timer->start(toMsec(seconds));
    ZKPerformHandle h;
    h.m_timer = timer;
    return h;
}

void ZKPerform::onMainThread(std::function<void()> fn, QObject *context)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target)
        return;
    // Queued even when called on the main thread. The call runs in the target's thread, so a
    // context must live on the main thread.
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
}

bool ZKPerform::isMainThread()
{
    auto *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

ZKCoalescedPerform::ZKCoalescedPerform(double seconds, std::function<void()> fn)
    : m_seconds(seconds), m_fn(std::move(fn)), m_timer(std::make_unique<QTimer>())
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(toMsec(seconds));
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { m_fn(); });
}

// A pending run is dropped, not run; call flush() first if the work must happen.
ZKCoalescedPerform::~ZKCoalescedPerform() = default;

void ZKCoalescedPerform::schedule()
{
    if (!m_timer->isActive())
        m_timer->start();
}

void ZKCoalescedPerform::reschedule()
{
    m_timer->start();
}

void ZKCoalescedPerform::cancel()
{
    m_timer->stop();
}

void ZKCoalescedPerform::flush()
{
    if (m_timer->isActive()) {
        // Stopped before the work runs, so a schedule() made inside m_fn starts a new run that
        // survives.
        m_timer->stop();
        m_fn();
    }
}

bool ZKCoalescedPerform::isPending() const
{
    return m_timer->isActive();
}
