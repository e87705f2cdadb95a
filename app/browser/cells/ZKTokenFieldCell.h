#pragma once
// The data cell of the tags column: the item's tags as tokens over the row's label plate (see
// ZKCell). A tag string is a name optionally followed by a line feed and a label number; a token
// shows only the name, with a dot in the label's colour when it has one. Tokens that do not fit
// are cut: the last one that fits in part is truncated in the middle. Main thread only.

#include "ZKCell.h"

#include <QColor>
#include <QFont>
#include <QStringList>

class ZKTokenFieldCell : public ZKCell {
public:
    static constexpr double kMargin = 3.0;
    static constexpr double kTokenGap = 3.0;
    static constexpr double kTokenPadding = 6.0;
    static constexpr double kMinTokenText = 12.0;   // a token narrower than this is not drawn

    const QStringList &tokens() const { return m_tokens; }
    void setTokens(QStringList tokens) { m_tokens = std::move(tokens); }
    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &c) { m_textColor = c; }
    QFont font() const { return m_font; }
    void setFont(const QFont &f) { m_font = f; }

    // The shown part of a tag string (up to its first line feed) and its label number (0: none).
    static QString displayString(const QString &tag);
    static int labelOfTag(const QString &tag);

    struct Token {
        QRectF rect;
        QString text;   // as drawn (middle-truncated when cut)
        int label = 0;
    };
    // The tokens as they are laid out in `bounds`.
    QList<Token> tokensForBounds(const QRectF &bounds) const;

    void drawWithFrame(QPainter *painter, const QRectF &frame, QWidget *view) override;

private:
    QStringList m_tokens;
    QColor m_textColor;
    QFont m_font;
};
