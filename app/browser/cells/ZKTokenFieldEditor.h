#pragma once
// The in-place editor of a tags cell: the cell's tokens, then a line where a tag is typed.
//
// - Return or a comma turns the typed text into a token; a tag never holds a comma (tags are
//   stored separated by commas), so pasted text with commas gives a token per part. The cell's
//   delegate says which tag string the text stands for and which tokens are added (it may answer
//   none and set the cell's tokens itself on a later turn). Return on an empty line, Tab, or the
//   focus leaving the editor ends the editing: editingFinished comes on a later turn, once such
//   updates have been made.
// - Backspace on an empty line removes the last token.
// - While a name is typed, the delegate's completions of it are offered.
// - A token dragged along the editor moves to where it is dropped: the delegate hears that the
//   token is dragged out (writeRepresentedObjects) and then that it is added at its new place.
// Escape leaves the editing without keeping anything (the item view's delegate sees to that).
// Main thread only.

#include "ZKTokenFieldCell.h"

#include <QLineEdit>
#include <QWidget>

class QCompleter;
class QStringListModel;

class ZKTokenFieldEditor : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinimumTextWidth = 40.0;   // the typing line's room after the tokens

    // Edits a copy of `cell` (tokens, font, colour and delegate), drawn without the row's labels.
    explicit ZKTokenFieldEditor(const ZKTokenFieldCell &cell, QWidget *parent = nullptr);
    ~ZKTokenFieldEditor() override;

    ZKTokenFieldCell *cell() { return &m_cell; }
    QStringList tokens() const { return m_cell.tokens(); }
    QLineEdit *lineEdit() const;
    QCompleter *completer() const { return m_completer; }
    // The tokens as laid out now (editor coordinates).
    QList<ZKTokenFieldCell::Token> tokenLayout() const;
    // The position a token dropped at `point` takes among the tokens.
    int insertionIndexForPoint(const QPointF &point) const;

    // Turns the typed text into a token (nothing for an empty line).
    void tokenizeText();
    // Tokenizes what is typed and ends the editing on a later turn.
    void finishEditing();

Q_SIGNALS:
    void editingFinished();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class TextLine;
    QRectF tokenBounds() const;
    void placeTextLine();
    void updateCompletions(const QString &text);
    void removeLastToken();
    void addTokens(const QStringList &tokens, int index);

    ZKTokenFieldCell m_cell;
    TextLine *m_line;
    QCompleter *m_completer;
    QStringListModel *m_completions;
    int m_pressedToken = -1;
    QPointF m_pressPoint;
    bool m_draggingToken = false;
    bool m_finishing = false;
};
