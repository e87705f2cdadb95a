/*
 * Draws a turning wheel from a timer-driven frame number and swaps it for a child button while the
 * pointer is over the view. Enter, leave and show events go through updateMouseOver, which keeps
 * m_over, the button's visibility and the painting in step. The timer is independent of that: it
 * goes on counting frames under the button, so the wheel reappears at its current position.
 */
#include "ZKProgressStopButton.h"

#include "ZKLocalizedString.h"
#include "ZKResponder.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QtMath>

ZKProgressStopButton::ZKProgressStopButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("progressStopButton"));
    m_stopButton = new QToolButton(this);
    m_stopButton->setObjectName(QStringLiteral("stopButton"));
    m_stopButton->setAutoRaise(true);
    m_stopButton->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    m_stopButton->setToolTip(ZKLocalizedString(QStringLiteral("Stop")));
    m_stopButton->hide();
    connect(m_stopButton, &QToolButton::clicked, this, &ZKProgressStopButton::sendStop);
    setToolTip(ZKLocalizedString(QStringLiteral("Busy")));
    m_timer = new QTimer(this);
    m_timer->setInterval(kFrameMsec);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Twelve frames of 80 ms make one turn in 960 ms.
        m_frame = (m_frame + 1) % 12;
        update();
    });
}

void ZKProgressStopButton::startAnimation()
{
    m_timer->start();
}

void ZKProgressStopButton::stopAnimation()
{
    // The frame is kept, so the wheel stays drawn where it stopped and a later start goes on from
    // there.
    m_timer->stop();
    update();
}

bool ZKProgressStopButton::isAnimating() const
{
    return m_timer->isActive();
}

void ZKProgressStopButton::updateMouseOver(bool over)
{
    m_over = over;
    m_stopButton->setVisible(over);
    update();
}

bool ZKProgressStopButton::isStopButtonShown() const
{
    return m_over;
}

void ZKProgressStopButton::enterEvent(QEnterEvent *)
{
    updateMouseOver(true);
}

void ZKProgressStopButton::leaveEvent(QEvent *)
{
    updateMouseOver(false);
}

// A view shown under the pointer starts with its stop button.
void ZKProgressStopButton::showEvent(QShowEvent *)
{
    updateMouseOver(rect().contains(mapFromGlobal(QCursor::pos())) && underMouse());
}

void ZKProgressStopButton::resizeEvent(QResizeEvent *)
{
    m_stopButton->setGeometry(rect());
}

void ZKProgressStopButton::paintEvent(QPaintEvent *)
{
    if (m_over)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double r = kWheelSize / 2.0;
    QColor color = palette().color(QPalette::WindowText);
    for (int i = 0; i < 12; ++i) {
        const double a = qDegreesToRadians(30.0 * i - 90);
        // Spoke m_frame is the faintest and the one before it the strongest: at frame 3, spoke 3
        // gets (12 + 3 - 3) % 12 = 0 and alpha 0.15, spoke 2 gets 11 and alpha 1. Adding 12 first
        // keeps the remainder from going negative.
        color.setAlphaF(0.15 + 0.85 * ((12 + i - m_frame) % 12) / 11.0);
        p.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c + QPointF(qCos(a), qSin(a)) * r * 0.45, c + QPointF(qCos(a), qSin(a)) * r);
    }
}

void ZKProgressStopButton::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        sendStop();
}

void ZKProgressStopButton::sendStop()
{
    ZKResponderChain::tryToPerform(QStringLiteral("stop:"), this, this);
}
