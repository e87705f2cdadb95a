/*
 * Draws one line of text and turns a left click on it into a handler call or an action for the
 * responder chain.
 */
#include "ZKClickStringView.h"

#include "ZKResponder.h"

#include <QMouseEvent>
#include <QPainter>

ZKClickStringView::ZKClickStringView(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
}

void ZKClickStringView::setStringValue(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size hint is computed from the text, so layouts have to ask for it again.
    updateGeometry();
    update();
}

void ZKClickStringView::setTextColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

QSize ZKClickStringView::minSizeToFit() const
{
    const QFontMetrics fm(font());
    return {fm.horizontalAdvance(m_text) + 2, fm.height()};
}

void ZKClickStringView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::WindowText));
    // A view narrower than its text shows an ellipsis at the right end.
    p.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
}

void ZKClickStringView::mouseReleaseEvent(QMouseEvent *e)
{
    // Dragging out of the view before letting go cancels the click.
    if (e->button() != Qt::LeftButton || !rect().contains(e->position().toPoint()))
        return;
    if (m_handler)
        m_handler();
    else if (!m_action.isEmpty())
        ZKResponderChain::tryToPerform(m_action, this, this);
}
