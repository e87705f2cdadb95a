#pragma once
// The commands of one browser: the object its views forward every command to that they do not
// carry out themselves (copy, cut, paste, the sort commands and the menu and toolbar commands).
// Made by the browser's view controller at its creation with the browser's model and the
// controller (the delegate of the shared action handler), and released with it.
//
// The commands are registered on this responder as they are built; until then it takes none and
// commands travel on along the responder chain.

#include "ZKResponder.h"

class BrowserModel;
class ZKSharedActionDelegate;

class BrowserActions : public ZKResponder {
public:
    BrowserActions(BrowserModel *browserModel, ZKSharedActionDelegate *viewController)
        : m_browserModel(browserModel), m_viewController(viewController) {}

    BrowserModel *browserModel() const { return m_browserModel; }
    ZKSharedActionDelegate *viewController() const { return m_viewController; }

private:
    BrowserModel *m_browserModel;                 // not owned; both outlive the commands
    ZKSharedActionDelegate *m_viewController;
};
