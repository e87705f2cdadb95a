#pragma once
// Plays a film or a sound in place of its icon (Qt Multimedia): a film in a video surface, a sound
// over its type's picture; a play/pause button and a position slider along the bottom. Playing
// starts by itself. A medium that cannot be played shows why instead. Main thread only.

#include <QMediaPlayer>
#include <QPixmap>
#include <QUrl>
#include <QWidget>

class QAudioOutput;
class QLabel;
class QSlider;
class QToolButton;
class QVideoWidget;

class ZKMediaPreviewView : public QWidget {
    Q_OBJECT
public:
    // `picture` stands for a sound (its type's icon); films show their frames.
    ZKMediaPreviewView(const QUrl &url, bool isMovie, const QPixmap &picture, QWidget *parent = nullptr);
    ~ZKMediaPreviewView() override;

    QMediaPlayer *player() const { return m_player; }
    // Why the medium cannot be played; empty while it can.
    QString errorString() const { return m_error; }
    // Ends playing and frees the medium.
    void stop();

protected:
    void paintEvent(QPaintEvent *event) override;
    // Clicks on the preview stay there (they would stop it in the view under it).
    void mousePressEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void showError(const QString &reason);
    void layoutControls();

    QMediaPlayer *m_player = nullptr;
    QAudioOutput *m_audio = nullptr;
    QVideoWidget *m_video = nullptr;
    QPixmap m_picture;
    QToolButton *m_playPause = nullptr;
    QSlider *m_position = nullptr;
    QLabel *m_errorLabel = nullptr;
    QString m_error;
};
