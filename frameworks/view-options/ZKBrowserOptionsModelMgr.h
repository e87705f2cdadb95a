#pragma once
// The default browser options model, which new windows are copied from. It is kept in the user
// defaults under "Default:ZKBrowserOptionsModel" and saved there after each of its changes.

#include "ZKBrowserOptionsModel.h"
#include "ZKSingleton.h"

class ZKBrowserOptionsModelMgr : public ZKSingleton<ZKBrowserOptionsModelMgr> {
public:
    static QString defaultsKey();
    const ZKBrowserOptionsModelPtr &defaultOptionsModel() const { return m_defaultOptionsModel; }
    // Replaces the kept model (the manager goes on observing the old one).
    void setDefaultOptionsModel(const ZKBrowserOptionsModelPtr &m) { m_defaultOptionsModel = m; }
    void modelChangedNotification(const ZKNotification &n);

private:
    friend ZKSingleton;
    ZKBrowserOptionsModelMgr();
    ZKBrowserOptionsModelPtr m_defaultOptionsModel;
    ZKBrowserOptionsModelPtr m_observed;
};
