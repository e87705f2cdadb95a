/*
 * Builds a fixed-width dialog with a label above a busy bar; showWithMessage() shows it without
 * blocking, and setMessage() can change the text later.
 */
#include "ZKGenericProgressWindow.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

ZKGenericProgressWindow::ZKGenericProgressWindow(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    // Closing deletes the object, so a pointer kept from showWithMessage() must not be used
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    m_label = new QLabel(this);
    // Markup characters in a message are shown literally.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    layout->addWidget(m_label);
    auto *bar = new QProgressBar(this);
    // Equal limits select the busy animation.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    layout->addWidget(bar);
    setFixedWidth(360);
}

ZKGenericProgressWindow *ZKGenericProgressWindow::showWithMessage(const QString &message, QWidget *parent)
{
    auto *w = new ZKGenericProgressWindow(parent);
    w->setMessage(message);
    w->show();
    return w;
}

void ZKGenericProgressWindow::setMessage(const QString &message)
{
    m_message = message;
    m_label->setText(message);
    setWindowTitle(message);
}
