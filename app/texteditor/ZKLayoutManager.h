#pragma once
// The marks of the characters that do not show: line ends (a return arrow; in a square where the
// file ends its lines with a carriage return), form feeds, spaces, ideographic spaces and tabs,
// drawn over the text in one translucent colour as small vector shapes. Both editor views call it
// in their paint pass for the lines they draw, so it costs nothing for lines off screen and
// changes nothing in the layout. Qt's own display of tabs and spaces is not used.
//
// Each mark stands at its character's left end on the baseline; its size follows the line's
// height (line ends: 0.3 of it, form feeds 0.5, at most 9 points; tabs: the height above the
// baseline, at most 14) or, for spaces, the character's advance. A character inside a composed
// sequence is marked once, at its first position.
// Main thread.

#include <QColor>
#include <QPointF>

class QPainter;
class QTextLayout;
class QTextLine;

class ZKLayoutManager {
public:
    // How the text's lines end in its file.
    enum class LineBreak { LineFeed, CarriageReturn, CarriageReturnLineFeed };

    bool showsInvisibleCharacters() const { return m_showInvisibles; }
    void setShowsInvisibleCharacters(bool show) { m_showInvisibles = show; }
    // Marks also in print (off: printed pages show the text only).
    bool printInvisibles() const { return m_printInvisibles; }
    void setPrintInvisibles(bool print) { m_printInvisibles = print; }
    // Control characters of the text are shown (as Qt draws them); spaces after one are marked
    // one position further on.
    bool showsControlCharacters() const { return m_showControl; }
    void setShowsControlCharacters(bool show) { m_showControl = show; }
    LineBreak lineBreak() const { return m_lineBreak; }
    void setLineBreak(LineBreak lineBreak) { m_lineBreak = lineBreak; }
    QColor inVisibleColor() const { return m_color; }
    void setInVisibleColor(const QColor &color) { m_color = color; }

    // Whether marks are drawn on this pass (on screen, or printing with printInvisibles).
    bool drawsMarks(bool toScreen) const { return m_showInvisibles && (toScreen || m_printInvisibles); }

    // Draws the marks of one laid-out line of `text` (the layout's own text, which a document's
    // layouts do not hold); `origin` is where the layout's (0, 0) is drawn,
    // `endsParagraph` whether a line break follows the line's text, `padding` the space the text
    // keeps from the right of its area.
    void drawMarks(QPainter &painter, const QString &text, const QTextLayout &layout, const QTextLine &line, QPointF origin,
                   bool endsParagraph, double padding) const;

    // The sizes of the marks of a line `height` high (exposed for the tests).
    static double lineBreakMarkSize(double height);
    static double formFeedMarkSize(double height);
    static double tabMarkHeight(double heightAboveBaseline);

private:
    bool m_showInvisibles = false;
    bool m_printInvisibles = false;
    bool m_showControl = false;
    LineBreak m_lineBreak = LineBreak::LineFeed;
    QColor m_color{128, 128, 128, 128};
};
