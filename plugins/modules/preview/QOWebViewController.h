#pragma once
// The web previewer: an HTML file shown as a page (the subset of HTML a text browser draws, never
// scripts). Pictures and style sheets come only from local files; nothing is fetched from the
// network and links are not followed.

#include "QODispatch.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QPointer>
#include <QTextBrowser>

#include <memory>

// The page view: serves local files only.
class QOWebPreView : public QTextBrowser {
    Q_OBJECT
public:
    explicit QOWebPreView(QWidget *parent = nullptr);
    QVariant loadResource(int type, const QUrl &name) override;
    // What loadResource was asked for and refused (remote addresses), for whoever looks.
    const QList<QUrl> &refusedResources() const { return m_refused; }

private:
    QList<QUrl> m_refused;
};

class QOWebViewController : public QOPreViewController {
public:
    static constexpr qint64 kPageLimit = 8 * 1024 * 1024;

    explicit QOWebViewController(std::shared_ptr<QOPreviewSettings> settings);
    ~QOWebViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    QOWebPreView *webView() const { return m_web; }

private:
    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QWidget> m_view;
    QPointer<QOWebPreView> m_web;
    QODispatch m_queue;
};
