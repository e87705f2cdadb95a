/*
 * Answers whether a folder is shared by scanning the usershare definitions on each call. The
 * definition folder is settled first, then each file's path lines are compared with the folder
 * asked about. Only the override is kept between calls, under a mutex, so edits to the
 * configuration or the definitions show at the next lookup.
 */
#include "ZKUsershares.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>

namespace {
QMutex &overrideLock()
{
    static QMutex lock;
    return lock;
}

QString &overridePath()
{
    static QString path;
    return path;
}

// At most `limit` bytes of a regular file (links are not followed); null when it is anything else,
// cannot be read or is bigger.
QByteArray readBounded(const QString &path, qint64 limit)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile() || info.size() > limit)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The file may have grown since its size was checked. Asking for one byte more than the limit
    // tells a file of exactly that size from a longer one, which is dropped whole instead of being
    // cut.
    QByteArray data = file.read(limit + 1);
    if (data.size() > limit)
        return {};
    return data;
}

QString cleanFolderPath(const QString &path)
{
    QString clean = QDir::cleanPath(path);
    while (clean.size() > 1 && clean.endsWith(QLatin1Char('/')))
        clean.chop(1);
    return clean;
}
} // namespace

void ZKUsershares::setUsersharePathOverride(const QString &path)
{
    QMutexLocker locker(&overrideLock());
    overridePath() = path;
}

QString ZKUsershares::usersharePathFromConfig(const QByteArray &config)
{
    bool inGlobal = true;   // lines before any section belong to [global]
    QString found;
    for (const QByteArray &raw : config.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            inGlobal = line.toLower() == "[global]";
            continue;
        }
        const int eq = line.indexOf('=');
        if (!inGlobal || eq < 0)
            continue;
        QByteArray key = line.left(eq).trimmed().toLower();
        // With case and inner spaces gone, "UserShare Path" and "usersharepath" are the same key.
        // The last such line in [global] wins.
        key.replace(' ', "");
        if (key == "usersharepath")
            found = QString::fromUtf8(line.mid(eq + 1).trimmed());
    }
    return found;
}

QString ZKUsershares::usersharePath()
{
    {
        // The path is copied while the lock is held, and the lock is released before the
        // configuration file is read.
        QMutexLocker locker(&overrideLock());
        if (!overridePath().isEmpty())
            return overridePath();
    }
    const QString configured = usersharePathFromConfig(readBounded(kSambaConfigPath, kMaxConfigSize));
    return configured.isEmpty() ? kDefaultUsersharePath : configured;
}

bool ZKUsershares::isSharedPath(const QString &path)
{
    if (path.isEmpty())
        return false;
    const QString wanted = cleanFolderPath(path);
    // Empty when nothing exists at the path. Only the folder asked about is resolved, not the one
    // in the definition: a link /home/u/pub to /srv/data matches "path=/srv/data" through this
    // value and "path=/home/u/pub" through the other.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QDir folder(usersharePath());
    if (!folder.exists())
        return false;
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        // A rejected file gives empty data, which splits into one empty line and matches nothing.
        const QByteArray data = readBounded(folder.filePath(name), kMaxDefinitionSize);
        for (const QByteArray &raw : data.split('\n')) {
            const QByteArray line = raw.trimmed();
            if (!line.startsWith("path="))
                continue;
            const QString shared = QString::fromUtf8(line.mid(5));
            if (shared.isEmpty() || !shared.startsWith(QLatin1Char('/')))
                continue;
            const QString clean = cleanFolderPath(shared);
            if (clean == wanted || (!canonical.isEmpty() && clean == canonical))
                return true;
        }
    }
    return false;
}

bool ZKUsershares::isSharedDirectory(const ZKFileDescPtr &dir)
{
    return dir && isSharedPath(dir->path());
}
