#pragma once
// The one-line bar at the foot of a pane: how many items the pane's browser lists or how many of
// them are selected, the free (and, after a click on the text, used) space of the folder's volume,
// the no-write icon, the busy wheel that turns into a stop button, and in icon view the icon-size
// slider.
//
// - It follows the browser of its window whose identifier is the bar's, through the window's
//   browser-event hub. A selection change only reformats the text from the byte counts it has.
// - Free space, total space and whether the folder can be written are read on the bar's own worker
//   queue (a hung volume holds up this bar only). Each answer carries the folder it was read for;
//   an answer for a folder the pane no longer shows is dropped, no-write icon included.
// - The shown folder alone is watched (not its subfolders); changes there and free-space changes
//   of its volume refresh the bar once, kUpdateDelayMsec after the first of a burst.
// - A click on the text toggles "ZKStatusShowsUsedSpace" (shared by all bars); a click on the bar
//   makes its pane's browser the first responder.
// Main thread only.

#include "ZKPaneStatusBar.h"
#include "ZKFileDesc.h"
#include "ZKFileWatcher.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class ZKCommonViewOptionsModel;
class Browser;
class QLabel;
class QODispatch;
class QSlider;
class ZKClickStringView;
class ZKProgressStopButton;
struct ZKNotification;

inline const QString kZKStatusShowsUsedSpace = QStringLiteral("ZKStatusShowsUsedSpace");

class ZKBrowserStatusBar : public QWidget, public ZKPaneStatusBar {
    Q_OBJECT
public:
    static constexpr int kUpdateDelayMsec = 2000;
    static constexpr int kMinimumSliderBarWidth = 380;
    static constexpr int kSliderGroupWidth = 100;
    static constexpr int kSliderWidth = 84;
    static constexpr int kInset = 4;

    // What the worker reads for a folder.
    struct Space {
        ZKFileDescPtr folder;
        quint64 freeBytes = 0;
        quint64 totalBytes = 0;
        bool writable = false;
        quint64 volumeRefNum = 0;   // the kernel's mount id of the folder's volume
    };
    using SpaceQuery = std::function<Space(const ZKFileDescPtr &folder)>;
    // Runs `work` after `msec` (a timer by default; tests put their own clock).
    using Scheduler = std::function<void(int msec, std::function<void()> work)>;

    explicit ZKBrowserStatusBar(QWidget *parent = nullptr);
    ~ZKBrowserStatusBar() override;
    static int defaultHeight();

    // ZKPaneStatusBar
    void setBrowserID(quint16 browserID) override;
    void setDualMode(bool dual) override;
    void setViewInfo(const ZKInstalledViewInfoPtr &info) override;

    quint16 browserID() const { return m_browserID; }
    Browser *browser() const;
    bool isIconView() const;

    void update();
    void updateWithDelay();
    void toggleShowUsedSpace();

    // The line for a count of listed and selected items and a space part (empty: none).
    static QString infoString(quint64 listed, quint64 selected, const QString &spacePart);
    // The space part for the byte counts ("" when total is 0).
    static QString spaceString(quint64 freeBytes, quint64 totalBytes, bool showUsed);
    // The default query: statvfs of the folder's volume and the folder's access (reads the disk).
    static Space readSpace(const ZKFileDescPtr &folder);

    // Seams for tests.
    void setSpaceQuery(SpaceQuery query) { m_spaceQuery = std::move(query); }
    void setScheduler(Scheduler scheduler) { m_scheduler = std::move(scheduler); }

    // What the bar shows (tests).
    QString text() const;
    bool isNoWriteIconShown() const;
    bool isBusyShown() const;
    bool isSliderShown() const;
    ZKProgressStopButton *progressBar() const { return m_progressBar; }
    ZKClickStringView *infoMessageView() const { return m_infoMessageView; }
    const ZKFileDescPtr &watchedFolder() const { return m_watchedFolder; }
    int refreshCount() const { return m_refreshCount; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void CBMNotification(const ZKNotification &n);
    void freeSpaceUpdated(const ZKNotification &n);
    void busyChanged();
    void spaceResult(const Space &space);
    void updateViews(const Space &space);
    void updateViewsSelection(bool adjustViews);
    void watchFolder(const ZKFileDescPtr &folder, quint64 volumeRefNum);
    void iconSliderValueChanged(int value);
    void setupIconSlider();
    void adjustSubviews();
    ZKFileDescPtr shownFolder() const;

    quint16 m_browserID = 0;
    std::weak_ptr<ZKCommonViewOptionsModel> m_sliderOptions;   // the options the slider watches
    bool m_dualMode = false;
    bool m_sentUpdateAfterDelay = false;
    ZKInstalledViewInfoPtr m_viewInfo;
    QWidget *m_leftView = nullptr;
    QWidget *m_centerView = nullptr;
    QWidget *m_rightView = nullptr;
    QSlider *m_iconSlider = nullptr;
    QLabel *m_noWriteImageView = nullptr;
    ZKProgressStopButton *m_progressBar = nullptr;
    ZKClickStringView *m_infoMessageView = nullptr;
    quint64 m_cachedFreeBytes = 0;
    quint64 m_cachedTotalBytes = 0;
    ZKFileDescPtr m_spaceFolder;   // the folder the cached counts were read for
    ZKFileDescPtr m_watchedFolder;
    ZKFileWatcher::Token m_watch = 0;
    quint64 m_volumeRefNum = 0;    // registered with the volume watcher
    std::unique_ptr<QODispatch> m_spaceQueue;
    SpaceQuery m_spaceQuery;
    Scheduler m_scheduler;
    int m_refreshCount = 0;
};
