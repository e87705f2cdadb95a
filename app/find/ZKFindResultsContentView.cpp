/*
 * Stacks the results view above a status bar and recomputes both rectangles from the current
 * bounds at installation and on each resize.
 */
#include "ZKFindResultsContentView.h"

ZKFindResultsContentView::ZKFindResultsContentView(QWidget *parent) : QWidget(parent) {}

void ZKFindResultsContentView::installMainView(QWidget *mainView, QWidget *bottomView)
{
    m_main = mainView;
    m_bottom = bottomView;
    for (QWidget *view : {mainView, bottomView}) {
        if (!view)
            continue;
        view->setParent(this);
        view->show();
    }
    layOut();
}

void ZKFindResultsContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

void ZKFindResultsContentView::layOut()
{
    const QRect bounds = rect();
    const int strip = qMin(kStatusBarHeight, bounds.height());
    // QRect::bottom() is y + height - 1, hence the + 1: at height 300 the bar starts at 280. At
    // height 12 it takes all 12.
    if (m_bottom)
        m_bottom->setGeometry(bounds.x(), bounds.bottom() + 1 - strip, bounds.width(), strip);
    if (m_main)
        m_main->setGeometry(bounds.x(), bounds.y(), bounds.width(), bounds.height() - strip);
}
