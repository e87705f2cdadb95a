/*
 * Keeps two registrations with the modifier key handler in step with the preferences, and runs a
 * command when the handler's notification comes back. The constructor observes the six preference
 * keys and the two notification names, then syncs once; a change to one of those keys drops both
 * registrations and builds them again. The name joins the two halves: addClient() receives the
 * same string that the constructor observes.
 */
#include "QOGlobalHotKey.h"

#include "ZKLog.h"
#include "ZKModifierKeyActionHandler.h"
#include "ZKResponder.h"

#include <QUuid>

QOGlobalHotKey &QOGlobalHotKey::sharedInstance()
{
    static QOGlobalHotKey *instance = new QOGlobalHotKey;
    return *instance;
}

const QStringList &QOGlobalHotKey::prefKeys()
{
    static const QStringList keys = {
        QStringLiteral("revealFKeyEnabled"), QStringLiteral("revealFKey"), QStringLiteral("revealFKeyModifiers"),
        QStringLiteral("applicationLauncherFKeyEnabled"), QStringLiteral("applicationLauncherFKey"),
        QStringLiteral("applicationLauncherFKeyModifiers")};
    return keys;
}

// The UUIDs give each instance its own pair of names, so a second instance would not share a
// registration with the first.
QOGlobalHotKey::QOGlobalHotKey()
    : m_revealName(QStringLiteral("ZKTapReveal-") + QUuid::createUuid().toString(QUuid::WithoutBraces)),
      m_launchName(QStringLiteral("ZKTapLaunch-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    for (const QString &key : prefKeys())
        m_observations.push_back(ZKUserDefaults::standardUserDefaults().observeKey(key, [this](const QVariant &) { syncWithPrefs(); }));
    const void *handler = &ZKModifierKeyActionHandler::sharedInstance();
    m_observations.push_back(ZKNotificationCenter::defaultCenter().addObserver(
        m_revealName, handler, [this](const ZKNotification &) { doRevealCommand(); }));
    m_observations.push_back(ZKNotificationCenter::defaultCenter().addObserver(
        m_launchName, handler, [this](const ZKNotification &) { doLaunchPanelCommand(); }));
    syncWithPrefs();
}

void QOGlobalHotKey::syncWithPrefs()
{
    ZKModifierKeyActionHandler &handler = ZKModifierKeyActionHandler::sharedInstance();
    // Both go first because sync() returns without touching the handler for a disabled or
    // function-key choice; the old registration would otherwise stay.
    handler.removeClient(m_revealName);
    handler.removeClient(m_launchName);
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const auto sync = [&](const QString &prefix, const QString &name) {
        if (!defaults.boolForKey(prefix + QStringLiteral("Enabled")))
            return;
        const quint64 modifiers = quint64(defaults.integerForKey(prefix + QStringLiteral("Modifiers")));
        // The cast keeps the low 16 bits, so 63270 matches, and so does -2266, the same bits read
        // as a signed 16-bit number.
        if (quint16(defaults.integerForKey(prefix)) == kDoubleTapKey)
            handler.addClient(name, modifiers);
    };
    sync(QStringLiteral("revealFKey"), m_revealName);
    sync(QStringLiteral("applicationLauncherFKey"), m_launchName);
}

void QOGlobalHotKey::doRevealCommand()
{
    static bool told = false;
    if (!told)
        ZKLog("QOGlobalHotKey", "doRevealCommand", QStringLiteral("no other file manager publishes its selection here; nothing to reveal"));
    told = true;
}

void QOGlobalHotKey::doLaunchPanelCommand()
{
    if (!ZKResponderChain::tryToPerform(QStringLiteral("launchApplicationPanelAction:")))
        ZKLog("QOGlobalHotKey", "doLaunchPanelCommand", QStringLiteral("the application launcher is not available"));
}
