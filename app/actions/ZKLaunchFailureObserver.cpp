/*
 * Turns a failed launch of exactly one non-directory item into a call to the registered handler,
 * or into a log line while there is none. Handler and observation live in function-local statics,
 * and the handler is looked up at each notification, so setAskHandler() and install() may come in
 * either order.
 */
#include "ZKLaunchFailureObserver.h"

#include "ZKLaunchServices.h"
#include "ZKLog.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealer.h"

#include <QApplication>
#include <QWidget>

namespace {

ZKLaunchFailureObserver::AskHandler &askHandler()
{
    static ZKLaunchFailureObserver::AskHandler h;
    return h;
}

std::unique_ptr<ZKObservation> &observation()
{
    static std::unique_ptr<ZKObservation> o;
    return o;
}

} // namespace

ZKFileDescPtr ZKLaunchFailureObserver::singleFailedFile(const QVariantMap &userInfo)
{
    // A missing key or a value of another type gives an empty list, which the size test rejects.
    const ZKFileDescList items = userInfo.value(kLaunchServicesFailedNotification_key).value<ZKFileDescList>();
    if (items.size() != 1 || !items[0] || items[0]->isDirectory())
        return nullptr;
    return items[0];
}

void ZKLaunchFailureObserver::install()
{
    // Installing again replaces the earlier observation instead of adding a second one.
    observation() = std::make_unique<ZKObservation>(ZKNotificationCenter::defaultCenter().addObserver(
        kLaunchServicesFailedNotification, nullptr, [](const ZKNotification &n) {
            const ZKFileDescPtr file = singleFailedFile(n.userInfo);
            if (!file)
                return;
            // Stays null when another window, such as a dialog, is active, so handlers must accept
            // null.
            QWidget *window = nullptr;
            // The active browser's window (the front browser window), when it is the key window.
            if (QWidget *front = ZKRevealer::browserWindows(true).value(0); front && front == QApplication::activeWindow())
                window = front;
            if (askHandler())
                askHandler()(file, window);
            else
                ZKLog("ZKLaunchFailureObserver", "fileLaunchFailedNotification:", QStringLiteral("nothing opens %1").arg(file->displayName()));
        }));
}

void ZKLaunchFailureObserver::uninstall()
{
    observation().reset();
}

void ZKLaunchFailureObserver::setAskHandler(AskHandler handler)
{
    askHandler() = std::move(handler);
}
