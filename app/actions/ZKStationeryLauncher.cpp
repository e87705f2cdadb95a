/*
 * Carries one launch from duplicate to open, driven by notifications. launch() fills a launcher
 * and start() registers two observers before asking for the copy under a token of its own. The
 * notification carrying that token leads to finish(), which drops the token, both observations and
 * the retain. Notifications with other tokens are ignored, so several launchers can wait side by
 * side.
 */
#include "ZKStationeryLauncher.h"

#include "QOCopyManager.h"
#include "ZKFileLauncher.h"
#include "ZKFileMetadata.h"
#include "ZKRetainUntilDoneMgr.h"

void ZKStationeryLauncher::launch(const ZKFileDescPtr &desc, const QString &application, QWidget *window,
                                  quint32 launchFlags)
{
    if (!desc)
        return;
    std::shared_ptr<ZKStationeryLauncher> launcher(new ZKStationeryLauncher);
    launcher->m_desc = desc;
    launcher->m_application = application;
    launcher->m_window = window;
    launcher->m_launchFlags = launchFlags;
    // The observers hold only weak references, so this retain is what keeps the launcher going
    // after launch() returns.
    ZKRetainUntilDoneMgr::sharedInstance().retain(std::static_pointer_cast<void>(launcher));
    launcher->start();
}

bool ZKStationeryLauncher::isStationery(const ZKFileDescPtr &desc)
{
    return desc && desc->isRegularFile() && ZKFileMetadata::isStationery(desc->nativePath());
}

void ZKStationeryLauncher::start()
{
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    const std::weak_ptr<ZKStationeryLauncher> weak = weak_from_this();
    m_done = center.addObserver(kActionTokenNotificationName, nullptr, [weak](const ZKNotification &n) {
        if (const auto self = weak.lock())
            self->actionTokenNotification(n);
    });
    m_failed = center.addObserver(kActionTokenFailedNotificationName, nullptr, [weak](const ZKNotification &n) {
        if (const auto self = weak.lock())
            self->actionTokenFailedNotification(n);
    });
    // The observers and the token are in place before the copy is requested, so a notification
    // posted during that call already finds its token.
    m_token = ZKActionToken::duplicate();
    const ZKFileDescPtr parent = m_desc->parentDesc();
    if (!parent) {
        const auto keep = shared_from_this();
        finish();
        return;
    }
    // The copy lands beside the document under a name of its own: the document is never written.
    QOCopyManager::sharedManager().kopyWithActionToken(m_token, true, {m_desc->URL()}, {parent->URL()}, {}, true, false);
}

void ZKStationeryLauncher::actionTokenNotification(const ZKNotification &n)
{
    const ZKActionTokenPtr token = ZKActionTokenFromUserInfo(n.userInfo);
    // The null test matters: without it, a notification carrying no token would equal an m_token
    // that finish() has reset.
    if (!token || token != m_token)
        return;
    const auto keep = shared_from_this();   // finish() lets the launcher go
    if (token->completedSuccessfully()) {
        QList<QUrl> copies;
        for (const QVariantMap &result : token->resultDictionaries().value_or(QList<QVariantMap>{}))
            if (result.contains(QStringLiteral("ZKFOPluginCopy")) && result.contains(QStringLiteral("ZKFOPluginNewURLs"))
                && result.contains(QStringLiteral("ZKFOPluginOriginalURLs")))
                for (const QVariant &url : result.value(QStringLiteral("ZKFOPluginNewURLs")).toList())
                    copies << url.toUrl();
        for (const ZKFileDescPtr &copy : ZKFileDesc::urlsToDescs(copies)) {
            // A result that names the document itself is skipped, so the mark is never cleared on
            // the template.
            if (!copy || copy->isEqualToDesc(m_desc))
                continue;
            if (!ZKSetFileAttribute::setValue(false, ZKSetFileAttribute::kStationeryFlag, copy->URL()))
                continue;
            // The mark is checked again through a new descriptor; a copy that still carries it is
            // not launched.
            const ZKFileDescPtr fresh = copy->freshDesc();
            if (fresh && !isStationery(fresh))
                ZKFileLauncher::sharedInstance().launchItems({fresh}, nullptr, m_application, m_window, m_launchFlags);
        }
    }
    finish();
}

void ZKStationeryLauncher::actionTokenFailedNotification(const ZKNotification &n)
{
    if (!m_token || ZKActionTokenFromUserInfo(n.userInfo) != m_token)
        return;
    const auto keep = shared_from_this();
    finish();
}

void ZKStationeryLauncher::finish()
{
    // The release comes last because it can drop the last reference; callers hold one of their own
    // across this call.
    m_token.reset();
    m_done = {};
    m_failed = {};
    ZKRetainUntilDoneMgr::sharedInstance().release(this);
}
