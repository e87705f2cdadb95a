#pragma once
// The data cell of every text column of a file list. In the name column it shows the item's icon,
// its name and an optional action button; in every column it paints the item's label plate (see
// ZKCell); in the first column it adds the label dots. The list prepares the column's one cell for
// each row, then draws it; hit tests ask it for the icon, text and button rectangles.
//
// Layout of a frame B, left to right: 3 points, 3 points, the icon (iconSize square), the text,
// the action button (at most 20 points, square, centred vertically); a group heading's text
// reaches 20 points into the indentation. Main thread only.

#include "ZKCell.h"
#include "ZKIconImager.h"
#include "ZKStringImager.h"

#include <functional>
#include <memory>

class ZKIconCell;
class ZKBaseCell;

class ZKFileTableCell : public ZKCell {
public:
    static constexpr double kTextInset = 3.0;           // the text starts this far into the cell
    static constexpr double kIconInset = 3.0;           // and the icon this far into its slot
    static constexpr double kGroupIndent = 20.0;        // a heading reaches into the indentation
    static constexpr unsigned kMaxActionButtonWidth = 20;
    static constexpr double kIconCentringMargin = 2.0;  // an icon is centred when the text is this much taller

    enum ActionButtonStyle { NoActionButton = 0, HotspotButton = 1, MagnifyGlassButton = 2 };
    enum DropTargetDrawState { NotDropTarget = 0, DropTarget = 1, DropTargetFlashing = 2 };

    ZKFileTableCell();
    ZKFileTableCell(const ZKFileTableCell &) = default;
    ZKFileTableCell &operator=(const ZKFileTableCell &) = default;
    ~ZKFileTableCell() override;

    // ---- Properties (set by the list for each row) ----
    unsigned iconSize() const { return m_iconSize; }
    void setIconSize(unsigned size) { m_iconSize = size; }
    const ZKIconImagerPtr &iconImager() const { return m_iconImager; }
    void setIconImager(ZKIconImagerPtr imager) { m_iconImager = std::move(imager); }
    const std::shared_ptr<ZKStringImager> &textImage() const { return m_textImage; }
    void setTextImage(std::shared_ptr<ZKStringImager> image) { m_textImage = std::move(image); }
    bool drawIconSelected() const { return m_drawIconSelected; }
    void setDrawIconSelected(bool b) { m_drawIconSelected = b; }
    int actionButtonStyle() const { return m_actionButtonStyle; }
    void setActionButtonStyle(int style) { m_actionButtonStyle = style; }
    bool drawBackgroundHighlightColor() const { return m_drawBackgroundHighlightColor; }
    void setDrawBackgroundHighlightColor(bool b) { m_drawBackgroundHighlightColor = b; }
    bool drawForDragImage() const { return m_drawForDragImage; }
    void setDrawForDragImage(bool b) { m_drawForDragImage = b; }
    int dropTargetDrawState() const { return m_dropTargetDrawState; }
    void setDropTargetDrawState(int state) { m_dropTargetDrawState = state; }
    bool disableTextDrawing() const { return m_disableTextDrawing; }
    void setDisableTextDrawing(bool b) { m_disableTextDrawing = b; }
    bool isGroupCell() const { return m_groupCell; }
    void setGroupCell(bool b) { m_groupCell = b; }
    bool isFirstGroupCell() const { return m_firstGroupCell; }
    void setFirstGroupCell(bool b) { m_firstGroupCell = b; }
    // Always "-"; setting it has no effect.
    QString placeholderString() const { return QStringLiteral("-"); }
    void setPlaceholderString(const QString &) {}

    // ---- Geometry ----
    void rectsForBounds(const QRectF &bounds, QRectF *imageRect, QRectF *textRect, QRectF *actionButtonRect) const;
    QRectF imageRectForBounds(const QRectF &bounds) const;
    QRectF titleRectForBounds(const QRectF &bounds) const;
    QRectF actionButtonRectForBounds(const QRectF &bounds) const;
    // The text rectangle narrowed to the text itself (the whole text rectangle without text).
    QRectF minimumTitleRectForBounds(const QRectF &bounds) const;
    QSizeF cellSizeForBounds(const QRectF &bounds) const;
    unsigned requiredTextWidth() const;
    unsigned requiredImageWidth() const;
    unsigned requiredActionButtonWidth(unsigned height) const;
    // The label layout this cell draws in `frame` (its room R is taken from the text).
    ZKLabelGeometry labelGeometryForFrame(const QRectF &frame, int displayMode) const;
    // Where the text is drawn in `frame`: the title rectangle less the labels' room.
    QRectF drawnTextRectForFrame(const QRectF &frame) const;
    // Whether the text drawn in `frame` is shortened with an ellipsis.
    bool isTextTruncatedInFrame(const QRectF &frame) const;

    // ---- Drawing ----
    void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) override;
    void drawIconInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view);
    void drawHotspotInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view);
    void drawMagnifyGlassInCellFrame(QPainter *painter, const QRectF &frame, QWidget *view);
    void drawTextInRect(QPainter *painter, const QRectF &rect, QWidget *view);
    // The y of a group heading's separator line in `frame`.
    double groupSeparatorY(const QRectF &frame) const;

    // Starts tracking a press on the action button of the cell in `cellFrame` (see ZKBaseCell):
    // the button cell of the style follows the press and runs `action` when released inside.
    // Answers the button cell, or null for a cell without a button.
    ZKBaseCell *trackActionButton(const QRectF &cellFrame, QWidget *view, std::function<void()> action);

    // The icon cell every name cell draws its icon with.
    static ZKIconCell *sharedIconCell();

private:
    // The labels as drawn in `frame` with the current display mode (none in a drag image).
    ZKLabelGeometry drawnLabelGeometryForFrame(const QRectF &frame) const;
    // The title rectangle less `room` taken by the labels.
    QRectF textRectLessRoom(const QRectF &frame, double room) const;

    unsigned m_iconSize = 16;
    ZKIconImagerPtr m_iconImager;
    std::shared_ptr<ZKStringImager> m_textImage;
    bool m_drawIconSelected = false;
    int m_actionButtonStyle = NoActionButton;
    bool m_drawBackgroundHighlightColor = false;
    bool m_drawForDragImage = false;
    int m_dropTargetDrawState = NotDropTarget;
    bool m_disableTextDrawing = false;
    bool m_groupCell = false;
    bool m_firstGroupCell = false;
};
