#include "ZKSpringLoadedHelper.h"

#include "ZKDragDropUtils.h"
#include "ZKUserDefaults.h"

#include <QtMath>
#include <limits>
#include <mutex>

void ZKSpringLoadedHelper::registerFactoryDefaults()
{
    static std::once_flag once;
    std::call_once(once, [] {
        ZKUserDefaults::standardUserDefaults().registerDefaults(
            {{kSpringLoadedFolders, true}, {kSpringLoadedTimerInterval, kDefaultSpringLoadedTimerInterval}});
    });
}

ZKSpringLoadedHelper::ZKSpringLoadedHelper(QObject *parent) : QObject(parent)
{
    registerFactoryDefaults();
    m_elapsed.start();
    m_timer.setSingleShot(true);
    // A coarse timer may fire a little early; a stage boundary must not be missed by a hair.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_started)
            return;
        scheduleNextStage();
        Q_EMIT stageTimerFired();
    });
}

ZKSpringLoadedHelper::~ZKSpringLoadedHelper() = default;

qint64 ZKSpringLoadedHelper::now() const
{
    return m_clock ? m_clock() : m_elapsed.elapsed();
}

void ZKSpringLoadedHelper::start()
{
    const ZKUserDefaults &defaults = ZKUserDefaults::standardUserDefaults();
    m_interval = defaults.doubleForKey(kSpringLoadedTimerInterval);
    // A nonsensical stored interval (zero, negative, not a number) falls back to the factory one.
    if (!(m_interval > 0) || !qIsFinite(m_interval))
        m_interval = kDefaultSpringLoadedTimerInterval;
    m_started = defaults.boolForKey(kSpringLoadedFolders);
    m_opened = false;
    m_startTime = now();
    m_timer.stop();
    if (m_started)
        scheduleNextStage();
}

void ZKSpringLoadedHelper::end()
{
    m_started = false;
    m_opened = false;
    m_timer.stop();
}

qint64 ZKSpringLoadedHelper::intervalMs() const
{
    // Bounded so that every wait fits a timer's int.
    return qRound64(qBound(double(kStageCount), m_interval * 1000.0, double(std::numeric_limits<int>::max())));
}

int ZKSpringLoadedHelper::stageAt(qint64 elapsedMs) const
{
    return int(qBound<qint64>(0, elapsedMs * kStageCount / intervalMs(), qint64(kStageCount)));
}

int ZKSpringLoadedHelper::performSpringLoadedStageForTime()
{
    if (!m_started || m_opened)
        return 0;
    const int stage = stageAt(now() - m_startTime);
    if (stage == kStageCount) {
        m_opened = true;
        m_timer.stop();
    }
    return stage;
}

void ZKSpringLoadedHelper::scheduleNextStage()
{
    const qint64 elapsed = now() - m_startTime;
    const int stage = stageAt(elapsed);
    if (stage == kStageCount)
        return;   // the opening is due; nothing more to time
    // The first whole millisecond of the next stage, as stageAt() counts it.
    const qint64 next = ((stage + 1) * intervalMs() + kStageCount - 1) / kStageCount;
    m_timer.start(int(qMax<qint64>(1, next - elapsed)));
}

bool ZKSpringLoadedHelper::isSpringLoadedMousePositionValid(const QPointF &globalPos) const
{
    return !m_recorded || ZKDragDropUtils::isDragDistance(*m_recorded, globalPos);
}

void ZKSpringLoadedHelper::recordSpringLoadedMousePosition(const QPointF &globalPos)
{
    m_recorded = globalPos;
}
