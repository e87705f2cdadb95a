/*
 * Shows a path as a row of icons and names with chevrons between them, takes clicks and drags on
 * its items, and swaps the row for a line editor when a path is typed. reloadData fetches the
 * items from the delegate; layoutItems then fills m_rects and m_titles index for index with
 * m_items. Painting and hit testing read those lists, so a change of items or width has to run the
 * layout again. Clicks, menus, drags and drops go to the delegate of the item hit, while
 * completing and revealing a typed path go to the bar's delegate, which answers through callbacks.
 */
#include "ZKPathBar.h"

#include "ZKDragDropUtils.h"
#include "ZKSpringLoadedHelper.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QStringListModel>

ZKPathBarItemPtr ZKPathBarItem::itemWithContent(const ZKFileDescPtr &desc, ZKButtonBarItemDelegate *delegate)
{
    auto item = std::make_shared<ZKPathBarItem>();
    item->m_desc = desc;
    item->m_delegate = delegate;
    return item;
}

// A title of the item's own wins over the file's name. The computer gets an empty title, which the
// layout gives no text width, so it shows as an icon alone.
QString ZKPathBarItem::title() const
{
    if (!m_title.isEmpty() || !m_desc)
        return m_title;
    return m_desc->isComputer() ? QString() : m_desc->name();
}

ZKPathBar::ZKPathBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pathBar"));
    setAcceptDrops(true);
    setMouseTracking(true);
    m_spring = new ZKSpringLoadedHelper(this);
    connect(m_spring, &ZKSpringLoadedHelper::stageTimerFired, this, &ZKPathBar::springTimerFired);

    m_editor = new QLineEdit(this);
    m_editor->setObjectName(QStringLiteral("pathBarEditor"));
    m_editor->hide();
    m_editor->installEventFilter(this);
    m_completionModel = new QStringListModel(this);
    m_completer = new QCompleter(m_completionModel, this);
    // The delegate has already filtered (a name may match anywhere); the popup shows its list as is.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setCaseSensitivity(Qt::CaseInsensitive);
    // Tied with setWidget and not with QLineEdit::setCompleter, so the line edit does not drive
    // the popup; textEdited shows it once the delegate has answered.
    m_completer->setWidget(m_editor);
    connect(m_completer, qOverload<const QString &>(&QCompleter::activated), this, [this](const QString &path) {
        // The slash lets the user go on typing inside the chosen folder: "/usr/lib" becomes
        // "/usr/lib/". setText does not emit QLineEdit::textEdited, hence the direct call that
        // asks for the next completions.
        m_editor->setText(path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/'));
        textEdited(m_editor->text());
    });
    connect(m_editor, &QLineEdit::textEdited, this, &ZKPathBar::textEdited);
    connect(m_editor, &QLineEdit::returnPressed, this, &ZKPathBar::commitText);
}

ZKPathBar::~ZKPathBar()
{
    // The items are shared pointers and may outlive the bar.
    for (const ZKPathBarItemPtr &item : std::as_const(m_items))
        item->clearDelegate();
}

void ZKPathBar::setDelegate(ZKPathBarDelegateProtocol *delegate)
{
    m_delegate = delegate;
    // The delegate learns its bar before reloadData asks it for items; a null delegate leaves the
    // bar empty.
    if (m_delegate)
        m_delegate->setButtonBar(this);
    reloadData();
}

void ZKPathBar::reloadData()
{
    // Stays null when the delegate selects nothing. m_selected, m_pressed and m_dropTarget are
    // plain pointers to items that m_items keeps alive, so they have to change together with the
    // list.
    ZKPathBarItem *selected = nullptr;
    m_items = m_delegate ? m_delegate->buttonBarItemArray(this, &selected) : ZKPathBarItemList{};
    m_selected = selected;
    m_pressed = nullptr;
    m_dropTarget = nullptr;
    layoutItems();
    update();
}

QList<QRect> ZKPathBar::itemRects() const
{
    return m_rects;
}

QString ZKPathBar::shownTitle(int index) const
{
    // An index out of range gives an empty string.
    return m_titles.value(index);
}

ZKPathBarItem *ZKPathBar::itemAt(const QPoint &pos) const
{
    // The chevron gaps and the space beside the items belong to no rectangle and give null.
    for (int i = 0; i < m_rects.size() && i < m_items.size(); ++i)
        if (m_rects[i].contains(pos))
            return m_items[i].get();
    return nullptr;
}

// Natural widths first; when they do not fit, the middle items give up their names (from the
// second item on towards the last), then the last item's name is elided.
void ZKPathBar::layoutItems()
{
    m_rects.clear();
    m_titles.clear();
    const int n = int(m_items.size());
    if (n == 0)
        return;
    QFont bold = font();
    bold.setBold(true);
    const QFontMetrics plain(font()), strong(bold);
    QList<int> textWidths;
    for (int i = 0; i < n; ++i) {
        const QString t = m_items[i]->title();
        m_titles << t;
        // The selected item is painted in bold, so it is measured in bold too; the plain width
        // would be too narrow for its name.
        const QFontMetrics &fm = m_items[i].get() == m_selected ? strong : plain;
        // The 4 is the gap between icon and name, which paintEvent adds again when it places the
        // text.
        textWidths << (t.isEmpty() ? 0 : fm.horizontalAdvance(t) + 4);
    }
    const QList<int> naturalWidths = textWidths;
    auto total = [&] {
        int w = 0;
        for (int i = 0; i < n; ++i)
            w += kMinimumItemWidth + textWidths[i];
        return w + (n - 1) * kChevronWidth;
    };
    // Two pixels stay free at each end, which is why x starts at 2 below.
    const int room = width() - 4;
    int excess = total() - room;
    // Each item gives up as much text width as it has before the next is touched. With text widths
    // 60, 80 and 50 and an excess of 100, the middle item gives 80, the first gives 20 and the
    // last keeps its 50.
    for (int i = 1; i < n - 1 && excess > 0; ++i) {
        const int cut = std::min(excess, textWidths[i]);
        textWidths[i] -= cut;
        excess -= cut;
    }
    // The first item comes after the middle ones and before the last. A single item is itself the
    // last and is cut in the step below.
    if (excess > 0 && n > 1) {
        const int cut = std::min(excess, textWidths[0]);
        textWidths[0] -= cut;
        excess -= cut;
    }
    // When this is not enough either, all items are down to their minimum width and the row runs
    // past the right edge.
    if (excess > 0) {
        const int cut = std::min(excess, textWidths[n - 1]);
        textWidths[n - 1] -= cut;
    }
    int x = 2;
    for (int i = 0; i < n; ++i) {
        const int w = kMinimumItemWidth + textWidths[i];
        if (textWidths[i] == naturalWidths[i]) {   // not cut: the whole name
            m_rects << QRect(x, 0, w, height());
            x += w + kChevronWidth;
            continue;
        }
        m_rects << QRect(x, 0, w, height());
        const QFontMetrics &fm = m_items[i].get() == m_selected ? strong : plain;
        // A text width cut to 54 leaves 50 for the elided name. One cut to 0 leaves -4, less than
        // the ellipsis needs, so the title is emptied and only the icon shows.
        const int textRoom = textWidths[i] - 4;
        m_titles[i] = textRoom <= fm.horizontalAdvance(QStringLiteral("…")) ? QString()
                                                                            : fm.elidedText(m_titles[i], Qt::ElideMiddle, textRoom);
        x += w + kChevronWidth;
    }
}

void ZKPathBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool inactive = m_delegate && m_delegate->buttonBarDrawInactive(this);
    p.fillRect(rect(), palette().window());
    p.setPen(palette().mid().color());
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
    // The editor covers the row, so only the background and the bottom line are drawn.
    if (isEditing())
        return;
    QFont bold = font();
    bold.setBold(true);
    const QColor text = palette().color(inactive ? QPalette::Disabled : QPalette::Active, QPalette::WindowText);
    p.setOpacity(inactive ? 0.6 : 1.0);
    for (int i = 0; i < m_items.size() && i < m_rects.size(); ++i) {
        const QRect r = m_rects[i];
        ZKPathBarItem *item = m_items[i].get();
        if (item == m_dropTarget || item == m_pressed) {
            QPainterPath path;
            path.addRoundedRect(QRectF(r).adjusted(0.5, 2.5, -0.5, -2.5), 4, 4);
            // The drop target is lightened less than a pressed item and so stands out more; an
            // item that is both is drawn as the drop target.
            p.fillPath(path, palette().highlight().color().lighter(item == m_dropTarget ? 130 : 160));
        }
        const int iconY = r.top() + (r.height() - kIconSize) / 2;
        if (!item->icon().isNull())
            p.drawPixmap(QRect(r.left() + kItemPadding, iconY, kIconSize, kIconSize), item->icon());
        if (!m_titles[i].isEmpty()) {
            p.setFont(item == m_selected ? bold : font());
            p.setPen(text);
            p.drawText(QRect(r.left() + kItemPadding + kIconSize + 4, r.top(), r.width() - kMinimumItemWidth, r.height()),
                       Qt::AlignVCenter | Qt::AlignLeft, m_titles[i]);
        }
        // A chevron stands between two items, so the last one gets none. It changes the pen, which
        // is why the text pen is set anew for each name.
        if (i + 1 < m_items.size()) {
            p.setPen(palette().color(QPalette::Disabled, QPalette::WindowText));
            const int cx = r.right() + kChevronWidth / 2, cy = r.center().y();
            p.drawLine(cx - 2, cy - 4, cx + 2, cy);
            p.drawLine(cx + 2, cy, cx - 2, cy + 4);
        }
    }
}

void ZKPathBar::resizeEvent(QResizeEvent *)
{
    layoutItems();
    // Kept in step even while the editor is hidden.
    m_editor->setGeometry(rect().adjusted(2, 2, -2, -2));
}

void ZKPathBar::mousePressEvent(QMouseEvent *e)
{
    // The delegate hears of a press with any button, before the filter below lets only left and
    // middle press an item.
    if (m_delegate)
        m_delegate->buttonBarActivateOnMouseDown(this);
    if (e->button() != Qt::LeftButton && e->button() != Qt::MiddleButton)
        return;
    m_pressed = itemAt(e->position().toPoint());
    update();
}

void ZKPathBar::mouseReleaseEvent(QMouseEvent *e)
{
    // Taken and cleared before anything else, because the click below may lead the delegate to
    // reload the bar, which replaces the items.
    ZKPathBarItem *pressed = m_pressed;
    m_pressed = nullptr;
    update();
    const QPoint pos = e->position().toPoint();
    if (e->button() == Qt::LeftButton && !pressed && !itemAt(pos)) {
        // A click on a chevron also hits no item; only the space to the right of the last one, or
        // an empty bar, opens the editor.
        const bool rightOfItems = m_rects.isEmpty() || pos.x() > m_rects.last().right();
        if (rightOfItems && m_editable)
            startEditing();
        return;
    }
    // A click counts only when press and release fall on the same item, so dragging off it cancels
    // the click.
    if (pressed && itemAt(pos) == pressed && pressed->delegate())
        pressed->delegate()->buttonItemWasClicked(pressed);
}

void ZKPathBar::contextMenuEvent(QContextMenuEvent *e)
{
    ZKPathBarItem *item = itemAt(e->pos());
    if (!item || !item->delegate())
        return;
    if (QMenu *menu = item->delegate()->buttonItemContextualMenu(item)) {
        // popup() returns while the menu is still open, so the menu cannot be deleted here; it
        // deletes itself when it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(e->globalPos());
    }
}

void ZKPathBar::dragEnterEvent(QDragEnterEvent *e)
{
    e->accept();
    dragMoveEvent(e);
}

void ZKPathBar::dragMoveEvent(QDragMoveEvent *e)
{
    ZKPathBarItem *item = itemAt(e->position().toPoint());
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(e->mimeData(), e->possibleActions(), e->modifiers(), e->source());
    updateDragTarget(item, info);
    ZKDragOperation op = ZKDragOperationNone;
    if (item && item->delegate())
        op = item->delegate()->buttonItemDragOperation(info, item);
    if (op == ZKDragOperationNone) {
        // Moves keep coming after an ignored one, so a folder that takes no drop can still spring open.
        e->ignore();
        return;
    }
    e->setDropAction(ZKDragDropUtils::dropActionForOperation(op));
    e->accept();
}

void ZKPathBar::updateDragTarget(ZKPathBarItem *item, const ZKDragInfoPtr &info)
{
    m_dragInfo = info;
    if (item != m_dropTarget) {
        // A new target, or none, ends the old item's countdown. Moves within one item leave it
        // running, otherwise a restless pointer would keep an item from springing open.
        m_spring->end();
        m_dropTarget = item;
        if (item && item->delegate() && item->delegate()->buttonItemCanSpringLoad(info, item))
            m_spring->start();
        update();
    }
    // The stage is checked on each move as well as on the helper's signal, so whichever comes
    // first after the last stage opens the item.
    if (m_spring->isStarted() && m_spring->performSpringLoadedStageForTime() == ZKSpringLoadedHelper::kStageCount)
        springTimerFired();
}

void ZKPathBar::springTimerFired()
{
    if (!m_dropTarget || !m_spring->isStarted())
        return;
    const int stage = m_spring->performSpringLoadedStageForTime();
    if (stage == ZKSpringLoadedHelper::kStageCount && m_dropTarget->delegate()) {
        // Copied, and the countdown ended, before the click: opening a folder may reload the bar,
        // which clears m_dropTarget.
        ZKPathBarItem *target = m_dropTarget;
        m_spring->end();
        target->delegate()->buttonItemWasClicked(target);
    }
}

void ZKPathBar::dragLeaveEvent(QDragLeaveEvent *)
{
    // Ends the countdown too, so that nothing springs open after the drag has left the bar.
    m_spring->end();
    m_dropTarget = nullptr;
    m_dragInfo.reset();
    update();
}

void ZKPathBar::dropEvent(QDropEvent *e)
{
    m_spring->end();
    ZKPathBarItem *item = itemAt(e->position().toPoint());
    m_dropTarget = nullptr;
    update();
    if (!item || !item->delegate())
        return;
    // Built anew from the drop event and put to the delegate again, since the modifiers may differ
    // from those of the last move.
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(e->mimeData(), e->possibleActions(), e->modifiers(), e->source());
    const ZKDragOperation op = item->delegate()->buttonItemDragOperation(info, item);
    if (op == ZKDragOperationNone)
        return;
    item->delegate()->buttonItemHandleDrop(info, item);
    e->setDropAction(ZKDragDropUtils::dropActionForOperation(op));
    e->accept();
}

// ---- Typed path ------------------------------------------------------------------------------

bool ZKPathBar::isEditing() const
{
    // The editor's visibility is the editing state; there is no separate flag to keep in step.
    return m_editor->isVisible();
}

void ZKPathBar::startEditing()
{
    if (isEditing())
        return;
    QString path;
    if (m_selected && m_selected->desc() && !m_selected->desc()->isComputer())
        path = m_selected->desc()->path();
    // "/home/docs" becomes "/home/docs/"; with nothing selected, or with the computer, the empty
    // path becomes "/".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    m_editor->setGeometry(rect().adjusted(2, 2, -2, -2));
    m_editor->setText(path);
    m_editor->show();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->selectAll();
    update();
}

void ZKPathBar::stopEditing()
{
    // Hiding the focused editor can send it a focus-out, which leads back here through
    // eventFilter; this check ends that second call.
    if (!isEditing())
        return;
    m_completer->popup()->hide();
    m_editor->hide();
    m_completions.clear();
    update();
}

void ZKPathBar::textEdited(const QString &text)
{
    if (!m_delegate || text.isEmpty())
        return;
    // The answer may come after the bar is gone, so the callback holds a guarded pointer and its
    // own copy of the text. After "/us" and then "/usr" are typed, an answer for "/us" is dropped.
    QPointer<ZKPathBar> self(this);
    m_delegate->pathBar_completedPathsForPath(text, [self, text](const QStringList &paths) {
        // An answer for a text the user has typed past is of no use.
        if (!self || !self->isEditing() || self->m_editor->text() != text)
            return;
        self->m_completions = paths;
        self->m_completionModel->setStringList(paths);
        if (paths.isEmpty())
            self->m_completer->popup()->hide();
        else
            self->m_completer->complete();
        Q_EMIT self->completionsChanged(paths);
    });
}

void ZKPathBar::commitText()
{
    if (!m_delegate)
        return;
    QPointer<ZKPathBar> self(this);
    m_delegate->pathBar_revealPath(m_editor->text(), [self](bool shown) {
        // When the path could not be shown, the editor stays open with its text, so the user can
        // correct it.
        if (self && shown)
            self->stopEditing();
    });
}

bool ZKPathBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_editor) {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            stopEditing();
            // Escape is used up here and does not reach the line edit; the focus-out below is only
            // watched and still goes on to it.
            return true;
        }
        if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent *>(event)->reason();
            // The completion popup takes the focus for a moment; that is not leaving the editor.
            if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                stopEditing();
        }
    }
    return QWidget::eventFilter(watched, event);
}
