#pragma once
// The commands of one browser: the object its views forward every command to that they do not
// carry out themselves (copy, cut, paste, the sort commands and the menu and toolbar commands).
// Made by the browser's view controller at its creation with the browser's model and the
// controller (the delegate of the shared action handler), and released with it.
//
// The commands are registered on this responder as they are built; until then it takes none and
// commands travel on along the responder chain.

#include "ZKResponder.h"
#include "ZKSharedActionHandler.h"

#include <memory>

class BrowserModel;
class ZKSharedActionDelegate;

class BrowserActions : public ZKResponder {
public:
    BrowserActions(BrowserModel *browserModel, ZKSharedActionDelegate *viewController)
        : m_browserModel(browserModel)
        , m_viewController(viewController)
        , m_sharedActionHandler(std::make_unique<ZKSharedActionHandler>(viewController))
    {
        // The commands shared with the find window go to the handler, which decides their enabling.
        m_sharedActionHandler->registerForwardedActions(*this);
        for (const char *action : {"copy:", "cut:", "paste:"}) {
            const QString name = QString::fromLatin1(action);
            registerAction(
                name, [this, name](QObject *sender) { m_sharedActionHandler->performAction(name, sender); },
                [this, name](QObject *item) {
                    bool handled = false;
                    return m_sharedActionHandler->validateMenuItem(name, item, &handled) && handled;
                });
        }
    }
    ~BrowserActions() override { m_sharedActionHandler->clearDelegate(); }

    BrowserModel *browserModel() const { return m_browserModel; }
    ZKSharedActionDelegate *viewController() const { return m_viewController; }
    ZKSharedActionHandler *sharedActionHandler() const { return m_sharedActionHandler.get(); }

private:
    BrowserModel *m_browserModel;                 // not owned; both outlive the commands
    ZKSharedActionDelegate *m_viewController;
    std::unique_ptr<ZKSharedActionHandler> m_sharedActionHandler;
};
