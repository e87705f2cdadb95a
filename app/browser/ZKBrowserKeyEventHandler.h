#pragma once
// Keys of a browser view: navigation keys (where the view does not handle them itself), Tab and
// Shift-Tab through the items in name order, type-to-select, the space bar for Quick Look, Enter
// and Return to rename (unless "kEnterKeyStartsRename" or "kReturnKeyStartsRename" is off, when
// they open), F2 to rename, Escape to deselect. Its delegate is the view controller (or a
// result view of the find window). Main thread only.
//
// Type-to-select: printable keys build a word (lower case); a pause of more than kWordPause
// between keys starts a new word. The search runs on the next turn of the event loop, so keys
// already queued are added to the word first and only the whole word is searched.

#include "ZKFileServerItem.h"
#include "ZKFolderListing.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>
#include <vector>

// Where a navigation key moves the selection and the view: the last item, the first, the one
// before (above) the selection, the one after (below) it, the one to its right, to its left.
enum class ZKScrollTarget { Last = 0, First = 1, Previous = 2, Next = 3, Right = 4, Left = 5 };
// Where a target lands among `count` items in a row with `selected` (in order) selected: Previous
// from the first selected one (the last item with none), Next from the last (the first with none).
// None for Right and Left, or without items.
std::optional<qsizetype> ZKScrollTargetIndex(ZKScrollTarget target, qsizetype count, const QList<qsizetype> &selected);
class QKeyEvent;

class ZKBrowserKeyEventHandlerDelegate {
public:
    virtual ~ZKBrowserKeyEventHandlerDelegate() = default;
    virtual void key_selectVisibleIndex(qsizetype index, bool extendSelection) = 0;
    virtual void key_scrollToSelection() = 0;
    virtual bool key_renameSelection() = 0;
    virtual qsizetype key_numVisibleItems() = 0;
    virtual void key_scrollTo(ZKScrollTarget target, bool select, bool extendSelection) = 0;
    virtual int key_arrangeOrder() = 0;
    virtual bool key_arrangeAscending() = 0;
    virtual int key_sortOrder() = 0;
    virtual bool key_sortAscending() = 0;
    virtual bool key_smartSort() = 0;
    virtual void key_deselectAll() = 0;
    virtual ZKFileServerItemList key_visibleItems() = 0;
    virtual qsizetype key_numItemsSelected() = 0;
    virtual void key_sendDoubleClick() = 0;
    virtual ZKFileServerRequestPtr key_serverRequest() = 0;
    virtual ZKFileDescPtr key_firstSelectedDesc(bool resolveAliases) = 0;
    virtual ZKFileDescList key_selection(bool resolveAliases) = 0;
    // The space bar with no typed word: show or hide the Quick Look panel (Option: full screen).
    virtual void key_toggleQuickLook(bool fullScreen) {}
};

// One visible item as type-to-select sees it.
struct ZKKeyDownSearchItem {
    quint64 index = 0;             // among the delegate's visible items
    const ZKFileServerItem *item = nullptr;   // held by the cache's list of visible items
    QByteArrayView compareName;    // collation key of the lower-cased shown name (in the cache)

    const ZKFileDescPtr &desc() const { return item->desc(); }
};

// The visible items of one listing, in name order, with the sort they were taken under.
class ZKKeyDownSearchCache {
public:
    ZKKeyDownSearchCache(ZKFileServerRequestPtr request, const ZKFileServerItemList &visibleItems, int arrangeOrder,
                         bool arrangeAscending, int sortOrder, bool sortAscending, bool smartSortEnabled);

    const ZKFileServerRequestPtr &serverRequest() const { return m_serverRequest; }
    // One per visible item (group headings count, though they are never matched).
    qsizetype numberOfItems() const { return m_visibleItems.size(); }
    // Whether the cache was built for this listing under this sort.
    bool matches(const ZKFileServerRequestPtr &request, qsizetype numItems, int arrangeOrder, bool arrangeAscending,
                 int sortOrder, bool sortAscending, bool smartSort) const;

    const ZKKeyDownSearchItem *searchItemForDesc(const ZKFileDescPtr &desc) const;
    // The first item in name order whose name starts with the typed text (case and accents
    // folded); null when none does.
    const ZKKeyDownSearchItem *matchingSearchItem(const QString &typed) const;
    // The item after or before the given one in name order, wrapping at the ends; null when the
    // item is not in this cache.
    const ZKKeyDownSearchItem *nextSearchItem(const ZKKeyDownSearchItem *item) const;
    const ZKKeyDownSearchItem *previousSearchItem(const ZKKeyDownSearchItem *item) const;
    // The items in name order (made on first use).
    QList<const ZKKeyDownSearchItem *> sortedItems() const;

    static QByteArray compareNameForText(const QString &name);

private:
    void buildSorted() const;
    qsizetype positionOf(const ZKKeyDownSearchItem *item) const;

    void buildKeys() const;

    ZKFileServerRequestPtr m_serverRequest;
    ZKFileServerItemList m_visibleItems;   // shared with the delegate's list, not copied
    std::vector<ZKKeyDownSearchItem> m_items;
    int m_arrangeOrder;
    bool m_arrangeAscending;
    int m_sortOrder;
    bool m_sortAscending;
    bool m_smartSortEnabled;
    // Made on first use: positions in m_items in name order, each item's place in that order,
    // positions in plain byte order of their keys (for prefix search), descriptor keys.
    mutable bool m_sorted = false;
    mutable QByteArray m_keyBytes;   // every item's compareName, one after another
    mutable std::vector<quint32> m_byName;
    mutable std::vector<quint32> m_nameRank;
    mutable std::vector<quint32> m_byBytes;
    mutable QHash<QString, quint32> m_itemMap;
    // Until the keys are made: the root folder's listing and each item's entry in it (kNone
    // for items it does not hold), whose keys are taken instead of made again.
    mutable ZKListingSnapshotPtr m_snapshot;
    mutable std::vector<quint32> m_entry;
};

class ZKBrowserKeyEventHandler : public QObject {
    Q_OBJECT
public:
    // A pause longer than this ends a type-to-select word.
    static constexpr double kWordPause = 0.8;   // seconds

    static std::unique_ptr<ZKBrowserKeyEventHandler> keyHandlerWithDelegate(ZKBrowserKeyEventHandlerDelegate *delegate,
                                                                            bool navigationKeysEnabled);
    ~ZKBrowserKeyEventHandler() override;

    void clearDelegate() { m_delegate = nullptr; }
    bool navigationKeysEnabled() const { return m_navigationKeysEnabled; }

    // Whether any key of the event was handled; the view passes the event on otherwise.
    bool keyDownEvent(QKeyEvent *event);

    // The key's characters as the handler sees them: arrow, Home and End keys as 0xF700–0xF703,
    // 0xF729 and 0xF72B, F2 0xF705, Tab 9, Shift-Tab 25, Enter 3, Return 13, Escape 27, else the
    // typed text.
    static QList<char32_t> charactersOfEvent(const QKeyEvent *event);

    void buildKeySearchCache();
    // The visible index of the next (or previous) item in name order after the first selected
    // one; -1 when there is none.
    qsizetype calcRowFromTabKeyDown(bool previous);

    const QString &keyDownBuffer() const { return m_keyDownBuffer; }
    const ZKKeyDownSearchCache *keySearchCache() const { return m_keySearchCache.get(); }
    bool hasPendingSearch() const { return m_searchPending; }

    enum Modifier : unsigned { Shift = 1, Option = 2, MouseButtonDown = 4 };
    bool doNavigationKey(char32_t c, unsigned modifiers);
    bool doTabKey(char32_t c, unsigned modifiers);
    // `timeStamp` in seconds (the event's).
    bool doPrintableKey(char32_t c, unsigned modifiers, double timeStamp);
    bool doOtherKey(char32_t c, unsigned modifiers);

private:
    ZKBrowserKeyEventHandler(ZKBrowserKeyEventHandlerDelegate *delegate, bool navigationKeysEnabled);
    void searchTypedWord();
    ZKBrowserKeyEventHandlerDelegate *delegateIfAlive() const;

    ZKBrowserKeyEventHandlerDelegate *m_delegate;
    QPointer<QObject> m_delegateGuard;
    bool m_delegateIsObject = false;
    bool m_navigationKeysEnabled;
    QString m_keyDownBuffer;
    double m_lastKeyEventTimeInterval = -1e9;
    bool m_searchPending = false;
    std::unique_ptr<ZKKeyDownSearchCache> m_keySearchCache;
};
