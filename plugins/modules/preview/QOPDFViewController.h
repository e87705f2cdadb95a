#pragma once
// The PDF previewer: the document's pages (at most kPageLimit of them, rendered off the main thread
// at the pane's width, or at their own size when the record does not scale them to fit; one page
// across, or two in the two-page display modes; with a gap between pages when the record asks for
// page breaks), or why the document cannot be shown (damaged, or locked with a password). A change
// of those settings lays the document out again.

#include "QODispatch.h"
#include "QOManagedObject.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QImage>
#include <QList>
#include <QPointer>

#include <memory>

class QOModulePluginHost;
#include <QLabel>
#include <QScrollArea>

class QOPDFViewController : public QOPreViewController, public QOKeyValueObserver {
public:
    static constexpr int kPageLimit = 8;

    struct Pages {
        QList<QImage> images;
        int pageCount = 0;
        QString error;
    };
    // Renders the first pages of the document at `width` device pixels (0: at 72 dpi times
    // `ratio`). Any thread.
    static Pages renderPages(const QString &path, int width, int limit = kPageLimit, qreal ratio = 1);

    QOPDFViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOPDFViewController() override;

    void observeValueForKeyPath(const QString &keyPath, QOManagedObject *object, const QVariantMap &change,
                                void *context) override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    // What is shown: the pages' count, the rendered pages, the message instead of them.
    int pageCount() const { return m_pageCount; }
    int shownPages() const { return m_shownPages; }
    // Pages side by side: 2 in the two-page modes, else 1.
    int pagesAcross() const { return m_pagesAcross; }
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
    int m_pagesAcross = 1;
    ZKFileDescPtr m_desc;
};
