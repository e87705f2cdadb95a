/*
 * Answers what a view asks about one row in layers: valueForAttributeID() gives the raw value,
 * textForAttributeID() turns it into display text, and textImageForAttributeID() wraps that text
 * for drawing. Plain facts come from the descriptor; whatever has to be stored sits in an Extra
 * block allocated on first need. One atomic word, m_state, carries both the Extra's address and
 * the cached hasChildren() answer, so each writer must preserve the other's part. Details are
 * requested by details() on first use and stored by setDetails().
 */
#include "ZKFileServerItem.h"

#include "ZKFileAttrs.h"
#include "ZKFileMetadata.h"
#include "ZKFileServerSettings.h"
#include "ZKImageStore.h"
#include "ZKItemDetails.h"
#include "ZKLocalizedString.h"
#include "ZKPathUtilities.h"
#include "ZKStringImager.h"

#include <QGuiApplication>
#include <QPalette>
#include <sys/stat.h>

namespace {
// An invisible item's texts are drawn at this share of their colour's opacity.
constexpr double kDimmedTextAlpha = 0.5;
} // namespace

ZKFileServerItemPtr ZKFileServerItem::item(ZKFileDescPtr desc, bool linkToFolder)
{
    auto i = std::make_shared<ZKFileServerItem>(Private{}, std::move(desc));
    // Must come before hasChildren() below: that answer is cached for good, and without the flag a
    // link would be judged by its own mode.
    if (linkToFolder)
        i->extra().linkToFolder = true;
    i->hasChildren();   // known here, on the worker, while the attributes are at hand
    return i;
}

ZKFileServerItemPtr ZKFileServerItem::groupHeader(ZKAttributeID attribute, const QString &title)
{
    // A header has no descriptor, which is why the methods here test m_desc before using it.
    auto i = std::make_shared<ZKFileServerItem>(Private{}, nullptr);
    Extra &e = i->extra();
    e.groupAttribute = attribute;
    e.groupTitle = title;
    return i;
}

ZKFileServerItem::~ZKFileServerItem()
{
    // extraIfAny() masks off the children bits, so this is the address that was allocated, or null
    // when no Extra was needed.
    delete extraIfAny();
}

ZKFileServerItem::Extra &ZKFileServerItem::extra() const
{
    // An alignment above 3 guarantees that the two low bits of every Extra address are zero,
    // leaving them free for the children bits.
    static_assert(alignof(Extra) > kChildrenBits);
    quintptr state = m_state.load(std::memory_order_acquire);
    // The acquire load pairs with the release in the exchange below: a thread that sees the
    // address also sees a fully constructed Extra.
    if (state & ~kChildrenBits)
        return *reinterpret_cast<Extra *>(state & ~kChildrenBits);
    auto *fresh = new Extra;
    // The children bits may be set meanwhile: they are kept, and the exchange tried again.
    while (!m_state.compare_exchange_weak(state, reinterpret_cast<quintptr>(fresh) | (state & kChildrenBits),
                                          std::memory_order_acq_rel, std::memory_order_acquire)) {
        // A failed exchange reloads `state`. If it now holds an address, another thread installed
        // its Extra first; ours was never published, so it can be deleted.
        if (state & ~kChildrenBits) {
            delete fresh;
            return *reinterpret_cast<Extra *>(state & ~kChildrenBits);
        }
    }
    return *fresh;
}

ZKFileDescPtr ZKFileServerItem::resolvedDesc() const
{
    return m_desc ? m_desc->resolvedDesc() : nullptr;
}

QPixmap ZKFileServerItem::iconWithSize(int size) const
{
    if (!m_desc)
        return {};
    return ZKImageStore::sharedInstance().iconImage(m_desc, size);
}

bool ZKFileServerItem::hasChildren() const
{
    // Relaxed order is enough, as the two bits are the whole answer and lead to no other memory.
    if (const quintptr known = m_state.load(std::memory_order_relaxed) & kChildrenBits)
        return known == 2;
    bool answer = false;
    // Decided without attributes: an item with no descriptor has no children, the computer has.
    if (!m_desc || m_desc->isComputer()) {
        answer = m_desc != nullptr;
    } else if (const Extra *e = extraIfAny(); e && e->linkToFolder) {
        answer = true;
    } else {
        // Only attributes already in memory are used. The early return below leaves the bits at 0,
        // so a temporary failure is not cached as "no".
        const auto a = m_desc->attrsIfLoaded();
        if (!a || a->error != 0)
            return false;   // not known yet, or unreadable for now: asked again next time
        answer = S_ISDIR(a->mode);
    }
    // Set once; the Extra beside it is kept.
    quintptr state = m_state.load(std::memory_order_relaxed);
    // Ends when the bits are set, here or by another thread. An Extra at 0x1000 with the answer
    // yes becomes 0x1002. Relaxed order doesn't hide the Extra's contents from acquire readers,
    // since a read-modify-write continues the release sequence begun in extra().
    while (!(state & kChildrenBits)
           && !m_state.compare_exchange_weak(state, state | (answer ? 2 : 1), std::memory_order_relaxed))
        ;
    return answer;
}

ZKFileServerRequestPtr ZKFileServerItem::serverRequestForChildren() const
{
    // hasChildren() is false without a descriptor, so m_desc is not null where the request is
    // made.
    return hasChildren() ? ZKFileServerRequest::requestWithDirectory(m_desc) : nullptr;
}

ZKAttributeID ZKFileServerItem::groupAttributeID() const
{
    const Extra *e = extraIfAny();
    return e ? e->groupAttribute : ZKAttributeNone;
}

const ZKFileServerItem::Details *ZKFileServerItem::details() const
{
    Extra &e = extra();
    // Stale details are requested again but still returned below, so cells keep their old text
    // until the new reading is stored.
    if ((!e.details || e.detailsStale) && !e.detailsRequested && m_desc) {
        // Stays set until setDetails(), so repeated questions, such as one per repaint, don't
        // queue the same item again.
        e.detailsRequested = true;
        if (auto self = std::const_pointer_cast<ZKFileServerItem>(weak_from_this().lock()))
            ZKItemDetails::sharedInstance().request(self);
    }
    return e.details.get();
}

bool ZKFileServerItem::hasDetails() const
{
    const Extra *e = extraIfAny();
    return e && e->details;
}

void ZKFileServerItem::setDetails(Details details)
{
    Extra &e = extra();
    // Frees the previous Details: a pointer obtained from details() must not be kept across this
    // call.
    e.details = std::make_unique<Details>(std::move(details));
    e.detailsRequested = false;
    e.detailsStale = false;
}

void ZKFileServerItem::detailsOutdated()
{
    if (Extra *e = extraIfAny(); e && e->details)
        e->detailsStale = true;
}

bool ZKFileServerItem::isKnownEmptyFolder() const
{
    const Extra *e = extraIfAny();
    // childCount is −1 until counted, so an uncounted folder is not taken for an empty one, nor is
    // one whose count is out of date.
    return e && e->details && !e->detailsStale && e->details->childCount == 0;
}

qint64 ZKFileServerItem::folderSize() const
{
    const Extra *e = extraIfAny();
    return e ? e->folderSize.load(std::memory_order_relaxed) : -1;
}

void ZKFileServerItem::setFolderSize(qint64 bytes, qint64 items)
{
    Extra &e = extra();
    // Atomic because folderSize() may be asked on other threads; folderItems is a plain field and
    // has no such protection.
    e.folderSize.store(bytes, std::memory_order_relaxed);
    e.folderItems = items;
}

bool ZKFileServerItem::nameBeingDisplayedWithAnEllipsis() const
{
    const Extra *e = extraIfAny();
    return e && e->nameElided;
}

void ZKFileServerItem::setNameBeingDisplayedWithAnEllipsis(bool elided)
{
    // Without an Extra the answer is already false, so storing false would only cost an
    // allocation.
    if (elided || extraIfAny())
        extra().nameElided = elided;
}

bool ZKFileServerItem::supportsInlinePreview() const
{
    // Pictures show their content as thumbnails already.
    return m_desc && !hasChildren() && (m_desc->isMovie() || m_desc->isAudio() || m_desc->isPDF());
}

void ZKFileServerItem::setValue(const QVariant &value, ZKAttributeID id)
{
    if (id == ZKAttributeRating || id == ZKAttributeTags) {
        // An edit shown at once; the file follows, and its next reading replaces this.
        if (!m_desc || isGroupHeader())
            return;
        Extra &e = extra();
        if (!e.details)
            e.details = std::make_unique<Details>();
        // Stars are kept on the doubled scale of Details: 3 is stored as 6, and 7 is first limited
        // to 5 and stored as 10.
        if (id == ZKAttributeRating)
            e.details->rating = qBound(0, value.toInt(), 5) * 2;
        else
            e.details->tags = value.toStringList();
        return;
    }
    if (id != ZKAttributeName)
        return;
    if (value.isNull()) {
        // Nothing to undo without an Extra, so none is created.
        if (Extra *e = extraIfAny()) {
            e->hasNameOverride = false;
            e->nameOverride.clear();
        }
        return;
    }
    Extra &e = extra();
    e.hasNameOverride = true;
    e.nameOverride = value.toString();
}

QVariant ZKFileServerItem::valueForAttributeID(const QString &identifier) const
{
    return valueForAttributeID(ZKAttributes::forIdentifier(identifier));
}

QVariant ZKFileServerItem::valueForAttributeID(ZKAttributeID id) const
{
    // A header answers for the attribute it groups by and gives an empty value for the others.
    if (const Extra *e = extraIfAny(); e && e->groupAttribute != ZKAttributeNone)
        return id == e->groupAttribute ? QVariant(e->groupTitle) : QVariant();
    if (!m_desc)
        return {};
    const ZKFileDesc &d = *m_desc;
    switch (id) {
    case ZKAttributeName:
        if (const Extra *e = extraIfAny(); e && e->hasNameOverride)
            return e->nameOverride;
        return d.displayName();
    case ZKAttributeDate: return d.modificationDate();
    case ZKAttributeCDate: return d.creationDate();
    case ZKAttributeAdded: return d.changeDate();
    case ZKAttributeLastOpened: return d.accessDate();
    case ZKAttributeSize:
        // hasChildren() also covers links to folders, whose own size would be that of the link.
        if (hasChildren() || d.isDirectory())
            return folderSize();
        return qint64(d.size());
    case ZKAttributeKind: return ZKItemDetails::kindText(d);
    case ZKAttributeVersion: return QString();
    case ZKAttributePath: return ZKPathUtilities::displayString(d.nativePath());
    case ZKAttributeAccess: return ZKItemDetails::accessText(d);
    case ZKAttributeOwner: return d.ownerName();
    case ZKAttributeGroup: return d.groupName();
    case ZKAttributeExtension: return d.isDirectory() ? QString() : d.extension();
    case ZKAttributeParent: {
        const auto p = d.parentDesc();
        return p ? p->displayName() : QString();
    }
    case ZKAttributeLabel: {
        const Details *det = details();
        if (!det)
            return QString();
        // Label numbers count from 1 and the last one wins: labels 2 and 6 give names[5]. A number
        // outside the list of names gives an empty text.
        const QList<int> labels = QOTags::labelsInTags(det->tags);
        const QStringList names = QOTags::labelNames();
        return labels.isEmpty() || labels.last() < 1 || labels.last() > names.size() ? QString() : names[labels.last() - 1];
    }
    case ZKAttributeComment: {
        const Details *det = details();
        return det ? det->comment : QString();
    }
    case ZKAttributeTags: {
        const Details *det = details();
        return det ? det->tags : QStringList();
    }
    case ZKAttributeRating: {
        const Details *det = details();
        // Rounds half stars up: 7 becomes 4, 1 becomes 1, and 6 gives back the 3 that setValue()
        // stored.
        return det ? (det->rating + 1) / 2 : 0;
    }
    case ZKAttributeApplication: {
        // Tested before details(), so showing this column doesn't start a background reading for
        // folders.
        if (d.isDirectory())
            return QString();
        const Details *det = details();
        return det ? det->application : QString();
    }
    case ZKAttributeItemInfo: {
        if (!hasChildren())
            return QString();
        const Details *det = details();
        if (!det || det->childCount < 0)
            return QString();
        return det->childCount == 1 ? ZKLocalizedString(QStringLiteral("1 item"))
                                    : ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%lld items")), det->childCount);
    }
    default:
        return {};
    }
}

QString ZKFileServerItem::textForAttributeID(ZKAttributeID id, bool useRelativeDates) const
{
    const QVariant v = valueForAttributeID(id);
    // A header's value is its title, which must not go through the date, size or rating formatting
    // below.
    if (isGroupHeader())
        return v.toString();
    switch (id) {
    case ZKAttributeDate: case ZKAttributeCDate: case ZKAttributeAdded: case ZKAttributeLastOpened:
        return ZKItemDetails::dateText(v.toDateTime(), useRelativeDates);
    case ZKAttributeSize:
        return ZKItemDetails::sizeText(v.toLongLong());
    case ZKAttributeTags: {
        QStringList names;
        // A tag may carry more after a line break; only the part before it is shown, so "Work\n2"
        // reads "Work".
        for (const QString &t : v.toStringList())
            names << t.section(QLatin1Char('\n'), 0, 0);
        return names.join(QStringLiteral(", "));
    }
    case ZKAttributeRating: {
        const int stars = v.toInt();
        return stars > 0 ? QString(stars, QChar(0x2605)) : QString();
    }
    default:
        return v.toString();
    }
}

ZKTextAttributes ZKFileServerItem::attributesForID(ZKAttributeID id, ZKTextAlignment alignment, const ZKFileServerSettings *settings) const
{
    ZKTextAttributes a;
    a.font = QGuiApplication::font();
    a.color = QGuiApplication::palette().color(QPalette::Text);
    a.alignment = alignment;
    // Headers and calls without settings leave here with the application's defaults set above.
    if (!settings || !m_desc || isGroupHeader())
        return a;
    a.font = settings->textFont();
    if (settings->textColor().isValid())
        a.color = settings->textColor();
    a.useRelativeDates = settings->useRelativeDates();
    a.dimmed = settings->dimInvisibles() && m_desc->isInvisible();
    if (id == ZKAttributeName) {
        // Styles are added, never taken away: a bold or italic font chosen for the list stays so.
        if (settings->boldFolders() && hasChildren())
            a.font.setBold(true);
        if (settings->italicizeAliases() && m_desc->isAlias())
            a.font.setItalic(true);
        a.hideExtension = m_desc->hidesExtension() && !settings->alwaysShowFileExtensions();
    }
    return a;
}

std::shared_ptr<ZKStringImager> ZKFileServerItem::textImageForAttributeID(ZKAttributeID id, const QColor &textColor,
    const QList<QColor> &tagColors, bool ovalBackground, bool shadowText, bool verticallyCenter, int numLines,
    ZKTextAlignment alignment, bool displayDashesIfBlank, const ZKTextAttributes &attributes) const
{
    ZKStringImager::Options o;
    o.font = attributes.font;
    o.textColor = textColor.isValid() ? textColor : attributes.color;
    if (attributes.dimmed) {
        // Half strength over whatever the text is drawn on.
        if (!o.textColor.isValid())
            o.textColor = QGuiApplication::palette().color(QPalette::Text);
        // Scales the colour's own opacity instead of replacing it: 1.0 becomes 0.5, and 0.8
        // becomes 0.4.
        o.textColor.setAlphaF(float(o.textColor.alphaF() * kDimmedTextAlpha));
    }
    o.tagColors = tagColors;
    o.ovalBackground = ovalBackground;
    o.shadowText = shadowText;
    o.verticallyCenter = verticallyCenter;
    o.numLines = numLines;
    o.alignment = alignment;
    o.displayDashesIfBlank = displayDashesIfBlank;
    QString text = textForAttributeID(id, attributes.useRelativeDates);
    if (id == ZKAttributeName && attributes.hideExtension && m_desc) {
        const QString extension = m_desc->extension();
        // The length test keeps a name that is nothing but its extension: "photo.jpg" becomes
        // "photo", while ".jpg" stays whole. The ending is checked because a name set through
        // setValue() may differ from the descriptor's, and "photo.png" must not lose its end to
        // "jpg".
        if (!extension.isEmpty() && text.size() > extension.size() + 1 && text.endsWith(QLatin1Char('.') + extension))
            text.chop(extension.size() + 1);
    }
    return std::make_shared<ZKStringImager>(std::move(text), std::move(o));
}
