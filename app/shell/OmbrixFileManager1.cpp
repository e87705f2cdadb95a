/*
 * Lets other programs have files shown, by turning the URIs of a D-Bus call into file descriptors
 * and passing those to the revealer. Each request goes from the adaptor to the service, where
 * takeItems() checks the sender, converts the items and stores the activation token before
 * anything is revealed. An empty list from takeItems() means that the call is finished, so the
 * three show methods return on it at once. install() has to succeed before calls can arrive, as it
 * exports the object and sets the connection used for replies.
 */
#include "OmbrixFileManager1.h"

#include "OmbrixBusAccess.h"
#include "OmbrixDBusService.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"

#include <QDBusConnectionInterface>
#include <QUrl>

namespace {
constexpr qsizetype kMaximumPathBytes = 4096;

void replyError(const QDBusConnection &bus, const QDBusMessage &message, const QString &name, const QString &text)
{
    // Keeps Qt from sending the slot's automatic empty reply beside this error.
    message.setDelayedReply(true);
    bus.send(message.createErrorReply(name, text));
}
} // namespace

ZKFileDescList ombrixDescsForURIs(const QStringList &uris)
{
    ZKFileDescList descs;
    for (const QString &item : uris) {
        ZKFileDescPtr desc;
        if (item.startsWith(QLatin1String("file:"))) {
            const QUrl url(item, QUrl::StrictMode);
            if (url.isValid() && url.isLocalFile() && (url.host().isEmpty() || url.host() == QLatin1String("localhost")))
                desc = ZKFileDesc::descWithURL(url);
        } else if (item.startsWith(QLatin1Char('/'))) {
            desc = ZKFileDesc::descNoResolve(item);
        }
        // The limit is applied to the native bytes after decoding, so "%20" counts as one byte and
        // not three. `desc` is still null for an item that took neither branch above.
        if (!desc || desc->isComputer() || !desc->nativePath().startsWith('/') || desc->nativePath().size() >= kMaximumPathBytes)
            continue;
        if (desc->isValid())
            descs << desc;
    }
    return descs;
}

OmbrixFileManager1::OmbrixFileManager1(QObject *parent) : QObject(parent), m_bus(QString())
{
    new OmbrixFileManager1Adaptor(this);
}

OmbrixFileManager1::~OmbrixFileManager1()
{
    // Set once the object is exported, whether or not the name was obtained; unregistering the
    // name gives up the claim on it.
    if (m_registered) {
        m_bus.unregisterService(kFileManager1BusName);
        m_bus.unregisterObject(kFileManager1ObjectPath);
    }
}

bool OmbrixFileManager1::install(QDBusConnection bus)
{
    if (!bus.isConnected() || !bus.registerObject(kFileManager1ObjectPath, this, QDBusConnection::ExportAdaptors))
        return false;
    m_bus = bus;
    m_registered = true;
    // The outcome is not examined: true means that the object is served, while the name may still
    // belong to another program. Ombrix in turn lets others replace it as the owner.
    if (bus.interface())
        bus.interface()->registerService(kFileManager1BusName, QDBusConnectionInterface::QueueService,
                                         QDBusConnectionInterface::AllowReplacement);
    return true;
}

ZKFileDescList OmbrixFileManager1::takeItems(const QStringList &uris, const QString &startupId, const QDBusMessage &message)
{
    // Comes before the items are looked at, so a refused caller learns nothing about which paths
    // exist.
    if (!OmbrixBusAccess::allowSender(m_bus, message))
        return {};
    const ZKFileDescList descs = ombrixDescsForURIs(uris);
    if (descs.isEmpty()) {
        replyError(m_bus, message, QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), kNoPasteboardDataError);
        return {};
    }
    // Reached only with at least one usable item, so a failed call does not replace the stored
    // token.
    if (!startupId.isEmpty())
        OmbrixDBusService::takeActivationToken({{QStringLiteral("activation-token"), startupId}});
    return descs;
}

void OmbrixFileManager1::showFolders(const QStringList &uris, const QString &startupId, const QDBusMessage &message)
{
    const ZKFileDescList descs = takeItems(uris, startupId, message);
    if (descs.isEmpty())
        return;
    // Items of one folder are revealed together; otherwise one after the other, the later ones
    // in a browser of any window unless the user reveals in tabs.
    bool oneParent = descs.size() > 1;
    // Null for an item without a parent; the loop then ends on its first pass and the items are
    // revealed singly.
    const ZKFileDescPtr parent = descs.first()->parentDesc();
    for (const ZKFileDescPtr &d : descs) {
        const ZKFileDescPtr p = d->parentDesc();
        // /a/x and /a/y share a parent and need one reveal; /a/x and /b/y differ and get one each.
        // A single item also takes the second way, because oneParent starts out false for it.
        if (!parent || !p || !p->isEqualToDesc(parent)) {
            oneParent = false;
            break;
        }
    }
    ZKRevealBehavior behavior = ZKRevealer::behaviorFromUserDefaults();
    if (oneParent) {
        ZKRevealer::revealParentAndSelectItems(descs, ZKRevealParameters::params(false), nullptr, behavior);
        return;
    }
    for (const ZKFileDescPtr &d : descs) {
        ZKRevealer::revealItem(d, ZKRevealParameters::params(false), behavior);
        // Only the first item is shown with the user's own choice, unless that choice is tabs,
        // which then holds for the whole list.
        if (behavior != ZKRevealBehaviorTabOrNewTab)
            behavior = ZKRevealBehaviorAnyWindow;
    }
}

void OmbrixFileManager1::showItems(const QStringList &uris, const QString &startupId, const QDBusMessage &message)
{
    const ZKFileDescList descs = takeItems(uris, startupId, message);
    if (descs.isEmpty())
        return;
    // Unlike showFolders, this passes selectFolders and makes one call for all items, whatever
    // their folders.
    ZKRevealer::revealParentAndSelectItems(descs, ZKRevealParameters::params(false, {{QStringLiteral("selectFolders"), true}}),
                                           nullptr, ZKRevealer::behaviorFromUserDefaults());
}

void OmbrixFileManager1::showItemProperties(const QStringList &uris, const QString &startupId, const QDBusMessage &message)
{
    // Run first, so that a refused sender or an unusable list gets its own error and not
    // NotAvailable.
    if (takeItems(uris, startupId, message).isEmpty())
        return;
    replyError(m_bus, message, QStringLiteral("org.ombrix.Ombrix.Error.NotAvailable"),
               QStringLiteral("Ombrix has no Get Info window yet."));
}

// ---------------------------------------------------------------------------------------------

OmbrixFileManager1Adaptor::OmbrixFileManager1Adaptor(OmbrixFileManager1 *service) : QDBusAbstractAdaptor(service), m_service(service) {}

void OmbrixFileManager1Adaptor::ShowFolders(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
{
    m_service->showFolders(URIs, StartupId, message);
}

void OmbrixFileManager1Adaptor::ShowItems(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
{
    m_service->showItems(URIs, StartupId, message);
}

void OmbrixFileManager1Adaptor::ShowItemProperties(const QStringList &URIs, const QString &StartupId, const QDBusMessage &message)
{
    m_service->showItemProperties(URIs, StartupId, message);
}
