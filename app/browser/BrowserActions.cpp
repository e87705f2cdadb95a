/*
 * Runs the file commands of one browser. A command is registered with a rule that enables its menu
 * item; when run, it reads the selection from the browser model and hands the work to a trash,
 * copy, delete, compression or file-creation service. Where the outcome matters here, an action
 * token is kept under a kind before the work starts, and the success or failure notification
 * brings it back to pick the completion step. Trashing and cutting hide items at once through the
 * model's item filter, which is lifted when the operation ends. Prompts answer later, so callbacks
 * that use this object first check that the view controller still lives.
 */
#include "BrowserActions.h"
#include "ZKPluginManager.h"
#include "ZKRevealer.h"

#include "BrowserModel.h"
#include "QOCompressManager.h"
#include "QOCopyManager.h"
#include "QODeleteManager.h"
#include "QOFileCreation.h"
#include "QOFileOperationKeys.h"
#include "QOTrashManager.h"
#include "ZKBrowserViewController.h"
#include "ZKChooseDestinationPanel.h"
#include "ZKCommonViewOptionsModel.h"
#include "ZKFileActions.h"
#include "ZKFileDescArray.h"
#include "ZKFileNamingManager.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuItem.h"
#include "ZKPathUtilities.h"
#include "ZKPromptForStringPanelController.h"
#include "ZKRenamer.h"
#include "ZKSecureDeletePanelController.h"
#include "ZKServerItemFilter.h"
#include "ZKSharedActionHandler.h"
#include "ZKSimpleAlert.h"
#include "ZKTrashAttributesStore.h"
#include "ZKUserDefaults.h"
#include "ZKVolumeUnmounter.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFileInfo>
#include <QToolTip>
#include <algorithm>

namespace {
// Built on first use and returned by reference, so setBatchRenamer replaces the one function
// shared by all browsers. It is empty until set, and an empty function tests false.
BrowserActions::BatchRenamer &batchRenamer()
{
    static BrowserActions::BatchRenamer renamer;
    return renamer;
}

// Shared by all browsers like the batch renamer. While it is empty, newItemSucceeded opens a new
// text file through the desktop services.
BrowserActions::TextEditorOpener &textEditorOpener()
{
    static BrowserActions::TextEditorOpener opener;
    return opener;
}

// Null entries are skipped, so the result can be shorter than the input. Code that pairs sources
// with folders by index has to build both lists itself, as duplicateAction does.
QList<QUrl> urlsOf(const ZKFileDescList &descs)
{
    QList<QUrl> urls;
    urls.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d)
            urls << d->URL();
    return urls;
}

// A boolean default the application registers; `fallback` when it is not registered (tests).
bool boolDefault(const QString &key, bool fallback)
{
    // An unregistered key gives an invalid QVariant, which toBool() would turn into false. Testing
    // validity first keeps a stored false apart from a missing value.
    const QVariant v = ZKUserDefaults::standardUserDefaults().objectForKey(key);
    return v.isValid() ? v.toBool() : fallback;
}

// The source and new URLs of a copy-engine run (trash, copy, duplicate), in step.
void copyResults(const ZKActionTokenPtr &token, QList<QUrl> *originals, QList<QUrl> *made)
{
    // A token without results counts as an empty list, so the callers get two empty lists and no
    // error.
    for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        // A dictionary that lacks either URL list is passed over whole, since adding one side
        // alone would shift the pairs after it. The two lists inside one dictionary may still
        // differ in length, which is why trashSucceeded compares the sizes.
        if (!r.contains(kZKFOPluginCopy) || !r.contains(kZKFOPluginOriginalURLs) || !r.contains(kZKFOPluginNewURLs))
            continue;
        for (const QVariant &u : r.value(kZKFOPluginOriginalURLs).toList())
            originals->append(u.toUrl());
        for (const QVariant &u : r.value(kZKFOPluginNewURLs).toList())
            made->append(u.toUrl());
    }
}

// Answers null for a URL that is not a local file, an empty one included; callers have to test the
// result.
ZKFileDescPtr descOfURL(const QUrl &url)
{
    return url.isLocalFile() ? ZKFileDesc::descNoResolve(url.toLocalFile()) : nullptr;
}

// URLs without a local file are dropped, so positions in the result need not match those in the
// input.
ZKFileDescList descsOfURLs(const QList<QUrl> &urls)
{
    ZKFileDescList out;
    for (const QUrl &u : urls)
        if (ZKFileDescPtr d = descOfURL(u))
            out << d;
    return out;
}

// A typed name refused: a beep and, under the pointer, what a name may be.
void refuseTypedName()
{
    QApplication::beep();
    QToolTip::showText(QCursor::pos(), ZKRenamer::refusedNameExplanation());
}

// An item in a freedesktop trash ("…/files/<name>" beside "…/info/<name>.trashinfo").
bool isInFreedesktopTrash(const ZKFileDescPtr &d)
{
    // For "/t/files/a.txt" the folder is "/t/files" and the file looked for is
    // "/t/info/a.txt.trashinfo". An item deeper inside a trashed folder normally fails the first
    // test, because its parent is not called "files". The desc must not be null.
    const QFileInfo f(d->path());
    const QString folder = f.absolutePath();
    if (QFileInfo(folder).fileName() != QLatin1String("files"))
        return false;
    return QFileInfo::exists(QFileInfo(folder).absolutePath() + QStringLiteral("/info/") + f.fileName() +
                             QStringLiteral(".trashinfo"));
}
} // namespace

// The handlers recognise their own runs by token: a success or failure whose token is not kept
// here changes nothing. The canceled notification is handled without reading a token, so its
// handler looks at the pending trash tokens instead.
BrowserActions::BrowserActions(BrowserModel *browserModel, ZKBrowserViewController *viewController)
    : m_browserModel(browserModel), m_viewController(viewController),
      m_sharedActionHandler(std::make_unique<ZKSharedActionHandler>(viewController))
{
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    m_succeeded = center.addObserver(kActionTokenNotificationName, nullptr,
                                     [this](const ZKNotification &n) { actionTokenNotification(n); });
    m_failed = center.addObserver(kActionTokenFailedNotificationName, nullptr,
                                  [this](const ZKNotification &n) { actionTokenFailedNotification(n); });
    m_trashCanceled = center.addObserver(kQOTrashActionCanceled, nullptr, [this](const ZKNotification &) { trashCanceledNotification(); });
    registerCommands();
}

// The body runs before the members are destroyed, so the shared handler still exists when its
// delegate is cleared.
BrowserActions::~BrowserActions()
{
    m_sharedActionHandler->clearDelegate();
}

void BrowserActions::setBatchRenamer(BatchRenamer renamer) { batchRenamer() = std::move(renamer); }
// Either source is enough: a function set by the application or the loaded plug-in. renameAction
// tries them in this same order.
bool BrowserActions::hasBatchRenamer()
{
    return batchRenamer() || ZKPluginManager::loadedPlugin(ZKPluginManager::kBatchRenameID);
}
void BrowserActions::setTextEditorOpener(TextEditorOpener opener) { textEditorOpener() = std::move(opener); }

// ---- Services of the commands ------------------------------------------------------------------

QWidget *BrowserActions::sheetWindow() const
{
    return m_browserModel ? m_browserModel->sheetWindow() : nullptr;
}

// Used both by the rules that enable the menu items and by the commands themselves, so the two
// apply the same test. Null means that nothing can be created there.
ZKFileDescPtr BrowserActions::destFolderForNewFile(bool inSelectedFolder) const
{
    if (!m_viewController)
        return nullptr;
    ZKFileDescPtr folder = inSelectedFolder ? m_viewController->actionTargetInSelectedDirectory()
                                            : m_viewController->actionTargetDirectory();
    // The checks below judge the desc that freshDesc answers and not the one the view controller
    // held. Its answer may be null, hence the second null test.
    if (folder)
        folder = folder->freshDesc();
    if (!folder || !folder->isDirectory() || folder->isReadOnly() || !folder->isWritable())
        return nullptr;
    return folder;
}

// For callers that need the topmost selected descs but not the list of what was hidden, which is
// dropped here.
ZKFileDescList BrowserActions::hideSelectedItemsFromUser(bool keepNetworkItems)
{
    ZKFileDescList hidden;
    return hideSelection(keepNetworkItems, &hidden);
}

// Returns the selected items left after removeItemsWithParentInList, and appends to `hidden` those
// it took out of the display. The two can differ: with a local folder and a network folder
// selected and keepNetworkItems true, both are returned but only the local one is hidden.
ZKFileDescList BrowserActions::hideSelection(bool keepNetworkItems, ZKFileDescList *hidden)
{
    const ZKFileServerItemList items = ZKServerItemFilter::removeItemsWithParentInList(m_browserModel->selectedItems());
    ZKFileDescList result;
    ZKFileServerItemList removed;
    result.reserve(items.size());
    for (const ZKFileServerItemPtr &item : items) {
        const ZKFileDescPtr &d = item->desc();
        result << d;
        if (keepNetworkItems && d->isNetwork())
            continue;
        hidden->append(d);
        removed << item;
    }
    if (!removed.isEmpty()) {
        // Two steps are needed: the first takes away the rows shown now, the second keeps the
        // files out if the listing is read again before the operation ends. The filter gets the
        // whole of `hidden`, which for a cut still holds the items of earlier cuts that have not
        // ended.
        m_browserModel->removeItemsFromDisplay(removed);
        m_browserModel->setItemFilter(ZKServerItemFilter::filterByAddingFiles(*hidden, m_browserModel->itemFilter()));
    }
    return result;
}

// Replaces the selection. The last argument asks for selection on reload as well, because a file
// just made may not be in the listing yet.
void BrowserActions::selectDescs(const ZKFileDescList &descs)
{
    m_browserModel->selectDescs(descs, false, true);
}

// The sender serves as the return channel: the caller passes an object and reads its
// "viewController" property afterwards. A null sender is ignored.
void BrowserActions::viewControllerForFirstResponder(QObject *sender)
{
    if (sender)
        sender->setProperty("viewController", QVariant::fromValue<QObject *>(m_viewController));
}

// ---- Commands ----------------------------------------------------------------------------------

void BrowserActions::registerCommand(const char *action, void (BrowserActions::*method)(QObject *), Validator validate)
{
    // Wraps a member function and its rule for registerAction. The rule first turns off an item
    // tagged for the selection when nothing is selected, and only then asks the command's own
    // rule. A command registered without a rule is enabled.
    registerAction(
        QString::fromLatin1(action), [this, method](QObject *sender) { (this->*method)(sender); },
        [this, validate = std::move(validate)](QObject *item) {
            // An item tagged kSelectionItemTag where the menus are built acts on the selection.
            if (const auto *menuItem = qobject_cast<const QAction *>(item);
                menuItem && ZKMenuItemTag(menuItem) == kSelectionItemTag && m_browserModel->numItemsSelected() == 0)
                return false;
            return !validate || validate(item);
        });
}

// Says nothing about whether something is selected; the rules that need a selection test the count
// themselves.
bool BrowserActions::noUnmodifiableItem() const
{
    return !containsUnmodifiableItem(m_browserModel->selectedDescs(false), true, true);
}

// One modifiable item can be renamed in the prompt, so n == 1 is enough. Three items need a batch
// renamer, and one unmodifiable item among them disables the command. With nothing selected the
// answer rests on the batch renamer alone.
bool BrowserActions::canRename() const
{
    const qsizetype n = m_browserModel->numItemsSelected();
    if (n > 0 && !noUnmodifiableItem())
        return false;
    return n == 1 || hasBatchRenamer();
}

// The selection decides when there is one, otherwise the folder shown. `name` is filled only when
// the command is enabled for a single volume, and the menu title then shows it; with two volumes
// selected it stays empty and the title is the plain "Eject".
bool BrowserActions::canEject(QString *name) const
{
    name->clear();
    if (m_browserModel->numItemsSelected() > 0) {
        const ZKFileDescList descs = m_browserModel->selectedDescs(false);
        const bool enabled = !containsNoVolume(descs) && !containsUnejectable(descs);
        if (enabled && descs.size() == 1)
            *name = descs.first()->displayName();
        return enabled;
    }
    // Nothing is selected, so the folder shown must itself be a volume. A network volume qualifies
    // even when it does not report itself ejectable.
    const ZKFileDescPtr folder = m_browserModel->containingDirectory();
    if (!folder || !folder->isVolume() || !(folder->isEjectable() || folder->isNetwork()))
        return false;
    *name = folder->displayName();
    return true;
}

// The rules run when a menu item is validated, and some of them also set its title. Such a rule
// has to set the title on the disabled path too, or the item would keep the text of an earlier
// selection.
void BrowserActions::registerCommands()
{
    const auto hasSelection = [this](QObject *) { return m_browserModel->numItemsSelected() > 0; };
    registerCommand("moveToTrashAction:", &BrowserActions::moveToTrashAction, sharedRule("moveToTrashAction:"));
    registerCommand("deleteAction:", &BrowserActions::deleteAction, sharedRule("deleteAction:"));
    registerCommand("secureDeleteAction:", &BrowserActions::secureDeleteAction, sharedRule("secureDeleteAction:"));
    registerCommand("copyAction:", &BrowserActions::copyAction, hasSelection);
    registerCommand("moveAction:", &BrowserActions::moveAction, sharedRule("moveAction:"));
    registerCommand("duplicateAction:", &BrowserActions::duplicateAction, sharedRule("duplicateAction:"));
    // Links need a selection without links in it, in a folder that can take them.
    const auto canLink = [this](bool symbolic) {
        // `symbolic` is captured by value because the rule runs long after the outer lambda has
        // returned. Symbolic links add one condition, that the parent folder supports them.
        return [this, symbolic](QObject *) {
            return m_browserModel->numItemsSelected() > 0 && !containsAlias(m_browserModel->selectedDescs(false)) &&
                   (!symbolic || m_browserModel->isParentDirectoryOfSelectedItemSupportSymlinks()) &&
                   m_browserModel->isParentDirectoryOfSelectedItemModifiable();
        };
    };
    registerCommand("makeAliasAction:", &BrowserActions::makeAliasAction, canLink(false));
    registerCommand("makeSymbolicLinkAction:", &BrowserActions::makeSymbolicLinkAction, canLink(true));
    const auto hasTargetFolder = [this](QObject *sender) { return destFolderForNewFile(insideSelectedFolder(sender)) != nullptr; };
    registerCommand("newFolderAction:", &BrowserActions::newFolderAction, hasTargetFolder);
    registerCommand("newFileAction:", &BrowserActions::newFileAction, hasTargetFolder);
    registerCommand("newFolderWithSelectionAction:", &BrowserActions::newFolderWithSelectionAction, [this](QObject *item) {
        const qsizetype n = m_browserModel->numItemsSelected();
        const QString title = menuBarString("New Folder with Selection");
        // One item gives "New Folder with Selection (1 Item)…" and three give "(3 Items)…". When
        // the command is disabled the title carries no count.
        const bool enabled = n > 0 && destFolderForNewFile(insideSelectedFolder(item)) && noUnmodifiableItem();
        if (!enabled) {
            setMenuItemTitle(item, ZKStringWithFormat(QStringLiteral("%@…"), title));
            return false;
        }
        const QString count = ZKStringWithFormat(menuBarString(n == 1 ? "(%lu Item)" : "(%lu Items)"), qint64(n));
        setMenuItemTitle(item, ZKStringWithFormat(QStringLiteral("%@ %@…"), title, count));
        return true;
    });
    // Only a count of exactly one shows "Rename..."; none or several show "Batch Rename...",
    // matching the branch that renameAction takes.
    registerCommand("renameAction:", &BrowserActions::renameAction, [this](QObject *item) {
        setMenuItemTitle(item, menuBarString(m_browserModel->numItemsSelected() == 1 ? "Rename..." : "Batch Rename..."));
        return canRename();
    });
    registerCommand("changeExtensionAction:", &BrowserActions::changeExtensionAction,
                    [this](QObject *) { return m_browserModel->numItemsSelected() > 0 && noUnmodifiableItem(); });
    // Only items in a trash go back: those of a freedesktop trash, and those we trashed with a
    // recorded place.
    registerCommand("putBackAction:", &BrowserActions::putBackAction, [this](QObject *) {
        // One item that can go back is enough to enable the command; putBackAction passes over the
        // others.
        const ZKFileDescList descs = m_browserModel->selectedDescs(false);
        return std::any_of(descs.begin(), descs.end(), [](const ZKFileDescPtr &d) {
            return d && (isInFreedesktopTrash(d) || !ZKTrashAttributesStore::sharedInstance().putBackLocation(d->path()).isEmpty());
        });
    });
    registerCommand("compress:", &BrowserActions::compress, hasSelection);
    registerCommand("decompress:", &BrowserActions::decompress, [this](QObject *) {
        // Only the first selected item is tested here, without resolving aliases, to keep the rule
        // cheap while a menu opens.
        const ZKFileDescPtr first = m_browserModel->firstSelectedDesc(false);
        return first && QOCompressManager::isExpandableFile(first);
    });
    registerCommand("ejectAction:", &BrowserActions::ejectAction, [this](QObject *item) {
        QString name;
        const bool enabled = canEject(&name);
        const QString eject = menuBarString("Eject");
        setMenuItemTitle(item, name.isEmpty() ? eject : ZKStringWithFormat(QStringLiteral("%@ \"%@\""), eject, name));
        return enabled;
    });
    registerBrowserCommands();
    registerAction(QStringLiteral("viewControllerForFirstResponder:"), [this](QObject *sender) { viewControllerForFirstResponder(sender); });
    // The shared commands, and the clipboard (a cut hides what it cut, network items too).
    m_sharedActionHandler->registerForwardedActions(*this);
    registerAction(QStringLiteral("copy:"), [this](QObject *sender) { m_sharedActionHandler->copy(sender); }, sharedRule("copy:"));
    registerAction(QStringLiteral("paste:"), [this](QObject *sender) { m_sharedActionHandler->paste(sender); }, sharedRule("paste:"));
    registerAction(
        QStringLiteral("cut:"),
        [this](QObject *sender) {
            // The cut runs first, while the items are still displayed and selected; hiding takes
            // them out of the display. What was hidden is remembered in m_hiddenForCut until
            // cutEnded lifts it.
            m_sharedActionHandler->cut(sender);
            hideSelection(false, &m_hiddenForCut);
        },
        sharedRule("cut:"));
}

// Has to run before items are hidden or deleted, because the neighbour is worked out from the
// current selection. There is one slot, so a later trash or delete replaces the item remembered by
// an earlier one.
void BrowserActions::rememberAfterSelectionItem()
{
    m_afterSelectionItem = m_browserModel->afterSelectionItem();
}

void BrowserActions::moveToTrashAction(QObject *)
{
    rememberAfterSelectionItem();
    ZKFileDescList hidden;
    // Network items are in `descs` and are trashed too, but stay visible while the run lasts.
    // `hidden` holds only what the filter must give back.
    const ZKFileDescList descs = hideSelection(true, &hidden);
    if (descs.isEmpty())
        return;
    const ZKActionTokenPtr token = ZKActionToken::moveToTrash();
    // The token and its hidden items are recorded before the trash manager starts, so a completion
    // that comes early still finds both. The map is keyed by the token's address, and
    // trashSucceeded or showHiddenItemsAgain takes the entry out.
    keep(TrashKind, token);
    m_hiddenForTrash.insert(token.get(), hidden);
    QOTrashManager::sharedManager().trashURLs(urlsOf(descs), token);
}

void BrowserActions::deleteAction(QObject *)
{
    rememberAfterSelectionItem();
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    // Deleting for good always asks, whatever the warning before emptying the trash says.
    ZKSimpleAlert::Alert alert;
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.window = sheetWindow();
    alert.message = ZKLocalizedString(QStringLiteral("WARNING!"));
    alert.subMessage = ZKLocalizedString(QStringLiteral("This action bypasses the Trash. You cannot undo this action."));
    alert.buttons = {ZKLocalizedString(QStringLiteral("Cancel")), ZKLocalizedString(QStringLiteral("Delete"))};
    // The number is an index into the buttons: 0 is Cancel, so Escape cancels, and 1 is Delete,
    // which the result callback tests.
    alert.escapeButton = 0;
    // The answer can come after the view controller is gone, in which case the callback does
    // nothing. `descs` is copied into it, so the files deleted are those selected when the
    // question was asked, even if the selection has changed since.
    QPointer<QObject> guard(m_viewController);
    alert.result = [this, guard, descs](int button, bool) {
        if (guard && button == 1 && !descs.isEmpty())
            deleteDescs(descs);
    };
    ZKSimpleAlert::runAlert(alert);
}

// Unlike trashing, this hides nothing in advance, so a failure only has to forget the token.
void BrowserActions::deleteDescs(const ZKFileDescList &descs)
{
    const ZKActionTokenPtr token = ZKActionToken::delete_();
    keep(DeleteKind, token);
    QODeleteManager::sharedManager().deleteWithActionToken(token, descs, 0, false);
}

void BrowserActions::secureDeleteAction(QObject *)
{
    rememberAfterSelectionItem();
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    if (descs.isEmpty())
        return;
    const ZKActionTokenPtr token = ZKActionToken::delete_();
    // Kept under the same kind as a plain delete, so success selects the remembered neighbour in
    // the same way.
    keep(DeleteKind, token);
    ZKSecureDeletePanelController::runWithDescs(descs, true, nullptr, sheetWindow(), token);
}

void BrowserActions::copyAction(QObject *) { chooseDestination(true); }
void BrowserActions::moveAction(QObject *) { chooseDestination(false); }

void BrowserActions::chooseDestination(bool copy)
{
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    if (descs.isEmpty())
        return;
    const auto options = m_browserModel->viewOptionsModel();
    const bool showInvisibles = options && options->showInvisibles();
    // The callback captures only values and not this object, so it needs no guard. Its token is
    // not kept either: the completions below take no part in a copy or move to a chosen folder.
    ZKChooseDestinationPanel::chooseDestination(
        QString::fromUtf8(descs.first()->parentPath()), sheetWindow(), showInvisibles, [descs, copy](const QString &path) {
            // The chosen path is looked at again when the panel answers, and anything that is not
            // a directory by then is refused with a beep.
            const ZKFileDescPtr folder = ZKFileDesc::descResolve(path);
            if (!folder || !folder->isDirectory()) {
                QApplication::beep();
                return;
            }
            QOCopyManager::sharedManager().kopyWithActionToken(copy ? ZKActionToken::kopy() : ZKActionToken::move(), copy,
                                                               urlsOf(descs), folder->URL(), false);
        });
}

void BrowserActions::duplicateAction(QObject *)
{
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    m_viewController->appendIconPositionMap(m_viewController->iconPositionMapForSelection(false));
    // The lists run in step: folders[i] is where the copy of sources[i] goes. Selected items may
    // lie in different folders, so /a/x and /b/y give the folders /a and /b. An item without a
    // containing folder is left out of both lists.
    QList<QUrl> sources, folders;
    for (const ZKFileDescPtr &d : descs) {
        const ZKFileDescPtr folder = m_browserModel->containingDirectoryOfFile(d);
        if (!folder)
            continue;
        sources << d->URL();
        folders << folder->URL();
    }
    if (sources.isEmpty())
        return;
    const ZKActionTokenPtr token = ZKActionToken::duplicate();
    keep(DuplicateKind, token);
    QOCopyManager::sharedManager().kopyWithActionToken(token, true, sources, folders, {}, true, false);
}

void BrowserActions::makeAliasAction(QObject *) { doMakeAliasAction(0); }
void BrowserActions::makeSymbolicLinkAction(QObject *) { doMakeAliasAction(1); }

// aliasType is 1 for a symbolic link and 0 for an alias file. It picks both the token and the kind
// of link that createAliases makes.
void BrowserActions::doMakeAliasAction(int aliasType)
{
    const ZKFileDescList descs = m_browserModel->selectedDescs(true);
    m_viewController->appendIconPositionMap(m_viewController->iconPositionMapForSelection(false));
    // Sources and folders stay paired by index, as in duplicateAction, so each link is made beside
    // its own item.
    ZKFileDescList sources, folders;
    for (const ZKFileDescPtr &d : descs) {
        const ZKFileDescPtr folder = m_browserModel->containingDirectoryOfFile(d);
        if (!folder)
            continue;
        sources << d;
        folders << folder;
    }
    if (sources.isEmpty())
        return;
    const ZKActionTokenPtr token = aliasType == 1 ? ZKActionToken::makeSymbolicLink() : ZKActionToken::makeAlias();
    keep(AliasKind, token);
    ZKFileActions::createAliases(sources, folders, {}, aliasType, token);
}

// The menu item's data tells whether the new item goes inside the selected folder: true or 1 means
// yes, missing data or another sender means no.
bool BrowserActions::insideSelectedFolder(QObject *sender) const
{
    const auto *item = qobject_cast<const QAction *>(sender);
    if (!item)
        return false;
    const QVariant v = item->data();
    const int type = v.typeId();
    // The type is checked first because QVariant turns a string such as "abc" into true, and data
    // of that sort carries no answer to this question.
    if (type != QMetaType::Bool && type != QMetaType::Int && type != QMetaType::LongLong && type != QMetaType::UInt)
        return false;
    return v.toBool();
}

void BrowserActions::newFolderAction(QObject *sender)
{
    // The folder is looked up again and not taken from the rule, since the selection or the
    // permissions may have changed after the menu was validated.
    const ZKFileDescPtr folder = destFolderForNewFile(insideSelectedFolder(sender));
    if (!folder) {
        QApplication::beep();
        return;
    }
    promptForNewItem(folder, true, false);
}

void BrowserActions::newFileAction(QObject *sender)
{
    const ZKFileDescPtr folder = destFolderForNewFile(insideSelectedFolder(sender));
    if (!folder) {
        QApplication::beep();
        return;
    }
    promptForNewItem(folder, false, false);
}

void BrowserActions::newFolderWithSelectionAction(QObject *)
{
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    if (descs.isEmpty())
        return;
    // The new folder goes beside the first selected item, whatever folder the other items are in.
    const ZKFileDescPtr folder = m_browserModel->containingDirectoryOfFile(descs.first());
    if (!folder || !folder->isDirectory()) {
        QApplication::beep();
        return;
    }
    // Kept in a member because the move waits for the folder to exist; newItemSucceeded moves
    // these items into it.
    m_newlyFolderSelection = descs;
    promptForNewItem(folder, true, true);
}

void BrowserActions::promptForNewItem(const ZKFileDescPtr &folder, bool folderKind, bool withSelection)
{
    QString name = folderKind ? QOFileCreation::untitledFolderName() : QOFileCreation::untitledFileName();
    if (!folderKind) {
        // The extension is the stored default, or "txt" when none is registered. A stored "md"
        // turns "untitled.txt" into "untitled.md"; a stored empty string leaves the name as it is.
        const QString extension = ZKUserDefaults::standardUserDefaults().objectForKey(kDefaultTextFileExtension).isValid()
            ? ZKUserDefaults::standardUserDefaults().stringForKey(kDefaultTextFileExtension)
            : QStringLiteral("txt");
        if (!extension.isEmpty())
            name = ZKPathUtilities::strictStringByDeletingPathExtension(name) + QLatin1Char('.') + extension;
    }
    // The name is made unique within the target folder as a full path, and only its last part is
    // offered in the prompt. An empty answer means no free name was found.
    const QString unique = ZKFileNamingManager::sharedInstance().uniqueName(folder->path() + QLatin1Char('/') + name);
    if (unique.isEmpty()) {
        QApplication::beep();
        return;
    }
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(folderKind ? QStringLiteral("New Folder") : QStringLiteral("New File"));
    request.defaultText = QFileInfo(unique).fileName();
    request.parentWindow = sheetWindow();
    // For a file only the part before the extension is selected, so typing a name keeps the
    // extension.
    request.selectNameOnly = !folderKind;
    QPointer<QObject> guard(m_viewController);
    request.callback = [this, guard, folder, folderKind, withSelection](bool ok, const QString &result, const QVariant &) {
        if (!guard)
            return;
        // An empty name counts as a cancel. The remembered selection is then dropped, so that it
        // is not moved into a folder made later.
        if (ok && !result.isEmpty())
            createNewItem(folder, result, folderKind, withSelection);
        else if (withSelection)
            m_newlyFolderSelection.clear();
    };
    ZKPromptForStringPanelController::panel(request);
}

void BrowserActions::createNewItem(const ZKFileDescPtr &folder, const QString &typed, bool folderKind, bool withSelection)
{
    QString name = typed;
    // A slash would split the path, so "a/b" becomes "a:b". This comes before the validity check,
    // which therefore judges the name that will be used on disk.
    name.replace(QLatin1Char('/'), QLatin1Char(':'));
    if (!ZKPathUtilities::isValidFileName(name)) {
        refuseTypedName();
        return;
    }
    const QString path = folder->path() + QLatin1Char('/') + name;
    // The prompt offered a free name, but the user may have typed one that is taken; the command
    // stops before it touches the existing item.
    if (ZKFileDesc::descNoResolve(path)->stillExists()) {
        QApplication::beep();
        return;
    }
    // withSelection is tested first, because such a call has folderKind set too. The count is 0
    // here since this run only makes the folder; newItemSucceeded starts a second run with the
    // real count for the move.
    ZKActionTokenPtr token = withSelection ? ZKActionToken::createNewFolderWithSelection(0)
                             : folderKind  ? ZKActionToken::createNewFolder()
                                           : ZKActionToken::createNewFile();
    keep(NewItemKind, token);
    if (folderKind)
        ZKFileActions::newFolder(folder, name, token);
    else
        ZKFileActions::newFile(folder, name, token);
    // The value posted under the name key is the full path, not just the typed name.
    ZKNotificationCenter::defaultCenter().post(kZKNewItemWillBeCreatedNotification, this, {{kZKNewItemNameKey, path}});
}

void BrowserActions::renameAction(QObject *)
{
    const ZKFileServerItemList items = m_browserModel->selectedItems();
    // One item is renamed through the prompt. The callback holds that item, so the name goes to it
    // even if the selection changes while the panel is open.
    if (items.size() == 1) {
        const ZKFileServerItemPtr item = items.first();
        ZKPromptForStringPanelController::Request request;
        request.title = ZKLocalizedString(QStringLiteral("Rename"));
        request.defaultText = item->desc()->displayNameForRename();
        request.parentWindow = sheetWindow();
        request.selectNameOnly = true;
        QPointer<QObject> guard(m_viewController);
        request.callback = [this, guard, item](bool ok, const QString &result, const QVariant &) {
            if (guard && ok)
                m_browserModel->renameItem(item, result);
        };
        ZKPromptForStringPanelController::panel(request);
        return;
    }
    // The home directory is left out of a batch, so the list can be shorter than the selection.
    ZKFileDescList descs;
    for (const ZKFileServerItemPtr &item : items)
        if (!item->desc()->isHomeDirectory())
            descs << item->desc();
    // A renamer set by the application goes before the plug-in. The beep means the plug-in did not
    // take the items.
    if (batchRenamer())
        batchRenamer()(descs);
    else if (!ZKPluginManager::processItems(ZKPluginManager::kBatchRenameID, descs, {}))
        QApplication::beep();
}

void BrowserActions::changeExtensionAction(QObject *)
{
    const ZKFileDescPtr first = m_browserModel->firstSelectedDesc(false);
    if (!first || !first->isValid())
        return;
    ZKPromptForStringPanelController::Request request;
    request.title = ZKLocalizedString(QStringLiteral("Extension"));
    // The prompt starts with the extension of the first selected item. Only the typed text goes to
    // the model; unlike renameAction, the callback holds no item.
    request.defaultText = first->extension();
    request.parentWindow = sheetWindow();
    QPointer<QObject> guard(m_viewController);
    request.callback = [this, guard](bool ok, const QString &result, const QVariant &) {
        if (guard && ok)
            m_browserModel->setItemsExtension(result);
    };
    ZKPromptForStringPanelController::panel(request);
}

void BrowserActions::putBackAction(QObject *)
{
    // Every selected item: those of a freedesktop trash go back by their ".trashinfo" (whoever
    // trashed them); others by the place recorded when we trashed them. A place that is taken
    // is the engine's question.
    QList<QUrl> trashed;
    // Items of a freedesktop trash are collected for one call. The others may have different
    // recorded folders, so each is moved by a run of its own.
    for (const ZKFileDescPtr &d : m_browserModel->selectedDescs(false)) {
        if (isInFreedesktopTrash(d)) {
            trashed << d->URL();
            continue;
        }
        const QString location = ZKTrashAttributesStore::sharedInstance().putBackLocation(d->path());
        // The recorded place is the folder the item came from. If none is recorded, or it is no
        // longer a directory, the item stays where it is.
        const ZKFileDescPtr folder = location.isEmpty() ? nullptr : ZKFileDesc::descNoResolve(location);
        if (folder && folder->isValid() && folder->isDirectory())
            QOCopyManager::sharedManager().kopyWithActionToken(ZKActionToken::move(), false, {d->URL()}, folder->URL(), false);
    }
    if (!trashed.isEmpty())
        QOTrashManager::sharedManager().putBackURLs(trashed, ZKActionToken::move());
}

void BrowserActions::compress(QObject *sender)
{
    const ZKFileDescList descs = m_browserModel->selectedDescs(false);
    if (descs.isEmpty())
        return;
    qint64 format = 0;
    // The tag of the menu item names the format. A tag below 1, or a sender that is no menu item,
    // falls back to the stored default, and a default outside 1 to 19 becomes 1: tag 0 with
    // default 7 gives 7, tag 0 with default 25 gives 1.
    if (const auto *item = qobject_cast<const QAction *>(sender))
        format = ZKMenuItemTag(item);
    if (format < 1) {
        format = ZKUserDefaults::standardUserDefaults().integerForKey(QStringLiteral("ZKDefaultCompressionFormat"));
        if (format < 1 || format > 19)
            format = 1;
    }
    m_browserModel->compressDescs(descs, int(format));
}

void BrowserActions::decompress(QObject *)
{
    // Aliases are resolved here, so the model is asked to expand the archive itself and not the
    // alias to it.
    const ZKFileDescList descs = m_browserModel->selectedDescs(true);
    if (descs.isEmpty())
        return;
    m_browserModel->expandDescs(descs);
}

void BrowserActions::ejectAction(QObject *)
{
    // Reads the keyboard as the command runs, so Alt has to be held at that moment to pass the
    // option on.
    const int modifiers = (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) ? ZKVolumeUnmounter::OptionModifier : 0;
    const ZKFileDescList descs = m_browserModel->selectedDescs(true);
    if (descs.isEmpty()) {
        const ZKFileDescPtr dir = m_browserModel->containingDirectory();
        if (dir && dir->isVolume())
            ZKVolumeUnmounter::ejectVolumeWithModifiers(dir, modifiers);
        return;
    }
    // Selected items that are not volumes are passed over, and the volumes go out together in one
    // call.
    ZKFileDescList volumes;
    for (const ZKFileDescPtr &d : descs)
        if (d->isVolume())
            volumes << d;
    if (!volumes.isEmpty())
        ZKVolumeUnmounter::ejectVolumesWithModifiers(volumes, modifiers);
}

// ---- Completions -------------------------------------------------------------------------------

bool BrowserActions::takeToken(Kind kind, const ZKActionTokenPtr &token)
{
    // True only for a token kept under this kind. Taking it out makes the completion run once: a
    // second notification with the same token finds nothing.
    return m_tokens[kind].removeOne(token);
}

// At most one branch runs, because the chain stops at the first kind that held the token. A token
// kept under none of them is ignored.
void BrowserActions::actionTokenNotification(const ZKNotification &n)
{
    const ZKActionTokenPtr token = ZKActionTokenFromUserInfo(n.userInfo);
    if (!token)
        return;
    if (takeToken(TrashKind, token))
        trashSucceeded(token);
    else if (takeToken(DeleteKind, token)) {
        selectAfterSelectionItem();
        m_browserModel->scrollToSelection();
    } else if (takeToken(DuplicateKind, token))
        duplicateSucceeded(token);
    else if (takeToken(NewItemKind, token))
        newItemSucceeded(token);
    else if (takeToken(AliasKind, token))
        aliasSucceeded(token);
}

void BrowserActions::selectAfterSelectionItem()
{
    if (m_afterSelectionItem && !ZKUserDefaults::standardUserDefaults().boolForKey(kZKDisableItemSelectionAfterTrashing))
        selectDescs({m_afterSelectionItem->desc()});
    // Forgotten even when the user default turns the selection off, so that a later completion
    // does not select an outdated neighbour.
    m_afterSelectionItem.reset();
}

void BrowserActions::trashSucceeded(const ZKActionTokenPtr &token)
{
    QList<QUrl> originals, made;
    copyResults(token, &originals, &made);
    // The lists are read by index, so nothing is recorded unless they match in size. For
    // /home/a.txt the store gets the folder "/home" under the file's path in the trash, which is
    // the path putBackAction looks up later.
    if (originals.size() == made.size()) {
        ZKTrashAttributesStore &store = ZKTrashAttributesStore::sharedInstance();
        for (qsizetype i = 0; i < originals.size(); ++i)
            store.setPutBackLocation(QFileInfo(originals[i].toLocalFile()).absolutePath(), made[i].toLocalFile());
    }
    // The files have left the folder, so the filter has done its work; left in place, it could
    // hide a new file of the same name. take() also removes the map entry for this token.
    m_browserModel->setItemFilter(
        ZKServerItemFilter::filterByRemovingFiles(m_hiddenForTrash.take(token.get()), m_browserModel->itemFilter()));
    selectAfterSelectionItem();
    m_browserModel->scrollToSelection();
}

void BrowserActions::duplicateSucceeded(const ZKActionTokenPtr &token)
{
    QList<QUrl> originals, made;
    copyResults(token, &originals, &made);
    // The copies are selected only while the originals are still the selection, so a choice the
    // user made during the copying is not overridden.
    if (ZKFileDesc::isEqualToDescs(descsOfURLs(originals), m_browserModel->selectedDescs(false), false))
        selectDescs(descsOfURLs(made));
}

void BrowserActions::newItemSucceeded(const ZKActionTokenPtr &token)
{
    for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        const quint64 command = r.value(kKeyCommandID).toULongLong();
        const QUrl url = r.value(kKeyFileURL).toUrl();
        const ZKFileDescPtr desc = descOfURL(url);
        if (!desc || !desc->isValid())
            continue;
        // The folder now exists, so the remembered items are moved into it; the false argument
        // makes the run a move. Its token is not kept, so that run's end does not come back to
        // this method.
        if (token->type() == ZKActionToken::CreateNewFolderWithSelection && !m_newlyFolderSelection.isEmpty()) {
            QOCopyManager::sharedManager().kopyWithActionToken(
                ZKActionToken::createNewFolderWithSelection(m_newlyFolderSelection.size()), false, urlsOf(m_newlyFolderSelection), url, false);
        } else if (command == 2 && boolDefault(kAutomaticallyOpenTextFilesInEditor, true)) {
            // Reached for a new file unless the user default turns opening off; an unregistered
            // default counts as on.
            if (textEditorOpener())
                textEditorOpener()(desc);
            else
                QDesktopServices::openUrl(url);
        }
        selectDescs({desc});
    }
    // The remembered items are used up here, after the loop, since the loop still reads them.
    m_newlyFolderSelection.clear();
}

void BrowserActions::aliasSucceeded(const ZKActionTokenPtr &token)
{
    // The links are collected from all results before selecting, because selectDescs replaces the
    // selection and a call per result would keep only the last.
    QList<QUrl> urls;
    for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{}))
        for (const QVariant &u : r.value(kKeyResultURLs).toList())
            urls << u.toUrl();
    if (!urls.isEmpty())
        selectDescs(descsOfURLs(urls));
}

void BrowserActions::actionTokenFailedNotification(const ZKNotification &n)
{
    const ZKActionTokenPtr token = ZKActionTokenFromUserInfo(n.userInfo);
    if (!token)
        return;
    // Only trashing, new items and links have something to undo or report here. A failed duplicate
    // or delete just has its token forgotten, which is what the empty branch and the last call are
    // for.
    if (takeToken(TrashKind, token))
        showHiddenItemsAgain(token);
    else if (takeToken(DuplicateKind, token))
        ;
    else if (takeToken(NewItemKind, token))
        newItemFailed(token);
    else if (takeToken(AliasKind, token))
        aliasFailed(token);
    else
        takeToken(DeleteKind, token);
}

// The filter is lifted first and the listing read after it. The rows were taken out of the
// display, so a new reading brings them back, and with the filter still set they would be left out
// again.
void BrowserActions::showHiddenItemsAgain(const ZKActionTokenPtr &token)
{
    m_browserModel->setItemFilter(
        ZKServerItemFilter::filterByRemovingFiles(m_hiddenForTrash.take(token.get()), m_browserModel->itemFilter()));
    reloadListing();
}

// std::exchange empties the list in the same step that reads it, so the next cut starts with none.
// The listing is read again even when nothing was hidden.
void BrowserActions::cutEnded()
{
    if (!m_hiddenForCut.isEmpty())
        m_browserModel->setItemFilter(
            ZKServerItemFilter::filterByRemovingFiles(std::exchange(m_hiddenForCut, {}), m_browserModel->itemFilter()));
    reloadListing();
}

void BrowserActions::reloadListing()
{
    // Does nothing without a view controller, a data manager or a current request, so completions
    // can call it in any state of the browser.
    if (m_viewController && m_viewController->dataMgr() && m_browserModel->serverRequest())
        m_viewController->dataMgr()->reloadRequest(m_browserModel->serverRequest());
}

// A pending trash token is the sign that the stopped run may be one of this browser's; without one
// there is nothing to refresh.
void BrowserActions::trashCanceledNotification()
{
    // The failure of the stopped run's token shows its items again; the listing is read again
    // at once for what was trashed before the stop.
    if (!m_tokens[TrashKind].isEmpty())
        reloadListing();
}

void BrowserActions::newItemFailed(const ZKActionTokenPtr &token)
{
    for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        // A failed authorization is logged and shows no sheet; the remaining results are still
        // gone through.
        if (r.value(kKeyAuthorizationFailed).toBool()) {
            ZKLog("BrowserActions", "actionTokenFailedNotification:", QStringLiteral("failed to authorize"));
            continue;
        }
        const QUrl url = r.value(kKeyFileURL).toUrl();
        if (url.isEmpty()) {
            ZKLog("BrowserActions", "actionTokenFailedNotification:", QStringLiteral("kZKPluginKey_fileURL empty?"));
            continue;
        }
        if (!r.contains(kKeyError))
            continue;
        // Command 3 is the folder case, and other values get the wording for a file. The name in
        // the message is the last part of the URL's path.
        const QString format = r.value(kKeyCommandID).toULongLong() == 3
            ? QStringLiteral("New folder with name \"%@\" cannot be created.")
            : QStringLiteral("New file with name \"%@\" cannot be created.");
        ZKSimpleAlert::infoSheet(sheetWindow(), ZKStringWithFormat(ZKLocalizedString(format), QFileInfo(url.path()).fileName()),
                                 r.value(kKeyError).toString());
    }
    // The folder was not made, so the items meant for it are forgotten and cannot end up in one
    // created later.
    if (token->type() == ZKActionToken::CreateNewFolderWithSelection)
        m_newlyFolderSelection.clear();
}

// Follows the same steps as newItemFailed: authorization failures and results without URLs are
// logged, and a sheet appears only for a result that carries an error.
void BrowserActions::aliasFailed(const ZKActionTokenPtr &token)
{
    for (const QVariantMap &r : token->resultDictionaries().value_or(QList<QVariantMap>{})) {
        if (r.value(kKeyAuthorizationFailed).toBool()) {
            ZKLog("BrowserActions", "actionTokenFailedNotification:", QStringLiteral("failed to authorize"));
            continue;
        }
        const QVariantList urls = r.value(kKeyFileURLs).toList();
        if (urls.isEmpty()) {
            ZKLog("BrowserActions", "actionTokenFailedNotification:", QStringLiteral("kZKPluginKey_destURLs empty?"));
            continue;
        }
        if (!r.contains(kKeyError))
            continue;
        // Alias type 1 is the symbolic link, as in doMakeAliasAction. The message names only the
        // first URL of a result.
        const QString format = r.value(kKeyAliasType).toInt() == 1
            ? QStringLiteral("Symbolic link for item \"%@\" cannot be created.")
            : QStringLiteral("Alias file for item \"%@\" cannot be created.");
        ZKSimpleAlert::infoSheet(sheetWindow(), ZKStringWithFormat(ZKLocalizedString(format), QFileInfo(urls.first().toUrl().path()).fileName()),
                                 r.value(kKeyError).toString());
    }
}
