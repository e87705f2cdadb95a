#pragma once
// The path bar set into a pane's slot: the bar control with its delegate, made with the pane's
// browser identifier. The pane turns the typed-path mode on and off through it.

#include "QOBrowserViewController.h"
#include "ZKPathBar.h"

class ZKPathBarDelegate;

class ZKBrowserPathBar : public ZKPathBar, public ZKPanePathBar {
    Q_OBJECT
public:
    explicit ZKBrowserPathBar(quint16 browserID, QWidget *parent = nullptr);
    ~ZKBrowserPathBar() override;

    ZKPathBarDelegate *pathBarDelegate() const { return m_pathBarDelegate; }

    void startEditing() override { ZKPathBar::startEditing(); }
    void stopEditing() override { ZKPathBar::stopEditing(); }
    void setHasTabs(bool hasTabs) override;

protected:
    void showEvent(QShowEvent *e) override;

private:
    ZKPathBarDelegate *m_pathBarDelegate = nullptr;
    bool m_hasTabs = false;
};
