#pragma once
// A receiver's picture, drawn round, and the target files are dropped on: a drag of file URLs is
// taken (copied) only by a receiver that answered with its name and is not busy; the dropped
// files go to its sendFiles(). While a send runs a spinner turns over it: indeterminate while
// the receiver decides, the fraction sent during the upload.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class QOAirDropService;
class QTimer;

class QOAirDropImageView : public QWidget {
    Q_OBJECT
public:
    explicit QOAirDropImageView(QWidget *parent = nullptr);

    void setService(const std::shared_ptr<QOAirDropService> &service);
    QOAirDropService *service() const { return m_service.get(); }
    // Taken only while the view has no receiver; afterwards the receiver's picture shows.
    void setImage(const QImage &image);
    void setPictureAlpha(qreal alpha);
    qreal pictureAlpha() const { return m_alpha; }

    // The spinner: hidden, indeterminate (turning), or a fraction.
    void setSpinnerShown(bool shown);
    void setSpinnerValue(double fraction);   // > 0 determinate, else indeterminate
    bool spinnerShown() const { return m_spinner; }
    bool spinnerIndeterminate() const { return m_fraction <= 0; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool takesDrops() const;
    void updateSpinner();

    std::shared_ptr<QOAirDropService> m_service;
    QImage m_image;
    qreal m_alpha = 1.0;
    bool m_spinner = false;
    double m_fraction = 0;
    int m_angle = 0;
    QTimer *m_turn = nullptr;
};
