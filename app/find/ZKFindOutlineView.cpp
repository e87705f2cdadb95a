/*
 * Offers each key press to the results view and handles it as an ordinary outline view only if
 * that declines it; a right click pops up the menu at the pointer.
 */
#include "ZKFindOutlineView.h"

#include "ZKOutlineFindResultsView.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

ZKFindOutlineView::ZKFindOutlineView(ZKOutlineFindResultsView *results, QWidget *parent)
    : ZKOutlineView(parent), m_results(results)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setFrameShape(QFrame::NoFrame);
}

void ZKFindOutlineView::keyPressEvent(QKeyEvent *event)
{
    if (m_results && m_results->keyDownEvent(event)) {
        event->accept();
        return;
    }
    ZKOutlineView::keyPressEvent(event);
}

void ZKFindOutlineView::contextMenuEvent(QContextMenuEvent *event)
{
    // The guarded pointer turns null when the menu's owner deletes it, so this also covers a menu
    // gone since.
    if (!m_menu)
        return;
    event->accept();
    m_menu->popup(event->globalPos());
}
