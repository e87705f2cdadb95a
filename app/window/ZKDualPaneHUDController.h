#pragma once
// The brief picture a browser window shows over both panes after a two-pane command (copy, move,
// compress or expand into the other pane, swapping the panes): an arrow toward the destination
// pane that stays 0.5 seconds and then fades away.
//
// The display is an overlay widget inside the browser window (no free-floating child window, which
// Wayland could not place): it covers the window's "dualBrowserRect", never takes the mouse or the
// focus, and clicks over it reach the panes below. One display per window, reused: a new command
// shows its picture, restores full opacity and restarts the wait. The fade ends at opacity 0 and
// the display then goes away.
//
// Command info: "kZKDualPaneCommandType" (a ZKDualPaneCommandType as its number) and
// "kZKDualPaneCommandDirection" (a ZKDualPaneDirection as its number: where the destination is).
// Main thread only.

#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QTimer;

inline const QString kZKDualPaneCommandType = QStringLiteral("kZKDualPaneCommandType");
inline const QString kZKDualPaneCommandDirection = QStringLiteral("kZKDualPaneCommandDirection");

// The two-pane commands the display has a picture for.
enum class ZKDualPaneCommandType : int { Swap = 0, Compress = 1, Expand = 2, Copy = 3, Move = 4 };
// Where the other pane is, seen from the focused one; None with one pane.
enum class ZKDualPaneDirection : int { None = -1, Left = 0, Right = 1, Top = 2, Bottom = 3 };

class ZKDualPaneCommandView : public QWidget {
    Q_OBJECT
public:
    explicit ZKDualPaneCommandView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    double angle() const { return m_angle; }
    void setImage(const QImage &image) { m_image = image; update(); }
    void setAngle(double angle) { m_angle = angle; update(); }

    // The picture of a command type ("DualPaneSwap", "DualPaneCompress", "DualPaneDecompress",
    // "DualPaneCopy", "DualPaneMove"), each pointing right; null for a value that names none.
    static QImage imageForType(ZKDualPaneCommandType type);
    static QString imageNameForType(ZKDualPaneCommandType type);
    // Left 180, right 0, top 90, bottom 270; anything else 0.
    static double angleForDirection(ZKDualPaneDirection direction);
    // The picture turned by the angle, so that it points where the destination is.
    static QImage turnedImage(const QImage &image, double angle);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    double m_angle = 0;
};

class ZKDualPaneHUDController : public QObject {
    Q_OBJECT
public:
    static constexpr int kVisibleMsec = 500;
    static constexpr int kFadeMsec = 300;

    // Shows the display over `window` (a browser window whose document answers documentInfo();
    // `dualBrowserRect` is that rectangle in screen coordinates, empty when unknown).
    static ZKDualPaneHUDController *showForParentWindow(QWidget *window, const QVariantMap &commandInfo,
                                                        const QRect &dualBrowserRect);
    // The window's display, or null when it shows none.
    static ZKDualPaneHUDController *controllerOfWindow(QWidget *window);

    void showCommandInfo(const QVariantMap &commandInfo, const QRect &dualBrowserRect);
    void fadeOutWindow();

    ZKDualPaneCommandView *contentView() const { return m_view; }
    QWidget *parentWindow() const { return m_parentWindow; }
    double opacity() const;
    bool isFadeScheduled() const;

private:
    explicit ZKDualPaneHUDController(QWidget *window);
    void animationDidStop();

    QPointer<QWidget> m_parentWindow;
    QPointer<ZKDualPaneCommandView> m_view;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_fade = nullptr;
    QTimer *m_timer = nullptr;
};
