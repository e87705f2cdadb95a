#include "ZKTokenFieldEditor.h"

#include "ZKPerform.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QPainter>
#include <QStringListModel>
#include <cmath>

// The typing line: keys that make tokens or end the editing are the editor's.
class ZKTokenFieldEditor::TextLine : public QLineEdit {
public:
    explicit TextLine(ZKTokenFieldEditor *editor) : QLineEdit(editor), m_editor(editor)
    {
        setFrame(false);
        setAttribute(Qt::WA_MacShowFocusRect, false);
    }

protected:
    void keyPressEvent(QKeyEvent *event) override
    {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (text().trimmed().isEmpty())
                m_editor->finishEditing();
            else
                m_editor->tokenizeText();
            event->accept();
            return;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            m_editor->finishEditing();
            event->accept();
            return;
        case Qt::Key_Comma:
            // Tags are stored separated by commas: a comma ends the tag typed, as Return does.
            m_editor->tokenizeText();
            event->accept();
            return;
        case Qt::Key_Backspace:
            if (text().isEmpty()) {
                m_editor->removeLastToken();
                event->accept();
                return;
            }
            break;
        default:
            break;
        }
        QLineEdit::keyPressEvent(event);
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        // The completion list takes no focus from the line; anything else that does ends the editing.
        if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
            return;
        for (QWidget *w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w == m_editor)
                return;
        m_editor->finishEditing();
    }

private:
    ZKTokenFieldEditor *m_editor;
};

ZKTokenFieldEditor::ZKTokenFieldEditor(const ZKTokenFieldCell &cell, QWidget *parent)
    : QWidget(parent), m_cell(cell), m_line(new TextLine(this)), m_completer(new QCompleter(this)),
      m_completions(new QStringListModel(this))
{
    m_cell.setLabels({});
    m_cell.setHighlighted(false);
    m_cell.setControlView(this);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setFocusProxy(m_line);
    m_line->setFont(m_cell.font());
    // The delegate filters and sorts the completions; the list shows them as they come.
    m_completer->setModel(m_completions);
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_completer->setWidget(m_line);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), m_line, &QLineEdit::setText);
    connect(m_line, &QLineEdit::textEdited, this, &ZKTokenFieldEditor::updateCompletions);
}

ZKTokenFieldEditor::~ZKTokenFieldEditor()
{
    m_cell.setControlView(nullptr);
}

QLineEdit *ZKTokenFieldEditor::lineEdit() const
{
    return m_line;
}

QRectF ZKTokenFieldEditor::tokenBounds() const
{
    return QRectF(0, 0, qMax(0.0, width() - kMinimumTextWidth), height());
}

QList<ZKTokenFieldCell::Token> ZKTokenFieldEditor::tokenLayout() const
{
    return m_cell.tokensForBounds(tokenBounds());
}

int ZKTokenFieldEditor::insertionIndexForPoint(const QPointF &point) const
{
    const QList<ZKTokenFieldCell::Token> layout = tokenLayout();
    for (qsizetype i = 0; i < layout.size(); ++i)
        if (point.x() < layout[i].rect.center().x())
            return int(i);
    return int(m_cell.tokens().size());
}

void ZKTokenFieldEditor::placeTextLine()
{
    const QList<ZKTokenFieldCell::Token> layout = tokenLayout();
    const double x = layout.isEmpty() ? ZKTokenFieldCell::kMargin
                                      : layout.last().rect.right() + ZKTokenFieldCell::kTokenGap;
    const int left = int(std::ceil(x));
    m_line->setGeometry(left, 0, qMax(0, width() - left), height());
}

void ZKTokenFieldEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    m_cell.drawWithFrame(&p, tokenBounds(), this);
    placeTextLine();
}

void ZKTokenFieldEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeTextLine();
}

void ZKTokenFieldEditor::tokenizeText()
{
    // Text pasted with commas in it holds several tags.
    const QStringList parts = m_line->text().split(QLatin1Char(','));
    m_line->clear();
    ZKTokenFieldCellDelegate *delegate = m_cell.delegate();
    QStringList tags;
    for (const QString &part : parts)
        if (const QString text = part.trimmed(); !text.isEmpty())
            tags << (delegate ? delegate->representedObjectForEditingString(&m_cell, text) : text);
    // Added together: the delegate may set the cell's tokens on a later turn from what it is
    // shown now, so a second addition within this turn would drop the first.
    if (!tags.isEmpty())
        addTokens(tags, int(m_cell.tokens().size()));
}

void ZKTokenFieldEditor::addTokens(const QStringList &added, int index)
{
    // The delegate is asked with the tokens in place; what it keeps is inserted.
    const QStringList before = m_cell.tokens();
    index = qBound(0, index, int(before.size()));
    QStringList with = before;
    for (qsizetype i = 0; i < added.size(); ++i)
        with.insert(index + i, added[i]);
    ZKTokenFieldCellDelegate *delegate = m_cell.delegate();
    QStringList kept = added;
    if (delegate) {
        m_cell.setTokens(with);
        kept = delegate->shouldAddObjects(&m_cell, added, index);
        if (kept.isEmpty() && !added.isEmpty()) {
            // The delegate sets the tokens itself on a later turn, from those it was shown: they
            // stay shown, so that a tag ended by a comma and the next one typed before that turn
            // both count.
            placeTextLine();
            return;
        }
    }
    QStringList tokens = before;
    for (qsizetype i = 0; i < kept.size(); ++i)
        tokens.insert(index + i, kept[i]);
    m_cell.setTokens(tokens);
    placeTextLine();
}

void ZKTokenFieldEditor::finishEditing()
{
    if (m_finishing)
        return;
    m_finishing = true;
    tokenizeText();
    // After the cell's value has been replaced by what the delegate put off to a later turn.
    ZKPerform::nextTurn(this, [this] { Q_EMIT editingFinished(); });
}

void ZKTokenFieldEditor::removeLastToken()
{
    QStringList tokens = m_cell.tokens();
    if (tokens.isEmpty())
        return;
    tokens.removeLast();
    m_cell.setTokens(tokens);
    placeTextLine();
}

void ZKTokenFieldEditor::updateCompletions(const QString &text)
{
    ZKTokenFieldCellDelegate *delegate = m_cell.delegate();
    const QString typed = text.trimmed();
    const QStringList names = delegate && !typed.isEmpty()
        ? delegate->completionsForSubstring(&m_cell, typed, int(m_cell.tokens().size()))
        : QStringList();
    m_completions->setStringList(names);
    if (names.isEmpty())
        m_completer->popup()->hide();
    else
        m_completer->complete();
}

void ZKTokenFieldEditor::mousePressEvent(QMouseEvent *event)
{
    m_pressedToken = -1;
    m_draggingToken = false;
    if (event->button() == Qt::LeftButton) {
        const QList<ZKTokenFieldCell::Token> layout = tokenLayout();
        for (qsizetype i = 0; i < layout.size(); ++i) {
            if (layout[i].rect.contains(event->position())) {
                m_pressedToken = int(i);
                m_pressPoint = event->position();
                break;
            }
        }
    }
    m_line->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void ZKTokenFieldEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressedToken >= 0 && !m_draggingToken
        && (event->position() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        m_draggingToken = true;
    event->accept();
}

void ZKTokenFieldEditor::mouseReleaseEvent(QMouseEvent *event)
{
    const int from = m_pressedToken;
    const bool dragged = m_draggingToken;
    m_pressedToken = -1;
    m_draggingToken = false;
    event->accept();
    if (!dragged || from < 0 || from >= m_cell.tokens().size() || !rect().contains(event->position().toPoint()))
        return;
    int to = insertionIndexForPoint(event->position());
    QStringList tokens = m_cell.tokens();
    const QString token = tokens[from];
    ZKTokenFieldCellDelegate *delegate = m_cell.delegate();
    if (delegate && !delegate->writeRepresentedObjects(&m_cell, {token}))
        return;
    // Taken out where it was, added where it was dropped.
    tokens.removeAt(from);
    if (to > from)
        --to;
    m_cell.setTokens(tokens);
    addTokens({token}, to);
}
