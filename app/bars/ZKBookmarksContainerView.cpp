/*
 * Joins the bookmarks bar to its delegate and stretches the bar over the whole strip.
 */
#include "ZKBookmarksContainerView.h"

#include "ZKBookmarksBar.h"
#include "ZKBookmarksBarDelegate.h"

ZKBookmarksContainerView::ZKBookmarksContainerView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("bookmarksContainer"));
    m_bookmarksBarDelegate = new ZKBookmarksBarDelegate(this);
    m_bookmarksBar = new ZKBookmarksBar(m_bookmarksBarDelegate, this);
    m_bookmarksBarDelegate->setBookmarksBar(m_bookmarksBar);
    // The first load comes after both are joined, since the bar gets its buttons from the delegate
    // and the delegate reloads through the bar.
    m_bookmarksBar->reloadData();
}

ZKBookmarksContainerView::~ZKBookmarksContainerView()
{
    delete m_bookmarksBarDelegate;   // clears the bar's delegate first
    m_bookmarksBarDelegate = nullptr;
}

void ZKBookmarksContainerView::resizeEvent(QResizeEvent *)
{
    m_bookmarksBar->setGeometry(rect());
}
