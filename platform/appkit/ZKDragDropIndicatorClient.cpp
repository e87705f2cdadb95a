/*
 * Frames the rectangle a delegate reports, using an overlay widget created on first need as a
 * child of the delegate's window. Switching on goes through update(), which places and shows the
 * overlay; switching off hides it for reuse.
 */
#include "ZKDragDropIndicatorClient.h"

#include "ZKException.h"
#include "ZKStandardColors.h"

#include <QPainter>
#include <QPen>

namespace {

class IndicatorOverlay : public QWidget {
public:
    explicit IndicatorOverlay(QWidget *parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
        setFocusPolicy(Qt::NoFocus);
        setAcceptDrops(false);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const int w = ZKDragDropIndicatorClient::kFrameWidth;
        QPen pen(ZKStandardColors::highlightColorForControl(parentWidget(), false), w);
        pen.setJoinStyle(Qt::MiterJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The pen is centred on its line, so the line moves in by half the width: at width 3 on a
        // 100 pixel wide widget it runs from 1.5 to 98.5 and nothing is clipped.
        p.drawRect(QRectF(rect()).adjusted(w / 2.0, w / 2.0, -w / 2.0, -w / 2.0));
    }
};

}  // namespace

ZKDragDropIndicatorClient::ZKDragDropIndicatorClient(ZKDragDropIndicatorClientDelegate *delegate) : m_delegate(delegate)
{
}

ZKDragDropIndicatorClient::~ZKDragDropIndicatorClient()
{
    ZKRequireDelegateCleared(m_delegate, "ZKDragDropIndicatorClient");
    // The window may already have destroyed this child; the QPointer is then null and the delete
    // does nothing.
    delete m_overlay.data();
}

void ZKDragDropIndicatorClient::clearDelegate()
{
    setDrawDragDropIndicator(false);
    m_delegate = nullptr;
}

void ZKDragDropIndicatorClient::setDrawDragDropIndicator(bool draw)
{
    m_draw = draw && m_delegate;
    if (!m_draw) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    update();
}

void ZKDragDropIndicatorClient::update()
{
    if (!m_draw || !m_delegate)
        return;
    QWidget *window = m_delegate->window();
    if (!window)
        return;
    // After the view moves to another window the old overlay cannot draw there. The delete also
    // nulls the QPointer, which leads into the creation below.
    if (m_overlay && m_overlay->parentWidget() != window) {
        delete m_overlay.data();
    }
    if (!m_overlay)
        m_overlay = new IndicatorOverlay(window);
    const QRect global = m_delegate->dragDropIndicatorRect();
    m_overlay->setGeometry(QRect(window->mapFromGlobal(global.topLeft()), global.size()));
    m_overlay->raise();
    m_overlay->show();
    m_overlay->update();
}
