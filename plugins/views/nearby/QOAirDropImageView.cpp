/*
 * Paints a receiver's picture in a circle, dims it while files are dragged over it and hands
 * dropped local files to the receiver's service. One test, takesDrops(), guards drag entry,
 * movement and drop, and is asked anew each time because the service's state can change in
 * between. The spinner's two setters meet in updateSpinner(), which runs the timer only while
 * something has to turn, and paintEvent() puts picture, opacity and spinner together.
 */
#include "QOAirDropImageView.h"

#include "QOAirDropService.h"

#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr qreal kDimmedAlpha = 0.65;
constexpr int kSpinnerStep = 50;   // ms per step of the turning spinner
} // namespace

QOAirDropImageView::QOAirDropImageView(QWidget *parent) : QWidget(parent)
{
    setAcceptDrops(true);
    m_turn = new QTimer(this);
    m_turn->setInterval(kSpinnerStep);
    connect(m_turn, &QTimer::timeout, this, [this] {
        // Thirty degrees every 50 ms make a full turn in 12 steps, or 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void QOAirDropImageView::setService(const std::shared_ptr<QOAirDropService> &service)
{
    // A null service leaves the old picture in place and lets setImage() work again.
    m_service = service;
    if (m_service)
        m_image = m_service->icon();
    update();
}

void QOAirDropImageView::setImage(const QImage &image)
{
    if (m_service)
        return;
    m_image = image;
    update();
}

void QOAirDropImageView::setPictureAlpha(qreal alpha)
{
    m_alpha = alpha;
    update();
}

void QOAirDropImageView::setSpinnerShown(bool shown)
{
    m_spinner = shown;
    updateSpinner();
}

void QOAirDropImageView::setSpinnerValue(double fraction)
{
    // The -1 reported for a running Ask becomes 0 here and so shows as indeterminate.
    m_fraction = fraction > 0 ? fraction : 0;
    updateSpinner();
}

void QOAirDropImageView::updateSpinner()
{
    // Only a shown, indeterminate spinner turns.
    if (m_spinner && spinnerIndeterminate())
        m_turn->start();
    else
        m_turn->stop();
    update();
}

bool QOAirDropImageView::takesDrops() const
{
    return m_service && m_service->discoverable() && !m_service->busy();
}

void QOAirDropImageView::dragEnterEvent(QDragEnterEvent *event)
{
    if (takesDrops() && event->mimeData()->hasUrls()) {
        setPictureAlpha(kDimmedAlpha);
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QOAirDropImageView::dragMoveEvent(QDragMoveEvent *event)
{
    if (takesDrops() && event->mimeData()->hasUrls()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void QOAirDropImageView::dragLeaveEvent(QDragLeaveEvent *)
{
    setPictureAlpha(1.0);
}

void QOAirDropImageView::dropEvent(QDropEvent *event)
{
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    if (paths.isEmpty() || !takesDrops()) {
        setPictureAlpha(1.0);
        return;
    }
    // sendFiles() only queues the work, but with a connection it sets busy before returning, so
    // busy() tells at once whether a send began.
    m_service->sendFiles(paths);
    // The receiver's busy state sets the alpha from here on.
    if (!m_service->busy())
        setPictureAlpha(1.0);
}

void QOAirDropImageView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds = rect();
    if (bounds.height() < 1)
        return;
    QPainterPath oval;
    oval.addEllipse(bounds);
    // Clip and opacity are meant for the picture alone; restoring them keeps both off the spinner.
    p.save();
    p.setClipPath(oval);
    p.setOpacity(m_alpha);
    p.drawImage(bounds, m_image);
    p.restore();
    if (!m_spinner)
        return;
    const QRectF spin = QRectF(0, 0, 32, 32).translated(bounds.center() - QPointF(16, 16));
    QPen track(QColor(255, 255, 255, 160), 4);
    p.setPen(track);
    p.drawEllipse(spin);
    QPen arc(palette().color(QPalette::Highlight), 4);
    arc.setCapStyle(Qt::RoundCap);
    p.setPen(arc);
    // Angles are sixteenths of a degree, counterclockwise from three o'clock. A fraction of 0.25
    // starts at 1440, twelve o'clock, and spans -1440, a quarter turn clockwise.
    if (spinnerIndeterminate())
        p.drawArc(spin, -m_angle * 16, 90 * 16);
    else
        p.drawArc(spin, 90 * 16, -int(m_fraction * 360 * 16));
}
