#pragma once
// The outline view of the list style: keys go to the browser's key handling first, a double click
// on a row opens the selection, drops and spring-loading go to the browser's model. The controller
// that owns the view answers for it (not owned).

#include "ZKOutlineView.h"

class ListViewController;

class ListView : public ZKOutlineView {
    Q_OBJECT
public:
    explicit ListView(ListViewController *controller, QWidget *parent = nullptr);

    // The folder a drop on the row goes into (the view's folder for -1 or a row that is no folder).
    ZKFileDescPtr dropDescForRow(qint64 row) const;

    ZKDragOperation dropInfoIsValidOnIndex(const ZKDragInfoPtr &info, qint64 row) override;
    bool canSpringLoadRowIndex(qint64 row, const ZKDragInfoPtr &info) override;
    void springLoadFolderAtRow(qint64 row) override;
    void doAcceptDrop(const ZKDragInfoPtr &info, QDropEvent *event) override;
    bool shouldStartDragAndDropForEvent(QMouseEvent *) override { return true; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    ListViewController *m_controller;
};
