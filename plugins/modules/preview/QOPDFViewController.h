#pragma once
// The PDF previewer: the document's pages (at most kPageLimit of them, rendered off the main thread
// at the pane's width, with a break between pages when the record asks for it), or why the
// document cannot be shown (damaged, or locked with a password).

#include "QODispatch.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <memory>

class QOModulePluginHost;
#include <QLabel>
#include <QScrollArea>

class QOPDFViewController : public QOPreViewController {
public:
    static constexpr int kPageLimit = 8;

    struct Pages {
        QList<QImage> images;
        int pageCount = 0;
        QString error;
    };
    // Renders the first pages of the document at `width` device pixels. Any thread.
    static Pages renderPages(const QString &path, int width, int limit = kPageLimit);

    QOPDFViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOPDFViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    // What is shown: the pages' count, the rendered pages, the message instead of them.
    int pageCount() const { return m_pageCount; }
    int shownPages() const { return m_shownPages; }
    QString message() const;

private:
    void install(const Pages &pages, qreal ratio);

    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QWidget> m_view;
    QPointer<QScrollArea> m_scroll;
    QPointer<QLabel> m_message;
    QODispatch m_queue;
    int m_pageCount = 0;
    int m_shownPages = 0;
};
