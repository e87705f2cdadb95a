#pragma once
// The image previewer: a picture decoded off the main thread at no more than the pane's pixel size
// (larger ones are decoded scaled down), the computer's icon for the computer, and the icon for
// several items when more than one is selected.

#include "QODispatch.h"
#include "QOPreViewController.h"
#include "QOPreviewSettings.h"

#include <QImage>
#include <QPointer>

#include <memory>

class QOModulePluginHost;
#include <QLabel>

class QOImageViewController : public QOPreViewController {
public:
    struct Picture {
        QImage image;
        QSize naturalSize;
        QString error;
    };
    // Decodes the picture at `path`, scaled down to fit `room` (device pixels) unless `oversize`
    // lets a small picture grow too. Any thread.
    static Picture readPicture(const QString &path, const QSize &room, bool oversize = false);

    QOImageViewController(QOModulePluginHost *host, std::shared_ptr<QOPreviewSettings> settings);
    ~QOImageViewController() override;

    QWidget *view() override;
    bool acceptsDesc(const ZKFileDescPtr &desc) override;
    void stopProcessingAndView(bool dropView) override;

    // The picture shown (null while none) and the message shown instead of one.
    QImage shownImage() const { return m_shown; }
    QString message() const;

private:
    void showImage(const QImage &image, const QString &message);

    std::shared_ptr<QOPreviewSettings> m_settings;
    QPointer<QWidget> m_view;
    QPointer<QLabel> m_picture;
    QPointer<QLabel> m_message;
    QODispatch m_queue;
    QImage m_shown;
};
