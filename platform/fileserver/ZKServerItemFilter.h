#pragma once
// A filter of a listing made from a text, as the search field's filter modes make one: by name
// (the shown name holds the text), by kind (the kind text holds it) or by extension (the name's
// extension is the text, with or without its dot). Case does not matter; an empty text keeps
// every item. The filter says what it is (type, string), so that the search field can show it
// again for the browser it filters.
//
// A filter also keeps a set of hidden files: items that are on their way out (moved to the trash,
// cut) and must not come back with a refresh of the listing before they are gone. The set is
// added to and taken from without touching the text filter; a filter with no text and no hidden
// files is no filter (null).

#include "ZKListingArranger.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <memory>

class ZKServerItemFilter;
using ZKServerItemFilterPtr = std::shared_ptr<const ZKServerItemFilter>;

class ZKServerItemFilter {
public:
    enum Type { Name = 0, Kind = 1, Extension = 2, None = 3 };   // None: hidden files only

    static ZKServerItemFilterPtr nameFilter(const QString &text);
    static ZKServerItemFilterPtr kindFilter(const QString &text);
    static ZKServerItemFilterPtr extensionFilter(const QString &text);

    // The filter of `filter` (null, ours or any other function of a listing) with the items of
    // `descs` hidden too.
    static ZKItemFilter filterByAddingFiles(const ZKFileDescList &descs, const ZKItemFilter &filter);
    // Without the hidden files: all of them, or those of `descs`. Null when nothing is left to filter.
    static ZKItemFilter filterByRemovingAddedFilesFromFilter(const ZKItemFilter &filter);
    static ZKItemFilter filterByRemovingFiles(const ZKFileDescList &descs, const ZKItemFilter &filter);

    // The items of `items` none of whose enclosing folders is in the list, in their order (a
    // folder and its contents: the folder alone). One hash set of the paths, then each item's
    // ancestors looked up in it.
    static ZKFileServerItemList removeItemsWithParentInList(const ZKFileServerItemList &items);

    Type type() const { return m_type; }
    bool hasText() const { return m_type != None; }
    const QString &string() const { return m_string; }
    const QSet<QByteArray> &hiddenFiles() const { return m_hidden; }
    bool matches(const ZKFileServerItem &item) const;
    // The filter as a listing takes it (safe on worker threads: it holds its own copy), and the
    // filter a listing's function was made from (null for any other function).
    ZKItemFilter itemFilter() const;
    static ZKServerItemFilterPtr filterOf(const ZKItemFilter &itemFilter);

    ZKServerItemFilter(Type type, QString string) : m_type(type), m_string(std::move(string)) {}

private:
    struct Callable {
        std::shared_ptr<const ZKServerItemFilter> filter;
        bool operator()(const ZKFileServerItem &item) const { return filter->matches(item); }
    };
    static ZKItemFilter fromParts(const ZKServerItemFilter &base, QSet<QByteArray> hidden);
    Type m_type;
    QString m_string;
    QSet<QByteArray> m_hidden;   // native paths
    ZKItemFilter m_other;        // a function of a listing that is not one of ours, kept as it was
};
