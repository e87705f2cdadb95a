#include "QOPreViewController.h"

#include <QStackedWidget>
#include <QTabWidget>

QOPreViewController::~QOPreViewController() = default;

void QOPreViewController::selectOwnTab()
{
    QWidget *page = view();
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
