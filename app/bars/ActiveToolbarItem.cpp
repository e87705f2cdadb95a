/*
 * Toolbar buttons that send an action on a click and take dragged files, with the toolbar items
 * that build them. Qt's drag events are turned into a drag info and handed to dragEntered,
 * dragUpdated, dragExited and performDrop, which share that info, the highlight and the start time
 * of the spring. While a drag stays on a button that can take it, a timer blinks the highlight and
 * in the end sends the item's action, as a click would. A drop goes to the trash, to the button's
 * drop action or, for one action that nobody answers, to the drop handler. The trash item also
 * keeps its icon in step with the trash.
 */
#include "ActiveToolbarItem.h"

#include "QOTrashManager.h"
#include "ZKDragDropUtils.h"
#include "ZKDropHandler.h"
#include "ZKImageStore.h"
#include "ZKNotificationCenter.h"
#include "ZKResponder.h"
#include "ZKSpringLoadedHelper.h"
#include "ZKToolbarImageCache.h"
#include "ZKUserDefaults.h"

#include <QDateTime>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QPainter>

namespace {
// One clock for all buttons, created on first use. While it is empty, now() reads the system time.
StandardDragDropButton::Clock &clockOverride()
{
    static StandardDragDropButton::Clock clock;
    return clock;
}
constexpr int kSpringTickMs = 100;
}

// ---------------------------------------------------------------------------------------------
// StandardDragDropButton

StandardDragDropButton::StandardDragDropButton(QWidget *parent) : QToolButton(parent)
{
    setFixedSize(ActiveToolbarItem::kButtonSize, ActiveToolbarItem::kButtonSize);
    setAutoRaise(true);
    setIconSize(QSize(ActiveToolbarItem::kButtonSize - 2, ActiveToolbarItem::kButtonSize - 2));
    // A click on the button leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
    setAcceptDrops(true);
    // Qt sends no drag events while the pointer rests, so the blink runs on a timer.
    m_springTimer.setInterval(kSpringTickMs);
    connect(&m_springTimer, &QTimer::timeout, this, &StandardDragDropButton::springTick);
}

// This changes the time for every button at once; an empty clock brings back the system time.
void StandardDragDropButton::setClock(Clock clock)
{
    clockOverride() = std::move(clock);
}

qint64 StandardDragDropButton::now()
{
    if (clockOverride())
        return clockOverride()();
    return QDateTime::currentMSecsSinceEpoch();
}

// Says whether the path can take a drop at all, whatever is dragged. The trash gives false because
// the callers deal with it before they ask. An application or the computer passes at once;
// anything else is followed through a link and must be a writable folder that is not a package. A
// link to a file therefore fails, a link to a folder passes. springTick asks this too, so a button
// that takes no drop does not spring open.
bool StandardDragDropButton::isDropOK() const
{
    if (isTrashPath() || m_path.isEmpty())
        return false;
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(m_path);
    if (!desc)
        return false;
    if (desc->isApplication() || desc->isComputer())
        return true;
    const ZKFileDescPtr target = desc->descResolveIfAlias();
    return target && target->isValid() && target->isDirectory() && !target->isPackage() && !target->isReadOnly();
}

// The order matters: an application takes files as generic even if the button is set to make
// links. A link button offers a link or nothing, depending on what the source allows, and only the
// remaining paths are left to the drop handler. The state of the target is not tested here, so
// callers ask isDropOK first.
ZKDragOperation StandardDragDropButton::operationForPath(const ZKDragInfoPtr &info) const
{
    if (!info || !info->hasFileData())
        return ZKDragOperationNone;
    const ZKFileDescPtr desc = ZKFileDesc::descNoResolve(m_path);
    if (!desc)
        return ZKDragOperationNone;
    if (desc->isApplication())
        return ZKDragOperationGeneric;
    if (m_dropAsAlias)
        return (info->draggingSourceOperationMask() & ZKDragOperationLink) ? ZKDragOperationLink : ZKDragOperationNone;
    return ZKDropHandler::dropHandler()->validateDrop(info, desc, false);
}

void StandardDragDropButton::setHighlighted(bool on)
{
    // Drag moves call this again and again, and only a real change should cause a repaint.
    if (m_highlighted == on)
        return;
    m_highlighted = on;
    update();
}

ZKDragOperation StandardDragDropButton::dragEntered(const ZKDragInfoPtr &info)
{
    m_dragInfo = info;
    if (isTrashPath()) {
        setHighlighted(true);
        return info && info->hasFileData() ? ZKDragOperationDelete : ZKDragOperationNone;
    }
    // The wait is counted from here and not from the last move. The trash has returned above, so
    // its timer never starts.
    m_springLoadedStartTime = now();
    m_springIncrement = 0;
    m_springTimer.start();
    return isDropOK() ? operationForPath(info) : ZKDragOperationNone;
}

ZKDragOperation StandardDragDropButton::dragUpdated(const ZKDragInfoPtr &info)
{
    m_dragInfo = info;
    if (isTrashPath()) {
        setHighlighted(true);
        return info && info->hasFileData() ? ZKDragOperationDelete : ZKDragOperationNone;
    }
    if (!isDropOK())
        return ZKDragOperationNone;
    // This comes before springTick, which may switch the highlight off again for the blink.
    // update() only schedules the painting, so the short moment in between is not seen.
    setHighlighted(true);
    const ZKDragOperation op = operationForPath(info);
    springTick();
    return op;
}

// Moves the spring on by one step, called by the timer and by each drag move. Once the wait is
// over, m_springIncrement goes 0 to 1 (off), 1 to 2 (on), 2 to 3 (off), 3 to 4 (on), and the fifth
// call opens. With the timer alone that is about 400 ms after the first off.
void StandardDragDropButton::springTick()
{
    if (isTrashPath() || m_springLoadedStartTime < 0 || !isDropOK())
        return;
    auto &defaults = ZKUserDefaults::standardUserDefaults();
    double interval = defaults.doubleForKey(kSpringLoadedTimerInterval);
    // A zero or negative setting would open the folder with hardly any wait, so the default is
    // used instead.
    if (interval <= 0)
        interval = ZKSpringLoadedHelper::kDefaultSpringLoadedTimerInterval;
    // The setting is in seconds and the clock in milliseconds: 0.5 becomes 500, and the blink
    // starts when more than 500 ms have passed.
    if (now() - m_springLoadedStartTime <= qint64(interval * 1000))
        return;
    // Off, on, off, on, then open: one step per tick.
    if (m_springIncrement == 0) {
        m_springIncrement = 1;
        setHighlighted(false);
    } else if (m_springIncrement <= 3) {
        setHighlighted(m_springIncrement % 2 == 1);
        ++m_springIncrement;
    } else {
        // The spring is disarmed before the signal and the action go out, so anything that calls
        // springTick from there returns at once. It opens one time per entry; the drag has to
        // leave and enter again to arm it.
        clearSpringLoadedStartTime();
        m_springTimer.stop();
        setHighlighted(false);
        Q_EMIT springLoaded();
        if (m_item)
            m_item->sendAction(this);
    }
}

void StandardDragDropButton::clearSpringLoadedStartTime()
{
    // A negative time means that no spring is running; springTick tests for it first.
    m_springLoadedStartTime = -1;
    m_springIncrement = 0;
}

void StandardDragDropButton::dragExited()
{
    setHighlighted(false);
    clearSpringLoadedStartTime();
    m_springTimer.stop();
}

bool StandardDragDropButton::sendToItem(const QString &action)
{
    // If there is an item, its answer is final. The responder chain is tried only for a button
    // without one.
    if (m_item)
        return m_item->sendAction(action, this);
    return ZKResponderChain::tryToPerform(action, this, window());
}

// Returns what was really done, which dropEvent then reports to the source; each path that takes
// nothing leaves it at none. The info is stored first because the drop action is sent with only
// its name and this button.
ZKDragOperation StandardDragDropButton::performDrop(const ZKDragInfoPtr &info)
{
    m_dragInfo = info;
    ZKDragOperation done = ZKDragOperationNone;
    if (info && info->hasFileData()) {
        if (isTrashPath()) {
            // The trash takes the files itself; the source is told they were taken over.
            if (ZKDropHandler::dropHandler()->dropInTrash(info->descs()))
                done = ZKDragOperationDelete;
        } else if (!m_dropAction.isEmpty() && isDropOK()) {
            // The operation is worked out before the action is sent, as the action may already
            // have moved the files.
            const ZKDragOperation op = operationForPath(info);
            if (op != ZKDragOperationNone && sendToItem(m_dropAction)) {
                done = op;
            } else if (op != ZKDragOperationNone && m_dropAction == QLatin1String("moveDropAction:")) {
                // Nobody carries the drop for us: the drop handler moves or copies into the folder.
                const ZKFileDescPtr folder = ZKFileDesc::descResolve(m_path);
                // The handler's own result is reported here and not op, since it may still refuse
                // the drop.
                if (folder)
                    done = ZKDropHandler::dropHandler()->acceptDrop(info, folder, window(), false).operation;
            }
        }
    }
    // Promised files are not taken on this system: refused.
    setHighlighted(false);
    clearSpringLoadedStartTime();
    m_springTimer.stop();
    return done;
}

ZKDragInfoPtr StandardDragDropButton::dragInfoFor(const QDropEvent *event)
{
    ZKDragInfoPtr info = ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
    // One description per drag: keep the stored one while the same data is dragged.
    if (m_dragInfo && m_dragInfo->descs() == info->descs())
        return m_dragInfo->withOperations(event->possibleActions(), event->modifiers());
    return info;
}

void StandardDragDropButton::dragEnterEvent(QDragEnterEvent *event)
{
    // The info of an earlier drag must not be matched with the new one, so it is dropped before
    // dragInfoFor compares.
    m_dragInfo.reset();
    const ZKDragOperation op = dragEntered(dragInfoFor(event));
    // Enter is accepted whenever files come, so that moves (and the spring) follow.
    if (m_dragInfo && m_dragInfo->hasFileData()) {
        // If no drop is possible, copy stands in so that the enter can be accepted. The next move
        // event gives the true answer and is ignored in that case.
        event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, op == ZKDragOperationNone ? ZKDragOperationCopy : op));
        event->accept();
    } else {
        event->ignore();
    }
}

void StandardDragDropButton::dragMoveEvent(QDragMoveEvent *event)
{
    const ZKDragOperation op = dragUpdated(dragInfoFor(event));
    if (op == ZKDragOperationNone) {
        event->ignore();
        return;
    }
    event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, op));
    event->accept();
}

void StandardDragDropButton::dragLeaveEvent(QDragLeaveEvent *)
{
    dragExited();
}

void StandardDragDropButton::dropEvent(QDropEvent *event)
{
    const ZKDragOperation done = performDrop(dragInfoFor(event));
    ZKDragDropUtils::concludeDrop(event, done);
    // Released only now, because dragInfoFor and performDrop still use it.
    m_dragInfo.reset();
}

void StandardDragDropButton::paintEvent(QPaintEvent *event)
{
    QToolButton::paintEvent(event);
    if (!m_highlighted)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = palette().color(QPalette::Highlight);
    // An alpha of 90 out of 255 is about a third, so the icon drawn by the base class stays
    // visible under the highlight.
    c.setAlpha(90);
    p.setBrush(c);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(rect().adjusted(1, 1, -1, -1), 4, 4);
}

// ---------------------------------------------------------------------------------------------
// ActiveToolbarItem

ActiveToolbarItem::ActiveToolbarItem(const QString &identifier, const QString &name, const QString &path,
                                     const QString &clickAction, const QString &dropAction, bool dropAsAlias, QObject *parent)
    : ZKToolbarItem(identifier, parent), m_path(path), m_dropAction(dropAction), m_dropAsAlias(dropAsAlias)
{
    setImage(ZKToolbarImageCache::sharedInstance().toolBarImage(identifier));
    setAllLabels(name);
    setAction(clickAction);
    // The maker captures copies of the values and gets the item as an argument, so it does not
    // depend on this object when it runs later.
    setViewMaker([path, dropAction, dropAsAlias](ZKToolbarItem *item) -> QWidget * {
        auto *button = new StandardDragDropButton;
        button->setPath(path);
        button->setItemIdentifier(item->itemIdentifier());
        button->setDropAsAlias(dropAsAlias);
        button->setDropAction(dropAction);
        button->setItem(item);
        button->setIcon(item->image());
        button->setToolTip(item->toolTip());
        // The button is the context of this connection and the item that of the next. Each lambda
        // holds both pointers, and Qt drops the connection when either object is destroyed.
        QObject::connect(item, &ZKToolbarItem::changed, button, [button, item] { button->setIcon(item->image()); });
        QObject::connect(button, &QToolButton::clicked, item, [button, item] { item->sendAction(button); });
        return button;
    });
    // The menu form: the label, the click action, the icon, the identifier as represented object.
    setMenuFormMaker([](ZKToolbarItem *item) {
        // The action is made without a parent, so whoever receives it has to see to its lifetime.
        auto *menuForm = new QAction(item->image(), item->label());
        menuForm->setData(item->itemIdentifier());
        menuForm->setProperty("ZKAction", item->action());
        QObject::connect(menuForm, &QAction::triggered, item, [item, menuForm] { item->sendAction(menuForm); });
        return menuForm;
    });
}

// The path, the drop action and the link flag are kept as members so that they can be passed on
// here. The copy builds its own button and shares no view with this item.
ZKToolbarItem *ActiveToolbarItem::makeEmptyCopy() const
{
    return new ActiveToolbarItem(itemIdentifier(), label(), m_path, action(), m_dropAction, m_dropAsAlias);
}

// ---------------------------------------------------------------------------------------------
// TrashToolbarItem

TrashToolbarItem::TrashToolbarItem(const QString &identifier, const QString &name, QObject *parent)
    : ActiveToolbarItem(identifier, name, kZKTrashItemPath, QStringLiteral("activeToolbarItemClicked:"),
                        QStringLiteral("trashDropAction:"), false, parent)
{
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOTrashStatusChanged, nullptr,
                                                      [this](const ZKNotification &) { trashStatusUpdated(); });
    // Notifications tell only of later changes, so the first icon has to be set here.
    trashStatusUpdated();
}

void TrashToolbarItem::trashStatusUpdated()
{
    const bool empty = QOTrashManager::sharedManager().isTrashEmpty();
    setImage(ZKImageStore::sharedInstance().namedIcon(empty ? ZKImageStore::TrashEmpty : ZKImageStore::TrashFull));
}

// Without this override the copy would be a plain ActiveToolbarItem, which does not watch the
// trash and would keep its first icon.
ZKToolbarItem *TrashToolbarItem::makeEmptyCopy() const
{
    return new TrashToolbarItem(itemIdentifier(), label());
}
