/*
 * Keeps a fixed table of searches on disk as bundles and lists them as alias records. allSearches
 * writes what is missing, reads the folder back and sorts it by the table's order, so the list
 * shows what the disk holds and not the table itself. read goes from one bundle to a name and a
 * predicate. Both directions depend on the same Info.plist keys, so a key changed in writeMissing
 * must change in read too.
 */
#include "QOSidebarCannedSearches.h"

#include "ZKAlias.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"

#include <QDir>
#include <QFileInfo>

namespace {
struct Canned {
    const char *name;
    const char *predicate;
    const char *location;
};
// The row order is the sort order in allSearches, and a name is also the bundle's file name.
// Renaming a row therefore writes a second bundle, and the one under the old name then sorts with
// the other files.
const Canned kCanned[] = {
    {"Today", "kMDItemFSContentChangeDate >= $time.today", ""},
    {"Yesterday", "kMDItemFSContentChangeDate >= $time.yesterday AND kMDItemFSContentChangeDate < $time.today", ""},
    {"Past Week", "kMDItemFSContentChangeDate >= $time.today(-7)", ""},
    {"All Documents",
     "kMDItemContentTypeTree == \"public.text\" OR kMDItemContentType == \"com.adobe.pdf\" OR "
     "kMDItemContentType == \"application/vnd.oasis.opendocument.text\" OR "
     "kMDItemContentType == \"application/vnd.openxmlformats-officedocument.wordprocessingml.document\" OR "
     "kMDItemContentType == \"application/msword\"",
     ""},
    {"All PDF Documents", "kMDItemContentType == \"com.adobe.pdf\"", ""},
    {"All Presentations",
     "kMDItemContentType == \"application/vnd.oasis.opendocument.presentation\" OR "
     "kMDItemContentType == \"application/vnd.openxmlformats-officedocument.presentationml.presentation\" OR "
     "kMDItemContentType == \"application/vnd.ms-powerpoint\"",
     ""},
    {"All Images", "kMDItemContentTypeTree == \"public.image\"", ""},
    {"All Music", "kMDItemContentTypeTree == \"public.audio\"", ""},
    {"All Movies", "kMDItemContentTypeTree == \"public.movie\"", ""},
    {"All Applications", "kMDItemContentType == \"com.apple.application\"", ""},
    {"All Downloads", "TRUEPREDICATE", "downloads"},
};
} // namespace

QString QOSidebarCannedSearches::folderPath()
{
    return ZKDefaultDirectory::userLibrary()->path() + QStringLiteral("/Ombrix/Searches");
}

QStringList QOSidebarCannedSearches::names()
{
    QStringList out;
    for (const Canned &c : kCanned)
        out << QString::fromLatin1(c.name);
    return out;
}

void QOSidebarCannedSearches::writeMissing(const QString &folder)
{
    QDir().mkpath(folder);
    for (const Canned &c : kCanned) {
        const QString bundle = folder + QLatin1Char('/') + QString::fromLatin1(c.name) + QLatin1Char('.') + kQOCannedSearchExtension;
        // One there already stays as it is.
        if (QFileInfo::exists(bundle))
            continue;
        QVariantMap info{{QStringLiteral("CFBundleDisplayName"), QString::fromLatin1(c.name)},
                         {QStringLiteral("QOSearchPredicate"), QString::fromLatin1(c.predicate)}};
        // An empty location leaves the key out, which read takes as no location given.
        if (*c.location)
            info.insert(QStringLiteral("QOSearchLocation"), QString::fromLatin1(c.location));
        // A failure is logged and the loop goes on, so one bad bundle does not hold back the
        // others.
        if (!QDir().mkpath(bundle) || !ZKPropertyList::writeFile(bundle + QStringLiteral("/Info.plist"), info, ZKPropertyList::Format::Xml))
            ZKLog("QOSidebarCannedSearches", "writeMissing", QStringLiteral("could not write %1").arg(bundle));
    }
}

QVariantList QOSidebarCannedSearches::allSearches()
{
    // The static is filled at the first call; changes to the folder after that show only in the
    // next process.
    static const QVariantList all = [] {
        const QString folder = folderPath();
        const QDir dir(folder);
        // Only the count is compared, hidden entries included: 11 skips the writing, while 10 or
        // 12 has each name checked.
        if (dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).size() != std::size(kCanned))
            writeMissing(folder);
        const QStringList order = names();
        QList<std::pair<int, QVariant>> ranked;
        for (const QFileInfo &entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
            const ZKAliasPtr alias = ZKAlias::aliasWithDesc(ZKFileDesc::descNoResolve(entry.absoluteFilePath()));
            if (!alias)
                continue;
            // Other files share one rank after the eleven, in the listing's order.
            const qsizetype rank = order.indexOf(entry.completeBaseName());
            // "Past Week.cannedSearch" has the base name "Past Week" and gets rank 2; an unknown
            // name gives -1 and so takes rank 11.
            ranked << std::pair{rank < 0 ? int(order.size()) : int(rank), alias->propertyList()};
        }
        // The sort must be stable, as only the ranks are compared and files that share rank 11
        // would otherwise lose the listing's order.
        std::stable_sort(ranked.begin(), ranked.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        QVariantList out;
        for (const auto &r : ranked)
            out << r.second;
        return out;
    }();
    return all;
}

QOSidebarCannedSearches::Search QOSidebarCannedSearches::read(const QString &bundlePath)
{
    // A property list that is not a dictionary becomes an empty map here, which ends in an empty
    // name and a null predicate.
    const QVariantMap info = ZKPropertyList::readFile(bundlePath + QStringLiteral("/Info.plist")).toMap();
    Search s;
    s.displayName = info.value(QStringLiteral("CFBundleDisplayName")).toString();
    const QString format = info.value(QStringLiteral("QOSearchPredicate")).toString();
    ZKFileDescList locations;
    // Any other value, like a missing key, leaves the list of locations empty.
    if (info.value(QStringLiteral("QOSearchLocation")).toString() == QLatin1String("downloads"))
        locations << ZKDefaultDirectory::downloads();
    if (!format.isEmpty())
        s.predicate = ZKSpotlightPredicate::spotlightPredicateWithPredicate(format, locations, s.displayName);
    return s;
}
