#pragma once
// How the module hosts reach the browsers of the windows: the browser windows install one when
// their state registry is made. Without one, hosts see no browser (nothing selected, one browser,
// identifier 0). Main thread only.

#include "ZKFileDesc.h"
#include "ZKFileServerRequest.h"

#include <QRect>

class QWidget;

class QOModuleBrowserAccess {
public:
    struct DualLayout {
        bool dual = false;
        bool vertical = false;
        bool swapped = false;
    };

    virtual ~QOModuleBrowserAccess();
    static QOModuleBrowserAccess *sharedInstance();
    // Installs the access (not owned; null removes it).
    static void install(QOModuleBrowserAccess *access);

    // The layout of the window's two browsers when it is a browser window, else of the active
    // browser window's.
    virtual DualLayout dualLayout(QWidget *window) const = 0;
    // The identifier of the window's current browser when it is a browser window, else of the
    // active browser; 0 when there is none.
    virtual quint16 currentBrowserID(QWidget *window) const = 0;
    // The recorded selection, and the one the browser shows now.
    virtual ZKFileDescList selection(QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescList selectionFromUI(QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescList displayedItems(QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescPtr directory(QWidget *window, quint16 browserID) = 0;
    virtual ZKFileDescPtr rootDirectory(QWidget *window, quint16 browserID) = 0;
    virtual void setSelection(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID) = 0;
    // Gives the browser `browserID` of the window (its current one for 0) the request; when the
    // window has no such browser, the active browser. False when there is no browser at all.
    virtual bool setServerRequest(const ZKFileServerRequestPtr &request, QWidget *window, quint16 browserID) = 0;
    // Compresses the items in the format the user chose for compressing, over the window.
    virtual void compressItems(const ZKFileDescList &items, QWidget *window) = 0;
    // The item's frame on the screen in that browser; an empty rectangle when it is not shown.
    virtual QRect frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID);
};
