#pragma once
// The table of the find results' list form: the file lists' outline view that offers every key
// to its results view first, draws no focus ring, shows the results' contextual menu and turns a
// double click on a row into the results view's opening.
// Main thread only.

#include "ZKOutlineView.h"

#include <QPointer>

class ZKOutlineFindResultsView;

class ZKFindOutlineView : public ZKOutlineView {
    Q_OBJECT
public:
    explicit ZKFindOutlineView(ZKOutlineFindResultsView *results, QWidget *parent = nullptr);

    // The contextual menu (not owned), shown for a right click.
    void setContextMenu(QMenu *menu) { m_menu = menu; }
    QMenu *contextMenu() const { return m_menu; }

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    ZKOutlineFindResultsView *m_results;
    QPointer<QMenu> m_menu;
};
