/*
 * Carries out commands on file items that end outside the browser's own model: inspectors, path
 * text on the clipboard, the desktop's file manager over D-Bus, opening from a menu and an
 * external comparison tool. The functions take the items as arguments and keep no selection. What
 * they share is process-wide: the installed inspector opener, and the path of the comparison tool,
 * which is looked up once and again when its preference changes. Commands that cannot run do
 * nothing, return false or beep.
 */
#include "ZKCommandHandler.h"

#include "ZKLocalizedString.h"
#include "ZKLog.h"
#include "ZKPathUtilities.h"
#include "ZKPrefNotificationCenter.h"
#include "ZKRevealParameters.h"
#include "ZKRevealer.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Empty until one is installed; canGetInfo() reports just that.
ZKCommandHandler::InspectorOpener &inspectorOpener()
{
    static ZKCommandHandler::InspectorOpener opener;
    return opener;
}

QString &cachedDiffTool()
{
    static QString path;
    return path;
}
// Kept apart from the path because an empty path is a valid result too: it means that no tool was
// found, and the search is not repeated on each call.
bool s_diffToolLooked = false;

bool isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

// The file system root stands in for an unknown volume or one without a name.
QByteArray volumeName(const ZKFileDescPtr &desc)
{
    if (auto volume = desc->volume(); volume && !volume->name.isEmpty())
        return volume->name.toUtf8();
    return QByteArrayLiteral("/");
}
} // namespace

// ---- Get Info -----------------------------------------------------------------------------------

void ZKCommandHandler::setInspectorOpener(InspectorOpener opener)
{
    inspectorOpener() = std::move(opener);
}

bool ZKCommandHandler::canGetInfo()
{
    return bool(inspectorOpener());
}

void ZKCommandHandler::getInfoForDescs(const ZKFileDescList &descs, const QList<QRect> &, QWidget *window, bool summary)
{
    if (descs.isEmpty())
        return;
    // Only separate inspectors call for the question, as each item opens its own; a summary is a
    // single one whatever the number of items.
    if (summary || descs.size() < kGetInfoQuestionCount) {
        doGetInfoForDescs(descs, summary);
        return;
    }
    ZKSimpleAlert::Alert alert;
    alert.message = ZKLocalizedString(QStringLiteral("Really Open?"));
    alert.subMessage = ZKLocalizedString(QStringLiteral("Do you want to Get Info on all %d items?")).replace(QStringLiteral("%d"), QString::number(descs.size()));
    alert.window = window;
    alert.buttons = {ZKLocalizedString(QStringLiteral("OK")), ZKLocalizedString(QStringLiteral("Cancel"))};
    // The items are captured by value because the answer may come after this function has
    // returned. Button 0 is OK, the first in the list above.
    alert.result = [descs](int button, bool) {
        if (button == 0)
            doGetInfoForDescs(descs, false);
    };
    ZKSimpleAlert::runAlert(alert);
}

void ZKCommandHandler::getInfoForDesc(const ZKFileDescPtr &desc, const QRect &screenRect, QWidget *window)
{
    if (!desc)
        return;
    getInfoForDescs({desc}, screenRect.isEmpty() ? QList<QRect>{} : QList<QRect>{screenRect}, window, false);
}

void ZKCommandHandler::doGetInfoForDescs(const ZKFileDescList &descs, bool summary)
{
    // A copy, so that the timers below still call this opener if another is installed before they
    // fire.
    const InspectorOpener opener = inspectorOpener();
    if (!opener || descs.isEmpty())
        return;
    if (summary) {
        opener(descs);
        return;
    }
    // One inspector per item, each opened a moment after the answer, in item order.
    for (const ZKFileDescPtr &d : descs)
        QTimer::singleShot(50, qApp, [opener, d] { opener({d}); });
}

// ---- Copy path ------------------------------------------------------------------------------------

QByteArray ZKCommandHandler::shellEscapedPath(const QByteArray &path)
{
    // In a shell a backslash before a newline removes both, so such a path cannot be escaped
    // character by character. It is put in single quotes instead, where only the quote itself
    // needs care: it's becomes 'it'\''s'.
    if (path.contains('\n')) {
        QByteArray out = "'";
        for (char c : path) {
            if (c == '\'')
                out += "'\\''";
            else
                out += c;
        }
        return out + '\'';
    }
    QByteArray out;
    out.reserve(path.size() + 8);
    for (char c : path) {
        const auto u = static_cast<unsigned char>(c);
        const bool plain = (u >= 0x80) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '/' || c == '.' || c == '_' || c == '-' || c == '+' || c == ',' || c == ':' || c == '@' || c == '%';
        if (!plain)
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray ZKCommandHandler::pathText(const ZKFileDescPtr &desc, PathForm form)
{
    // Items without a path of their own give empty text, which pathsText() leaves out.
    if (!desc || desc->isComputer() || desc->nativePath().isEmpty())
        return {};
    const QByteArray &path = desc->nativePath();
    switch (form) {
    case Terminal: return shellEscapedPath(path);
    case Unix: return path;
    case HFS: {
        // The volume's name, then the components below its mount point; a ":" in a name
        // becomes "/" as the colon form writes it.
        QByteArray mount = "/";
        if (auto volume = desc->volume())
            mount = volume->mountPoint;
        QByteArray rest = path.startsWith(mount) ? path.mid(mount.size()) : path;
        while (rest.startsWith('/'))
            rest.remove(0, 1);
        // With the volume "USB" mounted at "/media/usb", the folder "/media/usb/a:b/c" leaves
        // "a:b/c" and ends as "USB:a/b:c:". The closing colon marks a directory.
        QByteArray out = volumeName(desc);
        for (const QByteArray &c : rest.split('/')) {
            if (c.isEmpty())
                continue;
            QByteArray part = c;
            part.replace(':', '/');
            out += ':' + part;
        }
        if (desc->isDirectory())
            out += ':';
        return out;
    }
    case Windows: {
        QByteArray out = path;
        out.replace('/', '\\');
        return out;
    }
    case URL: return ZKPathUtilities::fileURIForPath(path);
    case Name: return ZKPathUtilities::lastComponent(path);
    }
    return {};
}

QByteArray ZKCommandHandler::pathsText(const ZKFileDescList &descs, PathForm form)
{
    QByteArray out;
    bool first = true;
    for (const ZKFileDescPtr &d : descs) {
        const QByteArray line = pathText(d, form);
        if (line.isEmpty())
            continue;
        // The newline goes before every line but the first written one, so skipped items leave no
        // blank lines and the text has no trailing newline.
        if (!first)
            out += '\n';
        out += line;
        first = false;
    }
    return out;
}

void ZKCommandHandler::copyPaths(const ZKFileDescList &descs, PathForm form)
{
    const QByteArray text = pathsText(descs, form);
    // The clipboard exists only in a GUI application; under a plain QCoreApplication nothing is
    // copied.
    if (text.isEmpty() || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    auto *data = new QMimeData;
    // The bytes go in unconverted, so a file name that is not valid UTF-8 survives. The type that
    // promises UTF-8 is added only when the text keeps that promise.
    data->setData(QStringLiteral("text/plain"), text);
    if (ZKPathUtilities::isUtf8(text))
        data->setData(QStringLiteral("text/plain;charset=utf-8"), text);
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
}

// ---- The system file browser -------------------------------------------------------------------

const QString &ZKCommandHandler::fileManagerService()
{
    static const QString name = QStringLiteral("org.freedesktop.FileManager1");
    return name;
}

bool ZKCommandHandler::canRevealInFileManager()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(fileManagerService());
    if (!registered.isValid() || !registered.value())
        return false;
    // Our own process may hold the name (when Ombrix serves it): that is no other file browser.
    const QDBusReply<uint> pid = bus.interface()->servicePid(fileManagerService());
    // If the owner's process cannot be determined, it is taken to be another program.
    return !pid.isValid() || pid.value() != uint(QCoreApplication::applicationPid());
}

bool ZKCommandHandler::revealInFinder(const ZKFileDescList &descs)
{
    if (!canRevealInFileManager())
        return false;
    QStringList uris;
    for (const ZKFileDescPtr &d : descs) {
        // A null item or one without a path is shown as the root, and so is an empty list below.
        const QByteArray path = (d && !d->nativePath().isEmpty()) ? d->nativePath() : QByteArrayLiteral("/");
        uris << QString::fromLatin1(ZKPathUtilities::fileURIForPath(path));
    }
    if (uris.isEmpty())
        uris << QStringLiteral("file:///");
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService(), QStringLiteral("/org/freedesktop/FileManager1"),
                                                      fileManagerService(), QStringLiteral("ShowItems"));
    // ShowItems takes the URIs and a startup identifier, here empty. send() does not wait for a
    // reply, so true means only that the message was queued.
    call << uris << QString();
    return QDBusConnection::sessionBus().send(call);
}

// ---- A file menu's item ---------------------------------------------------------------------------

void ZKCommandHandler::fileMenuAction(const ZKFileDescPtr &desc, bool byKey)
{
    if (!desc)
        return;
    // Ctrl is part of the keys of the Home menu's items: only a click asks for another window.
    const ZKRevealBehavior behavior = byKey ? ZKRevealBehaviorThisBrowser : ZKRevealer::behaviorForEvent(ZKRevealBehaviorThisBrowser);
    // A document or folder is shown or opened from here: Ombrix comes forward first.
    if (!desc->isApplication())
        ZKRevealer::activateAllWindows(false, false);
    ZKRevealer::openItems({desc}, ZKRevealParameters::params(false, {{QStringLiteral("ui"), QStringLiteral("menu")}}), nullptr,
                          behavior);
}

// ---- Comparing ------------------------------------------------------------------------------------

QString ZKCommandHandler::opendiffToolPath(bool reload)
{
    QString &cached = cachedDiffTool();
    // Runs on the first call only, as the flag is set further down. The static observation then
    // lives as long as the process.
    if (!s_diffToolLooked) {
        // A tool chosen in the preferences is taken at once.
        ZKPrefNotificationCenter::sharedInstance().notifyForDefaults({kZKDiffToolPath});
        static const ZKObservation preference = ZKNotificationCenter::defaultCenter().addObserver(
            kZKPreferencesModifiedNotification, nullptr, [](const ZKNotification &n) {
                // Re-enters this function with the flag already set, so it skips the registration
                // and only searches again.
                if (ZKPrefNotificationCenter::isPreferenceChanged(n, kZKDiffToolPath))
                    opendiffToolPath(true);
            });
    }
    if (!s_diffToolLooked || reload) {
        // The stored tool while it is there, else the first of the usual ones on PATH.
        const QString pref = ZKUserDefaults::standardUserDefaults().stringForKey(kZKDiffToolPath);
        // Cleared first, so that a tool that has since disappeared does not linger. A usable
        // preference ends the loop below at its first pass; otherwise the first program found
        // wins.
        cached.clear();
        if (!pref.isEmpty() && ZKPathUtilities::pathOK(pref))
            cached = pref;
        for (const char *tool : {"meld", "kompare", "kdiff3", "diffuse"}) {
            if (!cached.isEmpty())
                break;
            cached = QStandardPaths::findExecutable(QString::fromLatin1(tool));
        }
        s_diffToolLooked = true;
    }
    return cached;
}

bool ZKCommandHandler::compareItem(const ZKFileDescPtr &a, const ZKFileDescPtr &b)
{
    const QString tool = opendiffToolPath(false);
    // Two files or two folders can be compared, but not one of each; a null item also counts as a
    // mismatch.
    const bool kindsMatch = a && b && a->isDirectory() == b->isDirectory();
    // The order matters: kindsMatch guarantees that both items exist before their paths are read
    // for the launch. The tool is checked again because the cached path may have been removed
    // since the search.
    if (tool.isEmpty() || !isExecutableFile(tool) || !kindsMatch
        || !QProcess::startDetached(tool, {QString::fromLocal8Bit(a->nativePath()), QString::fromLocal8Bit(b->nativePath())})) {
        QApplication::beep();
        return false;
    }
    return true;
}
