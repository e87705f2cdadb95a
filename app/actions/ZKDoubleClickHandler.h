#pragma once
// Where double clicks on items end: views and modules report them to the shared handler, which
// passes them to its delegate (set by the application at start; without one nothing happens).
// Main thread.

#include "ZKRevealer.h"

#include <QRect>
#include <QVariant>

class ZKDoubleClickDelegateProtocol {
public:
    virtual ~ZKDoubleClickDelegateProtocol() = default;
    // `items`: a ZKFileDescList, a single ZKFileDescPtr or a path (QString). The start rectangle (the
    // clicked icon) is in screen coordinates, empty when unknown.
    virtual void handleDoubleClick(const QVariant &items, const QRect &startRect, QWidget *window,
                                   const ZKRevealParametersPtr &params) = 0;
};

class ZKDoubleClickHandler {
public:
    static ZKDoubleClickHandler &sharedInstance();
    // Not owned; cleared with nullptr.
    void setDelegate(ZKDoubleClickDelegateProtocol *delegate) { m_delegate = delegate; }
    ZKDoubleClickDelegateProtocol *delegate() const { return m_delegate; }
    void handleDoubleClick(const QVariant &items, const QRect &startRect, QWidget *window,
                           const ZKRevealParametersPtr &params);

private:
    ZKDoubleClickDelegateProtocol *m_delegate = nullptr;
};
