// Double taps of a modifier: the detector's timing over sequences of modifier changes, and the
// registrations following the preferences.

#include "QOGlobalHotKey.h"
#include "ZKModifierKeyActionHandler.h"
#include "ZKNotificationCenter.h"
#include "ZKUserDefaults.h"

#include <gtest/gtest.h>

namespace {
using H = ZKModifierKeyActionHandler;
// One change as the handler receives it: the full set of modifiers held afterwards, not the key
// that moved, with the time in seconds.
struct Change {
    quint64 flags;
    double time;
};
} // namespace

TEST(ModifierDoubleTap, FiresOnTwoPressesOfOneWatchedModifierWithinAQuarterSecond)
{
    const quint64 cmd = H::kCommandMask, shift = H::kShiftMask;
    const struct {
        const char *name;
        QList<Change> changes;   // releases are 0
        // The total of notifications over the whole sequence. A pair that fires is used up:
        // presses at 0, 0.1, 0.2 and 0.3 fire at 0.1 and at 0.3, so 2. A pair that comes too late
        // leaves its second press armed: with presses at 0, 0.3 and 0.5 the last two are 0.2 s
        // apart, so 1.
        int fired;
    } cases[] = {
        {"two presses 0.2 s apart", {{cmd, 0}, {0, 0.1}, {cmd, 0.2}}, 1},
        {"two presses 0.3 s apart", {{cmd, 0}, {0, 0.1}, {cmd, 0.3}}, 0},
        {"exactly 0.25 s is too late", {{cmd, 0}, {cmd, 0.25}}, 0},
        {"late, then a third press soon after the second", {{cmd, 0}, {cmd, 0.3}, {cmd, 0.5}}, 1},
        {"three quick presses fire once", {{cmd, 0}, {cmd, 0.1}, {cmd, 0.2}}, 1},
        {"a fourth quick press fires again", {{cmd, 0}, {cmd, 0.1}, {cmd, 0.2}, {cmd, 0.3}}, 2},
        {"Caps Lock held does not matter", {{cmd | H::kCapsLockMask, 0}, {H::kCapsLockMask, 0.05}, {cmd | H::kCapsLockMask, 0.1}}, 1},
        {"Command with Shift, Shift released: Command alone follows Command alone", {{cmd, 0}, {cmd | shift, 0.05}, {cmd, 0.1}}, 1},
        {"an unwatched modifier between changes nothing", {{cmd, 0}, {H::kOptionMask, 0.05}, {cmd, 0.1}}, 1},
        {"Shift alone is not watched", {{shift, 0}, {shift, 0.1}}, 0},
    };
    for (const auto &t : cases) {
        SCOPED_TRACE(t.name);
        // A new handler for each case, so a press left armed at the end of one sequence can't pair
        // with the first press of the next.
        H handler;
        handler.addClient(QStringLiteral("tap"), cmd);
        int fired = 0;
        ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(QStringLiteral("tap"), &handler,
                                                                            [&](const ZKNotification &) { ++fired; });
        for (const Change &c : t.changes)
            handler.handleModifierEvent(c.flags, c.time);
        EXPECT_EQ(fired, t.fired);
    }
    // A watched combination disarms: Command, Command+Shift, Command again soon is a new pair.
    H handler;
    handler.addClient(QStringLiteral("tap"), cmd);
    // With Command+Shift watched as well, the same three changes that fire once in the table above
    // fire nothing: the combination at 0.05 replaces the armed Command, and Command at 0.1 only
    // arms again.
    handler.addClient(QStringLiteral("combo"), cmd | shift);
    int fired = 0;
    ZKObservation o = ZKNotificationCenter::defaultCenter().addObserver(QStringLiteral("tap"), &handler, [&](const ZKNotification &) { ++fired; });
    for (const Change &c : QList<Change>{{cmd, 0}, {cmd | shift, 0.05}, {cmd, 0.1}})
        handler.handleModifierEvent(c.flags, c.time);
    EXPECT_EQ(fired, 0);
    // Qt's Control counts as Command and its Alt as Option, so the masks stored in the preferences
    // match what Qt reports.
    EXPECT_EQ(H::flagsFromQtModifiers(Qt::ControlModifier | Qt::AltModifier), quint64(cmd | H::kOptionMask));
}

TEST(GlobalHotKey, RegistersOnlyDoubleTapChoicesAndFollowsThePreferences)
{
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    defaults.setBool(QStringLiteral("revealFKeyEnabled"), true);
    defaults.setInteger(QStringLiteral("revealFKey"), 63236);   // F1: nothing global
    defaults.setInteger(QStringLiteral("revealFKeyModifiers"), H::kCommandMask);
    defaults.setBool(QStringLiteral("applicationLauncherFKeyEnabled"), true);
    defaults.setInteger(QStringLiteral("applicationLauncherFKey"), QOGlobalHotKey::kDoubleTapKey);
    defaults.setInteger(QStringLiteral("applicationLauncherFKeyModifiers"), H::kOptionMask);
    QOGlobalHotKey &hotKey = QOGlobalHotKey::sharedInstance();
    H &handler = H::sharedInstance();
    EXPECT_EQ(handler.clientsForMask(H::kOptionMask), QStringList{hotKey.doubleTapLaunchNotificationName()});
    // Reveal is enabled with Command, but its key is not kDoubleTapKey, so its modifiers alone
    // register nothing.
    EXPECT_TRUE(handler.clientsForMask(H::kCommandMask).isEmpty());

    // Both on a double tap of Command: one tap posts both names.
    defaults.setInteger(QStringLiteral("revealFKey"), QOGlobalHotKey::kDoubleTapKey);
    // The launcher moves from Option to Command. Its old registration has to go too, or a double
    // tap of Option would still launch; the empty Option list below checks that.
    defaults.setInteger(QStringLiteral("applicationLauncherFKeyModifiers"), H::kCommandMask);
    EXPECT_EQ(handler.clientsForMask(H::kCommandMask).size(), 2);
    EXPECT_TRUE(handler.clientsForMask(H::kOptionMask).isEmpty());
    // Turning one off takes effect at once.
    defaults.setBool(QStringLiteral("revealFKeyEnabled"), false);
    EXPECT_EQ(handler.clientsForMask(H::kCommandMask), QStringList{hotKey.doubleTapLaunchNotificationName()});
}
