/*
 * Routes two operation-manager notifications to the toolbar button's popover or radar, or to the
 * Progress window. Both handlers look up the active window and its progress button afresh each
 * time, so nothing about a browser window is kept between calls. What they share is
 * m_closeEmptyWindow, which records that the window came up by itself: markAndShowWindow() sets
 * it, toggleWindow() clears it, and updateWindowContent() reads it once the count reaches zero.
 */
#include "ZKFileOperationsManager.h"

#include "QOOperationManager.h"
#include "ZKFileOperationWindowController.h"
#include "ZKNotificationCenter.h"
#include "ZKProgressToolbarButton.h"
#include "ZKRevealer.h"

#include <QApplication>

ZKFileOperationsManager::ZKFileOperationsManager()
{
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    m_response = std::make_unique<ZKObservation>(
        center.addObserver(kQOOperationManagerResponse, nullptr, [this](const ZKNotification &) { showResponse(); }));
    m_itemsChanged = std::make_unique<ZKObservation>(center.addObserver(kQOOperationManagerItemsChanged, nullptr, [this](const ZKNotification &n) {
        // A count missing from the user info reads as 0, so a notification carrying neither is
        // handled like an emptied list.
        updateWindowContent(n.userInfo.value(QStringLiteral("oldCount")).toULongLong(),
                            n.userInfo.value(QStringLiteral("newCount")).toULongLong());
    }));
}

ZKFileOperationsManager::~ZKFileOperationsManager() = default;

void ZKFileOperationsManager::showWindow()
{
    if (!m_windowController)
        m_windowController = ZKFileOperationWindowController::controller();
    m_windowController->showWindow();
}

void ZKFileOperationsManager::closeWindow()
{
    if (m_windowController)
        m_windowController->close();
}

bool ZKFileOperationsManager::isWindowVisible() const
{
    return m_windowController && m_windowController->window()->isVisible();
}

void ZKFileOperationsManager::markAndShowWindow()
{
    // A window that is already open keeps its flag, so one the person opened is not closed when
    // later operations end. The test must come before showWindow(), which makes the window
    // visible.
    if (!isWindowVisible())
        m_closeEmptyWindow = true;
    showWindow();
}

void ZKFileOperationsManager::toggleWindow()
{
    if (isWindowVisible()) {
        closeWindow();
        return;
    }
    // The flag may still be set from an earlier automatic opening.
    m_closeEmptyWindow = false;
    showWindow();
}

QWidget *ZKFileOperationsManager::activeWindow() const
{
    if (m_activeWindow)
        return m_activeWindow();
    return ZKRevealer::activeBrowserWindow();
}

void ZKFileOperationsManager::showResponse()
{
    QWidget *window = activeWindow();
    ZKProgressToolbarButton *button = window ? ZKProgressToolbarButton::progressButtonInWindow(window) : nullptr;
    if (!window || isWindowVisible() || !button || !button->isVisibleNow())
        markAndShowWindow();
    else
        button->showPopover();
    // Evaluated after the branch above, because markAndShowWindow() may just have made the
    // Progress window visible.
    QWidget *asking = isWindowVisible() ? m_windowController->window() : window;
    if (m_attention)
        m_attention(asking);
    else if (asking)
        QApplication::alert(asking, 0);
}

void ZKFileOperationsManager::updateWindowContent(quint64 oldCount, quint64 newCount)
{
    QWidget *window = activeWindow();
    ZKProgressToolbarButton *button = window ? ZKProgressToolbarButton::progressButtonInWindow(window) : nullptr;
    // Going from 2 to 3 operations announces the new one, 3 to 2 does nothing, and 1 to 0 tidies
    // up below.
    if (newCount > oldCount) {
        if (!window)
            markAndShowWindow();
        else if (button && button->isVisibleNow() && !isWindowVisible())
            button->showRadarAnimation();
        else
            markAndShowWindow();
        return;
    }
    if (newCount != 0)
        return;
    if (button)
        button->hidePopover();
    if (m_closeEmptyWindow)
        closeWindow();
}
