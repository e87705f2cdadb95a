#pragma once
// The trash can's window: frameless, out of taskbars and pagers, on every workspace, below the
// ordinary windows (over the desktop) or above them while it floats. Where a compositor runs it is
// see-through around the can and its label takes the desktop options' colour and shadow; otherwise
// the can stands on a rounded plate in the palette's window colour (the window shaped to it) and
// the label takes the palette's text colour, which that plate is made for. It takes no keyboard
// focus. Its one child is the trash view, which fills it.

#include <QWidget>

class ZKTrashView;

class ZKTrashWindow : public QWidget {
    Q_OBJECT
public:
    // The window's side is the icon size and this much.
    static constexpr int kFrameExtra = 60;

    explicit ZKTrashWindow(const QRect &frame);

    ZKTrashView *view() const { return m_view; }
    bool isFloating() const { return m_floating; }
    void setFloating(bool floating);
    double iconSize() const;
    // Gives the view the size and the window a square of size + kFrameExtra, keeping the window's
    // bottom-left corner where it is.
    void setIconSize(double size);
    // The label's font, colour and shadow from the desktop options.
    void setTextAttributes();
    // Whether the window is drawn see-through (a compositor ran when it was made).
    bool isTranslucent() const { return m_translucent; }

    // Whether a compositing manager runs on the X screen (it owns "_NET_WM_CM_S<n>").
    static bool compositorRunning();

protected:
    void paintEvent(QPaintEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    // The window manager's states of the window: skip taskbar and pager, sticky, above or below.
    void applyWindowManagerHints(bool mapped);
    ZKTrashView *m_view = nullptr;
    bool m_floating = false;
    bool m_translucent = false;
    static constexpr qreal kPlateRadius = 12;
};
