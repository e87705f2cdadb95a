/*
 * Keeps the table of menu commands and the two configurable menu lists built from it. The lists
 * live in the user defaults as maps that carry only an identifier. Readers get the stored list or
 * the factory one, and the lookups turn identifiers into constants, titles and actions. For
 * display, names are added to the identifiers, and the setters strip them again before storing.
 */
#include "ZKContextualMenuItemMgr.h"

#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QVariantMap>

namespace {

using C = ZKContextualMenuCommand;

// Each row holds the command, its stored identifier, its untranslated title and its action. A null
// title or action comes out of title() and action() as an empty string. The identifiers are what
// saved lists contain, so changing one here leaves existing lists with a name the lookup no longer
// knows. The row order is also the order in which availableItemIDs() offers the commands.
const ZKContextualMenuCommandInfo kCommands[] = {
    {C::MenuPlugin, "", nullptr, nullptr},
    {C::Separator, "separator", nullptr, nullptr},
    {C::Open, "open", "Open", "openDocument:"},
    {C::OpenWithTextEditor, "openWithTextEditor", nullptr, "openInTextEditAction:"},
    {C::OpenWith, "openWith", "Open with", "openInApplicationAction:"},
    {C::GetInfo, "getInfo", "Get Info", "showGetInfoPanelAction:"},
    {C::OpenInTab, "openInTab", "Open in Tab", "openInTabAction:"},
    {C::Reports, "reports", "Reports", nullptr},
    {C::ShowOriginal, "showOriginal", "Show Original", "showOriginalAction:"},
    {C::OpenInTerminal, "openInTerminal", "Open in Terminal", "terminalAction:"},
    {C::Tags, "tags", "Tags and Rating…", "showTagsPopup:"},
    {C::ShowPackageContents, "showPackageContents", "Show Package Contents", "showPackageContentsAction:"},
    {C::Eject, "eject", "Eject", "ejectAction:"},
    {C::RevealInFileBrowser, "revealInFileBrowser", nullptr, nullptr},
    {C::ShowInNewWindow, "showInNewWindow", "Show in New Window", "openInNewWindowAction:"},
    {C::CopyPath, "copyPath", "Copy Path", nullptr},
    {C::Rename, "rename", "Rename...", "renameAction:"},
    {C::Duplicate, "duplicate", "Duplicate", "duplicateAction:"},
    {C::MoveTo, "moveTo", "Move to...", "moveAction:"},
    {C::CopyTo, "copyTo", "Copy to...", "copyAction:"},
    // Aliases are symbolic links here.
    {C::MakeAlias, "makeAlias", "Make Symbolic Link", "makeSymbolicLinkAction:"},
    {C::Share, "share", "Share", nullptr},
    {C::Compress, "compress", "Compress", "compress:"},
    {C::Decompress, "decompress", "Decompress", "decompress:"},
    {C::MoveToTrash, "moveToTrash", "Move to Trash", "moveToTrashAction:"},
    {C::SecureDelete, "secureDelete", "Secure Delete…", "secureDeleteAction:"},
    {C::CompressWithFormat, "compressWithFormat", "Compress with Format", nullptr},
    {C::AddToDropStack, "addToDropStack", "Add to Drop Stack", "addToDropStack:"},
    {C::Touch, "touch", "Touch", "touchAction:"},
    {C::Contents, "contents", "Contents", nullptr},
    {C::Slideshow, "slideshow", "Slideshow", "slideShowAction:"},
    {C::EditContextualMenu, "editContextualMenu", "Edit Contextual Menu…", "editContextualMenuAction:"},
    {C::NewFolder, "newFolder", "New Folder", "newFolderAction:"},
    {C::Copy, "copy", "Copy", "copy:"},
    {C::PasteItem, "pasteItem", "Paste Item", "paste:"},
    {C::Cut, "cut", "Cut", "cut:"},
    {C::MakeSymbolicLink, "makeSymbolicLink", "Make Symbolic Link", "makeSymbolicLinkAction:"},
    {C::Delete, "delete", "Delete...", "deleteAction:"},
    {C::QuickLook, "quickLook", "Quick Look", "quickLookAction:"},
    {C::NewFolderWithSelection, "newFolderWithSelection", "New Folder with Selection", "newFolderWithSelectionAction:"},
    {C::CopyCloudLink, "copyCloudLink", "Copy Cloud Link", "copyDropboxLink:"},
    {C::ViewOnCloud, "viewOnCloud", "View on Cloud Website", "viewOnDropbox:"},
    {C::ViewCloudHistory, "viewCloudHistory", "View Cloud Version History", "viewDropboxHistory:"},
    {C::ShareOnCloud, "shareOnCloud", "Share on Cloud…", "shareOnDropbox:"},
    {C::ManageCloudAccess, "manageCloudAccess", "Manage Cloud Access…", "manageDropboxAccess:"},
    {C::ViewCloudComments, "viewCloudComments", "View Cloud Comments", "viewDropboxComments:"},
};

// Makes one map with a single "id" key per command. Separators are entries like the others and may
// repeat.
QVariantList listOf(std::initializer_list<ZKContextualMenuCommand> commands)
{
    QVariantList out;
    for (ZKContextualMenuCommand c : commands)
        out.append(QVariantMap{{QStringLiteral("id"), ZKContextualMenuItemMgr::identifierForCommand(c)}});
    return out;
}

QVariantList listOrFactory(const QVariant &value, const QVariantList &factory)
{
    // The type decides, not the length: a stored empty list is returned as it is, so a menu the
    // user emptied stays empty. A missing value or one of another type gives the factory list,
    // even a QStringList, which toList() could have converted.
    const QVariantList list = value.toList();
    return value.metaType().id() == QMetaType::QVariantList ? list : factory;
}

} // namespace

ZKContextualMenuItemMgr &ZKContextualMenuItemMgr::sharedInstance()
{
    // Created on the first call and never deleted, so the reference stays valid while other static
    // objects are destroyed at exit.
    static ZKContextualMenuItemMgr *mgr = new ZKContextualMenuItemMgr;
    return *mgr;
}

ZKContextualMenuItemMgr::ZKContextualMenuItemMgr()
{
    // The factory lists are registered when the manager is first asked for. The getters still pass
    // them as a fallback, which covers a stored value of the wrong type.
    ZKUserDefaults::standardUserDefaults().registerDefaults({
        {kContextualMenuItemsKey, factoryContextualMenuItemIDs()},
        {kActionMenuItemsKey, factoryActionMenuItemIDs()},
    });
}

// Symbolic links stand for aliases here (MakeSymbolicLink, never MakeAlias); the system's file
// browser is this one (no RevealInFileBrowser); packages do not exist (ShowPackageContents never
// shows, so it is not offered).
QVariantList ZKContextualMenuItemMgr::factoryContextualMenuItemIDs()
{
    return listOf({C::Open, C::OpenWith, C::OpenWithTextEditor, C::Separator, C::OpenInTab, C::ShowInNewWindow, C::OpenInTerminal,
                   C::Separator, C::GetInfo, C::QuickLook, C::Tags, C::Separator, C::Rename, C::Duplicate, C::MakeSymbolicLink,
                   C::ShowOriginal, C::Separator, C::Copy, C::Cut, C::PasteItem, C::CopyPath, C::Separator, C::Compress,
                   C::CompressWithFormat, C::Decompress, C::Separator, C::CopyCloudLink, C::ViewOnCloud, C::ViewCloudHistory,
                   C::ShareOnCloud, C::ManageCloudAccess, C::ViewCloudComments, C::Separator, C::Eject, C::MoveToTrash,
                   C::Separator, C::Contents, C::Reports, C::Separator, C::EditContextualMenu});
}

QVariantList ZKContextualMenuItemMgr::factoryActionMenuItemIDs()
{
    // Unlike the contextual list, this one has the two new-folder commands and leaves out copy,
    // cut, paste and eject.
    return listOf({C::Open, C::OpenWith, C::Separator, C::GetInfo, C::QuickLook, C::Tags, C::Separator, C::NewFolder,
                   C::NewFolderWithSelection, C::Rename, C::Duplicate, C::MakeSymbolicLink, C::Separator, C::CopyPath,
                   C::Compress, C::CompressWithFormat, C::Decompress, C::Separator, C::CopyCloudLink, C::ViewOnCloud,
                   C::ViewCloudHistory, C::ShareOnCloud, C::ManageCloudAccess, C::ViewCloudComments, C::Separator,
                   C::MoveToTrash, C::Separator, C::EditContextualMenu});
}

QVariantList ZKContextualMenuItemMgr::contextualMenuItemIDs() const
{
    return listOrFactory(ZKUserDefaults::standardUserDefaults().objectForKey(kContextualMenuItemsKey),
                         factoryContextualMenuItemIDs());
}

QVariantList ZKContextualMenuItemMgr::actionMenuItemIDs() const
{
    return listOrFactory(ZKUserDefaults::standardUserDefaults().objectForKey(kActionMenuItemsKey),
                         factoryActionMenuItemIDs());
}

const ZKContextualMenuCommandInfo *ZKContextualMenuItemMgr::commandInfo(unsigned constant)
{
    // The pointer leads into the static table, so it stays valid and the caller must not free it.
    // A constant without a row gives null.
    for (const ZKContextualMenuCommandInfo &info : kCommands)
        if (unsigned(info.command) == constant)
            return &info;
    return nullptr;
}

unsigned ZKContextualMenuItemMgr::constantIDFromIdentifier(const QString &identifier)
{
    // Built once, on the first lookup. The row with an empty identifier is left out, so an empty
    // string finds nothing.
    static const QHash<QString, unsigned> byName = [] {
        QHash<QString, unsigned> h;
        for (const ZKContextualMenuCommandInfo &info : kCommands)
            if (*info.identifier)
                h.insert(QString::fromLatin1(info.identifier), unsigned(info.command));
        return h;
    }();
    // The match is case-sensitive, and an unknown identifier gives 0.
    return byName.value(identifier, 0);
}

QString ZKContextualMenuItemMgr::identifierForConstant(unsigned constant)
{
    const ZKContextualMenuCommandInfo *info = commandInfo(constant);
    // An unknown constant gives a null string, so callers can pass numbers that have no row.
    return info ? QString::fromLatin1(info->identifier) : QString();
}

QString ZKContextualMenuItemMgr::title(ZKContextualMenuCommand command)
{
    const char *title = commandInfo(command).title;
    // The table title is the source text looked up in the "menuBar" translation context, so
    // editing a title there also detaches it from its translations.
    return title ? QCoreApplication::translate("menuBar", title) : QString();
}

QString ZKContextualMenuItemMgr::action(ZKContextualMenuCommand command)
{
    const char *action = commandInfo(command).action;
    return action ? QString::fromLatin1(action) : QString();
}

QString ZKContextualMenuItemMgr::nameForIdentifier(unsigned constant)
{
    // The commands that are titled by their name; the others show their identifier.
    switch (ZKContextualMenuCommand(constant)) {
    case C::EditContextualMenu:
    case C::NewFolder:
    case C::NewFolderWithSelection:
    case C::CopyCloudLink:
    case C::ViewOnCloud:
    case C::ViewCloudHistory:
    case C::ShareOnCloud:
    case C::ManageCloudAccess:
    case C::ViewCloudComments:
        return title(ZKContextualMenuCommand(constant));
    default:
        // Rename, for example, comes back as "rename" and not as its menu title, and a constant
        // without a row comes back empty.
        return identifierForConstant(constant);
    }
}

QVariantList ZKContextualMenuItemMgr::availableItemIDs() const
{
    // What the menus can show here: no aliases apart from symbolic links, no other file browser to
    // reveal in, no packages (see the factory lists).
    QVariantList out;
    for (const ZKContextualMenuCommandInfo &info : kCommands) {
        // MakeAlias has the same title as MakeSymbolicLink, so offering both would show two
        // entries that look alike. MenuPlugin has no identifier and would add an empty map.
        if (info.command == C::MenuPlugin || info.command == C::MakeAlias || info.command == C::RevealInFileBrowser
            || info.command == C::ShowPackageContents)
            continue;
        // The separator passes the filter and is offered once, though a menu list may use it many
        // times.
        out << dictionaryForID(QString::fromLatin1(info.identifier));
    }
    return out;
}

QVariantMap ZKContextualMenuItemMgr::dictionaryForID(const QString &identifier)
{
    if (identifier.isEmpty())
        return {};
    const auto command = ZKContextualMenuCommand(constantIDFromIdentifier(identifier));
    QString name;
    switch (command) {
    // No identifier in the table maps to MenuPlugin, so this case can be reached only through the
    // 0 returned for unknown identifiers. The identifier then serves as its own name, which keeps
    // such an entry visible in the list.
    case C::MenuPlugin: name = identifier; break;
    case C::Separator: name = QCoreApplication::translate("preferencesUI", "——— Separator ———"); break;
    // The table has no title for this command or for the separator, so their names are supplied
    // here, from the "preferencesUI" context.
    case C::OpenWithTextEditor: name = QCoreApplication::translate("preferencesUI", "Open with Text Editor"); break;
    // "getInfo" becomes the translated "Get Info", while "revealInFileBrowser", whose row has no
    // title, is shown as its identifier.
    default: name = title(command).isEmpty() ? identifier : title(command); break;
    }
    return {{kNameKey, name}, {kIDKey, identifier}};
}

QVariantList ZKContextualMenuItemMgr::namedItems(const QVariantList &items)
{
    QVariantList out;
    for (const QVariant &item : items) {
        const QVariant id = item.toMap().value(kIDKey);
        // An item that is not a map yields an invalid value and is dropped. The type test also
        // drops a numeric id, which toString() would otherwise turn into text. Order, duplicates
        // and unknown identifiers are kept, so repeated separators survive.
        if (id.typeId() == QMetaType::QString && !id.toString().isEmpty())
            out << dictionaryForID(id.toString());
    }
    return out;
}

namespace {
QVariantList identifiersOnly(const QVariantList &items)
{
    QVariantList out;
    // Going through namedItems() applies its filtering, then everything except the identifier is
    // thrown away. Names are translated text, and a stored one would stay in the language it was
    // saved in.
    for (const QVariant &item : ZKContextualMenuItemMgr::namedItems(items))
        out << QVariantMap{{ZKContextualMenuItemMgr::kIDKey, item.toMap().value(ZKContextualMenuItemMgr::kIDKey)}};
    return out;
}
} // namespace

void ZKContextualMenuItemMgr::setContextualMenuItemIDs(const QVariantList &items)
{
    // Accepts items with or without names. An empty list is passed on as a list, which
    // listOrFactory() tells apart from a missing value.
    ZKUserDefaults::standardUserDefaults().setObject(kContextualMenuItemsKey, identifiersOnly(items));
}

void ZKContextualMenuItemMgr::setActionMenuItemIDs(const QVariantList &items)
{
    // Stored under its own key, so editing one menu leaves the other as it was.
    ZKUserDefaults::standardUserDefaults().setObject(kActionMenuItemsKey, identifiersOnly(items));
}
