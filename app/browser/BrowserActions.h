#pragma once
// The commands of one browser: the object its views forward every command to that they do not
// carry out themselves (copy, cut, paste, the sort commands and the menu and toolbar commands).
// Made by the browser's view controller at its creation with the browser's model and the
// controller (the delegate of the shared action handler), and released with it.
//
// File commands hand their work to the file-operation managers with an action token. The tokens
// whose results this browser selects are kept here, each kind as a set of running tokens (a
// second quick trash does not orphan the first); a completion whose token is not held here is
// none of this browser's business:
// - trash: the put-back places are recorded, the items hidden for it leave the item filter and
//   the item after the selection is selected ("_ZKDisableItemSelectionAfterTrashing" keeps the
//   selection); a failed or cancelled trash shows its items again;
// - delete: the item after the selection is selected;
// - duplicate: the copies are selected while the duplicated items are still the selection;
// - new file, new folder, new folder with selection: the new item alone is selected (a new file
//   opens in the text editor with "kAutomaticallyOpenTextFilesInEditor"); the remembered selection
//   moves into a new folder made with selection;
// - alias and symbolic link: the links are selected.
// Failures of new items and links are told in a sheet. The commands shared with the find window
// (and copy, cut and paste) go to the browser's ZKSharedActionHandler, made here with the view
// controller as its delegate; a cut also hides the cut items. Main thread only.

#include "ZKActionToken.h"
#include "ZKFileServerItem.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKSharedActionHandler.h"

#include <memory>

#include <QHash>
#include <QPointer>
#include <functional>

class BrowserModel;
class ZKCommonViewOptionsModel;
class QWidget;
class ZKBrowserViewController;
class ZKSharedActionHandler;

// Posted with the BrowserActions as object right after a new file or folder was asked for; user
// info "kZKNewItemNameKey": the full path of the item about to be made.
inline const QString kZKNewItemWillBeCreatedNotification = QStringLiteral("kZKNewItemWillBeCreatedNotification");
inline const QString kZKNewItemNameKey = QStringLiteral("kZKNewItemNameKey");
inline const QString kZKDisableItemSelectionAfterTrashing = QStringLiteral("_ZKDisableItemSelectionAfterTrashing");
inline const QString kAutomaticallyOpenTextFilesInEditor = QStringLiteral("kAutomaticallyOpenTextFilesInEditor");
inline const QString kDefaultTextFileExtension = QStringLiteral("kDefaultTextFileExtension");
inline const QString kWarnBeforeEmptyTrash = QStringLiteral("warnBeforeEmptyTrash");

class BrowserActions : public ZKResponder {
public:
    BrowserActions(BrowserModel *browserModel, ZKBrowserViewController *viewController);
    ~BrowserActions() override;

    BrowserModel *browserModel() const { return m_browserModel; }
    ZKBrowserViewController *viewController() const { return m_viewController; }
    ZKSharedActionHandler *sharedActionHandler() const { return m_sharedActionHandler.get(); }

    // Menu items with this tag need a selection, whatever their action.
    static constexpr qint64 kSelectionItemTag = 217;

    // The window for sheets: the controller's window, null for a borderless one (the desktop),
    // where panels run application-modal.
    QWidget *sheetWindow() const;
    // The folder new items go into: the selected folder (flag) or the folder the browser acts in;
    // null unless it is a folder that can be written.
    ZKFileDescPtr destFolderForNewFile(bool inSelectedFolder) const;
    // The selected items without those inside another selected folder; all of them are taken from
    // the display and hidden by the item filter, except, with keepNetworkItems, items on network
    // volumes (they stay until the listing changes).
    ZKFileDescList hideSelectedItemsFromUser(bool keepNetworkItems);
    // The end of this browser's cut (another program took the clipboard, a copy replaced the
    // cut, or it was pasted): the items the cut hid leave the item filter and the listing is
    // read again, so those still there show.
    void cutEnded();
    // Selects exactly these items, now or when the listing shows them.
    void selectDescs(const ZKFileDescList &descs);
    // Tells a first-responder messenger (a QObject with a "param" QVariantMap property of its
    // own) which view controller is behind it: "viewController" set to this browser's.
    void viewControllerForFirstResponder(QObject *sender);

    // ---- The kept tokens and state (what the completions look at) ----
    enum Kind { TrashKind, DeleteKind, DuplicateKind, NewItemKind, AliasKind, KindCount };
    const QList<ZKActionTokenPtr> &runningTokens(Kind kind) const { return m_tokens[kind]; }
    const ZKFileServerItemPtr &afterSelectionItem() const { return m_afterSelectionItem; }
    const ZKFileDescList &newlyFolderSelection() const { return m_newlyFolderSelection; }

    // The toolbar items the browser decides (eject, rename, show hidden files, new folder and
    // file, open, Get Info); the shared handler's items first. Any other item: true.
    bool validateToolbarItem(const QString &identifier, QObject *item) const;

    // ---- The file commands ----
    // Each is registered under its action name with the one rule that enables it (and titles or
    // ticks its menu item): the shared handler's for the commands it decides (trash, delete,
    // secure delete, move, duplicate, open selection, Show in New Window, Get Info, copy, cut,
    // paste), the browser's own for the others. An item tagged kSelectionItemTag also needs a
    // selection.
    void moveToTrashAction(QObject *sender);
    void deleteAction(QObject *sender);
    void secureDeleteAction(QObject *sender);
    void copyAction(QObject *sender);
    void moveAction(QObject *sender);
    void duplicateAction(QObject *sender);
    void makeAliasAction(QObject *sender);
    void makeSymbolicLinkAction(QObject *sender);
    void newFolderAction(QObject *sender);
    void newFolderWithSelectionAction(QObject *sender);
    void newFileAction(QObject *sender);
    void renameAction(QObject *sender);
    void changeExtensionAction(QObject *sender);
    void putBackAction(QObject *sender);
    void compress(QObject *sender);
    void decompress(QObject *sender);
    void ejectAction(QObject *sender);

    // ---- The commands that sort, show, select, open and inspect, and the Debug menu's ----
    void arrangeByAction(QObject *sender);
    void arrangeAscendingAction(QObject *sender);
    void sortByAction(QObject *sender);
    void sortAscendingAction(QObject *sender);
    void smartSortAction(QObject *sender);
    void showInvisiblesAction(QObject *sender);
    void treatPackagesAsFoldersAction(QObject *sender);
    void iconSizeAction(QObject *sender);
    void reloadAction(QObject *sender);
    void parentDirectoryAction(QObject *sender);
    void invertSelection(QObject *sender);
    // Every item the view shows (Ctrl+A, Edit > Select All).
    void selectAll(QObject *sender);
    void openDocument(QObject *sender);
    void openInTabAction(QObject *sender);
    // Posts "QOSidebarFavoriteAdded" for this browser's window: its sidebar adds the selection.
    void addToSidebar(QObject *sender);
    void openInNewWindowAction(QObject *sender);
    void openAsRoot(QObject *sender);
    void showOriginalAction(QObject *sender);
    void showGetInfoPanelAction(QObject *sender);
    void showGetSummaryInfoPanelAction(QObject *sender);
    void compareItemsAction(QObject *sender);
    void sizeBrowserAction(QObject *sender);
    void deleteSubversionDirectories(QObject *sender);
    // The folders below each selected folder with their sizes, as a text document.
    void showSizeCalculator(QObject *sender);
    void showSubversionDirectories(QObject *sender);
    void renameUnitTestAction(QObject *sender);

    // How Open with nothing selected asks for files: `done` gets the chosen paths. None set: a
    // file dialog over the browser's window.
    using OpenPanel = std::function<void(QWidget *window, std::function<void(const QStringList &paths)> done)>;
    static void setOpenPanel(OpenPanel panel);

    // How several items are handed to batch rename; none set: to the menu plug-in
    // "com.velnor.Ombrix.Massretitle" while it is loaded, else the command is disabled.
    using BatchRenamer = std::function<void(const ZKFileDescList &descs)>;
    static void setBatchRenamer(BatchRenamer renamer);
    static bool hasBatchRenamer();
    // How a new text file is opened in the text editor; none set: the desktop's text/plain handler.
    using TextEditorOpener = std::function<void(const ZKFileDescPtr &file)>;
    static void setTextEditorOpener(TextEditorOpener opener);

private:
    ZKFileDescList sizeBrowserFolders() const;
    void registerCommands();
    void registerBrowserCommands();
    void registerCommand(const char *action, void (BrowserActions::*method)(QObject *), Validator validate);
    // The shared handler's rule for the action.
    Validator sharedRule(const char *action) const { return m_sharedActionHandler->validator(QString::fromLatin1(action)); }
    // A title from the "menuBar" table, and a title set on a menu item (not on a toolbar item).
    static QString menuBarString(const char *text);
    static void setMenuItemTitle(QObject *item, const QString &title);
    // Neither locked items nor home folders among the selection.
    bool noUnmodifiableItem() const;
    // Rename: one modifiable item, or the batch renamer for none or several (without it the
    // command does nothing).
    bool canRename() const;
    // Eject: selected volumes that can all be ejected, or with nothing selected the shown folder
    // when it is an ejectable or network volume; *name is what the title names (may be empty).
    bool canEject(QString *name) const;
    void applySortOrder(int arrangeOrder, bool arrangeAscending, int sortOrder, bool sortAscending);
    void toggleViewOption(bool (ZKCommonViewOptionsModel::*getter)() const, void (ZKCommonViewOptionsModel::*setter)(bool));
    void showGetInfo(bool summary);
    void actionTokenNotification(const ZKNotification &n);
    void actionTokenFailedNotification(const ZKNotification &n);
    void trashCanceledNotification();
    bool takeToken(Kind kind, const ZKActionTokenPtr &token);
    void keep(Kind kind, const ZKActionTokenPtr &token) { m_tokens[kind].append(token); }
    ZKFileDescList hideSelection(bool keepNetworkItems, ZKFileDescList *hidden);
    void rememberAfterSelectionItem();
    void selectAfterSelectionItem();
    void showHiddenItemsAgain(const ZKActionTokenPtr &token);
    void reloadListing();
    void trashSucceeded(const ZKActionTokenPtr &token);
    void duplicateSucceeded(const ZKActionTokenPtr &token);
    void newItemSucceeded(const ZKActionTokenPtr &token);
    void aliasSucceeded(const ZKActionTokenPtr &token);
    void newItemFailed(const ZKActionTokenPtr &token);
    void aliasFailed(const ZKActionTokenPtr &token);
    void doMakeAliasAction(int aliasType);
    void deleteDescs(const ZKFileDescList &descs);
    void chooseDestination(bool copy);
    // The prompt for a new folder or file and what follows OK.
    void promptForNewItem(const ZKFileDescPtr &folder, bool folderKind, bool withSelection);
    void createNewItem(const ZKFileDescPtr &folder, const QString &typed, bool folderKind, bool withSelection);
    bool insideSelectedFolder(QObject *sender) const;

    BrowserModel *m_browserModel;                 // not owned; both outlive the commands
    ZKBrowserViewController *m_viewController;
    std::unique_ptr<ZKSharedActionHandler> m_sharedActionHandler;
    QList<ZKActionTokenPtr> m_tokens[KindCount];
    // The items each running trash hid, shown again when it fails or is cancelled.
    QHash<ZKActionToken *, ZKFileDescList> m_hiddenForTrash;
    // The items the last cut hid, until the cut ends.
    ZKFileDescList m_hiddenForCut;
    ZKFileServerItemPtr m_afterSelectionItem;
    ZKFileDescList m_newlyFolderSelection;
    ZKObservation m_succeeded, m_failed, m_trashCanceled;
};
