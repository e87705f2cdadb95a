/*
 * Reads a small location file into a URL and sorts that URL by scheme. The extension alone picks
 * the parser, and the three forms then meet in one validity check, so a non-null result holds a
 * valid URL with a scheme. The static helpers parse the file anew on each call; a caller with
 * several questions should keep the object.
 */
#include "ZKWeblocFile.h"

#include "ZKDesktopEntry.h"
#include "ZKPropertyList.h"

#include <QFile>

namespace {

QUrl urlFromInternetShortcut(const QByteArray &data)
{
    bool inGroup = false;
    // The first non-empty URL= line inside the group wins. Trimming also removes the carriage
    // return of CRLF files.
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.startsWith('[')) {
            inGroup = line.compare("[InternetShortcut]", Qt::CaseInsensitive) == 0;
            continue;
        }
        if (inGroup && line.size() > 4 && line.left(4).compare("URL=", Qt::CaseInsensitive) == 0)
            return QUrl(QString::fromUtf8(line.mid(4).trimmed()), QUrl::StrictMode);
    }
    return {};
}

} // namespace

ZKWeblocFilePtr ZKWeblocFile::weblocWithDesc(const ZKFileDescPtr &desc)
{
    // The size is checked before the file is opened, and the read below is capped as well, in case
    // the file has grown since.
    if (!desc || !desc->isRegularFile() || desc->size() > quint64(kMaxFileBytes))
        return nullptr;
    const QString ext = desc->extension().toLower();
    if (ext != u"desktop" && ext != u"url" && ext != u"webloc")
        return nullptr;
    QFile f(QFile::decodeName(desc->nativePath()));
    if (!f.open(QIODevice::ReadOnly))
        return nullptr;
    const QByteArray data = f.read(kMaxFileBytes);
    QUrl url;
    if (ext == u"desktop") {
        const ZKDesktopEntryPtr entry = ZKDesktopEntry::parse(data, desc->path());
        if (entry && entry->isLink())
            url = QUrl(entry->url(), QUrl::StrictMode);
    } else if (ext == u"url") {
        url = urlFromInternetShortcut(data);
    } else {
        const QVariant plist = ZKPropertyList::fromData(data);
        url = QUrl(plist.toMap().value(QStringLiteral("URL")).toString(), QUrl::StrictMode);
    }
    // Failed parses end here too, as they leave the URL empty. "example.org/page" is a valid
    // relative URL but has no scheme, so it gives null.
    if (!url.isValid() || url.scheme().isEmpty())
        return nullptr;
    return std::make_shared<ZKWeblocFile>(url);
}

QUrl ZKWeblocFile::urlFromWeblocFile(const ZKFileDescPtr &desc)
{
    const ZKWeblocFilePtr w = weblocWithDesc(desc);
    return w ? w->URL() : QUrl();
}

bool ZKWeblocFile::isServerWeblocFile(const ZKFileDescPtr &desc)
{
    const ZKWeblocFilePtr w = weblocWithDesc(desc);
    return w && w->isServerWeblocFile();
}

bool ZKWeblocFile::isHTTPWeblocFile() const
{
    const QString s = m_url.scheme().toLower();
    return (s == u"http" || s == u"https") && !m_url.host().isEmpty();
}

bool ZKWeblocFile::isServerWeblocFile() const
{
    static const QStringList schemes{QStringLiteral("smb"), QStringLiteral("sftp"), QStringLiteral("ftp"),
                                     QStringLiteral("dav"), QStringLiteral("davs"), QStringLiteral("nfs")};
    return schemes.contains(m_url.scheme().toLower()) && !m_url.host().isEmpty();
}
