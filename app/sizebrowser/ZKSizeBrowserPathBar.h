#pragma once
// The size browser's path control: the folder it counts and the folders above it, each a click away
// in a browser window. No typed paths, drops or menus. Main thread.

#include "ZKFileDesc.h"
#include "ZKPathBar.h"

class ZKSizeBrowserPathBar : public ZKPathBar, private ZKPathBarDelegateProtocol {
    Q_OBJECT
public:
    explicit ZKSizeBrowserPathBar(const ZKFileDescPtr &folder, QWidget *parent = nullptr);
    ~ZKSizeBrowserPathBar() override;

private:
    void setButtonBar(ZKPathBar *) override {}
    ZKPathBarItemList buttonBarItemArray(ZKPathBar *bar, ZKPathBarItem **selectedItem) override;
    void buttonBarActivateOnMouseDown(ZKPathBar *) override {}
    bool buttonBarDrawInactive(ZKPathBar *) override { return false; }
    void buttonBarMessage(ZKPathBar *, const QVariantMap &) override {}
    void buttonItemWasClicked(ZKPathBarItem *item) override;
    ZKDragOperation buttonItemDragOperation(const ZKDragInfoPtr &, ZKPathBarItem *) override { return ZKDragOperationNone; }
    void buttonItemHandleDrop(const ZKDragInfoPtr &, ZKPathBarItem *) override {}
    bool buttonItemCanSpringLoad(const ZKDragInfoPtr &, ZKPathBarItem *) override { return false; }
    QMenu *buttonItemContextualMenu(ZKPathBarItem *) override { return nullptr; }
    void pathBar_revealPath(const QString &, std::function<void(bool)> done) override { done(false); }
    void pathBar_completedPathsForPath(const QString &, Completion answer) override { answer({}); }

    ZKPathBarItemList m_items;
};
