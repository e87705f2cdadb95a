#pragma once
// One listed receiver in the radar: its round picture (the drop target) with the send spinner
// over it, and its name under it, shown as plain text. A receiver that did not answer with its
// name ("Contacts Only") gets a help button whose popover explains that it takes files from its
// contacts only. The view appears by growing its picture and fading its name in (then the radar
// ripples from the picture) and disappears the other way round.

#include <QPointer>
#include <QToolButton>
#include <QWidget>

#include <memory>

class QLabel;
class QOAirDropImageView;
class QOAirDropService;
class QVariantAnimation;

class QOAirDropServiceView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 82;
    static constexpr int kHeight = 98;
    static constexpr int kPicture = 64;
    static constexpr int kAnimation = 250;   // ms, the appear and disappear animations

    explicit QOAirDropServiceView(QWidget *parent = nullptr);
    ~QOAirDropServiceView() override;

    void setService(const std::shared_ptr<QOAirDropService> &service);
    const std::shared_ptr<QOAirDropService> &service() const { return m_service; }
    QOAirDropImageView *imageView() const { return m_imageView; }
    QLabel *textField() const { return m_textField; }
    QToolButton *infoButton() const { return m_infoButton; }
    // The appear animation has finished: later moves are animated.
    bool shouldAnimate() const { return m_shouldAnimate; }
    // Removed from the radar and fading out.
    bool isLeaving() const { return m_leaving; }

    // Grows in after being added to the radar; shrinks and fades, then deletes itself.
    void appear();
    void disappear();
    void moveTo(const QRect &frame, bool animate);
    void showInfo();

private:
    void applyPictureHeight(int height);
    // One step of appearing or disappearing: the picture at that height, the name faded to match.
    void applyAnimationStep(int height);
    void busyChanged(bool busy);
    void progressChanged(double progress);

    std::shared_ptr<QOAirDropService> m_service;
    QOAirDropImageView *m_imageView = nullptr;
    QLabel *m_textField = nullptr;
    QPointer<QToolButton> m_infoButton;
    QWidget *m_container = nullptr;
    bool m_shouldAnimate = false;
    bool m_leaving = false;
    QList<QMetaObject::Connection> m_serviceConnections;
};
