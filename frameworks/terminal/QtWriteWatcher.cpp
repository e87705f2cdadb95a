/*
 * Ties a terminal's queued input to a QSocketNotifier: it registers as the terminal's write
 * watcher, setWatchingWritable switches the notifier, and each activation flushes pending input.
 */
#include "QtWriteWatcher.h"

#include <QSocketNotifier>

namespace term {

QtWriteWatcher::QtWriteWatcher(Terminal &terminal, QObject *parent)
    : QObject(parent)
    , m_terminal(terminal)
{
    const int fd = terminal.connection().descriptor();
    if (fd >= 0) {
        m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
        // Qt creates notifiers enabled, and a socket with room would fire at once, so it stays off
        // until input is queued.
        m_notifier->setEnabled(false);
        connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { m_terminal.flushPendingInput(); });
    }
    terminal.setWriteWatcher(this);
    setWatchingWritable(terminal.pendingInputSize() > 0);
}

QtWriteWatcher::~QtWriteWatcher()
{
    m_terminal.setWriteWatcher(nullptr);
}

void QtWriteWatcher::setWatchingWritable(bool watching)
{
    if (m_notifier)
        m_notifier->setEnabled(watching);
}

bool QtWriteWatcher::isWatching() const
{
    return m_notifier && m_notifier->isEnabled();
}

} // namespace term
