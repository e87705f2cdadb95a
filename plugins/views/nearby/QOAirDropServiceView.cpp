/*
 * Shows one receiver as a cell of 82 × 98 whose animations are driven by one number, the picture's
 * height from 0 to 64. setService binds the cell to a receiver and may be called again on the same
 * cell, so it first drops the connections made for the earlier one. appear raises the height and
 * then sets m_shouldAnimate; disappear lowers it and ends in deleteLater, so whoever holds the
 * view must drop its pointer after that call. While a discoverable service is bound, its busy and
 * progress signals go straight to the spinner on the picture.
 */
#include "QOAirDropServiceView.h"

#include "QOAirDropBrowserView.h"
#include "QOAirDropImageView.h"
#include "QOAirDropService.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QVariantAnimation>
#include <QToolButton>
#include <QVBoxLayout>

QOAirDropServiceView::QOAirDropServiceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nearbyReceiver"));
    resize(kWidth, kHeight);
    m_container = new QWidget(this);
    // Centres the picture's box: (82 - 64) / 2 leaves 9 on either side. The name gets what is left
    // below it, from y = 68 and 30 high.
    m_container->setGeometry((kWidth - kPicture) / 2, 0, kPicture, kPicture);
    m_imageView = new QOAirDropImageView(m_container);
    // Starts at height 0 with the name transparent, the state from which appear grows.
    applyPictureHeight(0);
    m_textField = new QLabel(this);
    m_textField->setTextFormat(Qt::PlainText);   // names come from the network: never markup
    m_textField->setWordWrap(true);
    m_textField->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_textField->setGeometry(0, kPicture + 4, kWidth, kHeight - kPicture - 4);
    QFont font = m_textField->font();
    font.setPointSizeF(12);
    m_textField->setFont(font);
    // The label owns the effect once it is set; applyAnimationStep finds it again through
    // graphicsEffect(), so no member is kept for it.
    auto *fade = new QGraphicsOpacityEffect(m_textField);
    fade->setOpacity(0);
    m_textField->setGraphicsEffect(fade);
}

QOAirDropServiceView::~QOAirDropServiceView()
{
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
}

// At height 32 the offset is (64 - 32) / 2 = 16, so the picture stays centred in the box. The help
// button overlaps the picture and is raised again after each change to stay on top.
void QOAirDropServiceView::applyPictureHeight(int height)
{
    // The picture grows from the container's centre, as wide as it is high.
    m_imageView->setGeometry((kPicture - height) / 2, (kPicture - height) / 2, height, height);
    if (m_infoButton)
        m_infoButton->raise();
}

void QOAirDropServiceView::applyAnimationStep(int height)
{
    applyPictureHeight(height);
    // The name fades with the picture's growth.
    if (auto *fade = qobject_cast<QGraphicsOpacityEffect *>(m_textField->graphicsEffect()))
        fade->setOpacity(double(height) / kPicture);
}

void QOAirDropServiceView::setService(const std::shared_ptr<QOAirDropService> &service)
{
    // A kept view gets its service set at every reconciliation; without this each round would add
    // another pair of connections.
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
    m_serviceConnections.clear();
    m_service = service;
    if (!service)
        return;
    m_imageView->setService(service);
    // A name with a line feed stays on its lines; with markup it shows its characters.
    m_textField->setText(service->name());
    // Read only at this call: a receiver that becomes discoverable later loses its help button at
    // the next setService. The QPointer then turns null by itself.
    if (service->discoverable()) {
        m_serviceConnections << connect(service.get(), &QOAirDropService::busyChanged, this, &QOAirDropServiceView::busyChanged);
        m_serviceConnections << connect(service.get(), &QOAirDropService::progressChanged, this, &QOAirDropServiceView::progressChanged);
        // Picks up a send that is already running, since its busyChanged came before this
        // connection.
        busyChanged(service->busy());
        if (m_infoButton)
            delete m_infoButton;
    } else if (!m_infoButton) {
        m_infoButton = new QToolButton(m_container);
        m_infoButton->setObjectName(QStringLiteral("nearbyInfoButton"));
        m_infoButton->setText(QStringLiteral("?"));
        m_infoButton->setAutoRaise(true);
        // Bottom centre of the picture: x = (64 - 25) / 2 = 19, y = 38, one pixel above the lower
        // edge.
        m_infoButton->setGeometry((kPicture - 25) / 2, kPicture - 25 - 1, 25, 25);
        m_infoButton->setToolTip(tr("About receivers that take files from their contacts only"));
        connect(m_infoButton, &QToolButton::clicked, this, &QOAirDropServiceView::showInfo);
        // Stays hidden until the picture has grown, when appear shows it; on a view already grown
        // it shows at once.
        m_infoButton->setVisible(m_shouldAnimate);
        m_infoButton->raise();
    }
}

void QOAirDropServiceView::busyChanged(bool busy)
{
    m_imageView->setPictureAlpha(busy ? 0.65 : 1.0);
    // The value is set before the spinner is shown, so it does not open with the progress of an
    // earlier send.
    m_imageView->setSpinnerValue(m_service ? m_service->progress() : 0);
    m_imageView->setSpinnerShown(busy);
}

void QOAirDropServiceView::progressChanged(double progress)
{
    m_imageView->setSpinnerValue(progress);
}

void QOAirDropServiceView::appear()
{
    m_shouldAnimate = false;
    auto *grow = new QVariantAnimation(this);
    grow->setStartValue(0);
    grow->setEndValue(kPicture);
    grow->setDuration(kAnimation);
    connect(grow, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyAnimationStep(v.toInt()); });
    connect(grow, &QVariantAnimation::finished, this, [this] {
        // Sets the full size explicitly, so the ripple below starts from the centre of the
        // finished picture.
        applyAnimationStep(kPicture);
        if (m_infoButton)
            m_infoButton->setVisible(true);
        // The ripple needs the radar as direct parent; under another parent the view just grows
        // without one.
        if (auto *radar = qobject_cast<QOAirDropBrowserView *>(parentWidget()))
            radar->rippleAt(m_imageView->mapTo(radar, m_imageView->rect().center()));
        m_shouldAnimate = true;
    });
    grow->start(QAbstractAnimation::DeleteWhenStopped);
}

void QOAirDropServiceView::disappear()
{
    m_leaving = true;
    for (const auto &c : std::as_const(m_serviceConnections))
        disconnect(c);
    m_serviceConnections.clear();
    // A view that is not on screen has nothing to animate and goes at the next return to the event
    // loop.
    if (!isVisible()) {
        deleteLater();
        return;
    }
    if (m_infoButton)
        m_infoButton->hide();
    auto *shrink = new QVariantAnimation(this);
    // Starts from the present height instead of kPicture, so the first step makes no jump.
    shrink->setStartValue(m_imageView->height());
    shrink->setEndValue(0);
    shrink->setDuration(kAnimation);
    connect(shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyAnimationStep(v.toInt()); });
    connect(shrink, &QVariantAnimation::finished, this, &QObject::deleteLater);
    shrink->start(QAbstractAnimation::DeleteWhenStopped);
}

void QOAirDropServiceView::moveTo(const QRect &frame, bool animate)
{
    if (!animate) {
        setGeometry(frame);
        return;
    }
    // With no start value set, the animation begins at the geometry the view has when it starts.
    auto *move = new QPropertyAnimation(this, "geometry", this);
    move->setEndValue(frame);
    move->setDuration(kAnimation);
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

void QOAirDropServiceView::showInfo()
{
    auto *popover = new QLabel(tr("This receiver takes files from its contacts only, and Nearby Sharing cannot be one of "
                                  "them: it cannot send files there."),
                               this, Qt::Popup);
    popover->setObjectName(QStringLiteral("nearbyInfoPopover"));
    // A popup closes on a click outside it, and this attribute then frees it, so no pointer is
    // kept.
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->setWordWrap(true);
    popover->setMargin(12);
    popover->setFixedWidth(260);
    // Must follow the fixed width and the word wrap, which decide the height; the move below uses
    // that height to put the popover's bottom edge at the anchor.
    popover->adjustSize();
    const QPoint anchor = m_infoButton ? m_infoButton->mapToGlobal(QPoint(m_infoButton->width() / 2, 0)) : mapToGlobal(QPoint(kWidth / 2, 0));
    popover->move(anchor - QPoint(popover->width() / 2, popover->height()));
    popover->show();
}
