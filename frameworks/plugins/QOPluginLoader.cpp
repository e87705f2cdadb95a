#include "QOPluginLoader.h"

#include "QOModulePlugin.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPropertyList.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <algorithm>

namespace {

// The module's principal class, from the factory its library exports; null when unusable.
QOModulePluginClass *loadPrincipalClass(const QString &libraryPath, const QString &className)
{
    // Kept loaded for the life of the process: its modules' code stays in use.
    auto *library = new QLibrary(libraryPath);
    if (!library->load()) {
        ZKLog("QOPluginLoader", "principalClass", library->errorString());
        delete library;
        return nullptr;
    }
    auto factory = reinterpret_cast<QOPrincipalClassFunction>(library->resolve(kQOPrincipalClassSymbol));
    return factory ? factory(className.toUtf8().constData()) : nullptr;
}

} // namespace

bool QOPluginSpec::isModulePlugin() const
{
    return type == QOPluginTypeModule;
}

bool QOPluginSpec::hasCode() const
{
    // The executable is a name inside the bundle, never a path out of it.
    if (executable.isEmpty() || executable.contains(QLatin1Char('/')) || executable.startsWith(QLatin1Char('.'))
        || principalClassName.isEmpty())
        return false;
    return QFileInfo(bundlePath + QStringLiteral("/Contents/Linux/") + executable).isFile();
}

QOModulePluginClass *QOPluginSpec::principalClass() const
{
    if (!m_loaded) {
        m_loaded = true;
        if (hasCode())
            m_principalClass = loadPrincipalClass(bundlePath + QStringLiteral("/Contents/Linux/") + executable, principalClassName);
        if (!m_principalClass)
            ZKLog("QOPluginSpec", "principalClass", QStringLiteral("plugin principal class is bad: %1").arg(bundlePath));
    }
    return m_principalClass;
}

QOPluginLoader &QOPluginLoader::sharedLoader()
{
    static QOPluginLoader *loader =
        new QOPluginLoader({builtInPluginsPath(), ZKDefaultDirectory::userApplicationSupportPluginsPath()});
    return *loader;
}

QString QOPluginLoader::builtInPluginsPath()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/PlugIns"));
}

QOPluginLoader::QOPluginLoader(const QStringList &folders) : m_folders(folders)
{
    reload();
}

void QOPluginLoader::reload()
{
    m_all.clear();
    m_modules.clear();
    QList<QOPluginSpecPtr> all;
    for (const QString &folder : m_folders)
        all += pluginSpecsAtPath(folder);
    for (const QOPluginSpecPtr &spec : all) {
        m_all.insert(spec->bundleIdentifier, spec);
        if (spec->isModulePlugin())
            m_modules << spec;
    }
    std::stable_sort(m_modules.begin(), m_modules.end(), [](const QOPluginSpecPtr &a, const QOPluginSpecPtr &b) {
        return a->displayName.compare(b->displayName, Qt::CaseInsensitive) < 0;
    });
}

QList<QOPluginSpecPtr> QOPluginLoader::pluginSpecsAtPath(const QString &folder)
{
    QList<QOPluginSpecPtr> specs;
    if (folder.isEmpty())
        return specs;
    const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        const QVariantMap info = ZKPropertyList::readFile(path + QStringLiteral("/Contents/Info.plist")).toMap();
        if (info.isEmpty())
            continue;
        const QString type = info.value(QOPluginTypeKey).toString();
        const QString identifier = info.value(QStringLiteral("CFBundleIdentifier")).toString();
        // Bundles of other kinds (menu and task plug-ins) are the plug-in loader's.
        if (type.isEmpty() || identifier.isEmpty())
            continue;
        auto spec = std::make_shared<QOPluginSpec>();
        spec->type = type;
        spec->bundleIdentifier = identifier;
        spec->displayName = info.value(QStringLiteral("CFBundleName")).toString();
        spec->bundlePath = path;
        spec->executable = info.value(QStringLiteral("CFBundleExecutable")).toString();
        spec->principalClassName = info.value(QStringLiteral("NSPrincipalClass")).toString();
        specs << spec;
    }
    return specs;
}

bool QOPluginLoader::hasModule(const QString &bundleIdentifier) const
{
    const QOPluginSpecPtr spec = pluginWithIdentifier(bundleIdentifier);
    return spec && spec->isModulePlugin() && spec->hasCode();
}
