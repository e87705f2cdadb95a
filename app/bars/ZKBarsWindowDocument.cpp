/*
 * Finds a window's document through the responder chain and tests by dynamic_cast whether it
 * adopts the interface.
 */
#include "ZKBarsWindowDocument.h"

#include "ZKResponder.h"

ZKBarsWindowDocument *ZKBarsWindowDocument::forWindow(QWidget *window)
{
    return window ? dynamic_cast<ZKBarsWindowDocument *>(ZKResponderChain::windowDocument(window)) : nullptr;
}
