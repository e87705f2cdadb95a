/*
 * Turns key presses in a file view into calls on a delegate: moving, selecting by typed word,
 * stepping by name, renaming, opening and deselecting. keyDownEvent() splits an event into
 * characters and offers each to four handlers in turn. Typed words and Tab steps go through a
 * ZKKeyDownSearchCache, which collects the visible items when made and sorts their names at the
 * first search. The cache is kept between keys and replaced when the request, the item count or an
 * order setting differs. ZKScrollTargetIndex() turns a scroll target into a row.
 */
#include "ZKBrowserKeyEventHandler.h"

#include "ZKException.h"
#include "ZKFolderListing.h"
#include "ZKNaturalSort.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <algorithm>
#include <numeric>
#include <utility>

namespace {
// These lie in Unicode's private use area, which QChar::isPrint() rejects, so a navigation key
// that doNavigationKey() turns down does not end up in the typed word.
constexpr char32_t kUpArrow = 0xF700, kDownArrow = 0xF701, kLeftArrow = 0xF702, kRightArrow = 0xF703;
constexpr char32_t kHome = 0xF729, kEnd = 0xF72B;
// F2 renames, as in the file managers of the Linux desktops (the character of the function key).
constexpr char32_t kF2 = 0xF705;
// All but the space are control characters, so doPrintableKey() leaves them to doOtherKey() and
// takes the space itself.
constexpr char32_t kTab = 9, kBackTab = 25, kEnter = 3, kReturn = 13, kEscape = 27, kSpace = 32;
}

// ---- ZKKeyDownSearchCache ---------------------------------------------------------------------

QByteArray ZKKeyDownSearchCache::compareNameForText(const QString &name)
{
    // Typed text needs the form buildKeys() gives the names, lower case when the text is its own
    // key and a collation key otherwise, or the prefix test in matchingSearchItem() would compare
    // unlike bytes.
    const QByteArray utf8 = name.toUtf8();
    return ZKNaturalSort::isOwnKey(utf8) ? utf8.toLower() : ZKNaturalSort::keyForText(name);
}

// Only collects the items and their places in the snapshot; keys and orders wait for
// buildSorted(). The search items refer to the visible items by raw pointer, so those must outlive
// their use here.
ZKKeyDownSearchCache::ZKKeyDownSearchCache(ZKFileServerRequestPtr request, const ZKFileServerItemList &visibleItems,
                                           int arrangeOrder, bool arrangeAscending, int sortOrder, bool sortAscending,
                                           bool smartSortEnabled)
    : m_serverRequest(std::move(request))
    , m_visibleItems(visibleItems)
    , m_arrangeOrder(arrangeOrder)
    , m_arrangeAscending(arrangeAscending)
    , m_sortOrder(sortOrder)
    , m_sortAscending(sortAscending)
    , m_smartSortEnabled(smartSortEnabled)
{
    // The root folder's listing knows which items are its own (never headings, always with a
    // descriptor) without reading each item.
    const ZKFileDescPtr folder = m_serverRequest ? m_serverRequest->directory() : nullptr;
    // The computer's listing keys its volumes by their shown names, not their own bytes.
    const auto listing = folder && !folder->isComputer() ? ZKFolderListing::existingListingFor(folder) : nullptr;
    m_snapshot = listing ? listing->snapshot() : nullptr;
    const ZKListingNodeIndex *listed = m_snapshot ? m_snapshot->nodes.get() : nullptr;
    // From here on a snapshot implies a node index, and m_entry then has one element for each of
    // m_items. buildKeys() indexes the two side by side on that condition.
    if (!listed)
        m_snapshot.reset();
    m_items.reserve(size_t(visibleItems.size()));
    m_entry.reserve(listed ? size_t(visibleItems.size()) : 0);
    const ZKFileServerItemPtr *item = visibleItems.constData();
    for (qsizetype i = 0; i < visibleItems.size(); ++i) {
        const ZKFileServerItem *it = item[i].get();
        const quint32 entry = listed ? listed->entryOf(it) : ZKListingNodeIndex::kNone;
        // Group headings have no name of their own to type.
        if (entry == ZKListingNodeIndex::kNone && (!it || it->isGroupHeader() || !it->desc()))
            continue;
        // The index is the row in the view and counts skipped headings: with a heading in row 0,
        // the first file has index 1 although it is element 0 of m_items.
        m_items.push_back(ZKKeyDownSearchItem{quint64(i), it, {}});
        // kNone is stored as well, for an item the snapshot lacks, so the two arrays stay in step.
        if (listed)
            m_entry.push_back(entry);
    }
}

bool ZKKeyDownSearchCache::matches(const ZKFileServerRequestPtr &request, qsizetype numItems, int arrangeOrder,
                                   bool arrangeAscending, int sortOrder, bool sortAscending, bool smartSort) const
{
    // Comparing pointers first accepts the same object, or two null requests, without calling
    // isEqualTo().
    const bool sameRequest = (m_serverRequest == request)
        || (m_serverRequest && request && m_serverRequest->isEqualTo(request));
    return sameRequest && m_visibleItems.size() == numItems && m_arrangeOrder == arrangeOrder
        && m_arrangeAscending == arrangeAscending && m_sortOrder == sortOrder && m_sortAscending == sortAscending
        && m_smartSortEnabled == smartSort;
}

namespace {

// The name's own bytes (as ZKFileDesc::nativeName() gives them), without a copy.
QByteArrayView nameInPath(const QByteArray &path)
{
    // "/usr/lib" gives "lib", but the root would give an empty name, so it stands for itself. The
    // view points into path and is valid only while those bytes are.
    if (path.size() == 1 && path.front() == '/')
        return path;
    // Without a slash lastIndexOf() gives -1, so the view starts at 0 and covers the whole path.
    const qsizetype slash = path.lastIndexOf('/');
    return QByteArrayView(path.constData() + slash + 1, path.size() - slash - 1);
}

// Eight bytes of a key from `from` on, big-endian and zero-padded: ordering the first sixteen
// bytes so orders the keys wherever they differ there, so byte-order sorting touches the keys
// themselves only on longer ties.
quint64 keyPrefix(QByteArrayView k, qsizetype from)
{
    // "ab" gives 0x6162000000000000 from 0, and 0 from 8 because the loop does not run. Going
    // through quint8 keeps bytes of 0x80 and up from being sign-extended over the higher ones.
    quint64 p = 0;
    for (qsizetype i = from; i < std::min<qsizetype>(k.size(), from + 8); ++i)
        p |= quint64(quint8(k[i])) << (56 - 8 * (i - from));
    return p;
}

} // namespace

// Lays all keys end to end in m_keyBytes and points each compareName into that block, so
// m_keyBytes must not change afterwards. buildSorted() calls this once.
void ZKKeyDownSearchCache::buildKeys() const
{
    // From the names' own bytes: plain ASCII names only need lower case, others their collation
    // key (which folds case and accents). The folder's listing holds both for its items; only
    // items it does not hold (another folder's, or newer than its snapshot) are read here.
    const size_t n = m_items.size();
    // Offsets are noted instead of views while m_keyBytes grows, because an append may move the
    // block.
    std::vector<quint32> offset(n), length(n);
    m_keyBytes.clear();
    auto appendLowered = [&](size_t i, QByteArrayView name) {
        offset[i] = quint32(m_keyBytes.size());
        length[i] = quint32(name.size());
        m_keyBytes.append(name);
        char *p = m_keyBytes.data() + offset[i];
        // Only A to Z change: 'R' (82) becomes 'r' (114), while other bytes have 0 added.
        for (quint32 j = 0; j < length[i]; ++j)
            p[j] = char(p[j] + ((p[j] >= 'A' && p[j] <= 'Z') ? 'a' - 'A' : 0));
    };
    auto append = [&](size_t i, QByteArrayView key) {
        offset[i] = quint32(m_keyBytes.size());
        length[i] = quint32(key.size());
        m_keyBytes.append(key);
    };
    // 24 bytes a key is just an estimate; longer keys make the array grow.
    m_keyBytes.reserve(qsizetype(n) * 24);
    // The entries and their keys lie in the listing's order, not the view's: fetching a few
    // items ahead overlaps the cache misses instead of waiting for each in turn.
    constexpr size_t kAhead = 16;
    const ZKListingEntry *entries = m_snapshot ? m_snapshot->entries.data() : nullptr;
    auto entryAt = [&](size_t i) -> const ZKListingEntry * {
        return entries && i < n && m_entry[i] != ZKListingNodeIndex::kNone ? entries + m_entry[i] : nullptr;
    };
    for (size_t i = 0; i < n; ++i) {
        // The entry is fetched 32 items ahead and its key 16 ahead, because reading e->key for the
        // second fetch already needs the entry itself in the cache. entryAt() gives nullptr past
        // the end.
        if (const ZKListingEntry *e = entryAt(i + 2 * kAhead))
            __builtin_prefetch(e);
        if (const ZKListingEntry *e = entryAt(i + kAhead))
            __builtin_prefetch(e->key);
        if (entries && m_entry[i] != ZKListingNodeIndex::kNone) {
            // An OwnKey entry holds bytes that still need lower case; the key of any other entry
            // is copied as it is.
            const ZKListingEntry &e = m_snapshot->entries[m_entry[i]];
            if (e.flags & ZKListingEntry::OwnKey)
                appendLowered(i, e.keyView());
            else
                append(i, e.keyView());
            continue;
        }
        const QByteArrayView name = nameInPath(m_items[i].desc()->nativePath());
        if (ZKNaturalSort::isOwnKey(name))
            appendLowered(i, name);
        else
            append(i, ZKNaturalSort::key(name));
    }
    // The keys are filled in late, from const searches, and only compareName is written; the
    // elements keep their places.
    auto &items = const_cast<std::vector<ZKKeyDownSearchItem> &>(m_items);
    for (size_t i = 0; i < n; ++i)
        items[i].compareName = QByteArrayView(m_keyBytes.constData() + offset[i], length[i]);
    // The keys are copied by now, so the snapshot can be let go together with the indexes into it.
    m_snapshot.reset();
    m_entry = {};
}

// Fills m_byName (name order), its inverse m_nameRank, and m_byBytes (byte order). All hold
// numbers, while m_items itself stays in view order, so pointers to its elements remain good.
// Methods that need an order call this first; later calls return at once.
void ZKKeyDownSearchCache::buildSorted() const
{
    if (m_sorted)
        return;
    m_sorted = true;
    buildKeys();
    const std::vector<ZKKeyDownSearchItem> &items = m_items;

    const quint32 n = quint32(items.size());
    m_byName.resize(n);
    std::iota(m_byName.begin(), m_byName.end(), 0u);
    // Ties (names equal but for case) keep the listing's order, so the order never depends on
    // the sort algorithm. Items usually come sorted by name already (either way), which one
    // pass finds.
    bool ascending = true, descending = true;
    // Equal neighbours leave both flags set, so a list of equal names, or of one, counts as
    // ascending and keeps the order iota gave it.
    for (quint32 i = 1; i < n && (ascending || descending); ++i) {
        const int c = ZKNaturalSort::compare(items[i - 1].compareName, items[i].compareName);
        ascending = ascending && c <= 0;
        descending = descending && c >= 0;
    }
    if (!ascending && descending) {
        // Runs of equal names, last run first, each in the listing's order.
        quint32 out = 0;
        // For the names c, b, b, a this writes 3, 1, 2, 0. A plain reversal would give 3, 2, 1, 0
        // and swap the two equal names.
        for (quint32 end = n; end > 0;) {
            quint32 begin = end - 1;
            while (begin > 0 && ZKNaturalSort::compare(items[begin - 1].compareName, items[begin].compareName) == 0)
                --begin;
            for (quint32 i = begin; i < end; ++i)
                m_byName[out++] = i;
            end = begin;
        }
    } else if (!ascending) {
        std::stable_sort(m_byName.begin(), m_byName.end(), [&](quint32 a, quint32 b) {
            return ZKNaturalSort::compare(items[a].compareName, items[b].compareName) < 0;
        });
    }
    // The inverse of m_byName: from 3, 1, 2, 0 it follows that item 3 has rank 0 and item 0 has
    // rank 3.
    m_nameRank.resize(n);
    for (quint32 r = 0; r < n; ++r)
        m_nameRank[m_byName[r]] = r;

    // Byte order: the first eight bytes by radix (stable, so equal ones keep item order), then
    // each run that ties there by the rest.
    struct Rec { quint64 head, tail; quint32 index; };
    std::vector<Rec> recs(n), spare(n);
    for (quint32 i = 0; i < n; ++i)
        recs[i] = Rec{keyPrefix(items[i].compareName, 0), keyPrefix(items[i].compareName, 8), i};
    std::vector<quint32> counts(1u << 16);
    // Four passes over 16-bit digits, lowest first. As each pass keeps the order of equal digits,
    // the records end up sorted by the whole head.
    for (int shift = 0; shift < 64; shift += 16) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (const Rec &r : recs)
            ++counts[(r.head >> shift) & 0xFFFF];
        // Such a pass would only copy the records. The lowest digit is skipped this way when no
        // key is longer than six bytes, as the padding makes it 0 throughout. Testing n first
        // keeps recs[0] from being read in an empty list.
        if (n && counts[(recs[0].head >> shift) & 0xFFFF] == n)
            continue;   // every key has the same digit here
        quint32 sum = 0;
        // Turns counts into start positions: 2, 0, 3 become 0, 2, 2. The loop below then moves
        // each position on as it places a record.
        for (quint32 &c : counts)
            sum += std::exchange(c, sum);
        for (const Rec &r : recs)
            spare[counts[(r.head >> shift) & 0xFFFF]++] = r;
        recs.swap(spare);
    }
    for (quint32 begin = 0; begin < n;) {
        quint32 end = begin + 1;
        while (end < n && recs[end].head == recs[begin].head)
            ++end;
        if (end - begin > 1)
            std::sort(recs.begin() + begin, recs.begin() + end, [&](const Rec &a, const Rec &b) {
                // Equal tails may still hide a difference after byte sixteen, so the whole keys
                // are compared next. std::sort does not keep ties in order, hence the index as the
                // last resort.
                if (a.tail != b.tail)
                    return a.tail < b.tail;
                const int c = items[a.index].compareName.compare(items[b.index].compareName);
                return c != 0 ? c < 0 : a.index < b.index;
            });
        begin = end;
    }
    m_byBytes.resize(n);
    for (quint32 i = 0; i < n; ++i)
        m_byBytes[i] = recs[i].index;
}

// The pointers lead into m_items and are valid only as long as this cache exists.
QList<const ZKKeyDownSearchItem *> ZKKeyDownSearchCache::sortedItems() const
{
    buildSorted();
    QList<const ZKKeyDownSearchItem *> out;
    out.reserve(qsizetype(m_byName.size()));
    for (quint32 i : m_byName)
        out.append(&m_items[i]);
    return out;
}

const ZKKeyDownSearchItem *ZKKeyDownSearchCache::searchItemForDesc(const ZKFileDescPtr &desc) const
{
    if (!desc)
        return nullptr;
    // The map is made at the first lookup and needs no sorting. If two items share a dictionary
    // key, the later one replaces the earlier.
    if (m_itemMap.isEmpty() && !m_items.empty()) {
        m_itemMap.reserve(qsizetype(m_items.size()));
        for (quint32 i = 0; i < m_items.size(); ++i)
            m_itemMap.insert(m_items[i].desc()->dictionaryKey(), i);
    }
    const auto it = m_itemMap.constFind(desc->dictionaryKey());
    return it == m_itemMap.cend() ? nullptr : &m_items[it.value()];
}

const ZKKeyDownSearchItem *ZKKeyDownSearchCache::matchingSearchItem(const QString &typed) const
{
    if (typed.isEmpty() || m_items.empty())
        return nullptr;
    buildSorted();
    const QByteArray key = compareNameForText(typed);
    // Names with the typed text as their start are one run in byte order; of them the first in
    // name order wins (byte and name order differ only where digits are).
    auto first = std::lower_bound(m_byBytes.begin(), m_byBytes.end(), key, [&](quint32 i, const QByteArray &k) {
        // Finds the first key not below the typed one; a key that starts with the typed text is
        // never below it, so the run begins here.
        return m_items[i].compareName.compare(k) < 0;
    });
    const ZKKeyDownSearchItem *best = nullptr;
    quint32 bestRank = 0;
    // The run ends at the first key without the prefix. If "file10" comes before "file2" in bytes
    // but after it in name rank, typing "file" picks "file2".
    for (auto it = first; it != m_byBytes.end() && m_items[*it].compareName.startsWith(key); ++it) {
        if (!best || m_nameRank[*it] < bestRank) {
            best = &m_items[*it];
            bestRank = m_nameRank[*it];
        }
    }
    return best;
}

qsizetype ZKKeyDownSearchCache::positionOf(const ZKKeyDownSearchItem *item) const
{
    // Rejects nullptr and pointers from outside m_items, such as an item of an earlier cache,
    // before the subtraction below turns the pointer into an index.
    if (m_items.empty() || item < &m_items.front() || item > &m_items.back())
        return -1;
    buildSorted();
    return qsizetype(m_nameRank[size_t(item - &m_items.front())]);
}

const ZKKeyDownSearchItem *ZKKeyDownSearchCache::nextSearchItem(const ZKKeyDownSearchItem *item) const
{
    const qsizetype pos = positionOf(item);
    if (pos < 0)
        return nullptr;
    // Wraps around: with five items, position 4 goes on to (4 + 1) % 5 = 0.
    return &m_items[m_byName[size_t((pos + 1) % qsizetype(m_byName.size()))]];
}

const ZKKeyDownSearchItem *ZKKeyDownSearchCache::previousSearchItem(const ZKKeyDownSearchItem *item) const
{
    const qsizetype pos = positionOf(item);
    if (pos < 0)
        return nullptr;
    const qsizetype n = qsizetype(m_byName.size());
    // Adding n before the remainder keeps the value from going negative: with five items, position
    // 0 goes back to (0 + 5 - 1) % 5 = 4.
    return &m_items[m_byName[size_t((pos + n - 1) % n)]];
}

// ---- ZKBrowserKeyEventHandler -------------------------------------------------------------------

std::unique_ptr<ZKBrowserKeyEventHandler> ZKBrowserKeyEventHandler::keyHandlerWithDelegate(
    ZKBrowserKeyEventHandlerDelegate *delegate, bool navigationKeysEnabled)
{
    return std::unique_ptr<ZKBrowserKeyEventHandler>(new ZKBrowserKeyEventHandler(delegate, navigationKeysEnabled));
}

ZKBrowserKeyEventHandler::ZKBrowserKeyEventHandler(ZKBrowserKeyEventHandlerDelegate *delegate, bool navigationKeysEnabled)
    : m_delegate(delegate)
    , m_navigationKeysEnabled(navigationKeysEnabled)
{
    // Only a QObject can be watched through the guard. For any other delegate the flag stays
    // false, and it must be cleared before it goes away.
    if (QObject *o = dynamic_cast<QObject *>(delegate)) {
        m_delegateGuard = o;
        m_delegateIsObject = true;
    }
}

ZKBrowserKeyEventHandler::~ZKBrowserKeyEventHandler()
{
    // Passes the stored pointer, not delegateIfAlive(), so a delegate that was destroyed without
    // being cleared still shows up here.
    ZKRequireDelegateCleared(m_delegate, "ZKBrowserKeyEventHandler", "must call clear delegate");
}

ZKBrowserKeyEventHandlerDelegate *ZKBrowserKeyEventHandler::delegateIfAlive() const
{
    // The flag tells a watched delegate that has gone from one that could not be watched; both
    // leave the guard null.
    if (m_delegateIsObject && !m_delegateGuard)
        return nullptr;
    return m_delegate;
}

QList<char32_t> ZKBrowserKeyEventHandler::charactersOfEvent(const QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Up: return {kUpArrow};
    case Qt::Key_Down: return {kDownArrow};
    case Qt::Key_Left: return {kLeftArrow};
    case Qt::Key_Right: return {kRightArrow};
    case Qt::Key_Home: return {kHome};
    case Qt::Key_End: return {kEnd};
    // Shift+Tab may arrive as Key_Tab with Shift or as Key_Backtab; both become kBackTab for
    // doTabKey().
    case Qt::Key_Tab: return {(event->modifiers() & Qt::ShiftModifier) ? kBackTab : kTab};
    case Qt::Key_Backtab: return {kBackTab};
    case Qt::Key_Enter: return {kEnter};
    case Qt::Key_Return: return {kReturn};
    case Qt::Key_Escape: return {kEscape};
    case Qt::Key_F2: return {kF2};
    default: break;
    }
    QList<char32_t> out;
    // UCS-4 keeps a character outside the basic plane in one piece, where UTF-16 would hand the
    // handlers two surrogates.
    for (char32_t c : event->text().toUcs4())
        out.append(c);
    return out;
}

bool ZKBrowserKeyEventHandler::keyDownEvent(QKeyEvent *event)
{
    unsigned modifiers = 0;
    if (event->modifiers() & Qt::ShiftModifier)
        modifiers |= Shift;
    if (event->modifiers() & Qt::AltModifier)
        modifiers |= Option;
    if (QGuiApplication::mouseButtons() != Qt::NoButton)
        modifiers |= MouseButtonDown;
    // Qt gives milliseconds; doPrintableKey() measures the pause in seconds.
    const double timeStamp = double(event->timestamp()) / 1000.0;
    bool handled = false;
    for (char32_t c : charactersOfEvent(event)) {
        // The first handler to take a character ends its round, but the remaining characters are
        // still offered. One taken character is enough to report the event as handled.
        if (doNavigationKey(c, modifiers) || doTabKey(c, modifiers) || doPrintableKey(c, modifiers, timeStamp)
            || doOtherKey(c, modifiers))
            handled = true;
    }
    return handled;
}

bool ZKBrowserKeyEventHandler::doNavigationKey(char32_t c, unsigned modifiers)
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!m_navigationKeysEnabled || !d)
        return false;
    const bool option = modifiers & Option;
    ZKScrollTarget target;
    bool select = true;
    switch (c) {
    case kUpArrow: target = option ? ZKScrollTarget::First : ZKScrollTarget::Previous; break;
    case kDownArrow: target = option ? ZKScrollTarget::Last : ZKScrollTarget::Next; break;
    case kLeftArrow: target = ZKScrollTarget::Left; break;
    case kRightArrow: target = ZKScrollTarget::Right; break;
    // Home and End go to the same targets as Option with Up and Down, but with select false.
    case kHome: target = ZKScrollTarget::First; select = false; break;
    case kEnd: target = ZKScrollTarget::Last; select = false; break;
    default: return false;
    }
    d->key_scrollTo(target, select, modifiers & Shift);
    return true;
}

bool ZKBrowserKeyEventHandler::doTabKey(char32_t c, unsigned modifiers)
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d)
        return false;
    qsizetype index;
    if (c == kTab && !(modifiers & Shift))
        index = calcRowFromTabKeyDown(false);
    else if (c == kBackTab && (modifiers & Shift))
        index = calcRowFromTabKeyDown(true);
    else
        return false;
    // Without a row to go to the selection stays, yet the key still counts as handled.
    if (index >= 0) {
        d->key_selectVisibleIndex(index, false);
        d->key_scrollToSelection();
    }
    return true;
}

// Steps from the first selected item in name order, whatever order the view shows, and returns a
// row of the view. It gives -1 without a delegate or a selection, or when the selected item is not
// in the cache.
qsizetype ZKBrowserKeyEventHandler::calcRowFromTabKeyDown(bool previous)
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d)
        return -1;
    const ZKFileDescPtr first = d->key_firstSelectedDesc(false);
    if (!first)
        return -1;
    buildKeySearchCache();
    const ZKKeyDownSearchItem *item = m_keySearchCache->searchItemForDesc(first);
    if (!item)
        return -1;
    item = previous ? m_keySearchCache->previousSearchItem(item) : m_keySearchCache->nextSearchItem(item);
    return item ? qsizetype(item->index) : -1;
}

bool ZKBrowserKeyEventHandler::doPrintableKey(char32_t c, unsigned modifiers, double timeStamp)
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d || !QChar::isPrint(c))
        return false;
    // The pause is counted from the previous printable key, not from the start of the word, so
    // steady typing can go on as long as it likes.
    if (timeStamp - m_lastKeyEventTimeInterval > kWordPause)
        m_keyDownBuffer.clear();
    m_lastKeyEventTimeInterval = timeStamp;
    // A space opens Quick Look only as the first key of a word. It then goes into the buffer, so
    // further spaces that each follow within kWordPause, as from a held key, do not toggle it
    // again.
    if (c == kSpace && m_keyDownBuffer.isEmpty() && !(modifiers & MouseButtonDown)) {
        d->key_toggleQuickLook(modifiers & Option);
        m_keyDownBuffer += QChar(kSpace);
        return true;
    }
    m_keyDownBuffer += QString::fromUcs4(&c, 1).toLower();
    // Keys already waiting in the event queue are added to the word before it is searched.
    if (!m_searchPending) {
        // With "r", "e" and "p" already queued, only "r" schedules a search, and that one search
        // looks for "rep".
        m_searchPending = true;
        ZKPerform::nextTurn(this, [this] { searchTypedWord(); });
    }
    return true;
}

void ZKBrowserKeyEventHandler::searchTypedWord()
{
    // Cleared before the early returns, or a turn without a delegate would keep later keys from
    // scheduling a search.
    m_searchPending = false;
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d || m_keyDownBuffer.isEmpty())
        return;
    buildKeySearchCache();
    const ZKKeyDownSearchItem *item = m_keySearchCache->matchingSearchItem(m_keyDownBuffer);
    // Without a match the selection stays as it is. The buffer is kept either way, so the next key
    // extends the same word.
    if (!item)
        return;
    d->key_selectVisibleIndex(qsizetype(item->index), false);
    d->key_scrollToSelection();
}

bool ZKBrowserKeyEventHandler::doOtherKey(char32_t c, unsigned modifiers)
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d)
        return false;
    if (c == kEnter || c == kReturn) {
        // With nothing selected the key is reported as not handled, which leaves it to the caller.
        if (d->key_numItemsSelected() == 0)
            return false;
        const QString key = c == kEnter ? QStringLiteral("kEnterKeyStartsRename") : QStringLiteral("kReturnKeyStartsRename");
        // Both rename unless the person turned that off (on by default).
        const QVariant startsRename = ZKUserDefaults::standardUserDefaults().objectForKey(key);
        // A default that was never set comes back invalid and counts as on. Only a stored false
        // makes the key act as a double click.
        if (!startsRename.isValid() || startsRename.toBool())
            return d->key_renameSelection();
        d->key_sendDoubleClick();
        return true;
    }
    if (c == kF2 && !(modifiers & (Shift | Option))) {
        if (d->key_numItemsSelected() == 0)
            return false;
        return d->key_renameSelection();
    }
    if (c == kEscape) {
        if (d->key_numItemsSelected() == 0)
            return false;
        d->key_deselectAll();
        return true;
    }
    return false;
}

void ZKBrowserKeyEventHandler::buildKeySearchCache()
{
    ZKBrowserKeyEventHandlerDelegate *d = delegateIfAlive();
    if (!d)
        return;
    const ZKFileServerRequestPtr request = d->key_serverRequest();
    const qsizetype count = d->key_numVisibleItems();
    const int arrangeOrder = d->key_arrangeOrder();
    const bool arrangeAscending = d->key_arrangeAscending();
    const int sortOrder = d->key_sortOrder();
    const bool sortAscending = d->key_sortAscending();
    const bool smartSort = d->key_smartSort();
    // The visible items are asked for only after this test fails, so a repeated search on an
    // unchanged view does not fetch the list.
    if (m_keySearchCache
        && m_keySearchCache->matches(request, count, arrangeOrder, arrangeAscending, sortOrder, sortAscending, smartSort))
        return;
    m_keySearchCache = std::make_unique<ZKKeyDownSearchCache>(request, d->key_visibleItems(), arrangeOrder,
                                                              arrangeAscending, sortOrder, sortAscending, smartSort);
}

// Expects the selected rows in ascending order, as it takes the first and last as the ends of the
// selection. With ten rows and 3, 4, 5 selected, Previous gives 2 and Next gives 6.
std::optional<qsizetype> ZKScrollTargetIndex(ZKScrollTarget target, qsizetype count, const QList<qsizetype> &selected)
{
    if (count <= 0)
        return std::nullopt;
    switch (target) {
    case ZKScrollTarget::Last: return count - 1;
    case ZKScrollTarget::First: return 0;
    // With nothing selected, Previous starts at the last row and Next at the first. At the ends
    // they stop instead of wrapping: row 0 stays 0, and row 9 of ten stays 9.
    case ZKScrollTarget::Previous: return selected.isEmpty() ? count - 1 : std::max<qsizetype>(0, selected.first() - 1);
    case ZKScrollTarget::Next: return selected.isEmpty() ? 0 : std::min(count - 1, selected.last() + 1);
    // Left and Right have no answer in a plain row count, so the caller gets nullopt, as it does
    // for an empty list.
    case ZKScrollTarget::Right:
    case ZKScrollTarget::Left: break;
    }
    return std::nullopt;
}
