#pragma once
// One listed item: a file or folder of a listing, or a group header of a grouped listing.
//
// Identity. Items are shared (ZKFileServerItemPtr) and a listing keeps the same object for an item
// as long as the item stays the same file-system node under the same name: a change of its
// attributes refreshes the object in place (its descriptor's attributes), so views can match rows
// by pointer. A new name, or a new node under the old name, is a new item.
//
// Threads. desc(), hasChildren(), groupAttributeID() and folderSize() may be asked on any thread;
// everything else is for the main thread. Attributes that need more than the listing's statx
// (tags, label, comment, rating, application, folder item counts) are read in the background on
// first request: valueForAttributeID() answers an empty value meanwhile, and the server that shows
// the item reports it in fileServer_itemsNeedRefresh when they have arrived.

#include "ZKFileDesc.h"
#include "ZKFileServerAttributes.h"
#include "ZKFileServerRequest.h"
#include "ZKTextAlignment.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPixmap>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <memory>

class ZKFileServerItem;
class ZKStringImager;
using ZKFileServerItemPtr = std::shared_ptr<ZKFileServerItem>;
using ZKFileServerItemList = QList<ZKFileServerItemPtr>;

class ZKFileServerSettings;

// Text attributes of one attribute's cells: font, colour, alignment.
struct ZKTextAttributes {
    QFont font;
    QColor color;
    ZKTextAlignment alignment = ZKTextAlignmentLeft;
    bool useRelativeDates = true;
    bool dimmed = false;          // the text is drawn at half strength (an invisible item)
    bool hideExtension = false;   // the name is shown without its extension
};

class ZKFileServerItem : public std::enable_shared_from_this<ZKFileServerItem> {
    struct Private {};

public:
    // An item for a descriptor that holds its attributes. `linkToFolder`: a symbolic link whose
    // target is a folder (it has children).
    static ZKFileServerItemPtr item(ZKFileDescPtr desc, bool linkToFolder = false);
    // A group header: valueForAttributeID(attribute) is the title.
    static ZKFileServerItemPtr groupHeader(ZKAttributeID attribute, const QString &title);

    const ZKFileDescPtr &desc() const { return m_desc; }
    ZKFileDescPtr resolvedDesc() const;          // reads the disk for a link
    QPixmap iconWithSize(int size) const;        // null for a group header
    bool hasChildren() const;                    // folders and links to folders
    bool leaf() const { return !hasChildren(); }
    bool isGroupHeader() const { return groupAttributeID() != ZKAttributeNone; }
    // The request that lists this folder; null when it has no children.
    ZKFileServerRequestPtr serverRequestForChildren() const;
    ZKAttributeID groupAttributeID() const;

    // The value of an attribute: "name" and the texts QString, the dates QDateTime, "size" qint64
    // (−1 for a folder whose size is not known), "rating" int 0–5, "tags" QStringList.
    QVariant valueForAttributeID(ZKAttributeID id) const;
    QVariant valueForAttributeID(const QString &identifier) const;
    // "name": the name to show at once (after a rename the listing will confirm); a null value
    // shows the listed name again. "rating" (0–5 stars) and "tags": an edit shown at once, before
    // the file has it. Other attributes cannot be set.
    void setValue(const QVariant &value, ZKAttributeID id);
    // The text a cell shows for an attribute ("" when there is none).
    QString textForAttributeID(ZKAttributeID id, bool useRelativeDates = true) const;

    bool nameBeingDisplayedWithAnEllipsis() const;
    void setNameBeingDisplayedWithAnEllipsis(bool elided);
    // Films, sounds and PDF documents (by name): what plays or pages over its icon.
    bool supportsInlinePreview() const;
    // The font and colour of an attribute's text. With a listing's settings: their text font and
    // colour, a folder's name bold ("boldFolders"), a link's name italic ("italicizeAliases"), an
    // invisible item's texts dimmed ("dimInvisibles"), and the name's extension hidden only where
    // the item asks for it and "alwaysShowFileExtensions" is off. Without settings: the
    // application's font and text colour, nothing styled.
    ZKTextAttributes attributesForID(ZKAttributeID id, ZKTextAlignment alignment, const ZKFileServerSettings *settings = nullptr) const;
    // A text image of one attribute's text (see ZKStringImager). `tagColors` draws the item's label
    // colours as dots; `attributes` gives the font and colour (the text colour wins when valid;
    // either is dimmed when the attributes say so).
    std::shared_ptr<ZKStringImager> textImageForAttributeID(ZKAttributeID id, const QColor &textColor,
        const QList<QColor> &tagColors, bool ovalBackground, bool shadowText, bool verticallyCenter, int numLines,
        ZKTextAlignment alignment, bool displayDashesIfBlank, const ZKTextAttributes &attributes) const;

    // Total size of a folder's contents, −1 while unknown (see the settings' calculateFolderSizes).
    qint64 folderSize() const;
    void setFolderSize(qint64 bytes, qint64 items);
    // Background details (see above): whether they have been read, and storing them (main thread).
    struct Details {
        QStringList tags;
        QString comment;
        int rating = 0;          // 0–10
        QString application;
        qint64 childCount = -1;  // entries of a folder
    };
    bool hasDetails() const;
    void setDetails(Details details);
    // The item changed on disk: its details are read again on the next request, and answered as
    // they were meanwhile.
    void detailsOutdated();
    // A folder whose entries were counted (with the details) and there were none.
    bool isKnownEmptyFolder() const;

    ZKFileServerItem(Private, ZKFileDescPtr desc) : m_desc(std::move(desc)) {}
    ~ZKFileServerItem();

private:
    // Rarely needed state, allocated on first need so a plain item stays two pointers wide.
    struct Extra {
        ZKAttributeID groupAttribute = ZKAttributeNone;
        QString groupTitle;
        bool linkToFolder = false;
        bool nameElided = false;
        bool hasNameOverride = false;
        QString nameOverride;
        std::atomic<qint64> folderSize{-1};
        qint64 folderItems = -1;
        bool detailsRequested = false;
        bool detailsStale = false;
        std::unique_ptr<Details> details;
    };
    Extra &extra() const;
    Extra *extraIfAny() const { return reinterpret_cast<Extra *>(m_state.load(std::memory_order_acquire) & ~kChildrenBits); }
    const Details *details() const;   // requests them when missing

    ZKFileDescPtr m_desc;
    // The Extra (null until needed) and, in the two low bits its alignment leaves free,
    // hasChildren() once known (0: not yet, 1: no, 2: yes). An item stays one node of one type
    // for its life (the listing makes a new item when either changes), and views ask for every
    // row of a big list, where the descriptor and its attributes are two more loads from memory.
    // One word for both: a byte of its own would cost sixteen per item in the allocator.
    static constexpr quintptr kChildrenBits = 3;
    mutable std::atomic<quintptr> m_state{0};
};
