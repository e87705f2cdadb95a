#pragma once
// The path bar set into a pane's slot: the bar control with its delegate, made with the pane's
// browser identifier. The pane turns the typed-path mode on and off through it. The component
// menu's commands start at the bar, which carries them out on the clicked component's folder.

#include "ZKPanePathBar.h"
#include "ZKPathBar.h"
#include "ZKResponder.h"

class ZKPathBarDelegate;

class ZKBrowserPathBar : public ZKPathBar, public ZKPanePathBar, public ZKResponder {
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
