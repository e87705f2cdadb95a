#pragma once
// A borderless button that is only its image: one picture normally, another while the pointer is
// over it. Its opacity can fade (the inline previews' start button is invisible until the pointer
// is over the icon).

#include <QAbstractButton>
#include <QIcon>

class QPropertyAnimation;

class ZKImageButton : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(qreal alpha READ alpha WRITE setAlpha)
public:
    static ZKImageButton *buttonWithImage(const QIcon &image, const QIcon &mouseOverImage, QWidget *parent = nullptr);

    qreal alpha() const { return m_alpha; }
    void setAlpha(qreal alpha);
    // Fades to the opacity over a short time (at once when it is there already).
    void fadeTo(qreal alpha);
    // The opacity a fade in progress ends at.
    qreal targetAlpha() const { return m_targetAlpha; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    ZKImageButton(const QIcon &image, const QIcon &mouseOverImage, QWidget *parent);
    QIcon m_image, m_mouseOverImage;
    bool m_mouseOver = false;
    qreal m_alpha = 1.0;
    qreal m_targetAlpha = 1.0;
    QPropertyAnimation *m_fade = nullptr;
};
