/*
 * Finds module bundles by identifier and makes modules from their libraries. Each lookup goes
 * through currentIndex(), which stamps the search folders and rereads the property lists only when
 * the stamps differ from the last ones. principalClassForIdentifier() then loads the bundle's
 * library and keeps the resulting class by bundle path, and pluginWithIdentifier() asks that class
 * for a module. The index and the class table are static and have no lock, so the calls must stay
 * on one thread.
 */
#include "QOModulePluginLoader.h"

#include "QOModulePlugin.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLibrary>

#include <sys/stat.h>

namespace {
// The identifiers of the bundles found, kept while the searched folders hold the same bundles
// with the same Info.plist files (a folder listing and one stat per bundle tell).
struct Index {
    QStringList stamps;
    QHash<QString, QString> bundles;   // bundle identifier → bundle path
};

QString infoPath(const QString &bundle)
{
    return bundle + QStringLiteral("/Contents/Info.plist");
}

// Sorting by name keeps the stamps comparable from call to call and settles which of two bundles
// in a folder comes first. A missing folder gives an empty list.
QStringList bundlesIn(const QString &folder)
{
    QStringList out;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.plugin")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        out << dir.filePath(name);
    return out;
}

QStringList stampsOf(const QStringList &folders)
{
    QStringList stamps;
    for (const QString &folder : folders) {
        // The folder itself is an entry, so a changed search path counts as a change. It also
        // keeps the list from being empty, so the first call cannot match the still empty index.
        stamps << folder;
        for (const QString &bundle : bundlesIn(folder)) {
            struct stat st {};
            // A bundle without a readable Info.plist leaves no stamp; once it gains the file, the
            // stamps differ and the index is rebuilt.
            if (::stat(QFile::encodeName(infoPath(bundle)).constData(), &st) != 0)
                continue;
            // Reads like "/p/A.plugin 70.5 812 99": path, seconds and nanoseconds of the change,
            // size, inode. The nanoseconds are not padded, which is enough because stamps are only
            // compared for equality. The inode reveals a file replaced by one of the same size and
            // time.
            stamps << QStringLiteral("%1 %2.%3 %4 %5")
                          .arg(bundle)
                          .arg(qint64(st.st_mtim.tv_sec))
                          .arg(qint64(st.st_mtim.tv_nsec))
                          .arg(qint64(st.st_size))
                          .arg(quint64(st.st_ino));
        }
    }
    return stamps;
}

// The reference points into the static index, whose contents are replaced when the folders change,
// so callers should take what they need at once.
const QHash<QString, QString> &currentIndex()
{
    static Index index;
    const QStringList folders = QOModulePluginLoader::searchPaths();
    const QStringList stamps = stampsOf(folders);
    if (stamps == index.stamps)
        return index.bundles;
    // The stamps were taken before the files are read, so a file that changes during the reading
    // differs at the next call and is read again.
    index.stamps = stamps;
    index.bundles.clear();
    for (const QString &folder : folders) {
        for (const QString &bundle : bundlesIn(folder)) {
            // An unreadable list or one that is no dictionary becomes an empty map, which fails
            // the type test below.
            const QVariantMap info = ZKPropertyList::readFile(infoPath(bundle)).toMap();
            if (info.value(QOPluginTypeKey).toString() != QOPluginTypeModule)
                continue;
            const QString identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
            // The first bundle keeps the identifier: built-in folder before the user's, then by
            // name.
            if (!identifier.isEmpty() && !index.bundles.contains(identifier))
                index.bundles.insert(identifier, bundle);
        }
    }
    return index.bundles;
}
} // namespace

QStringList QOModulePluginLoader::searchPaths()
{
    QStringList paths;
    // The program's folder is known only once an application object exists; before that, only the
    // user's folder is searched.
    if (QCoreApplication::instance())
        paths << QCoreApplication::applicationDirPath() + QStringLiteral("/PlugIns");
    paths << ZKDefaultDirectory::userApplicationSupportPluginsPath();
    return paths;
}

QString QOModulePluginLoader::bundlePathForIdentifier(const QString &bundleIdentifier)
{
    return currentIndex().value(bundleIdentifier);
}

QOModulePluginClass *QOModulePluginLoader::principalClassForIdentifier(const QString &bundleIdentifier)
{
    const QString bundle = bundlePathForIdentifier(bundleIdentifier);
    if (bundle.isEmpty())
        return nullptr;
    // Each bundle path is loaded once; its answer (a class or none) is kept.
    static QHash<QString, QOModulePluginClass *> classes;
    // A null answer is kept too, so a bundle that failed is neither tried nor logged again while
    // the program runs, even if its files change.
    if (const auto it = classes.constFind(bundle); it != classes.constEnd())
        return *it;
    QOModulePluginClass *principal = nullptr;
    const QVariantMap info = ZKPropertyList::readFile(infoPath(bundle)).toMap();
    const QString executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
    const QByteArray className = info.value(QStringLiteral("NSPrincipalClass")).toString().toUtf8();
    // A slash could lead the path out of Contents/Linux, so the executable must be a bare file
    // name.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || className.isEmpty()) {
        ZKLog("QOModulePluginLoader", "principalClassForIdentifier:", QStringLiteral("%1 names no executable or principal class").arg(bundle));
    } else {
        auto *library = new QLibrary(bundle + QStringLiteral("/Contents/Linux/") + executable);
        // A library that does not load and one without the factory symbol both end as a null
        // factory, and so as a null class.
        const auto factory = library->load() ? reinterpret_cast<QOPrincipalClassFunction>(library->resolve(kQOPrincipalClassSymbol))
                                             : nullptr;
        principal = factory ? factory(className.constData()) : nullptr;
        if (!principal)
            ZKLog("QOModulePluginLoader", "principalClassForIdentifier:",
                  QStringLiteral("%1 has no principal class: %2").arg(bundle, library->errorString()));
        // The library stays loaded: its classes live as long as the program.
    }
    classes.insert(bundle, principal);
    return principal;
}

std::unique_ptr<QOModulePlugin> QOModulePluginLoader::pluginWithIdentifier(const QString &bundleIdentifier,
                                                                           const QString &identifier, QOPluginHost *host,
                                                                           bool copied)
{
    QOModulePluginClass *principal = principalClassForIdentifier(bundleIdentifier);
    return principal ? principal->pluginWithIdentifier(identifier, host, copied) : nullptr;
}
