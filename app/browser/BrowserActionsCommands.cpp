// The browser's own commands that do not change files: sorting on two levels, the view toggles,
// reloading, the parent folder, inverting the selection, opening, revealing originals, Get Info,
// comparing, opening as root, the developer commands of the Debug menu; and the rules that
// enable, tick and title the browser's menu and toolbar items.

#include "BrowserActions.h"

#include "BrowserModel.h"
#include "QOCompressManager.h"
#include "QODelete.h"
#include "QODeleteManager.h"
#include "QOPluginLoader.h"
#include "ZKBrowserViewController.h"
#include "ZKCommandHandler.h"
#include "ZKCommonViewOptionsModel.h"
#include "ZKFileActions.h"
#include "ZKFileDescArray.h"
#include "ZKFileLauncher.h"
#include "ZKFileServer.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKSizeBrowserController.h"
#include "ZKSizeWalker.h"
#include "ZKDocumentController.h"
#include "ZKPerform.h"
#include "ZKToolbarItemIdentifiers.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QSet>
#include <QTimeZone>

namespace {

// The holder is built on first use, so a panel can be set before other statics exist. It is
// returned by reference because setOpenPanel assigns through it and openDocument reads the same
// object. One panel serves the whole program, not one browser.
BrowserActions::OpenPanel &openPanel()
{
    static BrowserActions::OpenPanel panel;
    return panel;
}

// The code or direction a menu item carries in its data. A null sender, or one that is not a
// QAction, gives an invalid variant. The direction commands take that as a request to turn round,
// and the order commands take it as nothing to do.
QVariant representedObject(QObject *sender)
{
    const auto *action = qobject_cast<const QAction *>(sender);
    return action ? action->data() : QVariant();
}

// Tells an item that names a direction from one that names none. Converting straight to bool would
// not do: an invalid variant converts to false and would read as descending. A stored bool counts
// as a number here, so data of false is a real choice.
bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double:
        return true;
    default:
        return false;
    }
}

// Ticks menu and toolbar actions alike; an object that is not a QAction is left alone, so the
// rules can pass on whatever they were given.
void setTick(QObject *item, bool on)
{
    if (auto *action = qobject_cast<QAction *>(item)) {
        // An action shows a tick only while it is checkable, so this comes before the state is
        // set.
        action->setCheckable(true);
        ZKSetMenuItemState(action, on ? ZKMenuItemStateOn : ZKMenuItemStateOff);
    }
}

// The folders of a list, each once.
ZKFileDescList directoriesOf(const ZKFileDescList &descs)
{
    // The order of the input is kept and null entries are dropped. A selected package counts as a
    // file here, so the tab, size and Subversion commands pass it over.
    ZKFileDescList folders;
    for (const ZKFileDescPtr &d : descs)
        if (d && d->isDirectory() && !d->isPackage())
            folders << d;
    return folders;
}

// The ".svn" folders below the given folders (links are not followed into).
QStringList subversionDirectories(const ZKFileDescList &folders)
{
    // The paths come back as raw bytes and are decoded for display only. The delete command goes
    // back to the folders rather than to these strings, so a name that does not decode cleanly
    // changes the text shown and not what is deleted.
    QStringList found;
    for (const ZKFileDescPtr &folder : folders)
        for (const QByteArray &path : QODelete::deleteMatchingItems(folder->nativePath(), QByteArrayLiteral(".svn"), true))
            found << QString::fromLocal8Bit(path);
    return found;
}

constexpr int kListedInAlert = 20;

// One path to a line, cut so that an alert stays readable. With 23 paths the first 20 are listed
// and a last line says that 3 more follow; with exactly 20 no such line is added.
QString listForAlert(const QStringList &paths)
{
    QStringList shown = paths.mid(0, kListedInAlert);
    if (paths.size() > kListedInAlert)
        shown << ZKStringWithFormat(ZKLocalizedString(QStringLiteral("and %ld more")), qint64(paths.size() - kListedInAlert));
    return shown.join(QLatin1Char('\n'));
}

} // namespace

// Replaces the panel for every browser at once. Setting an empty function brings the file dialog
// back.
void BrowserActions::setOpenPanel(OpenPanel panel) { openPanel() = std::move(panel); }

QString BrowserActions::menuBarString(const char *text)
{
    // Without a translation for the text, Qt returns the text itself, so a title is not left
    // blank.
    return QCoreApplication::translate("menuBar", text);
}

void BrowserActions::setMenuItemTitle(QObject *item, const QString &title)
{
    // Menu and toolbar items are both QActions, so the cast cannot tell them apart; the identifier
    // property can. A toolbar button therefore keeps its own label when the same rule runs for it.
    if (auto *action = qobject_cast<QAction *>(item); action && !action->property(kZKToolbarItemIdentifierProperty).isValid())
        action->setText(title);
}

// ---- Registration --------------------------------------------------------------------------------

void BrowserActions::registerBrowserCommands()
{
    // A function rather than a number, because the rules below run long after registration and
    // must count the selection as it is then. The copies they keep hold this object's pointer, so
    // the rules must not be run after it is gone.
    const auto n = [this] { return m_browserModel->numItemsSelected(); };
    const auto folderNotComputer = [this] {
        const ZKFileDescPtr f = m_browserModel->containingDirectory();
        return f && !f->isComputer();
    };

    // Sorting on two levels. An item that names a direction (its represented object) sets that
    // direction; a sender that names none turns it round.
    registerCommand("arrangeByAction:", &BrowserActions::arrangeByAction, [this](QObject *item) {
        // The menu's own numbers and the attribute numbers name the same groupings.
        const QVariant code = representedObject(item);
        // Both sides are turned into attribute numbers before they are compared. The validity test
        // matters: an invalid variant reads as 0, and without it an item carrying no code could be
        // ticked when the current order is 0.
        setTick(item, code.isValid() && ZKFileServer::attributeIDForArrangeOrder(code.toInt()) ==
                                            ZKFileServer::attributeIDForArrangeOrder(m_viewController->key_arrangeOrder()));
        return true;
    });
    registerCommand("arrangeAscendingAction:", &BrowserActions::arrangeAscendingAction, [this](QObject *item) {
        // With an arrange order of 0 the direction items are disabled. The tick is cleared first,
        // since the item would otherwise keep the one it had from an earlier order.
        if (m_viewController->key_arrangeOrder() == 0) {
            setTick(item, false);
            return false;
        }
        const QVariant v = representedObject(item);
        const bool ascending = m_viewController->key_arrangeAscending();
        // An item that names a direction is ticked when that is the current one: data of false
        // while the order is descending gives false == false, so the descending item is ticked. An
        // item that names none is ticked while the order is ascending.
        setTick(item, isNumber(v) ? v.toBool() == ascending : ascending);
        return true;
    });
    registerCommand("sortByAction:", &BrowserActions::sortByAction, [this](QObject *item) {
        const QVariant code = representedObject(item);
        setTick(item, code.isValid() && code.toInt() == m_viewController->key_sortOrder());
        return true;
    });
    registerCommand("sortAscendingAction:", &BrowserActions::sortAscendingAction, [this](QObject *item) {
        const QVariant v = representedObject(item);
        const bool ascending = m_viewController->key_sortAscending();
        setTick(item, isNumber(v) ? v.toBool() == ascending : ascending);
        return true;
    });
    // Makes the rule for one view option. The getter is captured by value because this parameter
    // is gone when the rule runs. The options model is asked for at each validation, since a
    // toggle may have put another one in its place; without a model the item is unticked and
    // disabled.
    const auto optionTick = [this](bool (ZKCommonViewOptionsModel::*getter)() const) {
        return [this, getter](QObject *item) {
            const auto options = m_viewController->viewOptionsModel();
            setTick(item, options && (options.get()->*getter)());
            return options != nullptr;
        };
    };
    registerCommand("smartSortAction:", &BrowserActions::smartSortAction, optionTick(&ZKCommonViewOptionsModel::smartSort));
    registerCommand("showInvisiblesAction:", &BrowserActions::showInvisiblesAction, optionTick(&ZKCommonViewOptionsModel::showInvisibles));
    registerCommand("treatPackagesAsFoldersAction:", &BrowserActions::treatPackagesAsFoldersAction,
        optionTick(&ZKCommonViewOptionsModel::treatPackagesAsFolders));
    registerCommand("iconSizeAction:", &BrowserActions::iconSizeAction, {});
    registerCommand("reloadAction:", &BrowserActions::reloadAction, [this](QObject *) { return m_browserModel->serverRequest() != nullptr; });
    registerCommand("parentDirectoryAction:", &BrowserActions::parentDirectoryAction, [folderNotComputer](QObject *) { return folderNotComputer(); });
    registerCommand("invertSelection:", &BrowserActions::invertSelection, [this](QObject *) { return !m_browserModel->visibleItems().isEmpty(); });
    registerCommand("selectAll:", &BrowserActions::selectAll, [this](QObject *) { return !m_browserModel->visibleItems().isEmpty(); });

    // Opening, revealing and inspecting.
    registerCommand("openDocument:", &BrowserActions::openDocument, {});
    // Runs the same method as "openDocument:", which is registered without a rule because it has
    // something to do with nothing selected: it asks for files. Under this name the shared rule
    // decides.
    registerCommand("openSelectionAction:", &BrowserActions::openDocument, sharedRule("openSelectionAction:"));
    registerCommand("openInTabAction:", &BrowserActions::openInTabAction, [this](QObject *item) {
        // A folder carried by the item goes before the selection, in the same order as
        // openInTabAction looks for it. The value is tested as well as the type, because a variant
        // can hold a null pointer.
        const QVariant v = representedObject(item);
        if (v.canConvert<ZKFileDescPtr>() && v.value<ZKFileDescPtr>())
            return v.value<ZKFileDescPtr>()->isDirectory();
        return m_browserModel->isDirectorySelected(false);
    });
    registerCommand("openInNewWindowAction:", &BrowserActions::openInNewWindowAction, sharedRule("openInNewWindowAction:"));
    // One suitable item in the selection is enough to enable the command; openAsRoot then leaves
    // out the others.
    registerCommand("openAsRoot:", &BrowserActions::openAsRoot, [this, n](QObject *) {
        if (n() == 0)
            return false;
        const ZKFileDescList descs = m_browserModel->selectedDescs(true);
        return std::any_of(descs.begin(), descs.end(), [](const ZKFileDescPtr &d) { return ZKFileLauncher::canLaunchSudo(d); });
    });
    // The window's sidebar takes the selection among its favourites while the sidebar is installed.
    registerCommand("addToSidebar:", &BrowserActions::addToSidebar, [n](QObject *) {
        return n() > 0 && QOPluginLoader::sharedLoader().hasModule(kQONavrailBundleIdentifier);
    });
    registerCommand("showOriginalAction:", &BrowserActions::showOriginalAction,
        [this, n](QObject *) { return n() > 0 && containsAlias(m_browserModel->selectedDescs(false)); });
    registerCommand("showGetInfoPanelAction:", &BrowserActions::showGetInfoPanelAction, sharedRule("showGetInfoPanelAction:"));
    registerCommand("showGetSummaryInfoPanelAction:", &BrowserActions::showGetSummaryInfoPanelAction, sharedRule("showGetSummaryInfoPanelAction:"));
    registerCommand("compareItemsAction:", &BrowserActions::compareItemsAction,
        [n](QObject *) { return n() == 2 && !ZKCommandHandler::opendiffToolPath(false).isEmpty(); });
    // The rule asks the same function that the command opens from, so the item is enabled exactly
    // when there is a folder to open.
    registerCommand("sizeBrowserAction:", &BrowserActions::sizeBrowserAction,
        [this](QObject *) { return !sizeBrowserFolders().isEmpty(); });

    // The Debug menu.
    const auto folderSelected = [this, n](QObject *) { return n() > 0 && m_browserModel->isDirectorySelected(false); };
    registerCommand("deleteSubversionDirectories:", &BrowserActions::deleteSubversionDirectories, folderSelected);
    registerCommand("showSubversionDirectories:", &BrowserActions::showSubversionDirectories, folderSelected);
    registerCommand("showSizeCalculator:", &BrowserActions::showSizeCalculator, folderSelected);
    registerCommand("renameUnitTestAction:", &BrowserActions::renameUnitTestAction, [this](QObject *) {
        const ZKFileDescPtr first = m_browserModel->firstSelectedDesc(false);
        return first && first->isDirectory() && first->name() == QLatin1String("rename-test-folder");
    });
}

// ---- Sorting -------------------------------------------------------------------------------------

void BrowserActions::applySortOrder(int arrangeOrder, bool arrangeAscending, int sortOrder, bool sortAscending)
{
    // The descriptors for both levels are built together, so a caller that changes one of the four
    // values must pass the other three as they stand. Choosing grouping 3 while sorting by 5
    // descending passes 3, the present grouping direction, 5 and false.
    m_viewController->updateToSortDescriptors(
        ZKBrowserViewController::sortDescriptorsForArrangeOrder(arrangeOrder, arrangeAscending, sortOrder, sortAscending), true);
}

void BrowserActions::arrangeByAction(QObject *sender)
{
    // A sender without a code must stop here: its variant would convert to 0 and change the
    // grouping to order 0.
    const QVariant code = representedObject(sender);
    if (!code.isValid())
        return;
    ZKBrowserViewController *c = m_viewController;
    applySortOrder(code.toInt(), c->key_arrangeAscending(), c->key_sortOrder(), c->key_sortAscending());
}

void BrowserActions::arrangeAscendingAction(QObject *sender)
{
    const QVariant wanted = representedObject(sender);
    ZKBrowserViewController *c = m_viewController;
    // With the grouping ascending, a sender that names no direction makes it descending, while an
    // item carrying true leaves it ascending however often it is chosen.
    const bool ascending = isNumber(wanted) ? wanted.toBool() : !c->key_arrangeAscending();
    applySortOrder(c->key_arrangeOrder(), ascending, c->key_sortOrder(), c->key_sortAscending());
}

void BrowserActions::sortByAction(QObject *sender)
{
    const QVariant code = representedObject(sender);
    if (!code.isValid())
        return;
    // The sort direction is carried over unchanged, so choosing the current column again does not
    // turn the order round; sortAscendingAction does that.
    ZKBrowserViewController *c = m_viewController;
    applySortOrder(c->key_arrangeOrder(), c->key_arrangeAscending(), code.toInt(), c->key_sortAscending());
}

void BrowserActions::sortAscendingAction(QObject *sender)
{
    const QVariant wanted = representedObject(sender);
    ZKBrowserViewController *c = m_viewController;
    // The same choice as in arrangeAscendingAction, made on the second level; the grouping and its
    // direction go through untouched.
    const bool ascending = isNumber(wanted) ? wanted.toBool() : !c->key_sortAscending();
    applySortOrder(c->key_arrangeOrder(), c->key_arrangeAscending(), c->key_sortOrder(), ascending);
}

// ---- View options ----------------------------------------------------------------------------------

void BrowserActions::toggleViewOption(bool (ZKCommonViewOptionsModel::*getter)() const,
                                      void (ZKCommonViewOptionsModel::*setter)(bool))
{
    // Without options there is no value to turn round, so the folder is not switched to options of
    // its own either.
    const auto before = m_viewController->viewOptionsModel();
    if (!before)
        return;
    // Read before the switch, because the model that comes after it may hold another value. If
    // hidden files were off, the new model is set to on whatever it held, which is what the user
    // saw and asked for.
    const bool value = (before.get()->*getter)();
    // The folder gets options of its own; the model may be another one after the switch.
    m_viewController->switchToDirectoryViewOptions();
    if (const auto after = m_viewController->viewOptionsModel())
        (after.get()->*setter)(!value);
}

void BrowserActions::smartSortAction(QObject *)
{
    toggleViewOption(&ZKCommonViewOptionsModel::smartSort, &ZKCommonViewOptionsModel::setSmartSort);
}

void BrowserActions::showInvisiblesAction(QObject *)
{
    toggleViewOption(&ZKCommonViewOptionsModel::showInvisibles, &ZKCommonViewOptionsModel::setShowInvisibles);
}

void BrowserActions::treatPackagesAsFoldersAction(QObject *)
{
    toggleViewOption(&ZKCommonViewOptionsModel::treatPackagesAsFolders, &ZKCommonViewOptionsModel::setTreatPackagesAsFolders);
}

void BrowserActions::iconSizeAction(QObject *)
{
    // Gives the folder options of its own and does no more: no size is read from the sender or set
    // here.
    m_viewController->switchToDirectoryViewOptions();
}

void BrowserActions::reloadAction(QObject *)
{
    reloadListing();
}

void BrowserActions::parentDirectoryAction(QObject *)
{
    m_viewController->showParentDirectory();
}

void BrowserActions::selectAll(QObject *)
{
    // The model selects by position in the visible list, so the whole list is the positions 0 to
    // count - 1. An empty list gives no positions.
    const qsizetype count = m_browserModel->visibleItems().size();
    QList<qsizetype> indexes;
    indexes.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        indexes << i;
    m_browserModel->selectVisibleIndexes(indexes, false);
}

void BrowserActions::invertSelection(QObject *)
{
    const ZKFileServerItemList visible = m_browserModel->visibleItems();
    const ZKFileServerItemList selected = m_browserModel->selectedItems();
    // Items are compared by identity, not by path. The set holds plain pointers, which is enough
    // because the two lists above keep the items for as long as it is used. The lookup keeps the
    // cost in step with the number of items, even in a large folder with much selected.
    QSet<const ZKFileServerItem *> wasSelected;
    wasSelected.reserve(selected.size());
    for (const ZKFileServerItemPtr &item : selected)
        wasSelected.insert(item.get());
    QList<qsizetype> indexes;
    // The expected count: 10 visible and 3 selected reserve 7. Taking the smaller size stops the
    // result from going below zero if more items are selected than visible. It is a hint, and the
    // list grows if some selected items are not visible.
    indexes.reserve(visible.size() - qMin(visible.size(), selected.size()));
    for (qsizetype i = 0; i < visible.size(); ++i)
        if (!wasSelected.contains(visible[i].get()))
            indexes << i;
    m_browserModel->selectVisibleIndexes(indexes, false);
}

// ---- Opening and revealing -------------------------------------------------------------------------

void BrowserActions::openDocument(QObject *sender)
{
    // The Gatekeeper flag is set only by a sender whose data is a number or bool that is true. A
    // plain menu item, or one carrying something else, leaves it false.
    const QVariant flag = representedObject(sender);
    const bool ignoreGatekeeper = isNumber(flag) && flag.toBool();
    if (m_browserModel->doOpenDocument(ZKRevealBehaviorThisBrowser, m_viewController->treatPackagesAsFolderOnDoubleClick(),
                                       ignoreGatekeeper))
        return;
    // Nothing selected: the files chosen in an open dialog open as a double click opens them.
    QWidget *window = sheetWindow();
    const auto open = [window](const QStringList &paths) {
        // Chosen paths that no longer exist are left out one by one, so the rest still open. If
        // none remains, nothing is launched.
        ZKFileDescList descs;
        for (const QString &p : paths)
            if (ZKFileDescPtr d = ZKFileDesc::descNoResolve(p); d && d->stillExists())
                descs << d;
        if (!descs.isEmpty())
            ZKFileLauncher::sharedInstance().launchItems(descs, window);
    };
    if (openPanel()) {
        openPanel()(window, open);
        return;
    }
    // With no folder shown, or with the computer shown, the dialog starts in the home folder
    // instead.
    const ZKFileDescPtr folder = m_browserModel->containingDirectory();
    auto *dialog = new QFileDialog(window, ZKLocalizedString(QStringLiteral("Open")),
                                   folder && !folder->isComputer() ? folder->path() : QDir::homePath());
    // open() returns at once, while the dialog is still up, so it cannot live on the stack; it
    // deletes itself when closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // The signal comes only when the dialog is accepted, so a cancelled dialog opens nothing and
    // needs no handling.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, open);
    dialog->open();
}

void BrowserActions::addToSidebar(QObject *)
{
    // The selection is not part of the notification: the user info holds just the browser's ID,
    // and the window is the object.
    ZKNotificationCenter::defaultCenter().post(QStringLiteral("QOSidebarFavoriteAdded"), m_viewController->window(),
                                               {{QStringLiteral("browserID"), uint(m_browserModel->browserID())}});
}

void BrowserActions::openInTabAction(QObject *sender)
{
    ZKFileDescList items;
    const QVariant v = representedObject(sender);
    if (v.canConvert<ZKFileDescPtr>() && v.value<ZKFileDescPtr>())
        items << v.value<ZKFileDescPtr>();
    else
        items = m_browserModel->selectedDescs(true);
    const ZKFileDescList folders = directoriesOf(items);
    if (!folders.isEmpty())
        ZKRevealer::openItems(folders, ZKRevealParameters::params(false, {}), sheetWindow(), ZKRevealBehaviorNewTab);
}

void BrowserActions::openInNewWindowAction(QObject *)
{
    // Works on the selection or, when it is empty, on the folder shown, except the computer. Each
    // valid item is revealed by a call of its own, so three selected folders ask for a new window
    // three times.
    ZKFileDescList items = m_browserModel->selectedDescs(false);
    if (items.isEmpty())
        if (const ZKFileDescPtr folder = m_browserModel->containingDirectory(); folder && !folder->isComputer())
            items << folder;
    for (const ZKFileDescPtr &d : items)
        if (d->isValid())
            ZKRevealer::revealItem(d, ZKRevealParameters::params(false, {}), ZKRevealBehaviorNewWindow);
}

void BrowserActions::openAsRoot(QObject *)
{
    // A missing options model counts as packages not being treated as folders.
    const auto options = m_viewController->viewOptionsModel();
    m_browserModel->zoomEffectsForSelection(options && options->treatPackagesAsFolders());
    for (const ZKFileDescPtr &d : m_browserModel->selectedDescs(true))
        if (ZKFileLauncher::canLaunchSudo(d))
            ZKFileLauncher::sharedInstance().launchSudo(d);
}

void BrowserActions::showOriginalAction(QObject *)
{
    // Stays true until one original has been revealed, and so decides which of them takes this
    // browser.
    bool first = true;
    for (const ZKFileDescPtr &d : m_browserModel->selectedDescs(true)) {
        // The first item that cannot be resolved ends the command. With a good, a broken and
        // another good alias selected, the first original is shown, the alert follows and the
        // third is not tried. This gives one alert rather than one for each broken alias.
        if (!d || !d->isValid() || d->isBrokenAlias()) {
            ZKSimpleAlert::Alert alert;
            alert.window = m_viewController->window();
            alert.style = ZKSimpleAlert::Style::Critical;
            alert.message = ZKLocalizedString(QStringLiteral("Could not resolve alias."));
            alert.subMessage = ZKLocalizedString(QStringLiteral("The original file may have been moved or deleted."));
            ZKSimpleAlert::runAlert(alert);
            return;
        }
        // The first original in this browser, the others each in a new window.
        if (first)
            ZKRevealer::revealParentAndSelectItem(d, nullptr, sheetWindow(), ZKRevealBehaviorThisBrowser);
        else
            ZKRevealer::revealParentAndSelectItem(d, nullptr, nullptr, ZKRevealBehaviorNewWindow);
        first = false;
    }
}

void BrowserActions::showGetInfo(bool summary)
{
    ZKFileDescList descs = m_browserModel->selectedDescs(false);
    if (descs.isEmpty())
        if (const ZKFileDescPtr folder = m_browserModel->containingDirectory(); folder && !folder->isComputer())
            descs << folder;
    if (descs.isEmpty())
        return;
    // The two lists run in parallel: rects[i] belongs to descs[i]. A desc must not be skipped in
    // the loop, or the rectangles after it would go with the wrong items.
    QList<QRect> rects;
    rects.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        rects << m_browserModel->screenRectForItemWithDesc(d, nullptr);
    ZKCommandHandler::getInfoForDescs(descs, rects, m_viewController->window(), summary);
}

void BrowserActions::showGetInfoPanelAction(QObject *) { showGetInfo(false); }
void BrowserActions::showGetSummaryInfoPanelAction(QObject *) { showGetInfo(true); }

// The folders a size browser opens on: the selected folders, else the folder shown (not the computer).
ZKFileDescList BrowserActions::sizeBrowserFolders() const
{
    // A selection without folders gives an empty list and does not fall back to the folder shown,
    // so the size browser is disabled while only files are selected.
    if (m_browserModel->numItemsSelected() > 0)
        return directoriesOf(m_browserModel->selectedDescs(false));
    const ZKFileDescPtr shown = m_browserModel->containingDirectory();
    if (shown && !shown->isComputer())
        return {shown};
    return {};
}

void BrowserActions::sizeBrowserAction(QObject *)
{
    // One window per distinct folder.
    QSet<QByteArray> opened;
    // The path is the key, not the desc, because two descs can name the same folder.
    for (const ZKFileDescPtr &folder : sizeBrowserFolders())
        if (!opened.contains(folder->nativePath())) {
            opened.insert(folder->nativePath());
            ZKSizeBrowserController::sizeBrowser(folder);
        }
}

void BrowserActions::showSizeCalculator(QObject *)
{
    // Each selected folder's walk, on the walker's own threads (a long walk, or one stuck on a stalled
    // mount, must not hold the shared pool), shown as its folders' totals. The walker is let go on the
    // main thread once its text is handed over.
    for (const ZKFileDescPtr &folder : directoriesOf(m_browserModel->selectedDescs(false))) {
        // The walker belongs to its own callback and not to this object. The callback captures
        // nothing of the browser, so a walk goes on and shows its text even when the browser has
        // been closed meanwhile.
        auto *walker = new ZKSizeWalker(folder->nativePath());
        ZKSizeWalker::Callbacks callbacks;
        // Runs when the walk ends, whatever the flag says, so the walker is released in either
        // case. The text is made here, off the main thread, while the walker's tree still exists.
        // Deleting the walker here would destroy it while it is still calling this function.
        callbacks.finished = [walker](bool) {
            const QString text = ZKSizeWalker::folderTotals(walker->root());
            ZKPerform::onMainThread([walker, text] {
                delete walker;
                ZKDocumentController::sharedDocumentController().documentWithString(text);
            });
        };
        // The callback has to be in place before the start, since the walk of a small folder can
        // end almost at once.
        walker->start(std::move(callbacks));
    }
}

void BrowserActions::compareItemsAction(QObject *)
{
    // The rule already asks for two items, but the selection can change before the command runs,
    // and the list is indexed below.
    const ZKFileDescList descs = m_browserModel->selectedDescs(true);
    if (descs.size() == 2)
        ZKCommandHandler::compareItem(descs[0], descs[1]);
}

// ---- The Debug menu ----------------------------------------------------------------------------------

void BrowserActions::deleteSubversionDirectories(QObject *)
{
    // What would go is listed first, and nothing is removed without a yes.
    const ZKFileDescList folders = directoriesOf(m_browserModel->selectedDescs(false));
    const QStringList found = subversionDirectories(folders);
    if (found.isEmpty()) {
        ZKSimpleAlert::infoSheet(sheetWindow(), ZKLocalizedString(QStringLiteral("No Subversion directories were found.")), QString());
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.window = sheetWindow();
    alert.message = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Delete %ld Subversion directories?")), qint64(found.size()));
    alert.subMessage = listForAlert(found);
    // The result is the index in this list: 0 is Cancel, also reached with Escape, and 1 is
    // Delete. The order, escapeButton and the test in the result function must change together.
    alert.buttons = {ZKLocalizedString(QStringLiteral("Cancel")), ZKLocalizedString(QStringLiteral("Delete"))};
    alert.escapeButton = 0;
    // The alert can be answered after the browser has closed. The guard is then null and nothing
    // is deleted. The folders are captured by value, so a selection changed in the meantime does
    // not change what was agreed to.
    QPointer<QObject> guard(m_viewController);
    alert.result = [guard, folders](int button, bool) {
        if (!guard || button != 1)
            return;
        for (const ZKFileDescPtr &folder : folders)
            QODeleteManager::sharedManager().deleteMatchingItems(folder, {}, QStringLiteral(".svn"), false);
    };
    ZKSimpleAlert::runAlert(alert);
}

void BrowserActions::showSubversionDirectories(QObject *)
{
    const QStringList found = subversionDirectories(directoriesOf(m_browserModel->selectedDescs(false)));
    const QString message = found.isEmpty()
        ? ZKLocalizedString(QStringLiteral("No Subversion directories were found."))
        : ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%ld Subversion directories")), qint64(found.size()));
    // With nothing found, the joined list is an empty string and the sheet shows the message
    // alone.
    ZKSimpleAlert::infoSheet(sheetWindow(), message, listForAlert(found));
}

void BrowserActions::renameUnitTestAction(QObject *)
{
    // The rule's test is made again here because the command renames everything in the folder;
    // called without validation, it must not do that to an ordinary one.
    const ZKFileDescPtr folder = m_browserModel->firstSelectedDesc(false);
    if (!folder || !folder->isDirectory() || folder->name() != QLatin1String("rename-test-folder"))
        return;
    // Seconds since the first instant of 2001 (UTC), as the test folder's names have always read.
    const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Taken once, so the names of one run differ just in their counter. At 700000000123
    // milliseconds the base is "700000000.123000" and the names are "700000000.123000-1",
    // "700000000.123000-2" and so on.
    const QString base = QString::asprintf("%f", double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0);
    // Hidden and system entries are included so that none keeps its old name, and "." and ".." are
    // left out because they are the folder itself and its parent. Sorting by name makes the
    // numbers follow the old order.
    const QFileInfoList entries =
        QDir(folder->path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    ZKFileDescList descs;
    QStringList names;
    qint64 counter = 1;
    for (const QFileInfo &entry : entries) {
        // The two lists must stay in step: names[i] is the new name of descs[i].
        descs << ZKFileDesc::descNoResolve(entry.filePath());
        names << base + QString::asprintf("-%lld", counter++);
    }
    if (!descs.isEmpty())
        ZKFileActions::rename(descs, names, nullptr);
}

// ---- Validation ----------------------------------------------------------------------------------------

bool BrowserActions::validateToolbarItem(const QString &identifier, QObject *item) const
{
    // The answer alone cannot say whether the shared handler refused the item or does not know it;
    // this flag can. A refusal is therefore final, and the tests below see only items the handler
    // did not decide.
    bool handled = false;
    const bool shared = m_sharedActionHandler->validateToolbarItem(identifier, item, &handled);
    if (handled)
        return shared;
    const qsizetype n = m_browserModel->numItemsSelected();
    if (identifier == ZKEjectToolbarItemIdentifier) {
        // canEject needs a place for the volume's name, which the menu title uses; the button's
        // label does not change, so it is dropped.
        QString name;
        return canEject(&name);
    }
    // The button renames what is selected: never the batch renamer's empty list.
    if (identifier == ZKRenameToolbarItemIdentifier)
        return n > 0 && canRename();
    if (identifier == ZKShowInvisiblesToolbarItemIdentifier) {
        const auto options = m_viewController->viewOptionsModel();
        // Validation is also what keeps the button's tick in step with the folder shown; missing
        // options count as off.
        setTick(item, options && options->showInvisibles());
        return true;
    }
    // The flag is false, so the folder the browser acts in decides, and a selected folder makes no
    // difference to these buttons.
    if (identifier == ZKNewFolderToolbarItemIdentifier || identifier == ZKNewFileToolbarItemIdentifier)
        return destFolderForNewFile(false) != nullptr;
    // Unlike the Open menu command, the button needs a selection and so does not lead to the file
    // dialog.
    if (identifier == ZKOpenToolbarItemIdentifier)
        return n > 0;
    // Converting images needs the image editor, which this system does not have yet.
    if (identifier == ZKConvertImageToolbarItemIdentifier)
        return false;
    if (identifier == ZKSizeBrowserToolbarItemIdentifier)
        return !sizeBrowserFolders().isEmpty();
    if (identifier == ZKGetInfoToolbarItemIdentifier)
        return ZKCommandHandler::canGetInfo() && (n > 0 || m_browserModel->containingDirectory());
    return true;
}
