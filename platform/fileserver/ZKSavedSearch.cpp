/*
 * Reads a saved metadata search from a property list on disk and writes one back. The reader peels
 * the layers in a fixed order: file, size, dictionary, predicate archive, predicate text, scopes,
 * then the parse of the text. The first layer that does not hold ends the read with null and a
 * reason, so a caller gets a whole search or none. The writer uses the same class name and keys;
 * changing them would leave files already written unreadable.
 */
#include "ZKSavedSearch.h"

#include "ZKKeyedArchive.h"
#include "ZKPropertyList.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kPredicateClass = QStringLiteral("ZKSpotlightPredicate");
const QString kFormatKey = QStringLiteral("format");

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}
}

// Goes by the ending of the name alone, whatever its case: "Big.SAVEDQOSEARCH" counts, and so does
// a folder so named.
bool ZKSavedSearch::isSavedSearch(const ZKFileDescPtr &desc)
{
    if (!desc)
        return false;
    const QString name = desc->name();
    return name.endsWith(QLatin1Char('.') + kZKSavedSearchExtension, Qt::CaseInsensitive)
        || name.endsWith(QLatin1Char('.') + kZKCannedSearchExtension, Qt::CaseInsensitive);
}

ZKSavedSearchPtr ZKSavedSearch::savedSearchWithDesc(const ZKFileDescPtr &desc, QString *error)
{
    if (!desc || desc->isComputer()) {
        fail(error, QStringLiteral("no file"));
        return nullptr;
    }
    QString path = desc->path();
    if (desc->name().endsWith(QLatin1Char('.') + kZKCannedSearchExtension, Qt::CaseInsensitive))
        path += QStringLiteral("/Contents/Resources/search.") + kZKSavedSearchExtension;
    const QFileInfo info(path);
    if (!info.isFile()) {
        fail(error, QStringLiteral("%1: not a file").arg(path));
        return nullptr;
    }
    if (info.size() > kMaxFileSize) {
        fail(error, QStringLiteral("%1: %2 bytes is too big for a saved search").arg(path).arg(info.size()));
        return nullptr;
    }
    QString why;
    const QVariant plist = ZKPropertyList::readFile(path, &why);
    if (plist.typeId() != QMetaType::QVariantMap) {
        fail(error, QStringLiteral("%1: no property list dictionary%2").arg(path, why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
        return nullptr;
    }
    const QVariantMap dict = plist.toMap();
    const QVariant archive = dict.value(kZKSavedSearchPredicateKey);
    const auto unarchiver = archive.typeId() == QMetaType::QByteArray
        ? ZKKeyedUnarchiver::openData(archive.toByteArray(), kPredicateClass, &why)
        : ZKKeyedUnarchiver::open(archive, kPredicateClass, &why);
    if (!unarchiver) {
        fail(error, QStringLiteral("%1: %2").arg(path, why));
        return nullptr;
    }
    const QString format = unarchiver->decodeString(kFormatKey);
    if (!unarchiver->errors().isEmpty() || format.isEmpty()) {
        fail(error, QStringLiteral("%1: the predicate has no text").arg(path));
        return nullptr;
    }
    ZKFileDescList locations;
    const QVariant raw = dict.value(kZKSavedSearchRawQueryDictKey);
    if (raw.isValid()) {
        const QVariant scopes = raw.toMap().value(kZKSavedSearchSearchScopesKey);
        // toMap() turns a value of another type into an empty map, so the type of `raw` itself is
        // checked here; otherwise a damaged entry would pass as a search with no scopes. An absent
        // dictionary or scopes key is accepted and leaves the locations empty.
        if (raw.typeId() != QMetaType::QVariantMap || (scopes.isValid() && scopes.typeId() != QMetaType::QVariantList)) {
            fail(error, QStringLiteral("%1: the search scopes are no list").arg(path));
            return nullptr;
        }
        for (const QVariant &s : scopes.toList()) {
            // One bad scope refuses the whole file, so the search does not run over fewer folders
            // than were saved.
            if (s.typeId() != QMetaType::QString || !s.toString().startsWith(QLatin1Char('/'))) {
                fail(error, QStringLiteral("%1: a search scope is no absolute path").arg(path));
                return nullptr;
            }
            locations.append(ZKFileDesc::descNoResolve(s.toString()));
        }
    }
    QString baseName = desc->name();
    // Cuts at the last dot only: "a.b.savedQOSearch" gives "a.b".
    baseName.truncate(baseName.lastIndexOf(QLatin1Char('.')));
    auto saved = std::make_shared<ZKSavedSearch>();
    saved->m_file = desc;
    saved->m_predicate = ZKSpotlightPredicate::spotlightPredicateWithPredicate(format, locations, baseName, &why);
    if (!saved->m_predicate) {
        fail(error, QStringLiteral("%1: %2").arg(path, why));
        return nullptr;
    }
    return saved;
}

// Goes through the full read, so a file with a good text but a bad scope gives an empty string
// too.
QString ZKSavedSearch::queryStringWithDesc(const ZKFileDescPtr &desc)
{
    const ZKSavedSearchPtr s = savedSearchWithDesc(desc);
    return s ? s->predicate()->format() : QString();
}

// Scopes are written as given, yet the reader refuses a file with a relative one, so callers must
// pass absolute paths.
bool ZKSavedSearch::writeSavedSearch(const QString &path, const QString &format, const QStringList &scopes, QString *error)
{
    ZKKeyedArchiver predicate(kPredicateClass);
    predicate.encode(kFormatKey, format);
    QVariantList paths;
    for (const QString &s : scopes)
        paths.append(s);
    const QVariantMap dict{{kZKSavedSearchPredicateKey, predicate.data()},
                           {kZKSavedSearchRawQueryDictKey, QVariantMap{{kZKSavedSearchSearchScopesKey, paths}}}};
    return ZKPropertyList::writeFile(path, dict, ZKPropertyList::Format::Xml, error);
}
