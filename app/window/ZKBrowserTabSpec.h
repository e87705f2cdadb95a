#pragma once
// What a tab is to show: either a stored tab model (a path, a view style, items to select) or a
// snapshot of a live browser (its request, style and selection). Each form is derived from the
// other on first demand and then kept: a spec is a value shared by tabs, closed-tab tokens and
// tab drags. Main thread only (deriving the request reads the disk once).

#include "ZKBrowserTabModel.h"
#include "ZKFileServerRequest.h"

#include <QMetaType>
#include <memory>

class ZKBrowserTabSpec;
using ZKBrowserTabSpecPtr = std::shared_ptr<ZKBrowserTabSpec>;

class ZKBrowserTabSpec {
public:
    // From a stored model; descriptors given are stored into the model's items to select.
    static ZKBrowserTabSpecPtr spec(const ZKBrowserTabModelPtr &model, const ZKFileDescList &selection = {});
    static ZKBrowserTabSpecPtr spec(const ZKFileServerRequestPtr &request, int browserStyle,
                                    const ZKFileDescList &selection);

    int style() const { return m_style; }
    const ZKBrowserTabModelPtr &model() const { return m_model; }
    const ZKFileDescList &selection() const { return m_selection; }

    // The model, made from a folder listing with a path when there is none; null otherwise.
    ZKBrowserTabModelPtr tabModel();
    // The request, derived from the model's path when there is none: a folder lists itself with
    // the items to select, a file lists its folder with the file selected; null when the path
    // names nothing.
    ZKFileServerRequestPtr serverRequest();
    // The request if there is one already, never deriving it (reads nothing).
    const ZKFileServerRequestPtr &request() const { return m_request; }
    // The path the tab stands for, from the request or the model (reads nothing).
    QString path() const;
    int browserStyle() const { return m_model ? m_model->browserStyle() : m_style; }
    ZKFileDescList selectDescs() const { return !m_selection.isEmpty() ? m_selection : (m_model ? m_model->selectDescs() : ZKFileDescList{}); }

private:
    int m_style = 0;
    ZKBrowserTabModelPtr m_model;
    ZKFileServerRequestPtr m_request;
    ZKFileDescList m_selection;
};

Q_DECLARE_METATYPE(ZKBrowserTabSpecPtr)
