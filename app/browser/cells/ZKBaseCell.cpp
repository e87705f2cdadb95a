/*
 * Lets one button cell object serve many rows while showing a press in just one place. A static
 * pointer names the cell holding the press, and that cell remembers the frame, view, action and
 * earlier look. The view calls beginTracking, then continueTracking on moves, then endTracking or
 * cancelTracking; both endings go through finishTracking, which restores the look. Drawing
 * compares its own frame and view with the remembered ones to decide whether to show the pressed
 * image.
 */
#include "ZKBaseCell.h"

#include "QOGeometry.h"

#include <QAbstractScrollArea>
#include <QPainter>
#include <QWidget>

namespace {
ZKBaseCell *s_tracked = nullptr;

// A scroll area (a list) draws in its viewport.
void redraw(QWidget *view, const QRectF &frame)
{
    if (!view)
        return;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(view))
        area->viewport()->update(frame.toAlignedRect().adjusted(-1, -1, 1, 1));
    else
        view->update(frame.toAlignedRect().adjusted(-1, -1, 1, 1));
}
} // namespace

ZKBaseCell::ZKBaseCell() = default;

ZKBaseCell::~ZKBaseCell()
{
    // Keeps trackedCell() from naming a destroyed cell when one dies in the middle of a press.
    if (s_tracked == this)
        s_tracked = nullptr;
}

ZKBaseCell *ZKBaseCell::trackedCell()
{
    return s_tracked;
}

void ZKBaseCell::drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view)
{
    // The frames must be equal, so beginTracking needs the very rectangle the view draws with. A
    // highlight set outside a press is not passed on.
    const bool tracked = m_tracking && view == m_trackedView && frame == m_trackedFrame;
    doDrawWithFrame(painter, frame, view, tracked ? isHighlighted() : false);
}

void ZKBaseCell::doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *, bool highlight)
{
    // A momentary-change button: the alternate image shows while pressed.
    const QPixmap &pm = highlight && !m_alternateImage.isNull() ? m_alternateImage : m_image;
    if (pm.isNull())
        return;
    // The source rectangle is in the pixmap's own pixels, which a high-density image has more of.
    const QRectF size(QPointF(0, 0), pm.deviceIndependentSize());
    painter->drawPixmap(QOGeometry::centeredRect(size, frame, false), pm, QRectF(pm.rect()));
}

void ZKBaseCell::beginTracking(const QRectF &frame, QWidget *view, std::function<void()> action)
{
    // A press on another cell drops the earlier one without its action, so at most one cell is
    // tracked.
    if (s_tracked && s_tracked != this)
        s_tracked->cancelTracking();
    m_savedHighlight = isHighlighted();
    m_savedState = m_state;
    m_tracking = true;
    m_trackedFrame = frame;
    m_trackedView = view;
    m_action = std::move(action);
    s_tracked = this;
    setHighlighted(true);
    redraw(view, frame);
}

void ZKBaseCell::continueTracking(const QPointF &point)
{
    if (!m_tracking)
        return;
    const bool inside = m_trackedFrame.contains(point);
    if (inside != isHighlighted()) {
        setHighlighted(inside);
        redraw(m_trackedView, m_trackedFrame);
    }
}

bool ZKBaseCell::endTracking(const QPointF &point)
{
    if (!m_tracking)
        return false;
    const bool inside = m_trackedFrame.contains(point);
    // Taken out first because finishTracking clears m_action. The action runs last, with the look
    // already restored, and no member is read after it.
    std::function<void()> action = std::move(m_action);
    finishTracking();
    if (inside && action)
        action();
    return inside;
}

void ZKBaseCell::cancelTracking()
{
    if (m_tracking)
        finishTracking();
}

void ZKBaseCell::finishTracking()
{
    // Copied because both members are cleared below, while the redraw has to come after the
    // highlight is restored.
    const QRectF frame = m_trackedFrame;
    QPointer<QWidget> view = m_trackedView;
    setHighlighted(m_savedHighlight);
    m_state = m_savedState;
    m_tracking = false;
    m_trackedFrame = QRectF();
    m_trackedView = nullptr;
    m_action = nullptr;
    if (s_tracked == this)
        s_tracked = nullptr;
    redraw(view, frame);
}

void ZKIconCell::doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view, bool highlight)
{
    if (m_iconImager)
        m_iconImager->drawInRect(painter, frame, highlight || state(), view);
}
