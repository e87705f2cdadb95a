#pragma once
// Lets the Qt event loop send a session's queued input: while input waits for the shell to take
// more, a socket notifier watches the connection's descriptor and flushes the queue when it can.

#include "Terminal.h"

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace term {

class QtWriteWatcher final : public QObject, public Terminal::WriteWatcher {
    Q_OBJECT
public:
    // Watches for the session (which must outlive the watcher, or be told of its end first).
    explicit QtWriteWatcher(Terminal &terminal, QObject *parent = nullptr);
    ~QtWriteWatcher() override;

    void setWatchingWritable(bool watching) override;
    bool isWatching() const;

private:
    Terminal &m_terminal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace term
