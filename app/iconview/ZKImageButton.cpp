/*
 * Paints one of two icons as a button with adjustable opacity. fadeTo() runs an animation that
 * sets the alpha property step by step, and setAlpha() repaints; the pointer entering or leaving
 * only swaps the icon.
 */
#include "ZKImageButton.h"

#include <QPainter>
#include <QPropertyAnimation>

namespace {
constexpr int kFadeMs = 150;
}

ZKImageButton *ZKImageButton::buttonWithImage(const QIcon &image, const QIcon &mouseOverImage, QWidget *parent)
{
    return new ZKImageButton(image, mouseOverImage, parent);
}

ZKImageButton::ZKImageButton(const QIcon &image, const QIcon &mouseOverImage, QWidget *parent)
    : QAbstractButton(parent)
    , m_image(image)
    , m_mouseOverImage(mouseOverImage)
    , m_fade(new QPropertyAnimation(this, "alpha", this))
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    m_fade->setDuration(kFadeMs);
    const QList<QSize> sizes = image.availableSizes();
    resize(sizes.isEmpty() ? QSize(32, 32) : sizes.first());
}

void ZKImageButton::setAlpha(qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    // qFuzzyCompare() is relative and does not work against 0, so both sides are shifted by 1.
    if (qFuzzyCompare(alpha + 1, m_alpha + 1))
        return;
    m_alpha = alpha;
    update();
}

void ZKImageButton::fadeTo(qreal alpha)
{
    alpha = std::clamp(alpha, 0.0, 1.0);
    // Repeating the target of a running fade must not restart it; without a running fade, the
    // current opacity must match too.
    if (qFuzzyCompare(alpha + 1, m_targetAlpha + 1) && (m_fade->state() == QAbstractAnimation::Running || qFuzzyCompare(alpha + 1, m_alpha + 1)))
        return;
    m_targetAlpha = alpha;
    m_fade->stop();
    // Starting from the current opacity lets a fade turn back midway without a jump.
    m_fade->setStartValue(m_alpha);
    m_fade->setEndValue(alpha);
    m_fade->start();
}

QSize ZKImageButton::sizeHint() const { return size(); }

void ZKImageButton::paintEvent(QPaintEvent *)
{
    if (m_alpha <= 0)
        return;
    QPainter p(this);
    p.setOpacity(m_alpha);
    const QIcon &icon = m_mouseOver && !m_mouseOverImage.isNull() ? m_mouseOverImage : m_image;
    icon.paint(&p, rect());
}

void ZKImageButton::enterEvent(QEnterEvent *event)
{
    m_mouseOver = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ZKImageButton::leaveEvent(QEvent *event)
{
    m_mouseOver = false;
    update();
    QAbstractButton::leaveEvent(event);
}
