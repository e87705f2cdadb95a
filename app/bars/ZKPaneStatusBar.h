#pragma once
// What a browser pane tells a status bar set into its slot (QOBrowserViewController::setStatusBar).

#include "ZKInstalledViewInfo.h"

#include <QtGlobal>

class ZKPaneStatusBar {
public:
    virtual ~ZKPaneStatusBar() = default;
    virtual void setBrowserID(quint16 browserID) = 0;
    virtual void setDualMode(bool dual) = 0;
    virtual void setViewInfo(const ZKInstalledViewInfoPtr &info) = 0;
};
