/*
 * Draws the strip above a module, with a settings button, a title and a close button, and turns a
 * drag on the strip into a drag of the module. Entering and leaving fade the two buttons;
 * m_buttonsShown holds the wanted state and m_fadedOut tells whether they are really hidden. A
 * press is kept in m_press until the mouse moves beyond the slop, when it goes to the delegate, or
 * until the release drops it. Changes of colour, style or palette all lead to
 * applyCustomButtonImages, which works out the tint and the title colour again.
 */
#include "QOModuleHeaderView.h"

#include "ZKAnimationContext.h"
#include "ZKUserDefaults.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStyle>
#include <QToolButton>

namespace {
constexpr int kButtonSize = 16;
// Leaves 3 pixels around the icon on each side of the 16-pixel button.
constexpr int kIconSize = 10;
constexpr int kTitleGap = 8;

QToolButton *headerButton(QWidget *parent, const QString &name, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(toolTip);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The style's icon is the fallback for an icon theme that has no such name.
QIcon settingsImage(const QStyle *style)
{
    return QIcon::fromTheme(QStringLiteral("configure"), style->standardIcon(QStyle::SP_FileDialogDetailedView));
}

QIcon closeImage(const QStyle *style)
{
    return QIcon::fromTheme(QStringLiteral("window-close"), style->standardIcon(QStyle::SP_TitleBarCloseButton));
}
} // namespace

QOModuleHeaderView::QOModuleHeaderView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("moduleHeader"));
    // Without tracking, moves arrive only while a button is held, and the cursor could not follow
    // the hovering mouse.
    setMouseTracking(true);
    m_preferencesButton = headerButton(this, QStringLiteral("modulePreferences"), tr("Module Settings"));
    m_closeButton = headerButton(this, QStringLiteral("moduleClose"), tr("Close"));
    m_preferencesOpacity = new QGraphicsOpacityEffect(m_preferencesButton);
    m_closeOpacity = new QGraphicsOpacityEffect(m_closeButton);
    for (QGraphicsOpacityEffect *effect : {m_preferencesOpacity, m_closeOpacity})
        effect->setOpacity(0);
    // Faded out, the buttons are not drawn at all; they keep their room.
    for (QToolButton *button : {m_preferencesButton, m_closeButton}) {
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
        button->hide();
    }
    // Has to agree with the hide() calls above: fadeButtons shows the buttons again only when this
    // is set.
    m_fadedOut = true;
    m_preferencesButton->setGraphicsEffect(m_preferencesOpacity);
    m_closeButton->setGraphicsEffect(m_closeOpacity);
    connect(m_preferencesButton, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->showModulePreferences(m_preferencesButton);
    });
    connect(m_closeButton, &QToolButton::clicked, this, [this] {
        if (m_delegate)
            m_delegate->removeModule();
    });
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(0);
    layout->addWidget(m_preferencesButton, 0, Qt::AlignVCenter);
    // The row is now settings 0, stretches 1 and 2, close 3. setTitleButton inserts gap, title and
    // gap from index 2, which puts them between the stretches, so changing this row means changing
    // those indexes.
    layout->addStretch(1);
    layout->addStretch(1);
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    applyCustomButtonImages();
}

QOModuleHeaderView::~QOModuleHeaderView() = default;

// Takes the button over as a child. The one it replaces is deleted at once, so callers must not
// keep a pointer to it; null only removes the title, and passing the current button changes
// nothing.
void QOModuleHeaderView::setTitleButton(QToolButton *button)
{
    if (m_titleButton == button)
        return;
    auto *box = static_cast<QHBoxLayout *>(layout());
    if (m_titleButton) {
        box->removeWidget(m_titleButton);
        delete m_titleButton.data();
    }
    m_titleButton = button;
    if (!button)
        return;
    button->setParent(this);
    // An explicit minimum replaces the button's own size hint in the layout, so a long title can
    // shrink in a narrow header.
    button->setMinimumWidth(kDragSlop);
    button->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    button->setCursor(Qt::PointingHandCursor);
    // Centred between the two buttons, at least a gap away from each.
    box->insertSpacing(2, kTitleGap);
    box->insertWidget(3, button, 0, Qt::AlignCenter);
    box->insertSpacing(4, kTitleGap);
    button->show();
    applyCustomButtonImages();
}

void QOModuleHeaderView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    applyCustomButtonImages();
    update();
}

// The images are worked out again even when the flag stays the same; only the repaint is saved.
void QOModuleHeaderView::setDrawsBackground(bool draws)
{
    const bool changed = draws != m_drawsBackground;
    m_drawsBackground = draws;
    applyCustomButtonImages();
    if (changed)
        update();
}

void QOModuleHeaderView::setSelectionHighlightStyle(qint64 style)
{
    m_selectionHighlightStyle = style;
    setDrawsBackground(style != kSourceListStyle);
}

void QOModuleHeaderView::setCollapsed(bool collapsed)
{
    m_collapsed = collapsed;
    update();
}

// The weights add up to 1000, so the result runs from 0 for black to 255 for white; pure red gives
// 299 * 255 / 1000 = 76.245.
double QOModuleHeaderView::brightness(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return (299 * rgb.red() + 587 * rgb.green() + 114 * rgb.blue()) / 1000.0;
}

// System colours win over everything and leave the tint invalid, which tinted() takes as "keep the
// icon as it is". Next comes a solid background, judged by its brightness, and last the palette,
// as that is what paintEvent then fills with.
void QOModuleHeaderView::applyCustomButtonImages()
{
    const QStyle *s = style();
    if (ZKUserDefaults::standardUserDefaults().boolForKey(kQOUseSystemColors)) {
        m_tint = QColor();
        m_titleColor = palette().color(QPalette::WindowText);
    } else if (m_drawsBackground) {
        // Compared in thousandths, so that a grey of 90 is not brighter than 90 by rounding.
        const QColor rgb = m_backgroundColor.toRgb();
        // With a threshold of 90, a grey of 90 gives exactly 90000, which is not greater, so it
        // counts as dark and gets white icons; a grey of 91 gives 91000 and gets black ones.
        const bool bright = 299 * rgb.red() + 587 * rgb.green() + 114 * rgb.blue() > int(kBrightnessThreshold * 1000);
        m_tint = bright ? QColor(0, 0, 0) : QColor(255, 255, 255);
        m_tint.setAlphaF(kTintAlpha);
        m_titleColor = QColor::fromRgbF(bright ? kDarkTitleWhite : kLightTitleWhite, bright ? kDarkTitleWhite : kLightTitleWhite,
                                        bright ? kDarkTitleWhite : kLightTitleWhite);
    } else {
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        m_tint = dark ? QColor(255, 255, 255) : QColor(0, 0, 0);
        m_tint.setAlphaF(kTintAlpha);
        m_titleColor = palette().color(QPalette::WindowText);
    }
    m_preferencesButton->setIcon(tinted(settingsImage(s)));
    m_closeButton->setIcon(tinted(closeImage(s)));
    if (m_titleButton) {
        QPalette p = m_titleButton->palette();
        p.setColor(QPalette::ButtonText, m_titleColor);
        p.setColor(QPalette::WindowText, m_titleColor);
        m_titleButton->setPalette(p);
    }
}

QIcon QOModuleHeaderView::tinted(const QIcon &icon) const
{
    if (!m_tint.isValid())
        return icon;
    QIcon out;
    // Pixmaps of 10 and 20 pixels, so that the icon stays sharp on a screen with twice the
    // density.
    for (const int scale : {1, 2}) {
        QPixmap pixmap = icon.pixmap(QSize(kIconSize * scale, kIconSize * scale));
        if (pixmap.isNull())
            continue;
        QPainter p(&pixmap);
        // SourceIn replaces the colours but multiplies the tint by the icon's alpha, so the shape
        // and its soft edges survive and the tint's own alpha makes the whole icon lighter.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), m_tint);
        // The painter must let go of the pixmap before it is copied into the icon.
        p.end();
        out.addPixmap(pixmap);
    }
    return out;
}

void QOModuleHeaderView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A solid background, else the palette's window colour in place of a translucent one.
    p.fillRect(rect(), m_drawsBackground && m_backgroundColor.isValid() ? m_backgroundColor : palette().color(QPalette::Window));
}

void QOModuleHeaderView::fadeButtons(bool in)
{
    m_buttonsShown = in;
    if (in && m_fadedOut) {
        m_fadedOut = false;
        m_preferencesButton->show();
        m_closeButton->show();
    }
    QPointer<QOModuleHeaderView> self(this);
    ZKAnimationContext::runAnimationGroup(
        [&](ZKAnimationContext &) {
            for (QGraphicsOpacityEffect *effect : {m_preferencesOpacity, m_closeOpacity}) {
                auto *animation = new QPropertyAnimation(effect, "opacity");
                animation->setStartValue(effect->opacity());
                animation->setEndValue(in ? 1.0 : 0.0);
                ZKAnimationContext::startAnimation(animation);
            }
        },
        [self] {
            // If the mouse came back during the fade-out, m_buttonsShown is true again by now and
            // the buttons must stay. The header itself may also be gone when the animation ends.
            if (!self || self->m_buttonsShown)
                return;
            self->m_fadedOut = true;
            self->m_preferencesButton->hide();
            self->m_closeButton->hide();
        });
}

void QOModuleHeaderView::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    fadeButtons(true);
    updateCursor(event->position().toPoint());
}

void QOModuleHeaderView::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    fadeButtons(false);
    if (m_delegate)
        m_delegate->headerExited();
}

Qt::CursorShape QOModuleHeaderView::cursorAt(const QPoint &point) const
{
    // Buttons hidden by the fade do not count here. A close button hidden in any other way leaves
    // the plain arrow over the whole strip.
    if (m_closeButton->isHidden() && !m_fadedOut)
        return Qt::ArrowCursor;
    // Between the two buttons the strip can be grabbed, except over the title (and a little
    // around it), where its menu opens.
    if (point.x() <= m_preferencesButton->geometry().right() || point.x() >= m_closeButton->geometry().left())
        return Qt::ArrowCursor;
    if (m_titleButton && m_titleButton->isVisible()) {
        // Only x is compared, so the zone runs the full height of the strip: a title from x 40 to
        // 99 gives the arrow from 39 to 100.
        const QRect title = m_titleButton->geometry().adjusted(-1, 0, 1, 0);
        if (point.x() >= title.left() && point.x() <= title.right())
            return Qt::ArrowCursor;
    }
    return Qt::OpenHandCursor;
}

void QOModuleHeaderView::updateCursor(const QPoint &point)
{
    // The closed hand stays for as long as a press is held.
    if (m_press)
        return;
    const Qt::CursorShape shape = cursorAt(point);
    if (shape == Qt::ArrowCursor)
        unsetCursor();
    else
        setCursor(shape);
}

void QOModuleHeaderView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCursor(Qt::ClosedHandCursor);
    // Qt's event is valid only during this handler, while the drag may start many moves later and
    // needs the original press, hence the copy.
    m_press.reset(event->clone());
    m_dragStarted = false;
    event->accept();
}

void QOModuleHeaderView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_press) {
        updateCursor(event->position().toPoint());
        return;
    }
    if (m_dragStarted)
        return;
    const QPointF moved = event->position() - m_press->position();
    // Going beyond the slop on one axis is enough; a move of exactly the slop is still a click.
    if (qAbs(moved.x()) <= kDragSlop && qAbs(moved.y()) <= kDragSlop)
        return;
    m_dragStarted = true;
    // The local keeps the press alive through the delegate's call. With m_press empty, later moves
    // count as hovering, even if the drag swallows the release.
    const std::unique_ptr<QMouseEvent> press = std::move(m_press);
    setCursor(Qt::OpenHandCursor);
    // A locked module uses up the press but starts no drag.
    if (m_delegate && !m_delegate->locksModule())
        m_delegate->startDraggingSessionWithEvent(*press);
}

void QOModuleHeaderView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click inside the slop only gives the hand back.
    m_press.reset();
    m_dragStarted = false;
    // Works only because m_press was cleared first; updateCursor returns early while a press is
    // held.
    updateCursor(event->position().toPoint());
}

void QOModuleHeaderView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

void QOModuleHeaderView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The icons come from the style and the tint may come from the palette, so both are renewed.
    // Only the title button's palette is set in there, not this widget's, so the call does not
    // lead back here.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        applyCustomButtonImages();
}
