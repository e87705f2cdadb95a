/*
 * Declares an abstract set of questions and commands about the selection, item geometry and target
 * folders, through which one object can answer for a browser controller. The questions are const;
 * clearing or setting the selection, scrolling to it and starting a rename are not. Everything is
 * pure except the selection hand-over, which falls back on the selection list. The controller
 * keeps a plain pointer to the implementer, so that object has to outlive its use there.
 */
#pragma once
// A view controller that plugs itself into ZKBrowserViewController as its implementation object
// (the column view controller) answers the selection, geometry and target-folder questions here.

#include "ZKFileServerItem.h"
#include "ZKSelectionHandOver.h"

#include <QPixmap>
#include <QRect>

class QWidget;

class ZKBrowserViewControllerImplementationProtocol {
public:
    virtual ~ZKBrowserViewControllerImplementationProtocol() = default;
    virtual QWidget *imp_containingView() const = 0;
    virtual QWidget *imp_responderView() const = 0;
    virtual QRect imp_rectForVisibleIndex(qsizetype index, QRect *iconRect, QRect *textRect) const = 0;
    // An implementer that overrides just this also changes the default hand-over below, which
    // calls it with false and so carries aliases unresolved.
    virtual ZKFileDescList imp_selectedDescs(bool resolveAliases) const = 0;
    // The selection for another thread (see ZKSelectionHandOver); by default the list made now.
    virtual ZKSelectionHandOver imp_selectionHandOver() const { return ZKSelectionHandOver::of(imp_selectedDescs(false)); }
    virtual ZKFileDescPtr imp_firstSelectedDesc(bool resolveAliases) const = 0;
    virtual ZKFileServerItemList imp_selectedItems() const = 0;
    virtual ZKFileServerItemPtr imp_firstSelectedItem() const = 0;
    virtual ZKFileServerItemPtr imp_afterSelectionItem() const = 0;
    virtual void imp_deselectAll() = 0;
    virtual void imp_deselectAllInRoot() = 0;
    virtual qsizetype imp_numItemsSelected() const = 0;
    virtual void imp_selectVisibleIndexes(const QList<qsizetype> &indexes, bool extendSelection) = 0;
    virtual void imp_scrollToSelection() = 0;
    virtual QPixmap imp_imageForSelection(QRect *imageRect) const = 0;
    virtual bool imp_renameSelection() = 0;
    virtual bool imp_treatPackagesAsFolderOnDoubleClick() const = 0;
    virtual ZKFileDescPtr imp_actionTargetDirectory() const = 0;
    virtual ZKFileDescPtr imp_actionTargetInSelectedDirectory() const = 0;
    virtual ZKFileServerRequestPtr imp_rootServerRequest() const = 0;
    virtual ZKFileServerItemPtr imp_itemWithDesc(const ZKFileDescPtr &desc) const = 0;
    virtual QRect imp_screenRectForItemWithDesc(const ZKFileDescPtr &desc, QRect *iconRect) const = 0;
};
