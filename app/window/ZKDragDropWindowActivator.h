#pragma once
// Brings a window forward while something is dragged over it and the pointer rests there, so
// that a drop can reach a window hidden behind another. Only where the window system lets a
// client raise itself (X11); on Wayland a client may not take the focus, and nothing happens.
// Main thread only.

#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

class ZKDragDropWindowActivator : public QObject {
    Q_OBJECT
public:
    // How long the pointer must rest over a window during a drag before the window comes forward.
    static constexpr int kRestMilliseconds = 700;

    // The shared activator.
    static ZKDragDropWindowActivator *activator();
    // Whether this window system lets a window raise itself.
    static bool canActivateWindows();

    // A drag moved over `window`: (re)starts the wait for the pointer to rest.
    void update(QWidget *window);
    // The drag left the window or ended.
    void cancel(QWidget *window);

Q_SIGNALS:
    void windowActivated(QWidget *window);

private:
    ZKDragDropWindowActivator();
    QPointer<QWidget> m_window;
    QTimer m_timer;
};
