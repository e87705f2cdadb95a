/*
 * Answers yes-or-no questions about a list of descriptors and converts such lists to URLs, paths,
 * two kinds or a keyed table. The questions share one helper that stops at the first match, so
 * "contains" means at least one item, and an empty list gives false. Null entries are skipped
 * throughout, so a converted list can be shorter than its input and its indexes need not match.
 */
#include "ZKFileDescArray.h"

#include <QHash>

namespace {
template <typename F>
bool any(const ZKFileDescList &descs, F f)
{
    for (const ZKFileDescPtr &d : descs)
        if (d && f(*d))
            return true;
    return false;
}
} // namespace

bool containsPackage(const ZKFileDescList &descs, bool)
{
    return any(descs, [](const ZKFileDesc &d) { return d.isPackage(); });
}

bool containsFile(const ZKFileDescList &descs, bool treatPackagesAsFolders)
{
    return any(descs, [&](const ZKFileDesc &d) { return d.isFile() || (!treatPackagesAsFolders && d.isPackage()); });
}

bool containsDirectory(const ZKFileDescList &descs, bool treatPackagesAsFolders)
{
    return any(descs, [&](const ZKFileDesc &d) { return d.isDirectory() && (treatPackagesAsFolders || !d.isPackage()); });
}

bool containsImage(const ZKFileDescList &descs)
{
    // isFile() demands that the item exists, so a name that looks like an image is not enough.
    return any(descs, [](const ZKFileDesc &d) { return d.isFile() && d.isImage(); });
}

bool containsImagesOrMedia(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) { return d.isFile() && (d.isImage() || d.isMovie() || d.isAudio()); });
}

bool containsWritableItem(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) { return d.isWritable() && !d.isReadOnly(); });
}

bool containsMovableItem(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) {
        if (!d.isValid() || d.isVolume() || d.isComputer())
            return false;
        // A move changes the entry in the enclosing folder, so that folder's access decides, not
        // the item's own. "/" has no parent and never counts.
        const ZKFileDescPtr parent = d.parentDesc();
        return parent && parent->isWritable() && !parent->isReadOnly();
    });
}

bool containsUnmodifiableItem(const ZKFileDescList &descs, bool includeLocked, bool includeHomeDirectories)
{
    return any(descs, [&](const ZKFileDesc &d) {
        if (d.isComputer() || !d.isValid())
            return true;
        if (includeHomeDirectories && d.isHomeDirectory())
            return true;
        // A read-only item is decided here, without asking its parent: with includeLocked it
        // counts at once, otherwise only if it is also not writable.
        if (d.isReadOnly())
            return includeLocked || !d.isWritable();
        const ZKFileDescPtr parent = d.parentDesc();
        return !parent || !parent->isWritable();
    });
}

bool containsAlias(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) { return d.isAlias(); });
}

bool containsNoAlias(const ZKFileDescList &descs)
{
    // Not the negation of containsAlias(): for one link and one plain file both return true, for
    // an empty list both false.
    return any(descs, [](const ZKFileDesc &d) { return !d.isAlias(); });
}

bool containsVolume(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) { return d.isVolume(); });
}

bool containsNoVolume(const ZKFileDescList &descs)
{
    return any(descs, [](const ZKFileDesc &d) { return !d.isVolume(); });
}

bool containsUnejectable(const ZKFileDescList &descs)
{
    // Only volumes are asked; an ordinary file on a fixed disk does not count.
    return any(descs, [](const ZKFileDesc &d) { return d.isVolume() && !d.isEjectable(); });
}

QList<QUrl> descsToURLs(const ZKFileDescList &descs)
{
    QList<QUrl> out;
    out.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d)
            out.append(d->URL());
    return out;
}

QStringList descsToPaths(const ZKFileDescList &descs)
{
    QStringList out;
    out.reserve(descs.size());
    // The computer root has an empty path, so it is dropped here, while descsToURLs() keeps it.
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer())
            out.append(d->path());
    return out;
}

QList<QByteArray> descsToNativePaths(const ZKFileDescList &descs)
{
    QList<QByteArray> out;
    out.reserve(descs.size());
    for (const ZKFileDescPtr &d : descs)
        if (d && !d->isComputer())
            out.append(d->nativePath());
    return out;
}

void descsToFilesAndFolders(const ZKFileDescList &descs, ZKFileDescList *outFiles, ZKFileDescList *outFolders,
                            bool treatPackagesAsFolders)
{
    for (const ZKFileDescPtr &d : descs) {
        if (!d)
            continue;
        const bool folder = d->isDirectory() && (treatPackagesAsFolders || !d->isPackage());
        // Results are appended to what the lists already hold. A null list discards its kind;
        // folders never spill into outFiles.
        if (folder && outFolders)
            outFolders->append(d);
        else if (!folder && outFiles)
            outFiles->append(d);
    }
}

QHash<QString, ZKFileDescPtr> dictionaryForDescs(const ZKFileDescList &descs)
{
    QHash<QString, ZKFileDescPtr> out;
    for (const ZKFileDescPtr &d : descs)
        if (d)
            out.insert(d->dictionaryKey(), d);
    return out;
}
