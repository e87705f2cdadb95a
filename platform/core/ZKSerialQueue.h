#pragma once
// A serial queue on its own thread: work runs in order, one item at a time, off the main thread.
// Used for writes that must not block the main thread but must keep their order (defaults, data
// stores). The destructor drains the queue and joins the thread.

#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class ZKSerialQueue {
public:
    explicit ZKSerialQueue(QString label);
    ~ZKSerialQueue();
    ZKSerialQueue(const ZKSerialQueue &) = delete;
    ZKSerialQueue &operator=(const ZKSerialQueue &) = delete;

    void async(std::function<void()> work);
    // Waits until everything queued before this call has run.
    void drain();
    // The same, waiting no longer than `until`; answers whether everything ran.
    bool drain(std::chrono::steady_clock::time_point until);
    const QString &label() const { return m_label; }
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();
    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_work;
    bool m_stop = false;
    bool m_busy = false;
    std::thread m_thread;
};
