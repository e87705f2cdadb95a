#pragma once
// The data cell of the tags column: the item's tags as tokens over the row's label plate (see
// ZKCell). A tag string is a name optionally followed by a line feed and a label number; a token
// shows only the name, with a dot in the label's colour when it has one. Tokens that do not fit
// are cut: the last one that fits in part is truncated in the middle. Main thread only.

#include "ZKCell.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class ZKTokenFieldCell;

// Answers a tags cell while its tokens are edited: what a typed text stands for, the completions
// of a typed beginning, and which tokens are added where (the owner of the tags column).
class ZKTokenFieldCellDelegate {
public:
    virtual ~ZKTokenFieldCellDelegate() = default;
    // The tag string a typed text becomes.
    virtual QString representedObjectForEditingString(ZKTokenFieldCell *cell, const QString &text) = 0;
    // What a token shows of its tag string.
    virtual QString displayStringForRepresentedObject(ZKTokenFieldCell *cell, const QString &tag);
    // The names offered for the text typed so far.
    virtual QStringList completionsForSubstring(ZKTokenFieldCell *cell, const QString &substring, int tokenIndex) = 0;
    // Tokens are being added at `index` (typed or dropped): the cell's tokens hold them there while
    // it is asked. Answers those to keep; the delegate may answer none and set the cell's tokens
    // itself on a later turn (until then the cell shows them added).
    virtual QStringList shouldAddObjects(ZKTokenFieldCell *cell, const QStringList &tokens, int index) = 0;
    // Tokens are dragged out of the cell; answers whether they may be.
    virtual bool writeRepresentedObjects(ZKTokenFieldCell *cell, const QStringList &tokens) { return true; }
};

class ZKTokenFieldCell : public ZKCell {
public:
    static constexpr double kMargin = 3.0;
    static constexpr double kTokenGap = 3.0;
    static constexpr double kTokenPadding = 6.0;
    static constexpr double kMinTokenText = 12.0;   // a token narrower than this is not drawn

    const QStringList &tokens() const { return m_tokens; }
    // Redraws the view that shows the cell, when it has one (an editor).
    void setTokens(QStringList tokens)
    {
        m_tokens = std::move(tokens);
        if (m_controlView)
            m_controlView->update();
    }
    ZKTokenFieldCellDelegate *delegate() const { return m_delegate; }
    void setDelegate(ZKTokenFieldCellDelegate *delegate) { m_delegate = delegate; }
    // The widget the cell is edited in, while one is (not owned).
    QWidget *controlView() const { return m_controlView; }
    void setControlView(QWidget *view) { m_controlView = view; }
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
    ZKTokenFieldCellDelegate *m_delegate = nullptr;
    QPointer<QWidget> m_controlView;
    QColor m_textColor;
    QFont m_font;
};
