#pragma once
// The preview column of the column view: the column after the last one while a file is selected.
// It stacks two module panes, the preview module ("com.velnor.Ombrix.Peekpane") above the info
// module ("com.velnor.Ombrix.Factsheet"). Each pane has a header with a disclosure button, which
// collapses or expands it with an animation, and a button that opens the module's settings in a
// popover. The preview pane is 200 points tall, the info pane exactly as tall as its table's rows,
// and the column as tall as both plus 34 points of header and margins per pane.
//
// The modules are registered with the window's module host while the column is shown (preview
// first), so that the host passes them the browser's events. Both are made under one fixed
// identifier, under which each keeps its own settings; their two pane records have identifiers of
// their own, follow this pane's browser (the other one while the window's panes are swapped) and
// are deleted when the column goes or the application quits.
//
// A module that is not installed leaves its pane out altogether (header included); without either
// the column has nothing to show (hasModules() is false). The collapsed states are the user
// defaults "columnPreviewCollapsed" and "columnInfoCollapsed", shared by every preview column.
// Main thread only.

#include "QOModulePluginWrapper.h"
#include "ZKBrowserOptionsModel.h"

#include <QObject>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QAbstractButton;
class QOModuleSettingsViewController;
class QOPluginHost;

inline const QString kQOPeekpaneBundleIdentifier = QStringLiteral("com.velnor.Ombrix.Peekpane");
inline const QString kQOFactsheetBundleIdentifier = QStringLiteral("com.velnor.Ombrix.Factsheet");
// Posted by the info module after each update of its table; object: its first tab's view.
inline const QString kQOFactsheetEventNotification = QStringLiteral("QOFactsheetEvent");
inline const QString kColumnPreviewCollapsedKey = QStringLiteral("columnPreviewCollapsed");
inline const QString kColumnInfoCollapsedKey = QStringLiteral("columnInfoCollapsed");

class QOColumnViewController : public QObject {
    Q_OBJECT
public:
    static constexpr int kPreviewHeight = 200;
    // One pane's header and margins.
    static constexpr int kPaneChromeHeight = 34;
    // A click on a disclosure button acts this long after the last click.
    static constexpr int kToggleDelay = 50;   // ms
    static constexpr int kAnimationDuration = 200;   // ms
    // The info pane takes no new measure for this long after its animation.
    static constexpr int kInfoSettleDelay = 100;   // ms

    // `host` is not owned and may go first.
    QOColumnViewController(quint16 browserID, QOPluginHost *host, ZKBrowserOptionsModelPtr browserOptions);
    ~QOColumnViewController() override;

    // The identifier under which both modules keep their own settings, in every preview column.
    static QString moduleSettingsIdentifier();

    bool hasModules() const { return m_peekpane || m_factsheet; }
    QOModulePluginWrapper *peekpane() const { return m_peekpane.get(); }
    QOModulePluginWrapper *factsheet() const { return m_factsheet.get(); }
    quint16 browserID() const { return m_browserID; }
    QOPluginHost *host() const { return m_host; }

    // The column's view, made on first use (the caller shows it; it may parent it).
    QWidget *view();
    bool isViewLoaded() const { return m_view; }

    // Shown / hidden: the modules are registered with the host / removed.
    void viewWillAppear();
    void viewWillDisappear();

    // ---- Actions of the panes' buttons ----
    void showPreview(QAbstractButton *sender);
    void showInfo(QAbstractButton *sender);
    void showPreviewPreferences(QWidget *sender);
    void showInfoPreferences(QWidget *sender);
    void togglePreview(QAbstractButton *sender);
    void toggleInfo(QAbstractButton *sender);

    // The panes follow this browser, or the other while the window's panes are swapped.
    void matchpanesSwapped();
    // The info table changed: measured again.
    void selectionUpdated();
    // Both pane records are deleted (the modules' own settings stay).
    void applicationWillTerminate();

    // ---- State ----
    int previewHeight() const { return m_previewHeight; }
    int infoHeight() const { return m_infoHeight; }
    // The heights the two areas have now (0 while collapsed).
    int previewConstant() const;
    int infoConstant() const;
    bool isCollapsing() const { return m_collapsing; }
    QTableView *infoTableView() const { return m_infoTable; }
    // The settings popover open over the column (the module's, in its column form), or null.
    QWidget *presentedViewController() const;
    QAbstractButton *previewDisclosureButton() const;
    QAbstractButton *infoDisclosureButton() const;
    QAbstractButton *previewSettingsButton() const;
    QAbstractButton *infoSettingsButton() const;

private:
    class RootView;
    struct Pane {
        QPointer<QWidget> header;
        QPointer<QWidget> area;
        QPointer<QToolButton> disclosure;
        QPointer<QToolButton> settings;
        QPointer<QVariantAnimation> animation;
        // The area's height, or the one it animates to.
        int constant = 0;
        QTimer toggleTimer;
        QPointer<QAbstractButton> toggleSender;
    };

    void loadView();
    void placeModuleViews();
    void buildPane(Pane &pane, const QString &title, bool shown, QWidget *root);
    int fixedHeight() const;
    void setViewHeight(int height);
    void updateViewHeight(int previewConstant, int infoConstant);
    void measureInfo();
    void infoFrameUpdated();
    void showPreferences(QOModulePluginWrapper *wrapper, QWidget *sender);
    void animatePane(Pane &pane, int target, std::function<void()> done);
    void deletePaneSettings();
    bool eventFilter(QObject *watched, QEvent *event) override;

    quint16 m_browserID;
    QOPluginHost *m_host;
    ZKBrowserOptionsModelPtr m_browserOptions;
    std::unique_ptr<QOModulePluginWrapper> m_peekpane, m_factsheet;
    QPointer<QWidget> m_view;
    Pane m_preview, m_info;
    QPointer<QTableView> m_infoTable;
    QPointer<QWidget> m_infoFirstTab;
    QPointer<QOModuleSettingsViewController> m_popover;
    int m_previewHeight = kPreviewHeight;
    int m_infoHeight = 0;
    int m_infoWidth = 0;
    bool m_collapsing = false;
    bool m_registered = false;
};
