/*
 * Lays a string out into lines for a given width and paints them, with an optional plate and label
 * dots. A layout is looked for in the image's own two memos, then in the shared layout cache, and
 * is computed only when both miss; shaped lines have a shared cache of their own. drawInRect first
 * gets the plate from textRectForRect, then lays the text out in the room inside it. The const
 * methods write to mutable members and static caches without a lock.
 */
#include "ZKStringImager.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStaticText>
#include <cmath>

namespace {
// Space between the text and the label dots, and between two dots.
constexpr qreal kDotGap = 3;

// Shaping a text is what a list's repaint costs most, and a list draws the same texts at the same
// widths page after page (and every text image is made anew for each display). So the lines a
// text breaks into at a width, and each drawn line's shaped form, are kept in two bounded caches
// shared by every text image. Main thread only, like the images.
constexpr qsizetype kMaxCachedLayouts = 8192;
constexpr qsizetype kMaxCachedLines = 8192;

// The hash and the comparison use the same four fields, which are all that computeLayout's result
// depends on. An option that changes line breaking has to be added to both.
struct LayoutKey {
    QString text;
    QFont font;
    int numLines;
    qint64 width;   // in quarter points
    friend bool operator==(const LayoutKey &a, const LayoutKey &b)
    {
        return a.width == b.width && a.numLines == b.numLines && a.text == b.text && a.font == b.font;
    }
    friend size_t qHash(const LayoutKey &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.numLines, k.width); }
};
struct Layout {
    QStringList lines;
    bool elided = false;
    qreal widest = 0;
};
QHash<LayoutKey, Layout> &layouts()
{
    static QHash<LayoutKey, Layout> cache;
    return cache;
}

struct LineKey {
    QString text;
    QFont font;
    friend bool operator==(const LineKey &a, const LineKey &b) { return a.text == b.text && a.font == b.font; }
    friend size_t qHash(const LineKey &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font); }
};
// The reference points into the cache, which a later call may clear or rehash, so the caller must
// copy the result before asking for another line.
const QStaticText &shapedLine(const QString &line, const QFont &font)
{
    static QHash<LineKey, QStaticText> cache;
    LineKey key{line, font};
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    if (cache.size() >= kMaxCachedLines)
        cache.clear();
    QStaticText st(line);
    st.setTextFormat(Qt::PlainText);
    st.setPerformanceHint(QStaticText::AggressiveCaching);
    st.prepare(QTransform(), font);
    return *cache.insert(std::move(key), std::move(st));
}
} // namespace

ZKStringImager::ZKStringImager(QString text, Options options)
    : m_text(std::move(text)), m_options(std::move(options))
{
    // With a count below one, computeLayout's loop would produce no lines at all.
    if (m_options.numLines < 1)
        m_options.numLines = 1;
    if (m_text.trimmed().isEmpty() && m_options.displayDashesIfBlank)
        m_text = QStringLiteral("-");
}

qreal ZKStringImager::endcapWidth() const
{
    return m_options.ovalBackground ? lineHeight() / 2 : 0;
}

qreal ZKStringImager::dotsWidth() const
{
    // One gap parts the dots from the text and each dot has a gap after it: two tags take 3 + 2 *
    // (8 + 3) = 25 points.
    return m_options.tagColors.isEmpty() ? 0 : kDotGap + m_options.tagColors.size() * (kTagDotDiameter + kDotGap);
}

QStringList ZKStringImager::layout(qreal width, bool *elided) const
{
    return cachedLayout(width, elided, nullptr);
}

qreal ZKStringImager::lineHeight() const
{
    // No method changes the font after construction, so one measurement serves; a negative value
    // means it has not been taken yet.
    if (m_lineHeight < 0)
        m_lineHeight = QFontMetricsF(m_options.font).height();
    return m_lineHeight;
}

QStringList ZKStringImager::cachedLayout(qreal width, bool *elided, qreal *widest) const
{
    // Widths count in whole quarter points, rounded down: 100.3 and 100.45 both give 401 and share
    // the lines computed for whichever came first.
    const qint64 quarters = qint64(std::floor(width * 4));
    const Memo *memo = nullptr;
    for (const Memo &m : m_memos)
        if (m.width == quarters)
            memo = &m;
    if (!memo) {
        LayoutKey key{m_text, m_options.font, m_options.numLines, quarters};
        auto &cache = layouts();
        auto it = cache.constFind(key);
        if (it == cache.constEnd()) {
            if (cache.size() >= kMaxCachedLayouts)
                cache.clear();
            Layout l;
            l.lines = computeLayout(width, &l.elided, &l.widest);
            it = cache.insert(std::move(key), std::move(l));
        }
        // The two slots are overwritten in turn. A draw can use two widths, the room in the
        // rectangle and the room in the plate, so a repeated draw finds both here. The memo keeps
        // its own copies, so clearing the shared cache does not disturb it.
        Memo &m = m_memos[m_nextMemo];
        m_nextMemo = (m_nextMemo + 1) % 2;
        m = Memo{quarters, it->lines, it->elided, it->widest};
        memo = &m;
    }
    if (elided)
        *elided = memo->elided;
    if (widest)
        *widest = memo->widest;
    return memo->lines;
}

// Fills line after line until the text runs out or the last allowed line is reached; only that
// last line is elided. Empty text gives no lines. A line break is replaced by the visible
// character U+2424, which is measured and wrapped like any other.
QStringList ZKStringImager::computeLayout(qreal width, bool *elided, qreal *widest) const
{
    const QFontMetricsF fm(m_options.font);
    QStringList lines;
    bool cut = false;
    qreal wide = 0;
    QString rest = m_text;
    // A name may hold line breaks; each starts a new line.
    rest.replace(QLatin1Char('\n'), QChar(0x2424));
    for (int line = 0; line < m_options.numLines && !rest.isEmpty(); ++line) {
        const qreal advance = fm.horizontalAdvance(rest);
        if (advance <= width) {   // the rest fits: no need to measure it again
            lines.append(rest);
            wide = qMax(wide, advance);
            break;
        }
        if (line == m_options.numLines - 1) {
            const QString e = fm.elidedText(rest, Qt::ElideMiddle, width);
            cut = true;
            lines.append(e);
            wide = qMax(wide, fm.horizontalAdvance(e));
            break;
        }
        // Break at the last space that fits, else at the last character that fits.
        qsizetype n = rest.size();
        // Stopping at one character means each pass consumes something, so the text still runs
        // down when the width is zero.
        while (n > 1 && fm.horizontalAdvance(rest.left(n)) > width)
            --n;
        // With "blue sky" and room for "blue s", n goes from 6 to 5: the line is "blue" once
        // trimmed, and "sky" is left. A space at index 0 is not used, as it would give an empty
        // line.
        const qsizetype space = rest.left(n).lastIndexOf(QLatin1Char(' '));
        if (space > 0)
            n = space + 1;
        lines.append(rest.left(n).trimmed());
        wide = qMax(wide, fm.horizontalAdvance(lines.last()));
        rest = rest.mid(n);
    }
    if (elided)
        *elided = cut;
    if (widest)
        *widest = wide;
    return lines;
}

// Caps and dots come off the width before layout and are added back to the widest line. For a
// rectangle 100 wide, a line height of 16, an oval and two tags, the text gets 100 - 16 - 25 = 59;
// a widest line of 40 then gives 40 + 25 + 16 = 81 with endcaps.
QRectF ZKStringImager::textRectForRect(const QRectF &rect, bool includeEndcaps) const
{
    const qreal caps = endcapWidth();
    const qreal dots = dotsWidth();
    qreal w = 0;
    const QStringList lines = cachedLayout(qMax<qreal>(0, rect.width() - 2 * caps - dots), nullptr, &w);
    w += dots;
    // Empty text has no lines but still takes the height of one.
    const qreal h = lineHeight() * qMax<qsizetype>(1, lines.size());
    if (includeEndcaps)
        w += 2 * caps;
    // In a narrow rectangle the caps and dots alone can be wider than the room, since the text's
    // share stops at zero.
    w = qMin(w, rect.width());
    qreal x = rect.left();
    if (m_options.alignment == ZKTextAlignmentRight)
        x = rect.right() - w;
    else if (m_options.alignment == ZKTextAlignmentCentre)
        x = rect.left() + (rect.width() - w) / 2;
    else if (!includeEndcaps)
        x += caps;
    // Text taller than the rectangle spills over both edges equally: two lines of 16 in a height
    // of 20 start 6 above the top.
    const qreal y = m_options.verticallyCenter ? rect.top() + (rect.height() - h) / 2 : rect.top();
    return QRectF(x, y, w, h);
}

bool ZKStringImager::isTruncatedInRect(const QRectF &rect) const
{
    // The room drawInRect lays the text out in.
    const QRectF plate = textRectForRect(rect, true);
    bool elided = false;
    layout(qMax<qreal>(0, plate.width() - 2 * endcapWidth() - dotsWidth()), &elided);
    return elided;
}

void ZKStringImager::drawInRect(QPainter *p, const QRectF &rect, const QColor &textColor, const QColor &backColor,
                                bool dragging, bool shadowBackground) const
{
    const qreal lineHeight = this->lineHeight();
    QColor color = textColor.isValid() ? textColor : m_options.textColor;
    if (!color.isValid())
        color = QGuiApplication::palette().color(QPalette::Text);
    if (dragging)
        color.setAlphaF(color.alphaF() * 0.6);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // This has to be the font the lines were prepared with, or QStaticText lays them out again
    // when drawn.
    p->setFont(m_options.font);
    const QRectF plate = textRectForRect(rect, true);
    if ((m_options.ovalBackground && backColor.isValid()) || shadowBackground) {
        QPainterPath path;
        path.addRoundedRect(plate, plate.height() / 2, plate.height() / 2);
        p->fillPath(path, backColor.isValid() ? backColor : QColor(0, 0, 0, 60));
    }
    const qreal caps = endcapWidth();
    const qreal dots = dotsWidth();
    const qreal room = qMax<qreal>(0, plate.width() - 2 * caps - dots);
    const qint64 quarters = qint64(std::floor(room * 4));
    // Text and font stay fixed, so the shaped lines hold until the room moves to another quarter
    // point.
    if (quarters != m_shapedWidth) {
        m_shaped.clear();
        for (const QString &l : layout(room))
            m_shaped.append(shapedLine(l, m_options.font));
        m_shapedWidth = quarters;
    }
    qreal y = plate.top();
    for (const QStaticText &shaped : std::as_const(m_shaped)) {
        const QRectF lineRect(plate.left() + caps, y, plate.width() - 2 * caps - dots, lineHeight);
        const qreal w = shaped.size().width();
        // Each line is aligned on its own within the plate, so a short line of a centred block is
        // centred too.
        const qreal x = m_options.alignment == ZKTextAlignmentRight    ? lineRect.right() - w
                        : m_options.alignment == ZKTextAlignmentCentre ? lineRect.left() + (lineRect.width() - w) / 2
                                                                       : lineRect.left();
        if (m_options.shadowText) {
            p->setPen(QColor(0, 0, 0, 110));
            p->drawStaticText(QPointF(x, lineRect.top() + 1), shaped);
        }
        p->setPen(color);
        p->drawStaticText(QPointF(x, lineRect.top()), shaped);
        y += lineHeight;
    }
    // Goes back over the dots' whole width, then past the leading gap: with two tags the first dot
    // starts 22 points before the cap. The dots stand level with the first line, even when the
    // text has several.
    qreal x = plate.right() - caps - dots + kDotGap;
    const qreal dotY = plate.top() + (lineHeight - kTagDotDiameter) / 2;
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
    // The buffer is in pixels while drawing stays in points: a width of 100 at a ratio of 2 makes
    // 200 pixels, and drawInRect still works with 100.
    QImage img(QSize(int(width * dpr), int(h * dpr)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    drawInRect(&p, QRectF(0, 0, width, h));
    return img;
}
