/*
 * Decides which items of a listing stay visible, by combining a set of hidden paths, an optional
 * foreign function and a text test. A filter travels through a listing as a Callable that shares
 * ownership of an immutable filter, and filterOf gets the filter back out of that function. Adding
 * or removing hidden files never edits a filter in use: the parts are copied, changed and wrapped
 * anew by fromParts. A separate helper thins a list down to its topmost items.
 */
#include "ZKServerItemFilter.h"

#include "ZKFileServerAttributes.h"

ZKServerItemFilterPtr ZKServerItemFilter::nameFilter(const QString &text)
{
    return std::make_shared<const ZKServerItemFilter>(Name, text);
}

ZKServerItemFilterPtr ZKServerItemFilter::kindFilter(const QString &text)
{
    return std::make_shared<const ZKServerItemFilter>(Kind, text);
}

ZKServerItemFilterPtr ZKServerItemFilter::extensionFilter(const QString &text)
{
    return std::make_shared<const ZKServerItemFilter>(Extension, text);
}

bool ZKServerItemFilter::matches(const ZKFileServerItem &item) const
{
    const ZKFileDescPtr &desc = item.desc();
    // The hidden set and the wrapped function come before the empty-text shortcut, so they apply
    // even when there is no text to test.
    if (!m_hidden.isEmpty() && desc && m_hidden.contains(desc->nativePath()))
        return false;
    if (m_other && !m_other(item))
        return false;
    if (m_string.isEmpty())
        return true;
    switch (m_type) {
    case None:
        return true;
    case Name:
        return desc && desc->displayName().contains(m_string, Qt::CaseInsensitive);
    case Kind:
        return item.textForAttributeID(ZKAttributeKind).contains(m_string, Qt::CaseInsensitive);
    case Extension: {
        // One leading dot is dropped, so ".txt" and "txt" both compare as "txt"; "." alone becomes
        // empty and matches only an empty extension.
        const QString wanted = m_string.startsWith(QLatin1Char('.')) ? m_string.mid(1) : m_string;
        return desc && desc->extension().compare(wanted, Qt::CaseInsensitive) == 0;
    }
    }
    return true;
}

ZKItemFilter ZKServerItemFilter::itemFilter() const
{
    // The callable owns a copy, so it stays valid after this object is gone.
    return Callable{std::make_shared<const ZKServerItemFilter>(*this)};
}

ZKServerItemFilterPtr ZKServerItemFilter::filterOf(const ZKItemFilter &itemFilter)
{
    // target yields null for an empty function or one holding another type, which is how foreign
    // functions are told apart.
    const Callable *callable = itemFilter.target<Callable>();
    return callable ? callable->filter : nullptr;
}

ZKItemFilter ZKServerItemFilter::fromParts(const ZKServerItemFilter &base, QSet<QByteArray> hidden)
{
    // With neither text nor hidden files left, the foreign function comes back unwrapped, or null
    // if there was none.
    if (!base.hasText() && hidden.isEmpty())
        return base.m_other;
    auto filter = std::make_shared<ZKServerItemFilter>(base.m_type, base.m_string);
    filter->m_other = base.m_other;
    filter->m_hidden = std::move(hidden);
    return Callable{std::move(filter)};
}

namespace {
// The filter of a listing's function: ours, or a filter of no text around the other function.
ZKServerItemFilter partsOf(const ZKItemFilter &filter)
{
    if (const ZKServerItemFilterPtr ours = ZKServerItemFilter::filterOf(filter))
        return *ours;
    ZKServerItemFilter none(ZKServerItemFilter::None, {});
    return none;
}
} // namespace

ZKItemFilter ZKServerItemFilter::filterByAddingFiles(const ZKFileDescList &descs, const ZKItemFilter &filter)
{
    ZKServerItemFilter base = partsOf(filter);
    // A foreign function is kept whole in m_other. On a second call the filter is already ours, so
    // the set grows instead of the wrappers nesting.
    if (!filterOf(filter))
        base.m_other = filter;
    QSet<QByteArray> hidden = base.m_hidden;
    hidden.reserve(hidden.size() + descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d)
            hidden.insert(d->nativePath());
    return fromParts(base, std::move(hidden));
}

ZKItemFilter ZKServerItemFilter::filterByRemovingAddedFilesFromFilter(const ZKItemFilter &filter)
{
    if (!filterOf(filter))
        return filter;
    return fromParts(partsOf(filter), {});
}

ZKItemFilter ZKServerItemFilter::filterByRemovingFiles(const ZKFileDescList &descs, const ZKItemFilter &filter)
{
    if (!filterOf(filter))
        return filter;
    const ZKServerItemFilter base = partsOf(filter);
    QSet<QByteArray> hidden = base.m_hidden;
    for (const ZKFileDescPtr &d : descs)
        if (d)
            hidden.remove(d->nativePath());
    return fromParts(base, std::move(hidden));
}

ZKFileServerItemList ZKServerItemFilter::removeItemsWithParentInList(const ZKFileServerItemList &items)
{
    // All paths are gathered first, so a folder is found even when it stands after its contents in
    // the list.
    QSet<QByteArray> paths;
    paths.reserve(items.size());
    for (const ZKFileServerItemPtr &item : items)
        if (item && item->desc())
            paths.insert(item->desc()->nativePath());
    ZKFileServerItemList kept;
    kept.reserve(items.size());
    for (const ZKFileServerItemPtr &item : items) {
        if (!item || !item->desc())
            continue;
        const QByteArray &path = item->desc()->nativePath();
        bool inside = false;
        if (path.size() < 2) {   // the root has no enclosing folder
            kept.append(item);
            continue;
        }
        // Each enclosing folder: the path up to each "/" before the last component.
        for (qsizetype slash = path.lastIndexOf('/', path.size() - 2); slash >= 0 && !inside;
             slash = slash > 0 ? path.lastIndexOf('/', slash - 1) : -1) {
            const QByteArray parent = slash == 0 ? QByteArrayLiteral("/") : QByteArray::fromRawData(path.constData(), slash);
            inside = paths.contains(parent);
        }
        if (!inside)
            kept.append(item);
    }
    return kept;
}
