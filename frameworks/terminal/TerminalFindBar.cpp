/*
 * A search strip for the terminal view, hidden until the view asks for it. Buttons and keys both
 * end in find(), which leaves the searching to the view and shows a miss by coloring the field.
 */
#include "TerminalFindBar.h"

#include "TerminalMacView.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QToolButton>

TerminalFindBar::TerminalFindBar(TerminalMacView *view, QWidget *parent)
    : QWidget(parent)
    , m_view(view)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    m_field = new QLineEdit(this);
    m_field->setPlaceholderText(tr("Find"));
    m_field->setClearButtonEnabled(true);
    // Return and Escape are caught in eventFilter() before the field handles them.
    m_field->installEventFilter(this);
    auto *previous = new QToolButton(this);
    previous->setArrowType(Qt::UpArrow);
    previous->setToolTip(tr("Find Previous"));
    auto *next = new QToolButton(this);
    next->setArrowType(Qt::DownArrow);
    next->setToolTip(tr("Find Next"));
    auto *close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setToolTip(tr("Done"));
    layout->addWidget(m_field, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(close);
    connect(previous, &QToolButton::clicked, this, [this] { find(true); });
    connect(next, &QToolButton::clicked, this, [this] { find(false); });
    connect(close, &QToolButton::clicked, this, &TerminalFindBar::dismiss);
    // textEdited fires only for the user's own typing; it removes the color of a failed search as
    // soon as the text is altered.
    connect(m_field, &QLineEdit::textEdited, this, [this] { m_field->setPalette(QPalette()); });
    connect(view, &TerminalMacView::findRequested, this, &TerminalFindBar::open);
    hide();
}

// Also works when the bar is already open: the field gets the focus again with its text selected,
// so typing replaces the last search.
void TerminalFindBar::open()
{
    show();
    m_field->setFocus(Qt::ShortcutFocusReason);
    m_field->selectAll();
}

// The focus goes back to the view, so the next keys reach the shell and not a hidden field.
void TerminalFindBar::dismiss()
{
    hide();
    m_view->setFocus(Qt::OtherFocusReason);
}

bool TerminalFindBar::find(bool backwards)
{
    const bool found = m_view->findText(m_field->text(), backwards);
    QPalette palette;
    // An empty field finds nothing but is no failed search, so it keeps the normal color. The
    // palette starts out fresh each time, so a hit after a miss clears the tint.
    if (!found && !m_field->text().isEmpty())
        palette.setColor(QPalette::Base, QColor(255, 200, 200));
    m_field->setPalette(palette);
    return found;
}

bool TerminalFindBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Return alone searches backwards, towards older output, and Shift+Return forwards,
            // the same as the up and down buttons. Returning true ends the event here, so neither
            // the field nor a surrounding dialog acts on the key.
            find(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            dismiss();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
