#pragma once
// The commands people can put into the contextual menu and the action (gear) menu: each command
// has an identifier string (kept in the user defaults) and a command number that the menu command
// manager builds items from; one table holds, per command, its identifier, its title and the
// selector its item sends. The two lists are kept in the user defaults ("ZKContextualMenuItems",
// "ZKActionMenuItems"), each an array of dictionaries {"id": identifier}; their factory forms are
// registered here. An identifier that names no built-in command is taken as a menu plug-in's
// identifier (number 0).
//
// The list editor works with item dictionaries {"name": the title shown, "id": identifier}: the
// commands that can be placed (availableItemIDs), one command's (dictionaryForID) and the two
// lists (setContextualMenuItemIDs / setActionMenuItemIDs keep the identifiers of a list at once;
// the next menu built shows it).

#include <QString>
#include <QStringList>
#include <QVariantList>

// The command numbers. 22 and 28 name no command; an unknown identifier is a menu plug-in's.
enum class ZKContextualMenuCommand : unsigned {
    MenuPlugin = 0,
    Separator = 1,
    Open = 2,
    OpenWithTextEditor = 3,
    OpenWith = 4,
    GetInfo = 5,
    OpenInTab = 6,
    Reports = 7,
    ShowOriginal = 8,
    OpenInTerminal = 9,
    Tags = 10,
    ShowPackageContents = 11,
    Eject = 12,
    RevealInFileBrowser = 13,
    ShowInNewWindow = 14,
    CopyPath = 15,
    Rename = 16,
    Duplicate = 17,
    MoveTo = 18,
    CopyTo = 19,
    MakeAlias = 20,
    Share = 21,
    Compress = 23,
    Decompress = 24,
    MoveToTrash = 25,
    SecureDelete = 26,
    CompressWithFormat = 27,
    AddToDropStack = 29,
    Touch = 30,
    Contents = 31,
    Slideshow = 32,
    EditContextualMenu = 33,
    NewFolder = 34,
    Copy = 35,
    PasteItem = 36,
    Cut = 37,
    MakeSymbolicLink = 38,
    Delete = 39,
    QuickLook = 40,
    NewFolderWithSelection = 41,
    CopyCloudLink = 42,
    ViewOnCloud = 43,
    ViewCloudHistory = 44,
    ShareOnCloud = 45,
    ManageCloudAccess = 46,
    ViewCloudComments = 47,
};

// One row of the command table: the identifier kept in the lists, the item's title (table
// "menuBar"; null where the builder makes its own) and the selector the item sends (null for a
// submenu, a separator or a command that builds nothing here).
struct ZKContextualMenuCommandInfo {
    ZKContextualMenuCommand command;
    const char *identifier;
    const char *title;
    const char *action;
};

class ZKContextualMenuItemMgr {
public:
    static ZKContextualMenuItemMgr &sharedInstance();

    static inline const QString kContextualMenuItemsKey = QStringLiteral("ZKContextualMenuItems");
    static inline const QString kActionMenuItemsKey = QStringLiteral("ZKActionMenuItems");

    QVariantList contextualMenuItemIDs() const;
    QVariantList actionMenuItemIDs() const;
    static QVariantList factoryContextualMenuItemIDs();
    static QVariantList factoryActionMenuItemIDs();

    static inline const QString kNameKey = QStringLiteral("name");
    static inline const QString kIDKey = QStringLiteral("id");
    // Every command the lists can hold, the separator first, as item dictionaries.
    QVariantList availableItemIDs() const;
    // The item dictionary of an identifier (a menu plug-in's is named by its identifier); empty
    // for an empty identifier.
    static QVariantMap dictionaryForID(const QString &identifier);
    // Keeps a list of item dictionaries (their "id"); elements without a text identifier are left out.
    void setContextualMenuItemIDs(const QVariantList &items);
    void setActionMenuItemIDs(const QVariantList &items);
    // A list of item dictionaries as the editor shows it: each element named.
    static QVariantList namedItems(const QVariantList &items);

    // 0 for an identifier of no built-in command.
    static unsigned constantIDFromIdentifier(const QString &identifier);
    static QString identifierForConstant(unsigned constant);
    static QString identifierForCommand(ZKContextualMenuCommand command) { return identifierForConstant(unsigned(command)); }
    // The name shown for a command (in the list editor and for the commands titled by it).
    static QString nameForIdentifier(unsigned constant);
    // The command's row of the table; null for a number that names no command.
    static const ZKContextualMenuCommandInfo *commandInfo(unsigned constant);
    static const ZKContextualMenuCommandInfo &commandInfo(ZKContextualMenuCommand command) { return *commandInfo(unsigned(command)); }
    // The item's title, translated (empty when the table gives none), and the selector it sends.
    static QString title(ZKContextualMenuCommand command);
    static QString action(ZKContextualMenuCommand command);

private:
    ZKContextualMenuItemMgr();
};
