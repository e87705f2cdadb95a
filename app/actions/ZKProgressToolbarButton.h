#pragma once
// The toolbar button of running file operations (34×25): a small down arrow over a thin bar.
// While operations run the bar shows the first one's progress (indeterminate until a fraction is
// known) and the arrow hops between the bottom and the middle every 0.5 s; while one waits for a
// decision the caution image replaces the arrow. A radar ring pulses at the button when new
// operations start, at most once per 1.5 s. A click opens the list of operations in a popup under
// the button.
//
// Once bound (enableBindings, when its item goes into a window's toolbar) the button reads the
// operation manager's "firstProgress" and "hasAlert" on a timer, at most 10 times a second, while
// the manager has operations running (a failed one waiting for its error to be answered is not);
// the manager's "QOOperationManagerItemsChanged" starts and stops the readings, so a window with no
// operation running does not wake for them. It paints again only
// when what it shows changed.
// progressButtonInWindow() finds the button of a window through "ZKReturnProgressButtonNotification".
// Main thread.

#include <QFrame>
#include <QPointer>
#include <QToolButton>
#include <memory>

class QOOperationsViewController;
class QProgressBar;
class QTimer;
class ZKObservation;

inline const QString kZKReturnProgressButtonNotification = QStringLiteral("ZKReturnProgressButtonNotification");
inline const QString kZKProgressToolbarItemIdentifier = QStringLiteral("Progress");

class ZKProgressToolbarButton : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kWidth = 34;
    static constexpr int kHeight = 25;
    static constexpr int kArrowHopMsec = 500;
    static constexpr int kRadarGuardMsec = 1500;
    static constexpr int kBindingReadMsec = 100;   // at most 10 readings a second

    static ZKProgressToolbarButton *button(QWidget *parent = nullptr);
    // The button shown in that window's toolbar, or null (with several, the last to answer).
    static ZKProgressToolbarButton *progressButtonInWindow(QWidget *window);
    ~ZKProgressToolbarButton() override;

    Q_INVOKABLE void enableBindings();
    bool isBound() const { return m_bound; }
    // Whether the manager is read on the timer now (only while it has operations).
    bool isReadingBindings() const;

    void togglePopover();
    void showPopover();
    void hidePopover();
    QFrame *popover() const { return m_popover; }
    void showRadarAnimation();
    bool radarGuarded() const { return m_radarGuard != nullptr; }

    void setProgressValue(double v);
    double progressValue() const { return m_progressValue; }
    void setHasAlert(bool flag);
    bool hasAlert() const { return m_hasAlert; }
    // The arrow's place: true at the bottom, false in the middle.
    bool arrowAtBottom() const { return m_arrowAtBottom; }
    bool isAnimating() const { return m_imageAnimationTimer != nullptr; }
    QProgressBar *progressIndicator() const { return m_progressIndicator; }
    // Whether the button is shown (in a shown window).
    bool isVisibleNow() const { return isVisible(); }

    QSize sizeHint() const override { return QSize(kWidth, kHeight); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    explicit ZKProgressToolbarButton(QWidget *parent);
    void startAnimation();
    void stopAnimation();
    void destroyPopover();
    void readBindings();

    bool m_hasAlert = false;
    bool m_bound = false;
    bool m_arrowAtBottom = true;
    double m_progressValue = 0;
    QProgressBar *m_progressIndicator = nullptr;
    QTimer *m_imageAnimationTimer = nullptr;
    QTimer *m_radarGuard = nullptr;
    QTimer *m_bindingTimer = nullptr;
    QPointer<QFrame> m_popover;
    std::unique_ptr<ZKObservation> m_returnButton;
};
