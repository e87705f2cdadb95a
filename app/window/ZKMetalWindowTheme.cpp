/*
 * Paints through event filters rather than a toolbar subclass: one filter on the window notices
 * new toolbars, and one on each direct child toolbar replaces its painting.
 */
#include "ZKMetalWindowTheme.h"

#include <QEvent>
#include <QMainWindow>
#include <QPainter>
#include <QToolBar>

std::unique_ptr<ZKMetalWindowTheme> ZKMetalWindowTheme::theme(QMainWindow *window, const QGradient &gradient)
{
    return std::unique_ptr<ZKMetalWindowTheme>(new ZKMetalWindowTheme(window, gradient));
}

ZKMetalWindowTheme::ZKMetalWindowTheme(QMainWindow *window, const QGradient &gradient)
    : m_window(window), m_gradient(gradient)
{
    if (m_window)
        m_window->installEventFilter(this);
    attachToolbars();
}

ZKMetalWindowTheme::~ZKMetalWindowTheme()
{
    // The guarded pointer is null when the window went first, and its toolbars need no restoring
    // then.
    if (!m_window)
        return;
    m_window->removeEventFilter(this);
    for (QToolBar *bar : m_window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        bar->removeEventFilter(this);
        bar->update();
    }
}

void ZKMetalWindowTheme::update(QMainWindow *window, const QGradient &gradient)
{
    // Stored even when another window is named; only the repaint is skipped.
    m_gradient = gradient;
    if (window != m_window)
        return;
    for (QToolBar *bar : m_window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly))
        bar->update();
}

void ZKMetalWindowTheme::attachToolbars()
{
    if (!m_window)
        return;
    for (QToolBar *bar : m_window->findChildren<QToolBar *>(Qt::FindDirectChildrenOnly)) {
        bar->installEventFilter(this);   // installing again keeps one filter
        bar->update();
    }
}

bool ZKMetalWindowTheme::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        // Sent once a child is polished, when it is fully constructed and can be found as a
        // QToolBar; this picks up toolbars added after the theme.
        if (event->type() == QEvent::ChildPolished)
            attachToolbars();
        return false;
    }
    auto *bar = qobject_cast<QToolBar *>(watched);
    if (!bar || event->type() != QEvent::Paint || !m_window)
        return false;
    // The gradient runs from the toolbar's top to its bottom whatever its height.
    QPainter p(bar);
    QGradient g = m_gradient;
    // Set on a copy. Coordinates become fractions of the filled rectangle, so y = 1 is the bottom
    // edge of a 30 or a 60 pixel bar alike.
    g.setCoordinateMode(QGradient::ObjectMode);
    p.fillRect(bar->rect(), QBrush(g));
    return true;   // the toolbar's own panel is not drawn; its buttons are widgets and paint themselves
}
