#include "ZKListingArranger.h"

#include "ZKCPUs.h"
#include "ZKDirectoryReader.h"
#include "ZKFileAttrs.h"
#include "ZKFileMetadata.h"
#include "ZKItemDetails.h"
#include "ZKLocalizedString.h"
#include "ZKNaturalSort.h"
#include "ZKPathUtilities.h"

#include <QLocale>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <sys/stat.h>
#include <thread>

namespace {

// One shown entry while sorting.
struct Rec {
    const ZKListingEntry *e = nullptr;
    ZKNaturalSort::Head head{};   // the name key's head, compared before the key itself
    qint64 num = 0;         // numeric sort value
    qint64 groupRank = 0;
    quint32 str = 0;        // index of the text sort value in `texts`, +1 (0: none)
    quint32 groupKey = 0;   // index of the group key in `texts`, +1
    quint8 smartRank = 0;
};
using Recs = std::vector<Rec, ZKBigArrayAllocator<Rec>>;

bool isNumeric(ZKAttributeID a)
{
    switch (a) {
    case ZKAttributeDate: case ZKAttributeCDate: case ZKAttributeAdded: case ZKAttributeLastOpened:
    case ZKAttributeSize: case ZKAttributeAccess: case ZKAttributeRating: case ZKAttributeItemInfo:
        return true;
    default:
        return false;
    }
}

qint64 numericValue(const ZKListingEntry &e, ZKAttributeID a, const ZKFileServerItem::Details *det)
{
    const auto attrs = e.item->desc()->attrsIfLoaded();
    if (!attrs)
        return 0;
    switch (a) {
    case ZKAttributeDate: return attrs->mtimeNs;
    case ZKAttributeCDate: return attrs->btimeNs;
    case ZKAttributeAdded: return attrs->ctimeNs;
    case ZKAttributeLastOpened: return attrs->atimeNs;
    case ZKAttributeSize: return e.isFolderLike() ? e.item->folderSize() : qint64(attrs->size);
    case ZKAttributeAccess: return ZKItemDetails::accessRank(*e.item->desc());
    case ZKAttributeRating: return det ? det->rating : 0;
    case ZKAttributeItemInfo: return det ? det->childCount : -1;
    default: return 0;
    }
}

QString textValue(const ZKListingEntry &e, ZKAttributeID a, const ZKFileServerItem::Details *det)
{
    const ZKFileDesc &d = *e.item->desc();
    switch (a) {
    case ZKAttributeKind: return ZKItemDetails::kindText(d);
    case ZKAttributePath: return ZKPathUtilities::displayString(d.nativePath());
    case ZKAttributeOwner: return d.ownerName();
    case ZKAttributeGroup: return d.groupName();
    case ZKAttributeExtension: return e.flags & ZKListingEntry::Directory ? QString() : d.extension();
    case ZKAttributeComment: return det ? det->comment : QString();
    case ZKAttributeApplication: return det ? det->application : QString();
    case ZKAttributeTags: {
        QStringList names;
        if (det)
            for (const QString &t : det->tags)
                names << t.section(QLatin1Char('\n'), 0, 0);
        return names.join(QLatin1Char(','));
    }
    case ZKAttributeLabel: {
        if (!det)
            return {};
        const QList<int> labels = QOTags::labelsInTags(det->tags);
        const QStringList names = QOTags::labelNames();
        return labels.isEmpty() || labels.last() < 1 || labels.last() > names.size() ? QString() : names[labels.last() - 1];
    }
    default:
        return {};   // version, parent: the same for every item here; the name decides
    }
}

int smartType(const ZKListingEntry &e)
{
    if (e.flags & ZKListingEntry::Application)
        return 0;
    if (e.isFolderLike())
        return 2;
    return 3;
}

// Sorts [first, last). `prepare(a, b)` readies the records of [a, b) for comparing first (on the
// thread that sorts them, so that work is shared out too).
template <class It, class Prepare, class Cmp>
void parallelSort(It first, It last, Prepare prepare, Cmp cmp)
{
    const size_t n = size_t(last - first);
    const int threads = ZKDirectoryReader::defaultThreads();
    if (n < ZKListingArranger::kParallelSortThreshold || threads < 2) {
        prepare(first, last);
        std::sort(first, last, cmp);
        return;
    }
    // Sort slices on their own threads, then merge neighbours pairwise.
    std::vector<size_t> bounds;
    for (int t = 0; t <= threads; ++t)
        bounds.push_back(n * size_t(t) / size_t(threads));
    {
        const auto sortSlice = [&](int t) {
            prepare(first + bounds[t], first + bounds[t + 1]);
            std::sort(first + bounds[t], first + bounds[t + 1], cmp);
        };
        std::vector<std::thread> pool;
        for (int t = 1; t < threads; ++t)
            pool.emplace_back(sortSlice, t);
        sortSlice(0);
        for (auto &th : pool)
            th.join();
    }
    // Neighbours merged pairwise into a second array and back, each round's pairs on threads of
    // their own (an in-place merge asked for a buffer of fresh memory on every call).
    using T = typename std::iterator_traits<It>::value_type;
    std::vector<T, ZKBigArrayAllocator<T>> other(n);
    bool inOther = false;
    while (bounds.size() > 2) {
        std::vector<size_t> next{bounds[0]};
        std::vector<std::thread> pool;
        T *const buffer = other.data();
        const auto mergeInto = [=](size_t a, size_t m, size_t b) {
            if (inOther)
                std::merge(buffer + a, buffer + m, buffer + m, buffer + b, first + a, cmp);
            else
                std::merge(first + a, first + m, first + m, first + b, buffer + a, cmp);
        };
        for (size_t i = 0; i + 2 < bounds.size(); i += 2) {
            const size_t a = bounds[i], m = bounds[i + 1], b = bounds[i + 2];
            if (i + 4 < bounds.size())
                pool.emplace_back(mergeInto, a, m, b);
            else
                mergeInto(a, m, b);   // the last pair on this thread
            next.push_back(b);
        }
        if (bounds.size() % 2 == 0) {
            // An odd slice out goes across as it is.
            const size_t a = bounds[bounds.size() - 2], b = bounds.back();
            if (inOther)
                std::copy(buffer + a, buffer + b, first + a);
            else
                std::copy(first + a, first + b, buffer + a);
            next.push_back(b);
        }
        for (auto &th : pool)
            th.join();
        inOther = !inOther;
        bounds.swap(next);
    }
    if (inOther)
        std::copy(other.begin(), other.end(), first);
}

// The items of sorted records, in order; a big list is filled on several threads (each copy
// touches the item's count, most of them a cache miss).
template <class Records>
void fillItems(ZKFileServerItemList &out, const Records &recs)
{
    const size_t n = recs.size();
    const int threads = ZKDirectoryReader::defaultThreads();
    if (n < ZKListingArranger::kParallelSortThreshold || threads < 2) {
        out.reserve(qsizetype(n));
        for (const auto &r : recs)
            out.append(r.e->item);
        return;
    }
    out.reserve(qsizetype(n));   // exactly: resize() alone would leave room to grow
    out.resize(qsizetype(n));
    ZKFileServerItemPtr *slots = out.data();
    std::atomic<int> nextSlice{0};
    ZKCPUs::runOnThreads(threads, [&] {
        for (int t; (t = nextSlice.fetch_add(1)) < threads;)
            for (size_t i = n * size_t(t) / size_t(threads), end = n * size_t(t + 1) / size_t(threads); i < end; ++i)
                slots[i] = recs[i].e->item;
    });
}

// One entry while sorting by name alone: what the order needs and no more, so the records moved
// while sorting and merging are half the size.
struct NameRec {
    const ZKListingEntry *e = nullptr;
    ZKNaturalSort::Head head{};
    quint32 entry = 0;   // its place among the snapshot's entries
    quint8 smartRank = 0;
};
using NameRecs = std::vector<NameRec, ZKBigArrayAllocator<NameRec>>;

// The name order: the key's head, the key, then the raw name, then the item.
template <class R>
int compareByName(const R &a, const R &b)
{
    if (const int c = ZKNaturalSort::compareHeads(a.head, b.head))
        return c;
    if (const int c = ZKNaturalSort::compare(a.e->keyView(), b.e->keyView()))
        return c;
    const QByteArrayView na = a.e->name(), nb = b.e->name();
    if (const int c = na.compare(nb))
        return c;
    return a.e->item.get() < b.e->item.get() ? -1 : (a.e->item.get() > b.e->item.get() ? 1 : 0);
}

// Works out the records' name heads (on the thread that sorts them).
template <class It>
void makeHeads(It a, It b)
{
    // The keys are apart from the records; reading a few ahead overlaps the cache misses.
    constexpr qsizetype kAhead = 8;
    for (auto it = a; it != b; ++it) {
        if (b - it > kAhead)
            __builtin_prefetch((it + kAhead)->e->key);
        it->head = ZKNaturalSort::head(it->e->keyView());
    }
}

constexpr qint64 kUnknownDate = -100000;

QString dateGroupTitle(qint64 rank)
{
    switch (rank) {
    case 5: return ZKLocalizedString(QStringLiteral("Today"));
    case 4: return ZKLocalizedString(QStringLiteral("Yesterday"));
    case 3: return ZKLocalizedString(QStringLiteral("Previous 7 Days"));
    case 2: return ZKLocalizedString(QStringLiteral("Previous 30 Days"));
    case kUnknownDate: return ZKLocalizedString(QStringLiteral("Unknown"));
    default: return {};
    }
}

} // namespace

namespace ZKListingArranger {

struct Sorted {
    ZKFileServerItemList items;   // the list made, its rows in the order of `recs`
    NameRecs recs;
    size_t entries = 0;           // entries of the snapshot arranged
    quint64 batchedRead = 0;      // and the read that made it
    // What decides the order and what is shown: a change arranges everything again.
    bool ascending = true;
    bool smart = false;
    std::array<int, 4> ranks{};
    bool hideInvisibles = false;
};

} // namespace ZKListingArranger

namespace {

bool showsEntry(const ZKListingArranger::Input &in, const ZKListingEntry &e)
{
    if (in.settings->hideInvisibles() && (e.flags & ZKListingEntry::Hidden))
        return false;
    if (!in.removed.isEmpty() && in.removed.contains(e.item.get()))
        return false;
    // The computer root's volumes, by kind.
    if (in.settings->hidesAnyVolume() && in.snapshot->folder && in.snapshot->folder->isComputer())
        if (const ZKFileDescPtr &desc = e.item->desc(); desc && in.settings->hidesVolume(desc->isEjectable(), desc->isNetwork()))
            return false;
    return !in.filter || in.filter(*e.item);
}

// Whether `previous` can take the snapshot's new entries: made under the same settings from an
// earlier snapshot of the same read, whose entries this one's begin with (checked: the same items
// at the same places).
bool fitsPrevious(const ZKListingArranger::Sorted &p, const ZKListingArranger::Input &in, bool smart,
                  const std::array<int, 4> &ranks, bool ascending)
{
    const ZKListingEntries &entries = in.snapshot->entries;
    if (!p.batchedRead || p.batchedRead != in.snapshot->batchedRead || p.entries > entries.size() || p.ascending != ascending || p.smart != smart || (smart && p.ranks != ranks)
        || p.hideInvisibles != in.settings->hideInvisibles() || p.items.size() != qsizetype(p.recs.size()))
        return false;
    // What is shown of the earlier entries must not change under the merge.
    const bool hide = in.settings->hideInvisibles();
    for (size_t i = 0; i < p.recs.size(); ++i) {
        const quint32 at = p.recs[i].entry;
        if (at >= p.entries)
            return false;
        const ZKListingEntry &e = entries[at];
        if (e.item.get() != p.items[qsizetype(i)].get() || (hide && (e.flags & ZKListingEntry::Hidden))
            || (smart && p.recs[i].smartRank != ranks[smartType(e)]))
            return false;
    }
    return true;
}

// Sorting by name alone with nothing grouped: the common case, without the questions the general
// order asks of every pair; a later snapshot of a read is merged into the previous arrangement.
ZKListingArranger::Arranged arrangeByName(const ZKListingArranger::Input &in, const ZKListingArranger::SortedPtr &previous)
{
    using namespace ZKListingArranger;
    Arranged out;
    const ZKFileServerSettings &s = *in.settings;
    const bool ascending = ZKSortDescriptor::sortAscending(s.sortDescriptors());
    const bool smart = s.smartSort();
    const auto ranks = s.smartSortRanks();
    const ZKListingEntries &entries = in.snapshot->entries;
    const Sorted *prev = previous && fitsPrevious(*previous, in, smart, ranks, ascending) ? previous.get() : nullptr;
    const size_t from = prev ? prev->entries : 0;

    NameRecs fresh;
    fresh.reserve(entries.size() - from);
    for (size_t i = from; i < entries.size(); ++i) {
        const ZKListingEntry &e = entries[i];
        if (!showsEntry(in, e))
            continue;
        NameRec r;
        r.e = &e;
        r.entry = quint32(i);
        r.smartRank = smart ? quint8(ranks[smartType(e)]) : 0;
        fresh.push_back(r);
    }
    const auto cmp = [ascending](const NameRec &a, const NameRec &b) {
        if (a.smartRank != b.smartRank)
            return a.smartRank < b.smartRank;
        const int c = compareByName(a, b);
        return ascending ? c < 0 : c > 0;
    };
    parallelSort(fresh.begin(), fresh.end(), makeHeads<NameRecs::iterator>, cmp);

    NameRecs all;
    if (!prev) {
        all = std::move(fresh);
    } else {
        // The earlier records point into the earlier snapshot: the same entries sit at the same
        // places in this one. Equal records cannot occur (the item decides last).
        all.reserve(prev->recs.size() + fresh.size());
        out.merged = true;
        out.insertions.reset = false;
        out.insertions.oldCount = prev->items.size();
        auto older = prev->recs.begin();
        auto newer = fresh.begin();
        const auto current = [&](NameRec r) {
            r.e = &entries[r.entry];
            return r;
        };
        while (newer != fresh.end()) {
            if (older != prev->recs.end()) {
                const NameRec o = current(*older);
                if (cmp(o, *newer)) {
                    all.push_back(o);
                    ++older;
                    continue;
                }
            }
            const auto row = qsizetype(all.size());
            all.push_back(*newer++);
            if (!out.insertions.inserted.isEmpty() && out.insertions.inserted.last().last == row - 1)
                out.insertions.inserted.last().last = row;
            else
                out.insertions.inserted.append(ZKRowRange{row, row});
        }
        for (; older != prev->recs.end(); ++older)
            all.push_back(current(*older));
        out.insertions.newCount = qsizetype(all.size());
    }
    fresh = NameRecs();
    fillItems(out.items, all);
    if (!in.snapshot->complete) {
        auto keep = std::make_shared<Sorted>();
        keep->items = out.items;
        keep->recs = std::move(all);
        keep->entries = entries.size();
        keep->batchedRead = in.snapshot->batchedRead;
        keep->ascending = ascending;
        keep->smart = smart;
        keep->ranks = ranks;
        keep->hideInvisibles = s.hideInvisibles();
        out.sorted = std::move(keep);
    }
    return out;
}

} // namespace

namespace ZKListingArranger {

Group groupFor(const ZKListingEntry &e, ZKAttributeID attribute, const QDateTime &now)
{
    Group g;
    const auto attrs = e.item->desc()->attrsIfLoaded();
    switch (attribute) {
    case ZKAttributeName: {
        const QString name = e.item->desc()->displayName();
        QString first = name.isEmpty() ? QString() : QString(name.at(0)).normalized(QString::NormalizationForm_KD).left(1).toUpper();
        if (first.isEmpty() || !first.at(0).isLetter())
            first = first.isEmpty() || !first.at(0).isDigit() ? QStringLiteral("#") : QStringLiteral("0–9");
        g.key = ZKNaturalSort::keyForText(first);
        g.title = first;
        return g;
    }
    case ZKAttributeDate: case ZKAttributeCDate: case ZKAttributeAdded: case ZKAttributeLastOpened: {
        const qint64 ns = numericValue(e, attribute, nullptr);
        if (!attrs || (attribute == ZKAttributeCDate && ns < 0)) {
            g.rank = kUnknownDate;
        } else {
            const QDate day = QDateTime::fromMSecsSinceEpoch(ns / 1000000).toLocalTime().date();
            const qint64 days = day.daysTo(now.date());
            // Newer groups rank higher, so an ascending arrangement puts the oldest first; earlier
            // years rank 0 (this year), −1, −2 …
            if (days <= 0) g.rank = 5;
            else if (days == 1) g.rank = 4;
            else if (days < 7) g.rank = 3;
            else if (days < 30) g.rank = 2;
            else g.rank = day.year() - now.date().year();
            g.title = g.rank > 1 ? dateGroupTitle(g.rank) : QString::number(day.year());
        }
        if (g.rank == kUnknownDate)
            g.title = dateGroupTitle(g.rank);
        return g;
    }
    case ZKAttributeSize: {
        if (e.isFolderLike() && e.item->folderSize() < 0) {
            g.rank = -1;
            g.title = ZKLocalizedString(QStringLiteral("Folders"));
            return g;
        }
        const qint64 s = numericValue(e, attribute, nullptr);
        struct B { qint64 below; const char *title; };
        static const B buckets[] = {{1, "Zero bytes"}, {100000, "Under 100 KB"}, {1000000, "100 KB to 1 MB"},
                                    {100000000, "1 MB to 100 MB"}, {1000000000, "100 MB to 1 GB"},
                                    {std::numeric_limits<qint64>::max(), "Over 1 GB"}};
        for (qint64 i = 0; i < qint64(std::size(buckets)); ++i)
            if (s < buckets[i].below) {
                g.rank = i;
                g.title = ZKLocalizedString(QLatin1String(buckets[i].title));
                break;
            }
        return g;
    }
    case ZKAttributeAccess: {
        g.rank = ZKItemDetails::accessRank(*e.item->desc());
        g.title = ZKItemDetails::accessText(*e.item->desc());
        return g;
    }
    default: {
        const ZKFileServerItem::Details det = ZKAttributes::isDetail(attribute)
            ? ZKItemDetails::read(e.item->desc()) : ZKFileServerItem::Details();
        if (attribute == ZKAttributeRating) {
            g.rank = (det.rating + 1) / 2;
            g.title = g.rank ? QString(int(g.rank), QChar(0x2605)) : ZKLocalizedString(QStringLiteral("None"));
            return g;
        }
        QString text = textValue(e, attribute, &det);
        if (attribute == ZKAttributeTags)
            text = text.section(QLatin1Char(','), 0, 0);
        if (text.isEmpty()) {
            g.rank = 1;   // the empty group comes last
            g.title = ZKLocalizedString(QStringLiteral("None"));
        } else {
            g.key = ZKNaturalSort::keyForText(text);
            g.title = text;
        }
        return g;
    }
    }
}

bool madeList(const SortedPtr &sorted, const ZKFileServerItemList &list)
{
    return sorted && sorted->items.size() == list.size() && sorted->items.constData() == list.constData();
}

ZKFileServerItemList arrange(const Input &in)
{
    return arrangeAfter(in, nullptr).items;
}

Arranged arrangeAfter(const Input &in, const SortedPtr &previous)
{
    if (!in.snapshot || in.snapshot->error)
        return {};
    if (in.settings->sortAttribute() == ZKAttributeName && in.settings->arrangeAttribute() == ZKAttributeNone)
        return arrangeByName(in, previous);
    Arranged arranged;
    ZKFileServerItemList &out = arranged.items;
    const ZKFileServerSettings &s = *in.settings;
    const ZKAttributeID sortBy = s.sortAttribute();
    const ZKAttributeID arrangeBy = s.arrangeAttribute();
    const bool ascending = ZKSortDescriptor::sortAscending(s.sortDescriptors());
    const bool arrangeAscending = ZKSortDescriptor::arrangeAscending(s.sortDescriptors());
    const bool smart = s.smartSort();
    const auto ranks = s.smartSortRanks();

    Recs recs;
    recs.reserve(in.snapshot->entries.size());
    for (const ZKListingEntry &e : in.snapshot->entries) {
        if (!showsEntry(in, e))
            continue;
        Rec r;
        r.e = &e;
        r.smartRank = smart ? quint8(ranks[smartType(e)]) : 0;
        recs.push_back(r);
    }

    // Values that are not in the entry: worked out once per item, before sorting.
    std::vector<QByteArray> texts;
    QHash<QByteArray, QString> groupTitles;
    const bool needsDetails = ZKAttributes::isDetail(sortBy);
    if (sortBy != ZKAttributeName || arrangeBy != ZKAttributeNone) {
        texts.reserve(recs.size());
        for (Rec &r : recs) {
            ZKFileServerItem::Details det;
            if (needsDetails)
                det = ZKItemDetails::read(r.e->item->desc());
            if (isNumeric(sortBy)) {
                r.num = numericValue(*r.e, sortBy, &det);
            } else if (sortBy != ZKAttributeName) {
                texts.push_back(ZKNaturalSort::keyForText(textValue(*r.e, sortBy, &det)));
                r.str = quint32(texts.size());
            }
            if (arrangeBy != ZKAttributeNone) {
                Group g = groupFor(*r.e, arrangeBy, in.now);
                r.groupRank = g.rank;
                QByteArray id = QByteArray::number(g.rank) + '\x01' + g.key;
                groupTitles.insert(id, g.title);
                texts.push_back(g.key);
                r.groupKey = quint32(texts.size());
            }
        }
    }

    auto less = [&](const Rec &a, const Rec &b) {
        if (arrangeBy != ZKAttributeNone) {
            int c = 0;
            if (a.groupRank != b.groupRank)
                c = a.groupRank < b.groupRank ? -1 : 1;
            else
                c = ZKNaturalSort::compare(texts[a.groupKey - 1], texts[b.groupKey - 1]);
            if (c)
                return arrangeAscending ? c < 0 : c > 0;
        }
        if (a.smartRank != b.smartRank)
            return a.smartRank < b.smartRank;
        int c = 0;
        if (isNumeric(sortBy)) {
            if (a.num != b.num)
                c = a.num < b.num ? -1 : 1;
        } else if (sortBy != ZKAttributeName) {
            c = ZKNaturalSort::compare(texts[a.str - 1], texts[b.str - 1]);
        }
        if (c)
            return ascending ? c < 0 : c > 0;
        // Ties: by name, in the sort's direction when sorting by name, else ascending.
        c = compareByName(a, b);
        return (sortBy == ZKAttributeName && !ascending) ? c > 0 : c < 0;
    };
    parallelSort(recs.begin(), recs.end(), makeHeads<Recs::iterator>, less);

    out.reserve(qsizetype(recs.size()) + (arrangeBy ? 16 : 0));
    const Rec *prev = nullptr;
    for (const Rec &r : recs) {
        if (arrangeBy != ZKAttributeNone && (!prev || prev->groupRank != r.groupRank
                                             || texts[prev->groupKey - 1] != texts[r.groupKey - 1])) {
            const QByteArray id = QByteArray::number(r.groupRank) + '\x01' + texts[r.groupKey - 1];
            out.append(ZKFileServerItem::groupHeader(arrangeBy, groupTitles.value(id)));
        }
        out.append(r.e->item);
        prev = &r;
    }
    return arranged;
}

} // namespace ZKListingArranger
