/*
 * Shows a picture, or an icon with an optional caption, on a page with a picture label above a
 * message label. acceptsDesc draws the icon cases at once and hands a regular image file to
 * m_queue, where readPicture fills a shared Picture that the completion handler passes to
 * showImage. Both paths end in showImage, which keeps the image in m_shown and brings the tab
 * forward, so a file's tab comes to the front after decoding, not on selection.
 */
#include "QOImageViewController.h"

#include <QCoreApplication>
#include <QIcon>
#include <QImageReader>
#include <QLabel>
#include <QVBoxLayout>

namespace {
constexpr int kIconSize = 128;
}

QOImageViewController::QOImageViewController(QOModulePluginHost *, std::shared_ptr<QOPreviewSettings> settings)
    : m_settings(std::move(settings))
    , m_view(new QWidget)
    , m_queue(QStringLiteral("com.velnor.Ombrix.Peekpane.imagePreviewSelectionQueue"))
{
    m_view->setObjectName(QStringLiteral("QOImageView"));
    auto *layout = new QVBoxLayout(m_view);
    m_picture = new QLabel(m_view);
    m_picture->setAlignment(Qt::AlignCenter);
    // An explicit minimum overrides the label's own, which would be the pixmap's full size and
    // would keep the pane from shrinking below the picture.
    m_picture->setMinimumSize(1, 1);
    layout->addWidget(m_picture, 1);
    m_message = addMessageLabel(m_view);
}

QOImageViewController::~QOImageViewController()
{
    m_queue.setStopped(true);
    delete m_view.data();
}

QWidget *QOImageViewController::view()
{
    return m_view;
}

QString QOImageViewController::message() const
{
    return shownMessage(m_message);
}

bool QOImageViewController::acceptsDesc(const ZKFileDescPtr &desc)
{
    if (!desc || desc->isComputer()) {
        m_settings->setPreviewTag(QOPreviewSettings::Image);
        const QIcon icon = desc ? QIcon::fromTheme(QStringLiteral("computer")) : QIcon::fromTheme(QStringLiteral("edit-copy"));
        const qreal ratio = m_view->devicePixelRatioF();
        showImage(icon.pixmap(QSize(kIconSize, kIconSize), ratio).toImage(),
                  desc ? QString() : QCoreApplication::translate("QOImageViewController", "Multiple Selection"));
        return true;
    }
    if (!desc->isRegularFile() || !desc->isImage())
        return false;
    m_settings->setPreviewTag(QOPreviewSettings::Image);
    const qreal ratio = m_view->devicePixelRatioF();
    const QSize room = pageSize(m_view) * ratio;
    const bool oversize = m_settings->allowsOversizing();
    const QString path = desc->path();
    // The worker gets copies and this shared Picture, not the controller or its widgets; the
    // shared pointer keeps the result alive for the completion handler.
    auto result = std::make_shared<Picture>();
    m_queue.dispatchHandler([path, room, oversize, result] { *result = readPicture(path, room, oversize); },
                            [this, result, ratio] {
                                QImage image = result->image;
                                image.setDevicePixelRatio(ratio);
                                showImage(image, result->error);
                            },
                            m_view);
    return true;
}

void QOImageViewController::stopProcessingAndView(bool dropView)
{
    m_queue.setStopped(true);
    if (dropView && m_picture) {
        m_picture->clear();
        m_shown = QImage();
    }
}

QOImageViewController::Picture QOImageViewController::readPicture(const QString &path, const QSize &room, bool oversize)
{
    Picture out;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    out.naturalSize = natural;
    // When the size cannot be told before decoding, or the room is empty, no scaled size is set
    // and the picture is decoded at its natural size.
    if (natural.isValid() && !room.isEmpty()) {
        // The reader turns the picture upright; a quarter turn swaps the room's sides.
        const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
        // The scaled size applies to the picture as stored, before turning: 4000x3000 with a
        // quarter turn, in a room of 600x800, is fitted to 800x600 and comes out upright as
        // 600x800.
        const QSize fit = turned ? room.transposed() : room;
        if (natural.width() > fit.width() || natural.height() > fit.height() || oversize)
            reader.setScaledSize(natural.scaled(fit, Qt::KeepAspectRatio));
    }
    if (!reader.read(&out.image)) {
        out.image = QImage();
        out.error = QCoreApplication::translate("QOImageViewController", "The picture cannot be shown: %1").arg(reader.errorString());
    }
    return out;
}

void QOImageViewController::showImage(const QImage &image, const QString &message)
{
    if (!m_view)
        return;
    m_shown = image;
    m_picture->setPixmap(QPixmap::fromImage(image));
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
    selectOwnTab();
}
