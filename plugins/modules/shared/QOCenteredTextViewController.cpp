/*
 * Centres one label in the widget through a layout; the text is kept by the label itself, the
 * background colour by a member that also goes into the palette.
 */
#include "QOCenteredTextViewController.h"

#include <QLabel>
#include <QVBoxLayout>

QOCenteredTextViewController::QOCenteredTextViewController(QWidget *parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setForegroundRole(QPalette::PlaceholderText);
    QFont f = m_label->font();
    // A 10 pt default becomes 14 pt.
    f.setPointSizeF(f.pointSizeF() * 1.4);
    m_label->setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    // The palette's Window colour is painted only with this on.
    setAutoFillBackground(true);
}

QString QOCenteredTextViewController::text() const
{
    return m_label->text();
}

void QOCenteredTextViewController::setText(const QString &text)
{
    m_label->setText(text);
}

void QOCenteredTextViewController::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    QPalette p = palette();
    p.setColor(QPalette::Window, color);
    setPalette(p);
}
