/*
 * Shows the trash can with its label and item count, opens the trash on a click, moves its window
 * when dragged, and takes drops. Mouse and drag handlers set the highlight and eject flags and ask
 * for a repaint; painting picks the image, label and badge from those flags and from the trash
 * manager's state. A drag that carries a volume turns the can into an eject button until
 * clearDrag() resets it.
 */
#include "ZKTrashView.h"

#include "QOTrashManager.h"
#include "QOTrashMenuManager.h"
#include "ZKDefaultDirectory.h"
#include "ZKDragInfo.h"
#include "ZKDropHandler.h"
#include "ZKImageStore.h"
#include "ZKMenuCommandMgr.h"
#include "ZKNotificationCenter.h"
#include "ZKRevealer.h"
#include "ZKStringImager.h"
#include "ZKTrashWindowController.h"
#include "ZKVolumeUnmounter.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHash>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>
#include <cmath>

namespace {

// Images shared by every trash view, keyed by whole-number size and state.
QHash<QString, QPixmap> &imageCache()
{
    // Entries stay until the program ends, one for each whole size and state that was drawn.
    static QHash<QString, QPixmap> cache;
    return cache;
}

QPixmap highlighted(const QPixmap &image)
{
    QPixmap result = image;
    QPainter p(&result);
    // SourceAtop keeps the image's own alpha, so the black darkens the icon and leaves its
    // see-through surroundings clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    p.fillRect(result.rect(), QColor(0, 0, 0, 90));
    return result;
}

// The image in a white see-through circle with a gray outline, drawn 3 points up.
QPixmap withCircle(const QPixmap &image)
{
    // Allocated in pixels, then given the image's pixel ratio, so that drawing is in points: 128
    // pixels at ratio 2 are 64 points, and the oval runs from 3 to 61.
    QPixmap result(image.size());
    result.setDevicePixelRatio(image.devicePixelRatio());
    // A new QPixmap has undefined contents, so it must be cleared before painting.
    result.fill(Qt::transparent);
    const QSizeF size = image.deviceIndependentSize();
    QPainter p(&result);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF oval = QRectF(QPointF(0, 0), size).adjusted(3, 3, -3, -3);
    p.setBrush(QColor(255, 255, 255, 102));
    p.setPen(QColor(Qt::gray));
    p.drawEllipse(oval);
    p.drawPixmap(QPointF(0, -3), image);
    return result;
}

ZKFileDescList volumesOf(const ZKFileDescList &descs, ZKFileDescList *others = nullptr)
{
    ZKFileDescList volumes;
    for (const ZKFileDescPtr &d : descs) {
        // The computer and the root directory count as others, not as volumes to eject; null
        // entries go into neither list.
        if (d && d->isVolume() && !d->isComputer() && d->path() != QLatin1String("/"))
            volumes << d;
        else if (others && d)
            *others << d;
    }
    return volumes;
}

const QColor kBadgeColor(214, 45, 32);
constexpr qreal kBadgeOpacity = 0.85;

// The count's font on a badge of that height: the pill's width is measured in it.
QFont badgeFont(qreal height)
{
    QFont font = QApplication::font();
    font.setBold(true);
    // A badge 17 high gets 12 pixel text (12.24 cut down); 6 pixels is the floor for tiny cans.
    font.setPixelSize(std::max(6, int(height * 0.72)));
    return font;
}

} // namespace

ZKTrashView::ZKTrashView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ZKTrashView"));
    setAcceptDrops(true);
    ZKNotificationCenter::defaultCenter().addObserver(this, kQOTrashStatusChanged, nullptr,
                                                      [this](const ZKNotification &) { update(); });
    // The count is kept by the trash manager; asking it starts the watching.
    QOTrashManager::sharedManager();
}

ZKTrashView::~ZKTrashView() = default;

void ZKTrashView::setIconSize(double size)
{
    if (m_iconSize == size)
        return;
    m_iconSize = size;
    // Dropping the imagers is enough: label() builds the one it needs at the next paint.
    m_trashText.reset();
    m_ejectText.reset();
    update();
}

void ZKTrashView::setTextAttributes(const QFont &font, const QColor &color, bool shadowed)
{
    m_font = font;
    m_textColor = color;
    m_shadowed = shadowed;
    m_trashText.reset();
    m_ejectText.reset();
    update();
}

QRectF ZKTrashView::canRect() const
{
    // Rounded as in canImage() and ejectImage(), so that rectangle and pixmap agree in size. In a
    // view of 100 by 120 an icon size of 64.4 gives a can of 64 at 18,28.
    const qreal side = std::round(m_iconSize);
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

QRectF ZKTrashView::textBounds() const
{
    const QRectF can = canRect();
    // The label gets the full width but just the strip below the can, 28 points high in a view of
    // 120 with a can of 64.
    return QRectF(0, can.bottom(), width(), height() - can.bottom());
}

qsizetype ZKTrashView::badgeCount() const
{
    return m_eject ? 0 : QOTrashManager::sharedManager().trashItemCount();
}

int ZKTrashView::badgeCharacters(qsizetype count)
{
    // One character more than the digits, as side padding, and at least three so that small counts
    // get a pill rather than a dot: 7 and 42 give 3, 1234 gives 5.
    return std::max<int>(3, int(QString::number(count).size()) + 1);
}

QRectF ZKTrashView::badgeRect() const
{
    const qsizetype count = badgeCount();
    if (count <= 0)
        return {};
    // The box: as wide as the can, a 3.8th of its height, its top 2.4 box heights above the can's
    // bottom; the pill in it is as wide as its characters need, on the box's right edge.
    const QRectF can = canRect();
    // With a can of 64 the box is 17 high (16.84 rounded up) and its top lies 40 above the can's
    // bottom (40.8 rounded down).
    const qreal boxHeight = std::ceil(can.height() / 3.8);
    const QRectF box(can.x(), can.bottom() - std::floor(2.4 * boxHeight), std::floor(can.width()), boxHeight);
    const qreal digit = QFontMetricsF(badgeFont(boxHeight)).horizontalAdvance(QLatin1Char('0'));
    // Capped at the box, so a very long count can't make the pill wider than the can.
    const qreal width = std::min(box.width(), digit * badgeCharacters(count) + boxHeight * 0.4);
    return QRectF(box.right() - width, box.y(), width, box.height());
}

void ZKTrashView::drawBadge(QPainter *p, qsizetype count) const
{
    const QRectF pill = badgeRect();
    if (pill.isEmpty())
        return;
    // Opacity, pen and font are put back afterwards, so the caller's painter is unchanged.
    p->save();
    p->setOpacity(kBadgeOpacity);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    p->setBrush(kBadgeColor);
    p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    // The pill is as high as the box, so this is the same font its width was measured in.
    p->setFont(badgeFont(pill.height()));
    p->setPen(Qt::white);
    p->drawText(pill, Qt::AlignCenter, QString::number(count));
    p->restore();
}

QPixmap ZKTrashView::canImage() const
{
    const bool full = !QOTrashManager::sharedManager().isTrashEmpty();
    const int size = int(std::lround(m_iconSize));
    // Size, highlight and fullness make the key: "64-h-f" is a highlighted full can of 64.
    const QString key = QStringLiteral("%1-%2-%3").arg(QString::number(size), m_hilight ? QStringLiteral("h") : QStringLiteral("n"),
                                                        full ? QStringLiteral("f") : QStringLiteral("e"));
    auto it = imageCache().constFind(key);
    if (it != imageCache().constEnd())
        return *it;
    QPixmap image = ZKImageStore::sharedInstance().namedIcon(full ? ZKImageStore::TrashFull : ZKImageStore::TrashEmpty).pixmap(size, size);
    if (m_hilight)
        image = highlighted(image);
    imageCache().insert(key, image);
    return image;
}

QPixmap ZKTrashView::ejectImage() const
{
    const int size = int(std::lround(m_iconSize));
    // The prefix keeps these images apart from the can's in the shared cache.
    const QString key = QStringLiteral("eject-%1-%2").arg(QString::number(size), m_hilight ? QStringLiteral("h") : QStringLiteral("n"));
    auto it = imageCache().constFind(key);
    if (it != imageCache().constEnd())
        return *it;
    QPixmap image = ZKImageStore::sharedInstance().namedIcon(ZKImageStore::Eject).pixmap(size, size);
    // Darkened before the circle is added, so the circle itself keeps its light tone.
    if (m_hilight)
        image = highlighted(image);
    image = withCircle(image);
    imageCache().insert(key, image);
    return image;
}

ZKStringImager &ZKTrashView::label()
{
    // Both labels are kept, so a volume dragged in and out doesn't rebuild them. The returned
    // reference holds until the size or the text attributes change.
    std::unique_ptr<ZKStringImager> &text = m_eject ? m_ejectText : m_trashText;
    if (!text) {
        ZKStringImager::Options options;
        options.font = m_font;
        options.textColor = m_textColor;
        options.shadowText = m_shadowed;
        options.alignment = ZKTextAlignmentCentre;
        options.numLines = 1;
        options.verticallyCenter = false;
        text = std::make_unique<ZKStringImager>(m_eject ? tr("Eject") : tr("Trash"), options);
    }
    return *text;
}

void ZKTrashView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF can = canRect();
    // An empty source rectangle stands for the whole pixmap.
    p.drawPixmap(can, m_eject ? ejectImage() : canImage(), QRectF());
    label().drawInRect(&p, textBounds());
    if (!m_eject)
        drawBadge(&p, badgeCount());
}

// ---- Mouse

void ZKTrashView::mousePressEvent(QMouseEvent *event)
{
    // Reset for every button, so nothing of an earlier press reaches the next release.
    m_mouseWasDragged = false;
    m_pressedOnCan = false;
    if (event->button() != Qt::LeftButton)
        return;
    m_pressPosition = event->position();
    if (event->modifiers() & Qt::ControlModifier)
        return;   // the contextual-menu click
    // Pressing beside the can leaves m_pressedOnCan false, and the release then opens nothing.
    if (canRect().contains(event->position())) {
        m_pressedOnCan = true;
        m_hilight = true;
        repaint();
    }
}

void ZKTrashView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_mouseWasDragged)
        return;
    // Smaller movements still count as part of a click.
    if (!ZKDragDropUtils::isDragDistance(m_pressPosition, event->position()))
        return;
    // Dragging the can moves its window; the window manager takes the pointer from here.
    m_mouseWasDragged = true;
    // The release may never arrive once the system moves the window, so the highlight is taken off
    // here.
    m_hilight = false;
    update();
    // The handle is null until the window has a native counterpart.
    if (QWindow *handle = window()->windowHandle())
        handle->startSystemMove();
}

void ZKTrashView::mouseReleaseEvent(QMouseEvent *event)
{
    // Copied first, because the state is cleared whatever the release turns out to be. A click
    // needs press and release both on the can with no drag between them.
    const bool wasOnCan = m_pressedOnCan;
    m_pressedOnCan = false;
    m_hilight = false;
    repaint();
    if (event->button() != Qt::LeftButton || m_mouseWasDragged || !wasOnCan || !canRect().contains(event->position()))
        return;
    reveal();
}

void ZKTrashView::reveal()
{
    const ZKFileDescPtr trash = ZKDefaultDirectory::trash();
    // Without a usable trash directory the click ends in a beep.
    if (!trash || !trash->isValid() || !trash->isDirectory()) {
        QApplication::beep();
        return;
    }
    ZKRevealer::revealItem(trash, nullptr, m_revealTrashInNewWindow ? ZKRevealBehaviorNewWindow : ZKRevealBehaviorThisBrowser);
}

void ZKTrashView::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu may swallow the mouse release, so the press is ended here.
    m_hilight = false;
    m_pressedOnCan = false;
    update();
    QMenu *menu = contextualMenu(this);
    // popup() returns at once, so the menu has to outlive this method; it deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMenu *ZKTrashView::contextualMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("ZKTrashViewMenu"));
    ZKMenuCommandMgr &mgr = ZKMenuCommandMgr::sharedInstance();
    // Empty Trash (with its question), one entry per trash that holds items, Show Trash.
    for (const QOTrashMenuManager::Entry &e : QOTrashMenuManager::sharedManager().entries()) {
        if (e.separatorBefore)
            menu->addSeparator();
        // Entries without a path carry an invalid variant; the others carry the descriptor of the
        // trash they act on.
        const QVariant object = e.path.isEmpty() ? QVariant() : QVariant::fromValue(ZKFileDesc::descNoResolve(e.path));
        menu->addAction(mgr.item(e.title, e.action, this, menu, object));
    }
    // With the flag off the menu ends here, without the entries for floating, icon size and
    // hiding.
    if (!m_hideTrashCanMenuItem) {
        ZKMenuCommandMgr::prepareMenu(menu);
        return menu;
    }
    menu->addSeparator();
    menu->addAction(mgr.item(tr("Float Above Windows"), QStringLiteral("floatTrashAction:"), this, menu));
    QMenu *sizes = menu->addMenu(tr("Icon Size"));
    sizes->setObjectName(QStringLiteral("ZKTrashViewIconSizeMenu"));
    // arg() fills both places, giving "64 × 64" for 64, and the size travels with the item as its
    // last argument.
    for (int size : ZKTrashWindowController::kMenuIconSizes)
        sizes->addAction(mgr.item(tr("%1 × %1").arg(size), QStringLiteral("trashSizeAction:"), this, sizes, {}, size));
    menu->addSeparator();
    menu->addAction(mgr.item(tr("Hide Desktop Trash Can"), QStringLiteral("showTrashAction:"), this, menu));
    ZKMenuCommandMgr::prepareMenu(menu);
    ZKMenuCommandMgr::prepareMenu(sizes);
    return menu;
}

// ---- Dropping

void ZKTrashView::dragEnterEvent(QDragEnterEvent *event)
{
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
    if (!info || !info->hasFileData()) {
        // After an ignored enter Qt sends this view no move or drop events for the drag.
        event->ignore();
        return;
    }
    // A single volume among the dragged items is enough for the eject look.
    m_eject = !volumesOf(info->descs()).isEmpty();
    // Marks an accepted drag; clearDrag() does nothing without it.
    m_drawDragDropFrame = true;
    m_hilight = true;
    repaint();
    event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, ZKDragOperationDelete));
    // acceptProposedAction() would replace the action just set with the proposed one.
    event->accept();
}

void ZKTrashView::dragMoveEvent(QDragMoveEvent *event)
{
    // Each move event brings its own drop action, so the choice is made again every time.
    event->setDropAction(ZKDragDropUtils::dropActionForEvent(event, ZKDragOperationDelete));
    event->accept();
}

void ZKTrashView::dragLeaveEvent(QDragLeaveEvent *)
{
    clearDrag();
}

void ZKTrashView::clearDrag()
{
    if (!m_drawDragDropFrame)
        return;
    m_drawDragDropFrame = false;
    m_hilight = false;
    m_eject = false;
    repaint();
}

void ZKTrashView::dropEvent(QDropEvent *event)
{
    const ZKDragInfoPtr info = ZKDragInfo::dragInfo(event->mimeData(), event->possibleActions(), event->modifiers(), event->source());
    // repaint() paints at once, so the can looks normal again before ejecting or trashing begins.
    // It resets m_eject too, which is why the volumes are sorted out anew below.
    clearDrag();
    ZKDragOperation done = ZKDragOperationNone;
    if (info && info->hasFileData()) {
        ZKFileDescList items;
        // One drop may do both: with a disk and two files, the disk goes to the unmounter and the
        // files to the trash.
        const ZKFileDescList volumes = volumesOf(info->descs(), &items);
        // Volumes are ejected, never trashed; the other items go to the trash.
        if (!volumes.isEmpty()) {
            ZKVolumeUnmounter::ejectVolumesWithModifiers(volumes, int(event->modifiers()));
            done = ZKDragOperationDelete;
        }
        if (!items.isEmpty() && ZKDropHandler::dropHandler()->dropInTrash(items))
            done = ZKDragOperationDelete;
    }
    // Reached on every path; a drop without file data, or one the trash handler turned down with
    // no volume in it, concludes with no operation.
    ZKDragDropUtils::concludeDrop(event, done);
}
