#pragma once
// The painted window theme: a window's toolbars are painted with a gradient (the colour store's
// window-header gradient) instead of the style's panel. The toolbars' buttons paint as usual.
// Removing the theme (destroying it) gives the toolbars back to the style. Main thread only.

#include <QGradient>
#include <QObject>
#include <QPointer>
#include <memory>

class QMainWindow;

class ZKMetalWindowTheme : public QObject {
    Q_OBJECT
public:
    static std::unique_ptr<ZKMetalWindowTheme> theme(QMainWindow *window, const QGradient &gradient);
    ~ZKMetalWindowTheme() override;

    // A new gradient (the colour store changed); repaints the toolbars.
    void update(QMainWindow *window, const QGradient &gradient);
    const QGradient &gradient() const { return m_gradient; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKMetalWindowTheme(QMainWindow *window, const QGradient &gradient);
    void attachToolbars();

    QPointer<QMainWindow> m_window;
    QGradient m_gradient;
};
