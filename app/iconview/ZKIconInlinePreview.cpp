/*
 * Switches the overlay of one item between idle, with a play button that fades in and out, and
 * previewing, with a child widget over the icon. m_previewView tells the two apart: start() sets
 * it, and addStartButton() clears it and is the one way back, also when no preview could be made.
 * updateLayout() places the button, the preview and the mask from the icon's rectangle, so it runs
 * after each change of state or rectangle. Mouse presses and moves that the overlay does not keep
 * are ignored, which passes them on to the parent.
 */
#include "ZKIconInlinePreview.h"

#include "ZKClickState.h"
#include "ZKDocumentPreviewView.h"
#include "ZKFileDesc.h"
#include "ZKIconImager.h"
#include "ZKIconViewItemImager.h"
#include "ZKImageButton.h"
#include "ZKMediaPreviewView.h"
#include "ZKNotificationCenter.h"
#include "ZKPreviewViewMgr.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {
constexpr int kStartImagePoints = 32;

bool playsMedia(const ZKFileServerItem &item)
{
    const ZKFileDescPtr &desc = item.desc();
    return desc && (desc->isMovie() || desc->isAudio());
}

// One rendition of the play button, `scale` pixels a point.
QPixmap startPixmap(int scale)
{
    const int pixels = kStartImagePoints * scale;
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin of 2 points leaves room for the ring: its pen is 2 points wide and centred on the
    // disc's edge, so it reaches 1 point outside.
    const QRectF disc = QRectF(0, 0, pixels, pixels).adjusted(2 * scale, 2 * scale, -2 * scale, -2 * scale);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, scale == 1 ? 0.8f : 0.7f));
    p.drawEllipse(disc);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, 2 * scale));
    p.drawEllipse(disc);
    // The play triangle, pointing right, nudged right so that it looks centred.
    const QSizeF triangle(12 * scale, 11 * scale);
    QRectF t(QPointF((pixels - triangle.width()) / 2, (pixels - triangle.height()) / 2), triangle);
    // Widened to whole pixels for clean edges. At scale 1 the triangle starts at (10, 10.5) and
    // ends at (22, 21.5), which becomes 10 to 22 both ways; the nudge then moves it to 12 to 24
    // across.
    t = QRectF(std::floor(t.x()), std::floor(t.y()), std::ceil(t.right()) - std::floor(t.x()), std::ceil(t.bottom()) - std::floor(t.y()));
    t.translate(2 * scale, 0);
    QPainterPath path;
    path.moveTo(t.topLeft());
    path.lineTo(t.right(), t.center().y());
    path.lineTo(t.bottomLeft());
    path.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawPath(path);
    p.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Makes the 64 pixel rendition count as 32 points too, so the icon can pick one by the
    // screen's ratio.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}
} // namespace

QIcon ZKIconInlinePreview::startImage()
{
    QIcon icon;
    icon.addPixmap(startPixmap(1));
    icon.addPixmap(startPixmap(2));
    return icon;
}

// The constructor lays out with an empty icon rectangle, and setIconRect() puts that right at the
// end. No parent is set, so the caller owns the widget until it places it in a host.
ZKIconInlinePreview *ZKIconInlinePreview::viewWithMgr(ZKPreviewViewMgr *mgr, const QRectF &frame, const QRectF &iconRect,
                                                      quint16 browserID, const ZKFileServerItemPtr &item)
{
    auto *view = new ZKIconInlinePreview(mgr, frame);
    view->m_browserID = browserID;
    view->m_item = item;
    view->setIconRect(iconRect);
    return view;
}

ZKIconInlinePreview::ZKIconInlinePreview(ZKPreviewViewMgr *mgr, const QRectF &frame) : m_mgr(mgr)
{
    setGeometry(frame.toAlignedRect());
    const QIcon image = startImage();
    m_startButton = ZKImageButton::buttonWithImage(image, startImage(), this);
    m_startButton->resize(kStartImagePoints, kStartImagePoints);
    m_startButton->setToolTip(tr("Preview"));
    connect(m_startButton, &ZKImageButton::clicked, this, &ZKIconInlinePreview::start);
    // The pointer can come onto the button without crossing the icon around it.
    m_startButton->installEventFilter(this);
    addStartButton();
}

QUrl ZKIconInlinePreview::previewItemURL() const
{
    return m_item && m_item->desc() ? m_item->desc()->URL() : QUrl();
}

void ZKIconInlinePreview::setIconRect(const QRectF &rect)
{
    m_iconRect = rect;
    updateLayout();
}

void ZKIconInlinePreview::updateLayout()
{
    // An empty region would mean no mask, and the whole cell would take the pointer. An empty icon
    // therefore gets a mask of a single pixel.
    const QRect icon = m_iconRect.toAlignedRect();
    // Only the icon takes the pointer; the name and the rest of the cell stay the host's.
    setMask(icon.isEmpty() ? QRegion(0, 0, 1, 1) : QRegion(icon));
    QRect button(QPoint(), m_startButton->size());
    button.moveCenter(m_iconRect.center().toPoint());
    m_startButton->setGeometry(button);
    if (m_previewView) {
        QRectF frame = m_iconRect;
        if (m_item && playsMedia(*m_item)) {
            // For an icon 128 wide the inset is 128 x 0.0335 = 4.3 a side. With the shift by 1
            // that gives 5.3 to 124.7, which toAlignedRect() rounds outwards to 5 to 125.
            const double dx = frame.width() * kMediaInset, dy = frame.height() * kMediaInset;
            frame = frame.adjusted(dx, dy, -dx, -dy).translated(1, 0);
        }
        m_previewView->setGeometry(frame.toAlignedRect());
    }
}

// A player is stopped first because deleteLater() leaves it alive until the event loop runs again,
// and that also lets a call from the preview's own handler return safely. The pointer is cleared
// at once, so isPreviewing() is false right away.
void ZKIconInlinePreview::addStartButton()
{
    if (m_previewView) {
        if (auto *media = qobject_cast<ZKMediaPreviewView *>(m_previewView.data()))
            media->stop();
        m_previewView->hide();
        m_previewView->deleteLater();
        m_previewView = nullptr;
    }
    // Shown but fully transparent: the button waits for the pointer to come over the icon.
    m_startButton->setAlpha(0);
    m_startButton->show();
    // Without tracking, moves arrive only while a mouse button is held, and the play button would
    // not fade in.
    setMouseTracking(true);
    updateLayout();
}

void ZKIconInlinePreview::removeStartButton()
{
    m_startButton->hide();
    setMouseTracking(false);
}

QWidget *ZKIconInlinePreview::makePreviewView()
{
    const ZKFileDescPtr desc = m_item ? m_item->desc() : nullptr;
    if (!desc)
        return nullptr;
    if (desc->isPDF())
        return new ZKDocumentPreviewView(desc->path(), this);
    // The still picture is asked for at the icon's longer side, rounded up and at least 16: an
    // icon of 64.2 x 48 asks for 65.
    const int size = std::max(16, int(std::ceil(std::max(m_iconRect.width(), m_iconRect.height()))));
    return new ZKMediaPreviewView(desc->URL(), desc->isMovie(), ZKIconImageCache::sharedInstance().icon(*m_item, size), this);
}

void ZKIconInlinePreview::start()
{
    // One preview of a host at a time.
    if (m_mgr)
        m_mgr->stopAllPreviews();
    // Has to follow stopAllPreviews(): if that stops this view as well, it brings the start button
    // back, which is hidden again here.
    removeStartButton();
    m_previewView = makePreviewView();
    if (!m_previewView) {
        addStartButton();
        return;
    }
    // A child added to a widget that is already visible stays hidden until it is shown. The layout
    // comes after, since it places the preview only once m_previewView is set.
    m_previewView->show();
    updateLayout();
}

void ZKIconInlinePreview::stopPreview() { addStartButton(); }

void ZKIconInlinePreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    updateLayout();
}

void ZKIconInlinePreview::requestContextualMenu(const QPointF &globalPosition)
{
    QWidget *w = window();
    QVariantMap info;
    // Stored as a plain QObject pointer, the type a receiver has to ask the QVariant for.
    info.insert(kZKInlinePreviewContextualMenuWindow, QVariant::fromValue(static_cast<QObject *>(w)));
    info.insert(kZKInlinePreviewContextualMenuBrowserID, QVariant::fromValue<quint16>(m_browserID));
    info.insert(kZKInlinePreviewContextualMenuEvent, globalPosition);
    ZKNotificationCenter::defaultCenter().post(kZKInlinePreviewContextualMenuNotification, w, info);
    m_startButton->setAlpha(0);
}

void ZKIconInlinePreview::mousePressEvent(QMouseEvent *event)
{
    // Without a click state the press counts as an ordinary one and goes on to the host.
    const auto click = ZKClickState::clickState(event, this);
    if (click && click->isContextualMenuClickInView(this)) {
        requestContextualMenu(event->globalPosition());
        event->accept();
        return;
    }
    // Selecting, dragging, opening: the host's.
    event->ignore();
}

void ZKIconInlinePreview::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_previewView && m_item) {
        // Without a manager or imager the pointer counts as off the icon, and the button fades
        // out.
        const ZKIconViewItemImager *imager = m_mgr ? m_mgr->itemImager() : nullptr;
        const bool overIcon = imager && imager->doesPointIntersectIcon(event->position(), m_iconRect, *m_item);
        m_startButton->fadeTo(overIcon ? 1.0 : 0.0);
    }
    event->ignore();
}

// Only watches: the base class returns false, so the button still gets its own Enter event.
bool ZKIconInlinePreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_startButton && event->type() == QEvent::Enter && !m_previewView)
        m_startButton->fadeTo(1.0);
    return QWidget::eventFilter(watched, event);
}

// No move arrives once the pointer is outside, so the button has to be faded out here.
void ZKIconInlinePreview::leaveEvent(QEvent *event)
{
    m_startButton->fadeTo(0.0);
    QWidget::leaveEvent(event);
}
