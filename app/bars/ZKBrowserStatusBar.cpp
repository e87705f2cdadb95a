/*
 * Shows the item counts, free space, a no-write icon, a busy sign and the icon size slider for one
 * pane's browser, found anew by its number at each use. A refresh shows the counts at once and
 * asks a worker for the space; the answer goes through spaceResult, which drops stale ones, to
 * updateViews, which caches it, moves the watches and lays the bar out. Changes on disk come back
 * through updateWithDelay, which folds a burst into one refresh.
 */
#include "ZKBrowserStatusBar.h"

#include "Browser.h"
#include "BrowserModel.h"
#include "BrowserViewProtocol.h"
#include "QODispatch.h"
#include "ZKAppearanceMgr.h"
#include "ZKBarsWindowDocument.h"
#include "ZKBaseViewDataMgr.h"
#include "ZKBrowserEventHub.h"
#include "ZKBrowserStyles.h"
#include "ZKClickStringView.h"
#include "ZKCommonViewOptionsModel.h"
#include "ZKFileServerRequest.h"
#include "ZKImageStore.h"
#include "ZKItemDetails.h"
#include "ZKLocalizedString.h"
#include "ZKNotificationCenter.h"
#include "ZKProgressStopButton.h"
#include "ZKResponder.h"
#include "ZKStandardColors.h"
#include "ZKUserDefaults.h"
#include "ZKVolume.h"
#include "ZKVolumeModifiedWatcher.h"
#include "ZKWindow.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QSlider>
#include <QThreadPool>
#include <QTimer>

namespace {
ZKUserDefaults &defaults() { return ZKUserDefaults::standardUserDefaults(); }
constexpr int kMinimumIconSize = 12;
constexpr int kMaximumIconSize = 512;
} // namespace

// Reading the space and delaying a refresh go through function members, preset to readSpace and to
// a single-shot timer. The timer has this bar as its context, so it does not fire once the bar is
// gone.
ZKBrowserStatusBar::ZKBrowserStatusBar(QWidget *parent)
    : QWidget(parent), m_spaceQueue(std::make_unique<QODispatch>(QStringLiteral("com.velnor.Ombrix.StatusBarSpace"))),
      m_spaceQuery(&ZKBrowserStatusBar::readSpace),
      m_scheduler([this](int msec, std::function<void()> work) { QTimer::singleShot(msec, this, std::move(work)); })
{
    setObjectName(QStringLiteral("statusBar"));
    m_leftView = new QWidget(this);
    m_centerView = new QWidget(this);
    m_rightView = new QWidget(this);

    m_infoMessageView = ZKClickStringView::stringView(m_centerView);
    m_infoMessageView->setObjectName(QStringLiteral("statusText"));
    m_infoMessageView->setHandler([this] { toggleShowUsedSpace(); });

    m_noWriteImageView = new QLabel(m_leftView);
    m_noWriteImageView->setObjectName(QStringLiteral("noWriteIcon"));
    m_noWriteImageView->setPixmap(ZKImageStore::sharedInstance().namedImage(ZKImageStore::NoWrite, 16));
    m_noWriteImageView->setFixedSize(16, 16);
    m_noWriteImageView->setToolTip(ZKLocalizedString(QStringLiteral("No Change")));
    m_noWriteImageView->hide();

    m_progressBar = ZKProgressStopButton::button(m_centerView);
    m_progressBar->hide();

    m_iconSlider = new QSlider(Qt::Horizontal, m_rightView);
    m_iconSlider->setObjectName(QStringLiteral("iconSizeSlider"));
    m_iconSlider->setRange(kMinimumIconSize, kMaximumIconSize);
    m_iconSlider->resize(kSliderWidth, 20);
    m_iconSlider->hide();
    // Connected after setRange, which lifts the slider from 0 to its minimum of 12 and emits
    // valueChanged. Connected earlier, that would count as a move by the user.
    connect(m_iconSlider, &QSlider::valueChanged, this, [this](int value) { iconSliderValueChanged(value); });

    ZKBrowserEventHub::addObserver(this, [this](const ZKNotification &n) { CBMNotification(n); });
    ZKNotificationCenter &center = ZKNotificationCenter::defaultCenter();
    center.addObserver(this, ZKBrowserStyleChangedNotificationName, nullptr, [this](const ZKNotification &n) {
        if (n.userInfo.value(QStringLiteral("browserID")).toUInt() == m_browserID) {
            setupIconSlider();
            adjustSubviews();
        }
    });
    center.addObserver(this, kZKVolumeFreespaceModifiedNotification, ZKVolumeModifiedWatcher::sharedInstance(),
                       [this](const ZKNotification &n) { freeSpaceUpdated(n); });
    center.addObserver(this, kZKAppearanceMgrNotification, nullptr, [this](const ZKNotification &) { adjustSubviews(); });
    center.addObserver(this, ZKBrowserViewOptionsChangedNotification, nullptr, [this](const ZKNotification &) { setupIconSlider(); });
    center.addObserver(this, ZKBrowserBusyNotification, nullptr, [this](const ZKNotification &) { busyChanged(); });
}

ZKBrowserStatusBar::~ZKBrowserStatusBar()
{
    ZKBrowserEventHub::removeObserver(this);
    ZKNotificationCenter::defaultCenter().removeObservers(this);
    // Gives back the file watch and the volume number held at the shared watchers.
    watchFolder(nullptr, 0);
    // A query held up by a hung mount must not hold up closing the window.
    m_spaceQueue->setStopped(true);
    // The task takes over the last reference, so the queue is destroyed on a pool thread and any
    // waiting happens there. It is held in a shared_ptr because a lambda holding a unique_ptr
    // could not be copied into a std::function.
    QThreadPool::globalInstance()->start([queue = std::shared_ptr<QODispatch>(std::move(m_spaceQueue))] {});
}

int ZKBrowserStatusBar::defaultHeight()
{
    return ZKAppearanceMgr::statusBarDefaultHeight();
}

void ZKBrowserStatusBar::setBrowserID(quint16 browserID)
{
    m_browserID = browserID;
}

void ZKBrowserStatusBar::setDualMode(bool dual)
{
    m_dualMode = dual;
    // This class's update() is the full refresh and hides QWidget's, so a plain repaint has to be
    // asked for by the base class's name.
    QWidget::update();
}

void ZKBrowserStatusBar::setViewInfo(const ZKInstalledViewInfoPtr &info)
{
    m_viewInfo = info;
    QWidget::update();
}

// Null when the window has no hub or the hub does not know the number. The pane's browser can come
// and go, so callers look it up again and test it rather than keep the pointer.
Browser *ZKBrowserStatusBar::browser() const
{
    ZKBrowserEventHub *hub = ZKBrowserEventHub::hubForWindow(window());
    return hub ? hub->browserWithID(m_browserID) : nullptr;
}

bool ZKBrowserStatusBar::isIconView() const
{
    const Browser *b = browser();
    return b && b->browserStyle() == ZKBrowserViewStyleIcon;
}

// Null also when the browser shows something other than a directory; the bar then has counts but
// no space part.
ZKFileDescPtr ZKBrowserStatusBar::shownFolder() const
{
    Browser *b = browser();
    const ZKFileServerRequestPtr request = b ? b->serverRequest() : nullptr;
    return request && request->type() == ZKFileServerRequest::Directory ? request->directory() : nullptr;
}

// ---- Events --------------------------------------------------------------------------------------

void ZKBrowserStatusBar::CBMNotification(const ZKNotification &n)
{
    if (!window() || n.userInfo.value(ZKCurrentBrowserWindowKey).value<QObject *>() != window())
        return;
    const int event = n.userInfo.value(ZKCurrentBrowserEventIDKey).toInt();
    // Another pane's events matter in one case: when the current browser changes, this bar's tint
    // may have to appear or go, which takes a repaint and no new counts.
    if (n.userInfo.value(ZKCurrentBrowserBrowserIDKey).toUInt() != m_browserID) {
        if (event == ZKCurrentBrowserEventBrowserChanged)
            QWidget::update();
        return;
    }
    switch (event) {
    case ZKCurrentBrowserEventBrowserChanged:
        QWidget::update();
        update();
        break;
    case ZKCurrentBrowserEventContentChanged:
    case ZKCurrentBrowserEventDisplayedItemsChanged:
        update();
        break;
    // A selection changes the counts alone, so the worker is not asked for the space again.
    case ZKCurrentBrowserEventSelectionChanged:
        updateViewsSelection(true);
        break;
    default:
        break;
    }
}

void ZKBrowserStatusBar::freeSpaceUpdated(const ZKNotification &n)
{
    const ZKFileDescPtr folder = shownFolder();
    if (!folder)
        return;
    // The computer has no volume number of its own to compare, so a change on any volume refreshes
    // it.
    if (folder->isComputer()) {
        updateWithDelay();
        return;
    }
    const QVariantList ids = n.userInfo.value(kZKVolumeRefNumsKey).toList();
    // 0 in m_volumeRefNum means that no volume is watched, and must not match an id. The first
    // match is enough, as one refresh covers the lot.
    for (const QVariant &id : ids)
        if (m_volumeRefNum && id.toULongLong() == m_volumeRefNum) {
            updateWithDelay();
            return;
        }
}

void ZKBrowserStatusBar::busyChanged()
{
    Browser *b = browser();
    const bool busy = b && b->isBusy();
    // Acts only when the state differs from what is shown, so repeated notices neither restart the
    // animation nor lay out again. isHidden() gives the state set by show() and hide() even while
    // the window itself is not on screen, which isVisible() would not.
    if (busy && m_progressBar->isHidden()) {
        m_progressBar->show();
        m_progressBar->startAnimation();
        adjustSubviews();
    } else if (!busy && !m_progressBar->isHidden()) {
        m_progressBar->stopAnimation();
        m_progressBar->hide();
        adjustSubviews();
    }
}

// ---- Refresh -------------------------------------------------------------------------------------

void ZKBrowserStatusBar::update()
{
    ++m_refreshCount;
    busyChanged();
    const ZKFileDescPtr folder = shownFolder();
    if (!folder) {
        // An empty Space has no folder: it clears the cached sizes and ends the watches of the
        // folder shown before.
        updateViews(Space{});
        return;
    }
    // The counts show at once; the space part follows when the worker answers (never, for a
    // volume that hangs).
    updateViewsSelection(true);
    // The worker gets copies of the query and the folder and writes to a shared result. It needs
    // nothing of this bar, which may be closed while a query still hangs.
    const SpaceQuery query = m_spaceQuery;
    auto result = std::make_shared<Space>();
    m_spaceQueue->dispatchHandler([query, folder, result] { *result = query(folder); },
                                  [this, result] { spaceResult(*result); }, this);
}

// Runs on the worker, so it works from the folder alone and touches no widget or member.
ZKBrowserStatusBar::Space ZKBrowserStatusBar::readSpace(const ZKFileDescPtr &folder)
{
    Space space;
    space.folder = folder;
    if (!folder)
        return space;
    // The computer is not on a single volume: no sizes are read, and it counts as not writable,
    // which brings up the icon.
    if (folder->isComputer()) {
        space.writable = false;
        return space;
    }
    const QByteArray path = folder->nativePath();
    space.freeBytes = ZKVolume::volumeFreeBytes(path);
    space.totalBytes = ZKVolume::volumeTotalBytes(path);
    space.writable = folder->isWritable();
    space.volumeRefNum = folder->volumeRefNum();
    return space;
}

void ZKBrowserStatusBar::spaceResult(const Space &space)
{
    const ZKFileDescPtr folder = shownFolder();
    // An answer for another folder than the one shown now is stale.
    if (!folder || !space.folder || !space.folder->isEqualToDesc(folder))
        return;
    updateViews(space);
}

// The order matters. The cached values are set before updateViewsSelection makes the text from
// them, and the icon is switched before adjustSubviews, because its visibility decides the width
// of the left group. The text update passes false so that the layout is done once, at the end.
void ZKBrowserStatusBar::updateViews(const Space &space)
{
    m_cachedFreeBytes = space.freeBytes;
    m_cachedTotalBytes = space.totalBytes;
    m_spaceFolder = space.folder;
    updateViewsSelection(false);
    if (space.folder) {
        m_noWriteImageView->setVisible(!space.writable);
        watchFolder(space.folder, space.volumeRefNum);
    } else {
        // Without a folder the icon is shown when a browser is there, since there is no directory
        // to write to; without a browser it is hidden.
        m_noWriteImageView->setVisible(shownFolder() == nullptr && browser() != nullptr);
        watchFolder(nullptr, 0);
    }
    adjustSubviews();
}

// Moves both watches to another folder, or ends them when given null. For the same folder it
// returns at once, so the refreshes that a watch sets off do not tear that watch down and set it
// up again.
void ZKBrowserStatusBar::watchFolder(const ZKFileDescPtr &folder, quint64 volumeRefNum)
{
    if (folder && m_watchedFolder && folder->isEqualToDesc(m_watchedFolder))
        return;
    if (m_watch)
        ZKFileWatcher::sharedInstance().unwatch(m_watch);
    m_watch = 0;
    // Each addVolume is matched by one removeVolume: the number is kept while it is held and
    // cleared once it is given back.
    if (m_volumeRefNum)
        ZKVolumeModifiedWatcher::sharedInstance()->removeVolume(m_volumeRefNum);
    m_volumeRefNum = 0;
    // Remembered for the computer too, although nothing is watched for it, so a repeated call
    // returns early.
    m_watchedFolder = folder;
    if (!folder || folder->isComputer())
        return;
    // The folder alone: its own entries and itself, not its subfolders.
    // Set up off the main thread: a folder on a mount that stops answering holds up only that.
    m_watch = ZKFileWatcher::sharedInstance().watchFolderInBackground(folder->nativePath(), this,
                                                                      [this](const QList<ZKFileChange> &) { updateWithDelay(); });
    m_volumeRefNum = volumeRefNum;
    if (m_volumeRefNum)
        ZKVolumeModifiedWatcher::sharedInstance()->addVolume(m_volumeRefNum);
}

// The first call starts the delay and later ones are absorbed until it ends, so a hundred changes
// within it give one refresh. Later calls do not extend the delay, so a steady stream of changes
// still gets refreshes.
void ZKBrowserStatusBar::updateWithDelay()
{
    if (m_sentUpdateAfterDelay)
        return;
    m_sentUpdateAfterDelay = true;
    // The work checks for itself that the bar still exists and does not rely on the scheduler to
    // drop it.
    QPointer<ZKBrowserStatusBar> self(this);
    m_scheduler(kUpdateDelayMsec, [self] {
        if (!self)
            return;
        // Cleared before the refresh, so that a change arriving from then on can schedule the next
        // one.
        self->m_sentUpdateAfterDelay = false;
        self->update();
    });
}

void ZKBrowserStatusBar::toggleShowUsedSpace()
{
    // The choice lies in the user defaults and not in this bar; other bars read it when they next
    // make their text.
    defaults().setBool(kZKStatusShowsUsedSpace, !defaults().boolForKey(kZKStatusShowsUsedSpace));
    update();
}

// ---- Text ----------------------------------------------------------------------------------------

QString ZKBrowserStatusBar::spaceString(quint64 freeBytes, quint64 totalBytes, bool showUsed)
{
    // A total of 0 means the size is not known, so no space part is shown rather than "0
    // available".
    if (totalBytes == 0)
        return {};
    const QString freeText = ZKItemDetails::sizeText(qint64(freeBytes));
    // Free space is capped at the total, because the unsigned difference would wrap round. A total
    // of 100 with 30 free gives 70 used; with 120 free it gives 0.
    if (showUsed)
        return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ available, %@ used")), freeText,
                                  ZKItemDetails::sizeText(qint64(totalBytes - std::min(freeBytes, totalBytes))));
    return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@ available")), freeText);
}

// A selection goes before the singular: 1 of 1 gives "1 of 1 selected", while one item with none
// selected gives "1 item" and an empty folder "0 items". Without a space part the count stands
// alone, with no comma after it.
QString ZKBrowserStatusBar::infoString(quint64 listed, quint64 selected, const QString &spacePart)
{
    QString count;
    if (selected > 0)
        count = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%d of %d selected")), qint64(selected), qint64(listed));
    else if (listed == 1)
        count = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%d item")), qint64(listed));
    else
        count = ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%d items")), qint64(listed));
    if (spacePart.isEmpty())
        return count;
    return ZKStringWithFormat(ZKLocalizedString(QStringLiteral("%@, %@")), count, spacePart);
}

// Makes the text from the browser's counts and the cached sizes, without reading the disk. A
// caller that lays out afterwards passes false.
void ZKBrowserStatusBar::updateViewsSelection(bool adjustViews)
{
    Browser *b = browser();
    quint64 selected = 0;
    const quint64 listed = b ? b->numberOfVisibleItemsForDisplay(&selected) : 0;
    const bool showUsed = defaults().boolForKey(kZKStatusShowsUsedSpace);
    const ZKFileDescPtr folder = shownFolder();
    QString space;
    // The counts are shown only for the folder they were read for.
    if (folder && m_spaceFolder && m_spaceFolder->isEqualToDesc(folder))
        space = spaceString(m_cachedFreeBytes, m_cachedTotalBytes, showUsed);
    m_infoMessageView->setStringValue(infoString(listed, selected, space));
    m_infoMessageView->setToolTip(ZKLocalizedString(showUsed ? QStringLiteral("Click to hide used space")
                                                             : QStringLiteral("Click to show used space")));
    if (adjustViews)
        adjustSubviews();
}

QString ZKBrowserStatusBar::text() const
{
    return m_infoMessageView->stringValue();
}

// Goes by isHidden(), so the answer holds even while the window is not shown; the two questions
// below do the same.
bool ZKBrowserStatusBar::isNoWriteIconShown() const
{
    return !m_noWriteImageView->isHidden();
}

bool ZKBrowserStatusBar::isBusyShown() const
{
    return !m_progressBar->isHidden();
}

bool ZKBrowserStatusBar::isSliderShown() const
{
    return !m_iconSlider->isHidden();
}

// The slider first sends iconSizeAction: to the pane's browser, which moves the folder to its own
// view options; the size then goes to the options in force, read again after that move.
void ZKBrowserStatusBar::iconSliderValueChanged(int value)
{
    Browser *b = browser();
    if (!b)
        return;
    ZKResponderChain::tryToPerform(QStringLiteral("iconSizeAction:"), m_iconSlider, b->responderView());
    if (BrowserModel *model = b->browserModel())
        if (auto options = model->viewOptionsModel())
            options->setIconSize(unsigned(value));
}

// ---- Layout and drawing --------------------------------------------------------------------------

void ZKBrowserStatusBar::setupIconSlider()
{
    Browser *b = browser();
    BrowserModel *model = b ? b->browserModel() : nullptr;
    const auto options = model ? model->viewOptionsModel() : nullptr;
    // The slider follows the size however it changes (the View Options panel, another window on
    // the same folder), so it watches the options it shows.
    if (options != m_sliderOptions.lock()) {
        if (const auto old = m_sliderOptions.lock())
            old->removeObserver(this);
        m_sliderOptions = options;
        if (options)
            options->addObserver(this, [this](const ZKNotification &n) {
                if (n.containsKey(QStringLiteral("iconSize")))
                    setupIconSlider();
            });
    }
    if (options && isIconView()) {
        // Without the blocker this would emit valueChanged and send iconSizeAction:, as if the
        // user had moved the slider. It also keeps a size out of range unchanged in the options:
        // 600 shows as 512 and stays 600.
        const QSignalBlocker block(m_iconSlider);
        m_iconSlider->setValue(int(options->iconSize()));
    }
}

void ZKBrowserStatusBar::adjustSubviews()
{
    // Before the bar has a size there is nothing to divide; resizeEvent calls again once it has
    // one.
    if (width() <= 0 || height() <= 0)
        return;
    const QRect content = rect();
    const int h = content.height();
    // First pass: the groups' widths and what each shows.
    const bool sliderShown = content.width() >= kMinimumSliderBarWidth && isIconView();
    m_iconSlider->setVisible(sliderShown);
    if (sliderShown)
        setupIconSlider();
    // The icon and the busy sign each get a square as wide as the bar is high.
    const int leftWidth = isNoWriteIconShown() ? h : 0;
    const QSize textSize = m_infoMessageView->minSizeToFit();
    const int centerWidth = textSize.width() + (isBusyShown() ? h : 0);
    const int rightWidth = sliderShown ? kSliderGroupWidth : 0;

    // Second pass: left at the left end, right at the right end, the centre centred in the whole.
    const QRect r = content.adjusted(kInset, 0, -kInset, 0);
    // QRect::right() is the last pixel inside, hence the +1 and -1 here and below. With r from 0
    // to 99, a group 30 wide starts at 99 + 1 - 30 = 70.
    QRect left = leftWidth ? QRect(r.left(), 0, leftWidth, h) : QRect();
    QRect right = rightWidth ? QRect(r.right() + 1 - rightWidth, 0, rightWidth, h) : QRect();
    QRect center;
    if (centerWidth) {
        const int w = std::min(r.width(), centerWidth);
        // An r of 280 with a centre of 100 leaves 90 on either side. A centre wider than r is cut
        // to r.
        center = QRect(r.left() + (r.width() - w) / 2, 0, w, h);
        const int leftLimit = leftWidth ? left.right() + 1 + kInset : r.left();
        // First the centre is pushed right, clear of the icon, then left, clear of the slider. If
        // the second push brings it back over the limit, the left side wins: with a limit of 34
        // and the centre at 20, the centre returns to 34 and the slider group moves 14 to the
        // right, past its place at the end.
        if (center.left() < leftLimit)
            center.moveLeft(leftLimit);
        if (rightWidth && center.right() + 1 > right.left() - kInset)
            center.moveRight(right.left() - kInset - 1);
        if (center.left() < leftLimit) {
            const int shift = leftLimit - center.left();
            center.moveLeft(leftLimit);
            right.translate(shift, 0);
        }
    }
    m_leftView->setGeometry(left);
    m_noWriteImageView->move((h - 16) / 2, (h - 16) / 2);
    m_centerView->setGeometry(center);
    const int textWidth = std::min(center.width(), textSize.width());
    m_infoMessageView->setGeometry(0, (h - textSize.height()) / 2, textWidth, textSize.height());
    // The busy sign follows the text directly, in the square that centerWidth added for it.
    m_progressBar->setGeometry(textWidth, 0, h, h);
    m_rightView->setGeometry(right);
    m_iconSlider->setGeometry(rightWidth - kSliderGroupWidth, (h - m_iconSlider->sizeHint().height()) / 2, kSliderWidth,
                              m_iconSlider->sizeHint().height());
}

void ZKBrowserStatusBar::resizeEvent(QResizeEvent *)
{
    adjustSubviews();
}

// The hub is looked up through the window, so a bar filled before it was placed there may have
// found no browser. Showing it refreshes everything, including the slider's observer.
void ZKBrowserStatusBar::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    update();
    setupIconSlider();
}

void ZKBrowserStatusBar::mousePressEvent(QMouseEvent *e)
{
    // A press on the strip of an inactive pane makes that pane the active one.
    if (ZKBarsWindowDocument *document = ZKBarsWindowDocument::forWindow(window()))
        document->activateBrowserWithID(m_browserID);
    QWidget::mousePressEvent(e);
}

void ZKBrowserStatusBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    auto *w = qobject_cast<ZKWindow *>(window());
    const bool dimmed = w && w->dimControls();
    ZKBrowserEventHub *hub = ZKBrowserEventHub::hubForWindow(window());
    // The hub's browser is tested for null first: otherwise a window without a current browser and
    // a bar without one would compare equal and count as active.
    const bool current = hub && hub->browser() && hub->browser() == browser();
    const bool barsAbove = m_viewInfo && (m_viewInfo->pathBarInstalled() || m_viewInfo->tabBarInstalled());
    p.fillRect(rect(), palette().window());
    // The active pane of two is tinted when nothing above it shows which one is active.
    if (current && m_dualMode && !barsAbove && !dimmed) {
        QColor tint = palette().highlight().color();
        // Mostly transparent, so the background painted just before shows through; the line at the
        // top is drawn last and stays untinted.
        tint.setAlphaF(0.12);
        p.fillRect(rect(), tint);
    }
    p.setPen(palette().mid().color());
    p.drawLine(rect().topLeft(), rect().topRight());
    // The text is a child widget that paints itself, so it is given its colour here, where the
    // window's dimming has just been read.
    m_infoMessageView->setTextColor(palette().color(dimmed ? QPalette::Disabled : QPalette::Active, QPalette::WindowText));
}
