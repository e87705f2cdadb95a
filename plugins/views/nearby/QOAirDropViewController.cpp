/*
 * Keeps the receivers' views in step with the shared browser's list. The browser's signals only
 * restart a single-shot timer, whose timeout runs updateBrowser: it matches services to views by
 * identifier, reuses the matches, sends the other views away and makes new ones. Showing and
 * hiding the widget starts and stops the search, with m_started pairing each stop with an earlier
 * start. The receivers and pictures queries read m_arranged, so they give the state of the last
 * reconciliation, which can lag behind the browser.
 */
#include "QOAirDropViewController.h"

#include "QOAirDropBrowser.h"
#include "QOAirDropBrowserView.h"
#include "QOAirDropService.h"
#include "QOAirDropImageView.h"
#include "QOAirDropServiceView.h"

#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

QOAirDropViewController::QOAirDropViewController(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("nearbySharing"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_note = new QLabel(avahiMissingText());
    m_note->setObjectName(QStringLiteral("nearbyAvahiNote"));
    m_note->setTextFormat(Qt::PlainText);
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setMargin(12);
    m_note->hide();
    layout->addWidget(m_note);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the scroll area size the radar to its viewport, so the radar follows the pane.
    scroll->setWidgetResizable(true);
    m_browserView = new QOAirDropBrowserView;
    scroll->setWidget(m_browserView);
    layout->addWidget(scroll, 1);

    m_update = new QTimer(this);
    m_update->setSingleShot(true);
    m_update->setInterval(kUpdateDelay);
    connect(m_update, &QTimer::timeout, this, &QOAirDropViewController::updateBrowser);
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    connect(&browser, &QOAirDropBrowser::updated, this, &QOAirDropViewController::updateBrowserSoon);
    connect(&browser, &QOAirDropBrowser::daemonStateChanged, this, &QOAirDropViewController::updateNote);
    // The browser is shared and may have a state and a list from before these connections, so both
    // are read once without waiting for a signal.
    updateNote();
    updateBrowserSoon();
}

QOAirDropViewController::~QOAirDropViewController()
{
    // Destroyed while still searching: gives back the start made in showEvent.
    if (m_started)
        QOAirDropBrowser::sharedBrowser().stop();
}

QString QOAirDropViewController::avahiMissingText()
{
    return tr("Nearby sharing needs the Avahi service (avahi-daemon).");
}

QString QOAirDropViewController::caption() const
{
    return m_browserView->caption();
}

QString QOAirDropViewController::note() const
{
    // isVisibleTo asks whether the note would show if this widget did, so the answer holds even
    // while the widget itself is off screen.
    return m_note->isVisibleTo(this) ? m_note->text() : QString();
}

QStringList QOAirDropViewController::receivers() const
{
    QStringList out;
    for (QOAirDropServiceView *view : m_arranged)
        if (view->service())
            out << view->service()->name();
    return out;
}

QVariantList QOAirDropViewController::pictures() const
{
    QVariantList out;
    for (QOAirDropServiceView *view : m_arranged) {
        const QWidget *picture = view->imageView();
        // Takes the picture's present size: halfway through appearing, at height 32, the rectangle
        // is 32 × 32.
        out << QRect(picture->mapToGlobal(QPoint(0, 0)), picture->size());
    }
    return out;
}

bool QOAirDropViewController::announceReceiver(const QString &name, const QString &address, int port, const QString &pin)
{
    // Takes a literal address only; a host name is not looked up and gives a null address, hence
    // false. The port is checked before the cast to quint16, in which 65536 would wrap to 0.
    const QHostAddress host(address);
    if (name.isEmpty() || host.isNull() || port <= 0 || port > 65535)
        return false;
    QOAirDropBrowser &browser = QOAirDropBrowser::sharedBrowser();
    // Found comes before resolved, both under the same name, as the two steps of one discovery.
    browser.foundService(name, 0, 0, QStringLiteral("local"), false);
    browser.resolvedService(name, {{host, quint16(port)}}, {"pk=" + pin.toLatin1()});
    return true;
}

void QOAirDropViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A show event also comes when a minimised window is restored; the flag keeps that from
    // starting the search twice.
    if (!m_started) {
        m_started = true;
        QOAirDropBrowser::sharedBrowser().start();
        updateNote();
    }
}

void QOAirDropViewController::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A minimised window is still the place shown: only leaving it stops the search.
    if (m_started && !isVisibleTo(window()) ) {
        m_started = false;
        QOAirDropBrowser::sharedBrowser().stop();
    }
}

void QOAirDropViewController::updateNote()
{
    m_note->setVisible(QOAirDropBrowser::sharedBrowser().daemonState() == QOAirDropBrowser::DaemonState::DaemonMissing);
}

void QOAirDropViewController::updateBrowserSoon()
{
    // Starting a running timer begins its wait anew: changes at 0, 100 and 200 ms give one update
    // at 550 ms.
    m_update->start();
}

void QOAirDropViewController::updateBrowser()
{
    const QList<std::shared_ptr<QOAirDropService>> services = QOAirDropBrowser::sharedBrowser().services();
    // A working copy from which each match is taken out, so what remains after the loop are the
    // views whose receivers are gone.
    QList<QOAirDropServiceView *> unmatchedViews = m_arranged;
    QList<std::shared_ptr<QOAirDropService>> unmatched;
    QList<QOAirDropServiceView *> arranged;
    for (const std::shared_ptr<QOAirDropService> &service : services) {
        QOAirDropServiceView *found = nullptr;
        for (QOAirDropServiceView *view : std::as_const(unmatchedViews))
            if (view->service() && view->service()->identifier() == service->identifier()) {
                found = view;
                break;
            }
        if (found) {
            // Set again even for a known identifier, because the name or discoverability may have
            // changed since the last round.
            found->setService(service);
            arranged << found;
            unmatchedViews.removeOne(found);
        } else {
            unmatched << service;
        }
    }
    // These views delete themselves later; they are already left out of the new list that replaces
    // m_arranged below.
    for (QOAirDropServiceView *view : std::as_const(unmatchedViews))
        view->disappear();
    // New views go after the kept ones, whatever their place in the browser's list. With a view
    // for A and the list C, A, the order is A, C; the next round, finding both, makes it C, A.
    for (const std::shared_ptr<QOAirDropService> &service : std::as_const(unmatched)) {
        auto *view = new QOAirDropServiceView(m_browserView);
        view->setService(service);
        arranged << view;
    }
    m_arranged = arranged;
    // Comes before the loop below, so new views have their places before they start to grow.
    m_browserView->arrangeSubviews(m_arranged, true);
    // Both tests are needed: while the pane is hidden, grown views are invisible too, and
    // shouldAnimate keeps them from growing a second time.
    for (QOAirDropServiceView *view : std::as_const(m_arranged))
        if (!view->isVisible() && !view->shouldAnimate()) {
            view->show();
            view->appear();
        }
}
