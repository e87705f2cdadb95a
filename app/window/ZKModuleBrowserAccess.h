#pragma once
// The module hosts' way to the browser windows: the browser-state registry for what a browser
// shows, and a window's document for its current browser and the layout of its two browsers
// (the active browser window's for a window that is none). Installed with the registry.

#include "QOModuleBrowserAccess.h"

class ZKModuleBrowserAccess : public QOModuleBrowserAccess {
public:
    DualLayout dualLayout(QWidget *window) const override;
    quint16 currentBrowserID(QWidget *window) const override;
    ZKFileDescList selection(QWidget *window, quint16 browserID) override;
    ZKFileDescList selectionFromUI(QWidget *window, quint16 browserID) override;
    ZKFileDescList displayedItems(QWidget *window, quint16 browserID) override;
    ZKFileDescPtr directory(QWidget *window, quint16 browserID) override;
    ZKFileDescPtr rootDirectory(QWidget *window, quint16 browserID) override;
    void setSelection(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) override;
    bool setServerRequest(const ZKFileServerRequestPtr &request, QWidget *window, quint16 browserID) override;
    void compressItems(const ZKFileDescList &items, QWidget *window) override;
    QRect frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID) override;
};
