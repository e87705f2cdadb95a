#pragma once
// Whether this user's session is the one in front: when another user takes over the seat (user
// switching, a locked greeter) the session becomes inactive, and active again when the user
// returns, which posts QOUserDidBecomeActiveNotification (object: the QOUser).
//
// The session's state comes from the login manager (logind) on the system bus. Finding the
// session and subscribing run on a worker thread; the changes arrive on the main thread. Without
// a system bus or a session the user simply stays active.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

inline const QString QOUserDidBecomeActiveNotification = QStringLiteral("QOUserDidBecomeActiveNotification");

class QOUser : public QObject {
    Q_OBJECT
public:
    // The one instance, made on first use (on the main thread); it lives as long as the process.
    static QOUser &sharedUser();

    bool isActive() const { return m_active; }
    void setActive(bool active) { m_active = active; }

    // The session became active (posts the notification) or resigned.
    void userSwitched(bool becameActive);

Q_SIGNALS:
    // Once, on the main thread, when the search for the session ended: whether its changes are
    // now being followed.
    void sessionWatchReady(bool watching);

public Q_SLOTS:
    // The login manager's property-change signal of our session.
    void sessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    QOUser();
    void startWatching();
    bool watchSession();   // on the worker

    bool m_active = true;
};
