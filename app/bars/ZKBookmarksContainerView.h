#pragma once
// The window's bookmarks strip: the bookmarks bar and its delegate, both owned. Main thread.

#include <QWidget>

class ZKBookmarksBar;
class ZKBookmarksBarDelegate;

class ZKBookmarksContainerView : public QWidget {
    Q_OBJECT
public:
    explicit ZKBookmarksContainerView(QWidget *parent = nullptr);
    ~ZKBookmarksContainerView() override;

    ZKBookmarksBar *bookmarksBar() const { return m_bookmarksBar; }
    ZKBookmarksBarDelegate *bookmarksBarDelegate() const { return m_bookmarksBarDelegate; }

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    ZKBookmarksBarDelegate *m_bookmarksBarDelegate = nullptr;
    ZKBookmarksBar *m_bookmarksBar = nullptr;
};
