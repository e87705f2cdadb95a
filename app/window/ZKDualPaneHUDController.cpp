/*
 * Shows a two-pane command as a picture laid over a browser window for a moment.
 * showForParentWindow() finds the window's controller through a dynamic property or makes one, and
 * showCommandInfo() turns the numbers of the command info into an image and an angle for the view.
 * A single-shot timer then leads to fadeOutWindow(), and the end of that animation to
 * animationDidStop(), which unregisters the controller and deletes it with its view. The pictures
 * are drawn once, pointing right, and turned only while painting.
 */
#include "ZKDualPaneHUDController.h"

#include <QGraphicsOpacityEffect>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QTimer>

namespace {
// The window carries its controller under this property as a QObject pointer; the property is
// removed once the display has faded out.
constexpr const char *kControllerProperty = "ZKDualPaneHUDController";
constexpr int kPictureSide = 160;

// A right-pointing picture: a rounded dark plate with a white arrow and the command's mark.
QImage drawPicture(ZKDualPaneCommandType type)
{
    // A new QImage holds undefined pixels, so it is filled with transparency first; the corners
    // outside the rounded plate then stay see-through.
    QImage image(kPictureSide, kPictureSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath plate;
    plate.addRoundedRect(QRectF(0, 0, kPictureSide, kPictureSide), 24, 24);
    p.fillPath(plate, QColor(0, 0, 0, 150));
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    // The arrow: a shaft and a head, pointing right.
    QPainterPath arrow;
    arrow.moveTo(28, 66);
    arrow.lineTo(92, 66);
    arrow.lineTo(92, 40);
    arrow.lineTo(136, 80);
    arrow.lineTo(92, 120);
    arrow.lineTo(92, 94);
    arrow.lineTo(28, 94);
    arrow.closeSubpath();
    p.drawPath(arrow);
    // The command's mark above the shaft (a swap arrow back, boxes for compress and expand, a plus
    // for copy, nothing more for move).
    p.setBrush(Qt::white);
    switch (type) {
    case ZKDualPaneCommandType::Swap: {
        QPainterPath back;
        back.moveTo(132, 126);
        back.lineTo(72, 126);
        back.lineTo(72, 112);
        back.lineTo(44, 134);
        back.lineTo(72, 156 - 4);
        back.lineTo(72, 142);
        back.lineTo(132, 142);
        back.closeSubpath();
        p.drawPath(back);
        break;
    }
    case ZKDualPaneCommandType::Compress:
        p.drawRect(QRectF(36, 20, 24, 24));
        p.drawRect(QRectF(66, 26, 12, 12));
        break;
    case ZKDualPaneCommandType::Expand:
        p.drawRect(QRectF(36, 26, 12, 12));
        p.drawRect(QRectF(54, 20, 24, 24));
        break;
    case ZKDualPaneCommandType::Copy:
        p.drawRect(QRectF(44, 18, 8, 32));
        p.drawRect(QRectF(32, 30, 32, 8));
        break;
    default:
        break;
    }
    return image;
}
} // namespace

ZKDualPaneCommandView::ZKDualPaneCommandView(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

QString ZKDualPaneCommandView::imageNameForType(ZKDualPaneCommandType type)
{
    // Kept in the order of the enum's numbers: Expand is 2 and gives "DualPaneDecompress". A
    // number outside 0 to 4 gives an empty string.
    static const char *const kNames[] = {"DualPaneSwap", "DualPaneCompress", "DualPaneDecompress", "DualPaneCopy", "DualPaneMove"};
    const int index = int(type);
    return index >= 0 && index < int(std::size(kNames)) ? QString::fromLatin1(kNames[index]) : QString();
}

QImage ZKDualPaneCommandView::imageForType(ZKDualPaneCommandType type)
{
    // Checked before the cache is touched, so a number that names no command is neither drawn nor
    // stored.
    if (int(type) < int(ZKDualPaneCommandType::Swap) || int(type) > int(ZKDualPaneCommandType::Move))
        return {};
    // Each picture is drawn on first use and kept until the program ends. QImage shares its pixels
    // between copies, so returning one by value is cheap.
    static QHash<int, QImage> cache;
    auto it = cache.find(int(type));
    if (it == cache.end())
        it = cache.insert(int(type), drawPicture(type));
    return *it;
}

double ZKDualPaneCommandView::angleForDirection(ZKDualPaneDirection direction)
{
    // Right needs no turn and falls under the default, together with None.
    switch (direction) {
    case ZKDualPaneDirection::Left: return 180;
    case ZKDualPaneDirection::Top: return 90;
    case ZKDualPaneDirection::Bottom: return 270;
    default: return 0;
    }
}

QImage ZKDualPaneCommandView::turnedImage(const QImage &image, double angle)
{
    if (image.isNull())
        return image;
    // The picture points right; on screen (y grows down) a quarter turn counter-clockwise makes
    // it point up, clockwise down; left is the mirror image, so that marks keep their order.
    if (qFuzzyCompare(angle, 180.0))
        return image.mirrored(true, false);
    if (qFuzzyCompare(angle, 90.0))
        return image.transformed(QTransform().rotate(-90));
    if (qFuzzyCompare(angle, 270.0))
        return image.transformed(QTransform().rotate(90));
    // Angle 0, and any other angle than the three above, leaves the picture as drawn.
    return image;
}

void ZKDualPaneCommandView::paintEvent(QPaintEvent *)
{
    if (m_image.isNull())
        return;
    const QImage turned = turnedImage(m_image, m_angle);
    QPainter p(this);
    const QSizeF size = turned.deviceIndependentSize();
    // Centres the picture: in a view of 800 by 600 a picture of 160 by 160 starts at (320, 220).
    // In a smaller view the offsets turn negative and the picture is cut evenly on both sides.
    const QPointF at((width() - size.width()) / 2, (height() - size.height()) / 2);
    p.drawImage(at, turned);
}

// The view belongs to the window and the opacity effect to the view, while the timer and the
// animation belong to the controller. The view is therefore deleted separately in
// animationDidStop(), and destroying the window takes everything along.
ZKDualPaneHUDController::ZKDualPaneHUDController(QWidget *window) : QObject(window), m_parentWindow(window)
{
    m_view = new ZKDualPaneCommandView(window);
    m_view->setObjectName(QStringLiteral("dualPaneCommandView"));
    m_effect = new QGraphicsOpacityEffect(m_view);
    m_effect->setOpacity(1);
    m_view->setGraphicsEffect(m_effect);
    m_fade = new QPropertyAnimation(m_effect, "opacity", this);
    m_fade->setDuration(kFadeMsec);
    m_fade->setEndValue(0.0);
    connect(m_fade, &QPropertyAnimation::finished, this, &ZKDualPaneHUDController::animationDidStop);
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    m_timer->setInterval(kVisibleMsec);
    connect(m_timer, &QTimer::timeout, this, &ZKDualPaneHUDController::fadeOutWindow);
    window->setProperty(kControllerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
}

ZKDualPaneHUDController *ZKDualPaneHUDController::controllerOfWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // Without the property the variant is invalid, its pointer null, and so is the result.
    return qobject_cast<ZKDualPaneHUDController *>(window->property(kControllerProperty).value<QObject *>());
}

ZKDualPaneHUDController *ZKDualPaneHUDController::showForParentWindow(QWidget *window, const QVariantMap &commandInfo,
                                                                      const QRect &dualBrowserRect)
{
    if (!window)
        return nullptr;
    ZKDualPaneHUDController *controller = controllerOfWindow(window);
    if (!controller)
        controller = new ZKDualPaneHUDController(window);
    controller->showCommandInfo(commandInfo, dualBrowserRect);
    return controller;
}

void ZKDualPaneHUDController::showCommandInfo(const QVariantMap &commandInfo, const QRect &dualBrowserRect)
{
    if (!m_parentWindow || !m_view)
        return;
    // A number naming no command shows no picture; one naming no direction points right.
    const qlonglong typeNumber = commandInfo.value(kZKDualPaneCommandType, -1).toLongLong();
    // The range is tested on the 64-bit number, before the cast: 4294967296 cut down to an int
    // would be 0 and pass for Swap. A missing key reads as -1, whose null image paintEvent()
    // skips.
    const auto type = typeNumber >= 0 && typeNumber <= int(ZKDualPaneCommandType::Move) ? ZKDualPaneCommandType(typeNumber)
                                                                                       : ZKDualPaneCommandType(-1);
    // A missing key reads as 0 and so means Left; a number out of range, such as -1 or 4, gives
    // Right.
    const qlonglong directionNumber = commandInfo.value(kZKDualPaneCommandDirection, 0).toLongLong();
    const auto direction = directionNumber >= 0 && directionNumber <= int(ZKDualPaneDirection::Bottom)
                               ? ZKDualPaneDirection(directionNumber)
                               : ZKDualPaneDirection::Right;
    // Both are stopped before the opacity is restored; a fade still running would go on lowering
    // it under the new picture.
    m_timer->stop();
    m_fade->stop();
    m_effect->setOpacity(1);
    m_view->setImage(ZKDualPaneCommandView::imageForType(type));
    m_view->setAngle(ZKDualPaneCommandView::angleForDirection(direction));
    // The rectangle comes in screen coordinates.
    const QRect local = dualBrowserRect.isEmpty()
                            ? QRect()
                            : QRect(m_parentWindow->mapFromGlobal(dualBrowserRect.topLeft()), dualBrowserRect.size());
    // Without a rectangle the view gets no size and shows nothing, but the timer still starts, so
    // the controller is removed in the usual way.
    m_view->setGeometry(local);
    m_view->raise();
    m_view->show();
    m_timer->start();
}

void ZKDualPaneHUDController::fadeOutWindow()
{
    m_fade->stop();
    // Fades from the opacity of the moment, so a call during a fade goes on from there, say from
    // 0.4 to 0, instead of jumping back to 1.
    m_fade->setStartValue(m_effect->opacity());
    m_fade->start();
}

void ZKDualPaneHUDController::animationDidStop()
{
    // Only a fade that reached nothing ends the display; one interrupted by a new command leaves it.
    if (m_effect->opacity() != 0.0)
        return;
    // Unregistered before the deletion, which happens only later in the event loop: a command
    // arriving in between makes a new controller instead of reusing this one.
    if (m_parentWindow)
        m_parentWindow->setProperty(kControllerProperty, QVariant());
    if (m_view)
        m_view->deleteLater();
    // Deferred because this runs inside the finished signal of m_fade, a child that would be
    // destroyed along with the controller.
    deleteLater();
}

double ZKDualPaneHUDController::opacity() const
{
    return m_effect ? m_effect->opacity() : 0;
}

bool ZKDualPaneHUDController::isFadeScheduled() const
{
    // True only during the wait before the fade; once the fade runs, the single-shot timer is no
    // longer active.
    return m_timer->isActive();
}
