#pragma once
// Small button cells drawn inside the name cell: the base with its own press tracking, and the
// icon cell that draws an item's icon through its imager. The follow-link and magnifier buttons
// are in ZKHotspotCell.h and ZKMagnifyGlassCell.h.
//
// Press tracking. One shared button cell draws in many rows, so it looks pressed only in the frame
// and view of the press being tracked. Qt delivers the press, the moves and the release as separate
// events, so tracking is three calls the view makes in turn:
//   cell->beginTracking(buttonFrame, view, action);   // on the press: highlighted
//   cell->continueTracking(point);                     // each move: highlighted while inside
//   cell->endTracking(point);                          // the release: the action runs when inside
// and ZKBaseCell::trackedCell() tells the view which cell, if any, is tracking a press.
// Main thread only.

#include "ZKCell.h"
#include "ZKIconImager.h"

#include <QPixmap>
#include <QPointer>
#include <functional>

class ZKBaseCell : public ZKCell {
public:
    ZKBaseCell();
    ~ZKBaseCell() override;

    // Draws with the highlight only when `frame` and `view` are those of the press being tracked.
    void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) override;
    // The drawing proper: `highlight` is whether it shows pressed.
    virtual void doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view, bool highlight);

    // The state of a two-state button (on draws as selected).
    bool state() const { return m_state; }
    void setState(bool on) { m_state = on; }
    // The image, and the one shown while pressed (null: the image).
    const QPixmap &image() const { return m_image; }
    void setImage(QPixmap image) { m_image = std::move(image); }
    const QPixmap &alternateImage() const { return m_alternateImage; }
    void setAlternateImage(QPixmap image) { m_alternateImage = std::move(image); }

    // ---- Press tracking (see above) ----
    void beginTracking(const QRectF &frame, QWidget *view, std::function<void()> action);
    void continueTracking(const QPointF &point);
    // Ends the press: answers whether it was released inside, and then runs the action.
    bool endTracking(const QPointF &point);
    // Drops a press without running its action (the view went away, the grab was lost).
    void cancelTracking();
    bool isTracking() const { return m_tracking; }
    QRectF trackedCellFrame() const { return m_trackedFrame; }
    static ZKBaseCell *trackedCell();

private:
    void finishTracking();

    bool m_state = false;
    QPixmap m_image, m_alternateImage;
    bool m_tracking = false;
    bool m_savedHighlight = false;
    bool m_savedState = false;
    QRectF m_trackedFrame;
    QPointer<QWidget> m_trackedView;
    std::function<void()> m_action;
};

// Draws the icon of a name cell: the imager's selected rendition when the cell is drawn
// highlighted or its state is on.
class ZKIconCell : public ZKBaseCell {
public:
    const ZKIconImagerPtr &iconImager() const { return m_iconImager; }
    void setIconImager(ZKIconImagerPtr imager) { m_iconImager = std::move(imager); }
    void doDrawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view, bool highlight) override;

private:
    ZKIconImagerPtr m_iconImager;
};
