#pragma once
// The web previewer: an HTML file shown as a page (the subset of HTML a text browser draws, never
// scripts), and a web archive's main page with its subresources. Pictures and style sheets come
// only from local files or the archive; nothing is fetched from the network and links are not
// followed. A web archive that cannot be read says so.

#include "QODispatch.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QTextBrowser>

#include <memory>

// The page view: serves local files only.
class QOWebPreView : public QTextBrowser {
    Q_OBJECT
public:
    explicit QOWebPreView(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // The subresources of a web archive, by their addresses: served from here, never fetched.
    void setArchiveResources(const QHash<QUrl, QByteArray> &resources) { m_archive = resources; }
    // What loadResource was asked for and refused (remote addresses), for whoever looks.
    const QList<QUrl> &refusedResources() const { return m_refused; }

private:
    QList<QUrl> m_refused;
    QHash<QUrl, QByteArray> m_archive;
};

class QOWebViewController : public QOPreViewController {
public:
    static constexpr qint64 kPageLimit = 8 * 1024 * 1024;
    static constexpr qint64 kArchiveLimit = 64 * 1024 * 1024;

    explicit QOWebViewController(std::shared_ptr<QOPreviewSettings> settings);
    ~QOWebViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    QOWebPreView *webView() const { return m_web; }
    // The message shown instead of a page (empty while a page shows).
    QString message() const;

    // A web archive's main page (decoded) and subresources; false when the data is no readable
    // archive. Any thread.
    static bool readWebArchive(const QByteArray &data, QString *html, QHash<QUrl, QByteArray> *resources, QUrl *base);

private:
    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QWidget> m_view;
    QPointer<QOWebPreView> m_web;
    QPointer<QLabel> m_message;
    QODispatch m_queue;
};
