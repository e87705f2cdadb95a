/*
 * Looks an action up in the same order in all three methods, base class first and commandTarget()
 * second, so the object that validates an action is also the one that performs it.
 */
#include "ZKBrowserCommandResponder.h"

#include "BrowserActions.h"
#include "ZKRenamer.h"

bool ZKBrowserCommandResponder::respondsToAction(const QString &action) const
{
    if (ZKResponder::respondsToAction(action))
        return true;
    const BrowserActions *actions = commandTarget();
    return actions && actions->respondsToAction(action);
}

bool ZKBrowserCommandResponder::performAction(const QString &action, QObject *sender)
{
    if (ZKResponder::respondsToAction(action))
        return ZKResponder::performAction(action, sender);
    BrowserActions *actions = commandTarget();
    if (!actions || !actions->respondsToAction(action))
        return false;
    // An action nobody answers has returned by now and leaves the rename open;
    // validateToolbarItem: only asks a question, so it must not close it either.
    if (ZKRenamer *renamer = commandRenamer(); renamer && action != QLatin1String("validateToolbarItem:"))
        renamer->endRename(false);
    return actions->performAction(action, sender);
}

bool ZKBrowserCommandResponder::validateAction(const QString &action, QObject *item) const
{
    if (ZKResponder::respondsToAction(action))
        return ZKResponder::validateAction(action, item);
    const BrowserActions *actions = commandTarget();
    return actions && actions->respondsToAction(action) && actions->validateAction(action, item);
}
