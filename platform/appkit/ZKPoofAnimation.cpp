#include "ZKPoofAnimation.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPropertyAnimation>
#include <QStyle>

void ZKPoofAnimation::showAtPoint(QPoint globalPoint)
{
    constexpr int kSize = 32;
    auto *poof = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
    poof->setObjectName(QStringLiteral("ZKPoofAnimation"));
    poof->setAttribute(Qt::WA_TranslucentBackground);
    poof->setAttribute(Qt::WA_DeleteOnClose);
    QIcon icon = QIcon::fromTheme(QStringLiteral("edit-delete"));
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(QStyle::SP_TrashIcon);
    poof->setPixmap(icon.pixmap(kSize, kSize));
    poof->setGeometry(globalPoint.x() - kSize / 2, globalPoint.y() - kSize / 2, kSize, kSize);
    poof->show();
    auto *fade = new QPropertyAnimation(poof, "windowOpacity", poof);
    fade->setDuration(kDuration);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    QObject::connect(fade, &QPropertyAnimation::finished, poof, &QWidget::close);
    fade->start();
}
