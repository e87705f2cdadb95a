#pragma once
// The busy indicator of a status bar: a spinning wheel that turns into a stop button while the
// pointer is over it. Both send "stop:" up the responder chain from the view, where the browser
// window's document stops its current browser. Main thread.

#include <QWidget>

class QToolButton;
class QTimer;

class ZKProgressStopButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWheelSize = 12;
    static constexpr int kFrameMsec = 80;

    explicit ZKProgressStopButton(QWidget *parent = nullptr);
    static ZKProgressStopButton *button(QWidget *parent = nullptr) { return new ZKProgressStopButton(parent); }

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const;
    // Stop button shown for true, the wheel for false.
    void updateMouseOver(bool over);
    bool isStopButtonShown() const;
    QToolButton *stopButton() const { return m_stopButton; }

protected:
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void paintEvent(QPaintEvent *) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;

private:
    void sendStop();

    QToolButton *m_stopButton = nullptr;
    QTimer *m_timer = nullptr;
    int m_frame = 0;
    bool m_over = false;
};
