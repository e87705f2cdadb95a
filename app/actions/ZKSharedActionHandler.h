#pragma once
// The commands on a selection of files that a browser and the find window both offer: opening
// with other applications or the text editor, sharing by mail, reports, copying paths, deleting,
// burning, Quick Look, cut, copy and paste, Terminal, reveal in the system file browser, touch,
// printing, tags, labels, locked, invisible, owner and group, the drop stack and the cloud
// commands; and whether each of them (and a few commands other objects carry out) can act now.
//
// The handler keeps no selection: it asks its delegate (ZKSharedActionDelegate) for the
// selection, the window and the folders. Its owner (a browser's BrowserActions, the find window)
// makes one with itself or its view controller as delegate and:
// - forwards the actions of forwardedActions() unchanged, sender included (registerForwardedActions
//   registers them on a responder with the handler's validation);
// - calls copy/cut/paste/quickLook itself where it adds steps of its own (a browser's cut hides
//   the cut items);
// - registers validator() as the rule of each command it carries out itself whose rule is the
//   handler's, and asks validateToolbarItem() first for every toolbar item, keeping its answer
//   whenever `handled` comes back true.
// The sender of an action is the menu item (a QAction: its data() is the represented object, its
// "ZKTag" property the tag), a toolbar item or any other object. Main thread only.

#include "ZKFileDesc.h"
#include "ZKMenuItem.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QOModulePlugin;
class QOPluginHost;
class QWidget;
class ZKResponder;
class ZKSharedActionDelegate;

// Posted when items are added to the drop stack of a window (object: the window; user info
// "descs": the items, a ZKFileDescList).
inline const QString QODropStackItemsAdded = QStringLiteral("QODropStackItemsAdded");

class ZKSharedActionHandler : public QObject {
    Q_OBJECT
public:
    explicit ZKSharedActionHandler(ZKSharedActionDelegate *delegate, QObject *parent = nullptr);
    ~ZKSharedActionHandler() override;

    ZKSharedActionDelegate *delegate() const { return m_delegate; }
    // The owner calls this before it goes away when it is released before the handler.
    void clearDelegate() { m_delegate = nullptr; }

    // A name unique to this handler; posted once the clipboard no longer holds this handler's cut.
    const QString &pasteboardNotificationName() const { return m_pasteboardNotificationName; }

    // ---- Dispatch ----
    // The actions an owner forwards unchanged (sender included): printing, touch, tags and
    // attributes, the copy-path forms, opening with other applications, Terminal, sharing,
    // reports and the cloud commands. copy:, cut:, paste: and quickLookAction: are not among
    // them: the owner calls them itself.
    static const QStringList &forwardedActions();
    // Every action this handler carries out (the forwarded ones, copy:, cut:, paste:,
    // quickLookAction:, deleteAction:, secureDeleteAction:).
    static const QStringList &handledActions();
    // Carries out one of handledActions(); false for any other action.
    bool performAction(const QString &action, QObject *sender);
    // Registers forwardedActions() on `owner`, each carried out and validated by this handler.
    void registerForwardedActions(ZKResponder &owner);
    // This handler's rule for `action` as a responder's validator (validateMenuItem; an action
    // that is not one of its rules validates disabled). The owner registers it with the commands
    // it carries out itself whose rule is the handler's (the trash, copy, cut, paste, Get Info).
    std::function<bool(QObject *item)> validator(const QString &action);

    // ---- Validation ----
    // Whether a menu item with this action is enabled; sets its tick (checkable items) or mixed
    // state where the rules say. *handled is false when the action is not one of the handler's
    // rules (the answer is then false and the owner decides).
    bool validateMenuItem(const QString &action, QObject *item, bool *handled);
    // The same for a toolbar item, by its identifier.
    bool validateToolbarItem(const QString &identifier, QObject *item, bool *handled);

    // ---- Clipboard ----
    void copy(QObject *sender);
    void cut(QObject *sender);
    void paste(QObject *sender);
    // Writes the selection to the clipboard; false when nothing was selected.
    bool doCopy(bool cut);
    // The folder a paste would go to (into the selected folder, or the browser's target), or null
    // (also while the cut on the clipboard is being moved).
    ZKFileDescPtr destFolderForPaste(bool intoSelectedFolder) const;
    void doPaste(bool intoSelectedFolder);
    // Whether `destination` is one of `pasted` or lies inside one of them (the first such item in
    // *offending).
    static bool isDestinationInPastedItems(const ZKFileDescPtr &destination, const ZKFileDescList &pasted,
                                           ZKFileDescPtr *offending);

    // ---- Commands ----
    void quickLookAction(QObject *sender);
    void deleteAction(QObject *sender);
    void secureDeleteAction(QObject *sender);
    void openTextDocument(QObject *sender);
    void openInTextEditAction(QObject *sender);
    void openInApplicationAction(QObject *sender);
    void alwaysOpenInApplicationAction(QObject *sender);
    void openWithApplicationPanelAction(QObject *sender);
    void share(QObject *sender);
    void compressAndEmail(QObject *sender);
    void classDumpReportAction(QObject *sender);
    void symbolTableReportAction(QObject *sender);
    void disassembleReportAction(QObject *sender);
    void selectionReportAction(QObject *sender);
    void copyTerminalPathAction(QObject *sender);
    void copyUnixPathAction(QObject *sender);
    void copyHFSPathAction(QObject *sender);
    void copyWindowsPathAction(QObject *sender);
    void copyURLPathAction(QObject *sender);
    void copyNameAction(QObject *sender);
    void burnAction(QObject *sender);
    void terminalAction(QObject *sender);
    void showInFinderAction(QObject *sender);
    void touchAction(QObject *sender);
    void printDocument(QObject *sender);
    void showTagsPopup(QObject *sender);
    void tagsViewAction(QObject *sender);
    void lockedAction(QObject *sender);
    void invisibleAction(QObject *sender);
    void hideExtensionAction(QObject *sender);
    void labelAction(QObject *sender);
    void ownerAction(QObject *sender);
    void groupAction(QObject *sender);
    void addToDropStack(QObject *sender);
    void shareOnDropbox(QObject *sender);
    void manageDropboxAccess(QObject *sender);
    void copyDropboxLink(QObject *sender);
    void viewOnDropbox(QObject *sender);
    void viewDropboxHistory(QObject *sender);
    void viewDropboxComments(QObject *sender);

    // ---- Selection queries of the validation ----
    bool isVolumeWritableSelected() const;
    // Whether some selected item has a label; *label is the common one (0 when they differ).
    bool isLabelSelected(int *label) const;
    // On when every selected item has the flag, off when none (or nothing is selected), else mixed.
    ZKMenuItemStateValue lockedSelectionState() const;
    ZKMenuItemStateValue hideExtensionSelectionState() const;
    ZKMenuItemStateValue invisibleSelectionState() const;

    // The window panels and alerts hang on: the delegate's window, none for a frameless one.
    QWidget *sheetWindow() const;
    // The items the copy-path commands and Terminal fall back to.
    ZKFileDescList pathListDescs() const;
    ZKFileDescList terminalDescs() const;

    // Opens terminals in folders; set by the terminal manager when it starts. Without one the
    // Terminal command shows disabled.
    using TerminalOpener = std::function<void(const ZKFileDescList &folders)>;
    static void setTerminalOpener(TerminalOpener opener);

    // ---- Tags popover ----
    // The module bundle the tags popover shows; without it installed the command shows disabled.
    static const QString &tagsModuleIdentifier();
    // The popover (made on first use; null before) and the module it shows now (null before the
    // first showTagsPopup:, or when the module could not be made).
    QWidget *tagsPopover() const;
    QOModulePlugin *tagsModule() const;
    QOPluginHost *tagsPluginHost() const;

private:
    // The files open in the built-in text editor (the Open panel when none can).
    void openInTextEditor(const ZKFileDescList &descs);
    ZKFileDescList selection(bool resolveAliases) const;
    QString notificationName() const;
    // The selection when CUPS prints every item itself ("lp"), else empty.
    QStringList printableFiles() const;
    // The window's own printing (its document's printDocument:), or null.
    ZKResponder *windowPrinter() const;
    // Drops the tags popover's module, its view, host and settings record.
    void clearTagsModule();
    static TerminalOpener s_terminalOpener;

    ZKSharedActionDelegate *m_delegate;   // not owned
    QString m_pasteboardNotificationName;
    struct Private;
    std::unique_ptr<Private> d;
};
