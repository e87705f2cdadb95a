/*
 * Keeps the terminal windows in one list ordered by latest activation and answers each request
 * from it. track() puts a new window at the front and moves it there again whenever it signals
 * activation. The front window is the first visible entry, and a tab request with no such window
 * becomes a new window.
 */
#include "QOTerminalManager.h"

#include "QOTerminalWindow.h"
#include "QOTerminalWindowController.h"

QOTerminalManager &QOTerminalManager::sharedManager()
{
    // Allocated once and never deleted, so no destructor runs at exit.
    static QOTerminalManager *manager = new QOTerminalManager;
    return *manager;
}

QOTerminalWindow *QOTerminalManager::createTerminalWithDirectory(const QString &directory)
{
    auto *window = new QOTerminalWindow;
    // Tracked before show(), so the first activation is already heard.
    track(window);
    window->addTerminal(new QOTerminalWindowController(directory));
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

QOTerminalWindow *QOTerminalManager::addTerminalWithDirectory(const QString &directory)
{
    QOTerminalWindow *window = frontmostWindow();
    if (!window)
        return createTerminalWithDirectory(directory);
    window->addTerminal(new QOTerminalWindowController(directory));
    window->raise();
    window->activateWindow();
    // A tab request counts as activating the window, whether or not the window system obliges.
    m_order.removeAll(window);
    m_order.prepend(window);
    return window;
}

void QOTerminalManager::track(QOTerminalWindow *window)
{
    m_order.prepend(window);
    connect(window, &QOTerminalWindow::activated, this, [this, w = QPointer<QOTerminalWindow>(window)] {
        if (!w)
            return;
        m_order.removeAll(w);
        m_order.prepend(w);
    });
    // By the time destroyed is emitted the QPointer to the window is already null, so removing
    // null entries drops exactly the dead ones.
    connect(window, &QObject::destroyed, this, [this] { m_order.removeAll(QPointer<QOTerminalWindow>()); });
}

QList<QOTerminalWindow *> QOTerminalManager::windows() const
{
    QList<QOTerminalWindow *> list;
    for (const QPointer<QOTerminalWindow> &w : m_order) {
        if (w)
            list.append(w);
    }
    return list;
}

QOTerminalWindow *QOTerminalManager::frontmostWindow() const
{
    for (QOTerminalWindow *w : windows()) {
        if (w->isVisible())
            return w;
    }
    return nullptr;
}

QOTerminalWindowController *QOTerminalManager::activeTerminal() const
{
    QOTerminalWindow *window = frontmostWindow();
    return window ? window->currentTerminal() : nullptr;
}
