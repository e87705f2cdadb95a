#pragma once
// The desktop of one screen: a frameless window over the whole screen that the window manager
// takes for a desktop (_NET_WM_WINDOW_TYPE_DESKTOP: below every other window, on every
// workspace, out of task bars and window cycles), showing the wallpaper the root window carries
// (_XROOTPMAP_ID, as feh, nitrogen and xwallpaper set it; dark grey without one) and the screen's
// icons (ZKDesktopView) over the screen's work area.
//
// X11 only: Wayland lets no client draw the desktop. Main thread only.

#include <QImage>
#include <QPointer>
#include <QScreen>
#include <QWidget>

class ZKDesktopView;

class ZKDesktopWindow : public QWidget {
    Q_OBJECT
public:
    static inline const QColor kNoWallpaperColor = QColor(0x3a, 0x3a, 0x3a);

    explicit ZKDesktopWindow(QScreen *screen);

    QScreen *desktopScreen() const { return m_screen; }
    ZKDesktopView *view() const { return m_view; }
    // The screen's frame in Qt's global coordinates (the key of its filter).
    QRect screenFrame() const { return m_frame; }
    // Reads the wallpaper again (the root window's picture changed).
    void reloadBackground();
    bool hasWallpaper() const { return !m_wallpaper.isNull(); }

    // The root window's picture as an image; null when there is none or it cannot be read.
    static QImage rootPicture();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyWindowManagerHints();
    QPointer<QScreen> m_screen;
    QRect m_frame;
    ZKDesktopView *m_view = nullptr;
    QImage m_wallpaper;
};
