/*
 * Draws the label colours as a row of swatches and turns clicks and keys into a list of chosen
 * labels. The chosen labels live in the controller and the widget reads them afresh at each paint.
 * Input goes to clickLabel(), which works out the new list and passes it to setLabels(); that
 * stores it, repaints and emits labelsChanged, after which clickLabel() emits labelsEdited. Either
 * side may be destroyed first, so each holds the other through a QPointer.
 */
#include "QOTagColorViewController.h"

#include "ZKLabelColorMgr.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QWidget>
#include <QWidgetAction>
#include <algorithm>

namespace {

constexpr int kSwatchDiameter = 16;
constexpr int kSwatchGap = 6;
constexpr int kMargin = 6;

// The row of swatches. It asks its controller for the labels and reports clicks to it.
class QOTagColorView : public QWidget {
public:
    explicit QOTagColorView(QOTagColorViewController *controller)
        : m_controller(controller)
    {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(QObject::tr("Labels"));
        QObject::connect(ZKLabelColorMgr::sharedInstance(), &ZKLabelColorMgr::labelColorsChanged, this,
                         [this] { update(); });
    }

    QSize sizeHint() const override
    {
        const int n = int(order().size());
        // With seven labels: 12 for the margins, 112 for the swatches and 36 for the six gaps, so
        // 160 wide, or 180 in menu mode, and 28 high.
        return {kMargin * 2 + n * kSwatchDiameter + (n - 1) * kSwatchGap + (menuIndent()),
                kSwatchDiameter + kMargin * 2};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

    void setActive(bool active)
    {
        m_active = active;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<int> chosen = m_controller ? m_controller->labels() : QList<int>{};
        const auto order = this->order();
        auto *colors = ZKLabelColorMgr::sharedInstance();
        for (int i = 0; i < order.size(); ++i) {
            const int label = order.at(i);
            const QRectF r = swatchRect(i);
            QColor fill = colors->fillColor(label);
            QColor border = colors->borderColor(label);
            if (!m_active) {
                fill.setAlphaF(0.35);
                border.setAlphaF(0.35);
            }
            const bool on = chosen.contains(label);
            const bool hot = m_active && (i == m_hover || (hasFocus() && i == m_focusIndex));
            QRectF dot = r;
            // Growing by 1.5 on each side fits the gap of 6 even when two neighbours are hot at
            // once.
            if (hot)
                dot.adjust(-1.5, -1.5, 1.5, 1.5);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            p.drawEllipse(dot);
            if (on) {
                // A check mark in the swatch's contrasting colour.
                QPainterPath mark;
                // Placed from r, not dot, so the mark stays still while the swatch grows.
                mark.moveTo(r.left() + r.width() * 0.27, r.top() + r.height() * 0.52);
                mark.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.70);
                mark.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.32);
                // Lightness ignores alpha, so a faded swatch gets the same ink as a full one.
                const QColor ink = fill.lightnessF() > 0.6 ? QColor(40, 40, 40) : QColor(Qt::white);
                p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                p.setBrush(Qt::NoBrush);
                p.drawPath(mark);
            }
        }
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int i = indexAt(event->position());
        if (i != m_hover) {
            m_hover = i;
            update();
        }
        if (i >= 0)
            QToolTip::showText(event->globalPosition().toPoint(),
                               ZKLabelColorMgr::sharedInstance()->labelName(order().at(i)), this);
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = -1;
        update();
    }
    // Accepting the press keeps it from the parent widget, such as a menu; the choice itself is
    // made on release.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        const int i = indexAt(event->position());
        if (i >= 0 && event->button() == Qt::LeftButton && m_controller)
            m_controller->clickLabel(order().at(i));
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        const int n = int(order().size());
        switch (event->key()) {
        // Adding n - 1 steps back without going negative: with seven labels, 0 becomes 6 % 7 = 6.
        case Qt::Key_Left: m_focusIndex = (m_focusIndex + n - 1) % n; update(); return;
        case Qt::Key_Right: m_focusIndex = (m_focusIndex + 1) % n; update(); return;
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (m_controller)
                m_controller->clickLabel(order().at(m_focusIndex));
            return;
        default: QWidget::keyPressEvent(event);
        }
    }

private:
    QList<int> order() const { return ZKLabelColorMgr::sharedInstance()->labelOrder(); }
    // Inside a menu the swatches line up with the item titles.
    int menuIndent() const { return m_controller && m_controller->mode() == QOTagColorViewController::kMenuMode ? 20 : 0; }
    QRectF swatchRect(int i) const
    {
        return QRectF(kMargin + menuIndent() + i * (kSwatchDiameter + kSwatchGap),
                      (height() - kSwatchDiameter) / 2.0, kSwatchDiameter, kSwatchDiameter);
    }
    // Each swatch also answers for half the gap beside it: outside a menu, swatch 0 covers x from
    // 3 to 25 and swatch 1 from 25 to 47, the shared edge going to the lower index. Returning -1
    // while inactive turns off hover, tool tips and clicks together.
    int indexAt(const QPointF &pos) const
    {
        if (!m_active)
            return -1;
        for (int i = 0; i < order().size(); ++i)
            if (swatchRect(i).adjusted(-kSwatchGap / 2.0, -kMargin, kSwatchGap / 2.0, kMargin).contains(pos))
                return i;
        return -1;
    }

    QPointer<QOTagColorViewController> m_controller;
    bool m_active = true;
    int m_hover = -1;
    int m_focusIndex = 0;
};

} // namespace

QOTagColorViewController::QOTagColorViewController(int mode, QObject *parent)
    : QObject(parent)
    , m_mode(mode)
{
}

QOTagColorViewController::~QOTagColorViewController()
{
    // A parent, once set, owns the view; the QPointer is null if that parent has already deleted
    // it.
    if (m_view && !m_view->parent())
        delete m_view.data();
}

QWidget *QOTagColorViewController::view()
{
    if (!m_view) {
        // m_view must be set before refreshView(), which passes on switches set before the view
        // existed. If a parent deletes the view, the next call builds a new one.
        m_view = new QOTagColorView(this);
        refreshView();
    }
    return m_view;
}

QWidgetAction *QOTagColorViewController::makeMenuAction(QObject *parent)
{
    auto *action = new QWidgetAction(parent);
    action->setText(tr("Tags"));
    action->setDefaultWidget(view());
    return action;
}

QList<int> QOTagColorViewController::ordered(const QList<int> &labels) const
{
    QList<int> out;
    // Walking the label order instead of the input sorts, drops unknown numbers and removes
    // repeats in one pass: if the order is 1 to 7, then 5, 2, 5, 9 becomes 2, 5.
    const QList<int> order = ZKLabelColorMgr::sharedInstance()->labelOrder();
    for (int label : order)
        if (labels.contains(label))
            out.append(label);
    return out;
}

void QOTagColorViewController::setLabels(const QList<int> &labels)
{
    const QList<int> now = ordered(labels);
    // Compared after ordering, so the same labels in another order emit nothing.
    if (now == m_labels)
        return;
    const QList<int> before = m_labels;
    m_labels = now;
    refreshView();
    Q_EMIT labelsChanged(m_labels, before);
}

void QOTagColorViewController::clickLabel(int label)
{
    if (!m_enabled || !m_enabled2 || label < 1 || label > 7)
        return;
    const QList<int> before = m_labels;
    QList<int> now;
    if (m_mode == kColorMode) {
        // Clicking the colour already chosen leaves it chosen; it does not clear the list.
        now = {label};
    } else {
        now = m_labels;
        if (now.contains(label))
            now.removeAll(label);
        else
            now.append(label);
    }
    now = ordered(now);
    if (now == before)
        return;
    setLabels(now);
    // Sends m_labels, not now, so a list set again by a labelsChanged receiver is reported as it
    // stands.
    Q_EMIT labelsEdited(m_labels, before);
}

void QOTagColorViewController::setEnabled(bool enabled)
{
    m_enabled = enabled;
    refreshView();
}

void QOTagColorViewController::setEnabled2(bool enabled)
{
    m_enabled2 = enabled;
    refreshView();
}

QList<int> QOTagColorViewController::addedLabels(const QList<int> &before, const QList<int> &now)
{
    QList<int> out;
    // From 2, 5 to 2, 7 this gives 7; with the arguments swapped it gives the removed label, 5.
    for (int label : now)
        if (!before.contains(label) && !out.contains(label))
            out.append(label);
    return out;
}

void QOTagColorViewController::refreshView()
{
    // The cast holds because view() is the only place that sets m_view.
    if (auto *v = static_cast<QOTagColorView *>(m_view.data())) {
        v->setActive(m_enabled && m_enabled2);
        v->setEnabled(m_enabled && m_enabled2);
        v->update();
    }
}
