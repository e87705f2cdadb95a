/*
 * Converts between the two forms of what a tab shows: a stored model made from a folder request,
 * or a request made from a model's path. The factories derive nothing; tabModel() and
 * serverRequest() do so on demand and keep what they make. A null result is not kept, so the next
 * call tries again.
 */
#include "ZKBrowserTabSpec.h"

ZKBrowserTabSpecPtr ZKBrowserTabSpec::spec(const ZKBrowserTabModelPtr &model, const ZKFileDescList &selection)
{
    auto s = std::make_shared<ZKBrowserTabSpec>();
    s->m_model = model;
    // Writes into the caller's model, not a copy. An empty selection leaves the model's own items
    // to select in place.
    if (model && !selection.isEmpty())
        model->setSelectDescs(selection);
    return s;
}

ZKBrowserTabSpecPtr ZKBrowserTabSpec::spec(const ZKFileServerRequestPtr &request, int browserStyle,
                                           const ZKFileDescList &selection)
{
    auto s = std::make_shared<ZKBrowserTabSpec>();
    s->m_request = request;
    s->m_style = browserStyle;
    s->m_selection = selection;
    return s;
}

ZKBrowserTabModelPtr ZKBrowserTabSpec::tabModel()
{
    if (!m_model && m_request && m_request->type() == ZKFileServerRequest::Directory && m_request->directory()
        && !m_request->directory()->isComputer()) {
        ZKBrowserTabModelPtr model = ZKBrowserTabModel::create();
        model->setBrowserStyle(m_style);
        model->setPath(m_request->directory()->path());
        model->setSelectDescs(m_selection);
        m_model = model;
    }
    return m_model;
}

ZKFileServerRequestPtr ZKBrowserTabSpec::serverRequest()
{
    if (m_request || !m_model || m_model->path().isEmpty())
        return m_request;
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(m_model->path());
    if (!desc || !desc->isValid())
        return nullptr;
    const ZKFileDescPtr resolved = ZKFileDesc::descResolve(desc->nativePath());
    ZKFileServerRequestPtr request;
    // A path that does not resolve to a valid folder takes the other branch: /a/b.txt becomes a
    // listing of /a with b.txt selected.
    if (resolved && resolved->isValid() && resolved->isDirectory()) {
        request = ZKFileServerRequest::requestWithDirectory(resolved);
        const ZKFileDescList select = selectDescs();
        if (!select.isEmpty())
            request->setSelectionSpec(ZKSelectionSpec::spec(select));
    } else {
        const ZKFileDescPtr parent = ZKFileDesc::descResolve(desc->parentPath());
        if (!parent)
            return nullptr;
        request = ZKFileServerRequest::requestWithDirectory(parent);
        request->setSelectionSpec(ZKSelectionSpec::spec({desc}));
    }
    m_request = request;
    return m_request;
}

QString ZKBrowserTabSpec::path() const
{
    // The request goes first, so for a model of /a/b.txt the answer becomes /a once
    // serverRequest() has derived one.
    if (m_request && m_request->directory())
        return m_request->directory()->path();
    return m_model ? m_model->path() : QString();
}
