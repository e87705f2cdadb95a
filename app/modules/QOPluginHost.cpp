/*
 * Connects the modules of one window to the rest of the application. Module requests (selection,
 * opening, tools, attributes, renames, drops) are forwarded to shared services, mostly
 * QOModuleBrowserAccess, and are dropped or answered with an empty result when that instance is
 * absent. In the other direction, observe() subscribes the host to notifications and focus
 * changes, whose handlers reduce them to event bits and end in sendBrowserEventOfType. Attribute
 * and rename requests are asynchronous in form: their results come back through the notification
 * centre, matched by a name or token held here. The monitor's presence decides the host's kind, so
 * it is set before anything is observed.
 */
#include "QOPluginHost.h"

#include "QOModuleBrowserAccess.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginSettings.h"
#include "QOToolRuns.h"
#include "ZKMenuPluginInstance.h"
#include "ZKPluginManager.h"
#include "ZKDragDropUtils.h"
#include "ZKDragInfo.h"
#include "ZKDropHandler.h"
#include "ZKFileActions.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"
#include "ZKPluginKeys.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSetFileErrorAlerts.h"
#include "ZKSetFileTool.h"
#include "ZKSimpleAlert.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"

#include <QGuiApplication>
#include <QUrl>
#include <QUuid>
#include <QWindow>

QOPluginHost::QOPluginHost(QWidget *window) : m_window(window)
{
    observe();
}

QOPluginHost::QOPluginHost(QWidget *window, const ZKFileDescList &items) : m_window(window)
{
    // The host is the monitor's delegate, so later disk changes arrive in fileListMonitor_updated.
    // A non-null monitor is also what makes hostsInfoModules() true.
    m_monitor = ZKFileListMonitor::monitor(items, this);
    observe();
}

// Defined here and not in the header because the unique_ptr to QOToolRuns needs the complete type
// to delete it, and the header only forward-declares that class.
QOPluginHost::~QOPluginHost()
{
    // The observer lambdas capture this, so they must be gone before the host is.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // The monitor is a member and outlives this body; without a delegate it can no longer call
    // into a host that is being torn down.
    if (m_monitor)
        m_monitor->clearDelegate();
}

// Runs once, from each constructor. The notification subscriptions end in the destructor, while
// the focus connection ends by itself because this is its context object.
void QOPluginHost::observe()
{
    // A fresh UUID makes the name unique to this host, so the result of an attribute change
    // started by another host is not taken for one of its own.
    m_attributeNotificationName = QStringLiteral("QOPluginHostAttributes-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ZKNotificationCenter::defaultCenter().addObserver(this, m_attributeNotificationName, nullptr,
                                                      [this](const ZKNotification &n) { setAttributePluginFinished(n.userInfo); });
    // Both ways a token can end lead to the same handler; failed is captured by value, so each of
    // the two observers keeps its own flag.
    for (const bool failed : {false, true})
        ZKNotificationCenter::defaultCenter().addObserver(
            this, failed ? kActionTokenFailedNotificationName : kActionTokenNotificationName, nullptr,
            [this, failed](const ZKNotification &n) {
                // A missing or differently typed entry converts to a null token, which
                // actionTokenEnded ignores.
                actionTokenEnded(n.userInfo.value(kActionTokenKey).value<ZKActionTokenPtr>(), failed);
            });
    // Subscribed whatever the host's kind; browserStateChanged sorts out which windows count.
    ZKNotificationCenter::defaultCenter().addObserver(this, kZKBrowserStateChangedNotificationName, nullptr,
                                                      [this](const ZKNotification &n) { browserStateChanged(n); });
    // There is no application object to connect to when the host is made without a
    // QGuiApplication.
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow *window) {
            // Qt reports a null window when no window of the application has focus any more;
            // skipping it leaves the modules with what they last showed.
            if (window)
                keyWindowChanged();
        });
}

// The document is looked up on every call and not cached, so the answer follows the window's
// present document. A monitor rules it out first, and a destroyed window gives false.
bool QOPluginHost::hostsInspectorModules() const
{
    return !m_monitor && m_window && dynamic_cast<QOInspectorDocument *>(ZKResponderChain::windowDocument(m_window));
}

// This and the two queries below ask for the layout anew each time, and answer false when there is
// no browser access.
bool QOPluginHost::isDualBrowserMode() const
{
    const QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access && access->dualLayout(m_window).dual;
}

bool QOPluginHost::isDualBrowserVertical() const
{
    const QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access && access->dualLayout(m_window).vertical;
}

bool QOPluginHost::isDualBrowserSwapped() const
{
    const QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access && access->dualLayout(m_window).swapped;
}

ZKFileDescList QOPluginHost::selectedItemsInWindow(QWidget *window, quint16 browserID)
{
    // An info host answers with its watched items whatever window or browser is asked about.
    if (m_monitor)
        return m_monitor->descs();
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    if (!access)
        return {};
    // While modules are registered the registry keeps the selection; before, the browser is asked.
    return m_modules.isEmpty() ? access->selectionFromUI(window, browserID) : access->selection(window, browserID);
}

ZKFileDescList QOPluginHost::displayedItemsInWindow(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->displayedItems(window, browserID) : ZKFileDescList();
}

ZKFileDescPtr QOPluginHost::directoryInWindow(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->directory(window, browserID) : nullptr;
}

ZKFileDescPtr QOPluginHost::rootDirectoryInWindow(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->rootDirectory(window, browserID) : nullptr;
}

void QOPluginHost::selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID)
{
    if (QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance())
        access->setSelection(items, extendSelection, window, browserID);
}

void QOPluginHost::openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID)
{
    if (items.isEmpty())
        return;
    // Browser 0 stands for no particular browser, so only a non-zero number is passed on as a
    // parameter and forces the reveal into that browser.
    if (browserID)
        ZKRevealer::openItems(items, ZKRevealParameters::params(false, {{QStringLiteral("browserID"), browserID}}), window,
                              ZKRevealBehaviorThisBrowser);
    else
        ZKRevealer::openItems(items, ZKRevealParameters::params(false), window, ZKRevealer::behaviorFromUserDefaults());
}

void QOPluginHost::searchWithPrecidate(const ZKSpotlightPredicatePtr &predicate, QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    const ZKFileServerRequestPtr request = ZKFileServerRequest::requestWithSpotlight(predicate);
    if (window && access && request)
        access->setServerRequest(request, window, browserID);
}

void QOPluginHost::compressItems(const ZKFileDescList &items, QWidget *window)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    if (!items.isEmpty() && access)
        access->compressItems(items, window);
}

// Made at the first use, so a host whose modules run no tools never creates it. The reference
// stays valid as long as the host.
QOToolRuns &QOPluginHost::toolRuns()
{
    if (!m_toolRuns)
        m_toolRuns = std::make_unique<QOToolRuns>();
    return *m_toolRuns;
}

qint64 QOPluginHost::runTool(const QString &toolPath, const QString &directory, const QStringList &arguments, QObject *target,
                             bool setUID)
{
    return toolRuns().runTool(toolPath, directory.isEmpty() ? QUrl() : QUrl::fromLocalFile(directory), arguments, target, setUID);
}

void QOPluginHost::setValue(const QVariant &value, int attributeID, const ZKFileDescList &items)
{
    // Null items and items that are no longer valid are left out, and if none remain no tool is
    // started and no notification follows.
    ZKFileDescList present;
    for (const ZKFileDescPtr &item : items)
        if (item && item->isValid())
            present << item;
    if (!present.isEmpty())
        ZKSetFileTool::set(value, attributeID, present, m_attributeNotificationName);
}

void QOPluginHost::applyAttributesToItem(const ZKFileDescPtr &item)
{
    if (item && item->isValid())
        ZKSetFileTool::applyDirectoriesAttributesToContents({item}, m_attributeNotificationName);
}

// A refusal is tested before an error, so a result carrying both is only logged and shows no
// alert. Either one sends the selection bit for browser 0; a success sends nothing from here.
void QOPluginHost::setAttributePluginFinished(const QVariantMap &result)
{
    const bool refused = result.value(kZKPluginKey_authorizationFailed).toBool();
    const bool failed = result.contains(kZKPluginKey_error);
    if (refused)
        ZKLog("QOPluginHost", "setAttributePluginFinished:", QStringLiteral("failed to authorize"));
    else if (failed)
        ZKSetFileErrorAlerts::displaySetAttributeError(result, m_window);
    if (refused || failed)
        sendBrowserEventOfType(1, 0);
}

void QOPluginHost::processItems(const ZKFileDescList &items, const QString &pluginID, const QVariant &parameter)
{
    ZKPluginManager *manager = ZKPluginManager::sharedInstance();
    if (ZKMenuPluginInstance *plugin = manager ? manager->pluginWithID(pluginID) : nullptr)
        plugin->processItems(items, parameter);
}

void QOPluginHost::renameItem(const ZKFileDescPtr &item, const QString &name)
{
    if (!item || !item->isValid() || name.isEmpty())
        return;
    // The token is stored before the rename starts, so an end reported during the call is already
    // recognised. A later rename replaces it, and from then on only the newer token matches.
    m_renameToken = ZKActionToken::rename();
    ZKFileActions::rename(item, name, m_renameToken);
}

void QOPluginHost::actionTokenEnded(const ZKActionTokenPtr &token, bool failed)
{
    // Tokens of other actions arrive here as well; only the one this host is waiting for passes.
    if (!token || token != m_renameToken)
        return;
    // The member is emptied before any alert is shown, so a rename begun meanwhile keeps its own
    // new token. The local copy keeps the ended one alive for the loop.
    const ZKActionTokenPtr ended = std::move(m_renameToken);
    m_renameToken.reset();
    if (!failed)
        return;
    // A token without results counts as an empty list. The event goes out once for each result
    // whose display call returns true, so two such results send it twice.
    for (const QVariantMap &result : ended->resultDictionaries().value_or(QList<QVariantMap>()))
        if (ZKSetFileErrorAlerts::displayRenameError(result, m_window, "QOPluginHost", "actionTokenFailure:"))
            sendBrowserEventOfType(1, 0);
}

namespace {
// One opener shared by all hosts. As a function-local static it is constructed at the first call,
// so it can be installed without regard to static initialisation order.
std::function<void()> &applicationLauncherOpener()
{
    static std::function<void()> open;
    return open;
}
} // namespace

void QOPluginHost::setApplicationLauncherOpener(std::function<void()> open)
{
    applicationLauncherOpener() = std::move(open);
}

namespace {
QOPluginHost::ContextualMenuMaker &contextualMenuMaker()
{
    static QOPluginHost::ContextualMenuMaker maker;
    return maker;
}
} // namespace

void QOPluginHost::setContextualMenuMaker(ContextualMenuMaker maker)
{
    contextualMenuMaker() = std::move(maker);
}

QList<QAction *> QOPluginHost::contextualMenuItemsForItem(const QOModuleItem &row)
{
    const ContextualMenuMaker &maker = contextualMenuMaker();
    return maker ? maker(*this, row) : QList<QAction *>();
}

void QOPluginHost::action(int tag)
{
    // Calling an empty std::function throws std::bad_function_call, hence the test before the
    // call.
    if (tag == 0 && applicationLauncherOpener())
        applicationLauncherOpener()();
}

void QOPluginHost::addModulePlugin(QOModulePluginWrapper *wrapper)
{
    if (!wrapper || m_modules.contains(wrapper))
        return;
    m_modules.append(wrapper);
    // A wrapper that goes without being taken off is taken off as it goes.
    connect(wrapper, &QObject::destroyed, this, [this, wrapper] { m_modules.removeAll(wrapper); });
    // In a browser window's host the lock settings are left as they are.
    if (!hostsInfoModules() && !hostsInspectorModules())
        return;
    // Example: pane A, unlocked, comes first and is forced to locked, with false remembered. When
    // B arrives A returns to unlocked with its control enabled. A third pane changes nothing.
    if (m_modules.size() == 1) {
        lockSoleModule();
    } else if (m_modules.size() == 2) {
        // The formerly sole pane gets its own lock back.
        if (const QOPluginSettingsPtr &first = m_modules.first()->settings()) {
            first->setLocksModule(first->wasLocked());
            first->setDisablesLocking(false);
        }
    }
}

void QOPluginHost::removeModulePlugin(QOModulePluginWrapper *wrapper)
{
    // removeAll returns how many entries it took out, so a wrapper that was not registered ends
    // here too.
    if (!wrapper || !m_modules.removeAll(wrapper))
        return;
    // Drops the connection made on registration; otherwise a wrapper added again would carry two
    // of them.
    disconnect(wrapper, &QObject::destroyed, this, nullptr);
    if (m_modules.size() == 1 && (hostsInfoModules() || hostsInspectorModules()))
        lockSoleModule();
}

// Needs at least one registered module, since first() must not be called on an empty list. The
// call has to be undone, as addModulePlugin does, before it is made again: a second run would
// remember the forced lock as the pane's own.
void QOPluginHost::lockSoleModule()
{
    const QOPluginSettingsPtr &settings = m_modules.first()->settings();
    if (!settings)
        return;
    // Must come before the next line, or the value remembered would always be true.
    settings->setWasLocked(settings->locksModule());
    settings->setLocksModule(true);
    settings->setDisablesLocking(true);
}

unsigned QOPluginHost::eventBitsForBrowserStateEvent(qint64 event)
{
    // Not a plain shift of the event number: 0 gives 2 and 1 gives 1, while 2 and 3 give 4 and 8.
    switch (event) {
    case 0:
        return 2;   // folder
    case 1:
        return 1;   // selection
    case 2:
        return 4;   // displayed items
    case 3:
        return 8;   // sort order
    default:
        return 0;
    }
}

void QOPluginHost::browserStateChanged(const ZKNotification &notification)
{
    if (m_modules.isEmpty() || hostsInfoModules())
        return;
    // The sender is compared by address only. An inspector host skips the test and so hears every
    // window; a host whose window is gone hears none.
    if (!hostsInspectorModules() && (!m_window || notification.object != static_cast<const void *>(m_window.data())))
        return;
    const QVariant event = notification.userInfo.value(QStringLiteral("event"));
    const QVariant browser = notification.userInfo.value(QStringLiteral("browserID"));
    bool eventOK = false, browserOK = false;
    const qint64 number = event.toLongLong(&eventOK);
    const qint64 browserID = browser.toLongLong(&browserOK);
    // Checked before the narrowing to quint16, which would wrap: 65537 would become browser 1 and
    // -1 would become 65535.
    if (!eventOK || !browserOK || browserID < 0 || browserID > 0xFFFF)
        return;
    // An unknown event number gives 0 bits and is not sent on.
    if (const unsigned bits = eventBitsForBrowserStateEvent(number))
        sendBrowserEventOfType(bits, quint16(browserID));
}

void QOPluginHost::keyWindowChanged()
{
    // 7 is 1 + 2 + 4: selection, folder and displayed items, without the sort order bit 8.
    if (hostsInspectorModules())
        sendBrowserEventOfType(7, 0);
}

void QOPluginHost::fileListMonitor_updated(ZKFileListMonitor *)
{
    sendBrowserEventOfType(1, 0);
}

void QOPluginHost::sendBrowserEventOfType(unsigned type, quint16 browserID)
{
    const QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    // Without browser access the current browser counts as 0, so an event for browser 0 is then
    // reported as the current one's.
    const quint16 current = access ? access->currentBrowserID(m_window) : 0;
    // A copy: a module may add or remove panes while it hears the event.
    const QList<QOModulePluginWrapper *> modules = m_modules;
    // Membership is tested against the live list just before each call, because a wrapper removed
    // by an earlier one may already be deleted. Wrappers added during the loop miss this event.
    for (QOModulePluginWrapper *wrapper : modules)
        if (m_modules.contains(wrapper))
            wrapper->browserEventOfType(type, browserID, browserID == current);
}

Qt::DropAction QOPluginHost::validateFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                              const ZKFileDescPtr &target)
{
    if (!data || !target)
        return Qt::IgnoreAction;
    // Created by whichever of validateFileDrop and acceptFileDrop comes first and then used by
    // both, so the answer kept while hovering is still there at the drop.
    if (!m_dropHandler)
        m_dropHandler = ZKDropHandler::dropHandler();
    return ZKDragDropUtils::dropActionForOperation(
        m_dropHandler->validateDrop(ZKDragInfo::dragInfo(data, allowed, modifiers), target, false));
}

Qt::DropAction QOPluginHost::acceptFileDrop(const QMimeData *data, Qt::DropActions allowed, Qt::KeyboardModifiers modifiers,
                                            const ZKFileDescPtr &target, QWidget *window)
{
    if (!data || !target)
        return Qt::IgnoreAction;
    if (!m_dropHandler)
        m_dropHandler = ZKDropHandler::dropHandler();
    // Without a window from the caller the host's own window is used, which is null once that
    // widget has been destroyed.
    const ZKDropResult result = m_dropHandler->acceptDrop(ZKDragInfo::dragInfo(data, allowed, modifiers), target,
                                                          window ? window : this->window(), false);
    return ZKDragDropUtils::dropActionForOperation(result.operation);
}
