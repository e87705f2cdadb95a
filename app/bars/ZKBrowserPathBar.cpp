#include "ZKBrowserPathBar.h"

#include "ZKPathBarDelegate.h"

ZKBrowserPathBar::ZKBrowserPathBar(quint16 browserID, QWidget *parent) : ZKPathBar(parent)
{
    m_pathBarDelegate = new ZKPathBarDelegate(browserID, this);
    setDelegate(m_pathBarDelegate);
    m_pathBarDelegate->registerComponentMenuActions(*this);
}

ZKBrowserPathBar::~ZKBrowserPathBar()
{
    setDelegate(nullptr);
    delete m_pathBarDelegate;
}

void ZKBrowserPathBar::setHasTabs(bool hasTabs)
{
    m_hasTabs = hasTabs;
    update();
}

// The pane's browser may have shown its folder before the bar was in a window: take it over now.
void ZKBrowserPathBar::showEvent(QShowEvent *e)
{
    ZKPathBar::showEvent(e);
    m_pathBarDelegate->updateServerRequest();
}
