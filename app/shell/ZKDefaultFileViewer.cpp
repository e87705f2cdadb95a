#include "ZKDefaultFileViewer.h"

#include "QOTask.h"
#include "ZKAtomicFile.h"
#include "ZKPerform.h"
#include "ZKSimpleAlert.h"
#include "ZKUserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>

namespace {
const QString kDesktopFile = QStringLiteral("org.ombrix.Ombrix.desktop");
const QString kFolderType = QStringLiteral("inode/directory");
const QString kDefaultGroup = QStringLiteral("[Default Applications]");

// A desktop file identifier, nothing a tool could read as an option or a path.
bool isDesktopFileId(const QString &id)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*\\.desktop$"));
    return valid.match(id).hasMatch();
}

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
    return QStringLiteral("[Desktop Entry]\nType=Application\nName=Ombrix\nGenericName=File Manager\n"
                          "Comment=Browse and manage files in two panes and tabs\nExec=%1 %U\n"
                          "Icon=system-file-manager\nTerminal=false\nStartupNotify=true\n"
                          "Categories=Qt;System;FileTools;FileManager;\nMimeType=inode/directory;\n")
        .arg(execProgram(QCoreApplication::applicationFilePath()))
        .toUtf8();
}

QString folderHandler(bool *ok)
{
    const QVariantMap query = QOTask::launchSync(xdgMime(), {QStringLiteral("query"), QStringLiteral("default"), kFolderType});
    *ok = query.value(kQOTaskStatus).toInt() == 0;
    return query.value(kQOTaskOutput).toString().trimmed();
}

QString toolFailure(const QVariantMap &result)
{
    const QString error = result.value(kQOTaskError).toString().trimmed();
    return error.isEmpty() ? QStringLiteral("xdg-mime ended with status %1").arg(result.value(kQOTaskStatus).toInt()) : error;
}

// What the worker does; answers the message of a failure, empty on success.
QString turnOn(const QString &applicationsFolder, QString *previous)
{
    bool ok = false;
    const QString current = folderHandler(&ok);
    if (ok && current != kDesktopFile && isDesktopFileId(current))
        *previous = current;
    // Written again when it differs: an entry left by an earlier build may name another program
    // or a line xdg-mime cannot use.
    const QString installed = applicationsFolder + QLatin1Char('/') + kDesktopFile;
    const QByteArray entry = installedDesktopFile();
    QFile existing(installed);
    if (!existing.open(QIODevice::ReadOnly) || existing.readAll() != entry) {
        existing.close();
        QDir().mkpath(applicationsFolder);
        if (!ZKAtomicFile::write(installed, entry, nullptr, 0644))
            return QStringLiteral("%1 could not be written").arg(installed);
    }
    const QVariantMap set = QOTask::launchSync(xdgMime(), {QStringLiteral("default"), kDesktopFile, kFolderType});
    if (set.value(kQOTaskStatus).toInt() != 0)
        return toolFailure(set);
    // xdg-mime writes the line whatever it will answer afterwards: what counts is its answer.
    const QString now = folderHandler(&ok);
    if (now != kDesktopFile)
        return QStringLiteral("Folders still open with %1: the desktop does not take %2 (its program is %3)")
            .arg(now.isEmpty() ? QStringLiteral("no program") : now, installed, QCoreApplication::applicationFilePath());
    return QString();
}

QString turnOff(const QString &previous, const QString &mimeappsPath)
{
    if (isDesktopFileId(previous)) {
        const QVariantMap set = QOTask::launchSync(xdgMime(), {QStringLiteral("default"), previous, kFolderType});
        return set.value(kQOTaskStatus).toInt() == 0 ? QString() : toolFailure(set);
    }
    QString error;
    ZKDefaultFileViewer::removeDefaultHandler(mimeappsPath, kDesktopFile, &error);
    return error;
}
} // namespace

ZKDefaultFileViewer::ZKDefaultFileViewer(QObject *parent) : QObject(parent)
{
    ZKUserDefaults::standardUserDefaults().observeKey(this, kOmbrixIsDefaultFileViewer,
                                                      [this](const QVariant &value) { apply(value.toBool()); });
    connect(this, &ZKDefaultFileViewer::finished, this, [](bool, const QString &message) {
        if (message.isEmpty())
            return;
        ZKSimpleAlert::Alert alert;
        alert.message = tr("Ombrix could not change the program that opens folders.");
        alert.subMessage = message;
        ZKSimpleAlert::runAlert(alert);
    });
}

void ZKDefaultFileViewer::apply(bool on)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    const QString previous = defaults.stringForKey(kZKPreviousFileViewer);
    const QString applications = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications");
    const QString mimeapps = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/mimeapps.list");
    QPointer<ZKDefaultFileViewer> self(this);
    QThreadPool::globalInstance()->start([self, on, previous, applications, mimeapps] {
        QString remembered;
        const QString message = on ? turnOn(applications, &remembered) : turnOff(previous, mimeapps);
        ZKPerform::onMainThread([self, on, remembered, message] {
            if (!self)
                return;
            if (!remembered.isEmpty())
                ZKUserDefaults::standardUserDefaults().setObject(kZKPreviousFileViewer, remembered);
            Q_EMIT self->finished(on, message);
        });
    });
}

bool ZKDefaultFileViewer::removeDefaultHandler(const QString &mimeappsPath, const QString &desktopFile, QString *error)
{
    QFile file(mimeappsPath);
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
            inDefaults = line == kDefaultGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals <= 0) {
            *error = QStringLiteral("%1 is not a list of applications (line %2); it was left as it is").arg(mimeappsPath).arg(i + 1);
            return false;
        }
        if (!inDefaults || line.left(equals).trimmed() != kFolderType)
            continue;
        QStringList handlers = line.mid(equals + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
        if (handlers.removeAll(desktopFile) == 0)
            continue;
        changed = true;
        if (handlers.isEmpty()) {
            lines.removeAt(i--);
        } else {
            lines[i] = kFolderType + QLatin1Char('=') + handlers.join(QLatin1Char(';')) + QLatin1Char(';');
        }
    }
    if (!changed)
        return true;
    if (!ZKAtomicFile::write(mimeappsPath, lines.join(QLatin1Char('\n')).toUtf8(), nullptr, 0644)) {
        *error = QStringLiteral("%1 could not be written").arg(mimeappsPath);
        return false;
    }
    return true;
}
