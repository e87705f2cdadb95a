#pragma once
// The commands of a browser's view: the view's own table first, then the BrowserActions of its
// controller. Carrying a command out ends a rename in progress without renaming; asking whether
// one is enabled does not. The list and icon views answer the responder chain through this.

#include "ZKResponder.h"

class BrowserActions;
class ZKRenamer;

class ZKBrowserCommandResponder : public ZKResponder {
public:
    bool respondsToAction(const QString &action) const override;
    bool performAction(const QString &action, QObject *sender) override;
    bool validateAction(const QString &action, QObject *item) const override;

protected:
    // The actions of the view's browser and its rename editor; either may be null.
    virtual BrowserActions *commandTarget() const = 0;
    virtual ZKRenamer *commandRenamer() const = 0;
};
