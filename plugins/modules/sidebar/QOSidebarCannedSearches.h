#pragma once
// The eleven searches the sidebar offers from the start ("Today" … "All Downloads"): small
// bundles "<Name>.cannedSearch" in $XDG_DATA_HOME/Ombrix/Searches, each an Info.plist with the
// name shown ("CFBundleDisplayName"), the find window's criteria ("QOSearchPredicate", in the
// saved searches' language) and where it looks ("QOSearchLocation": "downloads", else home).
// Missing ones are written again once per process; ones already there are left as they are.

#include "ZKSpotlightPredicate.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

inline const QString kQOCannedSearchExtension = QStringLiteral("cannedSearch");

class QOSidebarCannedSearches {
public:
    static QString folderPath();
    // The eleven names, in their order.
    static QStringList names();
    // Writes the missing bundles (unless the folder holds exactly eleven entries) and answers
    // the records (ZKAlias property lists) of its searches, in the order of their names. Once
    // per process; main thread.
    static QVariantList allSearches();
    // Writes the missing bundles into `folder` (exposed for tests).
    static void writeMissing(const QString &folder);

    struct Search {
        QString displayName;
        ZKSpotlightPredicatePtr predicate;
    };
    // Reads a bundle (reads the disk): its name and its search; a null predicate when the bundle
    // holds none that parses.
    static Search read(const QString &bundlePath);
};
