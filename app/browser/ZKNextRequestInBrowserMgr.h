#pragma once
// What the first tab of a new browser window shows, and opening browser windows for listings.
//
// A caller that wants a window for a folder hands the request to makeDocumentWithRequest, which
// gives it to the window's maker; the window's first tab shows it. A tab made without a request
// shows the folder of the user default "kZKDefaultTabPath", else the home folder
// (defaultListRequest).
//
// The windows are made by the window document's maker (setDocumentMaker), which the application
// sets up; without one makeDocumentWithRequest opens nothing. Main thread only.

#include "ZKFileServerRequest.h"

#include <QRect>
#include <functional>

class QWidget;

inline const QString kZKDefaultTabPath = QStringLiteral("kZKDefaultTabPath");

class ZKNextRequestInBrowserMgr {
public:
    // Makes and (when `show`) shows a new browser window whose first tab shows `request`; a null
    // frame leaves the placement to it.
    using DocumentMaker = std::function<QWidget *(const ZKFileServerRequestPtr &request, bool show, const QRect &frame)>;

    static ZKNextRequestInBrowserMgr &sharedInstance();
    void setDocumentMaker(DocumentMaker maker) { m_maker = std::move(maker); }

    // The new window, or null: for a null request, when `selectExistingWindow` found a visible
    // window whose current browser shows the request (it is brought forward), or without a maker.
    QWidget *makeDocumentWithRequest(const ZKFileServerRequestPtr &request, bool selectExistingWindow, bool showWindow,
                                     const QRect &customWindowFrame = {});
    // The default folder ("kZKDefaultTabPath" when it names a folder), else home.
    static ZKFileServerRequestPtr defaultListRequest();
    // Brings forward the first visible browser window (front to back) whose current browser shows
    // the request's folder, selecting the request's items there.
    bool selectWindowWithListRequest(const ZKFileServerRequestPtr &request);

private:
    ZKNextRequestInBrowserMgr() = default;
    DocumentMaker m_maker;
};
