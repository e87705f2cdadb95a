/*
 * Turns the browsers' reports and the window's focus changes into calls to the browser-state
 * registry followed by a posted notification. An immediate event goes straight to
 * sendBrowserEvent; a delayed one waits in m_browserEvents for the next turn of the event loop and
 * then takes the same path. The current browser is cached from the window's delegate, and the
 * cache is dropped on a focus change and when a browser-changed event is sent, so that the next
 * browser() asks again.
 */
#include "ZKCurrentBrowserMgr.h"

#include "ZKBrowserStateMgr.h"
#include "Browser.h"
#include "ZKPerform.h"
#include "ZKRevealer.h"

#include <utility>

std::unique_ptr<ZKCurrentBrowserMgr> ZKCurrentBrowserMgr::browserMgr(QWidget *window)
{
    return std::unique_ptr<ZKCurrentBrowserMgr>(new ZKCurrentBrowserMgr(window));
}

namespace {
// Which browser a window shows: its document's current browser, when the document offers browsers.
Browser *currentBrowserInWindow(QWidget *window)
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(window);
    return delegate ? delegate->CBM_currentBrowser() : nullptr;
}
} // namespace

ZKCurrentBrowserMgr::ZKCurrentBrowserMgr(QWidget *window)
    : m_window(window)
{
    // The commands' layer finds the active browser through the windows that have hubs.
    ZKRevealer::setBrowserLookup(&currentBrowserInWindow);
    // No object is named here, so the handler itself has to pick out the changes of its own
    // window.
    ZKNotificationCenter::defaultCenter().addObserver(this, ZKWindowDidChangeFirstResponderNotification, nullptr,
        [this](const ZKNotification &n) { firstResponderDidChangeNotification(n); });
}

ZKCurrentBrowserMgr::~ZKCurrentBrowserMgr()
{
    // The observer's closure holds this object's address, so it has to go before the object does.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
}

ZKCurrentBrowserMgr *ZKCurrentBrowserMgr::CBM(QWidget *window)
{
    return dynamic_cast<ZKCurrentBrowserMgr *>(ZKBrowserEventHub::hubForWindow(window));
}

Browser *ZKCurrentBrowserMgr::browser()
{
    if (!m_cachedBrowser) {
        ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(m_window);
        // A null answer is not kept: the next call asks the delegate again.
        m_cachedBrowser = delegate ? delegate->CBM_currentBrowser() : nullptr;
    }
    return m_cachedBrowser;
}

Browser *ZKCurrentBrowserMgr::browserWithID(quint16 browserID) const
{
    ZKCBMWindowDelegate *delegate = ZKCBMWindowDelegate::forWindow(m_window);
    return delegate ? delegate->CBM_browserWithID(browserID) : nullptr;
}

void ZKCurrentBrowserMgr::browserEventType(int event, quint16 browserID, bool delayed)
{
    if (!delayed) {
        sendBrowserEvent(event, browserID);
        return;
    }
    // This has to be tested before the insert below, because only the first event of a batch
    // schedules the send. Two focus events for browser 1 and one for browser 2 in the same turn
    // give one scheduled call, which sends one event for each browser.
    if (m_browserEvents.isEmpty())
        ZKPerform::nextTurn(this, [this] { delayedBrowserEvent(); });
    m_browserEvents[browserID].insert(event);
}

void ZKCurrentBrowserMgr::delayedBrowserEvent()
{
    // Events queued while these are sent start a batch of their own.
    const QMap<quint16, QSet<int>> batch = std::exchange(m_browserEvents, {});
    for (auto it = batch.cbegin(); it != batch.cend(); ++it)
        for (int event : it.value())
            sendBrowserEvent(event, it.key());
}

void ZKCurrentBrowserMgr::sendBrowserEvent(int event, quint16 browserID)
{
    QWidget *window = m_window;
    QVariantMap userInfo{
        {ZKCurrentBrowserBrowserIDKey, QVariant::fromValue<quint16>(browserID)},
        {ZKCurrentBrowserWindowKey, QVariant::fromValue<QObject *>(window)},
        {ZKCurrentBrowserEventIDKey, event},
    };
    // The registry is told before the notification is posted, so observers run after it has heard
    // of the change.
    if (ZKBrowserStateMgr *registry = ZKBrowserStateMgr::sharedInstance()) {
        switch (event) {
        case ZKCurrentBrowserEventBrowserChanged:
        case ZKCurrentBrowserEventContentChanged: registry->contentDidChange(window, browserID); break;
        case ZKCurrentBrowserEventSelectionChanged: registry->selectionDidChange(window, browserID); break;
        case ZKCurrentBrowserEventDisplayedItemsChanged: registry->displayedItemsDidChange(window, browserID); break;
        case ZKCurrentBrowserEventSortOrderChanged: registry->sortOrderDidChange(window, browserID); break;
        default: break;
        }
    }
    // After a tab switch the current browser is another object: ask the window again next time.
    if (event == ZKCurrentBrowserEventBrowserChanged)
        m_cachedBrowser = nullptr;
    ZKNotificationCenter::defaultCenter().post(ZKCurrentBrowserNotification, nullptr, userInfo);
}

void ZKCurrentBrowserMgr::firstResponderDidChangeNotification(const ZKNotification &n)
{
    if (!m_window || n.object != static_cast<const void *>(m_window.data()))
        return;
    // Cleared first, so that the identifier queued below is that of the browser current now, not
    // of the one cached before the focus moved.
    m_cachedBrowser = nullptr;
    if (Browser *current = browser())
        browserEventType(ZKCurrentBrowserEventBrowserChanged, current->browserID(), true);
}
