/*
 * Lays out and draws one file cell: an icon on the left, the text after it, an optional button at
 * the right end, and labels that take room from the text. Drawing, measuring and button tracking
 * all take their rectangles from rectsForBounds(), so a change there moves what is drawn and what
 * is clicked together. drawWithFrame() lays out the labels first, because the text rectangle
 * depends on the room they use. The icon and the buttons are drawn by shared cells, which are
 * handed their rectangle on each call.
 */
#include "ZKFileTableCell.h"

#include "ZKBaseCell.h"
#include "ZKHotspotCell.h"
#include "ZKMagnifyGlassCell.h"
#include "ZKStandardColors.h"

#include <QPainter>
#include <cmath>

namespace {
// The group heading's separator line.
const QColor kGroupLineColor = QColor::fromRgbF(0.757f, 0.757f, 0.757f, 1.0f);
constexpr double kFirstGroupLineFromBottom = 2.5;
constexpr double kGroupLineFromTop = 5.5;
constexpr double kGroupLineReachLeft = 100.0;
// The text's room when measured without limit.
constexpr double kUnlimited = 10000.0;
constexpr unsigned kTextWidthPadding = 4;
} // namespace

ZKFileTableCell::ZKFileTableCell() = default;
ZKFileTableCell::~ZKFileTableCell() = default;

// One icon cell serves every file cell, so its imager and state must be set before each draw and
// count for that draw only.
ZKIconCell *ZKFileTableCell::sharedIconCell()
{
    static ZKIconCell *s = new ZKIconCell;   // lives as long as the process
    return s;
}

// ---- Geometry -----------------------------------------------------------------------------------

void ZKFileTableCell::rectsForBounds(const QRectF &B, QRectF *imageRect, QRectF *textRect, QRectF *actionButtonRect) const
{
    // Stays a null rectangle when the cell has no icon or no button, and callers receive it as
    // such.
    QRectF I, A;
    QRectF T(B.x() + kTextInset, B.y(), B.width() - kTextInset, B.height());
    // A group heading starts further left by kGroupIndent and widens by the same amount, so its
    // right edge stays where it was.
    if (m_groupCell)
        T = QRectF(T.x() - kGroupIndent, T.y(), T.width() + kGroupIndent, T.height());
    if (m_actionButtonStyle != NoActionButton) {
        // The button is a square cut from the right end before the icon takes its slot on the
        // left. A row 18.6 high asks for 18, limited by kMaxActionButtonWidth, and the square is
        // centred vertically.
        const double w = requiredActionButtonWidth(unsigned(std::floor(T.height())));
        A = QRectF(T.x() + T.width() - w, T.y() + (T.height() - w) / 2, w, w);
        T.setWidth(T.width() - w);
    }
    if (m_iconImager) {
        const double slot = requiredImageWidth();
        I = QRectF(T.x() + kIconInset, B.y(), m_iconSize, m_iconSize);
        // The icon is centred only if the row has kIconCentringMargin to spare; in a lower row it
        // stays at the top edge of the bounds.
        if (T.height() >= m_iconSize + kIconCentringMargin)
            I.moveTop(T.y() + (T.height() - m_iconSize) / 2);
        T = QRectF(T.x() + slot, T.y(), T.width() - slot, T.height());
    }
    if (imageRect)
        *imageRect = I;
    if (textRect)
        *textRect = T;
    if (actionButtonRect)
        *actionButtonRect = A;
}

QRectF ZKFileTableCell::imageRectForBounds(const QRectF &bounds) const
{
    QRectF r;
    rectsForBounds(bounds, &r, nullptr, nullptr);
    return r;
}

QRectF ZKFileTableCell::titleRectForBounds(const QRectF &bounds) const
{
    QRectF r;
    rectsForBounds(bounds, nullptr, &r, nullptr);
    return r;
}

QRectF ZKFileTableCell::actionButtonRectForBounds(const QRectF &bounds) const
{
    QRectF r;
    rectsForBounds(bounds, nullptr, nullptr, &r);
    return r;
}

QRectF ZKFileTableCell::minimumTitleRectForBounds(const QRectF &bounds) const
{
    const QRectF t = titleRectForBounds(bounds);
    return m_textImage ? m_textImage->textRectForRect(t, false) : t;
}

unsigned ZKFileTableCell::requiredTextWidth() const
{
    if (!m_textImage)
        return 0;
    // Measured in a practically unlimited rectangle, so the current column width does not affect
    // the result.
    return unsigned(std::floor(m_textImage->textRectForRect(QRectF(0, 0, kUnlimited, kUnlimited), true).width()))
        + kTextWidthPadding;
}

unsigned ZKFileTableCell::requiredImageWidth() const
{
    return m_iconImager ? m_iconSize + unsigned(kIconInset) : 0;
}

unsigned ZKFileTableCell::requiredActionButtonWidth(unsigned height) const
{
    return m_actionButtonStyle == NoActionButton ? 0 : qMin(height, kMaxActionButtonWidth);
}

QSizeF ZKFileTableCell::cellSizeForBounds(const QRectF &bounds) const
{
    // The sum mirrors the slots that rectsForBounds() cuts off, so a new element there needs its
    // width added here too. Room for labels is not part of it.
    const unsigned w = requiredTextWidth() + requiredActionButtonWidth(unsigned(std::floor(bounds.height())))
        + requiredImageWidth() + unsigned(kTextInset);
    return QSizeF(w, bounds.height());
}

ZKLabelGeometry ZKFileTableCell::labelGeometryForFrame(const QRectF &frame, int displayMode) const
{
    if (m_drawForDragImage || labels().isEmpty())
        return {};
    std::optional<double> dotsRight;
    // The labels' right limit lies 3 points left of the button: a button at x 180 gives 177.
    // Without a button the limit stays unset.
    if (m_actionButtonStyle != NoActionButton)
        dotsRight = actionButtonRectForBounds(frame).x() - 3;
    return ZKLabelGeometry::layout(labels(), frame, isHighlighted(), firstColumn(), lastColumn(), displayMode, dotsRight);
}

ZKLabelGeometry ZKFileTableCell::drawnLabelGeometryForFrame(const QRectF &frame) const
{
    // Without labels the display mode is not even read.
    if (m_drawForDragImage || labels().isEmpty())
        return {};
    return labelGeometryForFrame(frame, ZKLabelGeometry::displayMode());
}

QRectF ZKFileTableCell::textRectLessRoom(const QRectF &frame, double room) const
{
    QRectF T = titleRectForBounds(frame);
    // Labels wider than the text leave a width of 0, not a negative one: 40 less 55 gives 0.
    T.setWidth(qMax(0.0, T.width() - room));
    return T;
}

QRectF ZKFileTableCell::drawnTextRectForFrame(const QRectF &F) const
{
    return textRectLessRoom(F, drawnLabelGeometryForFrame(F).room);
}

bool ZKFileTableCell::isTextTruncatedInFrame(const QRectF &frame) const
{
    if (m_disableTextDrawing || !m_textImage)
        return false;
    // Tests the same rectangle that drawWithFrame() gives the text, so text shortened by labels
    // counts as truncated too.
    return m_textImage->isTruncatedInRect(drawnTextRectForFrame(frame));
}

// For a frame at y 100 and 20 high, the first heading's line is at 117.5 and any other's at 105.5.
double ZKFileTableCell::groupSeparatorY(const QRectF &F) const
{
    // The list is a flipped view: the first heading's line sits at its bottom, the others' at
    // their top, above the group they head.
    return m_firstGroupCell ? F.y() + F.height() - kFirstGroupLineFromBottom : F.y() + kGroupLineFromTop;
}

// ---- Drawing ------------------------------------------------------------------------------------

void ZKFileTableCell::drawWithFrame(QPainter *painter, const QRectF &F, QWidget *view)
{
    // The labels are laid out once: they are drawn, and their room is taken from the text.
    const ZKLabelGeometry labelGeometry = drawnLabelGeometryForFrame(F);
    labelGeometry.draw(painter, view);
    if (m_groupCell) {
        const double y = groupSeparatorY(F);
        // Saved and restored so that the line's pen and the disabled antialiasing do not carry
        // over to the icon and text drawn next.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        painter->setPen(QPen(kGroupLineColor, 1.0));
        painter->drawLine(QPointF(F.x() - kGroupLineReachLeft, y), QPointF(F.x() + F.width(), y));
        painter->restore();
    }
    drawIconInCellFrame(painter, F, view);
    if (m_actionButtonStyle == HotspotButton)
        drawHotspotInCellFrame(painter, F, view);
    else if (m_actionButtonStyle == MagnifyGlassButton)
        drawMagnifyGlassInCellFrame(painter, F, view);
    drawTextInRect(painter, textRectLessRoom(F, labelGeometry.room), view);
}

void ZKFileTableCell::drawIconInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view)
{
    if (!m_iconImager)
        return;
    ZKIconCell *cell = sharedIconCell();
    cell->setIconImager(m_iconImager);
    // A drop target shows its icon selected even when the row is not highlighted; a highlighted
    // row does so only with m_drawIconSelected.
    cell->setState(m_dropTargetDrawState != NotDropTarget || (m_drawIconSelected && isHighlighted()));
    cell->drawWithFrame(painter, imageRectForBounds(frame), view);
    // Cleared so that the shared cell does not hold on to this cell's imager after the draw.
    cell->setIconImager(nullptr);
}

void ZKFileTableCell::drawHotspotInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view)
{
    ZKHotspotCell::sharedInstance()->drawWithFrame(painter, actionButtonRectForBounds(frame), view);
}

void ZKFileTableCell::drawMagnifyGlassInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view)
{
    ZKMagnifyGlassCell::sharedInstance()->drawWithFrame(painter, actionButtonRectForBounds(frame), view);
}

void ZKFileTableCell::drawTextInRect(QPainter *painter, const QRectF &rect, QWidget *view)
{
    if (m_disableTextDrawing || !m_textImage)
        return;
    // Both remain invalid colours for a row that is neither highlighted nor a drop target; the
    // background also does so unless m_drawBackgroundHighlightColor is set.
    QColor text, back;
    if (isHighlighted() || m_dropTargetDrawState != NotDropTarget) {
        // A drop target shows as selected whether or not the view has the focus.
        const bool requireFocus = m_dropTargetDrawState == NotDropTarget;
        text = ZKStandardColors::textColorForControl(view, requireFocus, false);
        if (m_drawBackgroundHighlightColor)
            back = ZKStandardColors::highlightColorForControl(view, requireFocus);
    }
    m_textImage->drawInRect(painter, rect, text, back, m_drawForDragImage, false);
}

ZKBaseCell *ZKFileTableCell::trackActionButton(const QRectF &cellFrame, QWidget *view, std::function<void()> action)
{
    ZKBaseCell *button = nullptr;
    if (m_actionButtonStyle == HotspotButton)
        button = ZKHotspotCell::sharedInstance();
    else if (m_actionButtonStyle == MagnifyGlassButton)
        button = ZKMagnifyGlassCell::sharedInstance();
    // With no button style the action is dropped without being called and the result is null.
    // Otherwise the shared button takes over the action and tracks in the same rectangle it is
    // drawn in.
    if (button)
        button->beginTracking(actionButtonRectForBounds(cellFrame), view, std::move(action));
    return button;
}
