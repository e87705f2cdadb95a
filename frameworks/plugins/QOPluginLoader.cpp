/*
 * Turns plug-in folders into specs and, on demand, specs into principal class objects. loadPlugins
 * runs pluginSpecsAtPath over the folders in order, files the accepted specs by identifier and by
 * kind, then sorts the kind lists. A typed accessor such as modulePluginClass checks the kind
 * first and then goes through principalClass, which keeps the outcome in the spec. The drag
 * functions are a separate path: a spec read from a drag has no bundle, so its kind tests answer
 * false.
 */
#include "QOPluginLoader.h"

#include "QOModulePasteboard.h"
#include "QOModulePlugin.h"
#include "ZKDefaultDirectory.h"
#include "ZKLog.h"
#include "ZKPluginLoader.h"

#include <QDir>
#include <QFileInfo>
#include <QMimeData>

#include <algorithm>

namespace {

void sortByDisplayName(QList<QOPluginSpecPtr> &specs)
{
    // The sort is stable, so names equal but for case keep the order they were found in: "Clock"
    // from the first folder stays ahead of "clock" from the second.
    std::stable_sort(specs.begin(), specs.end(), [](const QOPluginSpecPtr &a, const QOPluginSpecPtr &b) {
        return a->displayName().compare(b->displayName(), Qt::CaseInsensitive) < 0;
    });
}

} // namespace

QOPluginSpecPtr QOPluginSpec::pluginSpecWithType(const QString &type, const ZKPluginBundle &bundle)
{
    auto spec = std::make_shared<QOPluginSpec>();
    spec->m_type = type;
    spec->m_bundle = bundle;
    spec->m_bundleIdentifier = bundle.bundleIdentifier();
    spec->m_displayName = bundle.infoString(kZKBundleNameKey);
    spec->m_infoModulePlugin = bundle.infoBool(QOPluginInfoModuleKey, false);
    return spec;
}

std::shared_ptr<ZKPluginObject> QOPluginSpec::principalClassForType(const QString &type, const ZKPluginBundle &bundle)
{
    // Each bundle's class comes from its own library: a bundle whose library cannot be had gets no
    // class, even when another bundle's class has that name.
    QString why;
    std::shared_ptr<ZKPluginObject> principal = bundle.makePrincipalObject(&why);
    // The casts only test the object's kind. A view bundle's object passes here with any class,
    // and viewPluginClass turns it into null later if it is of the wrong kind.
    bool conforms = principal != nullptr;
    if (conforms && type == QOPluginTypeModule)
        conforms = dynamic_cast<QOModulePluginClass *>(principal.get()) != nullptr;
    else if (conforms && type == QOPluginTypeMenu)
        conforms = dynamic_cast<QOMenuPluginClass *>(principal.get()) != nullptr;
    if (!conforms) {
        ZKLog("QOPluginSpec", "principalClassForType",
              QStringLiteral("plugin principleClass is bad: %1%2")
                  .arg(bundle.bundlePath(), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
        return nullptr;
    }
    return principal;
}

bool QOPluginSpec::isModulePlugin() const
{
    return m_bundle && m_bundle->infoString(QOPluginTypeKey) == QOPluginTypeModule;
}

bool QOPluginSpec::isMenuPlugin() const
{
    return m_bundle && m_bundle->infoString(QOPluginTypeKey) == QOPluginTypeMenu;
}

bool QOPluginSpec::isViewPlugin() const
{
    return m_bundle && m_bundle->infoString(QOPluginTypeKey) == QOPluginTypeView;
}

bool QOPluginSpec::hasCode() const
{
    if (!m_bundle || m_bundle->infoString(kZKPrincipalClassKey).isEmpty())
        return false;
    const QString library = m_bundle->executablePath();
    return !library.isEmpty() && QFileInfo(library).isFile();
}

ZKPluginObject *QOPluginSpec::principalClass() const
{
    // The flag is set before the attempt, so a failure is remembered like a success: a bundle
    // without a usable class is tried and logged once per spec, and later calls answer null.
    // Another try needs a new spec, which loadPlugins makes.
    if (!m_loaded && m_bundle) {
        m_loaded = true;
        m_principalClass = principalClassForType(m_type, *m_bundle);
    }
    return m_principalClass.get();
}

QOModulePluginClass *QOPluginSpec::modulePluginClass() const
{
    // The kind is tested first, so asking a menu or view bundle for its module class answers null
    // without loading its library.
    return isModulePlugin() ? dynamic_cast<QOModulePluginClass *>(principalClass()) : nullptr;
}

QOMenuPluginClass *QOPluginSpec::menuPluginClass() const
{
    return isMenuPlugin() ? dynamic_cast<QOMenuPluginClass *>(principalClass()) : nullptr;
}

QOViewPluginClass *QOPluginSpec::viewPluginClass() const
{
    return isViewPlugin() ? dynamic_cast<QOViewPluginClass *>(principalClass()) : nullptr;
}

QString QOPluginSpec::imageNameForBundleIdentifier(const QString &bundleIdentifier)
{
    // For "org.ombrix.tests.Probepane" the last component is "Probepane", nine characters, which
    // leaves "Pro".
    const QString last = bundleIdentifier.section(QLatin1Char('.'), -1);
    return last.size() > 6 ? last.chopped(6) : QString();
}

QIcon QOPluginSpec::image() const
{
    if (!m_image.isNull())
        return m_image;
    const QString name = imageNameForBundleIdentifier(m_bundleIdentifier);
    if (!name.isEmpty()) {
        QStringList candidates;
        for (const char *suffix : {".png", ".svg"})
            candidates << QStringLiteral(":/OmbrixPlugins/images/") + name + QLatin1String(suffix);
        if (m_bundle)
            for (const char *suffix : {".png", ".svg"})
                candidates << m_bundle->bundlePath() + QStringLiteral("/Contents/Resources/") + name + QLatin1String(suffix);
        // The first existing file wins, so the framework's image hides the bundle's, and in either
        // place a .png hides an .svg.
        for (const QString &path : candidates) {
            if (QFileInfo(path).isFile()) {
                m_image = QIcon(path);
                return m_image;
            }
        }
    }
    // Nothing found: looked up again next time.
    return QIcon::fromTheme(QStringLiteral("application-x-addon"));
}

std::optional<QVariantMap> QOPluginSpec::pasteboardPropertyList(const QOPluginSpec &spec)
{
    if (spec.m_bundleIdentifier.isEmpty())
        return std::nullopt;
    return QVariantMap{{QStringLiteral("bundleIdentifier"), spec.m_bundleIdentifier},
                       {QStringLiteral("infoModulePlugin"), spec.m_infoModulePlugin}};
}

QOPluginSpecPtr QOPluginSpec::fromPasteboardPropertyList(const QVariantMap &plist)
{
    const auto bundleIdentifier = QOModulePasteboard::stringValue(plist, QStringLiteral("bundleIdentifier"));
    const QVariant info = plist.value(QStringLiteral("infoModulePlugin"));
    // The type must be exactly a boolean: a missing key gives an invalid variant and is refused,
    // and so are the number 1 and the text "true".
    if (!bundleIdentifier || info.typeId() != QMetaType::Bool)
        return nullptr;
    // This spec has no bundle, type or display name, so bundle() must not be called on it.
    auto spec = std::make_shared<QOPluginSpec>();
    spec->m_bundleIdentifier = *bundleIdentifier;
    spec->m_infoModulePlugin = info.toBool();
    return spec;
}

void QOPluginSpec::writeToDragData(QMimeData *data) const
{
    if (const auto plist = pasteboardPropertyList(*this))
        QOModulePasteboard::writeToDragData(data, *plist);
}

QOPluginSpecPtr QOPluginSpec::fromDragData(const QMimeData *data)
{
    const auto plist = QOModulePasteboard::propertyListFromDragData(data);
    return plist ? fromPasteboardPropertyList(*plist) : nullptr;
}

QOPluginLoader &QOPluginLoader::sharedLoader()
{
    // The loader is never deleted, so the pointer the resolver captures stays valid until the
    // process ends. The resolver looks the identifier up on each call and so sees the result of a
    // later loadPlugins.
    static QOPluginLoader *loader = [] {
        auto *l = new QOPluginLoader({builtInPluginsPath(), ZKDefaultDirectory::userApplicationSupportPluginsPath()});
        QOPluginSettings::setInfoModuleResolver([l](const QString &bundleIdentifier) {
            const QOPluginSpecPtr spec = l->pluginWithIdentifier(bundleIdentifier);
            return spec && spec->infoModulePlugin();
        });
        return l;
    }();
    return *loader;
}

QString QOPluginLoader::builtInPluginsPath()
{
    return ZKPluginLoader::builtInPluginsPath();
}

QOPluginLoader::QOPluginLoader(const QStringList &folders) : m_folders(folders)
{
    loadPlugins();
}

void QOPluginLoader::loadPlugins()
{
    m_all.clear();
    m_modules.clear();
    m_menus.clear();
    m_views.clear();
    QList<QOPluginSpecPtr> all;
    for (const QString &folder : m_folders)
        all += pluginSpecsAtPath(folder);
    for (const QOPluginSpecPtr &spec : all) {
        const QString &identifier = spec->bundleIdentifier();
        // Skipped before the insert, so pluginWithIdentifier and hasModule do not find these two
        // either.
        if (identifier == kQOTransferpaneBundleIdentifier || identifier == kQOSyslogviewBundleIdentifier)
            continue;
        // Inserting replaces an earlier spec of the same identifier here, while the kind lists
        // below keep both. A spec of an unknown type is found only through this table.
        m_all.insert(identifier, spec);
        if (spec->isModulePlugin())
            m_modules << spec;
        else if (spec->isMenuPlugin())
            m_menus << spec;
        else if (spec->isViewPlugin())
            m_views << spec;
    }
    sortByDisplayName(m_modules);
    sortByDisplayName(m_menus);
    sortByDisplayName(m_views);
}

QList<QOPluginSpecPtr> QOPluginLoader::pluginSpecsAtPath(const QString &folder)
{
    QList<QOPluginSpecPtr> specs;
    // QDir takes an empty path as the current directory, which must not be searched for plug-ins.
    if (folder.isEmpty())
        return specs;
    // Sorting by name makes the listing repeatable, and with it which of two bundles sharing an
    // identifier in one folder wins.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        QString why;
        const auto bundle = ZKPluginBundle::bundleWithPath(path, &why);
        if (!bundle) {
            // Not a bundle at all goes unmentioned; a bundle whose dictionary does not read is broken.
            if (QFileInfo(path + QStringLiteral("/Contents/Info.plist")).isFile())
                ZKLog("QOPluginLoader", "pluginSpecsAtPath", why);
            continue;
        }
        if (ZKPluginLoader::needsNewerInterface(*bundle))
            continue;
        const QString type = bundle->infoString(QOPluginTypeKey);
        if (type.isEmpty()) {
            // The plug-in host's bundles share the folder: only a bundle of neither kind is worth a word.
            if (bundle->infoString(kZKPluginBundleInfoKey_type).isEmpty())
                ZKLog("QOPluginLoader", "pluginSpecsAtPath", QStringLiteral("QOPluginType key not set in plugin plist: \"%1\"").arg(path));
            continue;
        }
        specs << QOPluginSpec::pluginSpecWithType(type, *bundle);
    }
    return specs;
}

bool QOPluginLoader::hasModule(const QString &bundleIdentifier) const
{
    const QOPluginSpecPtr spec = pluginWithIdentifier(bundleIdentifier);
    // Only the winning spec of the identifier counts: if a later folder holds a menu bundle under
    // it, the answer is false.
    return spec && spec->isModulePlugin() && spec->hasCode();
}
