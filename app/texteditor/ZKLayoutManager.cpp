#include "ZKLayoutManager.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

namespace {
constexpr double kMaxBreakMark = 9.0;
constexpr double kMaxTabMark = 14.0;

bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u <= 0x08 || u == 0x0B || (u >= 0x0E && u <= 0x1F);
}

// The marks of a line go into two paths, drawn once each: what is filled and what is stroked.
struct Marks {
    QPainterPath fill, stroke;
};

// The return arrow with its left end at (x, y): a head pointing left on the baseline and the
// bend rising from it, its head filled and all of it stroked.
void addReturnArrow(Marks &marks, double x, double y, double s)
{
    QPainterPath head;
    head.moveTo(x + 0.3 * s, y);
    head.lineTo(x + 0.4 * s, y - 0.4 * s);
    head.lineTo(x, y);
    head.closeSubpath();
    marks.fill.addPath(head);
    marks.stroke.addPath(head);
    marks.stroke.moveTo(x + 0.3 * s, y);
    // From under the centre round the right and over the top to the upper left.
    marks.stroke.arcTo(QRectF(x, y - s, s, s), -90.0, 240.0);
}
} // namespace

double ZKLayoutManager::lineBreakMarkSize(double height) { return std::min(0.3 * height, kMaxBreakMark); }
double ZKLayoutManager::formFeedMarkSize(double height) { return std::min(0.5 * height, kMaxBreakMark); }
double ZKLayoutManager::tabMarkHeight(double heightAboveBaseline) { return std::min(heightAboveBaseline, kMaxTabMark); }

void ZKLayoutManager::drawMarks(QPainter &painter, const QString &text, const QTextLayout &layout, const QTextLine &line, QPointF origin,
                                bool endsParagraph, double padding) const
{
    const int from = line.textStart();
    const int to = std::min<int>(from + line.textLength(), int(text.size()));
    const double usedHeight = line.height();
    const double usedTop = line.y();
    const double usedRight = line.x() + line.naturalTextWidth();
    const double baseline = origin.y() + line.y() + line.ascent();

    Marks marks;

    const auto breakMark = [&](double x, double y, QChar c) {
        if (c == QLatin1Char('\n')) {
            const double s = lineBreakMarkSize(usedHeight);
            addReturnArrow(marks, x + 0.2 * s, y, s);
        } else if (c == QLatin1Char('\r')) {
            const double s = lineBreakMarkSize(usedHeight);
            x += 0.3 * s;
            y -= 0.3 * s;
            addReturnArrow(marks, x, y, s);
            marks.stroke.addRect(QRectF(x - 0.3 * s, y + 0.3 * s - 1.6 * s, 1.6 * s, 1.6 * s));
        } else {
            const double s = formFeedMarkSize(usedHeight);
            x += 0.2 * s;
            marks.stroke.addRect(QRectF(x, y - s, s, s));
            marks.fill.moveTo(x + 0.2 * s, y - 0.8 * s);
            marks.fill.lineTo(x + 0.8 * s, y - 0.8 * s);
            marks.fill.lineTo(x + 0.5 * s, y - 0.2 * s);
            marks.fill.closeSubpath();
        }
    };

    for (int i = from; i < to; i = std::max(i + 1, layout.nextCursorPosition(i))) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u != '\t' && u != ' ' && u != 0x3000 && u != '\f' && u != '\r' && u != '\n')
            continue;
        int glyph = i;
        if ((u == ' ' || u == 0x3000 || u == '\t') && m_showControl && i > 0 && isControl(text.at(i - 1)))
            ++glyph;
        const double lx = line.cursorToX(glyph);
        const double x = origin.x() + lx;
        double y = baseline;
        if (u == '\f' || u == '\r' || u == '\n') {
            if (line.ascent() == usedHeight)
                y -= 0.3 * usedHeight;
            breakMark(x, y, c);
        } else if (u == '\t') {
            const double h = tabMarkHeight(y - (origin.y() + usedTop));
            marks.fill.moveTo(x, y);
            marks.fill.lineTo(x, y - 0.6 * h);
            marks.fill.lineTo(x + 0.2 * h, y - 0.3 * h);
            marks.fill.closeSubpath();
        } else {
            double w = 0.0;
            if (glyph + 1 < to)
                w = line.cursorToX(glyph + 1) - lx;
            if (w <= 0.0)
                w = usedRight - lx - padding;
            if (w <= 0.0)   // a trailing space the line does not count in its width
                w = QFontMetricsF(layout.font()).horizontalAdvance(c);
            if (u == ' ') {
                const double sx = x + 0.1 * w;
                marks.stroke.moveTo(sx, y);
                marks.stroke.lineTo(sx + 0.8 * w, y);
                marks.stroke.lineTo(sx + 0.4 * w, y - 0.8 * w);
                marks.stroke.closeSubpath();
            } else {
                marks.stroke.addRect(QRectF(x + 0.2 * w, y - 0.6 * w, 0.6 * w, 0.6 * w));
            }
        }
    }
    // The line break that ends the paragraph follows its last character.
    if (endsParagraph) {
        const double x = origin.x() + line.cursorToX(to);
        double y = baseline;
        if (line.ascent() == usedHeight)
            y -= 0.3 * usedHeight;
        if (m_lineBreak == LineBreak::LineFeed)
            breakMark(x, y, QLatin1Char('\n'));
        else if (m_lineBreak == LineBreak::CarriageReturn)
            breakMark(x, y, QLatin1Char('\r'));
        else {
            breakMark(x, y, QLatin1Char('\r'));
            breakMark(x + lineBreakMarkSize(usedHeight) * 1.8, y, QLatin1Char('\n'));
        }
    }
    if (marks.fill.isEmpty() && marks.stroke.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(m_color, 1.0);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Marks overlap nowhere but in a return arrow's head, filled and stroked in the one colour.
    marks.fill.setFillRule(Qt::WindingFill);
    painter.fillPath(marks.fill, m_color);
    painter.drawPath(marks.stroke);
    painter.restore();
}
