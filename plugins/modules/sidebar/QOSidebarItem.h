#pragma once
// The entry rows of the sidebar: a row for an item of the file system (a device, a favourite, a
// recent document or folder) and a row for a tag. Rows are made on the pane's update worker
// (reading the disk there), then only read on the main thread. A row carries the name of its
// icon, not the image: images are made on the main thread.

#include "ZKFileDesc.h"
#include "ZKSpotlightPredicate.h"

#include <QString>
#include <QUrl>
#include <QVariant>

#include <memory>

class QOSidebarItem {
public:
    virtual ~QOSidebarItem();
    QString name() const { return m_name; }
    // A freedesktop icon name: the "-symbolic" one in the grey style.
    QString iconName() const { return m_iconName; }
    // Shown dimmed: an item that is gone or cannot be reached now.
    bool isDimmed() const { return m_dimmed; }
    virtual bool isSelectable() const { return true; }
    virtual bool isEjectable() const { return false; }

protected:
    QString m_name;
    QString m_iconName;
    bool m_dimmed = false;
};
using QOSidebarItemPtr = std::shared_ptr<const QOSidebarItem>;

class QOSidebarDescItem final : public QOSidebarItem {
public:
    // Reads the disk (kind, volume): make it on a worker. `colorIcon` picks the item's own icon
    // over the grey sidebar one.
    QOSidebarDescItem(const ZKFileDescPtr &desc, bool colorIcon, bool missing = false);

    const ZKFileDescPtr &desc() const { return m_desc; }
    // "Computer" for the computer, else the URL of the item's volume.
    const QString &identifier() const { return m_identifier; }
    // The favourite or search record the row was made from (none for other groups).
    const QVariant &bookmark() const { return m_bookmark; }
    void setBookmark(const QVariant &bookmark) { m_bookmark = bookmark; }
    bool isColorIcon() const { return m_colorIcon; }

    // Folders can be selected (they are what a browser shows).
    bool isSelectable() const override { return m_folder; }
    // A volume other than the root one that can be ejected or is on the network.
    bool isEjectable() const override { return m_ejectable; }

    // A search row's search (a canned search bundle); null for other rows.
    const ZKSpotlightPredicatePtr &search() const { return m_search; }

    // The root URI of the GVfs mount the row is; empty for anything else.
    const QString &gvfsURI() const { return m_gvfsURI; }

    // A device's name as its row shows it: the computer's name, a volume's label ("File System"
    // for the root), a GVfs mount's name. Reads the mount table, not the disk.
    static QString deviceName(const ZKFileDescPtr &desc);

    // The grey icon name of an item (reads the disk for its kind).
    static QString symbolicIconName(const ZKFileDescPtr &desc);

private:
    ZKFileDescPtr m_desc;
    QString m_identifier;
    QVariant m_bookmark;
    QString m_gvfsURI;
    ZKSpotlightPredicatePtr m_search;
    bool m_colorIcon = false;
    bool m_folder = false;
    bool m_ejectable = false;
};

// A server of the network: a click mounts its address.
class QOSidebarNetItem final : public QOSidebarItem {
public:
    QOSidebarNetItem(const QString &name, const QUrl &target, const QString &iconName);
    const QUrl &target() const { return m_target; }

private:
    QUrl m_target;
};

class QOSidebarTagItem final : public QOSidebarItem {
public:
    explicit QOSidebarTagItem(const QString &tag);
    const QString &tag() const { return m_tag; }
    // The label colour number, 0 when the tag string names none.
    qint64 label() const { return m_label; }

private:
    QString m_tag;
    qint64 m_label = 0;
};
