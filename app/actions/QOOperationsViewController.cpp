/*
 * Keeps one row of widgets per operation of QOOperationManager and sends the person's answers back
 * to it. A change of the operations leads to rebuildRows(), which reuses the rows of those still
 * there and then refreshes questions and counters; a response notification refreshes only the
 * questions. Progress is polled instead: a timer calls tick(), which limits how often
 * updateCounters() reads the controls. Rows refer to operations by identifier and look them up
 * afresh each time, so no pointer into the manager is kept between calls.
 */
#include "QOOperationsViewController.h"

#include "QOOperationManager.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

// The row record is plain memory owned by the view, while its widgets are children of "widget".
// Removing a row therefore takes two deletes, one for the widget and one for the record.
struct QOOperationRow {
    quint64 operationID = 0;
    quint64 questionShown = 0;   // the question identifier its part shows (0: none)
    QWidget *widget = nullptr;
    QLabel *title = nullptr;
    QLabel *item = nullptr;
    QProgressBar *bar = nullptr;
    QLabel *counts = nullptr;
    QPushButton *stop = nullptr;
    QWidget *question = nullptr;
    QLabel *questionText = nullptr;
    QCheckBox *applyToAll = nullptr;
    QLineEdit *password = nullptr;
    // Emptied and filled again for each new question, since the allowed answers differ.
    QHBoxLayout *buttons = nullptr;
};

namespace {
// "response" is a single bit, tested against the mask of answers a question allows.
struct ResponseButton {
    int response;
    const char *title;
};
// In the order they are shown; the default answer last.
constexpr ResponseButton kResponseButtons[] = {
    {QOResponseAbort, "Stop"},       {QOResponseSkip, "Skip"},         {QOResponseRetry, "Retry"},
    {QOResponseKeepBoth, "Keep Both"}, {QOResponseReplace, "Replace"}, {QOResponseContinue, "Continue"},
};

// A text supplied with the question wins; the sentences by kind are the fallback. A conflict names
// the item already there, taken from otherPath when it is set, and not the one being handled.
QString questionText(const QOQuestion &q)
{
    if (!q.text.isEmpty())
        return q.text;
    const QString name = QFileInfo(q.path).fileName();
    switch (q.kind) {
    case QOQuestionKind::Conflict:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("An item named \"%@\" already exists in this location.")),
                                  QFileInfo(q.otherPath.isEmpty() ? q.path : q.otherPath).fileName());
    case QOQuestionKind::Error:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("The item \"%@\" could not be handled.")), name);
    case QOQuestionKind::MetadataLoss:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("Some attributes of \"%@\" cannot be kept at the destination.")), name);
    case QOQuestionKind::Password:
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("A password is needed for \"%@\".")), name);
    }
    return {};
}
} // namespace

QOOperationsViewController::QOOperationsViewController(QWidget *parent) : QWidget(parent)
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget(scroll);
    m_rows = new QVBoxLayout(content);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_empty = new QLabel(ZKLocalizedString(QStringLiteral("No file operations")), content);
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setEnabled(false);
    m_rows->addWidget(m_empty);
    // The layout is the "empty" label, then the rows, then this stretch, which keeps the rows at
    // the top. rebuildRows() counts on the label being at index 0.
    m_rows->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll);

    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    m_itemsChanged = std::make_unique<ZKObservation>(
        center.addObserver(kQOOperationManagerItemsChanged, nullptr, [this](const ZKNotification &) { rebuildRows(); }));
    m_response = std::make_unique<ZKObservation>(center.addObserver(kQOOperationManagerResponse, nullptr, [this](const ZKNotification &) {
        for (QOOperationRow *row : std::as_const(m_rowList))
            updateQuestion(*row);
    }));
    m_timer = new QTimer(this);
    // 1000 / 10 / 2 = 50 ms, twice as often as the throttle lets through. With a 100 ms timer, a
    // tick arriving at 99 ms would be refused and the next reading would come only at about 199
    // ms.
    m_timer->setInterval(1000 / kMaxUpdatesPerSecond / 2);
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
    // Shows operations that were already running before this view existed.
    rebuildRows();
}

// Defined here because the header only declares ZKObservation, and destroying the unique_ptr
// members needs the complete type.
QOOperationsViewController::~QOOperationsViewController() = default;

void QOOperationsViewController::setClock(Clock clock)
{
    m_clock = std::move(clock);
    // Times of two clocks cannot be compared: a new clock that starts lower would give a negative
    // difference and block the readings. -1 lets the next tick through.
    m_lastUpdate = -1;
}

qint64 QOOperationsViewController::now() const
{
    if (m_clock)
        return m_clock();
    // Shared by all views of this class and started at first use; only differences between its
    // values matter.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

bool QOOperationsViewController::tick()
{
    const qint64 t = now();
    // With the last reading at 200, a tick at 250 is refused and one at 300 passes, as 100 is not
    // below the limit of 100. A negative m_lastUpdate means that nothing has been read yet.
    if (m_lastUpdate >= 0 && t - m_lastUpdate < 1000 / kMaxUpdatesPerSecond)
        return false;
    m_lastUpdate = t;
    updateCounters();
    return true;
}

QList<quint64> QOOperationsViewController::operationIDs() const
{
    QList<quint64> ids;
    for (const QOOperationRow *row : m_rowList)
        ids << row->operationID;
    return ids;
}

// Null when the operation has no row.
QWidget *QOOperationsViewController::rowWidget(quint64 operationID) const
{
    const QOOperationRow *row = m_rowByID.value(operationID);
    return row ? row->widget : nullptr;
}

QSize QOOperationsViewController::sizeHint() const
{
    // Every row whole, its question or error and their buttons included, up to a limit.
    int height = 40;
    // A row counts for at least 110, so one small row gives 40 + 110 = 150. Five of them give 590,
    // which is cut to 480 and left to the scroll area; no rows give 40, raised to 90.
    for (const QOOperationRow *row : m_rowList)
        height += std::max(110, row->widget->sizeHint().height() + m_rows->spacing());
    return QSize(560, std::clamp(height, 90, 480));
}

void QOOperationsViewController::rebuildRows()
{
    QOOperationManager &manager = QOOperationManager::sharedManager();
    QHash<quint64, QOOperationRow *> keep;
    QList<QOOperationRow *> list;
    for (const QOOperationManager::Operation &op : manager.operations()) {
        // take() also removes the entry, so after the loop m_rowByID holds just the rows whose
        // operations are gone.
        QOOperationRow *row = m_rowByID.take(op.operationID);
        if (!row) {
            row = new QOOperationRow;
            row->operationID = op.operationID;
            row->widget = new QFrame(this);
            static_cast<QFrame *>(row->widget)->setFrameShape(QFrame::StyledPanel);
            auto *v = new QVBoxLayout(row->widget);
            auto *top = new QHBoxLayout;
            row->title = new QLabel(op.title, row->widget);
            QFont bold = row->title->font();
            bold.setBold(true);
            row->title->setFont(bold);
            row->stop = new QPushButton(ZKLocalizedString(QStringLiteral("Stop")), row->widget);
            // Captured by value: "op" is only valid within this pass of the loop, while the button
            // lives on.
            const quint64 id = op.operationID;
            connect(row->stop, &QPushButton::clicked, this, [id] { QOOperationManager::sharedManager().cancel(id); });
            top->addWidget(row->title, 1);
            top->addWidget(row->stop);
            v->addLayout(top);
            row->item = new QLabel(row->widget);
            row->item->setTextFormat(Qt::PlainText);
            v->addWidget(row->item);
            row->bar = new QProgressBar(row->widget);
            row->bar->setTextVisible(false);
            row->bar->setMaximumHeight(8);
            v->addWidget(row->bar);
            row->counts = new QLabel(row->widget);
            v->addWidget(row->counts);
            row->question = new QWidget(row->widget);
            auto *q = new QVBoxLayout(row->question);
            q->setContentsMargins(0, 4, 0, 0);
            row->questionText = new QLabel(row->question);
            row->questionText->setWordWrap(true);
            row->questionText->setTextFormat(Qt::PlainText);
            q->addWidget(row->questionText);
            row->password = new QLineEdit(row->question);
            row->password->setEchoMode(QLineEdit::Password);
            q->addWidget(row->password);
            auto *b = new QHBoxLayout;
            row->applyToAll = new QCheckBox(ZKLocalizedString(QStringLiteral("Apply to all")), row->question);
            b->addWidget(row->applyToAll);
            b->addStretch(1);
            row->buttons = new QHBoxLayout;
            b->addLayout(row->buttons);
            q->addLayout(b);
            // Hidden until updateQuestion() finds a question for the operation.
            row->question->hide();
            v->addWidget(row->question);
        }
        keep.insert(row->operationID, row);
        list << row;
    }
    for (QOOperationRow *gone : std::as_const(m_rowByID)) {
        // Takes the row's labels, bar and buttons with it and leaves the layout by itself; the
        // record must be deleted separately.
        delete gone->widget;
        delete gone;
    }
    m_rowByID = keep;
    m_rowList = list;
    // In the manager's order, above the stretch.
    for (qsizetype i = 0; i < m_rowList.size(); ++i) {
        m_rows->removeWidget(m_rowList[i]->widget);
        // The + 1 skips the "empty" label: the first row goes to index 1, the second to 2. Kept
        // rows are taken out first, so a changed order is followed as well.
        m_rows->insertWidget(int(i) + 1, m_rowList[i]->widget);
    }
    m_empty->setVisible(m_rowList.isEmpty());
    for (QOOperationRow *row : std::as_const(m_rowList))
        updateQuestion(*row);
    // Called directly and not through tick(), so that new rows show their figures at once whatever
    // the throttle says.
    updateCounters();
    // The timer runs only while there are rows to refresh.
    if (m_rowList.isEmpty())
        m_timer->stop();
    else if (!m_timer->isActive())
        m_timer->start();
    updateGeometry();
}

void QOOperationsViewController::updateQuestion(QOOperationRow &row)
{
    const QOOperationManager::Operation *op = QOOperationManager::sharedManager().operation(row.operationID);
    const bool waiting = op && op->question;
    // A failed operation has nothing left to stop: its row is its error and an OK.
    row.stop->setVisible(!(op && op->failed));
    if (!waiting) {
        // isVisibleTo() tells whether the part would show within its row even if the window itself
        // is hidden. The size is announced as changed only if the part really disappears.
        if (row.question->isVisibleTo(row.widget))
            updateGeometry();
        row.question->hide();
        row.questionShown = 0;
        return;
    }
    // The same question is already on display; filling it again would wipe a half-typed password
    // and the tick in the box.
    if (row.questionShown == op->questionID)
        return;
    row.questionShown = op->questionID;
    const QOQuestion &q = *op->question;
    row.questionText->setText(questionText(q));
    row.password->setVisible(q.kind == QOQuestionKind::Password);
    row.password->clear();
    row.applyToAll->setChecked(false);
    row.applyToAll->setVisible(q.kind != QOQuestionKind::Password && !op->failed);
    // Deleting a layout item does not delete its widget, so both have to go.
    while (QLayoutItem *item = row.buttons->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const quint64 id = row.operationID;
    QPushButton *last = nullptr;
    for (const ResponseButton &rb : kResponseButtons) {
        // Only the allowed bits get a button. With Skip and Replace allowed, the row shows "Skip",
        // "Replace", and Replace, being last in the table, becomes the default.
        if (!(q.allowed & rb.response))
            continue;
        // A failed operation cannot go on; there the same response merely acknowledges the error.
        const char *title = op->failed && rb.response == QOResponseContinue ? "OK" : rb.title;
        auto *button = new QPushButton(ZKLocalizedString(QString::fromLatin1(title)), row.question);
        button->setProperty("response", rb.response);
        const int response = rb.response;
        connect(button, &QPushButton::clicked, this, [this, id, response] { answer(id, response); });
        row.buttons->addWidget(button);
        last = button;
    }
    // The default answer has the keyboard: Return gives it (Tab reaches the others).
    if (last) {
        last->setDefault(true);
        // once shown: a new button inside a shown window is shown on the next turn
        QTimer::singleShot(0, last, [last] { last->setFocus(Qt::OtherFocusReason); });
    }
    row.question->show();
    updateGeometry();
}

void QOOperationsViewController::answer(quint64 operationID, int response)
{
    QOOperationRow *row = m_rowByID.value(operationID);
    if (!row)
        return;
    QOAnswer a;
    a.response = QOResponse(response);
    // Read before the question is hidden, because isVisible() is false for everything inside a
    // hidden parent. A box that is not offered for this question never counts as ticked.
    a.applyToAll = row->applyToAll->isVisible() && row->applyToAll->isChecked();
    a.text = row->password->text();
    row->question->hide();
    // Forgets the shown question, so that updateQuestion() builds whatever question comes next
    // from scratch.
    row->questionShown = 0;
    // Comes last: the manager's notifications can rebuild the rows and delete this one, so "row"
    // must not be used afterwards.
    QOOperationManager::sharedManager().respond(operationID, a);
}

void QOOperationsViewController::updateCounters()
{
    ++m_counterUpdates;
    const QLocale locale;
    for (QOOperationRow *row : std::as_const(m_rowList)) {
        const QOOperationManager::Operation *op = QOOperationManager::sharedManager().operation(row->operationID);
        // Without an operation or its control the row keeps the texts it had.
        if (!op || !op->control)
            continue;
        const QOOperationControl &c = *op->control;
        row->item->setText(QFileInfo(c.currentPath()).fileName());
        const double f = c.fraction();
        if (f < 0) {
            // A negative fraction means that the progress is unknown; the range 0 to 0 makes Qt
            // show a busy bar. Otherwise the bar counts in thousandths, so 0.256 becomes 256.
            row->bar->setRange(0, 0);
        } else {
            row->bar->setRange(0, 1000);
            row->bar->setValue(int(f * 1000));
        }
        // Each counter is loaded separately, so the figures of one line can stem from slightly
        // different moments.
        const qint64 total = c.totalItems.load();
        const qint64 done = c.doneItems.load();
        // Until the totals are known, totalItems is shown as the number of items counted so far.
        row->counts->setText(c.totalsKnown()
            ? ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ of %@ items, %@ of %@")), locale.toString(done),
                                 locale.toString(total), locale.formattedDataSize(c.doneBytes.load()),
                                 locale.formattedDataSize(c.totalBytes.load()))
            : ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ items counted")), locale.toString(total)));
    }
}
