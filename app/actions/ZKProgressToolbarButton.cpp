/*
 * Shows the state of the operation manager on a small button and opens the list of operations in a
 * popup. Once bound, readBindings passes the manager's alert flag and progress to setHasAlert and
 * setProgressValue, which move the arrow and start or stop the hopping and the bar. The timers
 * double as state: a non-null m_imageAnimationTimer means animating, a non-null m_radarGuard means
 * a ring was asked for lately. progressButtonInWindow finds a button by posting a notification
 * that each button checks against its own window.
 */
#include "ZKProgressToolbarButton.h"

#include "QOOperationManager.h"
#include "QOOperationsViewController.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QElapsedTimer>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The ring that grows and fades over the button once.
class RadarRing : public QWidget {
public:
    // The parent is the window and not the button, so the ring can grow past the button's 34×25
    // area.
    explicit RadarRing(QWidget *button) : QWidget(button->window())
    {
        // Clicks go through to the button beneath while the ring plays.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        const QPoint centre = button->mapTo(button->window(), button->rect().center());
        setGeometry(QRect(centre - QPoint(40, 40), QSize(80, 80)));
        m_timer.start();
        auto *t = new QTimer(this);
        connect(t, &QTimer::timeout, this, [this] {
            update();
            // The deletion is deferred because this runs inside a signal of the child timer, which
            // is destroyed along with the ring.
            if (m_timer.elapsed() > 900)
                deleteLater();
        });
        t->start(30);
        show();
        raise();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Capped at 1, since a paint after 900 ms would otherwise give a negative alpha.
        const double p = std::min(1.0, m_timer.elapsed() / 900.0);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor c = palette().highlight().color();
        c.setAlphaF(1.0 - p);
        painter.setPen(QPen(c, 2));
        // The radius runs from 6 to 38. At 450 ms p is 0.5, which gives radius 22 at half opacity.
        // At 38 the 2-wide pen reaches 39, still inside the 80×80 widget.
        const double r = 6 + p * 32;
        painter.drawEllipse(QPointF(40, 40), r, r);
    }

private:
    QElapsedTimer m_timer;
};
} // namespace

ZKProgressToolbarButton *ZKProgressToolbarButton::button(QWidget *parent)
{
    return new ZKProgressToolbarButton(parent);
}

ZKProgressToolbarButton::ZKProgressToolbarButton(QWidget *parent) : QToolButton(parent)
{
    setFixedSize(kWidth, kHeight);
    setAutoRaise(true);
    setToolTip(ZKLocalizedString(kZKProgressToolbarItemIdentifier));
    m_progressIndicator = new QProgressBar(this);
    m_progressIndicator->setTextVisible(false);
    // A range of 0 to 0 makes QProgressBar show its busy indicator instead of a fraction.
    m_progressIndicator->setRange(0, 0);
    // In a 34×25 button the bar is 24 wide and 4 high, starting at x 5 and y 19.
    m_progressIndicator->setGeometry(5, kHeight - 6, kWidth - 10, 4);
    m_progressIndicator->hide();
    connect(this, &QToolButton::clicked, this, [this] { togglePopover(); });
    // Observed without a sender filter, so requests for every window arrive here and the handler
    // compares the window itself.
    m_returnButton = std::make_unique<ZKObservation>(ZKNotificationCenter::defaultCenter().addObserver(
        kZKReturnProgressButtonNotification, nullptr, [this](const ZKNotification &n) {
            // Looked up at each request, because the button may have been put into another window
            // since it was made.
            QWidget *own = window();
            // A toolbar in a window of its own answers for the window it belongs to.
            if (own && own->parentWidget() && own->windowFlags().testFlag(Qt::Tool))
                own = own->parentWidget()->window();
            auto *data = static_cast<QVariantMap *>(n.userInfo.value(QStringLiteral("data")).value<void *>());
            if (n.object == own && data)
                data->insert(QStringLiteral("button"), QVariant::fromValue<QObject *>(this));
        }));
    setHasAlert(false);
}

ZKProgressToolbarButton::~ZKProgressToolbarButton()
{
    destroyPopover();
}

ZKProgressToolbarButton *ZKProgressToolbarButton::progressButtonInWindow(QWidget *window)
{
    if (!window)
        return nullptr;
    // Handlers write their answer into this local map through a raw pointer, so they must do it
    // during post() and must not keep the pointer.
    QVariantMap data;
    ZKNotificationCenter::defaultCenter().post(kZKReturnProgressButtonNotification, window,
                                               {{QStringLiteral("data"), QVariant::fromValue<void *>(&data)}});
    return qobject_cast<ZKProgressToolbarButton *>(data.value(QStringLiteral("button")).value<QObject *>());
}

void ZKProgressToolbarButton::enableBindings()
{
    // A second call must not add the observers again.
    if (m_bound)
        return;
    m_bound = true;
    // Made before the observers and the first reading, because readBindings uses the timer without
    // a null check.
    m_bindingTimer = new QTimer(this);
    m_bindingTimer->setInterval(kBindingReadMsec);
    connect(m_bindingTimer, &QTimer::timeout, this, [this] { readBindings(); });
    // The manager's list changing starts and ends the readings: with no operation there is
    // nothing to read, and an idle window must not wake for it.
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOOperationManagerItemsChanged, &QOOperationManager::sharedManager(),
                                                      [this](const ZKNotification &) { readBindings(); });
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOOperationManagerResponse, &QOOperationManager::sharedManager(),
                                                      [this](const ZKNotification &) { readBindings(); });
    // Picks up operations that were already running when the button was bound.
    readBindings();
}

bool ZKProgressToolbarButton::isReadingBindings() const
{
    return m_bindingTimer && m_bindingTimer->isActive();
}

void ZKProgressToolbarButton::readBindings()
{
    const QOOperationManager &m = QOOperationManager::sharedManager();
    // The alert flag goes first, because startAnimation, reached through setProgressValue, shows
    // the bar only when there is no alert.
    setHasAlert(m.hasAlert());
    setProgressValue(m.firstProgress());
    // A failed operation stays listed until its error is answered, but has no progress to read.
    const bool running = m.runningCount() > 0;
    // Started only when idle: start() on an active QTimer begins its interval anew, so frequent
    // notifications would keep putting the reading off.
    if (running && !m_bindingTimer->isActive())
        m_bindingTimer->start();
    else if (!running)
        m_bindingTimer->stop();
}

void ZKProgressToolbarButton::setProgressValue(double v)
{
    m_progressValue = v;
    // Zero means nothing to show, a negative value means running with no known fraction, and a
    // positive value is the fraction done.
    if (v == 0) {
        stopAnimation();
        return;
    }
    // The value that starts the animation leaves the bar indeterminate, and later ones set it:
    // 0.25 becomes 250 of 1000, 1.7 is cut to 1000. A negative one leaves the bar as it is.
    if (m_imageAnimationTimer) {
        if (v > 0) {
            m_progressIndicator->setRange(0, 1000);
            m_progressIndicator->setValue(int(std::min(v, 1.0) * 1000));
        }
        return;
    }
    startAnimation();
}

void ZKProgressToolbarButton::setHasAlert(bool flag)
{
    const bool wasAlert = m_hasAlert, wasAtBottom = m_arrowAtBottom;
    if (flag != m_hasAlert) {
        m_hasAlert = flag;
        if (flag)
            m_arrowAtBottom = false;
    }
    // While the animation runs, the arrow's place belongs to the hop timer and is left alone.
    if (!flag && !m_imageAnimationTimer)
        m_arrowAtBottom = true;
    if (m_hasAlert != wasAlert || m_arrowAtBottom != wasAtBottom)
        update();
}

void ZKProgressToolbarButton::startAnimation()
{
    if (!m_hasAlert) {
        m_progressIndicator->setRange(0, 0);
        m_progressIndicator->show();
    }
    delete m_imageAnimationTimer;
    m_imageAnimationTimer = new QTimer(this);
    m_imageAnimationTimer->setInterval(kArrowHopMsec);
    connect(m_imageAnimationTimer, &QTimer::timeout, this, [this] {
        // The caution image is drawn instead of the arrow, so there is nothing to move. The timer
        // keeps ticking and the hopping resumes once the alert ends.
        if (m_hasAlert)
            return;
        m_arrowAtBottom = !m_arrowAtBottom;
        update();
    });
    m_imageAnimationTimer->start();
}

void ZKProgressToolbarButton::stopAnimation()
{
    // isHidden() tells of the bar's own hide(), whereas isVisible() would also be false whenever
    // the window is not shown.
    if (!m_imageAnimationTimer && m_arrowAtBottom && m_progressIndicator->isHidden())
        return;   // stopped already: nothing to paint again
    m_arrowAtBottom = true;
    m_progressIndicator->hide();
    m_progressIndicator->setRange(0, 0);
    // Can be deleted at once, because the hop handler never leads back here.
    delete m_imageAnimationTimer;
    m_imageAnimationTimer = nullptr;
    update();
}

void ZKProgressToolbarButton::showRadarAnimation()
{
    // The guard is started even when no ring is drawn, so a call in an inactive window also uses
    // up the 1.5 seconds.
    if (m_radarGuard)
        return;
    m_radarGuard = new QTimer(this);
    m_radarGuard->setSingleShot(true);
    connect(m_radarGuard, &QTimer::timeout, this, [this] {
        // Deferred, as this is the guard's own signal. Clearing the pointer is what lets the next
        // ring through.
        m_radarGuard->deleteLater();
        m_radarGuard = nullptr;
    });
    m_radarGuard->start(kRadarGuardMsec);
    if (window() && window()->isActiveWindow())
        new RadarRing(this);
}

void ZKProgressToolbarButton::togglePopover()
{
    if (m_popover) {
        destroyPopover();
        return;
    }
    auto *frame = new QFrame(this, Qt::Popup);
    // A Qt::Popup also closes on a click elsewhere. It is then deleted, and the QPointer becomes
    // null without any call to this class.
    frame->setAttribute(Qt::WA_DeleteOnClose);
    frame->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    // The popover follows the list's size as questions and errors come and go.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(new QOOperationsViewController(frame));
    // The width must be settled before the centring below reads it.
    frame->adjustSize();
    // Centred under the button: a frame 300 wide starts at 17 - 150 = -133 from the button's left
    // edge.
    const QPoint below = mapToGlobal(QPoint(width() / 2 - frame->width() / 2, height()));
    frame->move(below);
    m_popover = frame;
    frame->show();
}

void ZKProgressToolbarButton::showPopover()
{
    if (!m_popover)
        togglePopover();
}

void ZKProgressToolbarButton::hidePopover()
{
    if (m_popover)
        togglePopover();
}

void ZKProgressToolbarButton::destroyPopover()
{
    if (QFrame *p = m_popover.data()) {
        // Cleared before close(), so that a call arriving while the popup closes finds no popover.
        m_popover.clear();
        p->close();
    }
}

void ZKProgressToolbarButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, 0);
    if (m_hasAlert) {
        const QIcon caution = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        caution.paint(&p, QRect(int(centre.x()) - 5, height() / 2 - 5, 10, 10));
        // The caution image stands alone, with no arrow drawn over it.
        return;
    }
    // A 10-point down arrow, at the bottom (above the bar) or in the middle.
    const double bottom = m_arrowAtBottom ? height() - 8 : height() / 2.0 + 5;
    QPainterPath arrow;
    // A shaft 3 wide and 5 high, then a head 10 wide that narrows to the tip at the bottom.
    arrow.moveTo(centre.x() - 1.5, bottom - 10);
    arrow.lineTo(centre.x() + 1.5, bottom - 10);
    arrow.lineTo(centre.x() + 1.5, bottom - 5);
    arrow.lineTo(centre.x() + 5, bottom - 5);
    arrow.lineTo(centre.x(), bottom);
    arrow.lineTo(centre.x() - 5, bottom - 5);
    arrow.lineTo(centre.x() - 1.5, bottom - 5);
    arrow.closeSubpath();
    p.fillPath(arrow, isEnabled() ? palette().buttonText() : palette().mid());
}
