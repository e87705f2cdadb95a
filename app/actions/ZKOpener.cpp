/*
 * Sorts the items of one request into folders, documents and applications, reports them to the
 * recorder, then gives the folders to ZKRevealer one by one and the documents to ZKFileLauncher in
 * one call. The request lives in a shared ZKOpener, because an alert may have to be answered
 * before anything is opened. Module double clicks enter through handleDoubleClick, which turns the
 * variant into descriptors and calls ZKRevealer::openItems. The recorder is one pointer for the
 * whole process, read when the items are opened.
 */
#include "ZKOpener.h"

#include "ZKAnimations.h"
#include "ZKFileLauncher.h"
#include "ZKLocalizedString.h"
#include "ZKRevealParameters.h"
#include "ZKSimpleAlert.h"

#include <QGuiApplication>
#include <QScreen>

namespace {
ZKRecentItemsRecorder *&recorderSlot()
{
    static ZKRecentItemsRecorder *r = nullptr;
    return r;
}
} // namespace

void ZKOpener::setRecentItemsRecorder(ZKRecentItemsRecorder *recorder) { recorderSlot() = recorder; }
ZKRecentItemsRecorder *ZKOpener::recentItemsRecorder() { return recorderSlot(); }

ZKOpener::ZKOpener(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                   ZKRevealBehavior behavior)
    : m_sheetWindow(sheetWindow), m_params(params), m_descs(descs), m_behavior(behavior)
{
}

void ZKOpener::openItems(const ZKFileDescList &descs, const ZKRevealParametersPtr &params, QWidget *sheetWindow,
                         ZKRevealBehavior behavior)
{
    // The constructor is private, so std::make_shared could not reach it.
    startOpenItems(std::shared_ptr<ZKOpener>(new ZKOpener(descs, params, sheetWindow, behavior)));
}

void ZKOpener::startOpenItems(const std::shared_ptr<ZKOpener> &opener)
{
    // The input that started the request, before a question can come between.
    const bool newWindowEvent = ZKRevealer::openInNewWindowEvent();
    const qsizetype count = opener->m_descs.size();
    // 15 items open at once, 16 bring up the question. The suppression setting is looked up only
    // above the threshold.
    if (count <= kOpenManyItemsThreshold || !ZKSimpleAlert::shouldShowAlert(kDisableWarnOpenManyItems)) {
        opener->doOpenItems(newWindowEvent);
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.message = ZKLocalizedString(QStringLiteral("Really Open?"));
    alert.subMessage = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Do you want to open all %d items?")), count);
    alert.window = opener->m_sheetWindow;
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.buttons = {ZKLocalizedString(QStringLiteral("OK")), ZKLocalizedString(QStringLiteral("Cancel"))};
    alert.suppressionKey = kDisableWarnOpenManyItems;
    // The alert holds the opener until it is answered.
    alert.result = [opener, newWindowEvent](int button, bool) {
        // Button 0 is OK, the first in the list above. With any other answer nothing is opened or
        // recorded.
        if (button == 0)
            opener->doOpenItems(newWindowEvent);
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKOpener::doOpenItems(bool newWindowEvent)
{
    const bool packagesAsFolders = m_params && m_params->treatPackagesAsFolders;
    ZKFileDescList folders, documents, applications;
    for (const ZKFileDescPtr &desc : std::as_const(m_descs)) {
        // An item that has gone is skipped (a link that still leads somewhere stays).
        if (!desc || !desc->stillExists())
            continue;
        // A package that reports isFile() is a document by default and a folder when the
        // parameters treat packages as folders.
        if (desc->isFile() && !(desc->isPackage() && packagesAsFolders))
            documents.append(desc);
        else
            folders.append(desc);
        if (desc->isApplication())
            applications.append(desc);
    }
    // Recording has to come before the reveal below, where takeFirst() removes the first folder
    // from the list.
    if (ZKRecentItemsRecorder *recorder = recentItemsRecorder()) {
        recorder->addRecentFolders(folders);
        recorder->addRecentDocuments(documents);
        recorder->addRecentApplications(applications);
    }

    // Three folders with ThisBrowser and no modifier: the first goes to the sheet window, the
    // other two to the loop below. With a new-window click all three go to the loop. The QPointer
    // gives null if the window was destroyed while the alert was up.
    if (!folders.isEmpty() && !newWindowEvent && m_behavior == ZKRevealBehaviorThisBrowser)
        ZKRevealer::revealItem(folders.takeFirst(), m_params, m_sheetWindow.data());
    // Each later folder opens beside the first, never in its place.
    const ZKRevealBehavior later = m_behavior != ZKRevealBehaviorThisBrowser ? m_behavior
                                                                             : ZKRevealer::behaviorForLaterFolders();
    for (const ZKFileDescPtr &folder : std::as_const(folders))
        ZKRevealer::revealItem(folder, m_params, later);

    if (!documents.isEmpty())
        ZKFileLauncher::sharedInstance().launchItems(documents, m_params, QString(), m_sheetWindow, kLaunchDefaults);
}

// ---- Double clicks of modules ----------------------------------------------------------------------

void ZKDoubleClickDelegate::handleDoubleClick(const QVariant &items, const QRect &startRect, QWidget *window,
                                              const ZKRevealParametersPtr &params)
{
    // Stays empty for a variant of any other type, and the call then does nothing.
    ZKFileDescList descs;
    if (items.metaType() == QMetaType::fromType<ZKFileDescList>()) {
        descs = items.value<ZKFileDescList>();
    } else if (items.metaType() == QMetaType::fromType<ZKFileDescPtr>()) {
        if (const ZKFileDescPtr desc = items.value<ZKFileDescPtr>())
            descs = {desc};
    } else if (items.metaType() == QMetaType::fromType<QString>()) {
        const ZKFileDescPtr desc = ZKFileDesc::descResolve(items.toString());
        if (desc && desc->isValid())
            descs = {desc};
    }
    // Must precede the use of first(), which is dereferenced without a null check.
    descs.removeAll(nullptr);
    if (descs.isEmpty())
        return;
    const ZKFileDescPtr &first = descs.first();
    const bool packagesAsFolders = params && params->treatPackagesAsFolders;
    // The first item alone decides on the animation, and an empty rectangle means there is no icon
    // to start from.
    if ((first->isFile() || (first->isPackage() && !packagesAsFolders)) && !ZKFileLauncher::isSavedSearch(first)
        && !startRect.isEmpty())
        ZKAnimations::sharedInstance().zoomIcon(startRect);
    // The behaviour is worked out here, while the modifiers of the click are still current.
    ZKRevealer::openItems(descs, params, window, ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser));
}

QRect ZKDoubleClickDelegate::endZoomRect(const QRect &rect)
{
    // A rectangle across two screens gets the one Qt lists first, not the one it covers most.
    for (QScreen *screen : QGuiApplication::screens())
        if (screen->geometry().intersects(rect))
            return screen->geometry();
    return rect;
}

