/*
 * Describes what a listing should show: a directory, a find, a Spotlight search or nothing. The
 * factories set the type together with the one source it needs, and return null when that source
 * is null, so their callers must check. Two requests are compared first by place, in
 * isLocationEqual(), and then by selection, in isEqualTo().
 */
#include "ZKFileServerRequest.h"

#include "ZKFileAttrs.h"

ZKSelectionSpecPtr ZKSelectionSpec::spec(const ZKFileDescList &descs, bool optional)
{
    auto s = std::make_shared<ZKSelectionSpec>();
    s->m_selection = descs;
    s->m_optional = optional;
    return s;
}

bool ZKSelectionSpec::isEqualToDescs(const ZKFileDescList &descs, bool matchOrder) const
{
    return ZKFileDesc::isEqualToDescs(m_selection, descs, matchOrder);
}

ZKFileServerRequestPtr ZKFileServerRequest::nullRequest()
{
    return std::make_shared<ZKFileServerRequest>(Null, nullptr);
}

ZKFileServerRequestPtr ZKFileServerRequest::requestWithDirectory(const ZKFileDescPtr &dir)
{
    if (!dir)
        return nullptr;
    return std::make_shared<ZKFileServerRequest>(Directory, dir);
}

ZKFileServerRequestPtr ZKFileServerRequest::requestWithFind(const ZKFindFileParamPtr &param)
{
    if (!param)
        return nullptr;
    auto r = std::make_shared<ZKFileServerRequest>(Find, nullptr);
    r->m_findParam = param;
    return r;
}

ZKFileServerRequestPtr ZKFileServerRequest::requestWithSpotlight(const ZKSpotlightPredicatePtr &predicate)
{
    if (!predicate)
        return nullptr;
    auto r = std::make_shared<ZKFileServerRequest>(Spotlight, nullptr);
    r->m_predicate = predicate;
    return r;
}

ZKFileServerRequestPtr ZKFileServerRequest::requestWithSavedSearch(const ZKSavedSearchPtr &search)
{
    if (!search)
        return nullptr;
    // A saved search is an ordinary Spotlight request that also remembers its file. The
    // comparisons look at the predicate alone, so the same search from two files counts as equal.
    auto r = requestWithSpotlight(search->predicate());
    if (r)
        r->m_savedSearchFile = search->file();
    return r;
}

ZKFileDescList ZKFileServerRequest::searchLocations() const
{
    if (m_findParam)
        return m_findParam->searchLocations();
    if (m_predicate)
        return m_predicate->searchLocations();
    return {};
}

QString ZKFileServerRequest::searchString() const
{
    if (m_findParam)
        return m_findParam->name();
    if (m_predicate)
        return m_predicate->string();
    return {};
}

QString ZKFileServerRequest::displayName() const
{
    if (isSearch())
        return searchString();
    return m_directory ? m_directory->displayName() : QString();
}

bool ZKFileServerRequest::isLocationEqual(const ZKFileServerRequestPtr &other) const
{
    if (!other)
        return false;
    if (other.get() == this)
        return true;
    if (m_type != other->m_type)
        return false;
    if (m_type == Find)
        return m_findParam && other->m_findParam && m_findParam->isEqualTo(*other->m_findParam);
    if (m_type == Spotlight)
        return m_predicate && other->m_predicate && m_predicate->isEqualTo(*other->m_predicate);
    // Reached by the null and directory types: two requests without a directory are equal, one
    // with and one without are not.
    if (!m_directory || !other->m_directory)
        return !m_directory && !other->m_directory;
    // The path comes first because it needs no attributes.
    if (m_directory->nativePath() == other->m_directory->nativePath())
        return true;
    if (m_directory->isComputer() || other->m_directory->isComputer())
        return false;
    // Different paths may still lead to the same node. This counts only when both sides have
    // attributes loaded without error; otherwise the answer is no, and it can change once they are
    // loaded.
    const auto a = m_directory->attrsIfLoaded(), b = other->m_directory->attrsIfLoaded();
    return a && b && a->error == 0 && b->error == 0 && a->node == b->node;
}

bool ZKFileServerRequest::isEqualTo(const ZKFileServerRequestPtr &other) const
{
    if (!isLocationEqual(other))
        return false;
    // `other` is not null here, as isLocationEqual() has refused that.
    const auto &a = m_selectionSpec, &b = other->m_selectionSpec;
    if (!a || !b)
        return !a && !b;
    // Order is asked to match; whether the selection is optional is not compared.
    return a->isEqualToDescs(b->selection(), true);
}

ZKFileServerRequestPtr ZKFileServerRequest::copy() const
{
    // A shallow copy: directory, parameters, predicate and selection are shared with the original,
    // so changing one of those objects shows in both requests.
    auto r = std::make_shared<ZKFileServerRequest>(m_type, m_directory);
    r->m_findParam = m_findParam;
    r->m_predicate = m_predicate;
    r->m_savedSearchFile = m_savedSearchFile;
    r->m_selectionSpec = m_selectionSpec;
    return r;
}
