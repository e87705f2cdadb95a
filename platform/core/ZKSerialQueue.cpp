/*
 * Runs queued functions one after another on a thread of its own. async() appends under the mutex
 * and wakes run(), which takes the front item and lets the lock go while it works. m_busy stays
 * set meanwhile, so drain() does not take an empty list for finished work.
 */
#include "ZKSerialQueue.h"

#include <pthread.h>

ZKSerialQueue::ZKSerialQueue(QString label) : m_label(std::move(label))
{
    m_thread = std::thread([this] { run(); });
}

ZKSerialQueue::~ZKSerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
}

void ZKSerialQueue::async(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_cv.notify_all();
}

void ZKSerialQueue::drain()
{
    // Waiting inside a work item would never end: m_busy clears only after that item returns.
    if (isCurrent())
        return;
    std::unique_lock lock(m_mutex);
    m_cv.wait(lock, [this] { return m_work.empty() && !m_busy; });
}

bool ZKSerialQueue::drain(std::chrono::steady_clock::time_point until)
{
    if (isCurrent())
        return true;
    std::unique_lock lock(m_mutex);
    return m_cv.wait_until(lock, until, [this] { return m_work.empty() && !m_busy; });
}

void ZKSerialQueue::run()
{
    const QByteArray name = m_label.left(15).toUtf8();
    pthread_setname_np(pthread_self(), name.constData());
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_cv.wait(lock, [this] { return m_stop || !m_work.empty(); });
        // m_stop ends the loop only once the list is empty.
        if (m_work.empty()) {
            if (m_stop)
                return;
            continue;
        }
        auto work = std::move(m_work.front());
        m_work.pop_front();
        m_busy = true;
        lock.unlock();
        work();
        lock.lock();
        m_busy = false;
        m_cv.notify_all();
    }
}
