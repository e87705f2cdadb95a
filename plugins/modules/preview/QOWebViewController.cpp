#include "QOWebViewController.h"

#include "QOTextPreViewController.h"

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
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
}

QVariant QOWebPreView::loadResource(int type, const QUrl &name)
{
    QUrl url = name;
    if (url.isRelative())
        url = document()->baseUrl().resolved(url);
    if (!url.isLocalFile()) {
        m_refused << url;
        return {};
    }
    const QFileInfo info(url.toLocalFile());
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
}

QOWebViewController::~QOWebViewController()
{
    m_queue.setStopped(true);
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
    if (!desc->mimeType().inherits(QStringLiteral("text/html")) || m_settings->showsHtmlAsText())
        return false;
    m_settings->setPreviewTag(QOPreviewSettings::HTML);
    const QByteArray path = desc->nativePath();
    const QUrl base = QUrl::fromLocalFile(desc->path());
    auto result = std::make_shared<QOTextPreViewController::Text>();
    m_queue.dispatchHandler([path, result] { *result = QOTextPreViewController::readText(path, 0, kPageLimit); },
                            [this, result, base] {
                                if (!m_view)
                                    return;
                                if (!m_web) {
                                    m_web = new QOWebPreView(m_view);
                                    m_view->layout()->addWidget(m_web);
                                }
                                m_web->document()->setBaseUrl(base);
                                m_web->setHtml(result->error.isEmpty() ? result->text : QString());
                                selectOwnTab();
                            },
                            m_view);
    return true;
}

void QOWebViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    if (dropView)
        delete m_web.data();
}
