/*
 * Translates between command numbers and the text identifiers under which menu layouts are kept in
 * the user defaults, and supplies the item lists of the right-click and action menus. One table,
 * indexed by number, serves both directions. The constructor registers the factory lists as
 * defaults, and the readers fall back to the same lists when the stored value is not a list.
 */
#include "ZKContextualMenuItemMgr.h"

#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QHash>
#include <QVariantMap>

namespace {

// Index = command number. Empty entries are numbers that build nothing.
const char *const kIdentifiers[] = {
    "",                       // 0 a menu plug-in
    "separator",              // 1
    "open",                   // 2
    "openWithTextEditor",     // 3
    "openWith",               // 4
    "getInfo",                // 5
    "openInTab",              // 6
    "reports",                // 7
    "showOriginal",           // 8
    "openInTerminal",         // 9
    "tags",                   // 10
    "showPackageContents",    // 11
    "eject",                  // 12
    "revealInFileBrowser",    // 13
    "showInNewWindow",        // 14
    "copyPath",               // 15
    "rename",                 // 16
    "duplicate",              // 17
    "moveTo",                 // 18
    "copyTo",                 // 19
    "makeAlias",              // 20
    "share",                  // 21
    "",                       // 22
    "compress",               // 23
    "decompress",             // 24
    "moveToTrash",            // 25
    "secureDelete",           // 26
    "compressWithFormat",     // 27
    "",                       // 28
    "addToDropStack",         // 29
    "touch",                  // 30
    "contents",               // 31
    "slideshow",              // 32
    "editContextualMenu",     // 33
    "newFolder",              // 34
    "copy",                   // 35
    "pasteItem",              // 36
    "cut",                    // 37
    "makeSymbolicLink",       // 38
    "delete",                 // 39
    "quickLook",              // 40
    "newFolderWithSelection", // 41
    "copyCloudLink",          // 42
    "viewOnCloud",            // 43
    "viewCloudHistory",       // 44
    "shareOnCloud",           // 45
    "manageCloudAccess",      // 46
    "viewCloudComments",      // 47
};
// Taken from the table itself: 48 entries, so 0 to 47 are valid. Inserting an entry anywhere but
// at the end would shift the numbers that the factory lists use.
constexpr unsigned kCount = sizeof(kIdentifiers) / sizeof(kIdentifiers[0]);

// For {2, 1} the result is two maps, one with the id "open" and one with "separator". An unused
// number such as 22 would give an empty id.
QVariantList listOf(std::initializer_list<unsigned> constants)
{
    QVariantList out;
    for (unsigned c : constants)
        out.append(QVariantMap{{QStringLiteral("id"), ZKContextualMenuItemMgr::identifierForConstant(c)}});
    return out;
}

QVariantList listOrFactory(const QVariant &value, const QVariantList &factory)
{
    const QVariantList list = value.toList();
    // The type is checked, not the length: a stored empty list is kept as a menu without items,
    // while a missing value or one of another type gives the factory list.
    return value.metaType().id() == QMetaType::QVariantList ? list : factory;
}

} // namespace

ZKContextualMenuItemMgr &ZKContextualMenuItemMgr::sharedInstance()
{
    static ZKContextualMenuItemMgr *mgr = new ZKContextualMenuItemMgr;
    return *mgr;
}

ZKContextualMenuItemMgr::ZKContextualMenuItemMgr()
{
    ZKUserDefaults::standardUserDefaults().registerDefaults({
        {kContextualMenuItemsKey, factoryContextualMenuItemIDs()},
        {kActionMenuItemsKey, factoryActionMenuItemIDs()},
    });
}

// Symbolic links stand for aliases here (38, never 20); the system's file browser is this one
// (no 13); packages do not exist (11 never shows, so it is not offered).
QVariantList ZKContextualMenuItemMgr::factoryContextualMenuItemIDs()
{
    // The cloud commands 42 to 47 stand between two separators (1), so when takeOutPlaceholders
    // removes them, the second separator goes too.
    return listOf({2, 4, 3, 1, 6, 14, 9, 1, 5, 40, 10, 1, 16, 17, 38, 8, 1, 35, 37, 36, 15, 1, 23, 27, 24, 1,
                   42, 43, 44, 45, 46, 47, 1, 12, 25, 1, 31, 7, 1, 33});
}

QVariantList ZKContextualMenuItemMgr::factoryActionMenuItemIDs()
{
    // Unlike the right-click list, this one offers newFolder (34) and newFolderWithSelection (41),
    // and leaves out copy, cut and paste (35, 37, 36) and eject (12), among others.
    return listOf({2, 4, 1, 5, 40, 10, 1, 34, 41, 16, 17, 38, 1, 15, 23, 27, 24, 1, 42, 43, 44, 45, 46, 47,
                   1, 25, 1, 33});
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

unsigned ZKContextualMenuItemMgr::constantIDFromIdentifier(const QString &identifier)
{
    static const QHash<QString, unsigned> byName = [] {
        QHash<QString, unsigned> h;
        // Starts at 1 and skips the empty entries, so that 0 is left to mean "no such identifier":
        // "tags" gives 10, an unknown text gives 0.
        for (unsigned i = 1; i < kCount; ++i)
            if (*kIdentifiers[i])
                h.insert(QString::fromLatin1(kIdentifiers[i]), i);
        return h;
    }();
    return byName.value(identifier, 0);
}

QString ZKContextualMenuItemMgr::identifierForConstant(unsigned constant)
{
    // The bounds check comes before the table access; a number of 48 or more gives a null string,
    // which tests as empty just like an unused entry.
    return constant < kCount ? QString::fromLatin1(kIdentifiers[constant]) : QString();
}

QString ZKContextualMenuItemMgr::nameForIdentifier(unsigned constant)
{
    switch (constant) {
    case 33: return QCoreApplication::translate("menuBar", "Edit Contextual Menu…");
    case 34: return QCoreApplication::translate("menuBar", "New Folder");
    case 41: return QCoreApplication::translate("menuBar", "New Folder with Selection");
    case 42: return QCoreApplication::translate("menuBar", "Copy Cloud Link");
    case 43: return QCoreApplication::translate("menuBar", "View on Cloud Website");
    case 44: return QCoreApplication::translate("menuBar", "View Cloud Version History");
    case 45: return QCoreApplication::translate("menuBar", "Share on Cloud…");
    case 46: return QCoreApplication::translate("menuBar", "Manage Cloud Access…");
    case 47: return QCoreApplication::translate("menuBar", "View Cloud Comments");
    // Other numbers have no display name here and give their raw, untranslated identifier: 5 comes
    // back as "getInfo". A number without an identifier gives an empty string.
    default: return identifierForConstant(constant);
    }
}
