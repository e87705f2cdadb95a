#pragma once
// A place for one bar in a stack of bars: it holds the bar's widget (when there is one) and has
// a fixed height, set at once or animated over the current animation group's duration
// (ZKAnimationContext). targetHeight() is the height it is set to, also while it animates.
// Main thread only.

#include <QPointer>
#include <QWidget>

class QVariantAnimation;

class QOBarSlot : public QWidget {
    Q_OBJECT
public:
    explicit QOBarSlot(const QString &name, QWidget *parent = nullptr);

    // The bar's widget, owned from now on; null removes (and deletes) the one there.
    void setBar(QWidget *bar);
    QWidget *bar() const { return m_bar; }

    int targetHeight() const { return m_target; }
    void setHeight(int height, bool animate);

private:
    QPointer<QWidget> m_bar;
    QPointer<QVariantAnimation> m_animation;
    int m_target = 0;
};
