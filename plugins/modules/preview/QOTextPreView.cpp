/*
 * Lays out the page as a column: a bar with the band label and the two buttons, a notice that
 * stays hidden while it has no text, and the text view, which arrives later through setTextView().
 * The page holds one text view at a time and deletes the one it replaces. Its background colour
 * lives in both the palette and a field, and each new text view brings its own Base colour along.
 */
#include "QOTextPreView.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

QOTextPreView::QOTextPreView(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
    , m_band(new QLabel(this))
    , m_edit(new QToolButton(this))
    , m_save(new QToolButton(this))
    , m_truncated(new QLabel(this))
{
    setObjectName(QStringLiteral("QOTextPreView"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_band->setObjectName(QStringLiteral("QOTextPreViewBand"));
    m_band->setContentsMargins(6, 2, 6, 2);
    QFont small = m_band->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_band->setFont(small);
    m_truncated->setObjectName(QStringLiteral("QOTextPreViewTruncated"));
    m_truncated->setContentsMargins(6, 2, 6, 2);
    m_truncated->setFont(small);
    // A label does not paint its Window colour by itself; without this the amber set below would
    // not show.
    m_truncated->setAutoFillBackground(true);
    QPalette warn = m_truncated->palette();
    warn.setColor(QPalette::Window, QColor(255, 236, 179));
    warn.setColor(QPalette::WindowText, Qt::black);
    m_truncated->setPalette(warn);
    m_truncated->hide();
    m_edit->setObjectName(QStringLiteral("editModeButton"));
    m_edit->setText(tr("Edit"));
    m_edit->setCheckable(true);
    m_edit->setAutoRaise(true);
    m_save->setObjectName(QStringLiteral("saveButton"));
    m_save->setText(tr("Save"));
    m_save->setAutoRaise(true);
    m_save->setEnabled(false);
    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 4, 0);
    bar->addWidget(m_band, 1);
    bar->addWidget(m_edit);
    bar->addWidget(m_save);
    m_layout->addLayout(bar);
    m_layout->addWidget(m_truncated);
    setAutoFillBackground(true);
    setBackgroundColor(palette().color(QPalette::Base));
}

void QOTextPreView::setBackgroundColor(const QColor &color)
{
    // Stops repeats, so the signal goes out only when the colour really changes.
    if (color == m_backgroundColor)
        return;
    m_backgroundColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    p.setColor(QPalette::Base, color);
    setPalette(p);
    Q_EMIT backgroundColorChanged(color);
}

void QOTextPreView::setTextView(QPlainTextEdit *view)
{
    if (m_textView == view)
        return;
    // Deleting the old view also takes it out of the layout and clears the QPointer. With a null
    // `view` the page is then left without one and keeps its last background colour.
    delete m_textView.data();
    m_textView = view;
    if (view) {
        view->setParent(this);
        view->setFrameShape(QFrame::NoFrame);
        m_layout->addWidget(view, 1);
        view->show();
        setBackgroundColor(view->palette().color(QPalette::Base));
    }
}

void QOTextPreView::setBandText(const QString &text)
{
    m_band->setText(text);
}

QString QOTextPreView::bandText() const
{
    return m_band->text();
}

void QOTextPreView::setTruncationNotice(const QString &text)
{
    m_truncated->setText(text);
    m_truncated->setVisible(!text.isEmpty());
}

QString QOTextPreView::truncationNotice() const
{
    // isHidden() tells whether the notice itself was hidden; isVisible() would also be false while
    // the page is merely not on screen.
    return m_truncated->isHidden() ? QString() : m_truncated->text();
}
