#pragma once
// One window's bookmarks: builds the bar's buttons from the shared list, opens a clicked place
// through "fileMenuAction:" (the file commands; the revealer when nothing in the chain takes it),
// stores the list after a removal or a drop of items between buttons (once per drop, however many
// items it carries), carries drops onto a folder's button out through the drop handler, and
// rebuilds its buttons when the shared list was refreshed. Main thread.

#include "ZKBookmarksBar.h"

#include <QObject>
#include <memory>
#include <optional>

class ZKDropHandler;

class ZKBookmarksBarDelegate : public QObject, public ZKBookmarksBarDelegateProtocol {
    Q_OBJECT
public:
    explicit ZKBookmarksBarDelegate(QObject *parent = nullptr);
    ~ZKBookmarksBarDelegate() override;

    void setBookmarksBar(ZKBookmarksBar *bar) { m_bookmarksBar = bar; }
    ZKBookmarksBar *bookmarksBar() const { return m_bookmarksBar; }

    QList<ZKFileBookmarksBarItem *> bookmarksBar_items(ZKBookmarksBar *bar) override;
    void bookmarksBar_removeItem(ZKFileBookmarksBarItem *item) override;
    bool bookmarksBar_droppedOnBar(const ZKDragInfoPtr &info, int insertIndex) override;
    void bookmarksBar_droppedOn(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) override;
    ZKDragOperation bookmarksBar_validateDrop(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) override;
    bool bookmarksBar_validateSpringLoad(const ZKDragInfoPtr &info, ZKFileBookmarksBarItem *item) override;

    // What a click on a button or a choice in its menu does: opens the sender's place.
    void bookmarksBarAction(QObject *sender);
    void saveToPrefs();

private:
    ZKFileBookmarksBarItem *bookmarksBarItemWithAlias(const ZKAliasPtr &alias);
    void bookmarksNeedRefresh();

    QPointer<ZKBookmarksBar> m_bookmarksBar;
    std::optional<QList<QPointer<ZKFileBookmarksBarItem>>> m_bookmarks;
    std::shared_ptr<ZKDropHandler> m_dropHandler;
};
