#pragma once
// QOGlobalHotKey: the two commands reachable from anywhere, reveal and the application launcher,
// by the key choices of the preferences ("revealFKey…", "applicationLauncherFKey…"). Only a double
// tap of a modifier (the key 63270 with the modifier in "…Modifiers") acts globally: the name of
// the command is registered with ZKModifierKeyActionHandler, and its notification runs the
// command. A function-key choice registers nothing here; it is the key equivalent of the status
// menu's item. The registrations follow the preferences at once.
//
// Revealing another file manager's selection has no Linux counterpart (no file manager publishes
// its selection), so the reveal command does nothing and logs that once.
//
// The modifier changes come from a system-wide monitor of the window system; where there is none
// (Wayland, or a server without the input extension) that is logged once and double taps do
// nothing. Main thread.

#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <QList>
#include <vector>
#include <QObject>
#include <QStringList>

class QOGlobalHotKey : public QObject {
    Q_OBJECT
public:
    static constexpr int kDoubleTapKey = 63270;   // not a real key: the choice of a double tap

    static QOGlobalHotKey &sharedInstance();
    QOGlobalHotKey();

    static const QStringList &prefKeys();
    // Registers with the modifier handler what the preferences ask for.
    void syncWithPrefs();

    const QString &doubleTapRevealNotificationName() const { return m_revealName; }
    const QString &doubleTapLaunchNotificationName() const { return m_launchName; }

    void doRevealCommand();
    void doLaunchPanelCommand();

private:
    QString m_revealName;
    QString m_launchName;
    std::vector<ZKObservation> m_observations;
};
