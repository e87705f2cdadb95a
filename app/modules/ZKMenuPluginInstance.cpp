/*
 * Makes a menu plug-in from its bundle's class on first use and passes the application's questions
 * on to it. The item and processing methods go through pluginInstance(), which creates the plug-in
 * or returns null, and then through guarded(), which keeps exceptions from reaching the caller.
 */
#include "ZKMenuPluginInstance.h"

#include "ZKCocoaPluginHost.h"
#include "ZKLog.h"

#include <QAction>
#include <exception>

ZKMenuPluginInstance::ZKMenuPluginInstance(ZKPluginSpecPtr spec) : m_spec(std::move(spec)) {}

ZKMenuPluginInstance::~ZKMenuPluginInstance()
{
    // The plug-in was handed a plain pointer to the host, so it has to be destroyed while the host
    // still exists.
    m_plugin.reset();
    m_host.reset();
}

// Results come back through variables the call captures. When it throws before assigning, the
// caller's starting value stands: null, false or an invalid QVariant.
template <class Call> bool ZKMenuPluginInstance::guarded(const char *method, Call &&call)
{
    try {
        call();
        return true;
    } catch (const std::exception &e) {
        ZKLog("ZKMenuPluginInstance", method, QStringLiteral("%1 threw: %2").arg(m_spec->description(), QString::fromLocal8Bit(e.what())));
    } catch (...) {
        ZKLog("ZKMenuPluginInstance", method, QStringLiteral("%1 threw").arg(m_spec->description()));
    }
    return false;
}

ZKMenuPluginProtocol *ZKMenuPluginInstance::pluginInstance()
{
    if (m_plugin || m_failed)
        return m_plugin.get();
    ZKMenuPluginClass *cls = m_spec->menuPluginClass();
    if (!cls) {
        m_failed = true;
        ZKLog("ZKMenuPluginInstance", "pluginInstance", QStringLiteral("no principal class: %1").arg(m_spec->description()));
        return nullptr;
    }
    // The host stays local until the plug-in exists, so a failed attempt leaves menuHost() null.
    auto host = std::make_unique<ZKCocoaPluginHost>();
    std::unique_ptr<ZKMenuPluginProtocol> made;
    if (!guarded("pluginInstance", [&] { made = cls->plugin(host.get()); }) || !made) {
        m_failed = true;
        if (!made)
            ZKLog("ZKMenuPluginInstance", "pluginInstance", QStringLiteral("the plug-in made nothing: %1").arg(m_spec->description()));
        return nullptr;
    }
    // Set only now, so a plug-in that asks its host for menuPlugin() while it is being made gets
    // null.
    host->setMenuPlugin(this);
    m_host = std::move(host);
    m_plugin = std::move(made);
    return m_plugin.get();
}

QAction *ZKMenuPluginInstance::menuItem()
{
    QAction *item = nullptr;
    if (ZKMenuPluginProtocol *plugin = pluginInstance())
        guarded("menuItem", [&] { item = plugin->menuItem(); });
    return item;
}

QAction *ZKMenuPluginInstance::contextualMenuItem()
{
    QAction *item = nullptr;
    if (ZKMenuPluginProtocol *plugin = pluginInstance())
        guarded("contextualMenuItem", [&] { item = plugin->contextualMenuItem(); });
    return item;
}

bool ZKMenuPluginInstance::answersProcessItems()
{
    bool answers = false;
    if (ZKMenuPluginProtocol *plugin = pluginInstance())
        guarded("answersProcessItems", [&] { answers = plugin->answersProcessItems(); });
    return answers;
}

QVariant ZKMenuPluginInstance::processItems(const ZKFileDescList &items, const QVariant &parameter)
{
    QVariant answer;
    // This question also creates the plug-in if needed, so m_plugin is set whenever the answer is
    // true.
    if (answersProcessItems())
        guarded("processItems", [&] { answer = m_plugin->processItems(items, parameter); });
    return answer;
}
