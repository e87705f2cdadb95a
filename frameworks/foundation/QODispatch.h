#pragma once
// Work off the main thread for a view that is refreshed again and again (a pane on every
// selection change): each request is a work function and a completion; the work runs on the
// object's serial queue, the completion then on the main thread.
//
// - A request that arrives while another's work runs supersedes it: the running work can see
//   that through isStopped() and stop early, and its completion is dropped.
// - Requests waiting for their turn collapse to the newest: at most one runs and one waits.
// - setStopped(true) (a pane going away, for instance) drops the running request's completion and
//   the waiting request, and any completion already on its way to the main thread. Requests made
//   after it run normally.
// - A completion given a context object runs only while that object lives.
// - Destroying the object stops it as above and waits for a running work to return; work that
//   may take long should poll isStopped().
// Requests are made on the main thread; isStopped() may be read from anywhere.

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QODispatch {
public:
    // Raises "QOBadInitializerException": a queue needs its label.
    QODispatch();
    explicit QODispatch(const QString &label);
    ~QODispatch();
    QODispatch(const QODispatch &) = delete;
    QODispatch &operator=(const QODispatch &) = delete;

    const QString &label() const;
    void dispatchHandler(std::function<void()> handler, std::function<void()> completionHandler,
                         QObject *context = nullptr);
    // True while no request's work runs, or when the running one has been superseded or stopped.
    bool isStopped() const;
    void setStopped(bool stopped);

private:
    struct State;
    std::shared_ptr<State> d;
};
