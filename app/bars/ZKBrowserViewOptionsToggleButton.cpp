/*
 * Paints a captioned two-state switch and sizes it so that either caption fits. The checked state
 * picks the caption and the switch image, but a disabled button takes the disabled image whatever
 * its state. One routine draws all three images, each when a paint first needs it. The switch's
 * rectangle is worked out in one place, and both the image and the right edge of the caption
 * follow it.
 */
#include "ZKBrowserViewOptionsToggleButton.h"

#include "QOGeometry.h"
#include "QOUtilities.h"
#include "ZKColorStore.h"
#include "ZKUserDefaults.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {
constexpr int kButtonOffset = 12;   // the switch sits this far right of the centre

// An opaque grey: 0 is black, 1 is white, and levels must stay within that range.
QColor white(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}
} // namespace

ZKBrowserViewOptionsToggleButton::ZKBrowserViewOptionsToggleButton(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
}

void ZKBrowserViewOptionsToggleButton::setAlternateTitle(const QString &title)
{
    m_alternateTitle = title;
    updateGeometry();
    update();
}

// In a button 200 points wide, centring the 18-point switch puts its left edge at 91 and the
// offset moves it to 103.
QRect ZKBrowserViewOptionsToggleButton::buttonRect() const
{
    const QRectF centred = QOGeometry::centeredRect(QRectF(QPointF(0, 0), QSizeF(buttonSize())), QRectF(rect()), false);
    return centred.translated(kButtonOffset, 0).toRect();
}

// A failed drawing leaves the image null, so the next call tries again.
const QImage &ZKBrowserViewOptionsToggleButton::buttonImage()
{
    if (m_buttonImage.isNull())
        m_buttonImage = createButtonImage(false, true, devicePixelRatioF());
    return m_buttonImage;
}

const QImage &ZKBrowserViewOptionsToggleButton::onButtonImage()
{
    if (m_onButtonImage.isNull())
        m_onButtonImage = createButtonImage(true, true, devicePixelRatioF());
    return m_onButtonImage;
}

const QImage &ZKBrowserViewOptionsToggleButton::disabledButtonImage()
{
    if (m_disabledButtonImage.isNull())
        m_disabledButtonImage = createButtonImage(false, false, devicePixelRatioF());
    return m_disabledButtonImage;
}

QImage ZKBrowserViewOptionsToggleButton::createButtonImage(bool on, bool enabled, qreal devicePixelRatio)
{
    const QSize size = buttonSize();
    // The bitmap is sized in device pixels, 36 by 24 at ratio 2. Once the ratio is set on it, the
    // painter works in points, so the numbers below hold at every ratio.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter p(&image);
    if (!p.isActive())
        return {};
    const double width = size.width();
    const double height = size.height();
    p.fillRect(QRectF(0, 0, width, height), white(0.85));
    // Each half is 9 points wide and the knob keeps 2 points clear on all sides: it spans x 2 to 7
    // when off and 11 to 16 when on.
    const QRectF knob = QRectF(on ? width / 2 : 0, 0, width / 2, height).adjusted(2, 2, -2, -2);
    p.fillRect(knob, Qt::black);
    QLinearGradient gradient(knob.topLeft(), knob.topRight());
    gradient.setColorAt(0, enabled ? white(0.0) : white(0.3));
    gradient.setColorAt(1, enabled ? white(0.3) : white(0.6));
    p.fillRect(knob, gradient);
    const QColor line = enabled ? QColor(Qt::darkGray) : QColor(Qt::lightGray);
    p.fillRect(QRectF(width / 2 - 0.25, 0, 0.5, height), line);
    p.setPen(QPen(line, 1));
    // The half-point inset keeps the whole 1-point pen stroke inside the image.
    p.drawRect(QRectF(0.5, 0.5, width - 1, height - 1));
    return image;
}

// Names the other mode, so it picks the opposite caption to the one paintEvent shows.
QString ZKBrowserViewOptionsToggleButton::toolTipText() const
{
    if (!isEnabled())
        return tr("Disabled for the current view");
    return tr("Click for \"%1\" mode").arg(isChecked() ? text() : m_alternateTitle);
}

bool ZKBrowserViewOptionsToggleButton::usesSystemColors()
{
    return QOUtilities::runningOnMojave() && ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("QOUseSystemColors"));
}

// Doubled because the caption has only the part left of the switch. With a widest caption of 100
// the width is 2 * (100 + 18 + 12) + 16 = 276; the switch then starts at 141 and the caption has
// 135 points. Measuring both captions keeps the size steady when the state flips.
QSize ZKBrowserViewOptionsToggleButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textWidth = qMax(fm.horizontalAdvance(text()), fm.horizontalAdvance(m_alternateTitle));
    return {2 * (textWidth + buttonSize().width() + kButtonOffset) + 16, qMax(fm.height() + 8, 22)};
}

void ZKBrowserViewOptionsToggleButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool system = usesSystemColors();
    const QRectF inner = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient gradient;
    if (system) {
        gradient = ZKColorStore::sharedInstance().windowHeaderGradient();
    } else {
        // In this mode 0 to 1 spans the filled rectangle, so the gradient runs from top to bottom
        // at any button height.
        gradient.setCoordinateMode(QGradient::ObjectBoundingMode);
        gradient.setStart(0, 0);
        gradient.setFinalStop(0, 1);
        gradient.setColorAt(0, isDown() ? white(0.75) : white(0.92));
        gradient.setColorAt(1, isDown() ? white(0.62) : white(0.78));
    }
    p.fillRect(inner, gradient);

    const QString title = isChecked() ? m_alternateTitle : text();
    p.setFont(font());
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The title ends just before the switch, which sits right of the centre.
    p.drawText(QRect(0, 0, buttonRect().left() - 6, height()), Qt::AlignRight | Qt::AlignVCenter, title);

    p.save();
    const QImage &image = !isEnabled() ? disabledButtonImage() : (isChecked() ? onButtonImage() : buttonImage());
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.drawImage(buttonRect(), image);
    p.restore();

    p.setPen(QPen(system ? palette().color(QPalette::Mid) : QColor(Qt::lightGray), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

bool ZKBrowserViewOptionsToggleButton::event(QEvent *event)
{
    // The text is made when the tip is asked for, so it follows the current state without a stored
    // tool tip to keep up to date.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), toolTipText(), this, rect());
        return true;
    }
    return QAbstractButton::event(event);
}
