/*
 * Builds the description of one plug-in bundle from its manifest, creating the principal object
 * only for menu plug-ins.
 */
#include "ZKPluginSpec.h"
#include "ZKLog.h"

// A spec comes back even when the principal class is unusable; principalClass() is then empty, so
// a caller has to test it.
std::shared_ptr<ZKPluginSpec> ZKPluginSpec::spec(const QString &type, const ZKPluginBundle &bundle)
{
    std::shared_ptr<ZKPluginSpec> s(new ZKPluginSpec(bundle));
    s->m_type = type;
    s->m_displayName = bundle.infoString(kZKBundleNameKey);
    s->m_bundleIdentifier = bundle.bundleIdentifier();
    std::unique_ptr<ZKPluginObject> object;
    s->m_principalClass = findPrincipalClass(type, bundle, &object);
    s->m_object = std::move(object);
    return s;
}

QString ZKPluginSpec::findPrincipalClass(const QString &type, const ZKPluginBundle &bundle,
                                         std::unique_ptr<ZKPluginObject> *object)
{
    const QString name = bundle.infoString(kZKPrincipalClassKey);
    QString why;
    bool good = !name.isEmpty();
    if (good && type == kZKMenuPluginType) {
        // The class is proved by making the object and casting it; one of the wrong type is
        // destroyed when this block ends. Other types need only a non-empty name.
        auto made = bundle.makePrincipalObject(&why);
        good = dynamic_cast<ZKMenuPluginClass *>(made.get()) != nullptr;
        if (good && object)
            *object = std::move(made);
    }
    if (!good) {
        ZKLog("ZKPluginSpec", "findPrincipalClass",
              QStringLiteral("plugin principle class is bad: %1%2").arg(bundle.bundlePath(), why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
        return {};
    }
    return name;
}
