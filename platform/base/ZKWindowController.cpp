/*
 * Makes a panel's window on demand, then shows, closes and hides it while keeping one shared
 * controller per class in a table. window() is the only place the window is made. An event filter
 * turns its Close event into windowWillClose(), while hiding on deactivation uses hide() and so
 * bypasses that hook.
 */
#include "ZKWindowController.h"

#include <QCloseEvent>
#include <QGuiApplication>

ZKWindowController::ZKWindowController()
{
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &ZKWindowController::applicationStateChanged);
}

ZKWindowController::~ZKWindowController()
{
    // An instance destroyed without end() must not stay behind as the shared one.
    for (auto it = instances().begin(); it != instances().end();) {
        // The search goes by value because the key is the name of the derived class, which is no
        // longer known in this destructor.
        if (it.value() == this)
            it = instances().erase(it);
        else
            ++it;
    }
    if (m_window)
        m_window->removeEventFilter(this);
}

QHash<QByteArray, ZKWindowController *> &ZKWindowController::instances()
{
    static QHash<QByteArray, ZKWindowController *> shared;
    return shared;
}

QWidget *ZKWindowController::window()
{
    if (!m_window) {
        // The pointer is set before windowDidLoad() runs, so a call to window() from there returns
        // this window. If makeWindow() gives null, the next call tries again.
        m_window.reset(makeWindow());
        if (!m_window)
            return nullptr;
        m_window->installEventFilter(this);
        applyFlags();
        windowDidLoad();
    }
    return m_window.get();
}

void ZKWindowController::setFloatingPanel(bool floating)
{
    m_floating = floating;
    if (m_window)
        applyFlags();
}

void ZKWindowController::applyFlags()
{
    if (!m_floating)
        return;
    // Changing window flags hides a shown widget, so its visibility is noted and restored.
    const bool shown = m_window->isVisible();
    m_window->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (shown)
        m_window->show();
}

void ZKWindowController::showWindow()
{
    QWidget *w = window();
    if (!w)
        return;
    m_hiddenForDeactivation = false;
    w->setAttribute(Qt::WA_ShowWithoutActivating, false);
    w->show();
    w->raise();
    w->activateWindow();
    windowDidShow();
}

void ZKWindowController::close()
{
    // Forgetting the deactivation first keeps a panel closed while hidden from coming back on the
    // next activation.
    m_hiddenForDeactivation = false;
    if (m_window && m_window->isVisible())
        m_window->close();
}

void ZKWindowController::applicationStateChanged(Qt::ApplicationState state)
{
    if (!m_hidesOnDeactivate || !m_window)
        return;
    if (state == Qt::ApplicationActive) {
        if (m_hiddenForDeactivation) {
            m_hiddenForDeactivation = false;
            m_window->setAttribute(Qt::WA_ShowWithoutActivating, true);
            m_window->show();
            m_window->setAttribute(Qt::WA_ShowWithoutActivating, false);
        }
    } else if (m_window->isVisible()) {
        // The flag is set only when a visible window is hidden. A second inactive state finds it
        // already hidden and leaves the flag, so activation still shows it.
        m_hiddenForDeactivation = true;
        m_window->hide();
    }
}

bool ZKWindowController::eventFilter(QObject *watched, QEvent *event)
{
    // m_closing keeps windowWillClose() from running again if it closes the window itself.
    if (watched == m_window.get() && event->type() == QEvent::Close && !m_closing) {
        m_closing = true;
        windowWillClose();
        m_closing = false;
    }
    return QObject::eventFilter(watched, event);
}
