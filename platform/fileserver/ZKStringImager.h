#pragma once
// A text image: one attribute's text laid out to fit a rectangle, truncated in the middle when it
// does not fit, optionally on an oval plate with label-colour dots, and drawn with QPainter.
// Main thread (it uses fonts).

#include "ZKTextAlignment.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QStaticText>
#include <QString>

class QPainter;

class ZKStringImager {
public:
    struct Options {
        QFont font;
        QColor textColor;            // the image's own colour; invalid: the palette's text colour
        QList<QColor> tagColors;     // drawn as dots after the text
        bool ovalBackground = false;
        bool shadowText = false;
        bool verticallyCenter = true;
        int numLines = 1;
        ZKTextAlignment alignment = ZKTextAlignmentLeft;
        bool displayDashesIfBlank = false;
    };

    ZKStringImager(QString text, Options options);

    const QString &text() const { return m_text; }      // "-" when blank and dashes are asked for
    const Options &options() const { return m_options; }

    // The lines as they fit `width` (the last one truncated in the middle).
    QStringList layout(qreal width, bool *elided = nullptr) const;
    // The part of `rect` the text covers; with endcaps, the oval plate's round ends included.
    QRectF textRectForRect(const QRectF &rect, bool includeEndcaps = false) const;
    // Whether the text drawn into `rect` is cut short (with an ellipsis).
    bool isTruncatedInRect(const QRectF &rect) const;
    // Draws into `rect`. Invalid colours mean the image's own. `backColor` fills the oval plate;
    // `dragging` draws lighter; `shadowBackground` adds a soft plate behind the text.
    void drawInRect(QPainter *p, const QRectF &rect, const QColor &textColor = {}, const QColor &backColor = {},
                    bool dragging = false, bool shadowBackground = false) const;
    // The whole image at a given width (for tests and drag images).
    QImage image(int width, qreal devicePixelRatio = 1.0) const;

    qreal endcapWidth() const;
    static constexpr qreal kTagDotDiameter = 8;

private:
    // layout(), also answering the width of the widest line, through the shared cache.
    QStringList cachedLayout(qreal width, bool *elided, qreal *widest) const;
    QStringList computeLayout(qreal width, bool *elided, qreal *widest) const;
    qreal dotsWidth() const;   // the label-colour dots after the text, with their gaps
    qreal lineHeight() const;  // the font's line height, measured once

    QString m_text;
    Options m_options;
    // An image drawn again at the same widths (a view's page after page) keeps its last two
    // layouts and its drawn lines' shaped forms, and looks nothing up in the shared caches.
    struct Memo {
        qint64 width = -1;   // in quarter points; -1: empty
        QStringList lines;
        bool elided = false;
        qreal widest = 0;
    };
    mutable Memo m_memos[2];
    mutable int m_nextMemo = 0;
    mutable qint64 m_shapedWidth = -1;
    mutable QList<QStaticText> m_shaped;
    mutable qreal m_lineHeight = -1;
};
