#pragma once
// The preferences window: one at a time, a toolbar of panes ("General", "Browser", "Features",
// "Appearance", "Finder": the identifiers are the English titles), the Features pane with a table
// of sub-panes on its left and the selected sub-pane beside it.
//
// - Panes and sub-panes are widgets of a fixed size, made when first shown; their size decides the
//   window's. Only the panes and sub-panes that have a view are offered (toolbar items, rows).
// - The window resizes around a pane keeping its top edge, animated while it is shown: a pane is
//   given at least kMinimumPaneHeight, the Features pane at least kMinimumFeaturesHeight, and at
//   least the width the sub-pane container had when the window was made (idealWidth).
// - The last pane and the last Features row are kept in the defaults ("ZKPreferencesController-
//   viewID", "ZKPreferencesController-selectedIndex") and shown again next time; the frame is kept
//   under the autosave name "ZKPreferencesController".
// - While the window is open, key presses in it are offered to the shown sub-pane first when it
//   captures keys (ZKPrefsKeyFilterClient).
// Closing the window destroys the controller; the next show() builds a new one. Main thread only.

#include "ZKPrefsModel.h"

#include <QMainWindow>
#include <QMap>
#include <QPointer>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QKeyEvent;
class QLabel;
class QListWidget;
class QPropertyAnimation;
class QToolBar;
class ZKWindowSaveHelper;

// A sub-pane that captures keys while it is shown answers them here; true: the key is consumed.
// Whether it takes a key press before the application's shortcuts see it is asked first.
class ZKPrefsKeyFilterClient {
public:
    virtual ~ZKPrefsKeyFilterClient() = default;
    virtual bool keyFilter_intercepts(QKeyEvent *) { return false; }
    virtual bool keyFilter_handleKeyEvent(QKeyEvent *event) = 0;
};

class ZKPreferencesController : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kMinimumPaneHeight = 205;
    static constexpr int kMinimumFeaturesHeight = 300;
    static constexpr int kResizeDuration = 200;   // ms, the animated resize between panes
    static constexpr int kFeaturesTableWidth = 180;
    static constexpr int kFeaturesHeaderHeight = 48;
    static constexpr int kIdealContainerWidth = 460;

    enum Panel { ShowStoredPanel = 0, ShowContextualMenu = 1 };
    enum Feature { Compression = 0, Network, Keyboard, TextEditor, Desktop, Labels, ContextualMenu, Preview, Terminal,
                   FileOperation, FileComparison, Dropbox };

    inline static const QString kGeneral = QStringLiteral("General");
    inline static const QString kBrowser = QStringLiteral("Browser");
    inline static const QString kFeatures = QStringLiteral("Features");
    inline static const QString kAppearance = QStringLiteral("Appearance");
    inline static const QString kFinder = QStringLiteral("Finder");

    // A pane's or sub-pane's view, made when first shown; the window owns it.
    using ViewFactory = std::function<QWidget *()>;
    // The views the window offers. The Features pane is the window's own; the toolbar's other panes
    // and the sub-panes come from here. An empty factory takes the view out. Windows made later
    // offer the change.
    static void setPaneFactory(const QString &identifier, ViewFactory factory);
    static void setFeatureFactory(int identifier, ViewFactory factory);
    // Back to the views the framework brings.
    static void resetFactories();

    // Brings the open window forward, else makes and shows one on the stored pane; then
    // showPanel(panel). Answers the window.
    static ZKPreferencesController *show(int panel = ShowStoredPanel);
    // The open window, or null.
    static ZKPreferencesController *current();

    // ShowContextualMenu: the Features pane on its Contextual Menu row; anything else: nothing.
    void showPanel(int panel);
    // Switches to the pane of that identifier; one without a view changes nothing.
    void installView(const QString &identifier);

    // The translated title of the five toolbar panes, empty for any other identifier.
    static QString displayNameForViewID(const QString &identifier);
    // The stored pane when it is one of the five, else "General"; through `selectedIndex` the
    // stored Features row when it is a number below 12, else 0.
    static QString stateFromPreferences(int *selectedIndex);
    static QString defaultsKey_viewID();
    static QString defaultsKey_selectedIndex();

    // Offers a key press to the shown sub-pane when it captures keys; true when it consumed it.
    bool keyFilter_handleKeyEvent(QKeyEvent *event);
    // Whether the shown sub-pane takes that key press before the shortcuts.
    bool keyFilter_intercepts(QKeyEvent *event);

    // What the window shows.
    QString currentViewID() const { return m_currentViewID; }
    ZKPrefsModel *model() const { return m_model.get(); }
    QToolBar *toolbar() const { return m_toolbar; }
    QAction *toolbarItem(const QString &identifier) const { return m_toolbarItems.value(identifier); }
    QListWidget *featuresTable() const { return m_featuresTable; }
    QWidget *contentView() const { return m_content; }
    QWidget *featuresContainerView() const { return m_featuresContainer; }
    QString featuresTitle() const;
    // A pane's or sub-pane's view once it has been made, else null.
    QWidget *viewForID(const QString &identifier) const { return m_views.value(identifier); }
    QWidget *featureViewForID(int identifier) const { return m_featureViews.value(identifier); }
    double idealWidth() const { return m_idealWidth; }
    // Ends a running resize at its final frame.
    void finishResize();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ZKPreferencesController();
    ~ZKPreferencesController() override;
    void windowDidLoad();
    void buildToolbar();
    QWidget *buildFeaturesView();
    void layOutFeaturesView();
    void layOutShownPane();
    QWidget *paneView(const QString &identifier);
    QWidget *featureView(int identifier);
    void setContentSize(QSize size);
    void validateToolbarItems();

    std::unique_ptr<ZKPrefsModel> m_model;
    std::unique_ptr<ZKWindowSaveHelper> m_frameSaver;
    QToolBar *m_toolbar = nullptr;
    QActionGroup *m_toolbarGroup = nullptr;
    QMap<QString, QAction *> m_toolbarItems;
    QWidget *m_content = nullptr;
    QWidget *m_featuresView = nullptr;
    QListWidget *m_featuresTable = nullptr;
    QLabel *m_featuresTitle = nullptr;
    QLabel *m_featuresIcon = nullptr;
    QWidget *m_featuresContainer = nullptr;
    QMap<QString, QWidget *> m_views;
    QMap<int, QWidget *> m_featureViews;
    QString m_currentViewID;
    QWidget *m_shownPane = nullptr;
    QWidget *m_shownFeature = nullptr;
    double m_idealWidth = 0;
    QPointer<QPropertyAnimation> m_resize;
    bool m_syncingTable = false;
};
