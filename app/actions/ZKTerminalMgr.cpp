/*
 * Turns a list of items into terminal starts. showInTerminal() reads both user defaults once,
 * reduces the items to distinct folders and sends each to Ombrix's own terminal manager or to an
 * external program. For the external way, configuredTerminal() supplies the base argument vector,
 * terminalCommand() adds options from a table looked up by program name, and showPathInTerminal()
 * starts the result.
 */
#include "ZKTerminalMgr.h"

#include "QOTerminalManager.h"
#include "ZKDesktopEntry.h"
#include "ZKLaunchServices.h"
#include "ZKLog.h"
#include "ZKUserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

namespace {

// How the terminals Ombrix knows take a folder and a tab or window request. The folder option
// takes the folder as the next argument; a terminal without one works in the folder it is started in.
struct KnownTerminal {
    const char *program;
    const char *folderOption;      // the option whose next argument is the folder, or null
    const char *tabOption;         // a new tab of a running instance, or null (windows only)
    const char *windowOption;      // a new window, or null (the default)
};

constexpr KnownTerminal kKnownTerminals[] = {
    {"gnome-terminal", "--working-directory", "--tab", "--window"},
    {"konsole", "--workdir", "--new-tab", nullptr},
    {"xfce4-terminal", "--working-directory", "--tab", "--window"},
    {"kitty", "--directory", nullptr, nullptr},
    {"alacritty", "--working-directory", nullptr, nullptr},
    {"foot", "--working-directory", nullptr, nullptr},
    {"xterm", nullptr, nullptr, nullptr},
};

// Matches on the last path component: "/usr/bin/kitty" has its last slash at 8, so the name starts
// at 9. Without a slash lastIndexOf() gives -1 and the whole string is compared. The result points
// into the static table, or is null for an unknown program.
const KnownTerminal *knownTerminal(const QByteArray &program)
{
    const QByteArray base = program.mid(program.lastIndexOf('/') + 1);
    for (const KnownTerminal &t : kKnownTerminals)
        if (base == t.program)
            return &t;
    return nullptr;
}

} // namespace

ZKTerminalMgr &ZKTerminalMgr::sharedInstance()
{
    // Allocated once and never deleted, so it stays usable for code that runs while the process
    // exits.
    static ZKTerminalMgr *instance = new ZKTerminalMgr;
    return *instance;
}

void ZKTerminalMgr::setStarterForTesting(Starter starter)
{
    m_starter = std::move(starter);
}

QList<QByteArray> ZKTerminalMgr::configuredTerminal()
{
    const QString setting = ZKUserDefaults::standardUserDefaults().stringForKey(kTerminalApplicationPathKey).trimmed();
    if (setting.isEmpty())
        return {};
    if (setting.endsWith(QLatin1String(".desktop"))) {
        const ZKDesktopEntryPtr entry = ZKLaunchServices::applicationForPath(setting);
        if (!entry || !entry->isApplication()) {
            ZKLog("ZKTerminalMgr", "configuredTerminal", QStringLiteral("%1 is not an application; using Ombrix's terminal").arg(setting));
            return {};
        }
        // The entry's command without its file codes (they expand to nothing without targets).
        const QList<QList<QByteArray>> lines = entry->commandLines({});
        if (lines.isEmpty() || lines.first().isEmpty())
            return {};
        return lines.first();
    }
    // An executable: a path, or a name in PATH.
    const QString program = setting.contains(QLatin1Char('/')) ? setting : QStandardPaths::findExecutable(setting);
    const QFileInfo info(program);
    if (program.isEmpty() || !info.isFile() || !info.isExecutable()) {
        ZKLog("ZKTerminalMgr", "configuredTerminal", QStringLiteral("%1 cannot be run; using Ombrix's terminal").arg(setting));
        return {};
    }
    // Made absolute because the program is started with the target folder as working directory,
    // where a relative path could mean another file.
    return {QFile::encodeName(info.absoluteFilePath())};
}

QList<QByteArray> ZKTerminalMgr::terminalCommand(const QList<QByteArray> &terminal, const QByteArray &path, int behaviour)
{
    if (terminal.isEmpty())
        return {};
    QList<QByteArray> argv = terminal;
    if (const KnownTerminal *known = knownTerminal(terminal.first())) {
        // Only kNewWindowAlways picks the window option; every other value asks for a tab. For
        // konsole, 0 adds "--new-tab" while 3 adds nothing, as its windowOption is null. An
        // unknown program keeps its arguments unchanged and gets the folder only as working
        // directory.
        const char *mode = behaviour == kNewWindowAlways ? known->windowOption : known->tabOption;
        if (mode)
            argv << QByteArray(mode);
        if (known->folderOption && !path.isEmpty())
            argv << QByteArray(known->folderOption) << path;
    }
    return argv;
}

bool ZKTerminalMgr::showPathInTerminal(const QByteArray &path, const QList<QByteArray> &terminal, int behaviour)
{
    const QList<QByteArray> argv = terminalCommand(terminal, path, behaviour);
    if (argv.isEmpty())
        return false;
    // With no folder the terminal starts in the home directory, and terminalCommand() has left out
    // the folder option.
    const QByteArray dir = path.isEmpty() ? QFile::encodeName(QDir::homePath()) : path;
    QString error;
    const bool ok = m_starter ? m_starter(argv, dir, &error) : ZKLaunchServices::startDetached(argv, dir, &error);
    if (!ok)
        ZKLog("ZKTerminalMgr", "showPathInTerminal", error);
    return ok;
}

void ZKTerminalMgr::showInTerminalWithBehavior(int behaviour, const QString &directory)
{
    switch (behaviour) {
    case kNewTab:
    case kNewTabToo:
        QOTerminalManager::sharedManager().addTerminalWithDirectory(directory);
        break;
    case kNewWindow:
    case kNewWindowAlways:
        QOTerminalManager::sharedManager().createTerminalWithDirectory(directory);
        break;
    default:
        ZKLog("ZKTerminalMgr", "showInTerminalWithBehavior", QStringLiteral("unknown behaviour %1: nothing opens").arg(behaviour));
        break;
    }
}

void ZKTerminalMgr::showInTerminal(const ZKFileDescList &descs)
{
    const qint64 stored = ZKUserDefaults::standardUserDefaults().integerForKey(kOpenInTerminalBehaviorKey);
    // The range is tested on the 64-bit value before narrowing; otherwise 4294967299 could turn
    // into 3 and pass as a valid setting. Anything outside 0 to 3 becomes -1.
    const int behaviour = stored >= 0 && stored <= kNewWindowAlways ? int(stored) : -1;
    const QList<QByteArray> terminal = configuredTerminal();
    // This has to stop here: terminalCommand() would take -1 for a tab request. Ombrix's own
    // terminal needs no such test, since the switch in showInTerminalWithBehavior() logs unknown
    // values itself.
    if (!terminal.isEmpty() && behaviour < 0) {
        ZKLog("ZKTerminalMgr", "showInTerminal", QStringLiteral("unknown behaviour %1: nothing opens").arg(stored));
        return;
    }
    auto open = [&](const QByteArray &path) {
        if (terminal.isEmpty())
            showInTerminalWithBehavior(behaviour, QFile::decodeName(path));
        else
            showPathInTerminal(path, terminal, behaviour);
    };
    if (descs.isEmpty()) {
        open({});
        return;
    }
    QSet<QByteArray> seen;
    // The limit counts list positions, not opened terminals, so skipped entries use it up too. For
    // folders a, a, b, c, d the loop sees a, a, b, c and opens three terminals.
    for (int i = 0; i < descs.size() && i < kMaxFolders; ++i) {
        ZKFileDescPtr desc = descs[i];
        if (!desc || desc->isComputer())
            continue;
        // Files are replaced by their parent before the duplicate test, so two files selected in
        // one folder open a single terminal there.
        if (!desc->isDirectory())
            desc = desc->parentDesc();
        if (!desc)
            continue;
        const QByteArray path = desc->nativePath();
        if (seen.contains(path))
            continue;
        seen.insert(path);
        open(path);
    }
}
