/*
 * Waits with a single-shot timer for a drag to rest over a window, then raises and activates it.
 * Each accepted update() restarts the wait: with moves at 0 and 500 ms, the window comes forward
 * at 1200 ms.
 */
#include "ZKDragDropWindowActivator.h"

#include <QGuiApplication>
#include <QWidget>

ZKDragDropWindowActivator *ZKDragDropWindowActivator::activator()
{
    static ZKDragDropWindowActivator *shared = new ZKDragDropWindowActivator;
    return shared;
}

bool ZKDragDropWindowActivator::canActivateWindows()
{
    return QGuiApplication::platformName() == QLatin1String("xcb");
}

ZKDragDropWindowActivator::ZKDragDropWindowActivator()
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(kRestMilliseconds);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        QWidget *window = m_window;
        if (!window || window->isActiveWindow() || !window->isVisible())
            return;
        window->raise();
        window->activateWindow();
        Q_EMIT windowActivated(window);
    });
}

void ZKDragDropWindowActivator::update(QWidget *window)
{
    if (!window || !canActivateWindows())
        return;
    m_window = window;
    m_timer.start();
}

void ZKDragDropWindowActivator::cancel(QWidget *window)
{
    // A cancel for another window leaves the current wait running.
    if (window == m_window) {
        m_timer.stop();
        m_window = nullptr;
    }
}
