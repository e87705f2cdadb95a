/*
 * Draws a row of segments and turns a click into a selection change, a signal and an action sent
 * up the responder chain. Painting, hit testing and tooltips all take their geometry from
 * segmentRect(), so they agree on where a segment lies. A press just marks a segment; the release
 * on that same segment does the work. Each segment carries its own selected flag, while
 * m_lastSelected remembers which one to prefer when several are on.
 */
#include "ZKSegmentedControl.h"

#include "ZKResponder.h"

#include <QHelpEvent>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

namespace {
constexpr double kCornerRadius = 4;

// The image's alpha in one colour.
QImage tinted(const QImage &image, const QColor &color)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // Source-in keeps the alpha already in `out` and replaces the colour, so a fully opaque image
    // turns into a solid block.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}
} // namespace

ZKSegmentedControl::ZKSegmentedControl(QWidget *parent) : QWidget(parent)
{
    // Clicking must not take the keyboard focus: the action is sent from the focused widget, which
    // should remain the view the user was in.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ZKSegmentedControl::setSegmentCount(int count)
{
    m_segments.resize(qMax(0, count));
    // Shrinking from 3 segments to 2 while the last one was selected would otherwise leave an
    // index past the end.
    if (m_lastSelected >= count)
        m_lastSelected = -1;
    updateGeometry();
    update();
}

QImage ZKSegmentedControl::image(int segment) const { return isValid(segment) ? m_segments.at(segment).image : QImage(); }
QString ZKSegmentedControl::label(int segment) const { return isValid(segment) ? m_segments.at(segment).label : QString(); }
QString ZKSegmentedControl::toolTip(int segment) const { return isValid(segment) ? m_segments.at(segment).toolTip : QString(); }
double ZKSegmentedControl::width(int segment) const { return isValid(segment) ? m_segments.at(segment).width : 0; }
bool ZKSegmentedControl::isSelected(int segment) const { return isValid(segment) && m_segments.at(segment).selected; }

// Tells the segment's own flag alone; painting and mouse presses also check whether the whole
// control is enabled.
bool ZKSegmentedControl::isEnabled(int segment) const { return isValid(segment) && m_segments.at(segment).enabled; }

void ZKSegmentedControl::setEnabled(bool enabled, int segment)
{
    if (isValid(segment) && m_segments.at(segment).enabled != enabled) {
        m_segments[segment].enabled = enabled;
        update();
    }
}

void ZKSegmentedControl::setImage(const QImage &image, int segment)
{
    if (isValid(segment)) {
        m_segments[segment].image = image;
        update();
    }
}

void ZKSegmentedControl::setLabel(const QString &label, int segment)
{
    if (isValid(segment)) {
        m_segments[segment].label = label;
        update();
    }
}

void ZKSegmentedControl::setToolTip(const QString &toolTip, int segment)
{
    if (isValid(segment))
        m_segments[segment].toolTip = toolTip;
}

void ZKSegmentedControl::setWidth(double width, int segment)
{
    if (isValid(segment)) {
        m_segments[segment].width = qMax(0.0, width);
        updateGeometry();
        update();
    }
}

void ZKSegmentedControl::setSelected(bool selected, int segment)
{
    if (!isValid(segment))
        return;
    // All flags are cleared first, so at most one stays on in this mode. Deselecting a segment
    // leaves the others as they are.
    if (selected && m_trackingMode == TrackingMode::SelectOne)
        for (Segment &s : m_segments)
            s.selected = false;
    m_segments[segment].selected = selected;
    if (selected)
        m_lastSelected = segment;
    else if (m_lastSelected == segment)
        m_lastSelected = -1;
    update();
}

// Prefers the segment selected last, else the lowest selected one. With 0 and 2 on and 2 chosen
// last, it answers 2; once 2 is switched off, it answers 0.
int ZKSegmentedControl::selectedSegment() const
{
    if (isSelected(m_lastSelected))
        return m_lastSelected;
    for (int i = 0; i < m_segments.size(); ++i)
        if (m_segments.at(i).selected)
            return i;
    return -1;
}

QRect ZKSegmentedControl::segmentRect(int segment) const
{
    if (!isValid(segment))
        return {};
    double x = 0;
    for (int i = 0; i < segment; ++i)
        x += m_segments.at(i).width + ZKSegmentedCell::segmentWidthAdjustment();
    const double w = m_segments.at(segment).width + ZKSegmentedCell::segmentWidthAdjustment();
    // Both edges are rounded rather than the width, so neighbours meet without gap or overlap. If
    // every segment takes 20.4, the edges fall at 0, 20, 41 and 61, giving widths of 20, 21 and
    // 20.
    return QRect(int(std::lround(x)), 0, int(std::lround(x + w)) - int(std::lround(x)), height());
}

int ZKSegmentedControl::segmentAt(const QPoint &p) const
{
    for (int i = 0; i < m_segments.size(); ++i)
        if (segmentRect(i).contains(p))
            return i;
    return -1;
}

QSize ZKSegmentedControl::sizeHint() const
{
    double w = 0;
    for (const Segment &s : m_segments)
        w += s.width + ZKSegmentedCell::segmentWidthAdjustment();
    // Rounds the same sum as the last segment's right edge in segmentRect(), so the control ends
    // where its segments do.
    return QSize(int(std::lround(w)), int(ZKSegmentedCell::segmentedCellButtonHeight()));
}

bool ZKSegmentedControl::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const int segment = segmentAt(help->pos());
        if (segment >= 0 && !m_segments.at(segment).toolTip.isEmpty())
            QToolTip::showText(help->globalPos(), m_segments.at(segment).toolTip, this, segmentRect(segment));
        else
            QToolTip::hideText();
        // Handled even when no tip is shown, so QWidget's own tooltip never appears.
        return true;
    }
    return QWidget::event(event);
}

void ZKSegmentedControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette &pal = palette();
    // The half-pixel inset puts the 1-wide outline on whole pixels instead of blurring it over
    // two.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath outline;
    outline.addRoundedRect(frame, kCornerRadius, kCornerRadius);
    p.fillPath(outline, pal.color(QPalette::Button));

    p.save();
    // Keeps the square fills of the first and last segment inside the rounded corners.
    p.setClipPath(outline);
    for (int i = 0; i < m_segments.size(); ++i) {
        const Segment &s = m_segments.at(i);
        const QRect r = segmentRect(i);
        const bool down = i == m_pressed;
        // The selected colour wins over the pressed one, so pressing a segment that is already on
        // does not change its look.
        if (s.selected || down)
            p.fillRect(r, s.selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Midlight));
        const QColor ink = s.selected ? pal.color(QPalette::HighlightedText)
                                      : pal.color(isEnabled() && s.enabled ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText);
        if (!s.image.isNull()) {
            const QSizeF size = s.image.deviceIndependentSize();
            const QPointF at(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2);
            p.drawImage(QRectF(at, size), tinted(s.image, ink));
        } else if (!s.label.isEmpty()) {
            p.setPen(ink);
            // Qt::TextShowMnemonic is left out on purpose: an "&" is a character, not a mnemonic.
            p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, s.label);
        }
        // Each separator sits on the left edge of its segment, hence none for the first.
        if (i > 0) {
            p.setPen(pal.color(QPalette::Mid));
            p.drawLine(QPointF(r.x() + 0.5, 0), QPointF(r.x() + 0.5, height()));
        }
    }
    // The clip ends before the outline is stroked, since it would cut off the outer half of the
    // line; drawn last, the outline also covers the edges of the fills.
    p.restore();
    p.setPen(pal.color(QPalette::Mid));
    p.drawPath(outline);
}

void ZKSegmentedControl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    m_pressed = segmentAt(event->position().toPoint());
    // A press outside the segments gives -1, which is not enabled either, so both cases end as no
    // press.
    if (!isEnabled(m_pressed))
        m_pressed = -1;
    update();
}

void ZKSegmentedControl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Taken and cleared before anything else, so the pressed look goes away even when the click is
    // cancelled by releasing elsewhere.
    const int pressed = m_pressed;
    m_pressed = -1;
    update();
    if (pressed < 0 || segmentAt(event->position().toPoint()) != pressed)
        return;
    if (m_trackingMode == TrackingMode::SelectAny)
        setSelected(!isSelected(pressed), pressed);
    else
        setSelected(true, pressed);
    // setSelected() forgets the segment when it switches it off; this marks it as the last one
    // used again. selectedSegment() still checks the flag, so it does not report a segment that is
    // off.
    m_lastSelected = pressed;
    // The selection is already up to date for whoever receives the signal or the action, and the
    // signal goes first.
    Q_EMIT activated(pressed);
    if (!m_action.isEmpty())
        ZKResponderChain::tryToPerform(m_action, this);
}

QImage ZKSegmentedControl::viewStyleImage(const QString &themeName, ViewPictogram pictogram)
{
    if (QIcon::hasThemeIcon(themeName))
        return QIcon::fromTheme(themeName).pixmap(16, 16).toImage();
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The exact shade matters little in this control: paintEvent() uses just the image's alpha and
    // colours it to suit the segment's state.
    const QColor ink(40, 40, 40);
    switch (pictogram) {
    case ViewPictogram::Icons:   // four squares
        // Squares of 5 at 2 and 9 cover pixels 2 to 6 and 9 to 13, leaving a gap of two and an
        // even margin of two.
        for (int x : {2, 9})
            for (int y : {2, 9})
                p.fillRect(x, y, 5, 5, ink);
        break;
    case ViewPictogram::List:    // a bullet and a line per row
        for (int y : {2, 7, 12}) {
            p.fillRect(1, y, 2, 2, ink);
            p.fillRect(5, y, 10, 2, ink);
        }
        break;
    case ViewPictogram::Columns: // three framed columns
        p.setPen(QPen(ink, 1));
        // With a 1-wide pen the frame covers one pixel more than the given size: columns 1 to 14
        // and rows 2 to 13. The dividers therefore run down to row 13.
        p.drawRect(1, 2, 13, 11);
        p.drawLine(5, 2, 5, 13);
        p.drawLine(10, 2, 10, 13);
        break;
    }
    return image;
}
