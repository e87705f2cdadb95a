// Oddjobs: the utility commands in a task process: opening items (1), new file (2), new folder
// (3), links (4), renames (5), custom icons (6: set from .icns data, or removed; see ZKICNSImage).
//
// Opening goes through the desktop's launcher as the user who runs the process (no sudo, no
// shell): an application entry or a program starts itself, a document opens in its default
// application; what cannot be opened is reported under "key_error". Inside the privileged helper
// it refuses: nothing is opened as root. Links into folders the user cannot write ask to be run
// again as root; names that hold "/" or NUL, or are "." or "..", are refused before anything
// changes.
#include "QOEngineTaskPlugin.h"
#include "QOFileOperationKeys.h"
#include "QOTaskWork.h"
#include "ZKLaunchServices.h"
#include "ZKLocalizedString.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

bool plainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(QLatin1Char('/'))
        && !name.contains(QChar(0));
}

QList<QUrl> urlsOf(const QVariant &v)
{
    QList<QUrl> out;
    for (const QVariant &u : v.toList())
        out << u.toUrl();
    return out;
}

class QOOddjobs : public QOEngineTaskPlugin {
public:
    QOOddjobs() : QOEngineTaskPlugin([](const QVariantMap &p, const std::shared_ptr<QOOperationControl> &) { return QOTaskWork::utility(p); }) {}

protected:
    void start() override
    {
        const QVariantMap p = parameters();
        switch (commandID()) {
        case 1:
            launch(p);
            return;
        case 6:
            QOEngineTaskPlugin::start();
            return;
        case 2:
        case 3:
        case 4:
        case 5:
            if (const QString bad = badInput(p); !bad.isEmpty()) {
                QVariantMap out = p;
                out.insert(kKeyError, bad);
                sendOutput(out);
                pluginCompleted();
                return;
            }
            if (commandID() == 4 && !aliasFoldersWritable(p)) {
                pluginCompleted(true);   // run again as root
                return;
            }
            QOEngineTaskPlugin::start();
            return;
        default:
            pluginCompleted();
        }
    }

private:
    // Why the request cannot be carried out as given; empty when it can.
    static QString badInput(const QVariantMap &p)
    {
        const QString refused = ZKLocalizedString(QStringLiteral("The name is not valid."));
        const quint64 command = p.value(kKeyCommandID).toULongLong();
        if (command == 2 || command == 3) {
            const QUrl url = p.value(kKeyFileURL).toUrl();
            if (!url.isLocalFile() || !plainName(QFileInfo(url.toLocalFile()).fileName()))
                return refused;
        }
        if (command == 4) {
            for (const QVariant &n : p.value(kKeyDestNames).toList())
                if (n.typeId() != QMetaType::QString || (!n.toString().isEmpty() && !plainName(n.toString())))
                    return refused;
        }
        if (command == 5) {
            for (const QUrl &u : urlsOf(p.value(kKeyDestURLs)))
                if (!u.isLocalFile() || !plainName(u.fileName()))
                    return refused;
        }
        return {};
    }

    // The folders the links go into: the given ones, else those of their items.
    static bool aliasFoldersWritable(const QVariantMap &p)
    {
        QList<QUrl> folders = urlsOf(p.value(kKeyDestURLs));
        if (folders.isEmpty()) {
            QList<QUrl> items = urlsOf(p.value(kKeyFileURLs));
            if (items.isEmpty() && p.contains(kKeyFileURL))
                items << p.value(kKeyFileURL).toUrl();
            for (const QUrl &u : items)
                folders << QUrl::fromLocalFile(QFileInfo(u.toLocalFile()).absolutePath());
        }
        for (const QUrl &f : folders)
            if (f.isLocalFile() && ::access(QFile::encodeName(f.toLocalFile()).constData(), W_OK | X_OK) != 0 && errno == EACCES)
                return false;
        return true;
    }

    void launch(const QVariantMap &p)
    {
        QString error;
        if (runsInPrivilegedHelper()) {
            error = ZKLocalizedString(QStringLiteral("Items are never opened as administrator."));
        } else {
            const auto targets = targetURLs();
            for (const QUrl &url : targets.value_or(QList<QUrl>())) {
                QString why;
                if (!launchItem(url, &why))
                    error = why;
            }
        }
        if (!error.isEmpty()) {
            QVariantMap out = p;
            out.insert(kKeyError, error);
            sendOutput(out);
        }
        pluginCompleted();
    }

    static bool launchItem(const QUrl &url, QString *why)
    {
        const ZKFileDescPtr item = url.isLocalFile() ? ZKFileDesc::descResolve(url.toLocalFile()) : nullptr;
        if (!item || !item->isValid()) {
            *why = ZKLocalizedString(QStringLiteral("The item \"%1\" could not be found.")).arg(url.toDisplayString());
            return false;
        }
        const QString path = item->path();
        if (path.endsWith(QLatin1String(".desktop"))) {
            if (const ZKDesktopEntryPtr entry = ZKDesktopEntry::read(path); entry && entry->isApplication())
                return ZKLaunchServices::launchEntry(entry, {}, why);
        }
        static const QStringList programs{QStringLiteral("application/x-executable"), QStringLiteral("application/x-pie-executable"),
                                          QStringLiteral("application/x-sharedlib")};
        if (!item->isDirectory() && item->isExecutable() && programs.contains(ZKLaunchServices::mimeTypeForItem(item)))
            return ZKLaunchServices::startDetached({QFile::encodeName(path)}, QFile::encodeName(QFileInfo(path).absolutePath()), why);
        const ZKDesktopEntryPtr handler = ZKLaunchServices::defaultApplicationForItem(item);
        if (!handler) {
            *why = ZKLocalizedString(QStringLiteral("There is no application set to open \"%1\".")).arg(item->name());
            return false;
        }
        return ZKLaunchServices::launchEntry(handler, {item}, why);
    }
};

} // namespace

ZK_PLUGIN_EXPORT ZKPluginObject *ombrix_plugin_create(const char *className)
{
    return std::strcmp(className, "QOOddjobs") == 0 ? new QOOddjobs : nullptr;
}
