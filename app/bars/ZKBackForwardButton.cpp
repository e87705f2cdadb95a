/*
 * Decides between a click and a press and hold with one single-shot timer. The press marks a
 * segment and starts the timer; a release while it still runs sends the action, and a timeout
 * clears the mark and opens the history menu, made by the builder if one is set, else by the
 * window's document. The pressed segment is the state both paths share.
 */
#include "ZKBackForwardButton.h"

#include "ZKBarsWindowDocument.h"
#include "ZKLocalizedString.h"
#include "ZKResponder.h"

#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>

namespace {
ZKBackForwardButton::MenuBuilder &menuBuilder()
{
    static ZKBackForwardButton::MenuBuilder builder;
    return builder;
}

QImage themeImage(const QString &name, QStyle::StandardPixmap fallback, QWidget *widget)
{
    QIcon icon = QIcon::fromTheme(name);
    if (icon.isNull())
        icon = widget->style()->standardIcon(fallback, nullptr, widget);
    return icon.pixmap(QSize(16, 16), widget->devicePixelRatioF()).toImage();
}

// The document of the button's window, else of the key window.
QMenu *documentMenu(QWidget *button, bool back)
{
    // The first window that has a document decides, even if its menu is null; the active window is
    // asked only when the button's own window has no document.
    for (QWidget *window : {button->window(), QApplication::activeWindow()}) {
        if (ZKBarsWindowDocument *doc = ZKBarsWindowDocument::forWindow(window))
            return doc->buildBackForwardMenu(back);
    }
    return nullptr;
}
} // namespace

ZKBackForwardButton::ZKBackForwardButton(QWidget *parent) : ZKSegmentedControl(parent)
{
    setObjectName(QStringLiteral("backForwardButton"));
    setSegmentCount(2);
    setAction(QStringLiteral("goBackForwardPath:"));
    setImage(themeImage(QStringLiteral("go-previous"), QStyle::SP_ArrowBack, this), 0);
    setImage(themeImage(QStringLiteral("go-next"), QStyle::SP_ArrowForward, this), 1);
    const QString table = QStringLiteral("menuBar");
    setToolTip(ZKLocalizedString(QStringLiteral("Back"), table), 0);
    setToolTip(ZKLocalizedString(QStringLiteral("Forward"), table), 1);
    for (int i = 0; i < 2; ++i) {
        setWidth(kSegmentWidth, i);
        setEnabled(false, i);
    }
    m_holdTimer = new QTimer(this);
    m_holdTimer->setSingleShot(true);
    m_holdTimer->setInterval(kHoldMsec);
    connect(m_holdTimer, &QTimer::timeout, this, &ZKBackForwardButton::openMenu);
}

void ZKBackForwardButton::setMenuBuilder(MenuBuilder builder)
{
    menuBuilder() = std::move(builder);
}

void ZKBackForwardButton::mousePressEvent(QMouseEvent *event)
{
    // The qualified call tests the whole widget; isEnabled(segment) below tests a single segment.
    if (event->button() != Qt::LeftButton || !QWidget::isEnabled())
        return;
    const int segment = segmentAt(event->position().toPoint());
    if (!isEnabled(segment))
        return;
    setPressedSegment(segment);
    m_holdTimer->start();
}

void ZKBackForwardButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const int pressed = pressedSegment();
    // Has to be read before stop(), which would make it false. On a release after 150 ms the timer
    // is still active and this is a click; once the 200 ms have run out the release sends nothing,
    // even if no menu came up.
    const bool quick = m_holdTimer->isActive();
    m_holdTimer->stop();
    setPressedSegment(-1);
    // A release after the menu opened belongs to the menu.
    if (!quick || pressed < 0 || segmentAt(event->position().toPoint()) != pressed)
        return;
    // A momentary click: the segment counts as selected only while the action is sent.
    m_clicked = pressed;
    setSelected(true, pressed);
    Q_EMIT activated(pressed);
    ZKResponderChain::tryToPerform(action(), this);
    // The action's receiver has run in between and could have changed the segments, so the index
    // is checked again.
    if (pressed < segmentCount())
        setSelected(false, pressed);
    m_clicked = -1;
}

void ZKBackForwardButton::openMenu()
{
    const int segment = pressedSegment();
    if (segment < 0)
        return;
    const bool back = segment == 0;
    QMenu *menu = menuBuilder() ? menuBuilder()(this, back) : documentMenu(this, back);
    // The popup takes over the mouse, so the pressed look is cleared here and not left to
    // mouseReleaseEvent().
    setPressedSegment(-1);
    if (!menu)
        return;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    m_menu = menu;
    // The menu deletes itself on closing. The comparison keeps the late destruction of an earlier
    // menu from clearing the pointer to a newer one.
    connect(menu, &QObject::destroyed, this, [this, menu] {
        if (m_menu == menu)
            m_menu = nullptr;
    });
    Q_EMIT menuShown(menu);
    menu->popup(mapToGlobal(segmentRect(segment).bottomLeft()));
}
