/*
 * The shared handler is created at the first call; a click reaches the delegate synchronously, its
 * four arguments unchanged.
 */
#include "ZKDoubleClickHandler.h"

ZKDoubleClickHandler &ZKDoubleClickHandler::sharedInstance()
{
    static ZKDoubleClickHandler handler;
    return handler;
}

void ZKDoubleClickHandler::handleDoubleClick(const QVariant &items, const QRect &startRect, QWidget *window,
                                             const ZKRevealParametersPtr &params)
{
    if (m_delegate)
        m_delegate->handleDoubleClick(items, startRect, window, params);
}
