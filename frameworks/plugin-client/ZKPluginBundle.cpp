#include "ZKPluginBundle.h"
#include "ZKPropertyList.h"
#include "ZKTrustedPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

ZKPluginObject::~ZKPluginObject() = default;

namespace {

// The whole of a regular file open at `fd`; false for anything else.
bool readRegularFile(int fd, QByteArray *data)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // What the stat said is read; a manifest written meanwhile is read at the next start.
    data->resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < data->size()) {
        const ssize_t n = ::read(fd, data->data() + done, size_t(data->size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += n;
    }
    data->resize(done);
    return true;
}

} // namespace

std::optional<ZKPluginBundle> ZKPluginBundle::bundleWithPath(const QString &path, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<ZKPluginBundle> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    // Folders are read at every start: the manifest is opened straight away, and only a folder that
    // has none is looked at more closely, to say why. Not blocking: a FIFO in its place is no file.
    const QString plist = path + QStringLiteral("/Contents/Info.plist");
    const int fd = ::open(QFile::encodeName(plist).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (!QFileInfo(path).isDir())
            return refuse(QStringLiteral("%1 is no folder").arg(path));
        return refuse(QStringLiteral("%1 has no Contents/Info.plist").arg(path));
    }
    QByteArray data;
    const bool read = readRegularFile(fd, &data);
    ::close(fd);
    if (!read)
        return refuse(QStringLiteral("%1 has no Contents/Info.plist").arg(path));
    QString why;
    const QVariant info = ZKPropertyList::fromData(data, &why);
    if (info.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("%1: %2").arg(plist, why.isEmpty() ? QStringLiteral("not a dictionary") : why));
    ZKPluginBundle b;
    b.m_path = QDir::cleanPath(path.startsWith(QLatin1Char('/')) ? path : QFileInfo(path).absoluteFilePath());
    b.m_info = info.toMap();
    return b;
}

namespace {
QString descriptorPath(int fd)
{
    return QStringLiteral("/proc/self/fd/%1").arg(fd);
}
} // namespace

std::optional<ZKPluginBundle> ZKPluginBundle::trustedBundleWithPath(const QString &path, uid_t owner, QString *error)
{
    auto refuse = [&](const QString &why) -> std::optional<ZKPluginBundle> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    if (!path.startsWith(QLatin1Char('/')) || QDir::cleanPath(path) != path)
        return refuse(QStringLiteral("%1 is not a plain absolute path").arg(path));
    QString why;
    const int plistFd = ZKTrustedPath::open(QFile::encodeName(path + QStringLiteral("/Contents/Info.plist")), owner, &why);
    if (plistFd < 0)
        return refuse(why);
    const QVariant info = ZKPropertyList::readFile(descriptorPath(plistFd), &why);
    ::close(plistFd);
    if (info.typeId() != QMetaType::QVariantMap)
        return refuse(QStringLiteral("%1/Contents/Info.plist: %2").arg(path, why.isEmpty() ? QStringLiteral("not a dictionary") : why));
    ZKPluginBundle b;
    b.m_path = path;
    b.m_info = info.toMap();
    const QString library = b.executablePath();
    if (library.isEmpty())
        return refuse(QStringLiteral("%1: no CFBundleExecutable").arg(path));
    const int libraryFd = ZKTrustedPath::open(QFile::encodeName(library), owner, &why);
    if (libraryFd < 0)
        return refuse(why);
    b.m_checkedLibrary = std::shared_ptr<const int>(new int(libraryFd), [](const int *fd) {
        ::close(*fd);
        delete fd;
    });
    return b;
}

QString ZKPluginBundle::infoString(const QString &key) const
{
    const QVariant v = m_info.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : QString();
}

bool ZKPluginBundle::infoBool(const QString &key, bool def) const
{
    const QVariant v = m_info.value(key);
    return v.typeId() == QMetaType::Bool ? v.toBool() : def;
}

QString ZKPluginBundle::executablePath() const
{
    const QString name = infoString(kZKBundleExecutableKey);
    // A name inside the bundle's Contents/Linux, never a way out of it nor a hidden file.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.startsWith(QLatin1Char('.')))
        return {};
    return m_path + QStringLiteral("/Contents/Linux/") + name;
}

std::unique_ptr<ZKPluginObject> ZKPluginBundle::makePrincipalObject(QString *error) const
{
    auto refuse = [&](const QString &why) -> std::unique_ptr<ZKPluginObject> {
        if (error)
            *error = QStringLiteral("%1: %2").arg(QFileInfo(m_path).fileName(), why);
        return nullptr;
    };
    const QString className = infoString(kZKPrincipalClassKey);
    if (className.isEmpty())
        return refuse(QStringLiteral("no NSPrincipalClass"));
    const QString library = m_checkedLibrary ? descriptorPath(*m_checkedLibrary) : executablePath();
    if (library.isEmpty())
        return refuse(QStringLiteral("no CFBundleExecutable"));
    // The loader would hand back a library once loaded from that path even after the file is gone.
    if (!m_checkedLibrary && !QFileInfo(library).isFile())
        return refuse(QStringLiteral("no library %1").arg(library));
    // kept loaded for the life of the process, as a loaded bundle's code is
    void *handle = ::dlopen(QFile::encodeName(library).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return refuse(QStringLiteral("library does not load: %1").arg(QString::fromLocal8Bit(::dlerror())));
    auto factory = reinterpret_cast<ZKPluginFactory>(::dlsym(handle, kZKPluginFactorySymbol));
    if (!factory)
        return refuse(QStringLiteral("no %1 in %2").arg(QLatin1String(kZKPluginFactorySymbol), library));
    std::unique_ptr<ZKPluginObject> object;
    try {
        object.reset(factory(className.toUtf8().constData()));
    } catch (...) {
        // A bundle's fault must not end the program that looked at it.
        return refuse(QStringLiteral("the factory of %1 threw").arg(className));
    }
    if (!object)
        return refuse(QStringLiteral("no class %1").arg(className));
    return object;
}
