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
    if (m_string.isEmpty())
        return true;
    const ZKFileDescPtr &desc = item.desc();
    switch (m_type) {
    case Name:
        return desc && desc->displayName().contains(m_string, Qt::CaseInsensitive);
    case Kind:
        return item.textForAttributeID(ZKAttributeKind).contains(m_string, Qt::CaseInsensitive);
    case Extension: {
        const QString wanted = m_string.startsWith(QLatin1Char('.')) ? m_string.mid(1) : m_string;
        return desc && desc->extension().compare(wanted, Qt::CaseInsensitive) == 0;
    }
    }
    return true;
}

ZKItemFilter ZKServerItemFilter::itemFilter() const
{
    return Callable{std::make_shared<const ZKServerItemFilter>(*this)};
}

ZKServerItemFilterPtr ZKServerItemFilter::filterOf(const ZKItemFilter &itemFilter)
{
    const Callable *callable = itemFilter.target<Callable>();
    return callable ? callable->filter : nullptr;
}
