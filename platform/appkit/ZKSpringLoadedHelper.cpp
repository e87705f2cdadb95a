#include "ZKSpringLoadedHelper.h"

#include "ZKDragDropUtils.h"
#include "ZKUserDefaults.h"

#include <QtMath>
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

int ZKSpringLoadedHelper::performSpringLoadedStageForTime()
{
    if (!m_started || m_opened)
        return 0;
    const double elapsed = double(now() - m_startTime) / 1000.0;
    const double quarter = m_interval / kStageCount;
    const int stage = qBound(0, int(elapsed / quarter), kStageCount);
    if (stage == kStageCount) {
        m_opened = true;
        m_timer.stop();
    }
    return stage;
}

void ZKSpringLoadedHelper::scheduleNextStage()
{
    const qint64 quarterMs = qMax<qint64>(1, qint64(m_interval * 1000.0 / kStageCount));
    const qint64 elapsed = now() - m_startTime;
    const qint64 next = (elapsed / quarterMs + 1) * quarterMs;
    if (elapsed >= quarterMs * kStageCount)
        return;   // the opening is due; nothing more to time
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
