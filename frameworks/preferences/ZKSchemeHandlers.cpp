/*
 * Finds out and changes which program the desktop opens a MIME type with, by running xdg-mime and,
 * to remove an entry, by editing mimeapps.list. The public calls hand the blocking work to a pool
 * thread and return to the main thread, where the defaults are written and the outcome is
 * delivered. takeOver and giveBack are opposites: the handler found by the first is remembered
 * under its MIME type for the second to restore. Failures travel as text, and an empty text means
 * success. The "file" scheme bypasses all this and only sets a default.
 */
#include "ZKSchemeHandlers.h"

#include "QOTask.h"
#include "ZKAtomicFile.h"
#include "ZKPerform.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

namespace {
const QString kDefaultGroup = QStringLiteral("[Default Applications]");

QString xdgMime()
{
    return QStringLiteral("xdg-mime");
}

// The program as the Exec line names it. xdg-mime (1.1.3) takes the line's first word as it is and
// looks it up as a command: a quoted path names nothing for it, so a path that needs no quoting is
// written bare. One that does (a space, a quote, a shell character) is quoted as desktop entries
// quote it; xdg-mime then ignores the entry, and the check after setting the handler says so.
QString execProgram(const QString &program)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@-]+$"));
    if (plain.match(program).hasMatch())
        return program;
    QString quoted = program;
    // Backslashes go first, since the later steps add some that this pass must not double. The
    // second pass doubles them on purpose: a$b becomes a\$b and then a\\$b. Line breaks are
    // replaced last so that their backslash stays single.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('"'), QStringLiteral("\\\""))
        .replace(QLatin1Char('`'), QStringLiteral("\\`"))
        .replace(QLatin1Char('$'), QStringLiteral("\\$"));
    // The argument's escapes, then those of the value it stands in.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// The desktop file as installed for this user: it starts this very program.
QByteArray installedDesktopFile()
{
    // arg() fills only %1; %U stays in the text for the desktop to replace with the URLs to open.
    // takeOver compares the installed file with these bytes, so any change here makes it write the
    // file again.
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Ombrix\nGenericName=File Manager\n"
                          "Comment=Browse and manage files in two panes and tabs\nExec=%1 %U\n"
                          "Icon=system-file-manager\nTerminal=false\nStartupNotify=true\n"
                          "Categories=Qt;System;FileTools;FileManager;\nMimeType=inode/directory;\n")
        .arg(execProgram(QCoreApplication::applicationFilePath()))
        .toUtf8();
}

// Falls back on the exit status when there is no error text, so the message is never empty;
// callers would take an empty one for success.
QString toolFailure(const QVariantMap &result)
{
    const QString error = result.value(kQOTaskError).toString().trimmed();
    return error.isEmpty() ? QStringLiteral("xdg-mime ended with status %1").arg(result.value(kQOTaskStatus).toInt()) : error;
}

QString applicationsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
}

QString mimeappsList()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
}
} // namespace

// The object is never deleted, so tasks still in the pool can hold a plain `this`.
ZKSchemeHandlers &ZKSchemeHandlers::sharedInstance()
{
    static ZKSchemeHandlers *handlers = new ZKSchemeHandlers;
    return *handlers;
}

// "mailto" becomes "x-scheme-handler/mailto". The scheme is used as given, without changing its
// case.
QString ZKSchemeHandlers::mimeTypeForScheme(const QString &scheme)
{
    return scheme == QLatin1String("file") ? QStringLiteral("inode/directory") : QStringLiteral("x-scheme-handler/") + scheme;
}

// "a.b.desktop" passes; "-a.desktop", "dir/a.desktop" and an empty text do not. Refusing the empty
// text is how takeOver and giveBack notice that there is no earlier handler.
bool ZKSchemeHandlers::isDesktopFileId(const QString &id)
{
    // A desktop file identifier, nothing a tool could read as an option or a path.
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*\\.desktop$"));
    return valid.match(id).hasMatch();
}

// Blocks until the tool ends, so it is called from pool threads. `ok` must not be null; it tells a
// failed query from an empty answer.
QString ZKSchemeHandlers::handler(const QString &mimeType, bool *ok)
{
    const QVariantMap query = QOTask::launchSync(xdgMime(), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    *ok = query.value(kQOTaskStatus).toInt() == 0;
    return query.value(kQOTaskOutput).toString().trimmed();
}

QString ZKSchemeHandlers::takeOver(const QString &mimeType, const QString &applicationsFolder, QString *previous)
{
    bool ok = false;
    // The current handler has to be asked for first: once the new one is set, it can no longer be
    // found out.
    const QString current = handler(mimeType, &ok);
    // Ombrix itself is not remembered, or giving back would set it again. `previous` may be filled
    // even if a later step fails, and setOmbrixHandles stores it in that case too.
    if (ok && current != kDesktopFile && isDesktopFileId(current))
        *previous = current;
    // Written again when it differs: an entry left by an earlier build may name another program
    // or a line xdg-mime cannot use.
    const QString installed = applicationsFolder + QLatin1Char('/') + kDesktopFile;
    const QByteArray entry = installedDesktopFile();
    QFile existing(installed);
    // A missing or unreadable file counts as different. The result of mkpath is not looked at,
    // because a folder that could not be made shows up as a failed write.
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != entry) {
        existing.close();
        QDir().mkpath(applicationsFolder);
        if (!ZKAtomicFile::write(installed, entry, nullptr, 0644))
            return QStringLiteral("%1 could not be written").arg(installed);
    }
    // The desktop file has to be in place by now, as the tool is given only its name.
    const QVariantMap set = QOTask::launchSync(xdgMime(), {QStringLiteral("default"), kDesktopFile, mimeType});
    if (set.value(kQOTaskStatus).toInt() != 0)
        return toolFailure(set);
    // xdg-mime writes the line whatever it will answer afterwards: what counts is its answer.
    const QString now = handler(mimeType, &ok);
    if (now != kDesktopFile)
        return QStringLiteral("%1 still opens with %2: the desktop does not take %3 (its program is %4)")
            .arg(mimeType, now.isEmpty() ? QStringLiteral("no program") : now, installed, QCoreApplication::applicationFilePath());
    return QString();
}

QString ZKSchemeHandlers::giveBack(const QString &mimeType, const QString &previous, const QString &mimeappsPath)
{
    // Without a usable earlier handler there is nothing to set, so Ombrix's own entry is taken out
    // of the list and the desktop falls back on its other choices.
    if (isDesktopFileId(previous)) {
        const QVariantMap set = QOTask::launchSync(xdgMime(), {QStringLiteral("default"), previous, mimeType});
        return set.value(kQOTaskStatus).toInt() == 0 ? QString() : toolFailure(set);
    }
    QString error;
    removeDefaultHandler(mimeappsPath, mimeType, kDesktopFile, &error);
    return error;
}

// Works on the file's lines, so comments, other groups and their order survive. Writing happens
// once, at the end: a malformed line found on the way leaves the file untouched. `error` must not
// be null and is set only on failure.
bool ZKSchemeHandlers::removeDefaultHandler(const QString &mimeappsPath, const QString &mimeType, const QString &desktopFile, QString *error)
{
    QFile file(mimeappsPath);
    // No file means no entry to remove, which counts as success.
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read").arg(mimeappsPath);
        return false;
    }
    const QByteArray content = file.readAll();
    file.close();
    QStringList lines = QString::fromUtf8(content).split(QLatin1Char('\n'));
    bool inDefaults = false;
    bool changed = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Each group header decides anew, so the same MIME type under another group, such as
            // added associations, is not touched.
            inDefaults = line == kDefaultGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Catches a line without an equals sign (-1) and one with nothing before it (0), in
        // whichever group it stands.
        if (equals <= 0) {
            *error = QStringLiteral("%1 is not a list of applications (line %2); it was left as it is").arg(mimeappsPath).arg(i + 1);
            return false;
        }
        if (!inDefaults || line.left(equals).trimmed() != mimeType)
            continue;
        // The closing semicolon would give an empty last part, so empty parts are skipped.
        // Removing b.desktop from "a.desktop;b.desktop;" leaves "a.desktop;", with the semicolon
        // put back below.
        QStringList handlers = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (handlers.removeAll(desktopFile) == 0)
            continue;
        changed = true;
        if (handlers.isEmpty()) {
            lines.removeAt(i--);
        } else {
            lines[i] = mimeType + QLatin1Char('=') + handlers.join(QLatin1Char(';')) + QLatin1Char(';');
        }
    }
    // Without a change the file is not rewritten.
    if (!changed)
        return true;
    // Joining with the same character that split the text restores the untouched lines and the
    // final line break.
    if (!ZKAtomicFile::write(mimeappsPath, lines.join(QLatin1Char('\n')).toUtf8(), nullptr, 0644)) {
        *error = QStringLiteral("%1 could not be written").arg(mimeappsPath);
        return false;
    }
    return true;
}

// The answer arrives on the main thread and is dropped if `context` has been destroyed by then; a
// null context therefore gets no answer. A query that yields no handler answers false.
void ZKSchemeHandlers::query(const QString &scheme, QObject *context, std::function<void(bool)> answer)
{
    const QString mimeType = mimeTypeForScheme(scheme);
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([mimeType, guard, answer] {
        bool ok = false;
        const bool ombrix = handler(mimeType, &ok) == kDesktopFile;
        ZKPerform::onMainThread([guard, answer, ombrix] {
            if (guard)
                answer(ombrix);
        });
    });
}

// The outcome comes through finished(): for "file" before this call returns, for other schemes
// later from the main thread. Listeners have to be connected before the call.
void ZKSchemeHandlers::setOmbrixHandles(const QString &scheme, bool on)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    if (scheme == QLatin1String("file")) {
        // The application's folder handler does the work.
        defaults.setBool(kZKOmbrixIsDefaultFileViewer, on);
        Q_EMIT finished(scheme, on, QString());
        return;
    }
    const QString mimeType = mimeTypeForScheme(scheme);
    // The defaults and paths are read here and copied into the task, which keeps the pool thread
    // away from the defaults.
    const QString previous = defaults.dictionaryForKey(kZKPreviousSchemeHandlers).value(mimeType).toString();
    const QString applications = applicationsFolder();
    const QString mimeapps = mimeappsList();
    QThreadPool::globalInstance()->start([this, scheme, mimeType, on, previous, applications, mimeapps] {
        QString remembered;
        const QString message = on ? takeOver(mimeType, applications, &remembered) : giveBack(mimeType, previous, mimeapps);
        ZKPerform::onMainThread([this, scheme, mimeType, on, remembered, message] {
            // Stored before finished() is emitted, so listeners already see it. Giving back leaves
            // `remembered` empty, and the earlier entry stays in the defaults.
            if (!remembered.isEmpty()) {
                ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
                // Read again instead of carried through the task: another scheme may have stored
                // its handler meanwhile, and only this MIME type's entry is to change.
                QVariantMap handlers = defaults.dictionaryForKey(kZKPreviousSchemeHandlers);
                handlers.insert(mimeType, remembered);
                defaults.setObject(kZKPreviousSchemeHandlers, handlers);
            }
            Q_EMIT finished(scheme, on, message);
        });
    });
}
