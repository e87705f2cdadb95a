/*
 * Runs work on the global thread pool, one request at a time for each queue object, and posts
 * completions to the main thread. A request goes into a single waiting slot, and one pool task
 * empties that slot until nothing is left. The stopped flag ends the current work early, while the
 * generation number invalidates requests and completions from before a stop. The shared state
 * outlives the queue object for as long as the pool task holds it.
 */
#include "QODispatch.h"

#include "QOFoundation.h"
#include "ZKPerform.h"

#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

struct QODispatch::State : std::enable_shared_from_this<QODispatch::State> {
    struct Request {
        std::function<void()> work;
        std::function<void()> completion;
        QPointer<QObject> context;
        // Tells a request made without a context from one whose context has died, since the
        // pointer is null in both.
        bool hasContext = false;
        quint64 generation = 0;
    };

    QString label;
    std::atomic<bool> stopped{true};
    std::atomic<quint64> generation{0};   // bumped by every stop: older requests and completions are dropped
    std::mutex mutex;
    std::condition_variable idle;
    std::optional<Request> waiting;       // guarded by mutex
    bool running = false;                 // a pool task serves this queue; guarded by mutex

    void stopAll()
    {
        stopped = true;
        ++generation;
        std::lock_guard lock(mutex);
        waiting.reset();
    }

    // Runs the waiting requests one after the other on a pool thread.
    void serve()
    {
        QThread::currentThread()->setObjectName(label);
        for (;;) {
            Request r;
            {
                std::lock_guard lock(mutex);
                if (!waiting) {
                    // Cleared under the same lock as the empty check, so a new request is either
                    // found by this task or starts another.
                    running = false;
                    idle.notify_all();
                    return;
                }
                r = std::move(*waiting);
                waiting.reset();
            }
            // Catches a stop that came after the request was taken: made at generation 3, it is
            // skipped once a stop makes it 4.
            if (r.generation != generation)
                continue;
            stopped = false;
            if (r.work)
                r.work();
            // A newer request or a stop that came during the work is seen here.
            if (!stopped.exchange(true) && r.completion) {
                // Held weakly, so a posted completion does not keep the state alive and does
                // nothing once it is gone.
                std::weak_ptr<State> self = weak_from_this();
                auto completion = [self, r = std::move(r)] {
                    auto s = self.lock();
                    if (!s || s->generation != r.generation || (r.hasContext && !r.context))
                        return;
                    r.completion();
                };
                ZKPerform::onMainThread(std::move(completion));
            }
        }
    }
};

QODispatch::QODispatch()
{
    QORaiseBadInitializerForClass(QStringLiteral("QODispatch"));
}

QODispatch::QODispatch(const QString &label) : d(std::make_shared<State>())
{
    d->label = label;
}

QODispatch::~QODispatch()
{
    if (!d)
        return;
    d->stopAll();
    std::unique_lock lock(d->mutex);
    d->idle.wait(lock, [this] { return !d->running; });
}

const QString &QODispatch::label() const
{
    return d->label;
}

void QODispatch::dispatchHandler(std::function<void()> handler, std::function<void()> completionHandler, QObject *context)
{
    // Supersedes the running request, if any.
    d->stopped = true;
    // Takes the current generation without raising it, so a completion already posted survives a
    // newer request.
    State::Request r{std::move(handler), std::move(completionHandler), context, context != nullptr, d->generation};
    std::lock_guard lock(d->mutex);
    d->waiting = std::move(r);
    if (!d->running) {
        d->running = true;
        QThreadPool::globalInstance()->start([s = d] { s->serve(); });
    }
}

bool QODispatch::isStopped() const
{
    return d->stopped;
}

void QODispatch::setStopped(bool stopped)
{
    if (stopped)
        d->stopAll();
    else
        d->stopped = false;
}
