#pragma once
// What the application does when the launch layer could not open items
// ("kLaunchServicesFailedNotification"): for a single file, the file launcher offers to view it as
// text or hex, on the active browser's window when that window is key, else as a free alert.
//
// install() is one of the application delegate's start-up steps; the file launcher registers the
// question it asks with setAskHandler() (until then the failure is only logged).

#include "ZKFileDesc.h"

#include <functional>

class QWidget;

class ZKLaunchFailureObserver {
public:
    using AskHandler = std::function<void(const ZKFileDescPtr &file, QWidget *window)>;

    static void install();
    static void uninstall();
    static void setAskHandler(AskHandler handler);

    // The notification's handling (public for tests): the single file to ask about, or null.
    static ZKFileDescPtr singleFailedFile(const QVariantMap &userInfo);
};
