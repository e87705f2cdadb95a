/*
 * Builds the context menu of one source-list row and carries out its commands. Each item made by
 * add() keeps the row's descriptor in its data, and the command it triggers reads it back from
 * there, so the host holds no current item between calls. Commands then go to the revealer, the
 * file actions, the unmounter or the responder chain. The runner for lsof is the one piece of
 * state shared by all hosts, and it has to be installed before that command shows anything.
 */
#include "ZKPrivatePluginHost.h"

#include "ZKCommandHandler.h"
#include "ZKFileActions.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuCommandMgr.h"
#include "ZKMenuItem.h"
#include "ZKPluginHostProtocol.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKResponder.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKVolumeUnmounter.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace {
// Created on first use and empty until setLsofRunner() fills it; the reference lets that method
// replace it and lsofAction() test it.
ZKPrivatePluginHost::LsofRunner &lsofRunner()
{
    static ZKPrivatePluginHost::LsofRunner runner;
    return runner;
}

QString menuBar(const char *text)
{
    return ZKLocalizedString(QString::fromUtf8(text), QStringLiteral("menuBar"));
}

// Gives null for a null sender and also for an action whose data holds no descriptor, which is why
// the commands test the result before using it.
ZKFileDescPtr itemOf(const QAction *sender)
{
    return sender ? sender->data().value<ZKFileDescPtr>() : nullptr;
}

// The item and the folders above it, nearest first; each sends menuItemAction: up the chain.
QMenu *pathMenu(const ZKFileDescPtr &item)
{
    // The menu has no parent, so the caller has to arrange its deletion.
    auto *menu = new QMenu;
    // The walk ends where parentDesc() gives null: an item with two folders above it yields three
    // entries, each carrying its own descriptor rather than the row's.
    for (ZKFileDescPtr d = item; d; d = d->parentDesc()) {
        QAction *a = menu->addAction(d->displayName());
        a->setData(QVariant::fromValue(d));
        ZKSetMenuItemAction(a, QStringLiteral("menuItemAction:"));
        QObject::connect(a, &QAction::triggered, a, [a] { ZKResponderChain::tryToPerform(QStringLiteral("menuItemAction:"), a); });
    }
    return menu;
}
} // namespace

std::unique_ptr<ZKPrivatePluginHost> ZKPrivatePluginHost::privateHost(ZKPluginHostProtocol *host)
{
    return std::make_unique<ZKPrivatePluginHost>(host);
}

void ZKPrivatePluginHost::setLsofRunner(LsofRunner runner)
{
    lsofRunner() = std::move(runner);
}

// The parent must exist and be writable, as renaming changes the folder's entry; an item without a
// parent is therefore refused even when it is valid.
bool ZKPrivatePluginHost::isRenamable(const ZKFileDescPtr &item)
{
    const ZKFileDescPtr parent = item ? item->parentDesc() : nullptr;
    return item && item->isValid() && !item->isComputer() && !item->isHomeDirectory() && !item->isVolume() && parent
           && parent->isWritable();
}

// A network volume passes even when it does not report itself ejectable, while the volume at "/"
// is refused whatever it reports.
bool ZKPrivatePluginHost::isEjectable(const ZKFileDescPtr &item)
{
    return item && item->isVolume() && item->path() != QLatin1String("/") && (item->isEjectable() || item->isNetwork());
}

QAction *ZKPrivatePluginHost::add(QMenu *menu, const QString &title, void (ZKPrivatePluginHost::*action)(QAction *),
                                  const ZKFileDescPtr &item)
{
    QAction *a = menu->addAction(title);
    a->setData(QVariant::fromValue(item));
    // The menu belongs to the caller and may outlive this host; the guarded pointer then turns a
    // click into nothing. The action is the connection's context, so the connection ends with it.
    QPointer<ZKPrivatePluginHost> self(this);
    connect(a, &QAction::triggered, a, [self, a, action] {
        if (self)
            (self->*action)(a);
    });
    return a;
}

QMenu *ZKPrivatePluginHost::sourceListContextualMenu(const ZKFileDescPtr &item)
{
    auto *menu = new QMenu;
    if (!item)
        return menu;
    if (item->isDirectory())
        add(menu, menuBar("Open in Tab"), &ZKPrivatePluginHost::openInTabAction, item);
    add(menu, menuBar("Show Original"), &ZKPrivatePluginHost::showOriginalAction, item);
    add(menu, menuBar("Show in New Window"), &ZKPrivatePluginHost::showInNewWindowAction, item);
    menu->addSeparator();
    add(menu, menuBar("Get Info"), &ZKPrivatePluginHost::getInfoAction, item);
    if (isRenamable(item))
        add(menu, menuBar("Rename..."), &ZKPrivatePluginHost::renameAction, item);
    if (isEjectable(item))
        add(menu, menuBar("Eject"), &ZKPrivatePluginHost::ejectAction, item);
    // QAction::setMenu() takes no ownership, so the submenu is tied to the life of its action:
    // deleting the row's menu destroys the action, which schedules the submenu's deletion.
    QAction *path = menu->addAction(ZKLocalizedString(QStringLiteral("Path")));
    QMenu *sub = pathMenu(item);
    connect(path, &QObject::destroyed, sub, &QObject::deleteLater);
    path->setMenu(sub);
    // The item is parented to the menu by contents(), since addAction() with an existing action
    // does not take ownership. A null result just leaves the entry out.
    if (item->isDirectory() && !item->isNetwork())
        if (QAction *contents = ZKMenuCommandMgr::sharedInstance().contents(item, false, false, menu))
            menu->addAction(contents);
    if (item->isPackage())
        add(menu, menuBar("Show Package Contents"), &ZKPrivatePluginHost::showPackageContentsAction, item);
    if (item->isVolume())
        add(menu, QStringLiteral("lsof"), &ZKPrivatePluginHost::lsofAction, item);
    return menu;
}

void ZKPrivatePluginHost::openInTabAction(QAction *sender)
{
    const ZKFileDescPtr item = itemOf(sender);
    if (!item)
        return;
    // A new tab of the folder, from whatever takes new tabs first.
    QAction carrier;
    // The carrier lives on the stack and is gone when this method returns, so a handler has to
    // take the descriptor from its data and not keep the action.
    carrier.setData(QVariant::fromValue(item));
    ZKResponderChain::tryToPerform(QStringLiteral("createNewTab:"), &carrier);
}

void ZKPrivatePluginHost::showOriginalAction(QAction *sender)
{
    if (const ZKFileDescPtr item = itemOf(sender))
        ZKRevealer::revealParentAndSelectItem(item, nullptr, nullptr, ZKRevealer::behaviorFromUserDefaults());
}

void ZKPrivatePluginHost::showInNewWindowAction(QAction *sender)
{
    if (const ZKFileDescPtr item = itemOf(sender))
        ZKRevealer::revealItem(item, ZKRevealParameters::params(false), ZKRevealBehaviorNewWindow);
}

void ZKPrivatePluginHost::getInfoAction(QAction *sender)
{
    if (const ZKFileDescPtr item = itemOf(sender))
        ZKCommandHandler::getInfoForDesc(item, QRect(), m_host ? m_host->sheetWindow(nullptr) : nullptr);
}

void ZKPrivatePluginHost::renameAction(QAction *sender)
{
    const ZKFileDescPtr item = itemOf(sender);
    if (!item)
        return;
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Rename"));
    request.defaultText = item->displayNameForRename();
    // The descriptor travels with the request, so the answer applies to the item the sheet was
    // opened for and needs nothing from the menu, which may be gone by then.
    request.contextInfo = QVariant::fromValue(item);
    request.parentWindow = m_host ? m_host->sheetWindow(nullptr) : nullptr;
    request.selectNameOnly = true;
    // The host may be destroyed before the sheet is answered; the answer is then dropped, as it is
    // when the sheet is cancelled.
    QPointer<ZKPrivatePluginHost> self(this);
    request.callback = [self](bool ok, const QString &result, const QVariant &context) {
        if (self && ok)
            self->renameItem(context.value<ZKFileDescPtr>(), result);
    };
    ZKPromptForStringPanelController::panel(request);
}

void ZKPrivatePluginHost::renameItem(const ZKFileDescPtr &item, const QString &name)
{
    // The comparison uses the same text the sheet was prefilled with, so confirming "Notes"
    // unchanged does nothing, while "Notes 2" goes on to the rename.
    if (item && !name.isEmpty() && name != item->displayNameForRename())
        ZKFileActions::rename(item, name, nullptr);
}

void ZKPrivatePluginHost::ejectAction(QAction *sender)
{
    // The Option key is read when the command runs, not when the menu was built, and from the
    // keyboard's present state rather than from the last event handled.
    if (const ZKFileDescPtr item = itemOf(sender))
        ZKVolumeUnmounter::ejectVolumeWithModifiers(
            item, QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier ? int(ZKVolumeUnmounter::OptionModifier) : 0);
}

void ZKPrivatePluginHost::showPackageContentsAction(QAction *sender)
{
    if (const ZKFileDescPtr item = itemOf(sender))
        ZKRevealer::revealItem(item, ZKRevealParameters::params(true), m_host ? m_host->sheetWindow(nullptr) : nullptr);
}

void ZKPrivatePluginHost::lsofAction(QAction *sender)
{
    // Shared by all hosts, so the message appears once per run however many menus are used.
    static bool logged = false;
    const ZKFileDescPtr item = itemOf(sender);
    if (!item)
        return;
    if (lsofRunner()) {
        lsofRunner()(item);
    } else if (!logged) {
        logged = true;
        ZKLog("ZKPrivatePluginHost", "lsofAction:", QStringLiteral("nothing in this application lists open files yet"));
    }
}
