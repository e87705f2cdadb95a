/*
 * Plays a sound or movie in a small widget, with a play button and a position slider along the
 * bottom. The controls call the player, and the player's signals update the controls, so they show
 * what the player reports rather than what was clicked. Playback starts at the end of construction
 * and is ended by stop(). The first error covers the view with a message and disables the
 * controls.
 */
#include "ZKMediaPreviewView.h"

#include <QAudioOutput>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVideoWidget>

namespace {
constexpr int kControlHeight = 18;
}

ZKMediaPreviewView::ZKMediaPreviewView(const QUrl &url, bool isMovie, const QPixmap &picture, QWidget *parent)
    : QWidget(parent)
    , m_player(new QMediaPlayer(this))
    , m_audio(new QAudioOutput(this))
    , m_picture(picture)
{
    // The icon under the preview does not show through.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    m_player->setAudioOutput(m_audio);
    // Only a movie gets a video widget; layout and painting later test m_video to tell the two
    // apart.
    if (isMovie) {
        m_video = new QVideoWidget(this);
        m_video->setAspectRatioMode(Qt::KeepAspectRatio);
        m_player->setVideoOutput(m_video);
    }
    m_playPause = new QToolButton(this);
    m_playPause->setAutoRaise(true);
    m_playPause->setFocusPolicy(Qt::NoFocus);
    m_playPause->setToolTip(tr("Play or pause"));
    m_position = new QSlider(Qt::Horizontal, this);
    m_position->setFocusPolicy(Qt::NoFocus);
    m_position->setToolTip(tr("Position"));
    m_errorLabel = new QLabel(this);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    m_errorLabel->setAutoFillBackground(true);
    m_errorLabel->hide();

    auto showState = [this] {
        const bool playing = m_player->playbackState() == QMediaPlayer::PlayingState;
        m_playPause->setIcon(style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
    };
    showState();
    connect(m_player, &QMediaPlayer::playbackStateChanged, this, showState);
    connect(m_playPause, &QToolButton::clicked, this, [this] {
        if (m_player->playbackState() == QMediaPlayer::PlayingState)
            m_player->pause();
        else
            m_player->play();
    });
    // The slider counts in int while the player uses 64 bits, so milliseconds are capped at
    // INT_MAX, nearly 25 days.
    connect(m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) { m_position->setRange(0, int(std::min<qint64>(ms, INT_MAX))); });
    connect(m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        // While the user holds the handle, playback must not pull it away.
        if (!m_position->isSliderDown())
            m_position->setValue(int(std::min<qint64>(ms, INT_MAX)));
    });
    // sliderMoved is sent for the user's drags only, so the setValue() above does not make the
    // player seek.
    connect(m_position, &QSlider::sliderMoved, m_player, [this](int ms) { m_player->setPosition(ms); });
    connect(m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &reason) {
        if (error != QMediaPlayer::NoError)
            showError(reason);
    });
    connect(m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::InvalidMedia)
            showError(m_player->errorString());
    });
    layoutControls();
    // Set after all connections, so that an error raised while loading already reaches
    // showError().
    m_player->setSource(url);
    m_player->play();
}

// The child widgets still exist here, so the state change caused by stopping can still update the
// button.
ZKMediaPreviewView::~ZKMediaPreviewView() { stop(); }

void ZKMediaPreviewView::stop()
{
    if (!m_player)
        return;
    m_player->stop();
    // An empty source makes the player let go of the file.
    m_player->setSource(QUrl());
}

void ZKMediaPreviewView::showError(const QString &reason)
{
    // The first reason is the one that matters; what follows are its consequences.
    if (!m_error.isEmpty())
        return;
    m_error = reason.isEmpty() ? tr("The file cannot be played.") : tr("The file cannot be played: %1").arg(reason);
    m_errorLabel->setText(m_error);
    m_errorLabel->setToolTip(m_error);
    m_errorLabel->show();
    m_errorLabel->raise();
    m_playPause->setEnabled(false);
    m_position->setEnabled(false);
}

void ZKMediaPreviewView::layoutControls()
{
    const QRect all = rect();
    // At most a third of the height: 18 in a view 90 high, but 10 in one 30 high.
    const int controls = std::min(kControlHeight, all.height() / 3);
    // QRect's bottom() is the last row inside, hence the + 1.
    const QRect bar(all.left(), all.bottom() + 1 - controls, all.width(), controls);
    m_playPause->setGeometry(bar.left(), bar.top(), controls, controls);
    m_position->setGeometry(bar.adjusted(controls + 2, 0, -2, 0));
    if (m_video)
        m_video->setGeometry(all.adjusted(0, 0, 0, -controls));
    m_errorLabel->setGeometry(all);
}

void ZKMediaPreviewView::resizeEvent(QResizeEvent *) { layoutControls(); }

void ZKMediaPreviewView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, m_video ? 255 : 40));
    if (!m_video && !m_picture.isNull()) {
        // Leaves out the control bar, so this height must stay the same as in layoutControls().
        const QRect room = rect().adjusted(0, 0, 0, -std::min(kControlHeight, height() / 3));
        const QSizeF size = (QSizeF(m_picture.size()) / m_picture.devicePixelRatio()).scaled(QSizeF(room.size()), Qt::KeepAspectRatio);
        const QRectF target(room.x() + (room.width() - size.width()) / 2, room.y() + (room.height() - size.height()) / 2,
                            size.width(), size.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(target, m_picture, QRectF(m_picture.rect()));
    }
}

void ZKMediaPreviewView::mousePressEvent(QMouseEvent *event)
{
    // A right click goes on to the preview around it, which asks for the contextual menu.
    event->setAccepted(event->button() != Qt::RightButton);
}
