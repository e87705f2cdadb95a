#include "ZKAtomicFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString errnoText(const char *what, const QString &path)
{
    return QStringLiteral("%1 %2: %3").arg(QLatin1String(what), path, QString::fromLocal8Bit(std::strerror(errno)));
}
} // namespace

bool ZKAtomicFile::write(const QString &path, const QByteArray &data, QString *error, unsigned newFileMode)
{
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) {
        if (error)
            *error = QStringLiteral("cannot create folder %1").arg(info.absolutePath());
        return false;
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    mode_t mode = newFileMode;
    struct stat st;
    if (::stat(target.constData(), &st) == 0)
        mode = st.st_mode & 07777;

    QByteArray tmp = target + ".tmp-XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        if (error)
            *error = errnoText("cannot create a temporary file beside", path);
        return false;
    }
    bool ok = true;
    const char *p = data.constData();
    qsizetype left = data.size();
    while (ok && left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= n;
    }
    if (ok)
        ok = ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!ok && error)
        *error = errnoText("cannot write", path);
    if (::close(fd) != 0 && ok) {
        ok = false;
        if (error)
            *error = errnoText("cannot close", path);
    }
    if (ok && ::rename(tmp.constData(), target.constData()) != 0) {
        ok = false;
        if (error)
            *error = errnoText("cannot replace", path);
    }
    if (!ok)
        ::unlink(tmp.constData());
    return ok;
}

bool ZKAtomicFile::read(const QString &path, QByteArray *data, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    *data = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        if (error)
            *error = f.errorString();
        return false;
    }
    return true;
}

QString ZKAtomicFile::moveAside(const QString &path)
{
    QString aside = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    for (int i = 2; QFileInfo::exists(aside); ++i)
        aside = path + QStringLiteral(".corrupt-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")) + QStringLiteral("-%1").arg(i);
    if (::renameat2(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                    RENAME_NOREPLACE) != 0)
        return {};
    return aside;
}
