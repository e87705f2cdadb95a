/*
 * Splits tag strings into a name and a label number, lays the names out as tokens along a row and
 * paints them. tokensForBounds decides all positions: drawWithFrame paints the rectangles and
 * texts it returns, and the token editor asks it for the same layout to find the token under the
 * mouse. No layout is kept between calls, so the font, tokens and bounds of the moment decide the
 * result.
 */
#include "ZKTokenFieldCell.h"

#include "ZKLabelColorMgr.h"
#include "ZKStandardColors.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace {
constexpr double kLabelDot = 6.0;
} // namespace

QString ZKTokenFieldCellDelegate::displayStringForRepresentedObject(ZKTokenFieldCell *, const QString &tag)
{
    return ZKTokenFieldCell::displayString(tag);
}

QString ZKTokenFieldCell::displayString(const QString &tag)
{
    const qsizetype nl = tag.indexOf(QLatin1Char('\n'));
    return nl < 0 ? tag : tag.left(nl);
}

int ZKTokenFieldCell::labelOfTag(const QString &tag)
{
    const qsizetype nl = tag.indexOf(QLatin1Char('\n'));
    if (nl < 0)
        return 0;
    bool ok = false;
    const int label = tag.mid(nl + 1).trimmed().toInt(&ok);
    // A number outside 1 to 7, or text that is no number, counts as no label: "Red\n6" gives 6,
    // "odd\n9" gives 0.
    return ok && label >= 1 && label <= 7 ? label : 0;
}

QList<ZKTokenFieldCell::Token> ZKTokenFieldCell::tokensForBounds(const QRectF &b) const
{
    QList<Token> out;
    const QFontMetricsF fm(m_font);
    const double h = qMin(b.height() - 2, std::ceil(fm.height()) + 2);
    const double y = b.y() + (b.height() - h) / 2;
    double x = b.x() + kMargin;
    const double right = b.x() + b.width() - kMargin;
    for (const QString &tag : m_tokens) {
        Token t;
        t.label = labelOfTag(tag);
        // Padding at both ends makes 12; a label adds its dot and a gap of 3, which makes 21.
        const double extra = 2 * kTokenPadding + (t.label ? kLabelDot + 3 : 0);
        const QString name = displayString(tag);
        double textWidth = fm.horizontalAdvance(name);
        t.text = name;
        if (x + textWidth + extra > right) {
            textWidth = right - x - extra;
            // Stops here instead of trying a shorter tag further on, so the result is a leading
            // run of m_tokens and token i is tag i. The editor's dragging relies on that.
            if (textWidth < kMinTokenText)
                break;
            t.text = fm.elidedText(name, Qt::ElideMiddle, textWidth);
        }
        // Rounding up may carry a cut token past the right margin by less than one point.
        t.rect = QRectF(x, y, std::ceil(textWidth + extra), h);
        out.append(t);
        x = t.rect.x() + t.rect.width() + kTokenGap;
        if (t.text != name)
            break;
    }
    return out;
}

void ZKTokenFieldCell::drawWithFrame(QPainter *p, const QRectF &F, QWidget *view)
{
    if (!labels().isEmpty())
        ZKLabelGeometry::layout(labels(), F, isHighlighted(), firstColumn(), lastColumn(), ZKLabelGeometry::displayMode())
            .draw(p, view);
    const QList<Token> tokens = tokensForBounds(F);
    if (tokens.isEmpty())
        return;
    const QColor text = isHighlighted() ? ZKStandardColors::textColorForControl(view, true)
        : m_textColor.isValid()         ? m_textColor
                                        : ZKStandardColors::textColorForControl(view, false);
    QColor fill = text;
    fill.setAlphaF(0.12f);
    QColor border = text;
    border.setAlphaF(0.35f);
    const ZKLabelColorMgr *colors = ZKLabelColorMgr::sharedInstance();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setFont(m_font);
    for (const Token &t : tokens) {
        const QRectF r = t.rect.adjusted(0.5, 0.5, -0.5, -0.5);
        p->setPen(QPen(border, 1));
        p->setBrush(fill);
        p->drawRoundedRect(r, r.height() / 2, r.height() / 2);
        double x = r.x() + kTokenPadding;
        if (t.label) {
            p->setPen(Qt::NoPen);
            p->setBrush(colors->fillColor(t.label));
            p->drawEllipse(QRectF(x, r.center().y() - kLabelDot / 2, kLabelDot, kLabelDot));
            x += kLabelDot + 3;
        }
        p->setPen(text);
        // The added 1 gives back the half point that the inset took at each side, so the text has
        // at least the width it was measured for.
        p->drawText(QRectF(x, r.y(), r.right() - kTokenPadding - x + 1, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    t.text);
    }
    p->restore();
}
