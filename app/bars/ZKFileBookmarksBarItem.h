#pragma once
// One button of a bookmarks bar: the bookmarked item's icon and name. A click sends the item's
// action with the item; a folder's button also has a menu of the folder's contents (listed on a
// worker when the menu opens), whose choice sends the action with the chosen menu item, which
// carries the chosen item's descriptor as its data. The item's attributes (kind, icon) are read
// on a worker: until they arrive the button shows the recorded name alone and has no menu.
// Main thread.

#include "ZKAlias.h"

#include <QToolButton>
#include <functional>
#include <memory>

class QODispatch;

class ZKFileBookmarksBarItem : public QToolButton {
    Q_OBJECT
public:
    using Action = std::function<void(QObject *sender)>;
    static constexpr int kIconSize = 16;
    static constexpr int kMaximumMenuItems = 500;

    // `resolved`: where the alias leads now, its attributes read (on a worker); null takes the
    // recorded path and reads its attributes on the item's worker.
    static ZKFileBookmarksBarItem *itemWithAlias(const ZKAliasPtr &alias, const ZKFileDescPtr &resolved = nullptr,
                                                 QWidget *parent = nullptr);
    ~ZKFileBookmarksBarItem() override;

    const ZKAliasPtr &alias() const { return m_alias; }
    // The bookmarked place.
    ZKFileDescPtr desc() const { return m_desc; }
    // Whether the attributes were read, and whether the place is a folder (false until then).
    bool attributesRead() const { return m_attributesRead; }
    bool isFolder() const { return m_isFolder; }
    void setAction(Action action) { m_action = std::move(action); }
    void sendAction(QObject *sender);

Q_SIGNALS:
    // The attributes arrived: the name, icon and width may have changed.
    void attributesChanged();

private:
    ZKFileBookmarksBarItem(const ZKAliasPtr &alias, const ZKFileDescPtr &resolved, QWidget *parent);
    void applyAttributes(const ZKFileDescPtr &desc);
    void fillMenu();

    ZKAliasPtr m_alias;
    ZKFileDescPtr m_desc;
    Action m_action;
    bool m_attributesRead = false;
    bool m_isFolder = false;
    std::unique_ptr<QODispatch> m_queue;
};
