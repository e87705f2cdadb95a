/*
 * Switches start at login by writing, overriding or removing a desktop entry in the user's
 * autostart folder. setEnabled picks among these by whether a system entry of the same name
 * exists, and isEnabled applies the same precedence when reading back: the user's entry first,
 * then the system's. The launcher path is copied into the entry as it is written, so
 * setLauncherPath has to come before setEnabled and does not alter an entry already on disk.
 */
#include "QOLoginItem.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Empty selects the default launcher in the program's own folder.
QString s_launcherPath;

// A program path as an Exec value: quoted with its reserved characters escaped when it needs
// it, and then the backslashes of the value doubled, as desktop entries escape strings.
QString execValue(const QString &path)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    for (const QChar c : path)
        needsQuotes = needsQuotes || reserved.contains(c);
    QString arg = path;
    if (needsQuotes) {
        QString quoted;
        // Traced for /opt/My $App: the blank asks for quotes, the dollar sign gains a backslash,
        // giving "/opt/My \$App", and the doubling below turns that into "/opt/My \\$App".
        for (const QChar c : path) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                quoted += u'\\';
            quoted += c;
        }
        arg = u'"' + quoted + u'"';
    }
    // This must follow the quoting, because the backslashes added there need doubling too. A path
    // without quotes has no backslash, as that character is itself reserved.
    arg.replace(u'\\', QStringLiteral("\\\\"));
    return arg;
}

// An entry of that name in the system's autostart folders.
bool systemEntryExists()
{
    const QStringList dirs = qEnvironmentVariable("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")).split(u':', Qt::SkipEmptyParts);
    for (const QString &d : dirs)
        if (QDir::isAbsolutePath(d) && QFile::exists(d + QStringLiteral("/autostart/") + QOLoginItem::kEntryName))
            return true;
    return false;
}

bool writeEntry(const QString &text)
{
    const QString path = QOLoginItem::entryPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the entry only on commit, so a failed
    // write leaves the old entry whole. A write error also makes commit answer false, which is why
    // the result of write is not looked at.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(text.toUtf8());
    return f.commit();
}

} // namespace

QString QOLoginItem::entryPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/autostart/") + kEntryName;
}

QString QOLoginItem::launcherPath()
{
    return s_launcherPath.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/OmbrixLauncher") : s_launcherPath;
}

void QOLoginItem::setLauncherPath(const QString &path)
{
    s_launcherPath = path;
}

bool QOLoginItem::setEnabled(bool enabled)
{
    bool ok = true;
    if (enabled) {
        ok = writeEntry(QStringLiteral("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Ombrix\n"
                                       "Comment=Starts Ombrix when you log in\n"
                                       "Exec=%1\n"
                                       "Icon=org.ombrix.Ombrix\n"
                                       "Terminal=false\n"
                                       "NoDisplay=true\n"
                                       "X-GNOME-Autostart-enabled=true\n")
                            .arg(execValue(launcherPath())));
    } else if (systemEntryExists()) {
        // Removing the user's entry here would let the system's entry take effect again, so a
        // hidden one is written over it.
        ok = writeEntry(QStringLiteral("[Desktop Entry]\n"
                                       "Type=Application\n"
                                       "Name=Ombrix\n"
                                       "Exec=%1\n"
                                       "Hidden=true\n")
                            .arg(execValue(launcherPath())));
    } else if (QFile::exists(entryPath())) {
        // With no entry in either place the feature is already off, and ok stays true.
        ok = QFile::remove(entryPath());
    }
    if (!ok)
        qWarning("QOLoginItem: cannot %s %s", enabled ? "write" : "remove", qPrintable(entryPath()));
    return ok;
}

bool QOLoginItem::isEnabled()
{
    const bool user = QFile::exists(entryPath());
    if (!user)
        return systemEntryExists();
    QSettings entry(entryPath(), QSettings::IniFormat);
    // Only the exact text "true" counts as off; an entry without the Hidden key reads as an empty
    // string and is enabled.
    return entry.value(QStringLiteral("Desktop Entry/Hidden")).toString() != QStringLiteral("true");
}
