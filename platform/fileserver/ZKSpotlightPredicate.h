#pragma once
// A search by metadata: a predicate over the metadata keys, and the folders it looks in.
//
// The predicate is text in the comparison language of the saved searches:
//     kMDItemFSName CONTAINS[cd] "report" AND NOT kMDItemFSSize > 1000000
//     (kMDItemTextContent CONTAINS[c] "total" OR _kMDItemUserTags IN[cd] "Red")
//     kMDItemFSContentChangeDate >= $time.today(-1)
// - comparisons: ==, =, !=, <>, <, <=, >, >=, CONTAINS, BEGINSWITH, ENDSWITH, LIKE (wildcards),
//   MATCHES (a regular expression), IN; options [c] case, [d] diacritics, [w] word starts;
//   a key may stand on either side;
// - joined with AND (&&), OR (||), NOT (!) and parentheses; TRUEPREDICATE, FALSEPREDICATE;
// - values: "strings" or 'strings' (backslash escapes), numbers, true/false, dates as
//   $time.now, $time.today, $time.yesterday, $time.this_week, $time.this_month, $time.this_year,
//   each with an optional (±n) in its own unit (seconds for now, else days, weeks, months, years).
// The keys and what they look at:
//   kMDItemFSName, kMDItemDisplayName (name; "==" with * or ? is a wildcard match),
//   kMDItemTextContent (text; any comparison is "contains"),
//   kMDItemContentType, kMDItemContentTypeTree, kMDItemKind (kind: a type identifier or a MIME
//   type), kMDItemFSContentChangeDate, kMDItemContentModificationDate (modified),
//   kMDItemFSCreationDate, kMDItemContentCreationDate (created), kMDItemLastUsedDate (last used),
//   kMDItemFSSize, kMDItemLogicalSize, kMDItemPhysicalSize (size), kMDItemFSInvisible,
//   _kMDItemUserTags, kMDItemUserTags (tags), kMDItemFSOwnerUserID, kMDItemFSOwnerGroupID.
// A key that is not one of these, or a malformed text, is an error: never "everything".
//
// Relative dates are kept as written and worked out when the search runs (query()).

#include "ZKFileDesc.h"
#include "ZKSearchQuery.h"

#include <QDateTime>
#include <memory>

class ZKSpotlightPredicate;
using ZKSpotlightPredicatePtr = std::shared_ptr<const ZKSpotlightPredicate>;

class ZKSpotlightPredicate {
public:
    // Items whose name, or (with contentSearch) whose text, holds every word of the string. Null
    // for a string without words. No locations: the home folder.
    static ZKSpotlightPredicatePtr spotlightPredicateWithString(const QString &string, const ZKFileDescList &locations,
                                                                bool contentSearch);
    // A predicate in the language above; null with `*error` set when it does not parse. No
    // locations: the home folder. `displayName` names the search (a tag's name, a saved search's).
    static ZKSpotlightPredicatePtr spotlightPredicateWithPredicate(const QString &format, const ZKFileDescList &locations,
                                                                   const QString &displayName = {},
                                                                   QString *error = nullptr);

    // The items carrying a tag (a label by its name), named after it: a tag row's search.
    static ZKSpotlightPredicatePtr tagPredicate(const QString &tag, const ZKFileDescList &locations = {});

    // The text searched for (string predicates), else the display name, else the format.
    QString string() const;
    const QString &displayName() const { return m_displayName; }
    const ZKFileDescList &searchLocations() const { return m_locations; }
    bool contentSearch() const { return m_contentSearch; }
    // The predicate's text (parses back to the same predicate).
    QString format() const;
    // What the walk looks for, dates counted from `now`.
    ZKSearchQueryPtr query(const QDateTime &now, QString *error = nullptr) const;
    // Parses `format` into a query (dates from `now`); null with `*error` on an error.
    static ZKSearchQueryPtr parse(const QString &format, const QDateTime &now, QString *error = nullptr);
    // A string literal of the language.
    static QString quoted(const QString &text);

    bool isEqualTo(const ZKSpotlightPredicate &other) const;

private:
    QString m_string;        // a string predicate's text
    bool m_contentSearch = false;
    QString m_format;        // a predicate's text
    QString m_displayName;
    ZKFileDescList m_locations;
};
