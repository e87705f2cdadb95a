/*
 * Carries out and validates the file commands of one browser, which it knows only through its
 * delegate. A command arrives as an action string, is looked up in two tables of member pointers
 * and mostly works on the delegate's current selection, handing the real work to shared managers
 * and tools. Validation asks the same delegate and tells both whether an item is enabled and
 * whether the action is known here. Between calls the handler keeps the token of its running
 * paste, which notifications clear, and the parts of the tags popover, which must be taken down in
 * a fixed order.
 */
#include "ZKSharedActionHandler.h"
#include "ZKPluginManager.h"

#include "QOCompressHelper.h"
#include "QOCopyManager.h"
#include "QOModulePlugin.h"
#include "QOModulePluginWrapper.h"
#include "QOPluginHost.h"
#include "QOPluginSettings.h"
#include "QOTagColorViewController.h"
#include "QODeleteManager.h"
#include "ZKActionToken.h"
#include "ZKCommandHandler.h"
#include "ZKDefaultDirectory.h"
#include "ZKFileAttributeID.h"
#include "ZKFileAttrs.h"
#include "ZKFileDescArray.h"
#include "ZKFileLauncher.h"
#include "ZKFileMetadata.h"
#include "ZKDocumentController.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"
#include "ZKMenuItem.h"
#include "ZKNotificationCenter.h"
#include "ZKOmbrixPasteboardHelper.h"
#include "ZKPathUtilities.h"
#include "ZKResponder.h"
#include "ZKRevealer.h"
#include "ZKSecureDeletePanelController.h"
#include "ZKSetFileTool.h"
#include "ZKSharedActionDelegate.h"
#include "ZKSimpleAlert.h"
#include "ZKToolbarItemIdentifiers.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QVBoxLayout>
#include <QSet>
#include <QStandardPaths>
#include <QUuid>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

namespace {
using Command = void (ZKSharedActionHandler::*)(QObject *);

// These actions are also registered with a responder by registerForwardedActions(). A command
// added here appears in both action lists and gets a validator, but validateMenuItem() has to
// learn about it too, or the validator reports it as disabled.
const std::unordered_map<QString, Command> &forwardedTable()
{
    static const std::unordered_map<QString, Command> table = {
        {QStringLiteral("printDocument:"), &ZKSharedActionHandler::printDocument},
        {QStringLiteral("touchAction:"), &ZKSharedActionHandler::touchAction},
        {QStringLiteral("showTagsPopup:"), &ZKSharedActionHandler::showTagsPopup},
        {QStringLiteral("tagsViewAction:"), &ZKSharedActionHandler::tagsViewAction},
        {QStringLiteral("labelAction:"), &ZKSharedActionHandler::labelAction},
        {QStringLiteral("lockedAction:"), &ZKSharedActionHandler::lockedAction},
        {QStringLiteral("invisibleAction:"), &ZKSharedActionHandler::invisibleAction},
        {QStringLiteral("hideExtensionAction:"), &ZKSharedActionHandler::hideExtensionAction},
        {QStringLiteral("ownerAction:"), &ZKSharedActionHandler::ownerAction},
        {QStringLiteral("groupAction:"), &ZKSharedActionHandler::groupAction},
        {QStringLiteral("copyTerminalPathAction:"), &ZKSharedActionHandler::copyTerminalPathAction},
        {QStringLiteral("copyUnixPathAction:"), &ZKSharedActionHandler::copyUnixPathAction},
        {QStringLiteral("copyHFSPathAction:"), &ZKSharedActionHandler::copyHFSPathAction},
        {QStringLiteral("copyWindowsPathAction:"), &ZKSharedActionHandler::copyWindowsPathAction},
        {QStringLiteral("copyURLPathAction:"), &ZKSharedActionHandler::copyURLPathAction},
        {QStringLiteral("copyNameAction:"), &ZKSharedActionHandler::copyNameAction},
        {QStringLiteral("showInFinderAction:"), &ZKSharedActionHandler::showInFinderAction},
        {QStringLiteral("openTextDocument:"), &ZKSharedActionHandler::openTextDocument},
        {QStringLiteral("openInTextEditAction:"), &ZKSharedActionHandler::openInTextEditAction},
        {QStringLiteral("openInApplicationAction:"), &ZKSharedActionHandler::openInApplicationAction},
        {QStringLiteral("alwaysOpenInApplicationAction:"), &ZKSharedActionHandler::alwaysOpenInApplicationAction},
        {QStringLiteral("openWithApplicationPanelAction:"), &ZKSharedActionHandler::openWithApplicationPanelAction},
        {QStringLiteral("terminalAction:"), &ZKSharedActionHandler::terminalAction},
        {QStringLiteral("share:"), &ZKSharedActionHandler::share},
        {QStringLiteral("compressAndEmail:"), &ZKSharedActionHandler::compressAndEmail},
        {QStringLiteral("addToDropStack:"), &ZKSharedActionHandler::addToDropStack},
        {QStringLiteral("burnAction:"), &ZKSharedActionHandler::burnAction},
        {QStringLiteral("classDumpReportAction:"), &ZKSharedActionHandler::classDumpReportAction},
        {QStringLiteral("symbolTableReportAction:"), &ZKSharedActionHandler::symbolTableReportAction},
        {QStringLiteral("disassembleReportAction:"), &ZKSharedActionHandler::disassembleReportAction},
        {QStringLiteral("selectionReportAction:"), &ZKSharedActionHandler::selectionReportAction},
        {QStringLiteral("shareOnDropbox:"), &ZKSharedActionHandler::shareOnDropbox},
        {QStringLiteral("copyDropboxLink:"), &ZKSharedActionHandler::copyDropboxLink},
        {QStringLiteral("manageDropboxAccess:"), &ZKSharedActionHandler::manageDropboxAccess},
        {QStringLiteral("viewOnDropbox:"), &ZKSharedActionHandler::viewOnDropbox},
        {QStringLiteral("viewDropboxHistory:"), &ZKSharedActionHandler::viewDropboxHistory},
        {QStringLiteral("viewDropboxComments:"), &ZKSharedActionHandler::viewDropboxComments},
    };
    return table;
}

// performAction() finds these as well, but registerForwardedActions() leaves them out, so an owner
// has to route them to the handler itself.
const std::unordered_map<QString, Command> &ownTable()
{
    static const std::unordered_map<QString, Command> table = {
        {QStringLiteral("copy:"), &ZKSharedActionHandler::copy},
        {QStringLiteral("cut:"), &ZKSharedActionHandler::cut},
        {QStringLiteral("paste:"), &ZKSharedActionHandler::paste},
        {QStringLiteral("quickLookAction:"), &ZKSharedActionHandler::quickLookAction},
        {QStringLiteral("deleteAction:"), &ZKSharedActionHandler::deleteAction},
        {QStringLiteral("secureDeleteAction:"), &ZKSharedActionHandler::secureDeleteAction},
    };
    return table;
}
} // namespace
struct ZKSharedActionHandler::Private {
    // Set by doPaste() and cleared once a notification reports the success or failure of this very
    // token; null means no paste of this handler is pending.
    ZKActionTokenPtr pasteActionToken;
    // The tags popover, made once, and what it shows now.
    QPointer<QWidget> tagsPopover;
    // Declared before tagsModule, so that plain destruction of the members also takes the module
    // down before the host it was given.
    std::unique_ptr<QOPluginHost> pluginHost;
    std::unique_ptr<QOModulePluginWrapper> tagsModule;
    // Guarded because the module may delete its own view; clearTagsModule() then finds null here
    // instead of a dangling pointer.
    QPointer<QWidget> tagsView;
    QOPluginSettingsPtr tagsSettings;
};

namespace {
// A null sender, or one that is not a QAction, gives an invalid QVariant, which the callers treat
// as no parameter.
QVariant dataOf(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    return action ? action->data() : QVariant();
}

// Paste reads the item's data as a flag only if it is a bool or a number. A string would convert
// too: "1" becomes true and would send the paste into the selected folder.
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

// Anything that is not a QAction is ignored, so validation can also run with a null item. A mixed
// state counts as checked here.
void setState(QObject *item, ZKMenuItemStateValue state)
{
    auto *action = qobject_cast<QAction *>(item);
    if (!action)
        return;
    action->setCheckable(true);
    action->setChecked(state != ZKMenuItemStateOff);
    // A mixed state is told to menus that draw one by this property.
    action->setProperty("ZKMixedState", state == ZKMenuItemStateMixed);
}

void setState(QObject *item, bool on)
{
    setState(item, on ? ZKMenuItemStateOn : ZKMenuItemStateOff);
}

bool isFolderTarget(const ZKFileDescPtr &d)
{
    return d && d->isDirectory() && !d->isReadOnly();
}
} // namespace

// The notification name holds a fresh UUID, so the end of a cut reaches only the handler that made
// it, even with several browsers open. The observers capture this, so they have to be removed
// before the handler is gone.
ZKSharedActionHandler::ZKSharedActionHandler(ZKSharedActionDelegate *delegate, QObject *parent)
    : QObject(parent)
    , m_delegate(delegate)
    , m_pasteboardNotificationName(QStringLiteral("ZKSharedActionHandler:%1").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)))
    , d(std::make_unique<Private>())
{
    ZKNotificationCenter &nc = ZKNotificationCenter::defaultCenter();
    nc.addObserver(this, kActionTokenNotificationName, nullptr, [this](const ZKNotification &n) {
        // The token in the notification is compared with the pending one, so the end of some other
        // operation leaves this handler's paste alone.
        if (d->pasteActionToken && ZKActionTokenFromUserInfo(n.userInfo) == d->pasteActionToken)
            d->pasteActionToken.reset();
    });
    nc.addObserver(this, kActionTokenFailedNotificationName, nullptr, [this](const ZKNotification &n) {
        if (!d->pasteActionToken || ZKActionTokenFromUserInfo(n.userInfo) != d->pasteActionToken)
            return;
        // The token is dropped before the reload is requested, so the handler no longer counts a
        // paste as pending while the reload runs.
        d->pasteActionToken.reset();
        ZKResponderChain::tryToPerform(QStringLiteral("reloadAction:"));
    });
    // The end of this handler's cut: the items its browser hid show again.
    nc.addObserver(this, m_pasteboardNotificationName, nullptr, [this](const ZKNotification &) {
        if (m_delegate)
            m_delegate->clearFileFilter_SAD();
    });
}

ZKSharedActionHandler::~ZKSharedActionHandler()
{
    // Observers go first, so no notification calls into a handler that is half torn down. The
    // popover has no parent that would delete it, so it is deleted here, after the module and its
    // view.
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    clearTagsModule();
    delete d->tagsPopover.data();
    m_delegate = nullptr;
}

const QStringList &ZKSharedActionHandler::forwardedActions()
{
    // A hash map has no fixed iteration order, so the names are sorted to give callers a stable
    // list. It is built once, on first use.
    static const QStringList list = [] {
        QStringList l;
        for (const auto &[action, command] : forwardedTable())
            l << action;
        l.sort();
        return l;
    }();
    return list;
}

const QStringList &ZKSharedActionHandler::handledActions()
{
    static const QStringList list = [] {
        QStringList l = forwardedActions();
        for (const auto &[action, command] : ownTable())
            l << action;
        l.sort();
        return l;
    }();
    return list;
}

// The result says whether the action is known, not whether it achieved anything: a command that
// only beeps still gives true. Nothing is validated here, so each command has to cope with an
// empty selection itself.
bool ZKSharedActionHandler::performAction(const QString &action, QObject *sender)
{
    Command command = nullptr;
    if (auto it = forwardedTable().find(action); it != forwardedTable().end())
        command = it->second;
    else if (auto own = ownTable().find(action); own != ownTable().end())
        command = own->second;
    if (!command)
        return false;
    (this->*command)(sender);
    return true;
}

// The registered closures keep a plain pointer to this handler, so it must outlive their use by
// the owner.
void ZKSharedActionHandler::registerForwardedActions(ZKResponder &owner)
{
    for (const QString &action : forwardedActions()) {
        // Until a terminal manager is installed the window's own terminal command answers.
        if (action == QLatin1String("terminalAction:") && !s_terminalOpener)
            continue;
        owner.registerAction(action, [this, action](QObject *sender) { performAction(action, sender); }, validator(action));
    }
}

// Folds the two answers of validateMenuItem() into one: an action it does not recognise counts as
// disabled.
std::function<bool(QObject *)> ZKSharedActionHandler::validator(const QString &action)
{
    return [this, action](QObject *item) {
        bool handled = false;
        const bool enabled = validateMenuItem(action, item, &handled);
        return handled && enabled;
    };
}


// ---- Validation --------------------------------------------------------------------------------

bool ZKSharedActionHandler::validateMenuItem(const QString &action, QObject *item, bool *handled)
{
    // Callers may pass null for handled; a local then takes the answer. It starts as true, so the
    // branches below only decide whether the item is enabled, and the fall-through at the end
    // withdraws it for unknown actions.
    bool dummy = false;
    bool &isHandled = handled ? *handled : dummy;
    isHandled = true;
    // Without a browser nothing can be enabled, but the actions of the two tables are still
    // reported as handled.
    if (!m_delegate) {
        isHandled = handledActions().contains(action);
        return false;
    }
    const qsizetype n = m_delegate->numItemsSelected_SAD();
    // An empty selection never counts as modifiable, and the count is tested first so that the
    // list is fetched only when needed.
    const auto modifiable = [&](bool locked, bool home) {
        return n > 0 && !containsUnmodifiableItem(m_delegate->selectedDescs_SAD(false), locked, home);
    };
    const auto hasFolder = [&] { return m_delegate->containingDirectory_SAD() != nullptr; };
    // Stricter than hasFolder: the computer location is a folder there but not here, so commands
    // that fall back to the browser's folder are off in it while nothing is selected.
    const auto folderNotComputer = [&] {
        const ZKFileDescPtr f = m_delegate->containingDirectory_SAD();
        return f && !f->isComputer();
    };
    // The Get Info pair and terminalAction: have branches of their own that return before this set
    // is consulted, so a change to their rules belongs there.
    static const QSet<QString> selectionOrFolder = {
        QStringLiteral("showGetInfoPanelAction:"), QStringLiteral("showGetSummaryInfoPanelAction:"),
        QStringLiteral("copyTerminalPathAction:"), QStringLiteral("copyUnixPathAction:"), QStringLiteral("copyHFSPathAction:"),
        QStringLiteral("copyWindowsPathAction:"), QStringLiteral("copyURLPathAction:"), QStringLiteral("copyNameAction:"),
        QStringLiteral("terminalAction:")};
    // Some of these, such as openSelectionAction: and addToSidebar:, are not performed by this
    // class; it only answers whether they are enabled.
    static const QSet<QString> needSelection = {
        QStringLiteral("openSelectionAction:"), QStringLiteral("share:"), QStringLiteral("compressAndEmail:"),
        QStringLiteral("selectionReportAction:"), QStringLiteral("openTextDocument:"), QStringLiteral("openInTextEditAction:"),
        QStringLiteral("openInNewWindowAction:"), QStringLiteral("addToDropStack:"), QStringLiteral("addToSidebar:"),
        QStringLiteral("copy:")};
    // Commands whose carrier is not on this system: they show disabled.
    static const QSet<QString> noCarrier = {
        QStringLiteral("classDumpReportAction:"), QStringLiteral("symbolTableReportAction:"),
        QStringLiteral("disassembleReportAction:"),
        QStringLiteral("openWithApplicationPanelAction:"), QStringLiteral("quickLookAction:"),
        QStringLiteral("hideExtensionAction:"), QStringLiteral("shareOnDropbox:"), QStringLiteral("copyDropboxLink:"),
        QStringLiteral("manageDropboxAccess:"), QStringLiteral("viewOnDropbox:"), QStringLiteral("viewDropboxHistory:"),
        QStringLiteral("viewDropboxComments:")};

    if (action == QLatin1String("openInApplicationAction:") || action == QLatin1String("alwaysOpenInApplicationAction:"))
        return n > 0;
    // Burning is the disc-burning plug-in's, while it is loaded.
    if (action == QLatin1String("burnAction:"))
        return ZKPluginManager::loadedPlugin(ZKPluginManager::kDiscwriterID) != nullptr;
    if (action == QLatin1String("showInFinderAction:"))
        return (hasFolder() || n > 0) && ZKCommandHandler::canRevealInFileManager();
    if (action == QLatin1String("showGetInfoPanelAction:") || action == QLatin1String("showGetSummaryInfoPanelAction:"))
        return ZKCommandHandler::canGetInfo() && (n > 0 || folderNotComputer());
    // A missing sheet window enables the command too, because terminalDescs() then offers the home
    // folder, which needs neither a selection nor a browser folder.
    if (action == QLatin1String("terminalAction:"))
        return s_terminalOpener && (n > 0 || folderNotComputer() || !sheetWindow());
    if (selectionOrFolder.contains(action))
        return n > 0 || folderNotComputer();
    if (action == QLatin1String("tagsViewAction:"))
        return modifiable(true, false);
    if (action == QLatin1String("showTagsPopup:"))
        return modifiable(true, false) && QOPluginLoader::sharedLoader().hasModule(tagsModuleIdentifier());
    if (noCarrier.contains(action)) {
        // The mark is cleared as well, so an earlier check does not linger on the disabled item.
        if (action == QLatin1String("hideExtensionAction:"))
            setState(item, ZKMenuItemStateOff);
        return false;
    }
    if (action == QLatin1String("cut:") || action == QLatin1String("deleteAction:") || action == QLatin1String("secureDeleteAction:")
        || action == QLatin1String("moveAction:") || action == QLatin1String("moveToTrashAction:"))
        return modifiable(false, true);
    if (action == QLatin1String("paste:")) {
        // The data is read the same way as in paste(), so the folder tested here is the one that
        // choosing the item would use.
        const QVariant v = dataOf(item);
        return destFolderForPaste(isNumber(v) ? v.toBool() : false) != nullptr;
    }
    if (action == QLatin1String("labelAction:")) {
        setState(item, ZKMenuItemStateOff);
        const bool enabled = modifiable(true, false);
        const QVariant k = dataOf(item);
        // The item's data is its label number. If the selected items carry labels 2, 2 and none,
        // common is 2 and item 2 is checked. With 2 and 5 common is 0 and no item is checked, not
        // even item 0, because some is true. Item 0 gets its mark when no selected item has a
        // label.
        if (n > 0 && k.isValid()) {
            int common = 0;
            const bool some = isLabelSelected(&common);
            setState(item, (some && common != 0 && common == k.toInt()) || (!some && k.toInt() == 0));
        }
        return enabled;
    }
    if (action == QLatin1String("lockedAction:")) {
        // This branch does not ask containsUnmodifiableItem(); a single selected item on a volume
        // that is not read-only is enough to enable it.
        setState(item, lockedSelectionState());
        return n > 0 && isVolumeWritableSelected();
    }
    if (action == QLatin1String("invisibleAction:")) {
        // The mark is set even if the item ends up disabled, so it still shows the state of the
        // selection. The folder test below runs only when the selection counts as modifiable, and
        // one unsuitable item disables the command for all.
        setState(item, invisibleSelectionState());
        return modifiable(true, true) && [&] {
            // Listing a name in ".hidden" needs a writable folder, and a name that can be a line.
            for (const ZKFileDescPtr &desc : m_delegate->selectedDescs_SAD(false)) {
                const ZKFileDescPtr parent = desc->parentDesc();
                if (!parent || !parent->isWritable() || ZKPathUtilities::lastComponent(desc->nativePath()).contains('\n'))
                    return false;
            }
            return true;
        }();
    }
    if (action == QLatin1String("ownerAction:") || action == QLatin1String("groupAction:"))
        return modifiable(true, true);
    if (action == QLatin1String("duplicateAction:"))
        return modifiable(false, false);
    if (action == QLatin1String("touchAction:"))
        return modifiable(true, false);
    if (action == QLatin1String("printDocument:")) {
        // Either route is enough: the selected files can go to the print command, or the window's
        // document says it can print. printDocument() tries them in this order.
        ZKResponder *doc = windowPrinter();
        return (n > 0 && !printableFiles().isEmpty()) || (doc && doc->validateAction(action, item));
    }
    if (needSelection.contains(action))
        return n > 0;
    isHandled = false;
    return false;
}

// Follows the contract of validateMenuItem() for toolbar identifiers. Without a delegate n is 0,
// and modifiable tests n first, so the null delegate is never reached.
bool ZKSharedActionHandler::validateToolbarItem(const QString &identifier, QObject *item, bool *handled)
{
    bool dummy = false;
    bool &isHandled = handled ? *handled : dummy;
    isHandled = true;
    const qsizetype n = m_delegate ? m_delegate->numItemsSelected_SAD() : 0;
    const auto modifiable = [&](bool locked, bool home) {
        return n > 0 && !containsUnmodifiableItem(m_delegate->selectedDescs_SAD(false), locked, home);
    };
    if (identifier == QLatin1String("ZKDeleteToolbarItem") || identifier == ZKTrashToolbarItemIdentifier
        || identifier == QLatin1String("ZKMoveToTrashToolbarItem") || identifier == QLatin1String("ZKSecureDeleteToolbarItem"))
        return modifiable(false, true);
    if (identifier == QLatin1String("ZKDuplicateToolbarItem"))
        return modifiable(false, false);
    if (identifier == QLatin1String("ZKTouchToolbarItem"))
        return modifiable(true, false);
    isHandled = false;
    return false;
}

// ---- Clipboard -------------------------------------------------------------------------------------

void ZKSharedActionHandler::copy(QObject *) { doCopy(false); }
void ZKSharedActionHandler::cut(QObject *) { doCopy(true); }

void ZKSharedActionHandler::paste(QObject *sender)
{
    const QVariant v = dataOf(sender);
    doPaste(isNumber(v) ? v.toBool() : false);
}

// An empty selection gives false and leaves the clipboard untouched. The notification name goes
// along with the files so that the end of a cut can be announced to this handler, which then lifts
// its browser's file filter.
bool ZKSharedActionHandler::doCopy(bool cut)
{
    const ZKFileDescList descs = m_delegate ? m_delegate->selectedDescs_SAD(false) : ZKFileDescList{};
    if (descs.isEmpty())
        return false;
    return ZKOmbrixPasteboardHelper::helper(descs, cut, m_pasteboardNotificationName);
}

// Validation of Paste and doPaste() both decide through this method, so they follow the same rule.
// Null means that no paste is possible: no files on the clipboard, a cut that is already being
// pasted, or a folder that isFolderTarget() refuses.
ZKFileDescPtr ZKSharedActionHandler::destFolderForPaste(bool intoSelectedFolder) const
{
    if (!m_delegate || !ZKOmbrixPasteboardHelper::clipboardHasFiles()
        || ZKOmbrixPasteboardHelper::isClipboardCutBeingPasted())
        return nullptr;
    const ZKFileDescPtr folder = intoSelectedFolder ? m_delegate->actionTargetInSelectedDirectory_SAD()
                                                    : m_delegate->actionTargetDirectory_SAD();
    return isFolderTarget(folder) ? folder : nullptr;
}

// Pasting a folder into itself would make the operation work on its own output. The equality test
// covers /a pasted into /a, the parent test covers /a pasted into /a/b. The offending item is the
// first match and is written only when the result is true.
bool ZKSharedActionHandler::isDestinationInPastedItems(const ZKFileDescPtr &destination, const ZKFileDescList &pasted,
                                                       ZKFileDescPtr *offending)
{
    if (!destination)
        return false;
    for (const ZKFileDescPtr &p : pasted) {
        if (p && (p->isEqualToDesc(destination) || p->isParentOfDesc(destination))) {
            if (offending)
                *offending = p;
            return true;
        }
    }
    return false;
}

void ZKSharedActionHandler::doPaste(bool intoSelectedFolder)
{
    // The destination is worked out afresh, since the clipboard or the folder may have changed
    // after the menu was validated.
    const ZKFileDescPtr destination = destFolderForPaste(intoSelectedFolder);
    if (!destination)
        return;
    const ZKOmbrixPasteboardHelper::Contents contents = ZKOmbrixPasteboardHelper::clipboardContents();
    // Only the paths that come back from this check are pasted; if none is left, the paste ends
    // without an alert.
    const QList<QByteArray> existing = ZKOmbrixPasteboardHelper::existingPaths(contents.paths);
    if (existing.isEmpty())
        return;
    ZKFileDescList descs;
    descs.reserve(existing.size());
    for (const QByteArray &p : existing)
        if (ZKFileDescPtr desc = ZKFileDesc::descNoResolve(p))
            descs << desc;
    if (descs.isEmpty())
        return;
    ZKFileDescPtr offending;
    if (isDestinationInPastedItems(destination, descs, &offending)) {
        const QString message = ZKLocalizedString(QStringLiteral("You cannot paste item \"%@\" at this location because you can't paste an item into itself."))
                                    .replace(QStringLiteral("%@"), offending->displayName());
        QWidget *window = ZKRevealer::activeBrowser(true) ? sheetWindow() : nullptr;
        ZKSimpleAlert::infoSheet(window, ZKLocalizedString(QStringLiteral("Operation not permitted")), message);
        return;
    }
    // A cut leaves the clipboard once its move has succeeded; until then it cannot be pasted again.
    d->pasteActionToken = ZKActionToken::paste(contents.cut);
    // The token is stored and given to the clipboard helper before the copy manager starts, so an
    // end notification that arrives early still finds it and can clear it. The manager's second
    // argument is true for a copy and false for a cut.
    ZKOmbrixPasteboardHelper::pastingCut(contents, d->pasteActionToken);
    QOCopyManager::sharedManager().kopyWithActionToken(d->pasteActionToken, !contents.cut, descsToURLs(descs),
                                                       destination->URL(), false);
}

// ---- Commands ----------------------------------------------------------------------------------------

ZKSharedActionHandler::TerminalOpener ZKSharedActionHandler::s_terminalOpener;

// One opener serves all handlers. registerForwardedActions() looks at it only while registering,
// so it must be installed before a browser registers its actions if terminalAction: is to be among
// them.
void ZKSharedActionHandler::setTerminalOpener(TerminalOpener opener)
{
    s_terminalOpener = std::move(opener);
}

ZKFileDescList ZKSharedActionHandler::selection(bool resolve) const
{
    return m_delegate ? m_delegate->selectedDescs_SAD(resolve) : ZKFileDescList{};
}

// A frameless window is reported as no window, so alerts are not attached to it. Callers have to
// expect null; terminalDescs() takes it as the sign to use the home folder.
QWidget *ZKSharedActionHandler::sheetWindow() const
{
    QWidget *w = m_delegate ? m_delegate->window_SAD() : nullptr;
    return (w && (w->windowFlags() & Qt::FramelessWindowHint)) ? nullptr : w;
}

// The selection comes first, then the browser's folder, then the root, so the list is never empty.
// An invalid folder or the computer location is passed over in favour of the root.
ZKFileDescList ZKSharedActionHandler::pathListDescs() const
{
    ZKFileDescList descs = selection(false);
    if (!descs.isEmpty())
        return descs;
    const ZKFileDescPtr folder = m_delegate ? m_delegate->containingDirectory_SAD() : nullptr;
    if (folder && folder->isValid() && !folder->isComputer())
        return {folder};
    return {ZKDefaultDirectory::root()};
}

// Selected folders win: with folders /a and /b and the file /x selected, the result is /a and /b.
// With only the file /c/x selected it is the parent, /c. With nothing selected it is the browser's
// folder, unless that is the computer. The home folder fills in whenever these steps give nothing,
// so callers get at least one entry.
ZKFileDescList ZKSharedActionHandler::terminalDescs() const
{
    ZKFileDescList out;
    if (m_delegate && sheetWindow()) {
        if (m_delegate->numItemsSelected_SAD() > 0)
            for (const ZKFileDescPtr &desc : selection(true))
                if (desc && desc->isDirectory())
                    out << desc;
        if (out.isEmpty()) {
            if (const ZKFileDescPtr first = m_delegate->firstSelectedDesc_SAD(false)) {
                if (const ZKFileDescPtr parent = first->parentDesc())
                    out << parent;
            } else if (const ZKFileDescPtr folder = m_delegate->containingDirectory_SAD(); folder && !folder->isComputer()) {
                out << folder;
            }
        }
    }
    if (out.isEmpty())
        out << ZKDefaultDirectory::home();
    return out;
}

// Validation disables this command, but performAction() does not validate, so it can still be
// reached and answers with a beep.
void ZKSharedActionHandler::quickLookAction(QObject *) { QApplication::beep(); }

void ZKSharedActionHandler::deleteAction(QObject *)
{
    const ZKFileDescList descs = selection(false);
    // The list is captured by value, so a confirmed deletion covers the items selected when the
    // command was given, even if the selection changes while the alert is up.
    const auto run = [descs] {
        if (!descs.isEmpty())
            QODeleteManager::sharedManager().deleteWithActionToken(ZKActionToken::delete_(), descs, 0, false);
    };
    if (!ZKUserDefaults::standardUserDefaults().boolForKey(QStringLiteral("warnBeforeEmptyTrash"))) {
        run();
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.message = ZKLocalizedString(QStringLiteral("WARNING!"));
    alert.subMessage = ZKLocalizedString(QStringLiteral("This action bypasses the Trash. You cannot undo this action."));
    alert.window = sheetWindow();
    alert.style = ZKSimpleAlert::Style::Critical;
    // The numbers used below are positions in this list: 0 is Cancel, which Escape also chooses,
    // and 1 is Delete. Reordering the buttons means changing escapeButton and the test in the
    // result handler too.
    alert.buttons = {ZKLocalizedString(QStringLiteral("Cancel")), ZKLocalizedString(QStringLiteral("Delete"))};
    alert.escapeButton = 0;
    alert.result = [run](int button, bool) {
        if (button == 1)
            run();
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKSharedActionHandler::secureDeleteAction(QObject *)
{
    // The panel lists the items and asks for the level, the remembered one chosen first.
    const ZKFileDescList descs = selection(false);
    // The token is made before the user has decided; after Cancel the panel goes away without
    // having used it. No delegate is passed, so nobody is told when the deletion starts.
    if (!descs.isEmpty())
        ZKSecureDeletePanelController::runWithDescs(descs, true, nullptr, sheetWindow(), ZKActionToken::delete_());
}

void ZKSharedActionHandler::openTextDocument(QObject *)
{
    openInTextEditor(selection(true));
}

void ZKSharedActionHandler::openInTextEditAction(QObject *)
{
    // An editor path in the defaults takes precedence; without one this command does the same as
    // openTextDocument().
    const QString editor = ZKUserDefaults::standardUserDefaults().stringForKey(QStringLiteral("textEditorApplicationPath"));
    if (!editor.isEmpty()) {
        ZKFileLauncher::sharedInstance().launchItems(selection(true), editor, sheetWindow());
        return;
    }
    openInTextEditor(selection(true));
}

void ZKSharedActionHandler::openInTextEditor(const ZKFileDescList &descs)
{
    // Each file opens in the built-in editor; with none that it can open, the Open panel asks.
    ZKDocumentController &controller = ZKDocumentController::sharedDocumentController();
    // One file that opens is enough to keep the Open panel away; the files the editor cannot open
    // are then passed over without a message.
    bool opened = false;
    for (const ZKFileDescPtr &desc : descs)
        if (desc && ZKDocumentController::canOpen(desc->path())) {
            controller.openDocument(desc->path());
            opened = true;
        }
    if (!opened)
        controller.runOpenPanel(sheetWindow());
}

void ZKSharedActionHandler::openInApplicationAction(QObject *sender)
{
    const QVariant v = dataOf(sender);
    // The menu item carries the application as a file descriptor. Data that is missing or of
    // another type gives a null pointer, and the command does nothing.
    const ZKFileDescPtr app = v.value<ZKFileDescPtr>();
    if (!app || app->nativePath().isEmpty())
        return;
    ZKFileLauncher::sharedInstance().launchItems(selection(true), nullptr, app->path(), sheetWindow(),
                                                 ZKFileLauncher::kLaunchDefaults);
}

// The binding is written before the launch and uses the application's file name, not its path:
// /usr/share/applications/foo.desktop is bound as foo.desktop. An application that no longer gives
// a valid descriptor is not bound, yet the launch is still attempted.
void ZKSharedActionHandler::alwaysOpenInApplicationAction(QObject *sender)
{
    const ZKFileDescPtr app = dataOf(sender).value<ZKFileDescPtr>();
    if (app && !app->nativePath().isEmpty())
        if (const ZKFileDescPtr valid = ZKFileDesc::descNoResolve(app->nativePath()); valid && valid->isValid()) {
            const QString id = QString::fromUtf8(ZKPathUtilities::lastComponent(valid->nativePath()));
            for (const ZKFileDescPtr &item : selection(true))
                ZKLaunchServices::setBoundApplication(item, id);
        }
    openInApplicationAction(sender);
}

void ZKSharedActionHandler::openWithApplicationPanelAction(QObject *) { QApplication::beep(); }

void ZKSharedActionHandler::share(QObject *)
{
    // Aliases are resolved here, so their targets are mailed, while compressAndEmail() takes the
    // selected items as they are.
    const ZKFileDescList descs = selection(true);
    if (!descs.isEmpty())
        QOCompressHelper::mailFiles(descsToURLs(descs));
}

void ZKSharedActionHandler::compressAndEmail(QObject *)
{
    const ZKFileDescList descs = selection(false);
    if (!descs.isEmpty())
        QOCompressHelper::compressAndEmailDescs(descs);
}

void ZKSharedActionHandler::classDumpReportAction(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::symbolTableReportAction(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::disassembleReportAction(QObject *) { QApplication::beep(); }

void ZKSharedActionHandler::selectionReportAction(QObject *)
{
    // A report of the selection: the paths, one a line, as text on the clipboard until the
    // text editor exists.
    const ZKFileDescList descs = selection(false);
    if (!descs.isEmpty())
        ZKCommandHandler::copyUnixPathAction(descs);
}

// The path and name commands share pathListDescs(), so they also work with nothing selected and
// then copy the browser's folder.
void ZKSharedActionHandler::copyTerminalPathAction(QObject *) { ZKCommandHandler::copyTerminalPathAction(pathListDescs()); }
void ZKSharedActionHandler::copyUnixPathAction(QObject *) { ZKCommandHandler::copyUnixPathAction(pathListDescs()); }
void ZKSharedActionHandler::copyHFSPathAction(QObject *) { ZKCommandHandler::copyHFSPathAction(pathListDescs()); }
void ZKSharedActionHandler::copyWindowsPathAction(QObject *) { ZKCommandHandler::copyWindowsPathAction(pathListDescs()); }
void ZKSharedActionHandler::copyURLPathAction(QObject *) { ZKCommandHandler::copyURLPathAction(pathListDescs()); }
void ZKSharedActionHandler::copyNameAction(QObject *) { ZKCommandHandler::copyNameAction(pathListDescs()); }

// The plug-in gets the selection even when it is empty. The window is stored as a QObject pointer,
// so a reader has to ask for that type and cast it back.
void ZKSharedActionHandler::burnAction(QObject *)
{
    const ZKFileDescList items = m_delegate ? m_delegate->selectedDescs_SAD(false) : ZKFileDescList();
    QVariantMap parameter;
    if (QWidget *window = sheetWindow())
        parameter.insert(QStringLiteral("window"), QVariant::fromValue<QObject *>(window));
    if (!ZKPluginManager::processItems(ZKPluginManager::kDiscwriterID, items, parameter))
        QApplication::beep();
}

void ZKSharedActionHandler::terminalAction(QObject *)
{
    if (s_terminalOpener)
        s_terminalOpener(terminalDescs());
    else
        QApplication::beep();
}

void ZKSharedActionHandler::showInFinderAction(QObject *)
{
    ZKFileDescList descs = selection(false);
    // With nothing selected the browser's own folder is revealed. The beep reports a failed
    // attempt only; if there is no folder either, nothing happens.
    if (descs.isEmpty())
        if (const ZKFileDescPtr folder = m_delegate ? m_delegate->containingDirectory_SAD() : nullptr)
            descs << folder;
    if (!descs.isEmpty() && !ZKCommandHandler::revealInFinder(descs))
        QApplication::beep();
}

// Goes along with the attribute changes made through ZKSetFileTool; it is empty when there is no
// delegate.
QString ZKSharedActionHandler::notificationName() const
{
    return m_delegate ? m_delegate->modifyAttributeNotificationName_SAD() : QString();
}

void ZKSharedActionHandler::touchAction(QObject *)
{
    ZKSetFileTool::touchModificationDates(selection(false), notificationName());
}

// The answer is all or nothing: with a PDF and a folder selected the list is empty, so part of a
// selection is never printed. An empty list also stands for a missing print command, and
// printDocument() then turns to the window.
QStringList ZKSharedActionHandler::printableFiles() const
{
    // CUPS prints PDF, PostScript, text and images itself; anything else is the window's to print.
    if (QStandardPaths::findExecutable(QStringLiteral("lp")).isEmpty())
        return {};
    QStringList files;
    for (const ZKFileDescPtr &desc : selection(true)) {
        const QString type = desc->mimeType().name();
        if (!(desc->isRegularFile() && (desc->isPDF() || desc->isImage() || desc->isText()
                                        || type == QLatin1String("application/postscript"))))
            return {};
        files << QString::fromLocal8Bit(desc->nativePath());
    }
    return files;
}

// The window is taken straight from the delegate, not from sheetWindow(), so the document of a
// frameless window can print as well. Null means that no document there answers the print action.
ZKResponder *ZKSharedActionHandler::windowPrinter() const
{
    QWidget *w = m_delegate ? m_delegate->window_SAD() : nullptr;
    ZKResponder *doc = w ? ZKResponderChain::windowDocument(w) : nullptr;
    return doc && doc->respondsToAction(QStringLiteral("printDocument:")) ? doc : nullptr;
}

void ZKSharedActionHandler::printDocument(QObject *sender)
{
    const QStringList files = printableFiles();
    if (!files.isEmpty()) {
        // The "--" ends the options of the command, so a path beginning with a dash is not taken
        // for one. The process is detached, so printing does not hold up the browser.
        QProcess::startDetached(QStringLiteral("lp"), QStringList{QStringLiteral("--")} + files);
        return;
    }
    if (ZKResponder *doc = windowPrinter())
        doc->performAction(QStringLiteral("printDocument:"), sender);
}

const QString &ZKSharedActionHandler::tagsModuleIdentifier()
{
    static const QString identifier = QStringLiteral("com.velnor.Ombrix.Labelpane");
    return identifier;
}

QWidget *ZKSharedActionHandler::tagsPopover() const { return d->tagsPopover; }
QOModulePlugin *ZKSharedActionHandler::tagsModule() const { return d->tagsModule ? d->tagsModule->pluginInstance() : nullptr; }
QOPluginHost *ZKSharedActionHandler::tagsPluginHost() const { return d->pluginHost.get(); }

void ZKSharedActionHandler::clearTagsModule()
{
    // The module goes first: it may delete its own view; a view it left is ours to delete.
    d->tagsModule.reset();
    delete d->tagsView.data();
    // The module was created with a plain pointer to this host, so the host may go only after it.
    d->pluginHost.reset();
    // The record was made for this popover alone.
    if (d->tagsSettings)
        d->tagsSettings->deleteSettings();
    d->tagsSettings.reset();
}

// The tags module over the selection, in a small popover under the first selected item's icon.
void ZKSharedActionHandler::showTagsPopup(QObject *)
{
    if (!d->tagsPopover) {
        // Transient: a click elsewhere closes it. It has no parent, so the module's view inside
        // it never dies with a window while the module still holds it.
        auto *popover = new QWidget(nullptr, Qt::Popup);
        popover->setObjectName(QStringLiteral("ZKTagsPopover"));
        popover->setFixedSize(260, 140);
        auto *layout = new QVBoxLayout(popover);
        layout->setContentsMargins(0, 0, 0, 0);
        d->tagsPopover = popover;
    }
    // The window comes from the delegate, so past this check the delegate is known to be set and
    // is used without further tests.
    QWidget *window = m_delegate ? m_delegate->window_SAD() : nullptr;
    if (!window)
        return;
    ZKFileDescList items = m_delegate->selectedDescs_SAD(false);
    items.removeAll(nullptr);

    // Host and module are made for one window and one selection, so each opening replaces them.
    // Hiding comes first so that the old view is not seen disappearing.
    d->tagsPopover->hide();
    clearTagsModule();
    d->pluginHost = std::make_unique<QOPluginHost>(window, items);
    // The module's record, made for this popover alone (none when the settings store did not start).
    d->tagsSettings = QOPluginSettings::create();
    if (d->tagsSettings) {
        d->tagsSettings->setBundleIdentifier(tagsModuleIdentifier());
        d->tagsModule = QOModulePluginWrapper::wrapper(d->tagsSettings, d->pluginHost.get(), false);
    }
    QWidget *view = d->tagsModule ? d->tagsModule->mainViewController() : nullptr;
    // A missing record, module or view all end up here: the parts already made are taken down
    // again and the popover stays hidden.
    if (!view) {
        clearTagsModule();
        QApplication::beep();
        return;
    }
    d->pluginHost->addModulePlugin(d->tagsModule.get());
    d->tagsView = view;
    // The layout makes the popover the view's parent. For this reason the destructor clears the
    // module before it deletes the popover, which would otherwise take the view along while the
    // module still exists.
    d->tagsPopover->layout()->addWidget(view);
    view->show();

    // Under the first item's icon, centred on it; the window's middle when the item is not shown.
    QRect iconRect;
    m_delegate->screenRectForItemWithDesc_SAD(m_delegate->firstSelectedDesc_SAD(false), &iconRect);
    // Take an icon 48 pixels square at (100, 200): its centre x is 123 and its bottom 247. The
    // popover, 260 wide, then starts at x = 123 - 130 = -7 and y = 247, and on a screen that
    // begins at 0 the clamp below moves it to x = 0.
    QPoint anchor = iconRect.isEmpty() ? window->mapToGlobal(window->rect().center()) : QPoint(iconRect.center().x(), iconRect.bottom());
    QRect frame(QPoint(anchor.x() - d->tagsPopover->width() / 2, anchor.y()), d->tagsPopover->size());
    if (const QScreen *screen = window->screen()) {
        const QRect available = screen->availableGeometry();
        // A popover that would run past the lower edge goes above the icon instead. On a screen
        // 1080 high, an icon from 1000 to 1047 would put its bottom at 1186, so the bottom moves
        // to 1000 and the top to 861. Without an icon there is nothing to flip around.
        if (frame.bottom() > available.bottom() && !iconRect.isEmpty())
            frame.moveBottom(iconRect.top());
        // std::clamp needs an upper bound that is not below the lower one. The max ensures this on
        // a screen narrower than the popover, which is then aligned with the left edge.
        frame.moveLeft(std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
    }
    d->tagsPopover->move(frame.topLeft());
    d->tagsPopover->show();
}
namespace {
// The label numbers 1–7 of a list in the picker's change record; anything else names no label.
QList<int> labelNumbers(const QVariant &v)
{
    // Both a QList<int> and a general list are accepted and brought to one form first. Repeats and
    // values out of range are dropped and the order is kept: 3, 9, 3, 1 gives 3, 1.
    QVariantList items;
    if (v.typeId() == qMetaTypeId<QList<int>>())
        for (int n : v.value<QList<int>>())
            items.append(n);
    else
        items = v.toList();
    QList<int> out;
    for (const QVariant &item : std::as_const(items)) {
        bool ok = false;
        const int n = item.toInt(&ok);
        if (ok && n >= 1 && n <= 7 && !out.contains(n))
            out.append(n);
    }
    return out;
}
} // namespace

void ZKSharedActionHandler::tagsViewAction(QObject *sender)
{
    // Only the label picker says which labels were switched on ("new") and off ("old").
    auto *picker = qobject_cast<QOTagColorViewController *>(sender);
    if (!picker)
        return;
    const QVariantMap change = picker->representedObject().toMap();
    const QList<int> on = labelNumbers(change.value(QStringLiteral("new")));
    const QList<int> off = labelNumbers(change.value(QStringLiteral("old")));
    const ZKFileDescList descs = selection(false);
    QList<QUrl> urls;
    for (const ZKFileDescPtr &desc : descs)
        if (desc)
            urls.append(desc->URL());
    // A null descriptor leaves fewer URLs than descriptors. The whole change is dropped then,
    // because tag lists are written one per item and would no longer line up.
    if (urls.isEmpty() || urls.size() != descs.size() || (on.isEmpty() && off.isEmpty()))
        return;

    int error = 0;
    // A single item is edited on its own tags. Several are edited on the tags they have in common,
    // and the result is spread back over the items further down.
    QStringList tags = urls.size() == 1 ? QOTags::tagsWithUrl(urls.first(), &error) : QOTags::commonTagsWithUrls(urls, &error);
    if (error) {
        // Tags that cannot be read would be lost by writing the list back.
        QApplication::beep();
        return;
    }
    // Each label is listed under two forms; switching it off removes both, switching it on adds the first.
    const QStringList labelTags = QOTags::labelTags();
    for (int n : off) {
        // The first forms sit at indexes 0 to 6 and the second at 7 to 13. Label 3 therefore
        // removes entries 2 and 9, and the list must hold at least 14 entries.
        tags.removeAll(labelTags[n - 1]);
        tags.removeAll(labelTags[n + 6]);
    }
    // Switching on comes after switching off, so a label named in both lists ends up set. The test
    // keeps a tag that is already there from being added twice.
    for (int n : on)
        if (!tags.contains(labelTags[n - 1]))
            tags.append(labelTags[n - 1]);

    QVariant value;
    // The shape of the value depends on the count: one item gets a plain list of strings, several
    // get a list of such lists, one for each descriptor. If the per-item lists cannot be worked
    // out or their number differs, nothing is written.
    if (urls.size() == 1) {
        value = tags;
    } else {
        const QList<QStringList> perItem = QOTags::tagsForCommonTags(tags, urls, &error);
        if (error || perItem.size() != descs.size()) {
            QApplication::beep();
            return;
        }
        QVariantList lists;
        for (const QStringList &l : perItem)
            lists.append(QVariant(l));
        value = lists;
    }
    ZKSetFileTool::set(value, kZKFileAttributeTags, descs, notificationName());
}

void ZKSharedActionHandler::lockedAction(QObject *)
{
    ZKSetFileTool::toggleAttributeID(kZKFileAttributeLocked, selection(false), notificationName());
}

void ZKSharedActionHandler::invisibleAction(QObject *)
{
    ZKSetFileTool::toggleAttributeID(kZKFileAttributeHidden, selection(false), notificationName());
}

void ZKSharedActionHandler::hideExtensionAction(QObject *) { QApplication::beep(); }

void ZKSharedActionHandler::labelAction(QObject *sender)
{
    bool ok = false;
    // Missing data leaves ok false. The check matters because the number would then be 0, which is
    // a valid value here and stands for no label.
    const int label = dataOf(sender).toInt(&ok);
    if (!ok || label < 0 || label > 7)
        return;   // a label number outside 0–7 names nothing
    ZKSetFileTool::set(label, kZKFileAttributeLabel, selection(false), notificationName());
}

void ZKSharedActionHandler::ownerAction(QObject *sender)
{
    // The tag is the numeric id to set. Its presence is asked for separately because 0 is a valid
    // id, that of root, and cannot double as a sign for no tag.
    auto *action = qobject_cast<QAction *>(sender);
    if (action && ZKMenuItemHasTag(action))
        ZKSetFileTool::set(qlonglong(ZKMenuItemTag(action)), kZKFileAttributeOwner, selection(false), notificationName());
}

void ZKSharedActionHandler::groupAction(QObject *sender)
{
    auto *action = qobject_cast<QAction *>(sender);
    if (action && ZKMenuItemHasTag(action))
        ZKSetFileTool::set(qlonglong(ZKMenuItemTag(action)), kZKFileAttributeGroup, selection(false), notificationName());
}

void ZKSharedActionHandler::addToDropStack(QObject *)
{
    const ZKFileDescList descs = selection(false);
    if (descs.isEmpty())
        return;
    // The window is posted with the notification. When this handler has no window fit for sheets,
    // the active browser's window takes its place.
    QWidget *window = sheetWindow();
    if (!window)
        window = ZKRevealer::activeBrowserWindow();
    ZKNotificationCenter::defaultCenter().post(QODropStackItemsAdded, window, {{QStringLiteral("descs"), QVariant::fromValue(descs)}});
}

void ZKSharedActionHandler::shareOnDropbox(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::manageDropboxAccess(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::copyDropboxLink(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::viewOnDropbox(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::viewDropboxHistory(QObject *) { QApplication::beep(); }
void ZKSharedActionHandler::viewDropboxComments(QObject *) { QApplication::beep(); }

// ---- Selection queries ---------------------------------------------------------------------------

bool ZKSharedActionHandler::isVolumeWritableSelected() const
{
    // One item on a writable volume is enough. An item whose volume is unknown counts as writable,
    // and an empty selection gives false.
    for (const ZKFileDescPtr &desc : selection(false)) {
        auto volume = desc->volume();
        if (!volume || !volume->readOnly)
            return true;
    }
    return false;
}

// Only the first display label of an item counts, and items without one are skipped. First labels
// of none, 4 and 4 give true with 4; 4 and 6 give true with 0, and the search stops there. The
// output is written only when the result is true, so callers should initialise it.
bool ZKSharedActionHandler::isLabelSelected(int *label) const
{
    bool some = false;
    int common = 0;
    for (const ZKFileDescPtr &desc : selection(false)) {
        const QList<int> labels = desc->displayLabels();
        const int l = labels.isEmpty() ? 0 : labels.first();
        if (l == 0)
            continue;
        if (!some) {
            some = true;
            common = l;
        } else if (l != common) {
            common = 0;
            break;
        }
    }
    if (some && label)
        *label = common;
    return some;
}

namespace {
// Every item is compared with the first: on, on, off gives mixed, while off, off gives off. An
// empty selection is off, and the early return also keeps first() from being called on an empty
// list.
ZKMenuItemStateValue stateOf(const ZKFileDescList &descs, const std::function<bool(const ZKFileDescPtr &)> &flag)
{
    if (descs.isEmpty())
        return ZKMenuItemStateOff;
    const bool first = flag(descs.first());
    for (const ZKFileDescPtr &desc : descs)
        if (flag(desc) != first)
            return ZKMenuItemStateMixed;
    return first ? ZKMenuItemStateOn : ZKMenuItemStateOff;
}
} // namespace

ZKMenuItemStateValue ZKSharedActionHandler::lockedSelectionState() const
{
    return stateOf(selection(false), [](const ZKFileDescPtr &desc) {
        // An item whose attributes are not available counts as unlocked.
        auto attrs = desc->attrs();
        return attrs && attrs->immutable;
    });
}

// The state is off for any selection, in step with validateMenuItem(), which leaves the matching
// item unchecked and disabled.
ZKMenuItemStateValue ZKSharedActionHandler::hideExtensionSelectionState() const { return ZKMenuItemStateOff; }

ZKMenuItemStateValue ZKSharedActionHandler::invisibleSelectionState() const
{
    return stateOf(selection(false), [](const ZKFileDescPtr &desc) { return desc->isInvisible(); });
}
