#pragma once
// A filter of a listing made from a text, as the search field's filter modes make one: by name
// (the shown name holds the text), by kind (the kind text holds it) or by extension (the name's
// extension is the text, with or without its dot). Case does not matter; an empty text keeps
// every item. The filter says what it is (type, string), so that the search field can show it
// again for the browser it filters.

#include "ZKListingArranger.h"

#include <QString>
#include <memory>

class ZKServerItemFilter;
using ZKServerItemFilterPtr = std::shared_ptr<const ZKServerItemFilter>;

class ZKServerItemFilter {
public:
    enum Type { Name = 0, Kind = 1, Extension = 2 };

    static ZKServerItemFilterPtr nameFilter(const QString &text);
    static ZKServerItemFilterPtr kindFilter(const QString &text);
    static ZKServerItemFilterPtr extensionFilter(const QString &text);

    Type type() const { return m_type; }
    const QString &string() const { return m_string; }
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
    Type m_type;
    QString m_string;
};
