#pragma once
// The identifiers of the browser window's standard toolbar items. An identifier that starts with
// "/" names a path item (a file or folder the person added to the toolbar).

#include <QString>

inline const QString ZKViewToolbarItemIdentifier = QStringLiteral("ZKViewToolbarItem");
inline const QString ZKDualBrowserToolbarItemIdentifier = QStringLiteral("ZKDualBrowserToolbarItem");
inline const QString ZKProgressToolbarItemIdentifier = QStringLiteral("ZKProgressToolbarItem");
inline const QString ZKActionToolbarItemIdentifier = QStringLiteral("ZKActionToolbarItem");
inline const QString ZKArrangeToolbarItemIdentifier = QStringLiteral("ZKArrangeToolbarItem");
inline const QString ZKSortToolbarItemIdentifier = QStringLiteral("ZKSortToolbarItem");
inline const QString ZKBackToolbarItemIdentifier = QStringLiteral("ZKBackToolbarItem");
inline const QString ZKCopyToolbarItemIdentifier = QStringLiteral("ZKCopyToolbarItem");
inline const QString ZKMoveToolbarItemIdentifier = QStringLiteral("ZKMoveToolbarItem");
inline const QString ZKCompressToolbarItemIdentifier = QStringLiteral("ZKCompressToolbarItem");
inline const QString ZKDecompressToolbarItemIdentifier = QStringLiteral("ZKDecompressToolbarItem");
inline const QString ZKSwapPanesToolbarItemIdentifier = QStringLiteral("ZKSwapPanesToolbarItem");
inline const QString ZKTrashToolbarItemIdentifier = QStringLiteral("ZKTrashToolbarItem");
inline const QString ZKParentToolbarItemIdentifier = QStringLiteral("ZKParentToolbarItem");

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
