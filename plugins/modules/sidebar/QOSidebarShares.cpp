#include "QOSidebarShares.h"

#include "QOSidebarGvfsMounts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <gio/gio.h>

QOSidebarShares &QOSidebarShares::sharedInstance()
{
    // Never deleted, so the monitor's callback cannot meet a destroyed object at exit.
    static QOSidebarShares *shares = new QOSidebarShares;
    return *shares;
}

QUrl QOSidebarShares::smbURLForNetBIOSName(const QString &name)
{
    static const QString extra = QStringLiteral("-_.!#$%&'(){}^~");
    if (name.isEmpty() || name.size() > 15)
        return {};
    // The limit of 128 is needed because isLetterOrNumber also accepts letters such as é.
    for (const QChar c : name)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || extra.contains(c))))
            return {};
    QUrl url;
    url.setScheme(QStringLiteral("smb"));
    url.setHost(name, QUrl::StrictMode);
    url.setPath(QStringLiteral("/"));
    // QUrl lower-cases hosts, so NAS-1 comes back as nas-1 and the comparison ignores case. A name
    // that QUrl changed in any other way gives an invalid URL.
    return url.isValid() && url.host().compare(name, Qt::CaseInsensitive) == 0 ? url : QUrl();
}

bool QOSidebarShares::isShareAddress(const QUrl &url)
{
    static const QStringList schemes = {QStringLiteral("smb"), QStringLiteral("sftp"), QStringLiteral("ftp"), QStringLiteral("ftps"),
                                        QStringLiteral("dav"), QStringLiteral("davs"), QStringLiteral("afp"), QStringLiteral("nfs")};
    return url.isValid() && schemes.contains(url.scheme()) && !url.host().isEmpty() && url.userInfo().isEmpty();
}

void QOSidebarShares::start()
{
    // m_monitor doubles as the mark of having started. If no monitor could be made it stays null,
    // and a later call tries again.
    if (m_monitor || !QOSidebarGvfsMounts::sessionBusAvailable())
        return;
    GFile *network = g_file_new_for_uri("network:///");
    GFileMonitor *monitor = g_file_monitor_directory(network, G_FILE_MONITOR_NONE, nullptr, nullptr);
    g_object_unref(network);
    if (!monitor)
        return;
    m_monitor = monitor;
    g_signal_connect_swapped(monitor, "changed", G_CALLBACK(+[](QOSidebarShares *self) { self->read(); }), this);
    // Read after connecting, so a change in between is not missed.
    read();
}

void QOSidebarShares::read()
{
    // One reading at a time; a change during it reads once more after it.
    if (m_reading.exchange(true)) {
        // A flag, not a count: three changes during one reading bring a single further reading.
        m_readAgain = true;
        return;
    }
    QPointer<QOSidebarShares> self(this);
    QThreadPool::globalInstance()->start([self] {
        QList<Server> servers;
        GFile *network = g_file_new_for_uri("network:///");
        GFileEnumerator *children = g_file_enumerate_children(
            network, G_FILE_ATTRIBUTE_STANDARD_DISPLAY_NAME "," G_FILE_ATTRIBUTE_STANDARD_TARGET_URI "," G_FILE_ATTRIBUTE_STANDARD_SYMBOLIC_ICON,
            G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
        // If the folder cannot be listed, the loop is skipped and an empty list is still
        // delivered, which also clears m_reading.
        while (children) {
            GFileInfo *info = g_file_enumerator_next_file(children, nullptr, nullptr);
            if (!info)
                break;
            const char *target = g_file_info_get_attribute_string(info, G_FILE_ATTRIBUTE_STANDARD_TARGET_URI);
            // An entry without a target gives an empty URL, which isShareAddress turns down.
            QUrl url(QString::fromUtf8(target ? target : ""), QUrl::StrictMode);
            // A server found by SMB browsing is known by the NetBIOS name it announced: only a
            // plain name makes an address.
            if (url.scheme() == QLatin1String("smb") && url.path().size() <= 1)
                url = smbURLForNetBIOSName(url.host());
            if (isShareAddress(url)) {
                servers << Server{QString::fromUtf8(g_file_info_get_display_name(info)), url,
                                  QOSidebarGvfsMounts::themedIconName(g_file_info_get_symbolic_icon(info))};
            }
            g_object_unref(info);
        }
        if (children)
            g_object_unref(children);
        g_object_unref(network);
        // The pointer check and the change of m_servers both happen on the application's thread,
        // not on the worker.
        QMetaObject::invokeMethod(qApp, [self, servers] {
            if (!self)
                return;
            self->m_servers = servers;
            // Cleared before the repeat below; otherwise read() would find a reading under way and
            // only set m_readAgain again.
            self->m_reading = false;
            Q_EMIT self->serversChanged();
            if (self->m_readAgain) {
                self->m_readAgain = false;
                self->read();
            }
        }, Qt::QueuedConnection);
    });
}
