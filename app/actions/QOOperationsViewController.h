#pragma once
// The list of the running file operations of QOOperationManager: per operation its title, the
// item it is at, a bar, its counts and a stop button. An operation that waits for a decision shows
// its question in its row with the buttons the question allows (Replace, Skip, Keep Both, Retry,
// Stop, Continue), "Apply to all" and, for a password, a password field; the operation waits for
// that answer. An operation that failed without being able to ask (its task process died) shows
// its error the same way, with only an OK, which takes the row away.
//
// The rows follow "QOOperationManagerItemsChanged" and "QOOperationManagerResponse" at once; the
// counters are read on a timer, at most kMaxUpdatesPerSecond times a second whatever the
// operations' rate (the clock can be replaced for tests). Main thread.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QTimer;
class QVBoxLayout;
class ZKObservation;
struct QOOperationRow;

class QOOperationsViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxUpdatesPerSecond = 10;

    explicit QOOperationsViewController(QWidget *parent = nullptr);
    ~QOOperationsViewController() override;

    // The time in milliseconds the throttle looks at; none: a monotonic clock.
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // Reads the counters when the last reading is at least 1/kMaxUpdatesPerSecond s old; answers
    // whether it did. Called by the view's timer.
    bool tick();
    int counterUpdates() const { return m_counterUpdates; }

    // Rows and their parts, by operation identifier (tests and the popover's size).
    QList<quint64> operationIDs() const;
    QWidget *rowWidget(quint64 operationID) const;
    // Answers the waiting question of an operation as its buttons do.
    void answer(quint64 operationID, int response);
    QSize sizeHint() const override;

private:
    void rebuildRows();
    void updateQuestion(QOOperationRow &row);
    void updateCounters();
    qint64 now() const;

    QVBoxLayout *m_rows = nullptr;
    QLabel *m_empty = nullptr;
    QTimer *m_timer = nullptr;
    QHash<quint64, QOOperationRow *> m_rowByID;
    QList<QOOperationRow *> m_rowList;
    Clock m_clock;
    qint64 m_lastUpdate = -1;
    int m_counterUpdates = 0;
    std::unique_ptr<ZKObservation> m_itemsChanged, m_response;
};
