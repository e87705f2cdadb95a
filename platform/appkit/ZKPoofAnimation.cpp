/*
 * Fades a picture out in a click-through window centred on a screen point. Callers get control
 * back at once; the event loop runs the fade.
 */
#include "ZKPoofAnimation.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>

void ZKPoofAnimation::showAtPoint(QPoint globalPoint)
{
    constexpr int kSize = 32;
    QIcon icon = QIcon::fromTheme(QStringLiteral("edit-delete"));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
    showImageAtPoint(icon.pixmap(kSize, kSize), globalPoint, kDuration);
}

void ZKPoofAnimation::showImageAtPoint(const QPixmap &image, QPoint globalPoint, int durationMsec)
{
    if (image.isNull())
        return;
    auto *poof = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    poof->setObjectName(QStringLiteral("ZKPoofAnimation"));
    poof->setAttribute(Qt::WA_TranslucentBackground);
    poof->setAttribute(Qt::WA_DeleteOnClose);
    poof->setPixmap(image);
    // The device-independent size keeps high-density images at their proper size: 64 pixels at
    // ratio 2 give 32, so the window starts 16 left of and 16 above the point.
    const QSize size = image.deviceIndependentSize().toSize();
    poof->setGeometry(globalPoint.x() - size.width() / 2, globalPoint.y() - size.height() / 2, size.width(), size.height());
    poof->show();
    auto *fade = new QPropertyAnimation(poof, "windowOpacity", poof);
    fade->setDuration(durationMsec);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    // Closing also deletes the label, and with it the animation it owns.
    QObject::connect(fade, &QPropertyAnimation::finished, poof, &QWidget::close);
    fade->start();
}
