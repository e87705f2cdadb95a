/*
 * Answers a plug-in's requests by passing them to the application's own services, such as the
 * revealer, the file actions, the alerts and the browsers' access object. Work that ends later
 * comes back by different paths: renames and attribute changes through notifications observed from
 * the constructor on, questions through an alert callback, tool runs through a QOToolRuns the host
 * owns. Get Info, text documents and reports use functions installed for the whole process and
 * shared by its hosts. Where the browser access or the plug-in manager is missing, the answer is
 * empty rather than an error.
 */
#include "ZKCocoaPluginHost.h"

#include "QOModuleBrowserAccess.h"
#include "QOToolRuns.h"
#include "ZKFileActions.h"
#include "ZKImageStore.h"
#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKMenuPluginInstance.h"
#include "ZKPluginKeys.h"
#include "ZKPluginManager.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSetFileErrorAlerts.h"
#include "ZKSetFileTool.h"
#include "ZKSimpleAlert.h"
#include "ZKTerminalMgr.h"
#include "ZKUserDefaults.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QMetaObject>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVersionNumber>
#include <QWidget>

#ifndef OMBRIX_VERSION
#define OMBRIX_VERSION "0"
#endif

namespace {
// The installed functions live in function-local statics, made empty at first use, so installing
// one does not depend on the order in which static objects are set up.
ZKCocoaPluginHost::GetInfoShower &getInfoShower()
{
    static ZKCocoaPluginHost::GetInfoShower shower;
    return shower;
}
ZKCocoaPluginHost::TextDocumentOpener &textDocumentOpener()
{
    static ZKCocoaPluginHost::TextDocumentOpener opener;
    return opener;
}
ZKCocoaPluginHost::ReportMaker &reportMaker()
{
    static ZKCocoaPluginHost::ReportMaker maker;
    return maker;
}

// Logs once per process that a service the application has not installed was asked for.
void logMissingOnce(const char *method, bool &logged)
{
    // The flag belongs to the calling method, so each service gets a log line of its own and one
    // missing service does not silence another.
    if (logged)
        return;
    logged = true;
    ZKLog("ZKCocoaPluginHost", method, QStringLiteral("nothing in this application answers this yet"));
}

const QString kWrapToPage = QStringLiteral("kWrapToPage");
} // namespace

ZKCocoaPluginHost::ZKCocoaPluginHost(const std::optional<ZKFileDescList> &staticSelection, const QVariantMap &pluginParams)
    : m_pluginParams(pluginParams)
{
    // Without a list no monitor is made, and the null pointer is what sends selection() to the
    // browsers.
    if (staticSelection)
        m_staticSelection = ZKFileListMonitor::monitor(*staticSelection, this);
    // The unique part keeps results apart: a host hears of the attribute changes it asked for and
    // not of those another host started.
    m_attributeNotificationName = QStringLiteral("ZKCocoaPluginHostAttributes-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    m_observations.push_back(center.addObserver(m_attributeNotificationName, nullptr,
                                             [this](const ZKNotification &n) { setAttributePluginNotification(n.userInfo); }));
    // Both endings of an action token are observed, and the flag is captured by value so that one
    // handler can tell them apart. The notifications are not bound to a sender, so
    // actionTokenEnded() has to pick out this host's own token.
    for (const bool failed : {false, true})
        m_observations.push_back(center.addObserver(
            failed ? kActionTokenFailedNotificationName : kActionTokenNotificationName, nullptr, [this, failed](const ZKNotification &n) {
                actionTokenEnded(n.userInfo.value(kActionTokenKey).value<ZKActionTokenPtr>(), failed);
            }));
}

ZKCocoaPluginHost::~ZKCocoaPluginHost()
{
    // The observers capture this, so their handles go before the rest of the host is taken down.
    m_observations.clear();
    if (m_staticSelection)
        m_staticSelection->clearDelegate();
}

std::unique_ptr<ZKCocoaPluginHost> ZKCocoaPluginHost::menuHost()
{
    return std::make_unique<ZKCocoaPluginHost>();
}

// Made on first use and owned by this host. When the host goes, the tool runs go with it, and
// tools still running then report to nobody.
QOToolRuns &ZKCocoaPluginHost::toolRuns()
{
    if (!m_toolRuns)
        m_toolRuns = std::make_unique<QOToolRuns>();
    return *m_toolRuns;
}

void ZKCocoaPluginHost::setGetInfoShower(GetInfoShower shower) { getInfoShower() = std::move(shower); }
void ZKCocoaPluginHost::setTextDocumentOpener(TextDocumentOpener opener) { textDocumentOpener() = std::move(opener); }
void ZKCocoaPluginHost::setReportMaker(ReportMaker maker) { reportMaker() = std::move(maker); }

// Packs the version into one number that can be compared: "1.12.3" gives 10000 + 1200 + 3 = 11203,
// and "2.5" gives 20500 because a missing part counts as 0. Minor and patch have to stay below 100
// for the order to hold; a minor of 100 would read as the next major.
quint64 ZKCocoaPluginHost::versionNumber(const QString &version)
{
    const QVersionNumber v = QVersionNumber::fromString(version);
    return quint64(v.majorVersion()) * 10000 + quint64(v.minorVersion()) * 100 + quint64(v.microVersion());
}

quint64 ZKCocoaPluginHost::version() const
{
    return versionNumber(QStringLiteral(OMBRIX_VERSION));
}

ZKFileDescPtr ZKCocoaPluginHost::makeFSItem(const QString &path) const
{
    return ZKFileDesc::descNoResolve(path);
}

ZKFileDescList ZKCocoaPluginHost::makeFSItems(const QStringList &paths) const
{
    return ZKFileDesc::pathsToDescs(paths);
}

QWidget *ZKCocoaPluginHost::sheetWindow(QWidget *window) const
{
    if (window)
        return window;
    // With no window given, the active browser window is used unless it is frameless. Null means
    // there is no window to attach a sheet to, so callers have to expect it.
    QWidget *active = ZKRevealer::activeBrowserWindow();
    return active && !(active->windowFlags() & Qt::FramelessWindowHint) ? active : nullptr;
}

void ZKCocoaPluginHost::revealItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID)
{
    if (!item || !item->isValid())
        return;
    // An ID of 0 means that no browser was named. The user's preference then decides where the
    // item is shown, and the window is not used.
    if (browserID)
        ZKRevealer::revealItem(item, ZKRevealParameters::params(false, {{QStringLiteral("browserID"), browserID}}), window);
    else
        ZKRevealer::revealItem(item, ZKRevealParameters::params(false), ZKRevealer::behaviorFromUserDefaults());
}

void ZKCocoaPluginHost::openItems(const ZKFileDescList &items, QWidget *window, quint16 browserID)
{
    if (items.isEmpty())
        return;
    // A named browser overrides the user's preference: the items open in that browser. Without one
    // the preference decides, but the window is still passed on, unlike in revealItem().
    if (browserID)
        ZKRevealer::openItems(items, ZKRevealParameters::params(false, {{QStringLiteral("browserID"), browserID}}), window,
                              ZKRevealBehaviorThisBrowser);
    else
        ZKRevealer::openItems(items, ZKRevealParameters::params(false), window, ZKRevealer::behaviorFromUserDefaults());
}

void ZKCocoaPluginHost::rename(const ZKFileDescPtr &item, const QString &name)
{
    if (!item || !item->isValid() || name.isEmpty())
        return;
    // The token is stored before the rename starts, so that an ending reported during the call is
    // already recognized. One rename is followed at a time: a later one replaces the token, and
    // the ending of the earlier one no longer matches.
    m_renameActionToken = ZKActionToken::rename();
    ZKFileActions::rename(item, name, m_renameActionToken);
}

void ZKCocoaPluginHost::actionTokenEnded(const ZKActionTokenPtr &token, bool failed)
{
    // Tokens of other hosts and other actions arrive here too; they are told apart by comparing
    // the pointers.
    if (!token || token != m_renameActionToken)
        return;
    // The member is emptied before an alert is shown, so renameActionToken() no longer reports a
    // rename that has ended, and one started meanwhile keeps its own token.
    const ZKActionTokenPtr ended = std::move(m_renameActionToken);
    m_renameActionToken.reset();
    if (!failed)
        return;
    // A failed token may carry no results at all, in which case nothing is shown; otherwise there
    // is one alert call for each result.
    for (const QVariantMap &result : ended->resultDictionaries().value_or(QList<QVariantMap>()))
        ZKSetFileErrorAlerts::displayRenameError(result, sheetWindow(nullptr), "ZKCocoaPluginHost", "actionTokenFailedNotification:");
}

qint64 ZKCocoaPluginHost::runTool(const QString &toolPath, const QString &directory, const QStringList &arguments,
                                  QObject *target, bool setUID)
{
    // An empty directory is passed as an empty URL, which stands for no directory given.
    return toolRuns().runTool(toolPath, directory.isEmpty() ? QUrl() : QUrl::fromLocalFile(directory), arguments, target, setUID);
}

void ZKCocoaPluginHost::askUser(const QString &question, const QString &message, const QString &okButton,
                                const QString &cancelButton, QWidget *window, const QVariantMap &context)
{
    ZKSimpleAlert::Alert alert;
    alert.message = question;
    alert.subMessage = message;
    alert.window = window;
    // The caller's own button titles; the standard ones where it gave none.
    alert.buttons = {okButton.isEmpty() ? ZKLocalizedString(QStringLiteral("OK")) : okButton,
                     cancelButton.isEmpty() ? ZKLocalizedString(QStringLiteral("Cancel")) : cancelButton};
    // The answer may come after the host has been destroyed. The guarded pointer then reads null
    // and the answer is dropped. The context is copied into the callback because the caller's own
    // may be gone by then.
    QPointer<ZKCocoaPluginHost> self(this);
    alert.result = [self, context](int button, bool) {
        if (self)
            self->askUserAlertEnded(button, context);
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKCocoaPluginHost::askUserAlertEnded(int button, const QVariantMap &context)
{
    // The receiver travels in the context under "target", and the whole context is handed back
    // with the answer, so a caller can put in whatever it needs to recognize its question.
    QObject *target = context.value(QStringLiteral("target")).value<QObject *>();
    // Qt looks methods up by normalized signature, so the text is brought to that form before the
    // search. A target without an invokable method of exactly these parameters is logged and not
    // called.
    const QByteArray signature = QMetaObject::normalizedSignature("askUser_response(bool,QVariantMap)");
    if (!target || target->metaObject()->indexOfMethod(signature.constData()) < 0) {
        ZKLog("ZKCocoaPluginHost", "askUserAlertSelector:", QStringLiteral("askUser target is invalid"));
        return;
    }
    // Any button but the first is a refusal.
    QMetaObject::invokeMethod(target, "askUser_response", Qt::DirectConnection, Q_ARG(bool, button != 0),
                              Q_ARG(QVariantMap, context));
}

QString ZKCocoaPluginHost::localize(const QString &key, const QString &table) const
{
    return table.isEmpty() ? ZKLocalizedString(key) : ZKLocalizedString(key, table);
}

ZKFileDescList ZKCocoaPluginHost::selection(QWidget *window, quint16 browserID)
{
    // The fixed list wins over the window and browser asked for. It is read from the monitor at
    // each call rather than from the list the constructor was given.
    if (m_staticSelection)
        return m_staticSelection->descs();
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->selectionFromUI(window, browserID) : ZKFileDescList();
}

void ZKCocoaPluginHost::selectItems(const ZKFileDescList &items, bool extendSelection, QWidget *window, quint16 browserID)
{
    // This acts on the browsers alone. On a host with a fixed list, selection() goes on answering
    // that list afterwards.
    if (QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance())
        access->setSelection(items, extendSelection, window, browserID);
}

ZKFileDescPtr ZKCocoaPluginHost::currentDirectory(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->directory(window, browserID) : nullptr;
}

void ZKCocoaPluginHost::setCurrentDirectory(const ZKFileDescPtr &item, QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    // An alias is followed first, so that the browser goes to the folder it points to. If that
    // gives nothing, or the item is null, the browser stays where it is.
    const ZKFileDescPtr folder = item ? item->descResolveIfAlias() : nullptr;
    if (access && folder)
        access->setServerRequest(ZKFileServerRequest::requestWithDirectory(folder), window, browserID);
}

ZKFileDescPtr ZKCocoaPluginHost::currentRootDirectory(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->rootDirectory(window, browserID) : nullptr;
}

ZKFileDescPtr ZKCocoaPluginHost::savedSearchFile(QWidget *, quint16)
{
    return nullptr;   // browsers show no saved searches
}

ZKFileDescList ZKCocoaPluginHost::displayedItems(QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    return access ? access->displayedItems(window, browserID) : ZKFileDescList();
}

QRect ZKCocoaPluginHost::frameForItem(const ZKFileDescPtr &item, QWidget *window, quint16 browserID)
{
    QOModuleBrowserAccess *access = QOModuleBrowserAccess::sharedInstance();
    // An empty rectangle means that there is no frame to give, either because the item is null or
    // because no browser can be reached.
    return access && item ? access->frameForItem(item, window, browserID) : QRect();
}

void ZKCocoaPluginHost::textDocumentWithString(const QString &text)
{
    static bool logged = false;
    // Calling an empty std::function throws, so the check comes before the call. The preference
    // for wrapping is read afresh for each document.
    if (!textDocumentOpener())
        return logMissingOnce("textDocumentWithString:", logged);
    textDocumentOpener()(text, ZKUserDefaults::standardUserDefaults().boolForKey(kWrapToPage));
}

void ZKCocoaPluginHost::openTerminal(const ZKFileDescPtr &item)
{
    if (item)
        ZKTerminalMgr::sharedInstance().showInTerminal({item});
}

void ZKCocoaPluginHost::showGetInfoWindows(const ZKFileDescList &items)
{
    static bool logged = false;
    // Tested before the service, so that a call with no items does not use up the single log line.
    if (items.isEmpty())
        return;
    if (!getInfoShower())
        return logMissingOnce("showGetInfoWindows:", logged);
    getInfoShower()(items);
}

// Opens one text document per item that still exists. Both the report maker and the document
// opener are needed, so either one missing ends the call with the log line.
void ZKCocoaPluginHost::reportForItems(const ZKFileDescList &items)
{
    static bool logged = false;
    if (!reportMaker() || !textDocumentOpener())
        return logMissingOnce("reportForItems:", logged);
    ZKFileDescList present;
    for (const ZKFileDescPtr &item : items)
        if (item && item->isValid() && item->stillExists())
            present << item;
    // The lambda holds its own copy of the items and nothing of the host, so it still works if the
    // alert is answered after the host is gone. The installed functions are looked up again for
    // each item, since they can be replaced while the alert is open.
    const auto open = [present] {
        for (const ZKFileDescPtr &item : present)
            if (reportMaker() && textDocumentOpener())
                textDocumentOpener()(reportMaker()(item), false);
    };
    // The count is taken after missing items are dropped: 15 documents open at once, 16 ask first,
    // and 20 items of which 6 are gone make 14 and open without a question.
    if (present.size() <= kManyReportsThreshold) {
        open();
        return;
    }
    // One window per item: above the threshold the person is asked first, as opening does.
    ZKSimpleAlert::Alert alert;
    alert.message = ZKLocalizedString(QStringLiteral("Really Open?"));
    alert.subMessage = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Do you want to open all %d items?")), present.size());
    alert.window = sheetWindow(nullptr);
    alert.style = ZKSimpleAlert::Style::Critical;
    alert.buttons = {ZKLocalizedString(QStringLiteral("OK")), ZKLocalizedString(QStringLiteral("Cancel"))};
    alert.result = [open](int button, bool) {
        // Buttons are numbered in the order listed above, so 0 is OK; any other answer opens
        // nothing.
        if (button == 0)
            open();
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKCocoaPluginHost::set(const QVariant &value, int attributeID, const ZKFileDescList &items)
{
    // The tool reports under this host's notification name, which brings the result to
    // setAttributePluginNotification(). The other two attribute methods work the same way.
    if (!items.isEmpty())
        ZKSetFileTool::set(value, attributeID, items, m_attributeNotificationName);
}

void ZKCocoaPluginHost::toggleAttributeID(int attributeID, const ZKFileDescList &items)
{
    if (!items.isEmpty())
        ZKSetFileTool::toggleAttributeID(attributeID, items, m_attributeNotificationName);
}

void ZKCocoaPluginHost::applyDirectoriesAttributesToContents(const ZKFileDescPtr &item)
{
    if (item && item->isValid())
        ZKSetFileTool::applyDirectoriesAttributesToContents({item}, m_attributeNotificationName);
}

void ZKCocoaPluginHost::setAttributePluginNotification(const QVariantMap &result)
{
    // Authorization is tested first: such a failure is only logged, even when the result carries
    // an error text as well. A result with neither key needs no reaction.
    if (result.value(kZKPluginKey_authorizationFailed).toBool())
        ZKLog("ZKCocoaPluginHost", "setAttributePluginNotification:", QStringLiteral("failed to authorize"));
    else if (result.contains(kZKPluginKey_error))
        ZKSetFileErrorAlerts::displaySetAttributeError(result, sheetWindow(nullptr));
}

// Lets one plug-in hand items to another by its ID. An invalid QVariant comes back when there is
// no manager or no such plug-in, which looks the same as a plug-in that gave no answer.
QVariant ZKCocoaPluginHost::processItems(const ZKFileDescList &items, const QVariant &parameter, const QString &pluginID)
{
    ZKPluginManager *manager = ZKPluginManager::sharedInstance();
    ZKMenuPluginInstance *plugin = manager ? manager->pluginWithID(pluginID) : nullptr;
    return plugin ? plugin->processItems(items, parameter) : QVariant();
}

QString ZKCocoaPluginHost::mimeTypeForType(quint32 type)
{
    // Built once, at the first call. The codes are exactly four characters long, so the shorter
    // ones end in a space that is part of the key. Different codes may share a MIME type, as
    // "TEXT" and "utxt" do.
    static const QHash<quint32, QString> kTypes = {
        {ZKFourCharCode("fold"), QStringLiteral("inode/directory")},
        {ZKFourCharCode("disk"), QStringLiteral("inode/mount-point")},
        {ZKFourCharCode("APPL"), QStringLiteral("application/x-executable")},
        {ZKFourCharCode("TEXT"), QStringLiteral("text/plain")},
        {ZKFourCharCode("utxt"), QStringLiteral("text/plain")},
        {ZKFourCharCode("RTF "), QStringLiteral("text/rtf")},
        {ZKFourCharCode("HTML"), QStringLiteral("text/html")},
        {ZKFourCharCode("PDF "), QStringLiteral("application/pdf")},
        {ZKFourCharCode("JPEG"), QStringLiteral("image/jpeg")},
        {ZKFourCharCode("PNGf"), QStringLiteral("image/png")},
        {ZKFourCharCode("GIFf"), QStringLiteral("image/gif")},
        {ZKFourCharCode("TIFF"), QStringLiteral("image/tiff")},
        {ZKFourCharCode("BMPf"), QStringLiteral("image/bmp")},
        {ZKFourCharCode("ZIP "), QStringLiteral("application/zip")},
        {ZKFourCharCode("MooV"), QStringLiteral("video/quicktime")},
        {ZKFourCharCode("MPG4"), QStringLiteral("video/mp4")},
        {ZKFourCharCode("MPG3"), QStringLiteral("audio/mpeg")},
        {ZKFourCharCode("AIFF"), QStringLiteral("audio/x-aiff")},
        {ZKFourCharCode("WAVE"), QStringLiteral("audio/x-wav")},
        {ZKFourCharCode("udif"), QStringLiteral("application/x-raw-disk-image")},
        {ZKFourCharCode("shlb"), QStringLiteral("application/x-sharedlib")},
    };
    return kTypes.value(type, QStringLiteral("application/octet-stream"));
}

QPixmap ZKCocoaPluginHost::iconForType(quint32 type, unsigned size)
{
    // The size is limited before it is converted, so 5000 becomes 1024 and a value too large for
    // an int cannot turn negative.
    return ZKImageStore::sharedInstance().iconForMimeType(mimeTypeForType(type), int(qMin(size, 1024u)));
}

QPixmap ZKCocoaPluginHost::imageWithName(const QString &name)
{
    // A name with ".." could lead out of the resource folder put in front of it, so it gets an
    // empty pixmap, and the icon theme is not asked either.
    if (name.isEmpty() || name.contains(QLatin1String("..")))
        return {};
    // The bare name is tried first, so a name that already has its extension is found as it is.
    // "folder" is looked for as "folder", "folder.png" and "folder.svg", and then in the icon
    // theme.
    for (const QString &suffix : {QString(), QStringLiteral(".png"), QStringLiteral(".svg")}) {
        const QString resource = QStringLiteral(":/ombrix/") + name + suffix;
        if (QFile::exists(resource))
            return QPixmap(resource);
    }
    const QIcon themed = QIcon::fromTheme(name);
    return themed.isNull() ? QPixmap() : themed.pixmap(128);
}
