#include "ZKStringImager.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <cmath>

namespace {
// Space between the text and the label dots, and between two dots.
constexpr qreal kDotGap = 3;
} // namespace

ZKStringImager::ZKStringImager(QString text, Options options)
    : m_text(std::move(text)), m_options(std::move(options))
{
    if (m_options.numLines < 1)
        m_options.numLines = 1;
    if (m_text.trimmed().isEmpty() && m_options.displayDashesIfBlank)
        m_text = QStringLiteral("-");
}

qreal ZKStringImager::endcapWidth() const
{
    return m_options.ovalBackground ? QFontMetricsF(m_options.font).height() / 2 : 0;
}

QStringList ZKStringImager::layout(qreal width, bool *elided) const
{
    const QFontMetricsF fm(m_options.font);
    QStringList lines;
    bool cut = false;
    QString rest = m_text;
    // A name may hold line breaks; each starts a new line.
    rest.replace(QLatin1Char('\n'), QChar(0x2424));
    for (int line = 0; line < m_options.numLines && !rest.isEmpty(); ++line) {
        if (line == m_options.numLines - 1 || fm.horizontalAdvance(rest) <= width) {
            const QString e = fm.elidedText(rest, Qt::ElideMiddle, width);
            cut = cut || e != rest;
            lines.append(e);
            break;
        }
        // Break at the last space that fits, else at the last character that fits.
        qsizetype n = rest.size();
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
            --n;
        const qsizetype space = rest.left(n).lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            n = space + 1;
        lines.append(rest.left(n).trimmed());
        rest = rest.mid(n);
    }
    if (elided)
        *elided = cut;
    return lines;
}

QRectF ZKStringImager::textRectForRect(const QRectF &rect, bool includeEndcaps) const
{
    const QFontMetricsF fm(m_options.font);
    const qreal caps = endcapWidth();
    const qreal dots = m_options.tagColors.isEmpty() ? 0
        : kDotGap + m_options.tagColors.size() * (kTagDotDiameter + kDotGap);
    const QStringList lines = layout(qMax<qreal>(0, rect.width() - 2 * caps - dots));
    qreal w = 0;
    for (const QString &l : lines)
        w = qMax(w, fm.horizontalAdvance(l));
    w += dots;
    const qreal h = fm.height() * qMax<qsizetype>(1, lines.size());
    if (includeEndcaps)
        w += 2 * caps;
    w = qMin(w, rect.width());
    qreal x = rect.left();
    if (m_options.alignment == 1)
        x = rect.right() - w;
    else if (m_options.alignment == 2)
        x = rect.left() + (rect.width() - w) / 2;
    else if (!includeEndcaps)
        x += caps;
    const qreal y = m_options.verticallyCenter ? rect.top() + (rect.height() - h) / 2 : rect.top();
    return QRectF(x, y, w, h);
}

void ZKStringImager::drawInRect(QPainter *p, const QRectF &rect, const QColor &textColor, const QColor &backColor,
                                bool dragging, bool shadowBackground) const
{
    const QFontMetricsF fm(m_options.font);
    QColor color = textColor.isValid() ? textColor : m_options.textColor;
    if (!color.isValid())
        color = QGuiApplication::palette().color(QPalette::Text);
    if (dragging)
        color.setAlphaF(color.alphaF() * 0.6);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setFont(m_options.font);
    const QRectF plate = textRectForRect(rect, true);
    if ((m_options.ovalBackground && backColor.isValid()) || shadowBackground) {
        QPainterPath path;
        path.addRoundedRect(plate, plate.height() / 2, plate.height() / 2);
        p->fillPath(path, backColor.isValid() ? backColor : QColor(0, 0, 0, 60));
    }
    const qreal caps = endcapWidth();
    const qreal dots = m_options.tagColors.isEmpty() ? 0
        : kDotGap + m_options.tagColors.size() * (kTagDotDiameter + kDotGap);
    const QStringList lines = layout(qMax<qreal>(0, plate.width() - 2 * caps - dots));
    qreal y = plate.top();
    for (const QString &l : lines) {
        const QRectF lineRect(plate.left() + caps, y, plate.width() - 2 * caps - dots, fm.height());
        if (m_options.shadowText) {
            p->setPen(QColor(0, 0, 0, 110));
            p->drawText(lineRect.translated(0, 1), Qt::AlignLeft | Qt::AlignVCenter, l);
        }
        p->setPen(color);
        const Qt::Alignment h = m_options.alignment == 1 ? Qt::AlignRight : m_options.alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft;
        p->drawText(lineRect, h | Qt::AlignVCenter, l);
        y += fm.height();
    }
    qreal x = plate.right() - caps - dots + kDotGap;
    const qreal dotY = plate.top() + (fm.height() - kTagDotDiameter) / 2;
    for (const QColor &c : m_options.tagColors) {
        p->setPen(c.darker(130));
        p->setBrush(c);
        p->drawEllipse(QRectF(x, dotY, kTagDotDiameter, kTagDotDiameter));
        x += kTagDotDiameter + kDotGap;
    }
    p->restore();
}

QImage ZKStringImager::image(int width, qreal dpr) const
{
    const QFontMetricsF fm(m_options.font);
    const int h = int(std::ceil(fm.height() * m_options.numLines));
    QImage img(QSize(int(width * dpr), int(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawInRect(&p, QRectF(0, 0, width, h));
    return img;
}
