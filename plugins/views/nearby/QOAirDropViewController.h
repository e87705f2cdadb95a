#pragma once
// What fills a browser pane at the nearby-sharing place: the radar of nearby receivers. While it
// is on screen the shared browser searches (start when shown, stop when hidden); every change of
// the browser's list leads, 0.35 s after the last of a burst, to one reconciliation of the
// receivers' views: views of receivers still listed are kept and moved, new ones appear, gone
// ones disappear. Without the Avahi service a note says that nearby sharing needs it.
//
// For the program's test interface the view answers the properties "caption", "note" (empty
// unless shown), "receivers" (the names shown, in order) and "pictures" (their pictures' places on
// the screen), and takes a receiver as DNS-SD would report it (announceReceiver).

#include <QStringList>
#include <QVariantList>
#include <QWidget>

class QLabel;
class QOAirDropBrowserView;
class QOAirDropServiceView;
class QTimer;

class QOAirDropViewController : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption)
    Q_PROPERTY(QString note READ note)
    Q_PROPERTY(QStringList receivers READ receivers)
    Q_PROPERTY(QVariantList pictures READ pictures)
public:
    static constexpr int kUpdateDelay = 350;   // ms

    explicit QOAirDropViewController(QWidget *parent = nullptr);
    ~QOAirDropViewController() override;

    QOAirDropBrowserView *browserView() const { return m_browserView; }
    QString caption() const;
    QString note() const;
    QStringList receivers() const;
    // The receivers' views in their order on the radar.
    const QList<QOAirDropServiceView *> &arrangedViews() const { return m_arranged; }

    // Schedules one reconciliation kUpdateDelay from now (a pending one is put off).
    void updateBrowserSoon();
    void updateBrowser();

    static QString avahiMissingText();

    QVariantList pictures() const;
    // A receiver found and resolved at that address, as DNS-SD reports one (the program's test
    // interface: its sessions have no Avahi daemon of their own).
    Q_INVOKABLE bool announceReceiver(const QString &name, const QString &address, int port, const QString &pin);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateNote();

    QOAirDropBrowserView *m_browserView = nullptr;
    QLabel *m_note = nullptr;
    QTimer *m_update = nullptr;
    QList<QOAirDropServiceView *> m_arranged;
    bool m_started = false;
};
