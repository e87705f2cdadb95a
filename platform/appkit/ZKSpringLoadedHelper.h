#pragma once
// The timing of spring-loaded folders: a drag that rests on a folder opens it.
//
// A view tells the helper start() when a folder becomes the drop target and end() when it stops
// being one; on every drag update over the same target it asks performSpringLoadedStageForTime().
// The interval T is the user default "kSpringLoadedTimerInterval" (factory 1.3 s); the stages are
//   0, 1, 2  waiting (each a quarter of T),
//   3        the last quarter: the target flashes,
//   4        T has passed: open the folder (answered once per start()),
// and 0 again after the opening until the next start(). With "kSpringLoadedFolders" off every
// answer is 0.
//
// Qt sends drag-move events only when the pointer moves, while a resting pointer must still open
// the folder: while started, the helper's timer fires stageTimerFired() at each stage boundary,
// and the view runs its drag update again with the last drag position.
//
// After a folder opened, the view records the pointer (recordSpringLoadedMousePosition); the
// position is not valid for a new target until the pointer moved more than the drag slop from
// there, so whatever lies under the pointer in the opened folder does not spring at once.
// Main thread.

#include <QElapsedTimer>
#include <QObject>
#include <QPointF>
#include <QTimer>
#include <functional>
#include <optional>

inline const QString kSpringLoadedFolders = QStringLiteral("kSpringLoadedFolders");
inline const QString kSpringLoadedTimerInterval = QStringLiteral("kSpringLoadedTimerInterval");

class ZKSpringLoadedHelper : public QObject {
    Q_OBJECT
public:
    static constexpr double kDefaultSpringLoadedTimerInterval = 1.3;   // seconds
    static constexpr int kStageCount = 4;                              // stages 0–3 share T equally

    explicit ZKSpringLoadedHelper(QObject *parent = nullptr);
    ~ZKSpringLoadedHelper() override;

    // Registers "kSpringLoadedFolders" (YES) and "kSpringLoadedTimerInterval" (1.3) as factory
    // defaults; done by the first helper and by the drop handler.
    static void registerFactoryDefaults();

    void start();
    void end();
    bool isStarted() const { return m_started; }
    int performSpringLoadedStageForTime();

    bool isSpringLoadedMousePositionValid(const QPointF &globalPos) const;
    void recordSpringLoadedMousePosition(const QPointF &globalPos);
    // Forgets the recorded position (at the end of a drag).
    void forgetSpringLoadedMousePosition() { m_recorded.reset(); }

    // The interval in use (read from the user defaults at start()).
    double interval() const { return m_interval; }
    // For tests: the clock in milliseconds since any fixed point (default: a monotonic clock).
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

Q_SIGNALS:
    // A stage boundary has passed while started: ask performSpringLoadedStageForTime() again.
    void stageTimerFired();

private:
    qint64 now() const;
    // The stage after `elapsedMs` since start(); the timer and the answers share this rule.
    qint64 intervalMs() const;
    int stageAt(qint64 elapsedMs) const;
    void scheduleNextStage();

    bool m_started = false;
    bool m_opened = false;
    qint64 m_startTime = 0;
    double m_interval = kDefaultSpringLoadedTimerInterval;
    std::optional<QPointF> m_recorded;
    std::function<qint64()> m_clock;
    QElapsedTimer m_elapsed;
    QTimer m_timer;
};
