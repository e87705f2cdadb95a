/*
 * Answers plug-in questions about selection, folder and item frames by asking the browser-state
 * registry on each call, so results follow the live browser unless a fixed selection was given.
 */
#include "ZKCocoaPluginHost.h"

#include "ZKBrowserStateMgr.h"

std::shared_ptr<ZKCocoaPluginHost> ZKCocoaPluginHost::menuHost()
{
    return std::make_shared<ZKCocoaPluginHost>();
}

ZKCocoaPluginHost::ZKCocoaPluginHost(ZKFileDescList fixedSelection, bool hasFixedSelection)
    : m_fixedSelection(std::move(fixedSelection)), m_hasFixedSelection(hasFixedSelection)
{
}

ZKFileDescList ZKCocoaPluginHost::selection(QWidget *window, quint16 browserID) const
{
    // The flag, not the list's content, decides: a fixed selection may be empty and still hides
    // the live one.
    if (m_hasFixedSelection)
        return m_fixedSelection;
    return ZKBrowserStateMgr::selectionFromUI(window, browserID);
}

ZKFileDescPtr ZKCocoaPluginHost::currentDirectory(QWidget *window, quint16 browserID) const
{
    // The registry keeps no records yet: the live request stands for the recorded one.
    const ZKFileServerRequestPtr request = ZKBrowserStateMgr::serverRequestFromUI(window, browserID);
    // Requests that are not of the Directory type give null.
    return request && request->type() == ZKFileServerRequest::Directory ? request->directory() : nullptr;
}

ZKFileDescPtr ZKCocoaPluginHost::makeFSItem(const QString &path)
{
    return ZKFileDesc::descNoResolve(path);
}

QRect ZKCocoaPluginHost::frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) const
{
    return ZKBrowserStateMgr::frameForItemFromUI(item, window, browserID);
}
