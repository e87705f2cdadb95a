#pragma once
// The facade of one browser (the folder shown in a pane or tab): its identifier and its view.
// Windows, tabs, the revealer, the desktop, modules and scripting reach a browser only through
// this class. Queries answer what the view or its model answers; without a view (or a model) a
// query answers nothing, 0 or false and a command does nothing. Main thread only.
//
// Subclasses give the browser its view, one per view style (list, icon, column, combined).

#include "BrowserViewProtocol.h"
#include "ZKFileServerItem.h"
#include "ZKListingArranger.h"
#include "ZKSelectionHandOver.h"

#include <QRect>
#include <memory>

class ZKUndoManager;

// A view (or an ancestor of one: the pane) that keeps the undo manager its browser's commands use.
class ZKUndoManagerProvider {
public:
    virtual ~ZKUndoManagerProvider() = default;
    virtual ZKUndoManager *undoManager() const = 0;
};

class Browser {
public:
    explicit Browser(quint16 browserID);
    virtual ~Browser();
    Browser(const Browser &) = delete;
    Browser &operator=(const Browser &) = delete;

    quint16 browserID() const { return m_browserID; }
    BrowserViewProtocol *browserView() const { return m_browserView.get(); }
    void setBrowserView(std::unique_ptr<BrowserViewProtocol> view);
    // The view style the browser shows (ZKBrowserViewStyle); a tab's browser answers the style of
    // its shown page, any other browser ZKBrowserViewStyleNone.
    virtual int browserStyle() const { return ZKBrowserViewStyleNone; }

    // Forwarded to the view.
    QWidget *window() const;
    QWidget *containingView() const;
    QWidget *responderView() const;
    void stop();
    void setServerRequest(const ZKFileServerRequestPtr &request, const ZKRevealParametersPtr &params);
    void setServerRequest(const ZKFileServerRequestPtr &request) { setServerRequest(request, nullptr); }
    BrowserModel *browserModel() const;

    // Forwarded to the model.
    ZKFileServerRequestPtr serverRequest() const;
    ZKFileServerRequestPtr rootServerRequest() const;
    ZKFileServerItemList addListRequest(const ZKFileServerRequestPtr &request);
    void removeAllRequests();
    ZKItemFilter itemFilter() const;
    void setItemFilter(ZKItemFilter filter);
    void setServerItemFilter(ZKItemFilter filter);
    void removeItemsFromDisplay(const ZKFileServerItemList &items);
    ZKFileDescPtr containingDirectory() const;
    void setCustomContainingDirectory(const ZKFileDescPtr &dir);
    bool isBusy() const;
    qsizetype numItemsSelected() const;
    ZKFileDescList selectedDescs(bool resolveAliases) const;
    // The selection for another thread, without a pass over the rows (see ZKSelectionHandOver).
    ZKSelectionHandOver selectionHandOver() const;
    ZKFileDescPtr firstSelectedDesc(bool resolveAliases) const;
    ZKFileServerItemList selectedItems() const;
    ZKFileServerItemPtr firstSelectedItem() const;
    void selectDescs(const ZKFileDescList &descs, bool extendSelection, bool selectOnReload);
    void scrollToSelection();
    ZKFileServerItemList visibleItems() const;
    // The displayed-item count; the selected count through `numSelected` when it is not null.
    quint64 numberOfVisibleItemsForDisplay(quint64 *numSelected) const;
    QRect screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const;
    // Forwarded to the view controller: the enclosing folder, with the shown one selected.
    void showParentDirectory();

    // The undo manager of the nearest view, from the browser's view outward, that keeps one.
    ZKUndoManager *undoManager() const;

private:
    quint16 m_browserID;
    std::unique_ptr<BrowserViewProtocol> m_browserView;
};
