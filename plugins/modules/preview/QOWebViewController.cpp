/*
 * Turns an HTML file or a web archive into a page in a read-only text browser, or into a message
 * when reading fails. acceptsDesc decides whether the item belongs here, then queues a read step
 * that fills a shared result and a completion that installs it in the widgets. While the page is
 * laid out, the browser asks loadResource for pictures and style sheets, which answers from the
 * archive's subresources or from local files.
 */
#include "QOWebViewController.h"

#include "QOTextPreViewController.h"
#include "ZKPropertyList.h"

#include <QCoreApplication>
#include <QStringDecoder>

#include <QFile>
#include <QFileInfo>
#include <QVBoxLayout>

namespace {
// Local subresources are read up to this size.
constexpr qint64 kResourceLimit = 16 * 1024 * 1024;
}

QOWebPreView::QOWebPreView(QWidget *parent) : QTextBrowser(parent)
{
    setObjectName(QStringLiteral("QOWebPreView"));
    // With both switches off, QTextBrowser neither navigates on a click nor hands the address to
    // the desktop.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant QOWebPreView::loadResource(int type, const QUrl &name)
{
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    if (const auto it = m_archive.constFind(url); it != m_archive.cend())
        return it.value();
    if (!url.isLocalFile()) {
        m_refused << url;
        return {};
    }
    const QFileInfo info(url.toLocalFile());
    // isFile keeps directories and pipes from being opened. A file of exactly 16 MiB still loads;
    // one byte more gives an empty result.
    if (!info.isFile() || info.size() > kResourceLimit)
        return {};
    Q_UNUSED(type);
    QFile f(info.filePath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

QOWebViewController::QOWebViewController(std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QWidget)
    , m_queue(QStringLiteral("com.velnor.Ombrix.Peekpane.webPreviewSelectionQueue"))
{
    m_view->setObjectName(QStringLiteral("QOWebView"));
    auto *layout = new QVBoxLayout(m_view);
    layout->setContentsMargins(0, 0, 0, 0);
    m_message = addMessageLabel(m_view);
}

QString QOWebViewController::message() const
{
    return shownMessage(m_message);
}

bool QOWebViewController::readWebArchive(const QByteArray &data, QString *html, QHash<QUrl, QByteArray> *resources, QUrl *base)
{
    const QVariant root = ZKPropertyList::fromData(data);
    if (root.metaType().id() != QMetaType::QVariantMap)
        return false;
    const QVariant mainValue = root.toMap().value(QStringLiteral("WebMainResource"));
    // The checks up to the page data come before any output is written, so a false return leaves
    // the caller's html, resources and base untouched.
    if (mainValue.metaType().id() != QMetaType::QVariantMap)
        return false;
    const QVariantMap main = mainValue.toMap();
    const QVariant page = main.value(QStringLiteral("WebResourceData"));
    if (page.metaType().id() != QMetaType::QByteArray)
        return false;
    const QByteArray encoding = main.value(QStringLiteral("WebResourceTextEncodingName")).toString().toLatin1();
    QStringDecoder decoder(encoding.isEmpty() ? "UTF-8" : encoding.constData());
    // An encoding name that Qt doesn't know gives an invalid decoder, so the page is decoded as
    // UTF-8, as when no name is given.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    *html = decoder.decode(page.toByteArray());
    *base = QUrl(main.value(QStringLiteral("WebResourceURL")).toString());
    for (const QVariant &v : root.toMap().value(QStringLiteral("WebSubresources")).toList()) {
        // A malformed subresource is skipped without failing the archive. When two share an
        // address, the later one replaces the earlier.
        if (v.metaType().id() != QMetaType::QVariantMap)
            continue;
        const QVariantMap r = v.toMap();
        const QUrl url(r.value(QStringLiteral("WebResourceURL")).toString());
        const QVariant bytes = r.value(QStringLiteral("WebResourceData"));
        if (url.isValid() && bytes.metaType().id() == QMetaType::QByteArray)
            resources->insert(url, bytes.toByteArray());
    }
    return true;
}

QOWebViewController::~QOWebViewController()
{
    m_queue.setStopped(true);
    // Deletes the page and label too, as children of this widget. The QPointer is null if the
    // widget has already been destroyed, which makes the delete harmless.
    delete m_view.data();
}

QWidget *QOWebViewController::view()
{
    return m_view;
}

bool QOWebViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer() || !desc->isRegularFile())
        return false;
    const bool archive = desc->extension().compare(QLatin1String("webarchive"), Qt::CaseInsensitive) == 0;
    // Archives are recognised by extension alone and accepted even when the record shows HTML as
    // text; that setting only turns away HTML files.
    if (!archive && (!desc->mimeType().inherits(QStringLiteral("text/html")) || m_settings->showsHtmlAsText()))
        return false;
    m_settings->setPreviewTag(archive ? QOPreviewSettings::WebArchive : QOPreviewSettings::HTML);
    const QByteArray path = desc->nativePath();
    struct Page {
        QString html;
        QHash<QUrl, QByteArray> resources;
        QUrl base;
        QString error;
    };
    auto result = std::make_shared<Page>();
    // The file's own URL is the starting base, so "pic.png" in /a/page.html resolves to
    // /a/pic.png. An archive replaces it only when it names a valid address.
    result->base = QUrl::fromLocalFile(desc->path());
    m_queue.dispatchHandler([path, archive, result] {
        if (!archive) {
            const QOTextPreViewController::Text text = QOTextPreViewController::readText(path, 0, kPageLimit);
            result->html = text.text;
            result->error = text.error;
            return;
        }
        QByteArray data;
        bool truncated = false;
        if (!QOTextPreViewController::readBytes(path, kArchiveLimit, &data, &truncated, &result->error))
            return;
        QUrl base;
        // A cut archive is refused without parsing, since its property list would be incomplete.
        if (truncated || !readWebArchive(data, &result->html, &result->resources, &base))
            result->error = QCoreApplication::translate("QOWebViewController", "The web archive cannot be read.");
        else if (base.isValid())
            result->base = base;
    },
                            [this, result] {
                                if (!m_view)
                                    return;
                                // Built on first use, and again after stopProcessingAndView
                                // deleted it, because the QPointer then reads null.
                                if (!m_web) {
                                    m_web = new QOWebPreView(m_view);
                                    m_view->layout()->addWidget(m_web);
                                }
                                // Resources and base must be in place before setHtml, which can
                                // already request style sheets while parsing.
                                m_web->setArchiveResources(result->resources);
                                m_web->document()->setBaseUrl(result->base);
                                m_web->setHtml(result->error.isEmpty() ? result->html : QString());
                                m_web->setVisible(result->error.isEmpty());
                                m_message->setText(result->error);
                                m_message->setVisible(!result->error.isEmpty());
                                selectOwnTab();
                            },
                            m_view);
    // Acceptance doesn't wait for the read: a later failure appears as the message.
    return true;
}

void QOWebViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    if (dropView)
        delete m_web.data();
}
