#pragma once
// ZKWeblocFile: a location file, the small file that stands for a place on the web or a server.
// Three forms are read: a freedesktop ".desktop" entry of Type=Link (its URL key), a ".url"
// Internet shortcut ("[InternetShortcut]" with URL=), and a "webloc" property list (key "URL",
// XML or binary). The URL is outside input: callers show http/https at once and ask before
// anything else (see isHTTPWeblocFile and isServerWeblocFile).

#include "ZKFileDesc.h"

#include <QUrl>
#include <memory>

class ZKWeblocFile;
using ZKWeblocFilePtr = std::shared_ptr<const ZKWeblocFile>;

class ZKWeblocFile {
public:
    // Files larger than this are not location files.
    static constexpr qint64 kMaxFileBytes = 256 * 1024;

    // The location file of the item, or null when the item is none of the three forms (or holds no
    // URL). Reads the disk.
    static ZKWeblocFilePtr weblocWithDesc(const ZKFileDescPtr &desc);
    static QUrl urlFromWeblocFile(const ZKFileDescPtr &desc);
    static bool isServerWeblocFile(const ZKFileDescPtr &desc);
    // Text clippings do not exist on this system: always none.
    static QString stringFromWeblocFile(const ZKFileDescPtr &) { return {}; }

    const QUrl &URL() const { return m_url; }
    // A web page (http or https).
    bool isHTTPWeblocFile() const;
    // A file-sharing server (smb, sftp, ftp, dav, davs, nfs).
    bool isServerWeblocFile() const;
    bool isTextWeblocFile() const { return false; }

    explicit ZKWeblocFile(QUrl url) : m_url(std::move(url)) {}

private:
    QUrl m_url;
};
