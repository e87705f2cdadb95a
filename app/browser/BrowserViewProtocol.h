#pragma once
// What a Browser needs of the view it shows: every browser view controller, and the combined view
// that switches among them.

#include "ZKFileServerRequest.h"
#include "ZKRevealParameters.h"

class BrowserModel;
class QWidget;

// View styles, shared by every part of the application and the stored options.
enum ZKBrowserViewStyle : int {
    ZKBrowserViewStyleNone = 0,
    ZKBrowserViewStyleList = 1,
    ZKBrowserViewStyleIcon = 2,
    ZKBrowserViewStyleDesktop = 3,
    ZKBrowserViewStyleColumn = 4,
};

class BrowserViewProtocol {
public:
    virtual ~BrowserViewProtocol() = default;
    virtual BrowserModel *model() const = 0;
    // Shows the request with the parameters; either may be null.
    virtual void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params) = 0;
    virtual void stop() = 0;
    // The view to place in a window, and the view that should take the keyboard focus.
    virtual QWidget *containingView() const = 0;
    virtual QWidget *responderView() const = 0;
    virtual QWidget *window() const = 0;
};
