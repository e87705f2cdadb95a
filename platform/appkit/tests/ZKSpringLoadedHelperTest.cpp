// Spring-loaded folders: the stages over time, the interval and the switch from the user
// defaults, the timer that keeps a resting drag going, and the pointer rule after an opening.

#include "ZKSpringLoadedHelper.h"
#include "ZKUserDefaults.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {
struct FakeClock {
    qint64 ms = 1000;
    std::function<qint64()> fn() { return [this] { return ms; }; }
};
}  // namespace

TEST(ZKSpringLoadedHelper, StagesFollowTheIntervalAndOpenOnce)
{
    ZKSpringLoadedHelper h;
    FakeClock clock;
    h.setClock(clock.fn());
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 0);   // not started

    h.start();
    EXPECT_DOUBLE_EQ(h.interval(), 1.3);   // the factory default
    struct Step { qint64 at; int stage; };
    const Step steps[] = {{0, 0}, {324, 0}, {325, 1}, {649, 1}, {650, 2}, {975, 3}, {1299, 3}, {1300, 4}, {1400, 0}, {5000, 0}};
    for (const Step &s : steps) {
        clock.ms = 1000 + s.at;
        EXPECT_EQ(h.performSpringLoadedStageForTime(), s.stage) << s.at << " ms";
    }

    // A new target starts over.
    h.start();
    clock.ms += 1300;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 4);
    h.start();
    clock.ms += 1000;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 3);
    h.end();
    clock.ms += 1000;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 0);
    EXPECT_FALSE(h.isStarted());
}

TEST(ZKSpringLoadedHelper, TheUserDefaultsSetTheIntervalAndTheSwitch)
{
    ZKSpringLoadedHelper h;
    FakeClock clock;
    h.setClock(clock.fn());
    ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();

    defaults.setDouble(kSpringLoadedTimerInterval, 2.0);
    h.start();
    clock.ms += 1300;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 2);
    clock.ms += 700;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 4);

    for (double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        defaults.setDouble(kSpringLoadedTimerInterval, bad);
        h.start();
        EXPECT_DOUBLE_EQ(h.interval(), ZKSpringLoadedHelper::kDefaultSpringLoadedTimerInterval) << bad;
    }
    defaults.removeObjectForKey(kSpringLoadedTimerInterval);

    defaults.setBool(kSpringLoadedFolders, false);
    h.start();
    clock.ms += 5000;
    EXPECT_EQ(h.performSpringLoadedStageForTime(), 0);
    defaults.removeObjectForKey(kSpringLoadedFolders);
}

TEST(ZKSpringLoadedHelper, ARestingDragStillReachesEveryStage)
{
    // Qt sends no drag events while the pointer rests: the helper's timer asks for them.
    ZKUserDefaults::standardUserDefaults().setDouble(kSpringLoadedTimerInterval, 0.2);
    ZKSpringLoadedHelper h;
    QList<int> stages;
    QObject::connect(&h, &ZKSpringLoadedHelper::stageTimerFired, [&] { stages << h.performSpringLoadedStageForTime(); });
    h.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stages.contains(4); }, 10000));
    // Stages come from elapsed time: a busy machine may deliver a timer late and skip the flash
    // stage, so only the opening (once) and the order are certain here.
    EXPECT_EQ(stages.count(4), 1);
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedTimerInterval);
}

TEST(ZKSpringLoadedHelper, ARestingDragOpensWhenQuartersFallBetweenMilliseconds)
{
    // Quarters of 62.5 ms, and a clock at half speed, so that the timer closes in on each stage
    // boundary from below: it must keep going until the stage it computes is reached.
    ZKUserDefaults::standardUserDefaults().setDouble(kSpringLoadedTimerInterval, 0.25);
    ZKSpringLoadedHelper h;
    QElapsedTimer real;
    real.start();
    h.setClock([&] { return real.elapsed() / 2; });
    QList<int> stages;
    QObject::connect(&h, &ZKSpringLoadedHelper::stageTimerFired, [&] { stages << h.performSpringLoadedStageForTime(); });
    h.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return stages.contains(4); }, 5000)) << stages.size() << " ticks";
    EXPECT_EQ(stages.count(4), 1);
    EXPECT_TRUE(std::is_sorted(stages.begin(), stages.end()));
    ZKUserDefaults::standardUserDefaults().removeObjectForKey(kSpringLoadedTimerInterval);
}

TEST(ZKSpringLoadedHelper, AfterAnOpeningThePointerMustMoveFirst)
{
    ZKSpringLoadedHelper h;
    EXPECT_TRUE(h.isSpringLoadedMousePositionValid({100, 100}));
    h.recordSpringLoadedMousePosition({100, 100});
    EXPECT_FALSE(h.isSpringLoadedMousePositionValid({100, 100}));
    EXPECT_FALSE(h.isSpringLoadedMousePositionValid({104, 96}));
    EXPECT_TRUE(h.isSpringLoadedMousePositionValid({106, 100}));
    h.forgetSpringLoadedMousePosition();
    EXPECT_TRUE(h.isSpringLoadedMousePositionValid({100, 100}));
}
