#pragma once
// A saved search: a file that runs a metadata search when opened.
//
// A ".savedQOSearch" file is a property list (written atomically by the find window) holding:
//   "ZKSavedSearchPredicate"     data: the keyed archive of the predicate (class
//                                ZKSpotlightPredicate, its text under "format")
//   "ZKSavedSearchRawQueryDict"  dictionary: "ZKSavedSearchSearchScopes", the paths of the folders
//                                searched, in order (none: home)
// A ".cannedSearch" folder holds one at Contents/Resources/search.savedQOSearch.
//
// Reading trusts nothing: a file bigger than kMaxFileSize, no property list, an archive of
// another class, a predicate that does not parse, or scopes that are not texts give no search
// (with the reason).

#include "ZKFileDesc.h"
#include "ZKSpotlightPredicate.h"

#include <memory>

class ZKSavedSearch;
using ZKSavedSearchPtr = std::shared_ptr<const ZKSavedSearch>;

inline const QString kZKSavedSearchPredicateKey = QStringLiteral("ZKSavedSearchPredicate");
inline const QString kZKSavedSearchRawQueryDictKey = QStringLiteral("ZKSavedSearchRawQueryDict");
inline const QString kZKSavedSearchSearchScopesKey = QStringLiteral("ZKSavedSearchSearchScopes");
inline const QString kZKSavedSearchExtension = QStringLiteral("savedQOSearch");
inline const QString kZKCannedSearchExtension = QStringLiteral("cannedSearch");

class ZKSavedSearch {
public:
    // Reads the file (a saved search, or a canned search's folder); null with `*error` on failure.
    // Reads the disk: not for the main thread with a file on a slow volume.
    static ZKSavedSearchPtr savedSearchWithDesc(const ZKFileDescPtr &desc, QString *error = nullptr);
    // The predicate's text of a saved search file (empty when it cannot be read).
    static QString queryStringWithDesc(const ZKFileDescPtr &desc);
    // Whether the item is a saved or canned search, by its name.
    static bool isSavedSearch(const ZKFileDescPtr &desc);
    // Writes a saved search (atomically); false with `*error` when it could not.
    static bool writeSavedSearch(const QString &path, const QString &format, const QStringList &scopes,
                                 QString *error = nullptr);

    // The search, named after the file (without its extension).
    const ZKSpotlightPredicatePtr &predicate() const { return m_predicate; }
    const ZKFileDescPtr &file() const { return m_file; }

    // Larger files are refused unread.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

private:
    ZKSpotlightPredicatePtr m_predicate;
    ZKFileDescPtr m_file;
};
