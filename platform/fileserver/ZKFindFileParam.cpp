/*
 * Holds the criteria of a search and translates them into a query tree. Both makers fill a
 * parameter that is handed out as const, and query() later joins one part for each criterion in
 * use, with negation applied last. Where to look is kept apart from what to look for: the
 * locations and skippedFolders() are not part of the query. Dates are stored as tags and become
 * instants only in query(), so the same parameter gives different limits as time passes.
 */
#include "ZKFindFileParam.h"

#include "ZKFileMetadata.h"

ZKFindFileParamPtr ZKFindFileParam::findByNameParam(const QString &name, const ZKFileDescList &searchLocations)
{
    if (name.isEmpty() || searchLocations.isEmpty())
        return nullptr;
    // The other fields keep their declared defaults, which leave each criterion out and include
    // system folders.
    auto p = std::make_shared<ZKFindFileParam>();
    p->m_name = name;
    p->m_nameMatch = NameOnly;
    p->m_locations = searchLocations;
    return p;
}

// Values are stored as given, apart from the name-only specifier; query() deals with numbers
// outside the form's range.
ZKFindFileParamPtr ZKFindFileParam::findParam(const QString &name, int nameMatchSpecifier, const QString &extension,
                                              int kind, quint32 type, quint32 creator, int sizeSpecifier, double size,
                                              int sizeUnit, int label, int owner, int group, int access, int created,
                                              int modified, int visibility, bool searchInsidePackages,
                                              bool searchInsideSystemFolder, bool negateParameters,
                                              const ZKFileDescList &searchLocations)
{
    auto p = std::make_shared<ZKFindFileParam>();
    p->m_name = name;
    // Name only comes through findByNameParam; from the form it is the plain "contains".
    p->m_nameMatch = nameMatchSpecifier == NameOnly ? NameContains : nameMatchSpecifier;
    p->m_extension = extension;
    p->m_kind = kind;
    p->m_type = type;
    p->m_creator = creator;
    p->m_sizeSpecifier = sizeSpecifier;
    p->m_size = size;
    p->m_sizeUnit = sizeUnit;
    p->m_label = label;
    p->m_owner = owner;
    p->m_group = group;
    p->m_access = access;
    p->m_created = created;
    p->m_modified = modified;
    p->m_visibility = visibility;
    p->m_insidePackages = searchInsidePackages;
    p->m_insideSystemFolder = searchInsideSystemFolder;
    p->m_negate = negateParameters;
    p->m_locations = searchLocations;
    return p;
}

const QList<QByteArray> &ZKFindFileParam::systemFolders()
{
    static const QList<QByteArray> folders{"/usr", "/etc", "/var", "/opt", "/boot", "/srv"};
    return folders;
}

// A name-only search skips nothing, whatever the system folder flag says.
QList<QByteArray> ZKFindFileParam::skippedFolders() const
{
    return m_insideSystemFolder || isNameOnly() ? QList<QByteArray>() : systemFolders();
}

namespace {

// Tags 1 and 2 count from local midnight, 3 to 5 from the very moment: on Wednesday at 15:00, tag
// 2 starts on Tuesday at 00:00 and tag 3 on the previous Wednesday at 15:00. There is no upper
// limit, so times in the future match tags 1 to 5. Any other tag gives null, meaning no criterion.
ZKSearchQueryPtr dateQuery(ZKSearchQuery::DateField field, int tag, const QDateTime &now)
{
    const QDateTime midnight = now.date().startOfDay();
    auto since = [&](const QDateTime &t) {
        // Milliseconds times 1,000,000 are nanoseconds.
        return ZKSearchQuery::date(field, ZKSearchQuery::GreaterOrEqual, t.toMSecsSinceEpoch() * 1000000);
    };
    switch (tag) {
    case 1: return since(midnight);
    case 2: return since(midnight.addDays(-1));
    case 3: return since(now.addDays(-7));
    case 4: return since(now.addDays(-30));
    case 5: return since(now.addDays(-365));
    // Same limit as tag 5 but strictly below it, so a time falls in exactly one of the two.
    case 6: return ZKSearchQuery::date(field, ZKSearchQuery::Less, now.addDays(-365).toMSecsSinceEpoch() * 1000000);
    default: return nullptr;
    }
}

ZKSearchQueryPtr kindQuery(int kind)
{
    using Q = ZKSearchQuery;
    switch (kind) {
    case 1: return Q::kind(QStringLiteral("inode/directory"));
    // Defined as the opposite of kind 1, so the two together cover everything.
    case 2: return Q::negation(Q::kind(QStringLiteral("inode/directory")));
    case 3: return Q::kind(QStringLiteral("application/x-desktop"));
    case 4: return Q::kind(QStringLiteral("image/*"));
    case 5: return Q::kind(QStringLiteral("audio/*"));
    case 6: return Q::kind(QStringLiteral("video/*"));
    case 7: return Q::kind(QStringLiteral("text/plain"));
    case 8: return Q::kind(QStringLiteral("application/pdf"));
    case 9:
        return Q::anyOf({Q::kind(QStringLiteral("application/zip")), Q::kind(QStringLiteral("application/x-tar")),
                         Q::kind(QStringLiteral("application/x-compressed-tar")), Q::kind(QStringLiteral("application/gzip")),
                         Q::kind(QStringLiteral("application/x-7z-compressed")), Q::kind(QStringLiteral("application/x-xz")),
                         Q::kind(QStringLiteral("application/x-bzip2")), Q::kind(QStringLiteral("application/x-rar")),
                         Q::kind(QStringLiteral("application/vnd.rar")), Q::kind(QStringLiteral("application/zstd"))});
    case 10: return Q::kind(QStringLiteral("inode/symlink"));
    default: return nullptr;
    }
}

// Labels count from 1 and the name list from 0: label 3 is names[2]. Label 0 means none of the
// label names is present, so an item with only other tags still has no label. Anything else, such
// as -1 or a number past the list, gives null.
ZKSearchQueryPtr labelQuery(int label)
{
    const QStringList names = QOTags::labelNames();
    if (label >= 1 && label <= names.size())
        return ZKSearchQuery::tag(names[label - 1]);
    if (label == 0) {
        QList<ZKSearchQueryPtr> any;
        for (const QString &n : names)
            any.append(ZKSearchQuery::tag(n));
        return ZKSearchQuery::negation(ZKSearchQuery::anyOf(any));
    }
    return nullptr;
}

} // namespace

ZKSearchQueryPtr ZKFindFileParam::query(const QDateTime &now, QString *error) const
{
    using Q = ZKSearchQuery;
    // Decided before negation, so a negated search without locations also finds nothing.
    if (m_locations.isEmpty())
        return Q::nothing();
    const int folded = Q::CaseInsensitive | Q::DiacriticInsensitive;
    if (isNameOnly())
        return Q::name(Q::Contains, m_name, folded);
    // Cheapest first: the name and extension need nothing more than the entry; the attributes
    // one statx; the kind a look at the name's type; the tags a read of the extended attributes.
    QList<ZKSearchQueryPtr> parts;
    if (!m_name.isEmpty()) {
        // Indexed by NameMatch, 0 to 5; the order here must follow that enum. The range check on
        // the next line sends any other number to Contains.
        static constexpr Q::Operator kOps[] = {Q::Contains, Q::BeginsWith, Q::EndsWith, Q::Equal, Q::Like, Q::Matches};
        const Q::Operator op = m_nameMatch >= 0 && m_nameMatch <= NameRegex ? kOps[m_nameMatch] : Q::Contains;
        const ZKSearchQueryPtr name = Q::nameChecked(op, m_name, folded, error);
        // Giving up here keeps a bad expression from being taken for a criterion left out, which
        // would widen the search.
        if (!name)
            return nullptr;
        parts.append(name);
    }
    if (!m_extension.isEmpty())
        parts.append(Q::name(Q::EndsWith, QLatin1Char('.') + m_extension, folded));
    if (m_type || m_creator)
        parts.append(Q::nothing());
    if (m_visibility == 1 || m_visibility == 2)
        parts.append(Q::invisible(m_visibility == 2));
    if (m_sizeSpecifier == 1 || m_sizeSpecifier == 2) {
        // Each unit step is 10 bits: 1.5 with unit 2 is 1.5 × 1048576 = 1572864 bytes. The bound
        // keeps the shift between 0 and 30. Both comparisons are strict, so a file of exactly that
        // size matches neither.
        const double unit = double(qint64(1) << (10 * qBound(0, m_sizeUnit, 3)));
        parts.append(Q::size(m_sizeSpecifier == 1 ? Q::Less : Q::Greater, qint64(m_size * unit)));
    }
    // Compared while still signed, before the cast; 0 is a real id (root), so it cannot stand for
    // all.
    if (m_owner != kAllOwners)
        parts.append(Q::owner(quint32(m_owner)));
    if (m_group != kAllGroups)
        parts.append(Q::group(quint32(m_group)));
    // 0 is a criterion too: items with no permission bits set.
    if (m_access != kAllAccess)
        parts.append(Q::access(m_access));
    // These four are null when their criterion is unset, and the nulls go to allOf with the rest.
    parts.append(dateQuery(Q::Created, m_created, now));
    parts.append(dateQuery(Q::Modified, m_modified, now));
    parts.append(kindQuery(m_kind));
    parts.append(labelQuery(m_label));
    const ZKSearchQueryPtr all = Q::allOf(parts);
    // The whole conjunction is negated, not each part: for folders named "a", the negated search
    // also finds a file named "a" and a folder named "b".
    return m_negate ? Q::negation(all) : all;
}

// Compares stored values, not effects: two parameters with different size units differ even when
// neither limits the size. A new field has to be added here, or searches that differ only in it
// would count as equal.
bool ZKFindFileParam::isEqualTo(const ZKFindFileParam &o) const
{
    return m_name == o.m_name && m_nameMatch == o.m_nameMatch && m_extension == o.m_extension && m_kind == o.m_kind
        && m_type == o.m_type && m_creator == o.m_creator && m_sizeSpecifier == o.m_sizeSpecifier && m_size == o.m_size
        && m_sizeUnit == o.m_sizeUnit && m_label == o.m_label && m_owner == o.m_owner && m_group == o.m_group
        && m_access == o.m_access && m_created == o.m_created && m_modified == o.m_modified
        && m_visibility == o.m_visibility && m_insidePackages == o.m_insidePackages
        && m_insideSystemFolder == o.m_insideSystemFolder && m_negate == o.m_negate
        && ZKFileDesc::isEqualToDescs(m_locations, o.m_locations, true);
}
