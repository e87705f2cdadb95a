/*
 * Holds what the previewers share: finding their tab, measuring their page and handling the
 * message label.
 */
#include "QOPreViewController.h"

#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QTabWidget>

QOPreViewController::~QOPreViewController() = default;

void QOPreViewController::selectOwnTab()
{
    QWidget *page = view();
    // A QTabWidget keeps its pages inside an inner stacked widget, so the tab widget is an
    // ancestor, not the direct parent.
    for (QWidget *w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            tabs->setCurrentWidget(page);
            return;
        }
}

QSize QOPreViewController::pageSize(const QWidget *page)
{
    if (!page)
        return {};
    if (!page->isVisible() && page->parentWidget())
        return page->parentWidget()->size();
    return page->size();
}

QLabel *QOPreViewController::addMessageLabel(QWidget *page)
{
    auto *label = new QLabel(page);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->hide();
    // The page must already have its layout.
    page->layout()->addWidget(label);
    return label;
}

QString QOPreViewController::shownMessage(const QLabel *label)
{
    // isHidden, unlike !isVisible, stays false while just an ancestor is out of sight.
    return label && !label->isHidden() ? label->text() : QString();
}
