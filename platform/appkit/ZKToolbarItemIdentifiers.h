#pragma once
// The identifiers of the browser window's toolbar items. Each value is also the item's English
// label (looked up with ZKLocalizedString) and is kept in saved toolbars, so it never changes.
// An identifier that starts with "/" names a path item (a file or folder the person added to the
// toolbar); no catalogued identifier does.

#include <QString>

inline const QString ZKBackToolbarItemIdentifier = QStringLiteral("Back");
inline const QString ZKActionToolbarItemIdentifier = QStringLiteral("Action");
inline const QString QOShareToolbarItemIdentifier = QStringLiteral("Share");
inline const QString ZKApplicationsToolbarItemIdentifier = QStringLiteral("Applications");
inline const QString ZKDocumentsToolbarItemIdentifier = QStringLiteral("Documents");
inline const QString ZKTabSetsToolbarItemIdentifier = QStringLiteral("Tab Sets");
inline const QString ZKArrangeToolbarItemIdentifier = QStringLiteral("Arrange By");
inline const QString ZKSortToolbarItemIdentifier = QStringLiteral("Sort By");
inline const QString ZKViewToolbarItemIdentifier = QStringLiteral("View");
inline const QString QOShelfsToolbarItemIdentifier = QStringLiteral("Shelves");
inline const QString ZKDualBrowserToolbarItemIdentifier = QStringLiteral("Two Panes");
inline const QString ZKPathToolbarItemIdentifier = QStringLiteral("Path");
inline const QString ZKQuickLookToolbarItemIdentifier = QStringLiteral("Quick Look");
inline const QString ZKReloadToolbarItemIdentifier = QStringLiteral("Reload");
inline const QString ZKTerminalToolbarItemIdentifier = QStringLiteral("Terminal");
inline const QString ZKBurnToolbarItemIdentifier = QStringLiteral("Burn");
inline const QString ZKSelectToolbarItemIdentifier = QStringLiteral("Select Items");
inline const QString ZKCompressToolbarItemIdentifier = QStringLiteral("Compress");
inline const QString ZKDecompressToolbarItemIdentifier = QStringLiteral("Decompress");
inline const QString ZKDuplicateToolbarItemIdentifier = QStringLiteral("Duplicate");
inline const QString ZKEjectToolbarItemIdentifier = QStringLiteral("Eject");
inline const QString ZKNewFolderToolbarItemIdentifier = QStringLiteral("New Folder");
inline const QString ZKNewTabToolbarItemIdentifier = QStringLiteral("New Tab");
inline const QString ZKNewFileToolbarItemIdentifier = QStringLiteral("New File");
inline const QString ZKEraseToolbarItemIdentifier = QStringLiteral("Erase Disc");
inline const QString ZKMoveToTrashToolbarItemIdentifier = QStringLiteral("Move to Trash");
inline const QString ZKDeleteToolbarItemIdentifier = QStringLiteral("Delete");
inline const QString ZKFindToolbarItemIdentifier = QStringLiteral("Find");
inline const QString ZKTouchToolbarItemIdentifier = QStringLiteral("Touch");
inline const QString ZKCopyToolbarItemIdentifier = QStringLiteral("Copy To");
inline const QString ZKMoveToolbarItemIdentifier = QStringLiteral("Move To");
inline const QString ZKRenameToolbarItemIdentifier = QStringLiteral("Rename");
inline const QString ZKShowInFinderToolbarItemIdentifier = QStringLiteral("Show in Folder");
inline const QString ZKOpenToolbarItemIdentifier = QStringLiteral("Open");
inline const QString ZKShowInvisiblesToolbarItemIdentifier = QStringLiteral("Show Hidden Files");
inline const QString ZKGetInfoToolbarItemIdentifier = QStringLiteral("Get Info");
inline const QString ZKDiskImageToolbarItemIdentifier = QStringLiteral("Disk Image");
inline const QString ZKConnectToolbarItemIdentifier = QStringLiteral("Connect to Server");
inline const QString ZKConvertImageToolbarItemIdentifier = QStringLiteral("Convert Image");
inline const QString ZKSecureDeleteToolbarItemIdentifier = QStringLiteral("Secure Delete");
inline const QString ZKShowInNewWindowToolbarItemIdentifier = QStringLiteral("Show in New Window");
inline const QString ZKSizeBrowserToolbarItemIdentifier = QStringLiteral("Size Browser");
inline const QString ZKSwapPanesToolbarItemIdentifier = QStringLiteral("Swap Panes");
inline const QString ZKTrashToolbarItemIdentifier = QStringLiteral("Trash");
inline const QString ZKSearchToolbarItemIdentifier = QStringLiteral("Search");
inline const QString ZKProgressToolbarItemIdentifier = QStringLiteral("Progress");
// Not catalogued: the up-one-folder command of other toolbars.
inline const QString ZKParentToolbarItemIdentifier = QStringLiteral("Enclosing Folder");

// A toolbar item (a QAction or a widget of the toolbar) carries its identifier in this property.
inline constexpr const char *kZKToolbarItemIdentifierProperty = "ZKToolbarItemIdentifier";

// The search field's modes: 1 to 4 search by metadata (the computer, home, the selected folders,
// the network), 50 to 53 find by name in the same places, 54 to 56 filter the listing by name,
// kind or extension. 100 (a system search window) is not offered.
inline constexpr const char *kZKSearchModeProperty = "ZKSearchMode";
enum ZKSearchMode {
    kZKSearchModeComputer = 1,
    kZKSearchModeHome = 2,
    kZKSearchModeSelection = 3,
    kZKSearchModeNetwork = 4,
    kZKSearchModeFindComputer = 50,
    kZKSearchModeFindHome = 51,
    kZKSearchModeFindSelection = 52,
    kZKSearchModeFindNetwork = 53,
    kZKSearchModeFilterName = 54,
    kZKSearchModeFilterKind = 55,
    kZKSearchModeFilterExtension = 56,
    kZKSearchModeSystemWindow = 100,
};
