/*
 * Draws the banner by hand: background, lower line, then the label. Measuring and painting share
 * labelFont() and labelRect(), so the reported rectangle matches the drawn text.
 */
#include "ZKSharedFolderBar.h"

#include "ZKColorStore.h"

#include <QFontMetrics>
#include <QPaintEvent>
#include <QPainter>

ZKSharedFolderBar::ZKSharedFolderBar(QWidget *parent) : QWidget(parent), m_label(tr("Shared Folder"))
{
    setObjectName(QStringLiteral("sharedFolderBar"));
}

void ZKSharedFolderBar::setLabel(const QString &label)
{
    m_label = label;
    update();
}

QFont ZKSharedFolderBar::labelFont() const
{
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(kLabelPointSize);
    return font;
}

QRect ZKSharedFolderBar::labelRect() const
{
    const QFontMetrics metrics(labelFont());
    const int h = metrics.height();
    // The line's height is centred in whole pixels: a 24-pixel banner with a 16-pixel line puts
    // the text at y 4.
    return QRect(kLabelInset, (height() - h) / 2, metrics.horizontalAdvance(m_label), h);
}

void ZKSharedFolderBar::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    // The line takes the dimmed frame colour while the window is not the active one.
    const bool dimmed = !isActiveWindow();
    p.fillRect(QRect(0, height() - 1, width(), 1), ZKColorStore::sharedInstance().frameColor(dimmed));
    p.setFont(labelFont());
    p.setPen(palette().color(QPalette::PlaceholderText));
    p.drawText(labelRect(), Qt::AlignLeft | Qt::AlignVCenter, m_label);
}
