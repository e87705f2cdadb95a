/*
 * Draws the marks of invisible characters on top of the normally painted text, reusing the line
 * layouts the base class made, and passes font changes on as a signal.
 */
#include "ZKTextView.h"

#include "ZKLayoutManager.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTextBlock>
#include <QTextLayout>

void ZKTextView::paintEvent(QPaintEvent *event)
{
    // The base class paints first, so the marks end up above the text.
    QPlainTextEdit::paintEvent(event);
    if (!m_layoutManager || !m_layoutManager->drawsMarks(true))
        return;
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const double padding = document()->documentMargin();
    // The lines shown, as the view lays them out.
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        // Block geometry is in content coordinates; contentOffset() shifts it to those of the
        // viewport.
        const QRectF box = blockBoundingGeometry(block).translated(contentOffset());
        if (box.top() > dirty.bottom())
            break;
        if (!block.isVisible() || box.bottom() < dirty.top())
            continue;
        const QTextLayout *layout = block.layout();
        const bool breakFollows = block.next().isValid();
        const QString text = block.text();
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // A wrapped paragraph gets its break mark on its last line, and the text's final
            // paragraph gets none.
            m_layoutManager->drawMarks(painter, text, *layout, line, box.topLeft(), breakFollows && i == layout->lineCount() - 1, padding);
        }
    }
}

void ZKTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        Q_EMIT fontChanged(font());
}
