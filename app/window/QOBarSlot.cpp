/*
 * Holds at most one bar in a margin-free layout and steers the slot's fixed height, set directly
 * or fed step by step from an animation.
 */
#include "QOBarSlot.h"

#include "ZKAnimationContext.h"

#include <QVBoxLayout>
#include <QVariantAnimation>

QOBarSlot::QOBarSlot(const QString &name, QWidget *parent) : QWidget(parent)
{
    setObjectName(name);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setFixedHeight(0);
}

void QOBarSlot::setBar(QWidget *bar)
{
    // Setting the same bar again must not reach the delete below, which would destroy the widget
    // being set.
    if (m_bar == bar)
        return;
    delete m_bar.data();
    m_bar = bar;
    if (bar)
        layout()->addWidget(bar);
}

void QOBarSlot::setHeight(int height, bool animate)
{
    height = qMax(0, height);
    m_target = height;
    // A running animation would keep writing its own heights over the new one.
    if (m_animation)
        m_animation->stop();
    if (!animate || height == this->height()) {
        setFixedHeight(height);
        return;
    }
    auto *animation = new QVariantAnimation(this);
    animation->setStartValue(this->height());
    animation->setEndValue(height);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setFixedHeight(v.toInt()); });
    connect(animation, &QVariantAnimation::finished, this, [this, height] { setFixedHeight(height); });
    m_animation = animation;
    ZKAnimationContext::startAnimation(animation);
}
